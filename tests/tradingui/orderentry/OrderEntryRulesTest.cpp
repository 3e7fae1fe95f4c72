// The order entry's vocabulary: offset items, keyword prices and the tick grid.
#include "foundation/DisplaySettings.h"
#include "platform/Text.h"
#include "tradingui/orderentry/OrderEntryRules.h"

#include <gtest/gtest.h>

namespace {

// Kind and flag are both checked because the flag alone is ambiguous: 转让 and 转昨 are different
// kinds that share '1'. An item matches by its exact name, with or without a digit and dot before
// it, so a trailing space or a missing dot gives kOffsetNone and flag 0.
TEST(OrderEntryRules, OffsetItemsAreReadAfterTheirNumberAndNothingElseIsAnOffset)
{
    const struct {
        const char* text;
        int kind;
        char flag;
    } cases[] = {
        {"订立", kOffsetOpen, '0'},          {"1.订立", kOffsetOpen, '0'},
        {"2.转今", kOffsetCloseToday, '3'},   {"3.转让", kOffsetClose, '1'},
        {"转今优先", kOffsetCloseTodayFirst, '6'}, {"4.转昨", kOffsetCloseYesterday, '1'},
        {"转让 ", kOffsetNone, 0},           {"3转让", kOffsetNone, 0},
        {"", kOffsetNone, 0},                {"平仓", kOffsetNone, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetOffsetKind(Utf8ToGbk(c.text)), c.kind) << c.text;
        EXPECT_EQ(OffsetFlagOfKind(GetOffsetKind(Utf8ToGbk(c.text))), c.flag) << c.text;
    }
}

TEST(OrderEntryRules, KeywordPricesComeFromTheQuoteAndTheCloseStandsInOnlyWhereAllowed)
{
    // Prices are integers scaled by the divisor 100 passed below, so 1250 reads as 12.5. The last
    // price is invalid and lowerLimit stays 0, which makes both count as missing.
    RealQuoteRecord q{};
    q.prevClose = 1200;
    q.bids[0].price = 1240;
    q.asks[0].price = 1250;
    q.last = kInvalidPrice;
    q.upperLimit = 1320;
    // An expected price of 0 means no price. The close, 12.0, replaces a missing counterparty
    // price only when bid and ask are both empty.
    const struct {
        int keyword;
        bool buy, useLastClose;
        int32_t bid, ask;
        double price;
    } cases[] = {
        {kKeyCounterparty, true, false, 1240, 1250, 12.5},   {kKeyCounterparty, false, false, 1240, 1250, 12.4},
        {kKeyQueue, true, false, 1240, 1250, 12.4},          {kKeyQueue, false, false, 1240, 1250, 12.5},
        {kKeyCounterparty, true, true, 1240, 0, 0},          // one side empty: no close
        {kKeyCounterparty, true, true, 0, 0, 12.0},          {kKeyLast, true, false, 1240, 1250, 0},
        {kKeyLast, false, true, 1240, 1250, 12.0},           {kKeyLimitUp, true, false, 1240, 1250, 13.2},
        {kKeyLimitDown, true, false, 1240, 1250, 0},         {kKeyLimitDown, true, true, 1240, 1250, 12.0},
        {7, true, true, 1240, 1250, 0},
    };
    for (const auto& c : cases) {
        q.bids[0].price = c.bid;
        q.asks[0].price = c.ask;
        EXPECT_DOUBLE_EQ(KeywordQuotePrice(c.keyword, c.buy, q, 100, c.useLastClose), c.price)
            << c.keyword << " " << c.buy << " " << c.useLastClose;
    }
    // The whole text must match, so a trailing space or a partial keyword gives -1.
    EXPECT_EQ(PriceKeywordOf(u8"对手价"_gbk), kKeyCounterparty);
    EXPECT_EQ(PriceKeywordOf(u8"对手价 "_gbk), -1);
    EXPECT_EQ(PriceKeywordOf(u8"对手"_gbk), -1);
}

TEST(OrderEntryRules, ExplicitPricesAndTheTickGrid)
{
    double v = 0;
    EXPECT_TRUE(ExplicitPrice("1.5e3", v));
    EXPECT_DOUBLE_EQ(v, 1500);
    EXPECT_FALSE(ExplicitPrice("0.0001", v));
    EXPECT_FALSE(ExplicitPrice(u8"对手价"_gbk, v));
    // 3.15 / 0.2 is 15.75 steps. The tolerance is lopsided: 16.00005 steps pass below, 15.99995 do
    // not.
    EXPECT_FALSE(OnTickGrid(3.15, 0.2));
    EXPECT_TRUE(OnTickGrid(3.2, 0.2));
    EXPECT_TRUE(OnTickGrid(3.20001, 0.2));
    EXPECT_FALSE(OnTickGrid(3.19999, 0.2));
    // In doubles 0.3 / 0.1 falls just under 3, so plain truncation would reject this valid price.
    EXPECT_TRUE(OnTickGrid(0.3, 0.1));
    // A tick of zero or less imposes no grid.
    EXPECT_TRUE(OnTickGrid(3.15, 0));
    EXPECT_TRUE(OnTickGrid(3.15, -1));
    char shortCode[8];
    LinkShortCode(2201, "TA1309", shortCode);
    EXPECT_STREQ(shortCode, "TA309");
    LinkShortCode(2200, "SR13061", shortCode);
    // The buffer still held TA309, so comparing all eight bytes proves it was cleared, not merely
    // terminated.
    EXPECT_EQ(std::string(shortCode, 8), std::string(8, '\0'));
}

} // namespace
