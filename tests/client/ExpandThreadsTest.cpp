// Compressed payloads expanded on threads of their own reach the market
// records and the main frame exactly as when each is expanded where it is
// dispatched: same messages, same order, same records, same end of the link.
#include "RealTimeTestSupport.h"

#include "foundation/UserFolder.h"
#include "marketdata/DataIO.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketFixture.h"
#include "platform/App.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>

namespace {

constexpr uint32_t kLoginId = 0x5001;

// How a frame of the burst is sent: its sub-records and its place.
using FrameOf = std::function<std::string(const std::string& records, int frame)>;

struct Outcome {
    std::vector<FrameMessage> log;
    std::vector<std::string> quotes; // every market's quote records, as bytes
    bool open = false;
    int choice = DECODER_UNDECIDED;
    int slowNetwork = 0;
};

class ExpandThreadsTest : public ProgramFolderTest {
protected:
    static void SetUpTestSuite() { GuiTest::SetUpTestSuite(); }
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        UserFolder = "..\\user\\";
        WriteSimTable(dir, market);
        CurrentBarTime = MakeBarTime(2026, 12, 11, 1, 0);
        g_LoginResults.loginId = kLoginId;
        frame = std::make_unique<MainFrameRecorder>();
    }
    void TearDown() override
    {
        io.reset();
        frame.reset();
        ProgramFolderTest::TearDown();
    }

    // Every instrument's pushes, step after step, cut into at least `frames` frames.
    std::string Burst(int frames, const FrameOf& frameOf) const
    {
        const std::vector<std::string>& groups = FrameRecords(frames);
        std::string bytes;
        for (size_t made = 0; made < groups.size(); ++made)
            bytes += frameOf(groups[made], static_cast<int>(made));
        return bytes;
    }

    // The sub-records of each frame of such a burst. The simulator gives the
    // same pushes every time, so they are made once a test and framed per case.
    const std::vector<std::string>& FrameRecords(int frames) const
    {
        std::vector<std::string>& groups = frameRecords_[frames];
        if (!groups.empty())
            return groups;
        sim::RealTimeSim source(market);
        std::string records;
        for (int step = 1; static_cast<int>(groups.size()) < frames; ++step)
            for (size_t m = 0; m < market.Markets().size(); ++m)
                for (size_t i = 0; i < market.Markets()[m].instruments.size(); ++i) {
                    const std::string one = source.InstrumentPushes(static_cast<int>(m), static_cast<int>(i), step);
                    if (records.size() + one.size() > 8000) {
                        groups.push_back(records);
                        records.clear();
                    }
                    records += one;
                }
        groups.push_back(records);
        return groups;
    }

    // Freshly loaded records take the burst in receives of random sizes,
    // all in one read event; with a read turn, in as many read events as
    // the turns need (reads counts them).
    Outcome Take(const std::string& burst, int expandThreads, int turnMs = 0, int* reads = nullptr,
                 const std::function<void()>& beforeReads = {})
    {
        io.reset();
        // The records the last run left are not loaded again.
        for (const auto& m : market.Markets())
            std::filesystem::remove(dir.Path(fixture::CacheFile(m.folder, "real")));
        io = std::make_unique<TDataIO>(nullptr);
        for (int m = 0; m < MarketCount; ++m)
            Markets[m]->state = MARKET_OPEN;
        ResetPushCodeIndex();
        g_QuotePackageIndex = 0;
        g_DecompressorChoice = DECODER_UNDECIDED;
        frame->Clear();

        FedLink link(expandThreads);
        EXPECT_TRUE(link.Open());
        std::mt19937 random(7);
        for (size_t at = 0; at < burst.size();) {
            const size_t n = std::min<size_t>(burst.size() - at, 1 + random() % 12000);
            link.chunks.push_back(burst.substr(at, n));
            at += n;
        }
        link.SetReadTurn(turnMs);
        if (beforeReads)
            beforeReads();
        int events = 0;
        do {
            link.OnReceive(0);
            ++events;
        } while (turnMs > 0 && link.IsOpen() && !link.chunks.empty());
        if (reads)
            *reads = events;

        Outcome run;
        run.log = frame->Log();
        for (int m = 0; m < MarketCount; ++m)
            run.quotes.emplace_back(reinterpret_cast<const char*>(Markets[m]->quotes),
                                    sizeof(RealQuoteRecord) * Markets[m]->count);
        run.open = link.IsOpen();
        run.choice = g_DecompressorChoice;
        run.slowNetwork = link.SlowNetwork();
        return run;
    }

    sim::SimMarket market;
    std::unique_ptr<TDataIO> io;
    std::unique_ptr<MainFrameRecorder> frame;
    mutable std::map<int, std::vector<std::string>> frameRecords_;
};

std::string Damaged(const std::string& records)
{
    std::string frame = RawFrame(CMD_PUSH, records.substr(0, 300));
    frame[8] = static_cast<char>(kFrameCompressed);
    return frame;
}

