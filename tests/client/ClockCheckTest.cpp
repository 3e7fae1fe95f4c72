/*
 * Tests the start-up clock check from its NTP arithmetic up to the questions the user sees. The
 * first tests convert, shift and compare timestamps and judge hand-made 48-byte replies; the next
 * ones query a local time server whose clock can be skewed or whose answers can be spoiled. The
 * fixture then runs the whole check against that server, reached through the settings file, with a
 * fake host and a message box hook recording what the check does. The last test leaves the fakes
 * out and drives the default host, so it has to put the process's zone and clock back itself.
 */
#include "client/ClockCheck.h"
#include "foundation/UserFolder.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "support/TempFolder.h"
#include "testpeers/SntpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

using peers::SntpServer;

// Seconds from 1900, where NTP counting starts, to 1970: 25567 days of 86400 seconds.
constexpr uint32_t kUnixToNtp = 2208988800u;

// Microseconds since 1970, the unit in which the tests compare times. A failed conversion is
// reported but does not stop the calling test.
int64_t ToMicros(const SYSTEMTIME& st)
{
    int64_t micros = 0;
    EXPECT_TRUE(SystemTimeToFileTime(st, &micros));
    return micros;
}

TEST(NtpTimestamp, ConvertsCalendarTimesBothWays)
{
    // Fractions are milliseconds scaled to 2^32 and rounded: 999 ms gives 4290672328.7, hence
    // 4290672329, and 1 ms gives 4294967. The first row is second 0; the last is second
    // 4294967295, after which the 32-bit count wraps.
    struct Case {
        SYSTEMTIME utc;
        uint32_t fraction;
    } cases[] = {
        {{1900, 1, 1, 1, 0, 0, 0, 0}, 0},
        {{1970, 1, 4, 1, 0, 0, 0, 0}, 0},
        {{2000, 2, 2, 29, 23, 59, 59, 999}, 4290672329u},
        {{2024, 6, 1, 3, 9, 30, 5, 500}, 0x80000000u},
        {{2036, 2, 4, 7, 6, 28, 15, 1}, 4294967u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utc.wYear);
        const NtpTimestamp t = NtpTimestamp::FromSystemTime(c.utc);
        tm fields{};
        fields.tm_year = c.utc.wYear - 1900;
        fields.tm_mon = c.utc.wMonth - 1;
        fields.tm_mday = c.utc.wDay;
        fields.tm_hour = c.utc.wHour;
        fields.tm_min = c.utc.wMinute;
        fields.tm_sec = c.utc.wSecond;
        // timegm supplies an independent expected value. It is negative before 1970: for 1900 it
        // gives -2208988800, and adding the constant yields 0.
        EXPECT_EQ(t.seconds, uint32_t(int64_t(timegm(&fields)) + kUnixToNtp));
        EXPECT_EQ(t.fraction, c.fraction);
        const SYSTEMTIME back = t.ToSystemTime();
        // Comparing the raw bytes covers the day of the week as well, which the timestamp does not
        // carry and the conversion back has to work out.
        EXPECT_EQ(std::memcmp(&back, &c.utc, sizeof back), 0)
            << back.wYear << "-" << back.wMonth << "-" << back.wDay << " dow " << back.wDayOfWeek << " "
            << back.wMilliseconds;
    }
    // Within half a millisecond of the next second: still a valid time.
    EXPECT_EQ((NtpTimestamp{0, 0xFFFFFFFFu}).ToSystemTime().wMilliseconds, 999);
}

TEST(NtpTimestamp, JulianDaysRoundTripEveryDayOfTwoCenturies)
{
    int32_t expected = JulianDayNumber(1900, 1, 1);
    EXPECT_EQ(expected, 2415021);
    // 73050 days run from 1 January 1900 to 1 January 2100, so the range holds both 1900, which is
    // no leap year, and 2000, which is one.
    for (int32_t jdn = expected; jdn < expected + 73050; ++jdn) {
        int y, m, d;
        JulianDayToDate(jdn, y, m, d);
        ASSERT_EQ(JulianDayNumber(y, m, d), jdn);
        ASSERT_TRUE(m >= 1 && m <= 12 && d >= 1 && d <= 31) << jdn;
    }
}

