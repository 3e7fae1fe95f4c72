/*
 * Tests the alarm engine and the windows on top of it. A test arms records with AddAlarm, or has
 * them read from ALARM.SET, and hands quotes to CheckAlarms, which sets the trigger flags, queues
 * the sounds and notifies the frame window. The fixture catches sounds and window messages, so
 * that both can be counted. The save tests let two engines share one file, because a save merges
 * an engine's own changes into what the file holds by then. Modal dialogs are answered from a
 * timer, since the call that opens one does not return until it closes.
 */
#include "views/Alarm.h"

#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPEdit.h"
#include "controls/XPPriceEdit.h"
#include "controls/XPStringGrid.h"
#include "foundation/UserMessages.h"
#include "marketdata/MarketLookup.h"
#include "pages/FrameServices.h"
#include "pages/ViewAttr.h"
#include "platform/Sound.h"
#include "support/FullDisk.h"
#include "support/Screenshot.h"
#include "views/AlarmWin.h"
#include "views/Alartfm.h"
#include "views/ModifyAlert.h"
#include "views/SelStockDlg.h"
#include "views/ViewDialogs.h"
#include "views/ViewServices.h"
#include "views/ViewsFixture.h"

#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <utility>

namespace {

struct WindowFrame : FrameServices {
    HWND window = nullptr;
    HWND FrameWindow() override { return window; }
};

// Common ground of the alarm tests: a frame window, a sound hook in place of the speaker and small
// builders for alarms and quotes. Engine creates the global engine; tests that need two of them
// use local TAlarm objects instead.
class AlarmTest : public ViewsMarketTest {
protected:
    void SetUp() override
    {
        ViewsMarketTest::SetUp();
        frameWindow.Create();
        frame.window = frameWindow.hwnd;
        oldFrame_ = SetFrameServices(&frame);
        oldSound_ = SetSoundHook([this](const SoundCall& call) {
            // Sounds are played off the test's thread, hence the lock. A call without a file is a
            // beep and is kept as text, so frequency 597 and duration 500 become BEEP 597 500.
            std::lock_guard<std::mutex> hold(soundLock);
            sounds.push_back(call.file.empty() ? "BEEP " + std::to_string(call.frequency) + " " +
                                                     std::to_string(call.duration)
                                               : call.file);
        });
    }
    void TearDown() override
    {
        // The engine goes first: its sound threads call a hook that writes into this fixture, and
        // the frame services must stay in place as long as it can post to them.
        DeleteAlarmEngine();
        SetSoundHook(oldSound_);
        SetFrameServices(oldFrame_);
        ViewsMarketTest::TearDown();
    }
    // Creating the engine also reads ALARM.SET, so a test that needs stored alarms at the start
    // writes the file before it calls this. The two waits are cut short, as the tests would
    // otherwise sit through real playing and idle times.
    TAlarm& Engine()
    {
        CreateAlarmEngine();
        Alarm->minPlayMs = 1;
        Alarm->idleWaitMs = 20;
        return *Alarm;
    }
    // An alarm with no condition. The limits have to be UnsetLimit, a NaN, and not 0, because 0
    // and negative values are real limits.
    static AlarmData Make(STKPTR p)
    {
        AlarmData a{};
        a.instrument = p;
        a.priceUp = a.priceDown = a.curVolume = a.volume = a.amount = UnsetLimit();
        return a;
    }
    // last is a whole number that the instrument's divisor turns into a price: 5000 stands for
    // 50.00 where the divisor is 100.
    static RealQuoteRecord Quote(int32_t last)
    {
        RealQuoteRecord q{};
        q.last = last;
        return q;
    }
    std::vector<std::string> Sounds()
    {
        std::lock_guard<std::mutex> hold(soundLock);
        return sounds;
    }
    // Keeps handling window messages while it waits, for at most five seconds; false means that
    // fewer than n sounds came.
    bool WaitForSounds(size_t n)
    {
        return GuiTest::PumpUntil([&] { return Sounds().size() >= n; }, 5000);
    }
    // The sounds heard before a marker queued now, once all of the marker is
    // heard: every queue plays its sounds in turn and each holds a copy of
    // the marker behind what it held, so nothing queued earlier is left.
    std::vector<std::string> SoundsBeforeAMark(TAlarm& alarm)
    {
        const STKPTR other = Code(fixture::kStocks, "601318");
        dir.Write("bin/mark.wav", MakeToneWave(880, 10));
        // The marker needs its file played, so the switch goes on for this one check and back
        // afterwards. exchange hands out the test's own setting.
        const uint8_t soundSwitch = std::exchange(alarm.soundSwitch, uint8_t{1});
        AlarmData mark = Make(other);
        mark.priceUp = 1;
        std::strcpy(mark.sound, "mark.wav");
        const int index = alarm.AddAlarm(mark);
        const RealQuoteRecord q = Quote(200);
        alarm.CheckAlarms(other, &q);
        // The alarm can go at once, since its sounds are queued by now; the list is then as the
        // test left it.
        alarm.RemoveAlarm(index);
        alarm.soundSwitch = soundSwitch;
        // Each copy of the marker is its file and a beep.
        std::vector<std::string> before;
        EXPECT_TRUE(GuiTest::PumpUntil([&] {
            const std::vector<std::string> heard = Sounds();
            before.clear();
            int marks = 0;
            for (size_t i = 0; i < heard.size(); ++i)
                if (heard[i] == "mark.wav") {
                    ++marks;
                    // The beep of this marker is still to come. Finishing now would let it arrive
                    // after the test has cleared the list for its next part.
                    if (i + 1 == heard.size())
                        return false;
                    ++i;
                } else {
                    before.push_back(heard[i]);
                }
            return marks == 3;
        }, 5000));
        return before;
    }

