// Insert times of the day's orders: appended while the program runs, never
// lost by a killed program, and always a profile file other readers parse.
#include "platform/Ini.h"
#include "support/TempFolder.h"
#include "trading/records/InsertTimes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <random>
#include <unordered_map>
#include <string>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class InsertTimesFile : public ProgramFolderTest {
protected:
    std::string Stored(const char* ref) const { return GetPrivateProfileString("Insert", ref, "", kFile); }
    static constexpr const char* kFile = "..\\user\\ordrtime.ini";
};

TEST_F(InsertTimesFile, AKilledProgramLosesNoTimeItWasGiven)
{
    dir.Write("user/ordrtime.ini", "[General]\r\nDate=20261213\r\n");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        InsertTimes times;
        times.Open(kFile);
        for (int i = 1; i <= 200; ++i) {
            char ref[16], time[9];
            std::snprintf(ref, sizeof ref, "%12d", i);
            std::snprintf(time, sizeof time, "09:%02d:%02d", i / 60, i % 60);
            // From 101 on in batches of ten, as the engine stores a burst.
            if (i > 100 && i % 10 == 1)
                times.BeginBatch();
            times.Set(ref, time);
            if (i > 100 && i % 10 == 0)
                times.EndBatch();
            if (i == 100)
                times.Flush();
        }
        // A batch begun and not ended: its returns were not acted on.
        times.BeginBatch();
        times.Set("201", "10:00:00");
        raise(SIGKILL); // no flush, no close, no destructor
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(GetPrivateProfileString("General", "Date", "", kFile), "20261213");
    for (int i = 1; i <= 200; ++i) {
        char ref[16], time[9];
        std::snprintf(ref, sizeof ref, "%d", i);
        std::snprintf(time, sizeof time, "09:%02d:%02d", i / 60, i % 60);
        ASSERT_EQ(Stored(ref), time) << ref;
    }
    InsertTimes again;
    again.Open(kFile);
    EXPECT_EQ(again.Get("  200"), "09:03:20");
    EXPECT_EQ(again.Get("201"), "");
}

TEST_F(InsertTimesFile, AFileOfAnyShapeIsReadAsBeforeAndStaysAProfileFile)
{
    // The section not last, a key twice, another section after it, no final line break.
    dir.Write("user/ordrtime.ini", "[General]\nDate=20261213\n[Insert]\n5=09:00:05\n5=09:59:59\nAb=09:00:07\n"
                                   "[Other]\nx=1");
    InsertTimes times;
    times.Open(kFile);
    EXPECT_EQ(times.Get("5"), "09:00:05"); // the first of a repeated key, as a reader sees it
    EXPECT_EQ(times.Get(" aB "), "09:00:07");
    EXPECT_EQ(times.Get("6"), "");
    EXPECT_EQ(GetPrivateProfileString("Other", "x", "", kFile), "1");

    struct Case {
        const char* ref;
        const char* time;
        const char* key;  // as read back from the file
        const char* read; // the time a reader of the file finds
    } const cases[] = {
        {"   6", "09:10:00", "6", "09:10:00"},      // new: appended
        {"5", "09:00:05", "5", "09:00:05"},         // unchanged: nothing written
        {"5", "10:00:00", "5", "10:00:00"},         // changed: the file is rewritten
        {"7", "09:11:00", "7", "09:11:00"},         // appended after the rewrite
        {"a=b", "09:12:00", "a", ""},               // a key the file cannot hold stays as the file has it
        {"AB", "09:13:00", "ab", "09:13:00"},       // one key whatever its case
        {"8", " 09:14:00", "8", "09:14:00"},        // blanks around the time are the file's to drop
    };
    for (const Case& c : cases) {
        times.Set(c.ref, c.time);
        EXPECT_EQ(Stored(c.key), c.read) << c.ref;
    }
    const std::string text = dir.Read("user/ordrtime.ini");
    EXPECT_EQ(text.find("\r\n"), std::string::npos) << "the file keeps its line breaks";
    EXPECT_EQ(text.find("5=09:59:59"), std::string::npos);

    // What one login appended, the next reads back.
    times.Close();
    InsertTimes next;
    next.Open(kFile);
    EXPECT_EQ(next.Get("6"), "09:10:00");
    EXPECT_EQ(next.Get("7"), "09:11:00");
    EXPECT_EQ(next.Get("5"), "10:00:00");
    EXPECT_EQ(next.Get("8"), "09:14:00");
}