TEST(NtpTimestamp, DifferencesAndShiftsAreSigned)
{
    // The fraction is a quarter second, so the shifts cross second boundaries both ways: 1.75
    // carries to exactly two seconds later, and -600.5 borrows, ending at 3899999399.75.
    const NtpTimestamp base{3900000000u, 0x40000000u};
    for (double shift : {0.0, 0.5, 1.75, 299.0, -0.25, -600.5, -3600.0}) {
        const NtpTimestamp moved = base.AddSeconds(shift);
        EXPECT_NEAR(moved.Difference(base), shift, 1e-6) << shift;
        EXPECT_NEAR(base.Difference(moved), -shift, 1e-6) << shift;
    }
    EXPECT_EQ(base.AddSeconds(-1).seconds, 3899999999u);
}

TEST(SntpReply, OnlyAValidServerAnswerToOurRequestIsBelieved)
{
    const NtpTimestamp sent{3900000000u, 1234};
    // 0x1C is leap indicator 0, version 3, mode 4 (server); the 2 is the stratum. The originate,
    // receive and transmit times follow at bytes 24, 32 and 40.
    uint8_t good[48] = {0x1C, 2};
    sent.Put(good + 24);
    NtpTimestamp{3900000001u, 5}.Put(good + 32);
    NtpTimestamp{3900000001u, 9}.Put(good + 40);
    // The unspoiled reply has to pass first, otherwise the rejections below would prove nothing
    // about the one thing each case changes.
    ASSERT_TRUE(IsValidSntpReply(good, 48, sent));

    // A case overwrites one byte, or, with a negative position, clears the transmit time. Byte 31
    // is the lowest byte of the originate fraction: 1234 is 0x04D2, so zeroing it removes 0xD2 and
    // the reply no longer echoes our request.
    struct Case {
        const char* what;
        int at;
        uint8_t value;
        int length;
    } cases[] = {
        {"short", 0, 0x1C, 47},     {"client mode", 0, 0x1B, 48}, {"broadcast mode", 0, 0x1D, 48},
        {"alarm", 0, 0xDC, 48},     {"kiss", 1, 0, 48},          {"stratum 16", 1, 16, 48},
        {"other originate", 31, 0, 48}, {"no transmit time", -1, 0, 48},
    };
    for (const Case& c : cases) {
        uint8_t reply[48];
        std::memcpy(reply, good, sizeof reply);
        if (c.at >= 0)
            reply[c.at] = c.value;
        else
            std::memset(reply + 40, 0, 8);
        EXPECT_FALSE(IsValidSntpReply(reply, c.length, sent)) << c.what;
    }
}

TEST(ReadSntpTime, MeasuresTheServersOffset)
{
    SntpServer server;
    ASSERT_TRUE(server.Start());
    for (double skew : {120.0, -75.5}) {
        server.SetSkew(skew);
        SntpResult r;
        ASSERT_EQ(ReadSntpTime(2000, "127.0.0.1", r, server.Port()), 1);
        EXPECT_NEAR(r.offset, skew, 0.5);
        // Both times come from this machine's clock, so their difference is just the loopback
        // round trip and the skew must not show in it.
        EXPECT_NEAR(r.destination.Difference(r.originate), 0, 0.5);
        EXPECT_NEAR(r.transmit.Difference(r.destination), skew, 0.5);
    }
}

TEST(ReadSntpTime, RejectsFaultyRepliesAndReportsSilenceAsTimeOut)
{
    SntpServer server;
    ASSERT_TRUE(server.Start());
    server.SetSkew(600);
    for (auto answer : {SntpServer::Answer::BadMode, SntpServer::Answer::Kiss, SntpServer::Answer::WrongOriginate}) {
        server.SetAnswer(answer);
        SntpResult r;
        EXPECT_EQ(ReadSntpTime(2000, "127.0.0.1", r, server.Port()), 0) << int(answer);
        // A reply that arrives but is not believed leaves a different error from silence, so a
        // caller can tell the two apart.
        EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    }

    server.SetAnswer(SntpServer::Answer::Silent);
    SntpResult r;
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadSntpTime(300, "127.0.0.1", r, server.Port()), 0);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
    // Slightly under the 300 ms asked for, to allow for timer granularity.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(290));
    // Three spoiled answers and one silence make four: a failed read does not send its request
    // again.
    EXPECT_EQ(server.Requests(), 4);

    const uint16_t port = server.Port();
    server.Stop();
    EXPECT_EQ(ReadSntpTime(2000, "127.0.0.1", r, port), 0); // nobody listens: refused at once
}

