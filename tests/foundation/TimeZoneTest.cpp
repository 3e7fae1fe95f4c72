#include "foundation/ConfigureMgr.h"
#include "foundation/TimeZoneMgr.h"
#include "foundation/UserFolder.h"
#include "foundation/WorkDayMgr.h"
#include "platform/Text.h"
#include "support/TempFolder.h"

#include "FakeMarketTable.h"

namespace {

constexpr int kChina = 0, kChicago = 1, kHalfHour = 2;

class TimeZoneTest : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        UserFolder = "..\\user\\";
        dir.Write("cfg/TimeZone.ini", "[Parameter]\nTotalNum=3\n"
                                      "[Refer1]\nTimeZone=9\nName=Tokyo\n"
                                      "[Refer2]\nTimeZone=5\n"
                                      "[Refer3]\nTimeZone=0\nName=UTC\n"
                                      "[chicago]\nName=Central\n");
        dir.Write("cfg/daylight.ini", "[CHICAGO]\nbegin=20240310\nend=20241103\nbias=60\n"
                                      "[half]\nbegin=20240101\nend=20250101\nbias=30\n");
        dir.Write("cfg/FridayEx.ini", "[china]\nFlag=1\nValue=230\n");
        CWorkdayMgr::Instance().LoadAll("..\\cfg\\holiday.ini", "..\\cfg\\exwkday.ini", "..\\cfg\\FridayEx.ini");
    }
    void Select(int entry)
    {
        dir.Write("cfg/Setting.ini", "[Parameter]\nTimeZone=" + std::to_string(entry) + "\n");
        zones.Load();
    }
    FakeMarketTable table{{{"china", true, 8, CTimeFields(2024, 7, 1)},
                           {"chicago", false, -5, CTimeFields(2024, 7, 1)},
                           {"half", false, 0, CTimeFields(2024, 7, 1)}}};
    CReferMgr zones;
};

BarTime Bar(int y, int mo, int d, int h, int mi) { return MakeBarTime(y, mo, d, h, mi); }

} // namespace

TEST_F(TimeZoneTest, EntriesSkipUnnamedSectionsAndAStaleSelectionFallsBack)
{
    Select(3);
    ASSERT_EQ(zones.GetCount(), 3);
    EXPECT_EQ(zones.GetName(0), u8"交易所"_gbk);
    EXPECT_EQ(zones.GetName(1), "Tokyo");
    EXPECT_EQ(zones.GetName(2), "UTC");
    EXPECT_EQ(zones.GetName(9), u8"交易所"_gbk);
    EXPECT_EQ(zones.GetSelected(), 0); // 3 is past the list

    Select(7);
    EXPECT_EQ(zones.GetSelected(), 0);

    zones.Select(2); // stored at once, in the user's settings
    zones.Load();
    EXPECT_EQ(zones.GetSelected(), 2);

    char name[32];
    EXPECT_EQ(zones.GetMarketZoneName(kChicago, name, sizeof name), 7);
    EXPECT_STREQ(name, "Central");
    zones.GetMarketZoneName(kChina, name, sizeof name);
    EXPECT_EQ(std::string(name), u8"交易所"_gbk);
    EXPECT_EQ(zones.GetMarketZoneName(5, name, sizeof name), 0);
}

TEST_F(TimeZoneTest, ExchangeTimeConvertsNothing)
{
    Select(0);
    const BarTime t = Bar(2024, 7, 1, 10, 0);
    EXPECT_EQ(zones.MarketToReferTime(kChicago, t), t);
    EXPECT_EQ(zones.UtcToReferTime(t), t);
    EXPECT_EQ(zones.MarketToReferHour(kChina, 5), 5);
    EXPECT_EQ(zones.MarketToReferFields(kChina, {2024, 7, 1, 10, 0, 0}), CTimeFields(2024, 7, 1, 10, 0, 0));
    // Night hours still come out as calendar time.
    EXPECT_EQ(zones.MarketToReferFields(kChina, {2024, 7, 1, 25, 0, 0}), CTimeFields(2024, 7, 2, 1, 0, 0));
}

