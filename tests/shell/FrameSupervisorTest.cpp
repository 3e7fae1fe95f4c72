// When the one-second supervision lets the views sort, cycle pages and
// refresh, and when it asks for code tables again.
#include "shell/FrameSupervisor.h"

#include <gtest/gtest.h>

namespace {

// The ticks (1-based) at which each interval fired over the first n ticks.
std::vector<int> Fired(FrameSupervisor& s, int bit, int sort, int page, int refresh, bool cycling, int n)
{
    std::vector<int> at;
    for (int t = 1; t <= n; ++t) {
        s.Tick();
        if (s.DueIntervals(sort, page, refresh, cycling) & bit)
            at.push_back(t);
    }
    return at;
}

TEST(FrameSupervisorTest, EachIntervalFiresOnItsOwnPeriodAndPagesOnlyWhileCycling)
{
    struct Case {
        int bit;
        bool cycling;
        std::vector<int> ticks;
    } cases[] = {
        {FrameSupervisor::kSortDue, false, {3, 6, 9, 12}},
        {FrameSupervisor::kPageDue, true, {5, 10}},
        {FrameSupervisor::kPageDue, false, {}},
        {FrameSupervisor::kRefreshDue, true, {4, 8, 12}},
    };
    for (const Case& c : cases) {
        FrameSupervisor s;
        EXPECT_EQ(Fired(s, c.bit, 3, 5, 4, c.cycling, 12), c.ticks) << c.bit << " cycling " << c.cycling;
    }
}

TEST(FrameSupervisorTest, ChangedCodeTablesAreAskedForAfterTheirCountdown)
{
    FrameSupervisor s;
    s.codeTableChanged[7] = true;
    s.ticks = 59;
    s.ScheduleCodeTables(1);
    EXPECT_EQ(s.codeTableCountdown[7], 0) << "only on the minute";
    s.Tick();
    s.ScheduleCodeTables(1);
    const int wait = s.codeTableCountdown[7];
    EXPECT_GE(wait, 1);
    EXPECT_LE(wait, 300);
    EXPECT_FALSE(s.codeTableChanged[7]);
    for (int i = 1; i < wait; ++i)
        EXPECT_TRUE(s.ExpiredCodeTables().empty());
    EXPECT_EQ(s.ExpiredCodeTables(), std::vector<int>{7});
    EXPECT_TRUE(s.ExpiredCodeTables().empty()) << "asked once";

    // The test tools' request waits for a changed market and then means three seconds.
    s.ticks = 61;
    s.immediateCodeTableUpdate = true;
    s.ScheduleCodeTables(1);
    EXPECT_TRUE(s.immediateCodeTableUpdate);
    s.codeTableChanged[9] = true;
    s.ScheduleCodeTables(1);
    EXPECT_EQ(s.codeTableCountdown[9], 3);
    EXPECT_FALSE(s.immediateCodeTableUpdate);
}

}  // namespace