// A fake machine and user: records the boxes shown and the clock settings.
struct Fake {
    // Minutes to add to local time to get UTC, so UTC+8 is -480. The state is static because the
    // host's lambdas and Box have no object to work on; it outlives a test, and SetUp resets it.
    static inline int bias = -480;
    static inline bool zoneAccepted = true;
    static inline bool clockAccepted = true;
    static inline int answer = IDYES;
    static inline std::vector<std::string> boxes;
    static inline std::vector<int64_t> clockSets; // microseconds since 1970
    static inline int zoneChanges = 0;

    static ClockCheckHost Host()
    {
        return {[] { return bias; },
                [] {
                    ++zoneChanges;
                    return zoneAccepted;
                },
                [](const SYSTEMTIME& utc) {
                    // Recorded before the verdict is returned, so a refused setting is listed too.
                    clockSets.push_back(ToMicros(utc));
                    return clockAccepted;
                }};
    }
    // Answers the platform's message boxes.
    static int Box(const MessageBoxCall& call)
    {
        // Converted from GBK so that it can be compared with the UTF-8 literals below.
        boxes.push_back(GbkToUtf8(call.caption) + "|" + GbkToUtf8(call.text));
        EXPECT_TRUE(call.type & MB_TOPMOST);
        // The configured answer goes to yes/no questions only; a plain notice gets OK.
        return (call.type & MB_TYPEMASK) == MB_YESNO ? answer : IDOK;
    }
};

class ClockCheck : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        UserFolder = "..\\user\\";
        Fake::bias = -480;
        Fake::zoneAccepted = Fake::clockAccepted = true;
        Fake::answer = IDYES;
        Fake::boxes.clear();
        Fake::clockSets.clear();
        Fake::zoneChanges = 0;
        SetClockCheckHost(Fake::Host());
        SetMessageBoxHook(Fake::Box);
        ASSERT_TRUE(server.Start());
        // Comes after Start, because the settings file needs the port the server listens on.
        PointAt(server.Port());
    }
    void TearDown() override
    {
        // The host and the hook are process-wide, so they are put back before another test can run
        // into the fake.
        SetClockCheckHost(DefaultClockCheckHost());
        SetMessageBoxHook(nullptr);
        server.Stop();
        ProgramFolderTest::TearDown();
    }
    void PointAt(uint16_t port)
    {
        dir.Write("cfg/Setting.ini",
                  "[Parameter]\nTimeServer=127.0.0.1\nTimeServerPort=" + std::to_string(port) + "\n");
    }
    static int64_t NowMicros()
    {
        SYSTEMTIME st;
        GetSystemTime(&st);
        return ToMicros(st);
    }

    SntpServer server;
};

// Caption, bar and text, joined the way Box records them. The trailing spaces belong to the
// messages and have to match.
const std::string kSkewQuestion = "提示|系统时间误差大于5分钟，衡远可能无法正常运行。是否自动调整？  ";
const std::string kClockDone = "提示|衡远已按校正后的时间运行，本机的系统时间未改变。  ";
const std::string kZoneQuestion = "提示|时区设置为东8区（北京）时，衡远才能正常运行。是否调整时区？  ";
const std::string kZoneDone = "提示|衡远已按东8区（北京）时间运行，本机的时区设置未改变。  ";
const std::string kZoneFailed = "警告|调整时区失败，衡远可能无法正常运行。  ";

