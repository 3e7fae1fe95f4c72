#include "marketdata/MarketFixture.h"
#include "options/ArbitrageCalculator.h"
#include "options/CalcCenter.h"
#include "options/OptionsCalculator.h"

#include <gtest/gtest.h>

namespace {

class CalcCenterTest : public ::testing::Test {
protected:
    void TearDown() override { CalcCenter::DestroyInstance(); }
};

TEST_F(CalcCenterTest, HandsOutOneCalculatorPerKind) {
    CalcCenter* center = CalcCenter::Instance();
    CommonCalculator* options = center->GetCalculator(1);
    ASSERT_NE(options, nullptr);
    EXPECT_NE(dynamic_cast<OptionsCalculator*>(options), nullptr);
    EXPECT_EQ(center->GetCalculator(1), options);
    EXPECT_NE(dynamic_cast<ArbitrageCalculator*>(center->GetCalculator(2)), nullptr);
    CommonCalculator* common = center->GetCalculator(0);
    ASSERT_NE(common, nullptr);
    EXPECT_EQ(dynamic_cast<OptionsCalculator*>(common), nullptr);
    EXPECT_EQ(center->Count(), 3u);

    EXPECT_EQ(center->GetCalculator(3), nullptr);
    EXPECT_EQ(center->GetCalculator(-1), nullptr);
    EXPECT_EQ(center->Count(), 3u);

    center->Clear();
    EXPECT_EQ(center->Count(), 0u);
    EXPECT_NE(center->GetCalculator(1), nullptr);
}

TEST_F(CalcCenterTest, DestroyedRegistryStartsAgainEmpty) {
    CalcCenter::Instance()->GetCalculator(0);
    CalcCenter::DestroyInstance();
    EXPECT_EQ(CalcCenter::Instance()->Count(), 0u);
}

TEST(CommonCalculator, ValidPriceTurnsTheMarkerIntoZero) {
    CommonCalculator c;
    EXPECT_EQ(c.InvalidPrice, INT32_MIN);
    EXPECT_EQ(c.ValidPrice(INT32_MIN), 0);
    EXPECT_EQ(c.ValidPrice(0), 0);
    EXPECT_EQ(c.ValidPrice(-5), -5);
    EXPECT_EQ(c.ValidPrice(123456), 123456);
}

TEST(CommonCalculator, LeadingLettersOfCodes) {
    CommonCalculator c;
    struct Case {
        const char* code;
        bool result;
        const char* letters;
    } cases[] = {
        {"IO2001-C-3800", true, "IO"}, {"000300", true, ""}, {"", false, ""}, {"sr405", true, "sr"}, {"AbC", true, "AbC"},
    };
    for (const auto& k : cases) {
        std::string out = "stale";
        EXPECT_EQ(c.LeadingLetters(k.code, out), k.result) << k.code;
        EXPECT_EQ(out, k.letters) << k.code;
    }
}

TEST_F(OfflineMarketTest, LastPriceFallsBackToTheReferencePrice) {
    Load();
    RealQuoteRecord& sr405 = M(fixture::kFutures).quotes[0];
    sr405.prevClose = 2390;
    sr405.prevSettlement = 2400;
    RealQuoteRecord& sr409 = M(fixture::kFutures).quotes[1];
    sr409.last = 2500;
    sr409.prevSettlement = 2400;
    RealQuoteRecord& pufa = M(fixture::kStocks).quotes[1];
    pufa.prevClose = 1000;
    pufa.prevSettlement = 990;

    CommonCalculator c;
    struct Case {
        uint8_t market;
        uint16_t index;
        int32_t price;
    } cases[] = {
        {fixture::kFutures, 0, 2400}, // no trade yet: the previous settlement
        {fixture::kFutures, 1, 2500},
        {fixture::kStocks, 1, 1000},  // stocks fall back to the previous close
        {fixture::kStocks, 2, 0},     // no price at all
        {fixture::kStocks, 3, 0},     // not in the name table
    };
    for (const Case& k : cases) {
        EXPECT_EQ(c.GetLastPrice(STKPTR(k.market, 0, k.index)), k.price) << int(k.market) << "/" << k.index;
        if (k.index < M(k.market).count) {
            EXPECT_EQ(c.GetLastPriceOf(M(k.market).names[k.index]), k.price);
        }
    }
    // A last price holding the no-price marker is no price either: never
    // -2147483648 as a figure.
    sr409.last = static_cast<int32_t>(0x80000000u);
    EXPECT_EQ(c.GetLastPrice(STKPTR(fixture::kFutures, 0, 1)), 2400);
}

TEST(CommonCalculator, SplitAppendsPieces) {
    std::vector<std::string> list{"kept"};
    EXPECT_TRUE(CommonCalculator::Split("a,,'x,y',b", ",", list));
    EXPECT_EQ(list, (std::vector<std::string>{"kept", "a", "x,y", "b"}));
    EXPECT_FALSE(CommonCalculator::Split("'abc", ",", list));
}

} // namespace
