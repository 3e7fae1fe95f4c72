/*
 * Checks how a server reply of packed bars is merged into a history file on disk. WireBar builds
 * single wire records, Merge joins them and hands them to MergeKLineReply, and Stored reads the
 * resulting file back as an array of KLineBar. Tests that need a history put it there with
 * WriteStored first. The fixture loads the markets and sets the stock market's clock before each
 * test, and puts back the global record limit afterwards.
 */
#include "marketdata/KLineReply.h"

#include "MarketFixture.h"
#include "marketdata/DataRecords.h"
#include "platform/File.h"
#include "platform/Time.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <cstring>
#include <string>
#include <vector>

extern int32_t MaxDataRecords;

namespace {

using fixture::kStocks;

// Builds one record: two bytes left zero, the time at offset 2, then 40 bytes copied straight from
// KLineBar, beginning at close. This relies on the members from close onward lying in wire order.
// The other side's volume is not filled in here; the merge has to derive it.
std::string WireBar(BarTime t, int32_t close, double volume = 10, float side = 4)
{
    std::string w(kWireBarSize, '\0');
    std::memcpy(&w[2], &t, 4);
    KLineBar b{};
    b.close = close;
    b.open = close - 1;
    b.volume = volume;
    b.sideVolume = side;
    std::memcpy(&w[6], &b.close, 40);
    return w;
}

class KLineReplyTest : public OfflineMarketTest {
protected:
    // The same file in two spellings: kPath goes to the code under test, kRel to the temporary
    // folder's own helpers.
    const char* kPath = "..\\user\\data\\sh\\min1\\600000.m12";
    const char* kRel = "user/data/sh/min1/600000.m12";