TEST_F(ExpandThreadsTest, ABurstReachesTheRecordsAsWhenEachPayloadIsExpandedWhereItIsDispatched)
{
    using sim::PushCompression;
    const auto all = [](PushCompression c) {
        return [c](const std::string& records, int) { return sim::PushFrame(records, c, false); };
    };
    // Runs of each form, plain frames between them, and slow-network markers.
    const FrameOf mixed = [](const std::string& records, int i) {
        static const PushCompression forms[] = {PushCompression::Lzw,  PushCompression::Lzw,   PushCompression::Zlib,
                                                PushCompression::Zlib, PushCompression::Zlib,  PushCompression::Plain,
                                                PushCompression::Lzw,  PushCompression::Plain, PushCompression::Zlib};
        return sim::PushFrame(records, forms[(i / 3) % 9], i % 17 == 16);
    };
    const auto then = [](const FrameOf& form, int at, std::function<std::string(const std::string&)> instead) {
        return [=](const std::string& records, int i) { return i == at ? instead(records) : form(records, i); };
    };
    struct Case {
        const char* what;
        FrameOf frameOf;
        bool staysOpen;
    };
    const Case cases[] = {
        {"LZW", all(PushCompression::Lzw), true},
        {"zlib", all(PushCompression::Zlib), true},
        {"mixed forms and markers", mixed, true},
        {"forms changing every frame",
         [](const std::string& records, int i) {
             return sim::PushFrame(records, i % 2 ? PushCompression::Zlib : PushCompression::Lzw, false);
         },
         true},
        {"a payload neither decoder takes", then(mixed, 150, Damaged), false},
        {"a bad header", then(all(PushCompression::Zlib), 90, [](const std::string&) { return std::string(10, 'x'); }),
         false},
        {"this login logged out",
         then(all(PushCompression::Lzw), 120,
              [](const std::string&) { return RawFrame(CMD_LOGIN_NOTICE, sim::LogoutNotice(kLoginId, "bye")); }),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string burst = Burst(240, c.frameOf);
        const Outcome one = Take(burst, 0);
        const Outcome threads = Take(burst, 2);
        ASSERT_GT(one.log.size(), 1000u);
        ASSERT_EQ(threads.log.size(), one.log.size());
        for (size_t i = 0; i < one.log.size(); ++i) {
            const FrameMessage& a = one.log[i];
            const FrameMessage& b = threads.log[i];
            ASSERT_TRUE(a.sent == b.sent && a.message == b.message && a.wParam == b.wParam &&
                        (a.lParam == b.lParam || !a.notice.empty()) &&
                        std::memcmp(&a.package, &b.package, sizeof a.package) == 0 && a.notice == b.notice)
                << "message " << i;
        }
        EXPECT_TRUE(one.quotes == threads.quotes);
        EXPECT_EQ(threads.open, c.staysOpen);
        EXPECT_EQ(threads.open, one.open);
        EXPECT_EQ(threads.choice, one.choice);
        EXPECT_EQ(threads.slowNetwork, one.slowNetwork);
    }
}

// A burst read in turns reached the program as one read brings it.
void ExpectSameRecords(const Outcome& turns, const Outcome& one)
{
    ASSERT_EQ(turns.log.size(), one.log.size());
    for (size_t i = 0; i < one.log.size(); ++i)
        ASSERT_TRUE(turns.log[i].message == one.log[i].message && turns.log[i].wParam == one.log[i].wParam &&
                    std::memcmp(&turns.log[i].package, &one.log[i].package, sizeof one.log[i].package) == 0)
            << "message " << i;
    EXPECT_TRUE(turns.quotes == one.quotes);
    EXPECT_TRUE(turns.open);
}

// The fastest push read in turns of a millisecond, the loop's turn between
// them: nothing is lost or taken twice, and the records end as one read leaves them.
TEST_F(ExpandThreadsTest, ABurstReadInTurnsReachesTheRecordsAsOneReadDoes)
{
    const std::string burst =
        Burst(240, [](const std::string& records, int) { return sim::PushFrame(records, sim::PushCompression::Lzw, false); });
    const Outcome one = Take(burst, 0);
    for (const int threads : {0, 2}) {
        SCOPED_TRACE(threads);
        int reads = 0;
        const Outcome turns = Take(burst, threads, 1, &reads);
        EXPECT_GT(reads, 1) << "a millisecond does not hold the whole burst";
        ExpectSameRecords(turns, one);
    }
}

TEST_F(ExpandThreadsTest, AKeyWaitingEndsEachReadTurnAfterOneReceiveAndTheBurstStillArrivesWhole)
{
    const std::string burst =
        Burst(240, [](const std::string& records, int) { return sim::PushFrame(records, sim::PushCompression::Lzw, false); });
    const Outcome one = Take(burst, 0);
    int quietReads = 0;
    Take(burst, 0, 60000, &quietReads);
    EXPECT_EQ(quietReads, 1) << "a turn longer than the burst reads it in one";
    // The key stays in the queue: nothing serves it while the link reads.
    const auto press = [] {
        ASSERT_TRUE(InputWaiting() || PostMessage(nullptr, WM_KEYDOWN, 'A', 0));
        ASSERT_TRUE(InputWaiting());
    };
    for (const int threads : {0, 2}) {
        SCOPED_TRACE(threads);
        int reads = 0;
        const Outcome turns = Take(burst, threads, 60000, &reads, press);
        EXPECT_GT(reads, 10) << "each turn gives way to the key";
        ExpectSameRecords(turns, one);
    }
    MSG msg;
    while (PeekMessage(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE)) {
    }
    EXPECT_FALSE(InputWaiting());
}

} // namespace

namespace {

// A link expands on threads of its own only with processors to spare beside
// its own: pinned to one, it expands every payload where it dispatches it.
TEST(DefaultExpandThreads, FollowTheProcessorsTheProgramMayRunOn)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    struct Restore {
        cpu_set_t set;
        ~Restore() { sched_setaffinity(0, sizeof set, &set); }
    } restore{all};
    const int count = CPU_COUNT(&all);
    int first = 0;
    while (!CPU_ISSET(first, &all))
        ++first;
    for (int n = 1; n <= std::min(count, 4); ++n) {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (int c = first, taken = 0; taken < n; ++c)
            if (CPU_ISSET(c, &all)) {
                CPU_SET(c, &some);
                ++taken;
            }
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(DefaultExpandThreads(), std::min(n - 1, kExpandThreads)) << n << " processors";
    }
}

} // namespace
