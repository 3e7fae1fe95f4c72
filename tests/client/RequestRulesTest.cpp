// Request-link rules on the offline market table: when a K-line file is
// asked for again, and what a fast-change answer makes of server figures.
#include "client/NormalClnt.h"
#include "client/RequestRing.h"
#include "client/ResponseDispatch.h"
#include "client/WireServices.h"
#include "foundation/EMem.h"
#include "foundation/UserMessages.h"
#include "foundation/TimeZoneMgr.h"
#include "marketdata/CacheFiles.h"
#include "marketdata/MarketFixture.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Time.h"
#include "support/MessageRecorder.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace fixture;

namespace {

std::string Raw(const KLineBar& b) { return std::string(reinterpret_cast<const char*>(&b), sizeof b); }

class RequestRulesTest : public OfflineMarketTest {
protected:
    void TearDown() override
    {
        ResetRequestQueue();
        OfflineMarketTest::TearDown();
    }
};

// A K-line file whose newest bar is days old is asked for again unless it was
// already brought up to date on the market's current trading day, reckoned
// on the market clock (night hours on the day the session began).
TEST_F(RequestRulesTest, ADayFileWrittenInTheLastNightSessionIsAskedForAgainAtTheNextOne)
{
    Load();
    TMarketData& fut = M(kFutures); // night trading from 21:00, Beijing time
    fut.clock = CTimeFields(2024, 3, 6, 21, 30, 0); // Wednesday's night session has begun
    KLineBar monday{};
    monday.time = MakeBarTime(2024, 3, 4);
    monday.close = 5000;
    const std::string path = KLineFilePath(fut, 8, "SR405");
    dir.Write("user/data/fut1/day/SR405.da2", std::string(reinterpret_cast<const char*>(&monday), sizeof monday));

    struct Case {
        const char* when;
        SYSTEMTIME writtenUtc;
        bool asked;
    };
    const Case cases[] = {
        // 00:30 Beijing on Wednesday: Tuesday's night session, so the file is a day behind.
        {"after midnight of the last session", {2024, 3, 2, 5, 16, 30, 0, 0}, true},
        {"in the day session before", {2024, 3, 3, 6, 2, 0, 0, 0}, true},
        {"in the session now running", {2024, 3, 3, 6, 13, 20, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        int64_t micros = 0;
        ASSERT_TRUE(SystemTimeToFileTime(c.writtenUtc, &micros));
        ASSERT_TRUE(SetFileWriteTime(dir.Path("user/data/fut1/day/SR405.da2"), micros));
        TNormalClnt link;
        uint32_t start = 8, end = 0;
        EXPECT_EQ(link.CheckLocalDataFile(REQ_KLINES, kFutures, 0, path, start, end, false), c.asked);
        EXPECT_EQ(start, c.asked ? MakeBarTime(2024, 3, 5) : 0u);
    }
}

// A damaged day file is cut back to its last good bar, and the bars after it
// are asked for at once, though the file was written in the running session.
TEST_F(RequestRulesTest, ADamagedDayFileIsAskedForAgainFromItsLastGoodBar)
{
    Load();
    TMarketData& fut = M(kFutures);
    fut.clock = CTimeFields(2024, 3, 6, 21, 30, 0);
    auto day = [](int d, int32_t close) {
        KLineBar b{};
        b.time = MakeBarTime(2024, 3, d);
        b.open = b.close = close;
        return b;
    };
    const std::string path = KLineFilePath(fut, 8, "SR405");
    int64_t inThisSession = 0;
    ASSERT_TRUE(SystemTimeToFileTime({2024, 3, 3, 6, 13, 20, 0, 0}, &inThisSession));
    const struct {
        const char* name;
        std::string bytes;
        bool asked;
        uint32_t from;
    } cases[] = {
        {"whole", Raw(day(4, 5000)) + Raw(day(5, 5010)), false, 0},
        {"cut inside its last bar", Raw(day(4, 5000)) + Raw(day(5, 5010)).substr(0, 30), true, MakeBarTime(2024, 3, 5)},
        {"a price of 1.4e9", Raw(day(4, 5000)) + Raw(day(5, 1400000000)), true, MakeBarTime(2024, 3, 5)},
        {"nothing good", Raw(day(4, -1400000000)), true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Write("user/data/fut1/day/SR405.da2", c.bytes);
        ASSERT_TRUE(SetFileWriteTime(dir.Path("user/data/fut1/day/SR405.da2"), inThisSession));
        TNormalClnt link;
        uint32_t start = 8, end = 0;
        EXPECT_EQ(link.CheckLocalDataFile(REQ_KLINES, kFutures, 0, path, start, end, false), c.asked);
        EXPECT_EQ(start, c.from);
    }
}

// A day file that ends weeks before the session it was written in (cut short
// on a bar's boundary) is filled from where it ends, though it was written in
// the running session; once a login for the same end, so that an instrument
// with no newer bars is not asked for on every reload.
TEST_F(RequestRulesTest, ADayFileCutShortInThisSessionIsFilledFromWhereItEnds)
{
    Load();
    TMarketData& fut = M(kFutures);
    fut.clock = CTimeFields(2024, 3, 6, 21, 30, 0);
    int64_t inThisSession = 0;
    ASSERT_TRUE(SystemTimeToFileTime({2024, 3, 3, 6, 13, 20, 0, 0}, &inThisSession));
    const std::string file = "user/data/fut1/day/SR405.da2";
    const std::string path = KLineFilePath(fut, 8, "SR405");
    auto write = [&](int lastDay) {
        std::string bytes;
        for (int d = 1; d <= lastDay; ++d) {
            KLineBar b{};
            b.time = MakeBarTime(2024, 2, d);
            b.open = b.close = 5000 + d;
            bytes += Raw(b);
        }
        dir.Write(file, bytes);
        ASSERT_TRUE(SetFileWriteTime(dir.Path(file), inThisSession));
    };
    TNormalClnt link;
    uint32_t start = 8, end = 0;
    write(20);
    EXPECT_TRUE(link.CheckLocalDataFile(REQ_KLINES, kFutures, 0, path, start, end, false));
    EXPECT_EQ(start, MakeBarTime(2024, 2, 21));
    start = 8;
    EXPECT_FALSE(link.CheckLocalDataFile(REQ_KLINES, kFutures, 0, path, start, end, false)) << "asked once";
    // An answer that brought bars moves the end: that end is asked for in turn.
    write(23);
    start = 8;
    EXPECT_TRUE(link.CheckLocalDataFile(REQ_KLINES, kFutures, 0, path, start, end, false));
    EXPECT_EQ(start, MakeBarTime(2024, 2, 24));
    // The next login asks again.
    TNormalClnt next;
    start = 8;
    EXPECT_TRUE(next.CheckLocalDataFile(REQ_KLINES, kFutures, 0, path, start, end, false));
    EXPECT_EQ(start, MakeBarTime(2024, 2, 24));
}

// A reader that finds a damaged day file cuts it back before any request
// sees the damage: the request that follows still asks for the days after
// the cut, though the cut was written in the running session.
TEST_F(RequestRulesTest, ADayFileAReaderCutBackIsAskedForAgain)
{
    Load();
    TMarketData& sh = M(kStocks);
    const std::string file = "user/data/sh/day/600000.da2";
    // The market's clock at the machine's time, as a cut written now is judged.
    dir.Write(file, "");
    int64_t micros = 0;
    SYSTEMTIME utc{};
    ASSERT_TRUE(GetFileWriteTime(dir.Path(file), micros) && FileTimeToSystemTime(micros, &utc));
    sh.clock = CReferMgr::Instance().UtcToMarketFields(
        kStocks, CTimeFields(utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute, utc.wSecond));
    // Good days up to the trading day two before today, then a damaged one.
    auto tradingDayBefore = [&](CTimeFields d) {
        d.ClearTime();
        do
            d.PrevDay();
        while (!sh.IsTradingDay(d));
        return d;
    };
    const CTimeFields damagedDay = tradingDayBefore(sh.clock), lastGood = tradingDayBefore(damagedDay),
                      firstGood = tradingDayBefore(lastGood);
    auto bar = [](const CTimeFields& d, int32_t close) {
        KLineBar b{};
        d.ToBarTime(b.time);
        b.open = b.close = close;
        return b;
    };
    dir.Write(file, Raw(bar(firstGood, 1000)) + Raw(bar(lastGood, 1010)) + Raw(bar(damagedDay, 1400000000)));
    KLineBar* buffer = nullptr;
    int count = 0;
    ASSERT_TRUE(ReadKLineFile(sh, 8, buffer, 0, "600000", count, 0));
    EMemFree(buffer);
    ASSERT_EQ(count, 2);
    TNormalClnt link;
    uint32_t start = 8, end = 0;
    EXPECT_TRUE(link.CheckLocalDataFile(REQ_KLINES, kStocks, 1, KLineFilePath(sh, 8, "600000"), start, end, false));
    CTimeFields from = lastGood;
    from.NextDay();
    BarTime expected = 0;
    from.ToBarTime(expected);
    EXPECT_EQ(start, expected);
}

// A weight answer cut short after its first part leaves no file that passes
// for the day's weights: the next request finds it stale and asks again; a
// new answer does not add to what the cut one left.
TEST_F(RequestRulesTest, AWeightAnswerCutShortIsAskedForAgain)
{
    Load();
    std::string payload(27, '\0');
    const uint16_t id = 1000;
    std::memcpy(&payload[0], &id, sizeof id);
    std::memcpy(&payload[6], "600000", 6);
    payload.append(36, '\1');
    FrameHeader h{};
    h.command = CMD_WEIGHTS;
    h.partCount = 3;
    for (int part = 0; part < 2; ++part) {
        h.partIndex = 0;
        EXPECT_EQ(DispatchResponse(nullptr, h, reinterpret_cast<const uint8_t*>(payload.data()), int(payload.size())), 0);
    }
    const std::string path = CacheFilePath(M(kStocks), "weight", "600000", ".wgt");
    EXPECT_EQ(dir.Read("user/data/sh/weight/600000.wgt").size(), 36u);
    TNormalClnt link;
    uint32_t start = 0, end = 0;
    EXPECT_TRUE(link.CheckLocalDataFile(REQ_WEIGHTS, kStocks, 1, path, start, end, false));
    EXPECT_FALSE(dir.Exists("user/data/sh/weight/600000.wgt"));
}

// Fast change is (x - y) * 100 / y of the server's two figures, whatever
// their size; records naming no instrument are passed over.
TEST_F(RequestRulesTest, FastChangeAnswersAreWorkedOutWithoutOverflow)
{
    Load();
    ResetRequestQueue();
    ServerRequest r{};
    r.kind = REQ_SORTED_LIST;
    r.select = 45;
    r.market = 1; // reply mode: fast change
    r.table[2] = 1;
    r.to = reinterpret_cast<uintptr_t>(new STKPTR[1]{STKPTR(kFutures, 0, 0)});
    QueueRequest(r); // no link: marked sent, so it waits for its answer
    ASSERT_EQ(FindSortedListRequest(nullptr, nullptr), 1);

    struct Row {
        uint16_t marketId, instrument;
        int32_t x, y;
    };
    const Row rows[] = {{2200, 0, 110, 100}, {2200, 1, INT32_MAX, -1}, {2200, 2, 5, 0}, {2200, 99, 1, 1}, {9, 0, 1, 1}};
    std::string payload(1, '\0');
    for (const Row& row : rows)
        payload.append(reinterpret_cast<const char*>(&row), sizeof row);
    FrameHeader h{};
    h.command = CMD_SORTED_LIST;
    h.partCount = 1;
    M(kFutures).quotes[2].fastChange = 7.0f;
    EXPECT_EQ(DispatchResponse(nullptr, h, reinterpret_cast<const uint8_t*>(payload.data()), int(payload.size())), 0);
    EXPECT_FLOAT_EQ(M(kFutures).quotes[0].fastChange, 10.0f);
    EXPECT_FLOAT_EQ(M(kFutures).quotes[1].fastChange, float((double(INT32_MAX) + 1) * -100.0));
    EXPECT_EQ(float(M(kFutures).quotes[2].fastChange), 0.0f);
    EXPECT_EQ(FindSortedListRequest(nullptr, nullptr), -1) << "the answer completes the request";
}

// A trade-code answer ends a market's code-table download: the main frame is
// told so whether or not the market keeps trade codes, and only a market that
// keeps them takes the codes and stores them.
TEST_F(RequestRulesTest, TradeCodeAnswersEndTheCodeTableEitherWay)
{
    Load();
    MessageRecorder windows;
    static HWND s_frame;
    s_frame = windows.NewWindow();
    LinkServices links{};
    links.mainFrame = []() -> void* { return s_frame; };
    SetLinkServices(links);

    struct Case {
        uint8_t market;
        uint16_t marketId;
        const char* folder;
        bool keepsCodes;
    };
    const Case cases[] = {{kFutures, 2200, "fut1", true}, {kStocks, 1000, "sh", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        windows.Clear();
        DeleteFile(dir.Path(CacheFile(c.folder, "nametble")));
        std::string payload(6, '\0');
        std::memcpy(payload.data(), &c.marketId, 2);
        char record[42] = {};
        std::strcpy(record, c.keepsCodes ? "SR409" : "600000");
        std::strcpy(record + 21, "XY409");
        payload.append(record, sizeof record);
        FrameHeader h{};
        h.command = CMD_TRADE_CODES;
        h.partCount = 1;
        EXPECT_EQ(DispatchResponse(nullptr, h, reinterpret_cast<const uint8_t*>(payload.data()), int(payload.size())), 0);
        EXPECT_EQ(windows.Count(s_frame, WM_USER_ANSWER_NOTICE, WPARAM(CMD_CODE_TABLE) << 16), 1);
        EXPECT_EQ(dir.Exists(CacheFile(c.folder, "nametble")), c.keepsCodes);
        if (c.keepsCodes) {
            EXPECT_STREQ(M(kFutures).tradeCodes[1].code, "XY409");
            EXPECT_EQ(dir.Read(CacheFile(c.folder, "nametble")).substr(21, 6), std::string("XY409", 6));
        }
    }
    SetLinkServices(LinkServices{});
}

} // namespace