    TestWindow frameWindow;
    WindowFrame frame;
    std::mutex soundLock;
    std::vector<std::string> sounds;

private:
    FrameServices* oldFrame_ = nullptr;
    SoundHook oldSound_;
};

TEST_F(AlarmTest, ConditionsTriggerOnceWithTheirBits)
{
    TAlarm& alarm = Engine();
    const STKPTR sr = Code(fixture::kFutures, "SR409");     // group type 100: open interest
    const STKPTR bank = Code(fixture::kStocks, "600000");   // group type 200: turnover
    struct Case {
        const char* what;
        STKPTR p;
        void (*limits)(AlarmData&);
        RealQuoteRecord quote;
        uint32_t flags;
    };
    auto q = [](int32_t last, float cur, double vol, uint32_t oi, double turnover) {
        RealQuoteRecord r = Quote(last);
        r.lastVolume = cur;
        r.volume = vol;
        r.openInterest = oi;
        r.turnover = turnover;
        return r;
    };
    // A limit is met when it is reached, so 50.0 fires at 5000 and 50.5 does not. A last price of
    // 0 keeps even the volume limit from firing, though the volume 9 is above its 0. With both
    // prices set, 40 is below 50 and 60 above it, so two bits come back. A limit of -5 counts as
    // set and is met by 0.01.
    const Case cases[] = {
        {"upper equal", sr, [](AlarmData& a) { a.priceUp = 50.0f; }, q(5000, 0, 0, 0, 0), ALARM_PRICE_UP},
        {"upper below", sr, [](AlarmData& a) { a.priceUp = 50.5f; }, q(5000, 0, 0, 0, 0), 0},
        {"lower equal", sr, [](AlarmData& a) { a.priceDown = 50.0f; }, q(5000, 0, 0, 0, 0), ALARM_PRICE_DOWN},
        {"last 0", sr, [](AlarmData& a) { a.volume = 0.0f; }, q(0, 9, 9, 9, 9), 0},
        {"both prices", sr, [](AlarmData& a) { a.priceUp = 40; a.priceDown = 60; }, q(5000, 0, 0, 0, 0),
         ALARM_PRICE_UP | ALARM_PRICE_DOWN},
        {"volumes", sr, [](AlarmData& a) { a.curVolume = 5; a.volume = 100; }, q(1, 5, 100, 0, 0),
         ALARM_CUR_VOLUME | ALARM_VOLUME},
        {"open interest", sr, [](AlarmData& a) { a.amount = 1000; }, q(1, 0, 0, 1000, 0), ALARM_AMOUNT},
        {"not turnover for futures", sr, [](AlarmData& a) { a.amount = 1000; }, q(1, 0, 0, 0, 5000), 0},
        {"turnover", bank, [](AlarmData& a) { a.amount = 1000; }, q(1, 0, 0, 0, 1000), ALARM_AMOUNT},
        {"not interest for stocks", bank, [](AlarmData& a) { a.amount = 1000; }, q(1, 0, 0, 5000, 0), 0},
        {"negative limit", bank, [](AlarmData& a) { a.priceUp = -5; }, q(1, 0, 0, 0, 0), ALARM_PRICE_UP},
    };
    for (const Case& c : cases) {
        alarm.alarms.RemoveAll();
        AlarmData a = Make(c.p);
        c.limits(a);
        ASSERT_EQ(alarm.AddAlarm(a), 0);
        alarm.CheckAlarms(c.p, &c.quote);
        EXPECT_EQ(alarm.At(0).triggerFlags, c.flags) << c.what;
        EXPECT_EQ(alarm.At(0).triggerTime.wYear != 0, c.flags != 0) << c.what;
        // Once triggered it is not tested again.
        const SYSTEMTIME first = alarm.At(0).triggerTime;
        // The same quote again would fire once more if the flags were not looked at first, and the
        // time stamp would move.
        alarm.CheckAlarms(c.p, &c.quote);
        EXPECT_EQ(alarm.At(0).triggerTime.wMilliseconds, first.wMilliseconds) << c.what;
    }
    alarm.ClearSounds();
}

// A share counts its volumes in shares and shows them in lots of 100: the
// trader types both volume limits in lots.
TEST_F(AlarmTest, VolumeLimitsAreInTheLotsTheQuotesShow)
{
    TAlarm& alarm = Engine();
    const STKPTR p = Code(fixture::kStocks, "600000");
    // Sets the lot to 100 shares: 500 shares are 5 lots and reach a limit of 5, 499 are 4.99 and
    // do not. Comparing the raw shares would fire in all four cases.
    Markets[p.market]->names[p.index].volumeUnit = 100;
    struct Case {
        float curVolumeLimit, volumeLimit;
        float lastVolume; // shares
        double volume;    // shares
        uint32_t flags;
    };
    const Case cases[] = {
        {5, UnsetLimit(), 500, 0, ALARM_CUR_VOLUME},
        {5, UnsetLimit(), 499, 0, 0},
        {UnsetLimit(), 100, 0, 10000, ALARM_VOLUME},
        {UnsetLimit(), 100, 0, 9999, 0},
    };
    for (const Case& c : cases) {
        alarm.alarms.RemoveAll();
        AlarmData a = Make(p);
        a.curVolume = c.curVolumeLimit;
        a.volume = c.volumeLimit;
        ASSERT_EQ(alarm.AddAlarm(a), 0);
        RealQuoteRecord q = Quote(1000);
        q.lastVolume = c.lastVolume;
        q.volume = c.volume;
        alarm.CheckAlarms(p, &q);
        EXPECT_EQ(alarm.At(0).triggerFlags, c.flags) << c.lastVolume << " " << c.volume;
    }
    alarm.ClearSounds();
}

TEST_F(AlarmTest, ZeroDivisorSkipsThePriceTests)
{
    TAlarm& alarm = Engine();
    const STKPTR p = Code(fixture::kStocks, "600036");
    // With a divisor of 0 no price can be worked out, so the upper limit of 1 is passed over; the
    // volume limit of the same alarm is still tested and gives the single bit.
    Markets[p.market]->names[p.index].priceDivisor = 0;
    AlarmData a = Make(p);
    a.priceUp = 1;
    a.curVolume = 5;
    alarm.AddAlarm(a);
    RealQuoteRecord q = Quote(100);
    q.lastVolume = 5;
    alarm.CheckAlarms(p, &q);
    EXPECT_EQ(alarm.At(0).triggerFlags, ALARM_CUR_VOLUME);
}

TEST_F(AlarmTest, TriggerBeepsThreeTimesPlaysTheDefaultAndTellsTheFrame)
{
    TAlarm& alarm = Engine();
    const STKPTR p = Code(fixture::kStocks, "600000");
    AlarmData a = Make(p);
    a.priceUp = 1;
    // The named file does not exist, so the default .\alarm.wav is played in its place.
    std::strcpy(a.sound, "missing.wav");
    alarm.AddAlarm(a);
    alarm.AddAlarm(a); // a second alarm of the same quote: still one beep
    const RealQuoteRecord q = Quote(200);
    alarm.CheckAlarms(p, &q);
    // Three rounds of a beep and a file make six sounds; the wait stops there, and the marker
    // below shows that there are no more.
    ASSERT_TRUE(WaitForSounds(6));
    GuiTest::PumpPosted();
    EXPECT_EQ(frameWindow.Count(WM_USER_SHOW_ALARMS), 1);
    EXPECT_EQ(frameWindow.Count(WM_FRAME_RESUBSCRIBE), 1);
    const std::string beep = "BEEP 597 500";
    EXPECT_EQ(SoundsBeforeAMark(alarm),
              (std::vector<std::string>{beep, ".\\alarm.wav", beep, ".\\alarm.wav", beep, ".\\alarm.wav"}));

    // Sound switch off: beeps only, and an existing own sound is not played.
    sounds.clear();
    alarm.soundSwitch = 0;
    dir.Write("bin/own.wav", MakeToneWave(440, 10));
    AlarmData b = Make(p);
    b.priceUp = 1;
    std::strcpy(b.sound, "own.wav");
    // The two older alarms have fired and are not tested again, so the sounds that follow come
    // from this one.
    alarm.AddAlarm(b);
    alarm.CheckAlarms(p, &q);
    ASSERT_TRUE(WaitForSounds(3));
    EXPECT_EQ(SoundsBeforeAMark(alarm), (std::vector<std::string>{beep, beep, beep}));

    // Switch on: the alarm's own file, three times between the beeps.
    sounds.clear();
    alarm.soundSwitch = 1;
    alarm.AddAlarm(b);
    alarm.CheckAlarms(p, &q);
    ASSERT_TRUE(WaitForSounds(6));
    // An own file is played before the beep, the default file after it.
    EXPECT_EQ(SoundsBeforeAMark(alarm), (std::vector<std::string>{"own.wav", beep, "own.wav", beep, "own.wav", beep}));
}

TEST_F(AlarmTest, StoppingEndsTheSoundThreadPromptly)
{
    TAlarm& alarm = Engine();
    alarm.idleWaitMs = 60000; // would block a sleeping thread for a minute
    const auto start = std::chrono::steady_clock::now();
    // Deleting has to wake the thread and wait for its end; a thread left asleep would hold this
    // call for the idle time.
    DeleteAlarmEngine();
    // A third of the minute a sleeping thread would hold it: a busy machine stays well inside.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(AlarmTest, AddAndRemoveKeepTheLimits)
{
    TAlarm& alarm = Engine();
    AlarmData a = Make(Code(fixture::kStocks, "600000"));
    a.triggerFlags = 3;
    for (int i = 0; i < TAlarm::kMaxAlarms; ++i)
        ASSERT_EQ(alarm.AddAlarm(a), i);
    EXPECT_EQ(a.triggerFlags, 0u); // the caller's record is armed too
    EXPECT_EQ(alarm.AddAlarm(a), -1);
    EXPECT_EQ(alarm.Count(), TAlarm::kMaxAlarms);
    EXPECT_FALSE(alarm.RemoveAlarm(-1));
    EXPECT_FALSE(alarm.RemoveAlarm(TAlarm::kMaxAlarms));
    EXPECT_TRUE(alarm.RemoveAlarm(0));
    EXPECT_EQ(alarm.Count(), TAlarm::kMaxAlarms - 1);
}

// ALARM.SET bytes: header and records.
std::string AlarmFile(const char* magic, uint32_t switches, const std::vector<AlarmFileRecord>& records,
                      size_t recordSize = sizeof(AlarmFileRecord))
{
    // Six bytes of magic without a terminator and four of switches put the first record at byte
    // 10, the offset used by the tests that read the file back.
    std::string bytes(magic, 6);
    bytes.append(reinterpret_cast<const char*>(&switches), 4);
    // A smaller recordSize writes just the front of the record, which is how a file of 52-byte
    // records is made.
    for (const AlarmFileRecord& r : records)
        bytes.append(reinterpret_cast<const char*>(&r), recordSize);
    return bytes;
}

AlarmFileRecord Record(const char* market, const char* code, float up, const char* sound = "")
{
    // The record starts zeroed and strncpy leaves the last byte alone, so market, code and sound
    // are terminated even when cut. Only the first limit, the upper price, gets a value; a 0 in
    // the others would arm them.
    AlarmFileRecord r{};
    std::strncpy(r.market, market, sizeof r.market - 1);
    std::strncpy(r.code, code, sizeof r.code - 1);
    r.limits[0] = up;
    for (int i = 1; i < 5; ++i)
        r.limits[i] = UnsetLimit();
    std::strncpy(r.sound, sound, sizeof r.sound - 1);
    return r;
}

TEST_F(AlarmTest, FileRoundTripAndOlderVersion)
{
    dir.Write("bin/ring.wav", "RIFF");
    dir.Write("user/ALARM.SET", AlarmFile("KTAS04", 1, {Record("sh", "600000", 10.5f, "ring.wav"),
                                                        Record("FUT1", "sr409", 60, "gone.wav")}));
    TAlarm& alarm = Engine();
    ASSERT_EQ(alarm.Count(), 2);
    // Switches of 1 mean sound without popup; 3, in the older file below, turns the popup on as
    // well.
    EXPECT_EQ(alarm.soundSwitch, 1);
    EXPECT_EQ(alarm.popupSwitch, 0);
    EXPECT_EQ(alarm.At(0).instrument, Code(fixture::kStocks, "600000"));
    EXPECT_FLOAT_EQ(alarm.At(0).priceUp, 10.5f);
    EXPECT_TRUE(std::isnan(alarm.At(0).priceDown));
    EXPECT_STREQ(alarm.At(0).sound, "ring.wav");
    EXPECT_STREQ(alarm.At(1).sound, ""); // a missing sound is forgotten
    alarm.At(1).triggerFlags = 1;
    alarm.WriteAlarmFile();
    const std::string written = dir.Read("user/ALARM.SET");
    EXPECT_EQ(written.size(), 10 + 2 * sizeof(AlarmFileRecord));
    EXPECT_EQ(written.substr(0, 6), "KTAS04");
    alarm.ReadAlarmFile();
    ASSERT_EQ(alarm.Count(), 2);
    EXPECT_EQ(alarm.At(1).triggerFlags, 0u); // armed again after a restart

    // The older version: 52-byte records, read and written back as KTAS04.
    dir.Write("user/ALARM.SET", AlarmFile("KTAS03", 3, {Record("sh", "600036", 7), Record("cffex", "IF1405", 8)},
                                          52));
    alarm.ReadAlarmFile();
    ASSERT_EQ(alarm.Count(), 2);
    EXPECT_EQ(alarm.popupSwitch, 1);
    // The second record's limit proves the 52-byte step; with the newer size it would be read from
    // the wrong place.
    EXPECT_FLOAT_EQ(alarm.At(1).priceUp, 8);
    alarm.WriteAlarmFile();
    EXPECT_EQ(dir.Read("user/ALARM.SET").substr(0, 6), "KTAS04");
    alarm.ReadAlarmFile();
    EXPECT_EQ(alarm.Count(), 2);
}

TEST_F(AlarmTest, DamagedFilesLoseNothing)
{
    // 150 records give 100; an unterminated code is cut, not overrun.
    std::vector<AlarmFileRecord> many(150, Record("sh", "600000", 1));
    AlarmFileRecord noNul = Record("sh", "600000", 1);
    std::memset(noNul.code, 'A', sizeof noNul.code);
    std::memset(noNul.market, 'B', sizeof noNul.market);
    many[0] = noNul;
    // The first 100 of the 150 records are taken, and one of them is then dropped for its unknown
    // market, which leaves 99; the limit is applied before the records are matched.
    dir.Write("user/ALARM.SET", AlarmFile("KTAS04", 1, many) + "partial");
    TAlarm& alarm = Engine();
    EXPECT_EQ(alarm.Count(), 99); // the first names no loaded instrument

    // A record of a market that is not loaded is dropped: it neither shows
    // nor comes back at the next write.
    dir.Write("user/ALARM.SET", AlarmFile("KTAS04", 1, {Record("gone", "X1", 3), Record("sh", "600000", 4)}));
    alarm.ReadAlarmFile();
    EXPECT_EQ(alarm.Count(), 1);
    alarm.WriteAlarmFile();
    const std::string back = dir.Read("user/ALARM.SET");
    ASSERT_EQ(back.size(), 10 + sizeof(AlarmFileRecord));
    EXPECT_STREQ(back.c_str() + 10, "sh");

    // A file of another kind is kept aside before the next write.
    dir.Write("user/ALARM.SET", "NOTOURS-data");
    alarm.ReadAlarmFile();
    EXPECT_EQ(alarm.Count(), 0);
    EXPECT_EQ(dir.Read("user/ALARM.SET"), "NOTOURS-data");
    alarm.WriteAlarmFile();
    EXPECT_EQ(dir.Read("user/ALARM.SET.bad"), "NOTOURS-data");
    EXPECT_EQ(dir.Read("user/ALARM.SET").substr(0, 6), "KTAS04");
}

// Two terminals on one user folder: each save applies that terminal's own
// additions, changes and removals to the file as the other left it.
TEST_F(AlarmTest, TwoTerminalsOnOneUserFolderKeepEachOthersAlarms)
{
    dir.Write("user/ALARM.SET", AlarmFile("KTAS04", 3, {Record("sh", "600000", 10), Record("sh", "600036", 20)}));
    // Two engines in one process act as the two terminals. Both read the file before either
    // changes it, so they start from the same two alarms.
    TAlarm first, second;
    first.ReadAlarmFile();
    second.ReadAlarmFile();
    ASSERT_EQ(first.Count(), 2);
    // Looks through a third engine, which sees what a newly started terminal would see. The map is
    // enough here, as the test keeps to one alarm per code.
    auto limitsIn = [&] {
        TAlarm reader;
        reader.ReadAlarmFile();
        std::map<std::string, float> byCode;
        for (int i = 0; i < reader.Count(); ++i)
            byCode[GetCodeRecord(reader.At(i).instrument)->code] = reader.At(i).priceUp;
        return byCode;
    };
    AlarmData added = Make(Code(fixture::kStocks, "600600"));
    added.priceUp = 30;
    ASSERT_GE(first.AddAlarm(added), 0);
    first.At(0).priceUp = 11;   // 600000 changed
    ASSERT_TRUE(first.WriteAlarmFile());
    AlarmData other = Make(Code(fixture::kStocks, "601318"));
    other.priceUp = 40;
    ASSERT_GE(second.AddAlarm(other), 0);
    ASSERT_TRUE(second.RemoveAlarm(1));   // 600036 removed
    ASSERT_TRUE(second.WriteAlarmFile());
    // The first save wrote 11 and 30. The second then took out 600036 and added 601318, without
    // putting its own stale 10 back over the 11 or losing the 600600 it had not heard of.
    EXPECT_EQ(limitsIn(), (std::map<std::string, float>{{"600000", 11}, {"600600", 30}, {"601318", 40}}));
    // The first terminal still holds 600036: an unrelated save of its own
    // does not bring it back.
    first.At(2).priceUp = 31;
    ASSERT_TRUE(first.WriteAlarmFile());
    EXPECT_EQ(limitsIn(), (std::map<std::string, float>{{"600000", 11}, {"600600", 31}, {"601318", 40}}));
}

// A terminal that deletes an alarm it saved before: the alarm stays deleted
// through its later saves, and the other terminal's later change to another
// alarm stays as that terminal saved it.
TEST_F(AlarmTest, AnAlarmDeletedAfterASaveStaysDeleted)
{
    dir.Write("user/ALARM.SET", AlarmFile("KTAS04", 3, {Record("sh", "600000", 10)}));
    TAlarm first, second;
    first.ReadAlarmFile();
    second.ReadAlarmFile();
    // Reads the bytes instead of loading an engine, so records that an engine would drop show up
    // too. strnlen keeps a code that fills its field from running over.
    auto limitsIn = [&] {
        std::map<std::string, float> byCode;
        const std::string bytes = dir.Read("user/ALARM.SET");
        for (size_t at = 10; at + sizeof(AlarmFileRecord) <= bytes.size(); at += sizeof(AlarmFileRecord)) {
            AlarmFileRecord r;
            std::memcpy(&r, bytes.data() + at, sizeof r);
            byCode[std::string(r.code, strnlen(r.code, sizeof r.code))] = r.limits[0];
        }
        return byCode;
    };
    AlarmData added = Make(Code(fixture::kStocks, "600600"));
    added.priceUp = 30;
    ASSERT_GE(first.AddAlarm(added), 0);
    ASSERT_TRUE(first.WriteAlarmFile());
    ASSERT_EQ(limitsIn(), (std::map<std::string, float>{{"600000", 10}, {"600600", 30}}));
    // Index 1 is 600600, which this engine added and has already saved. The merge has to compare
    // with the last save and not with the first read, or the alarm would look like another
    // terminal's and stay.
    ASSERT_TRUE(first.RemoveAlarm(1));
    ASSERT_TRUE(first.WriteAlarmFile());
    EXPECT_EQ(limitsIn(), (std::map<std::string, float>{{"600000", 10}}));
    second.At(0).priceUp = 12;
    ASSERT_TRUE(second.WriteAlarmFile());
    EXPECT_EQ(limitsIn(), (std::map<std::string, float>{{"600000", 12}}));
    // Saves with nothing changed, and one with a change of its own.
    ASSERT_TRUE(first.WriteAlarmFile());
    // The first engine still holds 10 for 600000. As it did not change that value itself, the
    // file's 12 wins.
    EXPECT_EQ(limitsIn(), (std::map<std::string, float>{{"600000", 12}}));
    AlarmData another = Make(Code(fixture::kStocks, "601318"));
    another.priceUp = 40;
    ASSERT_GE(first.AddAlarm(another), 0);
    ASSERT_TRUE(first.WriteAlarmFile());
    EXPECT_EQ(limitsIn(), (std::map<std::string, float>{{"600000", 12}, {"601318", 40}}));
    ASSERT_TRUE(second.WriteAlarmFile());
    EXPECT_EQ(limitsIn(), (std::map<std::string, float>{{"600000", 12}, {"601318", 40}}));
}

// Two terminals holding several alarms on one instrument: each save applies
// that terminal's own change to its own alarm and leaves the other's alarms on
// the instrument as the other saved them.
TEST_F(AlarmTest, TwoTerminalsChangingAlarmsOnOneInstrumentKeepEachOthersChanges)
{
    struct Case {
        const char* name;
        std::vector<AlarmFileRecord> file;
        std::function<void(TAlarm& first, TAlarm& second)> steps;
        // A multiset, since the order in the file does not matter but the number of equal records
        // does; a map by code, as above, would merge alarms on one instrument.
        std::multiset<std::string> expected; // "code limit sound"
    };
    auto save = [](TAlarm& t) { ASSERT_TRUE(t.WriteAlarmFile()); };
    // The first deletes its first alarm while the second moves its second one to 21.
    auto deleteWhileTheOtherChanges = [&](TAlarm& first, TAlarm& second) {
        ASSERT_TRUE(first.RemoveAlarm(0));
        save(first);
        second.At(1).priceUp = 21;
        save(second);
        // The first still holds 20 for the alarm the second moved to 21. Nothing of its own has
        // changed since its last save, so this one must leave the 21.
        save(first);
    };
    auto addAt30 = [&](TAlarm& t) {
        AlarmData added = Make(Code(fixture::kStocks, "600000"));
        added.priceUp = 30;
        ASSERT_GE(t.AddAlarm(added), 0);
        save(t);
    };
    const Case cases[] = {
        {"each changes another alarm",
         {Record("sh", "600000", 10), Record("sh", "600000", 20)},
         [&](TAlarm& first, TAlarm& second) {
             first.At(0).priceUp = 11;
             save(first);
             // The second still holds 10 for the first alarm; its save changes 20 to 21 and leaves
             // the 11 in the file.
             second.At(1).priceUp = 21;
             save(second);
             save(first);
         },
         {"600000 11 ", "600000 21 "}},
        {"save, delete, save while the other changes a neighbour",
         {Record("sh", "600000", 10), Record("sh", "600000", 20)},
         [&](TAlarm& first, TAlarm& second) {
             save(first);
             deleteWhileTheOtherChanges(first, second);
         },
         {"600000 21 "}},
        {"the other's change after a save outlives a later save",
         {Record("sh", "600000", 10), Record("sh", "600000", 20)},
         [&](TAlarm& first, TAlarm& second) {
             addAt30(first);
             second.At(0).priceUp = 12;
             save(second);
             // The file holds 12, 20 and 30 by now. This turns 20 into 22 while the engine's own
             // stale 10 stays out, and the second's last save does the same with its 20.
             first.At(1).priceUp = 22;
             save(first);
             save(second);
         },
         {"600000 12 ", "600000 22 ", "600000 30 "}},
        // The file's record differs from the one the terminal would write (a
        // market in capitals, a sound since lost): deleted, it still leaves.
        {"a deleted alarm read in another form",
         {Record("SH", "600000", 10, "gone.wav"), Record("sh", "600000", 20, "ring.wav")},
         deleteWhileTheOtherChanges,
         {"600000 21 ring.wav"}},
        {"one adds and the other deletes on the instrument",
         {Record("sh", "600000", 10), Record("sh", "600036", 20)},
         [&](TAlarm& first, TAlarm& second) {
             addAt30(first);
             // Removes the 10 the second read, not the 30 it has not seen, although both are on
             // 600000. The first's last save must not bring the 10 back.
             ASSERT_TRUE(second.RemoveAlarm(0));
             save(second);
             save(first);
         },
         {"600000 30 ", "600036 20 "}},
        // The same alarm changed by both: the later save wins, unless the
        // other also added one on the instrument, when nothing tells which
        // of its records the alarm became and both stay.
        {"both change the same alarm",
         {Record("sh", "600000", 10), Record("sh", "600000", 20)},
         [&](TAlarm& first, TAlarm& second) {
             first.At(0).priceUp = 11;
             save(first);
             // The 10 this alarm was read as is gone from the file, which has 11 in its place and
             // no other new record on the instrument, so 12 replaces the 11.
             second.At(0).priceUp = 12;
             save(second);
             save(first);
         },
         {"600000 12 ", "600000 20 "}},
        {"both change it, the first also adding one",
         {Record("sh", "600000", 10)},
         [&](TAlarm& first, TAlarm& second) {
             first.At(0).priceUp = 11;
             addAt30(first);
             // The file now has 11 and 30 and no longer the 10 this alarm came from, so it cannot
             // be matched with one of them and 12 is added beside both.
             second.At(0).priceUp = 12;
             save(second);
         },
         {"600000 11 ", "600000 12 ", "600000 30 "}},
        {"one deletes the alarm the other then changes",
         {Record("sh", "600000", 10), Record("sh", "600000", 20)},
         [&](TAlarm& first, TAlarm& second) {
             ASSERT_TRUE(first.RemoveAlarm(0));
             save(first);
             // A change outweighs the other's deletion: the alarm is missing from the file and is
             // written again with 12.
             second.At(0).priceUp = 12;
             save(second);
         },
         {"600000 12 ", "600000 20 "}},
    };
    dir.Write("bin/ring.wav", "RIFF");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("user/ALARM.SET", AlarmFile("KTAS04", 3, c.file));
        // A new pair for each case, because an engine remembers what it last read or saved and
        // works out its own changes from that.
        TAlarm first, second;
        first.ReadAlarmFile();
        second.ReadAlarmFile();
        ASSERT_EQ(first.Count(), int(c.file.size()));
        c.steps(first, second);
        std::multiset<std::string> held;
        const std::string bytes = dir.Read("user/ALARM.SET");
        for (size_t at = 10; at + sizeof(AlarmFileRecord) <= bytes.size(); at += sizeof(AlarmFileRecord)) {
            AlarmFileRecord r;
            std::memcpy(&r, bytes.data() + at, sizeof r);
            std::ostringstream text;
            text << r.code << ' ' << r.limits[0] << ' ' << r.sound;
            held.insert(text.str());
        }
        EXPECT_EQ(held, c.expected);
        // What the other terminal finds at its next start.
        TAlarm next;
        next.ReadAlarmFile();
        EXPECT_EQ(size_t(next.Count()), c.expected.size());
    }
}

// A full disk: the save says so and the last whole file stays.
TEST_F(AlarmTest, AnAlarmSaveThatCannotBeWrittenSaysSoAndKeepsTheFile)
{
    const std::string file = AlarmFile("KTAS04", 3, {Record("sh", "600000", 10)});
    dir.Write("user/ALARM.SET", file);
    TAlarm& alarm = Engine();
    AlarmData added = Make(Code(fixture::kStocks, "600600"));
    ASSERT_GE(alarm.AddAlarm(added), 0);
    messages.clear();
    {
        FullDisk full;
        EXPECT_FALSE(alarm.WriteAlarmFile());
    }
    EXPECT_EQ(messages, std::vector<std::string>{"写文件失败，预警设置无法保存。  "});
    EXPECT_EQ(dir.Read("user/ALARM.SET"), file);
    // The alarm is still in the engine after the failure, so the same call with room on the disk
    // writes it as the second record.
    EXPECT_TRUE(alarm.WriteAlarmFile());
    EXPECT_EQ(dir.Read("user/ALARM.SET").size(), 10 + 2 * sizeof(AlarmFileRecord));
}

class AlarmDialogsTest : public AlarmTest {};

TEST_F(AlarmDialogsTest, ConditionDialogReadsItsEdits)
{
    Engine();
    AlarmData a = Make(Code(fixture::kStocks, "600000"));
    a.priceUp = 12.5f;
    TModifyAlert dlg(nullptr, a);
    dlg.Label5->SetCaption(AlarmInstrumentCaption(a.instrument));
    EXPECT_EQ(dlg.Label5->Caption(), u8"浦发银行(600000)"_gbk);
    EXPECT_EQ(dlg.Edits[0]->Text(), "12.50");
    EXPECT_TRUE(dlg.CheckBoxes[0]->Checked());
    EXPECT_FALSE(dlg.Edits[1]->Enabled());

    // Only a sound: refused.
    dlg.Edits[0]->Clear();
    dlg.XPEdit1->SetText("x.wav");
    dlg.OkClick(nullptr);
    EXPECT_EQ(messages.back(), "必须设定至少一项报警条件。  ");
    EXPECT_EQ(dlg.ModalResult(), mrNone);

    // "-5", "." and a missing sound: asked, Yes stays, No drops the sound.
    dlg.Edits[0]->SetText("-5");
    // A lone point reads as 0, and 0 is a limit like others: curVolume ends up as 0 and not unset.
    dlg.Edits[2]->SetText(".");
    answers = {IDYES};
    dlg.OkClick(nullptr);
    EXPECT_EQ(messages.back(), "指定的报警声音“x.wav”不存在或路径太深，是否重新指定？  ");
    EXPECT_EQ(dlg.ModalResult(), mrNone);
    answers = {IDNO};
    dlg.OkClick(nullptr);
    EXPECT_EQ(dlg.ModalResult(), mrOk);
    EXPECT_FLOAT_EQ(dlg.alarm.priceUp, -5);
    EXPECT_FLOAT_EQ(dlg.alarm.curVolume, 0);
    EXPECT_TRUE(std::isnan(dlg.alarm.priceDown));
    EXPECT_STREQ(dlg.alarm.sound, "");
    RunShown(dlg, [] {}, "views_alarm_condition");
}

TEST_F(AlarmDialogsTest, ListModifyMovesToTheEndAndRearmsOnOk)
{
    TAlarm& alarm = Engine();
    for (const char* code : {"600000", "600036", "600600"}) {
        AlarmData a = Make(Code(fixture::kStocks, code));
        a.priceUp = 1;
        alarm.AddAlarm(a);
    }
    // Set by hand instead of through a quote. Of the time just the year gets a value, which is why
    // the alarm window shows 2026-00-00 00:00 further down.
    alarm.At(0).triggerFlags = ALARM_PRICE_UP;
    alarm.At(0).triggerTime.wYear = 2026;
    ShowAlarmSettings();
    TAlartfm& list = *Alartfm;
    EXPECT_EQ(list.BaseGrid->RowCount(), 4);
    EXPECT_EQ(list.BaseGrid->Cells(2, 1), "1.00");
    // Column 7 tells fired alarms from armed ones by blanks: two for the first row, whose alarm
    // has fired, one for the second.
    EXPECT_EQ(list.BaseGrid->Cells(7, 1), "  ");
    EXPECT_EQ(list.BaseGrid->Cells(7, 2), " ");
    GuiTest::DrawPending(list.Handle());
    SaveScreenshot(list.Handle(), "views_alarm_list");

    // Cancel: the first moves to the end, still triggered.
    list.BaseGrid->SetRow(1);
    // ModifyClick does not return while its dialog is open. The timer runs inside the dialog's
    // message loop, finds the visible form and closes it with Cancel or OK, whichever ok says at
    // that moment.
    TTimer timer(nullptr);
    timer.SetInterval(30);
    bool ok = false;
    timer.OnTimer = [&](TObject*) {
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto* d = dynamic_cast<TModifyAlert*>(Screen->Forms(i)); d && d->Visible()) {
                if (ok)
                    d->OkClick(nullptr);
                else
                    d->SetModalResult(mrCancel);
            }
    };
    timer.SetEnabled(true);
    list.ModifyClick(nullptr);
    ASSERT_EQ(alarm.Count(), 3);
    // The order is now 600036, 600600, 600000, which decides the row numbers used from here on.
    EXPECT_EQ(alarm.At(2).instrument, Code(fixture::kStocks, "600000"));
    EXPECT_EQ(alarm.At(2).triggerFlags, ALARM_PRICE_UP);
    EXPECT_EQ(list.BaseGrid->Row(), 3);