TEST_F(ClockCheck, AsksOnlyWhenTheClockIsFiveMinutesToAnHourOff)
{
    struct Case {
        double skew;
        // The skews stay half a second or more off the limits of 300 and 3600 seconds, since the
        // measured offset varies slightly with the round trip.
        bool asked;
    } cases[] = {{299, false}, {300.5, true}, {3599, true}, {3600.5, false}, {-900, true}, {-4000, false}, {2, false}};
    Fake::answer = 7; // No
    for (const Case& c : cases) {
        Fake::boxes.clear();
        server.SetSkew(c.skew);
        EXPECT_EQ(CheckClockAtStartup(), 0);
        EXPECT_EQ(Fake::boxes, c.asked ? std::vector<std::string>{kSkewQuestion} : std::vector<std::string>{})
            << c.skew;
    }
    EXPECT_TRUE(Fake::clockSets.empty());
    EXPECT_EQ(Fake::zoneChanges, 0);
}

TEST_F(ClockCheck, YesMovesTheClockByTheOffsetEitherWay)
{
    for (double skew : {-600.0, 1200.0}) {
        Fake::boxes.clear();
        // The fake only appends, so each pass clears it for the count of one to hold.
        Fake::clockSets.clear();
        server.SetSkew(skew);
        const int64_t before = NowMicros();
        CheckClockAtStartup();
        ASSERT_EQ(Fake::clockSets.size(), 1u);
        // The fake never moves the real clock, so the time set should be the earlier reading plus
        // the skew; two seconds cover the time the check takes.
        EXPECT_NEAR(double(Fake::clockSets[0] - before) / 1e6, skew, 2.0);
        EXPECT_EQ(Fake::boxes, (std::vector<std::string>{kSkewQuestion, kClockDone}));
    }

    // A clock the system refuses to set: no success message.
    Fake::clockAccepted = false;
    Fake::boxes.clear();
    // The 1200-second skew of the last pass is still in force, so the question appears again.
    CheckClockAtStartup();
    EXPECT_EQ(Fake::boxes, std::vector<std::string>{kSkewQuestion});
}

TEST_F(ClockCheck, UnbelievableOrMissingAnswersShowNothing)
{
    // Large enough to bring up the question if a single one of these answers were believed.
    server.SetSkew(900);
    for (auto answer : {SntpServer::Answer::BadMode, SntpServer::Answer::Kiss, SntpServer::Answer::WrongOriginate}) {
        server.SetAnswer(answer);
        CheckClockAtStartup();
    }
    const uint16_t port = server.Port();
    server.Stop();
    PointAt(port);
    CheckClockAtStartup();
    EXPECT_TRUE(Fake::boxes.empty());
    EXPECT_TRUE(Fake::clockSets.empty());
}

TEST_F(ClockCheck, OtherZoneIsOfferedTheChangeAndTheClockIsSetWithoutAsking)
{
    Fake::bias = 0;
    // Far below the five minutes that lead to a question in the right zone; here the clock is
    // still corrected once the zone change is accepted.
    server.SetSkew(30);
    const int64_t before = NowMicros();
    CheckClockAtStartup();
    EXPECT_EQ(Fake::zoneChanges, 1);
    ASSERT_EQ(Fake::clockSets.size(), 1u);
    EXPECT_NEAR(double(Fake::clockSets[0] - before) / 1e6, 30, 2.0);
    EXPECT_EQ(Fake::boxes, (std::vector<std::string>{kZoneQuestion, kZoneDone}));
}

TEST_F(ClockCheck, OtherZoneOutcomes)
{
    Fake::bias = -540;

    // Declined: nothing else happens.
    server.SetSkew(900);
    Fake::answer = 7;
    CheckClockAtStartup();
    EXPECT_EQ(Fake::boxes, std::vector<std::string>{kZoneQuestion});
    EXPECT_EQ(Fake::zoneChanges, 0);
    EXPECT_TRUE(Fake::clockSets.empty());

    // The zone cannot be changed: a warning, the clock left alone.
    Fake::answer = IDYES;
    Fake::boxes.clear();
    Fake::zoneAccepted = false;
    CheckClockAtStartup();
    EXPECT_EQ(Fake::boxes, (std::vector<std::string>{kZoneQuestion, kZoneFailed}));
    EXPECT_TRUE(Fake::clockSets.empty());

    // Zone changed but no time server: the clock stays, success is still shown.
    Fake::zoneAccepted = true;
    Fake::boxes.clear();
    const uint16_t port = server.Port();
    server.Stop();
    PointAt(port);
    CheckClockAtStartup();
    EXPECT_EQ(Fake::boxes, (std::vector<std::string>{kZoneQuestion, kZoneDone}));
    EXPECT_TRUE(Fake::clockSets.empty());
}