    void SetUp() override
    {
        OfflineMarketTest::SetUp();
        // The markets must be loaded before the clock of one of them can be set.
        Load();
        M(kStocks).clock = CTimeFields(2024, 3, 6, 10, 0, 0);
        savedMax_ = MaxDataRecords;
    }
    void TearDown() override
    {
        // The limit is a global, so a test's value would otherwise carry over into later tests.
        MaxDataRecords = savedMax_;
        OfflineMarketTest::TearDown();
    }
    void Merge(const std::vector<std::string>& bars, int period = 1)
    {
        std::string wire;
        for (const std::string& b : bars)
            wire += b;
        MergeKLineReply(kPath, reinterpret_cast<const uint8_t*>(wire.data()), period, int(bars.size()), kStocks);
    }
    std::vector<KLineBar> Stored()
    {
        std::string bytes = dir.Read(kRel);
        // The file is a bare array without a header; the division drops a trailing partial record.
        std::vector<KLineBar> bars(bytes.size() / sizeof(KLineBar));
        std::memcpy(bars.data(), bytes.data(), bars.size() * sizeof(KLineBar));
        return bars;
    }
    void WriteStored(const std::vector<KLineBar>& bars)
    {
        dir.Write(kRel, std::string(reinterpret_cast<const char*>(bars.data()), bars.size() * sizeof(KLineBar)));
    }

private:
    int32_t savedMax_ = 0;
};

TEST_F(KLineReplyTest, RepeatedAndFallingTimesAreDroppedAndTheFileIsStamped)
{
    // Of the two bars at 10:01 the first one stays, with close 2, and 09:59 is dropped because it
    // lies before the last bar kept.
    Merge({WireBar(MakeBarTime(2024, 3, 6, 10, 0), 1), WireBar(MakeBarTime(2024, 3, 6, 10, 1), 2),
           WireBar(MakeBarTime(2024, 3, 6, 10, 1), 3), WireBar(MakeBarTime(2024, 3, 6, 9, 59), 4)});
    std::vector<KLineBar> bars = Stored();
    ASSERT_EQ(2u, bars.size());
    EXPECT_EQ(2, +bars[1].close);
    EXPECT_EQ(1, +bars[1].open);
    EXPECT_FLOAT_EQ(6.0f, +bars[1].otherVolume); // volume less the side sent

    int64_t micros = 0;
    ASSERT_TRUE(GetFileWriteTime(dir.Path(kRel), micros));
    SYSTEMTIME st;
    ASSERT_TRUE(FileTimeToSystemTime(micros, &st));
    // 10:00 at the exchange (UTC+8) is 02:00 UTC.
    EXPECT_EQ(2024, st.wYear);
    EXPECT_EQ(6, st.wDay);
    // The market clock reads 10:00 while the last bar kept is from 10:01, so the stamp is not that
    // bar's time.
    EXPECT_EQ(2, st.wHour);
    EXPECT_EQ(0, st.wMinute);
    EXPECT_EQ(0, st.wSecond);
}

TEST_F(KLineReplyTest, OldAndNewBarsAreMergedByTime)
{
    std::vector<KLineBar> old(4);
    for (int i = 0; i < 4; ++i) {
        old[size_t(i)].time = MakeBarTime(2024, 3, 4 + 2 * i); // 4, 6, 8, 10 March
        // Old closes are 100 and up and new ones are the negated day, so each close in the result
        // tells which side the bar came from.
        old[size_t(i)].close = 100 + i;
    }
    struct Case {
        std::vector<int> newDays;
        std::vector<int> days;
        std::vector<int> closes;
    };
    const Case cases[] = {
        {{1, 2}, {1, 2, 4, 6, 8, 10}, {-1, -2, 100, 101, 102, 103}},
        {{11, 12}, {4, 6, 8, 10, 11, 12}, {100, 101, 102, 103, -11, -12}},
        {{5, 6, 9}, {4, 5, 6, 8, 9, 10}, {100, -5, -6, 102, -9, 103}},
        // Runs that touch at one end: one bar of that time, holding the new values.
        {{10, 11}, {4, 6, 8, 10, 11}, {100, 101, 102, -10, -11}},
        {{2, 4}, {2, 4, 6, 8, 10}, {-2, -4, 101, 102, 103}},
    };
    for (const Case& c : cases) {
        // Written afresh for each case, since the merge before has changed the file.
        WriteStored(old);
        std::vector<std::string> wire;
        for (int d : c.newDays)
            wire.push_back(WireBar(MakeBarTime(2024, 3, d, 15, 0), -d)); // day bars stamped 15:00
        // For period 8 the time of day has to be cleared before the merge. Otherwise 6 March 15:00
        // would not match the stored 6 March 00:00, and that day would appear twice.
        Merge(wire, 8);
        std::vector<KLineBar> bars = Stored();
        std::vector<int> days, closes;
        for (const KLineBar& b : bars) {
            days.push_back(BarTimeDay(b.time));
            closes.push_back(b.close);
            EXPECT_EQ(0, BarTimeHour(b.time));
        }
        EXPECT_EQ(c.days, days);
        EXPECT_EQ(c.closes, closes);
    }
}

TEST_F(KLineReplyTest, OnlyTheNewestOldBarsAreKept)
{
    MaxDataRecords = 150;
    std::vector<KLineBar> old(200);
    for (int i = 0; i < 200; ++i) {
        old[size_t(i)].time = MakeBarTime(2023, 1, 1) + uint32_t(i);
        old[size_t(i)].close = i;
    }
    WriteStored(old);
    Merge({WireBar(MakeBarTime(2024, 1, 1, 9, 31), 1000), WireBar(MakeBarTime(2024, 1, 1, 9, 32), 1001)});
    std::vector<KLineBar> bars = Stored();
    // The limit counts old bars only: the newest 150 of 200 stay, closes 50 to 199, and the 2 new
    // ones are added on top.
    ASSERT_EQ(152u, bars.size());
    EXPECT_EQ(50, +bars[0].close);
    EXPECT_EQ(1001, +bars[151].close);
}

TEST_F(KLineReplyTest, ABarWithoutAYearWritesNothing)
{
    std::vector<KLineBar> old(1);
    old[0].time = MakeBarTime(2024, 3, 1);
    WriteStored(old);
    // The first bar is valid, yet the count stays at 1: one bar without a year discards the whole
    // reply, not just itself.
    Merge({WireBar(MakeBarTime(2024, 3, 6, 10, 0), 1), WireBar(MakeBarTime(0, 3, 6, 10, 1), 2)});
    EXPECT_EQ(1u, Stored().size());
    Merge({});
    EXPECT_EQ(1u, Stored().size());
}

TEST_F(KLineReplyTest, AFileThatCannotBeOpenedKeepsItsHistory)
{
    std::vector<KLineBar> old(3);
    for (int i = 0; i < 3; ++i)
        old[size_t(i)].time = MakeBarTime(2024, 3, 1 + i);
    WriteStored(old);
    const std::string history = dir.Read(kRel);
    const std::string real = dir.Path(kRel);
    const std::string aside = real + ".keep";

    // A link that points at itself is there and cannot be opened.
    ASSERT_EQ(::rename(real.c_str(), aside.c_str()), 0);
    // Opening the link fails with a loop error, which differs from a missing file, where starting
    // a new one loses nothing.
    ASSERT_EQ(::symlink(real.c_str(), real.c_str()), 0);
    Merge({WireBar(MakeBarTime(2024, 3, 6, 10, 0), 1)});
    // lstat looks at the link itself; stat would follow it and fail.
    struct stat st;
    ASSERT_EQ(::lstat(real.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "replaced by the reply's bars alone";
    ::unlink(real.c_str());
    ASSERT_EQ(::rename(aside.c_str(), real.c_str()), 0);

    // A file without read permission (only where permissions bind).
    if (::geteuid() != 0) {
        // The superuser can read the file despite mode 0, so the case would prove nothing there.
        ASSERT_EQ(::chmod(real.c_str(), 0), 0);
        Merge({WireBar(MakeBarTime(2024, 3, 6, 10, 0), 1)});
        // Readable again before the comparison, which has to read the file itself.
        ASSERT_EQ(::chmod(real.c_str(), 0644), 0);
        EXPECT_EQ(dir.Read(kRel), history);
    }

    // Shows that the earlier replies were refused because of the file and not their content: the
    // same bar now joins the 3 old ones.
    Merge({WireBar(MakeBarTime(2024, 3, 6, 10, 0), 1)});
    EXPECT_EQ(4u, Stored().size()) << "a readable file takes the reply";
}

} // namespace
