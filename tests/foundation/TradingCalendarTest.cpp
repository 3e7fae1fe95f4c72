#include "foundation/WorkDayMgr.h"
#include "support/TempFolder.h"

#include "FakeMarketTable.h"

namespace {

// fut1: night trading with a Friday-night rule; night2: night trading
// without one; sh: day trading only.
class TradingCalendarTest : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        dir.Write("cfg/holiday.ini", "[fut1-2024]\n01=1\n02=9, 12,13,14,15,16\n03=24\n"
                                     "[SH-2024]\n01=01,'2'\n02=abc\n");
        dir.Write("cfg/exwkday.ini", "[fut1-2024]\n02=04,18\n03=23,24\n");
        dir.Write("cfg/FridayEx.ini", "[FUT1]\nFlag=1\nValue=230\n[night2]\nFlag=0\nValue=230\n"
                                      "[sh]\nFlag=1\nValue=-1\n");
        calendar.LoadAll("..\\cfg\\holiday.ini", "..\\cfg\\exwkday.ini", "..\\cfg\\FridayEx.ini");
    }
    FakeMarketTable table{{{"fut1", true}, {"night2", true}, {"sh", false}}};
    CWorkdayMgr calendar;
};

constexpr int kFut = 0, kNight = 1, kSh = 2;

} // namespace

TEST_F(TradingCalendarTest, HolidaysAndExtraWorkdaysDecideTradingDays)
{
    const struct {
        int market;
        CTimeFields date;
        bool trading;
    } cases[] = {
        {kFut, {2024, 2, 12}, false},  // listed Monday
        {kFut, {2024, 2, 8}, true},    // plain Thursday
        {kFut, {2024, 2, 10}, false},  // plain Saturday
        {kFut, {2024, 2, 18}, true},   // listed Sunday in the extra working days
        {kFut, {2024, 3, 23}, true},   // listed Saturday
        {kFut, {2024, 3, 24}, false},  // listed as both: the holiday wins
        {kFut, {2025, 2, 12}, true},   // another year has no section
        {kSh, {2024, 1, 1}, false},    // section found without regard to case; "01" is day 1
        {kSh, {2024, 1, 2}, false},    // quoted day
        {kSh, {2024, 2, 12}, true},    // unparsable days match nothing
        {7, {2024, 2, 12}, true},      // outside the table: weekdays trade
        {7, {2024, 2, 10}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(calendar.IsTradingDay(c.market, c.date), c.trading)
            << c.market << " " << c.date.year << "-" << c.date.month << "-" << c.date.day;
    EXPECT_TRUE(calendar.IsHoliday(kFut, {2024, 2, 9}));
    EXPECT_TRUE(calendar.IsExtraWorkday(kFut, {2024, 2, 4}));
}

TEST_F(TradingCalendarTest, FridayNightRuleIsReadPerMarket)
{
    EXPECT_EQ(calendar.GetFridayEx(kFut), 1590); // exact name missing: found ignoring case
    EXPECT_EQ(calendar.GetFridayEx(kNight), -1); // flag 0
    EXPECT_EQ(calendar.GetFridayEx(kSh), -1);    // value -1
    EXPECT_EQ(calendar.GetFridayEx(3), 0);       // outside the table
}

TEST_F(TradingCalendarTest, NightSessionsBelongToTheNextTradingDate)
{
    // 2024-02-01 is a Thursday.
    const struct {
        int market;
        CTimeFields in;
        CTimeFields trading;
    } cases[] = {
        {kFut, {2024, 2, 1, 21, 5, 0}, {2024, 2, 2}}, // Thursday night -> Friday
        {kFut, {2024, 2, 2, 25, 0, 0}, {2024, 2, 5}}, // Friday night -> Monday
        {kFut, {2024, 2, 3, 1, 0, 0}, {2024, 2, 5}},  // Saturday -> Monday
        {kNight, {2024, 2, 2, 21, 0, 0}, {2024, 2, 3}}, // no Friday rule -> Saturday
        {kSh, {2024, 2, 2, 10, 30, 0}, {2024, 2, 2}},   // day market: the date itself
        {9, {2024, 2, 2, 10, 30, 0}, {2024, 2, 2, 10, 30, 0}}, // outside: unchanged
    };
    for (const auto& c : cases)
        EXPECT_EQ(calendar.NightSessionTradingDate(c.market, c.in), c.trading) << c.market << " " << c.in.day;

    EXPECT_EQ(calendar.NightSessionCalendarDate(kFut, {2024, 2, 5}), CTimeFields(2024, 2, 2));
    EXPECT_EQ(calendar.NightSessionCalendarDate(kFut, {2024, 2, 4}), CTimeFields(2024, 2, 2));
    EXPECT_EQ(calendar.NightSessionCalendarDate(kNight, {2024, 2, 5}), CTimeFields(2024, 2, 4));
    EXPECT_EQ(calendar.NightSessionCalendarDate(kSh, {2024, 2, 5, 9, 0, 0}), CTimeFields(2024, 2, 5));
}

TEST_F(TradingCalendarTest, MissingFilesLeaveAnEmptyCalendar)
{
    calendar.LoadAll("..\\cfg\\none1.ini", "..\\cfg\\none2.ini", "..\\cfg\\none3.ini");
    EXPECT_TRUE(calendar.IsTradingDay(kFut, {2024, 2, 12}));
    EXPECT_FALSE(calendar.IsTradingDay(kFut, {2024, 2, 18}));
    EXPECT_EQ(calendar.GetFridayEx(kFut), -1);
}

TEST(SplitQuoted, QuotesKeepDelimitersAndEmptyPiecesAreDropped)
{
    const struct {
        const char* text;
        std::vector<std::string> pieces;
        bool closed;
    } cases[] = {
        {"1,,2,", {"1", "2"}, true},
        {"'1,2',3", {"1,2", "3"}, true},
        {"a\\\"b", {"a\"b"}, true},
        {"\"x\\\"y\",z", {"x\"y", "z"}, true},
        {"'abc", {"abc"}, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> pieces;
        EXPECT_EQ(SplitQuoted(c.text, ",", pieces), c.closed) << c.text;
        EXPECT_EQ(pieces, c.pieces) << c.text;
    }
}
