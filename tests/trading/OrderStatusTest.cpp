/*
 * Pins down how an order's status characters become display text and a cancel permission, and how
 * clock times are parsed and sorted. Test orders start zeroed and carry only the fields a case
 * sets, and their GBK text is converted to UTF-8 before comparing. The sorting test hands a plain
 * array to qsort and reads the resulting order back as strings. It changes the global NightTrade,
 * so it saves the old value first and restores it at the end.
 */
#include "platform/Text.h"
#include "trading/records/OrderStatus.h"
#include "trading/records/TradeLists.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

CKestOrderField Order(char status, char submit, int traded = 0)
{
    CKestOrderField o{};
    o.Status = status;
    o.SubmitStatus = submit;
    o.TradedVolume = traded;
    return o;
}

std::string StatusText(const CKestOrderField& o)
{
    // The longest expected texts, such as 部分成交，申请撤单, have nine characters of two GBK bytes each:
    // 18 bytes plus the terminator just fill the buffer.
    char text[19];
    GetOrderStatusText(o, text);
    return GbkToUtf8(text);
}

TEST(OrderStatus, TextsFollowStatusThenSubmitStatus)
{
    struct Case {
        char status, submit;
        int traded;
        const char* text;
        bool cancellable;
    } cases[] = {
        {'1', '1', 0, "部分成交，申请撤单", true}, {'1', '2', 0, "部分成交，申请修改", true},
        {'1', '5', 0, "部分成交，拒绝撤单", true}, {'1', '6', 0, "部分成交，拒绝修改", true},
        {'1', '3', 0, "部分成交", true},           {'2', '0', 0, "部分成交 (NQ)", true},
        {'3', '0', 0, "正在申报", true},           {'3', '1', 0, "未成交，申请撤单", true},
        {'3', '2', 0, "未成交，申请修改", true},   {'3', '3', 0, "已申报，未成交", true},
        {'3', '5', 0, "未成交，拒绝撤单", true},   {'3', '6', 0, "未成交，拒绝修改", true},
        {'3', '4', 0, "未成交 (Q)", true},         {'4', '4', 0, "拒绝申报", false},
        {'4', '3', 0, "未成交 (NQ)", true},        {'0', '3', 0, "已成交", false},
        {'5', '3', 1, "部分成交，已撤单", false},  {'5', '3', 0, "未成交，已撤单", false},
        {'a', '0', 0, "正在申报", true},           {'p', '0', 0, "等待申报", true},
        {'x', '0', 0, "未知", true},
    };
    std::set<std::string> distinct;
    for (const Case& c : cases) {
        const CKestOrderField o = Order(c.status, c.submit, c.traded);
        EXPECT_EQ(StatusText(o), c.text) << c.status << c.submit;
        EXPECT_EQ(IsOrderCancellable(o), c.cancellable) << c.status << c.submit;
        distinct.insert(c.text);
    }
    // The 21 rows give 20 texts because 正在申报 appears twice, for '3' with '0' and for 'a' with '0'.
    EXPECT_EQ(distinct.size(), 20u);
}

TEST(OrderStatus, MinuteOfDayAndFirstDigitShift)
{
    // Hours times 60 plus minutes, seconds dropped: 21 * 60 + 5 = 1265.
    EXPECT_EQ(ParseMinuteOfDay("21:05:30"), 1265);
    EXPECT_EQ(ParseMinuteOfDay("9:05:00"), 545);
    char text[] = "21:00:00";
    // '2' minus 3 is '/', the character just before '0', so a shifted evening time compares below
    // times that start with a digit.
    ShiftFirstDigit(text, -3);
    EXPECT_STREQ(text, "/1:00:00");
    EXPECT_STREQ(StripBlanks("   12 3"), "123");
}

std::vector<std::string> SortedTimes(std::vector<std::pair<const char*, const char*>> trades)
{
    std::vector<Trade_Lite> list;
    for (const auto& [time, id] : trades) {
        Trade_Lite t{};
        std::strcpy(t.TradeTime, time);
        std::strcpy(t.TradeId, id);
        list.push_back(t);
    }
    std::qsort(list.data(), list.size(), sizeof(Trade_Lite), CompareTradeByTime);
    std::vector<std::string> out;
    for (const Trade_Lite& t : list)
        out.push_back(std::string(t.TradeTime) + "#" + t.TradeId);
    return out;
}

TEST(OrderStatus, NightTradesSortBeforeTheDayTheyBelongTo)
{
    const NightTradeSettings saved = NightTrade;
    // 1200 minutes is 20:00, and a trade at exactly 20:00:00 already sorts as night.
    NightTrade = {true, 1200};
    EXPECT_EQ(SortedTimes({{"09:05:00", "1"}, {"00:30:00", "2"}, {"21:00:00", "3"}, {"20:00:00", "4"}}),
              (std::vector<std::string>{"20:00:00#4", "21:00:00#3", "00:30:00#2", "09:05:00#1"}));
    NightTrade.resortTrade = false;
    EXPECT_EQ(SortedTimes({{"09:05:00", "1"}, {"00:30:00", "2"}, {"21:00:00", "3"}}),
              (std::vector<std::string>{"00:30:00#2", "09:05:00#1", "21:00:00#3"}));
    // Equal times: trade numbers as numbers, also past 32 bits.
    EXPECT_EQ(SortedTimes({{"10:00:00", "100"}, {"10:00:00", "99"}, {"10:00:00", "4294967296"}}),
              (std::vector<std::string>{"10:00:00#99", "10:00:00#100", "10:00:00#4294967296"}));
    NightTrade = saved;
}

} // namespace