// The check runs behind the start-up: a question waits for the time
// server's answer, and a Yes needs no further request before its message.
TEST_F(ClockCheck, AQuestionComesOnceTheServerHasAnswered)
{
    // Static so that the hook's lambda can reach them without a capture.
    static int requestsAtQuestion;
    static SntpServer* asked;
    asked = &server;
    SetMessageBoxHook([](const MessageBoxCall& call) {
        if ((call.type & MB_TYPEMASK) == MB_YESNO)
            requestsAtQuestion = asked->Requests();
        return Fake::Box(call);
    });
    for (int bias : {0, -480}) {
        SCOPED_TRACE(bias);
        Fake::bias = bias;
        Fake::boxes.clear();
        // No request count can be -1, so a question that never comes fails the check below.
        requestsAtQuestion = -1;
        const int before = server.Requests();
        server.SetSkew(900);
        CheckClockAtStartup();
        // One request was already made when the question appeared, and the next line shows that
        // the Yes added none.
        EXPECT_EQ(requestsAtQuestion, before + 1);
        EXPECT_EQ(server.Requests(), before + 1);
        EXPECT_EQ(Fake::boxes.size(), 2u);
    }
}

// The default host corrects the program's own zone and clock, through
// which every local and UTC time of the program is read.
TEST(ClockCheckHostDefault, CorrectsTheProgramsZoneAndClock)
{
    const ClockCheckHost host = DefaultClockCheckHost();
    // A failed ASSERT returns from the test early; the destructor still undoes the zone and the
    // offset then.
    struct Restore {
        ~Restore()
        {
            ResetProcessTimeZone();
            SetProcessClockOffset(0);
        }
    } restore;

    const int machineBias = host.zoneBiasMinutes();
    // The zone is given as minutes east of UTC while the bias counts the other way, hence -150
    // here and 150 below.
    ASSERT_TRUE(SetProcessTimeZone(-150)); // UTC-2:30, wherever the machine is
    EXPECT_EQ(host.zoneBiasMinutes(), 150);
    ASSERT_TRUE(host.setChinaTimeZone());
    EXPECT_EQ(host.zoneBiasMinutes(), -480);

    // Ten minutes back, then twenty forward, in microseconds. The second pass reads a clock that
    // the first has already moved, so each shift is measured from the current program time.
    for (int64_t shift : {int64_t(-600'000'000), int64_t(1'200'000'000)}) {
        SYSTEMTIME st;
        GetSystemTime(&st);
        int64_t now = 0;
        ASSERT_TRUE(SystemTimeToFileTime(st, &now));
        SYSTEMTIME target;
        ASSERT_TRUE(FileTimeToSystemTime(now + shift, &target));
        ASSERT_TRUE(host.setSystemTime(target));
        SYSTEMTIME utc, local;
        GetSystemTime(&utc);
        GetLocalTime(&local);
        int64_t u = 0, l = 0;
        SystemTimeToFileTime(utc, &u);
        SystemTimeToFileTime(local, &l);
        EXPECT_NEAR(double(u - now - shift) / 1e6, 0, 2.0) << shift;
        EXPECT_NEAR(double(l - u) / 60e6, 480, 0.1) << shift; // still UTC+8 after the shift
    }

    // Undone here as well as in Restore, because the last check needs the machine's own zone back
    // while the test is still running.
    ResetProcessTimeZone();
    SetProcessClockOffset(0);
    EXPECT_EQ(host.zoneBiasMinutes(), machineBias);
}

} // namespace
