#include "foundation/LatencyRecorder.h"
#include "foundation/Time2.h"
#include "marketdata/MarketTypes.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cctype>
#include <string>

namespace {

MicroTime Micros(int64_t v)
{
    MicroTime t;
    t.Set(v);
    return t;
}

TEST(MicroClock, FormatsDaysClockAndTruncatedMilliseconds)
{
    const int64_t s = 1000000;
    struct Case {
        int64_t micros;
        const char* text;
    } cases[] = {
        {0, "00:00:00"},
        {1500, "00:00:00.001"},
        {999, "00:00:00.000"},
        {3600 * s, "01:00:00"},
        {(86400 + 3600 + 60 + 1) * s + 5000, "1d 01:01:01.005"},
        {(3 * 86400 + 23 * 3600 + 59 * 60 + 59) * s + 999999, "3d 23:59:59.999"},
        {(int64_t(1) << 32) + 7, "01:11:34.967"}, // crosses the two 32-bit halves
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatMicroTime(Micros(c.micros)), c.text) << c.micros;
}

TEST(MicroClock, PreciseTimeCountsFromStartFallbackFromEpoch)
{
    ASSERT_GT(MicroClockFrequency(), 0);
    MicroTime a, b, wall;
    GetMicroTime(a, 1);
    GetMicroTime(b, 1);
    GetMicroTime(wall, 0);
    EXPECT_LE(a.Value(), b.Value());
    int64_t counter = 0;
    ASSERT_TRUE(QueryPerformanceCounter(&counter));
    EXPECT_NEAR(double(b.Value()), double(counter), 1e6);

    SYSTEMTIME st;
    GetSystemTime(&st);
    int64_t now = 0;
    ASSERT_TRUE(SystemTimeToFileTime(st, &now));
    EXPECT_NEAR(double(wall.Value()), double(now), 2e6);
    EXPECT_EQ(wall.Value() % 1000, 0); // millisecond resolution
}

bool AllDigits(const std::string& s)
{
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(uint8_t(c)); });
}

// "[<days>d ]hh:mm:ss[.mmm]" as FormatMicroTime writes it.
bool IsClock(std::string s)
{
    const size_t days = s.find("d ");
    if (days != std::string::npos) {
        if (!AllDigits(s.substr(0, days)))
            return false;
        s.erase(0, days + 2);
    }
    if (s.size() != 8 && s.size() != 12)
        return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char expected = i == 2 || i == 5 ? ':' : i == 8 ? '.' : '0';
        if (expected == '0' ? !std::isdigit(uint8_t(s[i])) : s[i] != expected)
            return false;
    }
    return true;
}

// A row as "<label>=<kind of value>" items: "(S)=code", "(n)=clock" for the
// formatted arrival time, "(n)=us" for a number of microseconds.
std::string Shape(const std::string& rows)
{
    std::string shape;
    size_t at = 0;
    while (at <= rows.size()) {
        size_t end = rows.find_first_of(",\n", at);
        if (end == std::string::npos)
            end = rows.size();
        const std::string item = rows.substr(at, end - at);
        const size_t close = item.find(')');
        const std::string label = item.substr(0, close + 1), value = item.substr(close + 1);
        shape += label + "=" + (label == "(S)" ? value : IsClock(value) ? "clock" : AllDigits(value) ? "us" : "?" + value);
        if (end < rows.size())
            shape += rows[end];
        at = end + (end < rows.size() && rows[end] == ',' ? 2 : 1);
    }
    return shape;
}

class Recorder : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        TimeRecorder::SetCodeOf([](const NameTableEntry* e) { return std::string(e->code); });
        rec = TimeRecorder::Instance();
        rec->Stop();
        rec->Clear();
    }
    TimeRecorder* rec = nullptr;
};