// Appends change the file in place without always moving its time: a reader
// that parsed it a while ago still finds the time appended since.
TEST_F(InsertTimesFile, AReaderFindsEveryTimeAsSoonAsItIsAppended)
{
    dir.Write("user/ordrtime.ini", "[Insert]\r\n");
    InsertTimes times;
    times.Open(kFile);
    ASSERT_TRUE(times.Set("1", "09:30:01"));
    std::this_thread::sleep_for(std::chrono::milliseconds(150)); // past the time a parse is held in doubt
    EXPECT_EQ(Stored("1"), "09:30:01");
    ASSERT_TRUE(times.Set("2", "09:30:02"));
    EXPECT_EQ(Stored("2"), "09:30:02");
    times.Close();
    EXPECT_EQ(dir.Read("user/ordrtime.ini"), "[Insert]\r\n1=09:30:01\r\n2=09:30:02\r\n");
}

// The flat table answers as a node map would through growth, erasures that
// shift probe runs back, and rewrites, over keys that collide in few bits.
TEST(TimeTable, FindsWhatANodeMapFindsThroughAddsErasesAndRewrites)
{
    TimeTable table;
    std::unordered_map<std::string, std::string> model;
    std::mt19937 random(7);
    auto keyOf = [](unsigned n) { return std::to_string(n % 3 == 0 ? n : n * 1000003u) + (n % 2 ? "ab" : ""); };
    for (int step = 0; step < 200000; ++step) {
        const std::string key = keyOf(random() % 30000);
        const unsigned what = random() % 10;
        if (what < 6) {
            const TimeTable::Place place = table.TryEmplace(key);
            const auto [it, added] = model.try_emplace(key);
            ASSERT_EQ(place.added, added) << key;
            ASSERT_EQ(*place.key, key);
            ASSERT_EQ(*place.value, it->second) << key;
            it->second = *place.value = std::to_string(step);
        } else if (what < 8) {
            table.Erase(key);
            model.erase(key);
        } else {
            const std::string* found = table.Find(key);
            const auto it = model.find(key);
            ASSERT_EQ(found != nullptr, it != model.end()) << key;
            if (found) {
                ASSERT_EQ(*found, it->second);
            }
        }
        ASSERT_EQ(table.Size(), model.size());
    }
    for (const auto& [key, value] : model)
        ASSERT_EQ(*table.Find(key), value);
    // Emptied, it refills from fresh entries: no key or value of before.
    table.Clear();
    EXPECT_EQ(table.Size(), 0u);
    for (const auto& [key, value] : model) {
        ASSERT_EQ(table.Find(key), nullptr) << key;
        const TimeTable::Place place = table.TryEmplace(key);
        ASSERT_TRUE(place.added) << key;
        ASSERT_EQ(*place.value, "") << key;
    }
    EXPECT_EQ(table.Size(), model.size());
}

// Many references in folded case, with blanks, and rewritten, read back as
// the file holds them, by this login and by the next one.
TEST_F(InsertTimesFile, ManyReferencesReadBackAsTheFileHoldsThem)
{
    dir.Write("user/ordrtime.ini", "[Insert]\r\n");
    InsertTimes times;
    times.Open(kFile);
    std::unordered_map<std::string, std::string> given; // folded reference -> time
    char ref[24], time[9];
    for (int i = 0; i < 30000; ++i) {
        // Every third reference in capitals and blank-led; every 997th's time
        // rewritten later, which rewrites the file.
        std::snprintf(ref, sizeof ref, i % 3 ? "%dx" : "  %dX ", i);
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", 9 + i / 3600, i / 60 % 60, i % 60);
        ASSERT_TRUE(times.Set(ref, time));
        given[std::to_string(i) + "x"] = time;
    }
    for (int i = 0; i < 30000; i += 997) {
        std::snprintf(ref, sizeof ref, "%dX", i);
        ASSERT_TRUE(times.Set(ref, "15:00:00"));
        given[std::to_string(i) + "x"] = "15:00:00";
    }
    times.Close();
    InsertTimes next;
    next.Open(kFile);
    for (const auto& [key, time] : given) {
        ASSERT_EQ(next.Get(key.c_str()), time) << key;
        ASSERT_EQ(next.Get((" " + ProfileKey(key) + "  ").c_str()), time) << key;
    }
    EXPECT_EQ(next.Get("30000x"), "");
    EXPECT_EQ(Stored("29999X"), given["29999x"]);
    EXPECT_EQ(Stored("997x"), "15:00:00");
}

} // namespace
