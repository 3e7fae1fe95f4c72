#include "marketdata/TradeMarkTexts.h"
#include "platform/Text.h"

#include <gtest/gtest.h>

namespace {

LinkOrderRecord Order(char side, char offset, int32_t price, int32_t volume)
{
    LinkOrderRecord o{};
    o.side = side;
    o.offsetFlag = offset;
    o.price = price;
    o.volume = volume;
    return o;
}

LinkPositionRecord Position(char side, int32_t price, int32_t volume)
{
    LinkPositionRecord p{};
    p.side = side;
    p.price = price;
    p.volume = volume;
    return p;
}

// The texts are GBK: read back as UTF-8 they must be whole words, not a UTF-8
// "手" printed through a GBK format.
TEST(TradeMarkTextsTest, MarksReadAsPriceSideAndLots)
{
    struct Case {
        std::string text;
        const char* utf8;
    };
    const Case cases[] = {
        {OrderMarkText(Order('0', '1', 72072000, 1), 0), "72072 买转1手"},
        {OrderMarkText(Order('1', '3', 72072000, 12), 0), "72072 卖转今12手"},
        {OrderMarkText(Order('0', '0', 3500000, 2), 2), "3500.00 买订2手"},
        {PositionMarkText(Position('0', 72072000, 1), 0), "72072 买1手"},
        {PositionMarkText(Position('1', 3512500, 3), 1), "3512.5 卖3手"},
        {MarkResultText(-360), "亏360"},
        {MarkResultText(1200.4), "盈1200"},
        {MarkResultText(0), "盈0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GbkToUtf8(c.text), c.utf8);
}

} // namespace