    // The alarm window lists it; OK re-arms it and the next refill drops it.
    ShowAlarmWindow();
    EXPECT_EQ(AlarmWin->AlarmGrid->Cells(0, 1), u8"浦发银行"_gbk);
    EXPECT_EQ(AlarmWin->AlarmGrid->Cells(1, 1), "2026-00-00 00:00");
    EXPECT_EQ(AlarmWin->AlarmGrid->Cells(3, 1), u8"超过价格上限"_gbk);
    ok = true;
    list.ModifyClick(nullptr);
    EXPECT_EQ(alarm.At(2).triggerFlags, 0u);
    AlarmWin->FillGrid();
    EXPECT_EQ(AlarmWin->AlarmGrid->Cells(0, 1), "");
    timer.SetEnabled(false);

    // Delete asks with the name; remove all empties the list.
    list.BaseGrid->SetRow(1);
    answers = {IDYES};
    list.DeleteClick(nullptr);
    // Row 1 holds 600036 since the move, hence this name and not the one of 600000.
    EXPECT_EQ(messages.back(), "删除 招商银行 ？  ");
    EXPECT_EQ(alarm.Count(), 2);
    answers = {IDNO};
    list.RemoveAllClick(nullptr);
    EXPECT_EQ(alarm.Count(), 2);
    answers = {IDYES};
    list.RemoveAllClick(nullptr);
    EXPECT_EQ(alarm.Count(), 0);
    // The header and one blank row remain when the list is empty.
    EXPECT_EQ(list.BaseGrid->RowCount(), 2);
}