TEST_F(TimeZoneTest, MarketTimesMoveIntoTheReferenceZoneAcrossDays)
{
    Select(1); // zone 9
    EXPECT_EQ(zones.MarketToReferTime(kChina, Bar(2023, 12, 31, 23, 30)), Bar(2024, 1, 1, 0, 30));
    EXPECT_EQ(zones.MarketToReferFields(kChina, {2023, 12, 31, 23, 30, 0}), CTimeFields(2024, 1, 1, 0, 30, 0));
    // A Friday night past the rule's end lands on Monday before converting.
    EXPECT_EQ(zones.MarketToReferFields(kChina, {2024, 7, 5, 26, 40, 0}), CTimeFields(2024, 7, 8, 3, 40, 0));

    Select(2); // zone 0
    EXPECT_EQ(zones.MarketToReferTime(kChina, Bar(2024, 3, 1, 5, 0)), Bar(2024, 2, 29, 21, 0));
    EXPECT_EQ(zones.MarketToReferHour(kChina, 5), 21);
    EXPECT_EQ(zones.ReferToMarketFields(kChina, {2024, 2, 29, 21, 0, 0}), CTimeFields(2024, 3, 1, 5, 0, 0));
    EXPECT_EQ(zones.MarketToUtcTime(kChina, Bar(2024, 1, 1, 7, 59)), Bar(2023, 12, 31, 23, 59));
    EXPECT_EQ(zones.UtcToMarketTime(kChina, Bar(2023, 12, 31, 23, 59)), Bar(2024, 1, 1, 7, 59));
}

TEST_F(TimeZoneTest, DaylightHoursFollowTheMarketRule)
{
    Select(1); // zone 9
    // 1 July is inside the rule: the daylight hour goes first, then +14.
    EXPECT_EQ(zones.MarketToReferTime(kChicago, Bar(2024, 7, 1, 10, 0)), Bar(2024, 7, 1, 23, 0));
    EXPECT_EQ(zones.MarketToReferFields(kChicago, {2024, 7, 1, 10, 0, 0}), CTimeFields(2024, 7, 1, 23, 0, 0));
    EXPECT_EQ(zones.MarketToReferHour(kChicago, 10), 23); // judged on the trading day, 1 July
    // The end date is outside the rule.
    EXPECT_EQ(zones.MarketToReferTime(kChicago, Bar(2024, 11, 3, 10, 0)), Bar(2024, 11, 4, 0, 0));
    // UTC to the market adds the hour back: 15:00 UTC is 10:00 in summer.
    EXPECT_EQ(zones.UtcToMarketTime(kChicago, Bar(2024, 7, 1, 15, 0)), Bar(2024, 7, 1, 11, 0));
    EXPECT_EQ(zones.MarketToUtcTime(kChicago, Bar(2024, 7, 1, 11, 0)), Bar(2024, 7, 1, 15, 0));
    EXPECT_EQ(zones.UtcToMarketFields(kChicago, {2024, 7, 1, 15, 0, 0}), CTimeFields(2024, 7, 1, 11, 0, 0));
    // A 30-minute bias never shifts.
    EXPECT_EQ(zones.MarketToUtcTime(kHalfHour, Bar(2024, 7, 1, 11, 0)), Bar(2024, 7, 1, 11, 0));
    EXPECT_EQ(zones.FindDaylight(kHalfHour)->bias, 30);
    EXPECT_EQ(zones.FindDaylight(kChina), nullptr);
    EXPECT_EQ(zones.FindDaylight(9), nullptr);
}

TEST_F(TimeZoneTest, TickTimesKeepTheirDateAndLoseNightHours)
{
    Select(0);
    TickTime t = 0;
    CTimeFields(0, 7, 2, 26, 15, 30).ToTickTime(t);
    CTimeFields out;
    out.FromTickTime(zones.MarketToReferTickTime(kChina, t));
    EXPECT_EQ(out, CTimeFields(0, 7, 2, 2, 15, 30));

    Select(1);
    CTimeFields(0, 7, 2, 23, 15, 30).ToTickTime(t);
    out.FromTickTime(zones.MarketToReferTickTime(kChina, t));
    EXPECT_EQ(out, CTimeFields(0, 7, 2, 0, 15, 30)); // hour only: the date stays
}