TEST_F(Recorder, WritesHeaderAndOneRowPerSequence)
{
    NameTableEntry entry{};
    std::strcpy(entry.code, "IF2406");

    rec->Stamp(0, 1, 0); // off: no trace
    rec->Start();
    rec->Stamp(0, 1, 0);
    rec->SetStampInstrument(0, &entry);
    rec->Stamp(0, 0, 1);
    rec->Stamp(0, 0, 2);
    rec->Stamp(0, 1, 0);
    rec->Stamp(0, 0, 1);
    rec->Stop();
    rec->Stamp(0, 0, 7); // after Stop: ignored
    rec->SaveCsv(".\\SpeedTest");

    const std::string text = dir.Read("bin/SpeedTest/Data_0.csv");
    const std::string header = u8"节点说明:\n"_gbk;
    ASSERT_EQ(text.compare(0, header.size(), header), 0);
    const size_t blank = text.find("\n\n");
    ASSERT_NE(blank, std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.begin() + blank, '\n'), 9); // ten header lines
    const std::string rows = text.substr(blank + 2);
    EXPECT_EQ(Shape(rows), "(S)=IF2406,(0)=clock,(1)=us,(2)=us\n(0)=clock,(1)=us") << rows;
}

TEST_F(Recorder, FirstStampOfAKindIsSequenceZeroAndOtherKindsHaveNoHeader)
{
    rec->Start();
    rec->Stamp(3, 1, 0); // the flag cannot open sequence 1 on the first stamp
    rec->Stamp(3, 0, 1);
    rec->Stamp(4, 0, 0);
    rec->Stamp(4, 1, 1);
    rec->SaveCsv("out");

    EXPECT_EQ(Shape(dir.Read("bin/out/Data_3.csv")), "(0)=clock,(1)=us");
    EXPECT_EQ(Shape(dir.Read("bin/out/Data_4.csv")), "(0)=clock\n(1)=clock");
    EXPECT_FALSE(dir.Exists("bin/out/Data_0.csv"));
}

TEST_F(Recorder, StopKeepsStampsStartDiscardsThemAndUnwritableFilesAreSkipped)
{
    rec->Start();
    rec->Stamp(1, 0, 0);
    rec->Stamp(2, 0, 0);
    rec->Stop();
    dir.Write("bin/out/Data_1.csv/blocker", ""); // a folder where the file should go
    rec->SaveCsv("out");
    EXPECT_TRUE(dir.Exists("bin/out/Data_2.csv"));
    rec->SaveCsv("again"); // saving can repeat
    EXPECT_TRUE(dir.Exists("bin/again/Data_1.csv"));

    rec->Start();
    rec->SaveCsv("empty");
    EXPECT_FALSE(dir.Exists("bin/empty/Data_1.csv"));
    EXPECT_FALSE(dir.Exists("bin/empty/Data_2.csv"));
}

TEST(DataLog, BuildsFromPushedRecordsOfBothKinds)
{
    SYSTEMTIME t{2024, 6, 3, 5, 9, 30, 5, 123};
    unsigned char record[120] = {};
    auto put = [&](size_t at, int32_t v) { std::memcpy(record + at, &v, 4); };
    put(71, 11);
    put(75, -12);
    put(79, 7);
    put(83, 42);
    put(111, 8);
    put(115, 43);

    DataLogUnit five(record, sizeof record, 5, t);
    EXPECT_EQ(five.timeOfDay, 9 * 10000000 + 30 * 100000 + 5 * 1000 + 123);
    EXPECT_EQ(five.id, 7042);
    EXPECT_EQ(five.counter1, 11);
    EXPECT_EQ(five.counter2, -12);

    DataLogUnit six(record, sizeof record, 6, t);
    EXPECT_EQ(six.id, 8043);
    EXPECT_EQ(six.counter1, 11);

    DataLogUnit shortOne(record, 100, 6, t); // kind 6 needs 119 bytes
    EXPECT_EQ(shortOne.id, 0);
    EXPECT_EQ(shortOne.counter1, 0);
    EXPECT_EQ(shortOne.timeOfDay, five.timeOfDay);
}

} // namespace
