// Which server a speed test selects as its results come in.
#include "shell/NetworkDialogs.h"

#include "integration/LoginFixture.h"

#include <cstring>

namespace {

// Feeds a speed test with hand-made results in a fixed order of arrival and checks which row of
// the list ends up selected. For each case a table of three servers and a matching list box are
// filled, a run is started on them, and Result is called once per server.
class SpeedTestRunTest : public LoginFixture {};

TEST_F(SpeedTestRunTest, TheFirstOfTheFastestIsSelectedAndFailuresSelectNothing)
{
    struct Case {
        const char* what;
        int selectedBefore;
        std::vector<std::pair<int, int>> results; // index, ms, in order of arrival
        int selectedAfter;
        std::vector<int> speeds;
    };
    // With a tie at 40 the earlier answer from server 2 stays, so a later result must be strictly
    // faster to take over. Negative times count as failures and are stored as 2000, the same as a
    // timeout.
    const Case cases[] = {
        {"a tie keeps the first to answer", 0, {{2, 40}, {1, 40}, {0, 2000}}, 2, {2000, 40, 40}},
        {"a faster one later wins", 0, {{0, 80}, {2, 30}, {1, 31}}, 2, {80, 31, 30}},
        {"all failing keep the selection", 1, {{0, -1}, {2, 2000}, {1, -7}}, 1, {2000, 2000, 2000}},
    };
    TForm form(nullptr);
    auto* list = new TListBox(&form);
    list->SetParent(&form);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServerEntry table[kMaxServers] = {};
        list->Clear();
        for (int i = 0; i < 3; ++i) {
            std::snprintf(table[i].name, sizeof table[i].name, "S%d", i);
            std::strcpy(table[i].address, "127.0.0.1");
            table[i].port = DeadPort();
            list->Items()->Add(table[i].name);
        }
        // The selection is set before the run starts, because the case in which all servers fail
        // expects to find it untouched.
        list->SetItemIndex(c.selectedBefore);
        SpeedTestRun run(table, list, SpeedTextStyle::NetworkList);
        ASSERT_TRUE(run.Start(nullptr)); // the threads' own results go nowhere
        bool last = false;
        for (const auto& [index, ms] : c.results)
            last = run.Result(ms, index);
        // The return value tells whether the run is complete; it is checked for the third and
        // final result, after which the run no longer counts as running.
        EXPECT_TRUE(last);
        EXPECT_FALSE(run.Running());
        EXPECT_EQ(list->ItemIndex(), c.selectedAfter);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(table[i].speed, c.speeds[size_t(i)]) << i;
    }
}

} // namespace