TEST_F(AlarmDialogsTest, AlarmWindowShowsTheLaterTriggerFirst)
{
    TAlarm& alarm = Engine();
    const STKPTR a = Code(fixture::kStocks, "600000");
    const STKPTR b = Code(fixture::kStocks, "600036");
    for (STKPTR p : {a, b}) {
        AlarmData d = Make(p);
        // At a price of 5.00 both limits are met, as it lies above 1 and below 100, yet the window
        // names the upper one.
        d.priceDown = 100;
        d.priceUp = 1;
        alarm.AddAlarm(d);
    }
    Markets[fixture::kStocks]->quotes[a.index].last = 1234;
    const RealQuoteRecord q = Quote(500);
    alarm.CheckAlarms(a, &q);
    alarm.CheckAlarms(b, &q);
    ShowAlarmWindow();
    EXPECT_EQ(AlarmWin->AlarmGrid->RowCount(), 3);
    EXPECT_EQ(AlarmWin->AlarmGrid->Cells(0, 1), u8"招商银行"_gbk);
    EXPECT_EQ(AlarmWin->AlarmGrid->Cells(0, 2), u8"浦发银行"_gbk);
    EXPECT_EQ(AlarmWin->AlarmGrid->Cells(2, 2), "12.34"); // the price now, not at the trigger
    EXPECT_EQ(AlarmWin->AlarmGrid->Cells(3, 2), u8"超过价格上限"_gbk);
    GuiTest::DrawPending(AlarmWin->Handle());
    SaveScreenshot(AlarmWin->Handle(), "views_alarm_window");
    alarm.ClearSounds();

    // 查看走势 pages the trend through the block that holds the row's instrument.
    static VIEW_ATTR_15 shown;
    // The static lets the lambda work without a capture; it is reset because a static keeps its
    // value when the test is repeated in one run.
    shown = VIEW_ATTR_15{};
    ShowAlarmTrend = [](VIEW_ATTR_15& attr) { shown = attr; };
    AlarmWin->AlarmGrid->SetRow(2);
    AlarmWin->XPButton1->Click();
    // The hook is global, so it is taken out before the checks, one of which can leave the test
    // early.
    ShowAlarmTrend = nullptr;
    const int block = TBlockGroup::FindBlockOfInstrument(a);
    ASSERT_GT(block, 0);
    EXPECT_EQ(shown.Instrument, a);
    EXPECT_EQ(shown.Blocks[0], block);
    EXPECT_EQ(shown.CurrentBlock, block);
}

