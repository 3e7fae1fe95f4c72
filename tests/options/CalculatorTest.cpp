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

TEST(CommonCalculator, LastPriceFallsBackToTheReferencePrice) {
    CommonCalculator c;
    SetMarketPriceSource({});
    EXPECT_EQ(c.GetLastPrice(7), 0); // no market tables yet

    MarketPriceSource source;
    source.lastPrice = [](int32_t instrument) { return instrument == 1 ? 0 : 2500; };
    source.prevPrice = [](int32_t) { return 2400; };
    SetMarketPriceSource(source);
    EXPECT_EQ(c.GetLastPrice(1), 2400);
    EXPECT_EQ(c.GetLastPrice(2), 2500);
    SetMarketPriceSource({});
}

TEST(CommonCalculator, SplitAppendsPieces) {
    std::vector<std::string> list{"kept"};
    EXPECT_TRUE(CommonCalculator::Split("a,,'x,y',b", ",", list));
    EXPECT_EQ(list, (std::vector<std::string>{"kept", "a", "x,y", "b"}));
    EXPECT_FALSE(CommonCalculator::Split("'abc", ",", list));
}

} // namespace