TEST_F(AlarmDialogsTest, EscapeHidesTheListFromTheGridAndTheCheckBoxes)
{
    Engine();
    ShowAlarmSettings();
    for (TWinControl* c : std::initializer_list<TWinControl*>{Alartfm->BaseGrid, Alartfm->CBSound}) {
        // Escape hid the form in the round before, so it is shown anew.
        Alartfm->Show();
        ASSERT_TRUE(Alartfm->Visible());
        SendMessage(c->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
        EXPECT_FALSE(Alartfm->Visible());
    }
}

TEST_F(AlarmDialogsTest, AddFromTheTableMenuAndTheFullListMessage)
{
    TAlarm& alarm = Engine();
    const STKPTR p = Code(fixture::kStocks, "600036");
    // The table menu's procedure: the condition dialog, then the engine.
    TTimer timer(nullptr);
    timer.SetInterval(30);
    timer.OnTimer = [&](TObject*) {
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto* d = dynamic_cast<TModifyAlert*>(Screen->Forms(i)); d && d->Visible()) {
                EXPECT_EQ(d->Label5->Caption(), u8"招商银行(600036)"_gbk);
                d->Edits[1]->SetText("9.5");
                d->OkClick(nullptr);
            }
    };
    timer.SetEnabled(true);
    AddPriceAlarm(nullptr, p);
    timer.SetEnabled(false);
    ASSERT_EQ(alarm.Count(), 1);
    EXPECT_FLOAT_EQ(alarm.At(0).priceDown, 9.5f);
    // The request for new subscriptions is posted to the frame, so messages are pumped until it
    // arrives.
    EXPECT_TRUE(GuiTest::PumpUntil([&] { return frameWindow.Count(WM_FRAME_RESUBSCRIBE) == 1; }));

    // A full list: the list dialog says so and opens no picker.
    AlarmData a = Make(p);
    a.priceUp = 1;
    while (alarm.Count() < TAlarm::kMaxAlarms)
        alarm.AddAlarm(a);
    ShowAlarmSettings();
    Alartfm->AddClick(nullptr);
    EXPECT_EQ(messages.back(), "报警项目个数已达到上限，无法添加。  ");
    EXPECT_EQ(ActiveSelStockDlg, nullptr);
    EXPECT_EQ(alarm.Count(), TAlarm::kMaxAlarms);
}

} // namespace
