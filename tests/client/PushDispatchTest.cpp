// Pushes into the market records: quotes, short quotes, reference data,
// option figures, dates, states and server codes, as the main frame sees them.
#include "RealTimeTestSupport.h"

#include "foundation/LatencyRecorder.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketFixture.h"
#include "marketdata/MarketLookup.h"
#include "client/RequestRing.h"
#include "platform/Time.h"
#include "support/DataAgentReset.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace fixture;

namespace {

constexpr uint16_t kFut = 2200, kSh = 1000, kCffex = 2300, kOpt = 2400;

std::string Payload(std::initializer_list<std::string> records)
{
    std::string s;
    for (const std::string& r : records)
        s += r;
    return s;
}

std::string QuoteRecord(uint8_t kind, const sim::PushQuoteFields& q) { return sim::SubRecord(kind, sim::QuoteBody(kind, q)); }

class PushDispatchTest : public OfflineMarketTest {
protected:
    static void SetUpTestSuite() { GuiTest::SetUpTestSuite(); }
    void SetUp() override
    {
        OfflineMarketTest::SetUp();
        Load();
        ResetPushCodeIndex();
        frame = std::make_unique<MainFrameRecorder>();
        for (int m = 0; m < MarketCount; ++m)
            Markets[m]->state = MARKET_OPEN;
    }
    void TearDown() override
    {
        ReleaseDataAgents();
        frame.reset();
        OfflineMarketTest::TearDown();
    }
    // Dispatches one payload of a command through the link's frame reader.
    void Push(const std::string& payload, uint8_t command = CMD_PUSH) { link.Feed(RawFrame(command, payload)); }
    RealQuoteRecord& Q(uint8_t market, const char* code)
    {
        const int i = Markets[market]->FindCodeIndex(code);
        EXPECT_GE(i, 0) << code;
        return Markets[market]->quotes[i];
    }
    FedLink link;
    std::unique_ptr<MainFrameRecorder> frame;
};

TEST_F(PushDispatchTest, UnknownKindsAreSkippedByTheirLengthAndEachChangeIsSentInOrder)
{
    sim::PushReference r;
    r.prevClose = 3500;
    r.upperLimit = 3800;
    r.referenceVolume = 12345;
    Push(Payload({QuoteRecord(1, Quote(kFut, "SR405", 5010, 100)), sim::SubRecord(99, std::string(40, '\x01')),
                  sim::SubRecord(11, sim::ReferenceBody(kCffex, "IF1406", r))}));

    EXPECT_EQ(+Q(kFutures, "SR405").last, 5010);
    EXPECT_EQ(+Q(kFutures, "SR405").high, 5020);
    EXPECT_EQ(+Q(kFutures, "SR405").volume, 100);
    const RealQuoteRecord& ref = Q(kFinancial, "IF1406");
    EXPECT_EQ(+ref.prevClose, 3500);
    EXPECT_EQ(+ref.prevSettlement, 3500); // none pushed: the previous close stands in
    EXPECT_EQ(+ref.upperLimit, 3800);
    EXPECT_EQ(+ref.referenceVolume, 12345);

    const std::vector<FrameMessage>& log = frame->Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].wParam, PUSH_QUOTE);
    EXPECT_EQ(log[0].package.stock, STKPTR(kFutures, 0, 0));
    EXPECT_EQ(log[1].wParam, PUSH_INSTRUMENT);
    EXPECT_EQ(log[1].package.stock, STKPTR(kFinancial, 0, 1));
    EXPECT_EQ(+log[1].package.flags, CHG_REFERENCE);
    // Consecutive entries of the ring.
    EXPECT_EQ(reinterpret_cast<KTMSGPKG*>(log[1].lParam) - reinterpret_cast<KTMSGPKG*>(log[0].lParam),
              reinterpret_cast<KTMSGPKG*>(log[1].lParam) == g_QuotePackages ? 1 - kQuotePackageRing : 1);
}

TEST_F(PushDispatchTest, DamagedPayloadsEndTheLoopWithoutReadingPastThem)
{
    const std::string good = QuoteRecord(1, Quote(kFut, "SR405", 5010, 100));
    std::string shortBody = sim::QuoteBody(1, Quote(kFut, "SR409", 6000, 5)).substr(0, 60);
    struct Case {
        const char* what;
        std::string payload;
        int updates;
    } cases[] = {
        {"body shorter than its kind", good + sim::SubRecord(1, shortBody), 1},
        {"lone prefix byte", good + std::string(1, '\x41'), 1},
        {"length past the payload", good + sim::SubRecord(1, shortBody).substr(0, 30), 1},
        {"unknown kind then a quote", sim::SubRecord(63, "xyz") + good, 1},
        {"empty body of a date", sim::SubRecord(31, "") + good, 1},
    };
    for (const Case& c : cases) {
        frame->Clear();
        // The payload ends at the end of its own allocation.
        Push(c.payload);
        EXPECT_EQ(static_cast<int>(frame->Packages().size()), c.updates) << c.what;
        EXPECT_EQ(Q(kFutures, "SR409").last, 0) << c.what;
    }
}

TEST_F(PushDispatchTest, APushFindsItsInstrumentAsTheNameTableSearchDoes)
{
    // Steps in order: the name table is rewritten in place (same table, same
    // count) between some pushes; -1: no instrument takes the push.
    struct Step {
        int rewrite;          // the entry given a new code first, or -1
        const char* newCode;  // up to 21 bytes, filling the field without an end
        std::string pushed;
        int found;
    } steps[] = {
        {-1, nullptr, "sr405", 0},
        {-1, nullptr, std::string("SR409\0cu2405", 12), 1}, // what follows the end is not the code's
        {-1, nullptr, "CU2405", 2},
        {-1, nullptr, "SR4O5", -1},
        {1, "SR405", "SR405", 0}, // the first of equal codes wins
        {0, "AP510", "sr405", 1},
        {-1, nullptr, "ap510", 0},
        {2, "ABCDEFGHIJ0123456789", "abcdefghij0123456789", 2},
        // 21 characters: longer than any pushed code, which keeps 20.
        {2, "ABCDEFGHIJ0123456789X", "ABCDEFGHIJ0123456789X", -1},
        {2, "\xB2\xE2" "ab", "\xB2\xE2" "AB", 2}, // only ASCII letters fold
        {2, "\xC1x", "\xC1X", 2},
        {-1, nullptr, "\xE1x", -1},
        // A push is tried first against the row after the last one found: a
        // row that took that code in place, after the index was built, is
        // not the first of the equal codes.
        {-1, nullptr, "ap510", 0},
        {1, "AP510", "AP510", 0},
        // The index remembers how each row was spelled when it was built: a
        // row that spelled the pushed code then and was rewritten since,
        // tried as the row found last or the one after it, is not taken.
        {2, "CU2405", "CU2405", 2},
        {1, "SR409", "SR409", 1},
        {-1, nullptr, "SR409", 1},
        {2, "ZN2405", "CU2405", -1}, // the row after the last one found
        {-1, nullptr, "SR409", 1},
        {1, "ZN2405", "SR409", -1}, // the last one found
    };
    TMarketData& m = *Markets[kFutures];
    int last = 5000;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.pushed.c_str());
        if (step.rewrite >= 0) {
            std::memset(m.names[step.rewrite].code, 0, sizeof m.names[step.rewrite].code);
            std::memcpy(m.names[step.rewrite].code, step.newCode,
                        std::min(std::strlen(step.newCode), sizeof m.names[step.rewrite].code));
        }
        frame->Clear();
        Push(QuoteRecord(1, Quote(kFut, step.pushed, ++last, 100)));
        const std::vector<KTMSGPKG> packages = frame->Packages();
        if (step.found < 0) {
            EXPECT_TRUE(packages.empty());
            continue;
        }
        ASSERT_EQ(packages.size(), 1u);
        EXPECT_EQ(packages[0].stock, STKPTR(kFutures, 0, static_cast<uint16_t>(step.found)));
        EXPECT_EQ(int32_t(m.quotes[step.found].last), last);
    }
}

TEST_F(PushDispatchTest, TheAnnouncedHandleIsTheOneTheEntrysMarketAndIndexNameAsTheTablesStand)
{
    // The entry of SR405 is rewritten before each push; the ring entry's
    // handle is what the entry's market and index name in the tables then.
    struct Case {
        const char* what;
        uint8_t market;
        uint16_t index;
        int group; // the entry's own group, -1 as loaded
    } cases[] = {
        {"as loaded", kFutures, 0, -1},
        {"a new group of its own", kFutures, 0, 3},
        {"another instrument's index", kFutures, 1, -1},
        {"an index past the market", kFutures, 900, -1},
        {"another market", kFinancial, 0, -1},
        {"a market not loaded", 200, 0, -1},
    };
    TMarketData& m = *Markets[kFutures];
    const int i = m.FindCodeIndex("SR405");
    ASSERT_EQ(i, 0);
    const NameTableEntry loaded = m.names[i];
    int last = 5000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m.names[i] = loaded;
        m.names[i].market = c.market;
        m.names[i].index = c.index;
        if (c.group >= 0)
            m.names[i].group = static_cast<uint8_t>(c.group);
        const STKPTR expected(c.market, 0, c.index);
        frame->Clear();
        Push(Payload({QuoteRecord(1, Quote(kFut, "SR405", ++last, 100)), QuoteRecord(1, Quote(9999, "SR405", last, 1)),
                      QuoteRecord(1, Quote(kFut, "sr405", ++last, 100))}));
        const std::vector<KTMSGPKG> packages = frame->Packages();
        ASSERT_EQ(packages.size(), 2u);
        for (const KTMSGPKG& p : packages)
            EXPECT_EQ(p.stock.ToInt(), expected.ToInt());
    }
}

TEST_F(PushDispatchTest, CodesDifferingInOneByteMatchOnlyWhenItIsAnAsciiLetterOfTheOtherCase)
{
    // Every byte value, at every place of a 20-character code in turn.
    TMarketData& m = *Markets[kFutures];
    for (int b = 1; b < 256; ++b) {
        const int at = b % 20;
        std::string code = "01234567890123456789", other = code;
        code[at] = char(b);
        other[at] = char(b ^ 0x20);
        const bool letter = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
        SCOPED_TRACE(b);
        std::memcpy(m.names[2].code, code.data(), 20);
        m.names[2].code[20] = '\0';
        // The first push finds the rewritten code and indexes it; the other
        // spelling is then looked up through the index.
        for (const std::string& pushed : {code, other}) {
            if (pushed == other && b == 0x20)
                continue; // the other spelling would end the code
            frame->Clear();
            Push(QuoteRecord(1, Quote(kFut, pushed, 5000 + b, 100)));
            const bool found = pushed == code || letter;
            ASSERT_EQ(frame->Packages().size(), found ? 1u : 0u) << (pushed == code ? "same" : "other");
        }
    }
}

TEST_F(PushDispatchTest, NewTradesAndTheirSide)
{
    struct Case {
        const char* what;
        uint8_t market;
        const char* code;
        uint16_t id;
        int32_t last;
        double volume;
        int32_t expected; // trade and side bits
        int32_t storedBid = 1000, storedAsk = 1005, pushedBid = 1000, pushedAsk = 1005;
    } cases[] = {
        {"at the ask: buy", kFutures, "SR405", kFut, 1005, 200, CHG_TRADE | CHG_BUY},
        {"at the middle: sell", kFutures, "SR405", kFut, 1002, 200, CHG_TRADE | CHG_SELL},
        {"above the middle: buy", kFutures, "SR405", kFut, 1003, 200, CHG_TRADE | CHG_BUY},
        {"price only, no tick group", kFinancial, "IF1405", kCffex, 1003, 100, 0},
        {"price only, tick group", kStocks, "600000", kSh, 1003, 100, CHG_TRADE | CHG_BUY},
        // An empty stored book: the pushed one decides.
        {"empty stored book, at the pushed ask", kFutures, "SR405", kFut, 1010, 200, CHG_TRADE | CHG_BUY, 0, 0, 990, 1010},
        {"empty stored book, at the pushed bid", kFutures, "SR405", kFut, 990, 200, CHG_TRADE | CHG_SELL, 0, 0, 990, 1010},
        // One side of the stored book empty.
        {"no ask, above the bid: sell", kFutures, "SR405", kFut, 1003, 200, CHG_TRADE | CHG_SELL, 1000, 0},
        {"no bid, below the ask: buy", kFutures, "SR405", kFut, 1003, 200, CHG_TRADE | CHG_BUY, 0, 1005},
    };
    for (const Case& c : cases) {
        RealQuoteRecord& q = Q(c.market, c.code);
        q = RealQuoteRecord{};
        q.last = 1001;
        q.volume = 100;
        q.bids[0] = {c.storedBid, 5};
        q.asks[0] = {c.storedAsk, 5};
        frame->Clear();
        sim::PushQuoteFields p = Quote(c.id, c.code, c.last, c.volume);
        p.bids = {{c.pushedBid, 5}};
        p.asks = {{c.pushedAsk, 5}};
        Push(QuoteRecord(1, p));
        ASSERT_EQ(frame->Packages().size(), 1u) << c.what;
        EXPECT_EQ(frame->Packages()[0].flags & (CHG_TRADE | CHG_BUY | CHG_SELL), c.expected) << c.what;
        const RecentPrices& recent = Markets[c.market]->recent[Markets[c.market]->FindCodeIndex(c.code)];
        if (c.expected) {
            EXPECT_EQ(recent.trades[0], 1001) << c.what;
        }
    }
}

TEST_F(PushDispatchTest, QuoteFlagsAndSnapshotOfTheDeepBook)
{
    RealQuoteRecord& q = Q(kStocks, "600000");
    q.last = 1000;
    q.volume = 500;
    q.lastVolume = 2;
    for (int k = 0; k < 5; ++k) {
        q.bids[k] = {1000 - k, 10};
        q.asks[k] = {1001 + k, 10};
    }
    q.bids[7] = {77, 7};
    sim::PushQuoteFields p = Quote(kSh, "600000", 1000, 500);
    p.lastVolume = 2.5f; // same whole number
    for (int k = 0; k < 5; ++k) {
        p.bids.emplace_back(1000 - k, 10);
        p.asks.emplace_back(1001 + k, 10);
    }
    p.bids[0].second = 11; // best bid volume
    p.asks[2].first = 1010; // a deeper ask price
    p.bids[3].second = 3;   // a deeper bid volume
    Push(QuoteRecord(2, p));

    ASSERT_EQ(frame->Packages().size(), 1u);
    EXPECT_EQ(frame->Packages()[0].flags, CHG_BID1_VOLUME | CHG_DEEP_ASK | CHG_DEEP_BID_VOLUME);
    EXPECT_EQ(+q.bids[0].volume, 11u);
    EXPECT_EQ(+q.asks[2].price, 1010);
    EXPECT_EQ(+q.bids[7].price, 77); // levels the kind does not carry stay
    EXPECT_EQ(+q.openInterest, 1234u);
    EXPECT_FLOAT_EQ(+q.lastVolume, 2.5f);
    EXPECT_EQ(+q.averagePrice, 1000);
    // The update time follows the market clock.
    EXPECT_EQ(q.time & 0x3FFFF, static_cast<uint32_t>(Markets[kStocks]->clock.second | Markets[kStocks]->clock.minute << 6 |
                                                      Markets[kStocks]->clock.hour << 12));
}

TEST_F(PushDispatchTest, DeeperVolumesFlagAChangeOnlyFromAStoredVolume)
{
    struct Case {
        uint32_t stored, pushed;
        bool flagged;
    };
    for (const Case c : {Case{10, 3, true}, Case{0, 3, false}, Case{10, 0, true}}) {
        RealQuoteRecord& q = Q(kStocks, "600000");
        q = RealQuoteRecord{};
        q.last = 1000;
        q.volume = 500;
        for (int k = 0; k < 5; ++k) {
            q.bids[k] = {1000 - k, 10};
            q.asks[k] = {1001 + k, 10};
        }
        q.bids[3].volume = c.stored;
        q.asks[4].volume = c.stored;
        sim::PushQuoteFields p = Quote(kSh, "600000", 1000, 500);
        for (int k = 0; k < 5; ++k) {
            p.bids.emplace_back(1000 - k, 10);
            p.asks.emplace_back(1001 + k, 10);
        }
        p.bids[3].second = c.pushed;
        p.asks[4].second = c.pushed;
        frame->Clear();
        Push(QuoteRecord(2, p));
        ASSERT_EQ(frame->Packages().size(), 1u);
        const int32_t flags = frame->Packages()[0].flags;
        EXPECT_EQ((flags & CHG_DEEP_BID_VOLUME) != 0, c.flagged) << c.stored << " -> " << c.pushed;
        EXPECT_EQ((flags & CHG_DEEP_ASK_VOLUME) != 0, c.flagged) << c.stored << " -> " << c.pushed;
        EXPECT_EQ(+q.bids[3].volume, c.pushed);
    }
}

TEST_F(PushDispatchTest, EachKindFlagsTheLevelItChangedAsBestOrDeep)
{
    // Every quote kind carries its own number of levels; one figure of one
    // level is changed against a book that otherwise stands as pushed.
    constexpr int32_t kLevelFlags = CHG_BID1 | CHG_ASK1 | CHG_BID1_VOLUME | CHG_ASK1_VOLUME | CHG_DEEP_BID |
                                    CHG_DEEP_ASK | CHG_DEEP_BID_VOLUME | CHG_DEEP_ASK_VOLUME;
    const struct {
        uint8_t kind;
        int levels;
    } kinds[] = {{1, 1}, {2, 5}, {3, 10}, {4, 3}, {5, 1}, {6, 5}};
    enum Figure { BidPrice, AskPrice, BidVolume, AskVolume };
    for (const auto& k : kinds)
        for (int level = 0; level < k.levels; ++level)
            for (const Figure figure : {BidPrice, AskPrice, BidVolume, AskVolume}) {
                SCOPED_TRACE(testing::Message() << "kind " << int(k.kind) << " level " << level << " figure " << figure);
                RealQuoteRecord& q = Q(kStocks, "600000");
                q = RealQuoteRecord{};
                q.last = 1000;
                q.volume = 500;
                sim::PushQuoteFields p = Quote(kSh, "600000", 1000, 500);
                for (int l = 0; l < 10; ++l) {
                    q.bids[l] = {1000 - l, uint32_t(10 + l)};
                    q.asks[l] = {1001 + l, uint32_t(20 + l)};
                    p.bids.emplace_back(1000 - l, 10 + l);
                    p.asks.emplace_back(1001 + l, 20 + l);
                }
                switch (figure) {
                case BidPrice: p.bids[level].first -= 100; break;
                case AskPrice: p.asks[level].first += 100; break;
                case BidVolume: p.bids[level].second += 5; break;
                case AskVolume: p.asks[level].second += 5; break;
                }
                const bool best = level == 0;
                const int32_t expected[] = {best ? CHG_BID1 : CHG_DEEP_BID, best ? CHG_ASK1 : CHG_DEEP_ASK,
                                            best ? CHG_BID1_VOLUME : CHG_DEEP_BID_VOLUME,
                                            best ? CHG_ASK1_VOLUME : CHG_DEEP_ASK_VOLUME};
                frame->Clear();
                Push(QuoteRecord(k.kind, p));
                ASSERT_EQ(frame->Packages().size(), 1u);
                EXPECT_EQ(frame->Packages()[0].flags & kLevelFlags, expected[figure]);
                EXPECT_EQ(+q.bids[level].price, p.bids[level].first);
                EXPECT_EQ(+q.asks[level].volume, p.asks[level].second);
            }
}

TEST_F(PushDispatchTest, SettlementQuotesFlagReferenceChanges)
{
    sim::PushQuoteFields p = Quote(kFut, "cu2405", 70000, 10);
    p.settlement = 69900;
    p.bids = {{69990, 1}};
    p.asks = {{70010, 1}};
    Push(QuoteRecord(5, p));
    const RealQuoteRecord& q = Q(kFutures, "cu2405");
    EXPECT_EQ(+q.settlement, 69900);
    EXPECT_EQ(+q.volume, 10);
    EXPECT_EQ(+q.openInterest, 1234u);
    EXPECT_EQ(+q.asks[0].price, 70010);
    ASSERT_EQ(frame->Packages().size(), 1u);
    EXPECT_TRUE(frame->Packages()[0].flags & CHG_REFERENCE);
}

TEST_F(PushDispatchTest, ShortQuotesTakeTheVolumeOfTheLastTradeOnlyOnANewTrade)
{
    const uint16_t counts[3] = {5, 6, 7};
    // Index (a price-tick group): the volume fell but the price moved. The
    // trade tells no volume of its own: the last one stays.
    RealQuoteRecord& index = Q(kStocks, "000001");
    index.last = 3000;
    index.volume = 900;
    index.lastVolume = 4;
    Push(sim::SubRecord(10, sim::ShortQuoteBody(Quote(kSh, "000001", 3001, 800), counts)));
    EXPECT_EQ(+index.volume, 800);
    EXPECT_EQ(+index.lastVolume, 4);
    EXPECT_EQ(index.counts[2], 7);
    EXPECT_EQ(frame->Packages().back().flags, CHG_LAST | CHG_VOLUME | CHG_TRADE);

    // Financial futures: a price move alone is no trade.
    RealQuoteRecord& future = Q(kFinancial, "IF1405");
    future.last = 3000;
    future.volume = 900;
    future.lastVolume = 4;
    Push(sim::SubRecord(10, sim::ShortQuoteBody(Quote(kCffex, "IF1405", 3001, 800), counts)));
    EXPECT_EQ(+future.volume, 800);
    EXPECT_EQ(+future.lastVolume, 4);

    // A rise in volume is a trade of the difference.
    Push(sim::SubRecord(10, sim::ShortQuoteBody(Quote(kCffex, "IF1405", 3001, 830), counts)));
    EXPECT_EQ(+future.lastVolume, 30);
    EXPECT_EQ(+future.turnover, 830.0 * 3001);

    // Without a stored volume of the day the difference is no trade volume:
    // the last one stays.
    future.volume = 0;
    future.lastVolume = 4;
    frame->Clear();
    Push(sim::SubRecord(10, sim::ShortQuoteBody(Quote(kCffex, "IF1405", 3001, 860), counts)));
    EXPECT_EQ(+future.volume, 860);
    EXPECT_EQ(+future.lastVolume, 4);
    EXPECT_FALSE(frame->Packages().back().flags & CHG_LAST_VOLUME);
}

// A slow reader gets the clock of the next minute before the last trades of
// the minute it left, and one instrument's newer quote moves the clock past
// another's: each trade keeps the time it carried, on its quote record and
// in the tick series the tick lists draw, and the clock never goes back.
// Past midnight the night's hours count on from 24 on the night's date, and
// the tick series carries the calendar time of the next day.
TEST_F(PushDispatchTest, LateTradesKeepTheirOwnTimeInTheTickSeries)
{
    const uint16_t counts[3] = {};
    auto clock = [](uint32_t hhmmss) { return sim::SubRecord(31, sim::TradingDateBody(kFut, 20240306, hhmmss)); };
    double volume = 100;
    auto trade = [&](uint32_t hhmmss, int32_t last, int kind = 1) {
        sim::PushQuoteFields f = Quote(kFut, "cu2405", last, volume += 10);
        f.time = hhmmss;
        return kind == 10 ? sim::SubRecord(10, sim::ShortQuoteBody(f, counts)) : QuoteRecord(1, f);
    };
    const STKPTR p(kFutures, 0, Markets[kFutures]->FindCodeIndex("cu2405"));
    RealQuoteRecord& q = Q(kFutures, "cu2405");
    Push(clock(232600));
    Push(trade(232610, 70000));
    const int ticks = SubscribeDataAgent(p, AGENT_TICKS, 0, 0x10001, 0);
    ASSERT_GE(ticks, 0);
    ASSERT_EQ(GetDataAgent(ticks)->count, 0);

    struct Step {
        std::string record;
        const char* stamped; // the quote record's time after it; null for a clock push
        const char* tick;    // the calendar day, month and time of its tick
    } steps[] = {
        {trade(232630, 70010), "23:26:30", "06.03 23:26:30"},
        {clock(232700), nullptr, nullptr},
        {trade(232650, 70020), "23:26:50", "06.03 23:26:50"},
        {trade(232710, 70030), "23:27:10", "06.03 23:27:10"},
        {clock(232800), nullptr, nullptr},
        {trade(232740, 70040), "23:27:40", "06.03 23:27:40"},
        // A short quote whose prices stay: the volume alone makes the trade.
        {trade(232759, 70040, 10), "23:27:59", "06.03 23:27:59"},
        {trade(232805, 70050), "23:28:05", "06.03 23:28:05"},
        // No time of its own, or one of another day's count of hours: the clock's.
        {trade(0, 70060), "23:28:05", "06.03 23:28:05"},
        {trade(10000, 70070), "23:28:05", "06.03 23:28:05"},
        // Past midnight, the clock and the trades on the night's date.
        {clock(242200), nullptr, nullptr},
        {trade(242150, 70080), "24:21:50", "07.03 00:21:50"},
        {trade(242210, 70090), "24:22:10", "07.03 00:22:10"},
        {trade(2215, 70100), "24:22:10", "07.03 00:22:10"},
    };
    auto text = [](TickTime t) {
        CTimeFields f;
        f.FromTickTime(t);
        char s[16];
        std::snprintf(s, sizeof s, "%02d:%02d:%02d", f.hour, f.minute, f.second);
        return std::string(s);
    };
    std::vector<std::string> expected;
    for (const Step& s : steps) {
        frame->Clear();
        Push(s.record);
        // The main frame's quote road, one package at a time as it sends them.
        for (const KTMSGPKG& k : frame->Packages())
            DispatchQuoteToAgents(k.stock, Markets[k.stock.market]->quotes[k.stock.index], k.flags);
        if (!s.stamped)
            continue;
        EXPECT_EQ(text(q.time), s.stamped) << s.tick;
        expected.push_back(std::string(s.tick) + " " + std::to_string(+q.last));
    }
    std::vector<std::string> shown;
    const CDataAgent* a = GetDataAgent(ticks);
    for (int k = 0; k < a->count; ++k) {
        const TickRecord& t = a->Ticks()[k];
        CTimeFields f;
        f.FromTickTime(t.time);
        char day[8];
        std::snprintf(day, sizeof day, "%02d.%02d ", f.day, f.month);
        shown.push_back(day + text(t.time) + " " + std::to_string(+t.price));
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(M(kFutures).clock, CTimeFields(2024, 3, 6, 24, 22, 10));
}

TEST_F(PushDispatchTest, TradingDatesAndStates)
{
    TMarketData& m = *Markets[kStocks];
    m.clock = CTimeFields(2024, 3, 6, 10, 0, 0);
    m.state = MARKET_CLOSED;

    // Same day and time: nothing.
    Push(sim::SubRecord(31, sim::TradingDateBody(kSh, 20240306, 100000)));
    EXPECT_TRUE(frame->Log().empty());

    // A new day opens the market before the clock is set, then the minute.
    Push(sim::SubRecord(31, sim::TradingDateBody(kSh, 20240307, 93000)));
    ASSERT_EQ(frame->Log().size(), 2u);
    EXPECT_EQ(frame->Log()[0].wParam, PUSH_MARKET_STATE);
    EXPECT_EQ(frame->Log()[0].lParam, kStocks * 256 + MARKET_OPEN + MARKET_CLOSED * 65536);
    EXPECT_EQ(frame->Log()[1].wParam, PUSH_MINUTE);
    EXPECT_EQ(frame->Log()[1].lParam, 1 * 60 + 30); // 09:30 in zone 8 is 01:30 UTC
    EXPECT_EQ(m.clock, CTimeFields(2024, 3, 7, 9, 30, 0));
    EXPECT_EQ(m.dayChanged, 1);
    EXPECT_EQ(CurrentBarTime, MakeBarTime(2024, 3, 7, 1, 30));

    // A state change alone; an open state also sets the date.
    frame->Clear();
    Push(sim::SubRecord(32, sim::MarketStateBody(kSh, MARKET_CLOSED, 20240307, 150000)));
    ASSERT_EQ(frame->Log().size(), 1u);
    EXPECT_EQ(frame->Log()[0].lParam, kStocks * 256 + MARKET_CLOSED + MARKET_OPEN * 65536);
    frame->Clear();
    Push(sim::SubRecord(32, sim::MarketStateBody(kSh, MARKET_OPEN, 20240307, 100100)));
    ASSERT_EQ(frame->Log().size(), 2u);
    EXPECT_EQ(frame->Log()[1].wParam, PUSH_MINUTE);
    EXPECT_EQ(m.clock, CTimeFields(2024, 3, 7, 10, 1, 0));
}

// Requests in flight or queued in the request link's ring: kind 20 of one
// subtype. Slots outside that stretch keep what earlier tests left there.
int QueuedMessageRequests(int subtype)
{
    int n = 0;
    for (uint8_t i = RequestRing.firstOutstanding; i != RequestRing.end; ++i) {
        const ServerRequest& r = RequestRing.slots[i];
        n += r.kind == REQ_MESSAGES && r.sub == subtype;
    }
    return n;
}

TEST_F(PushDispatchTest, ServerCodesAndWaitingMessages)
{
    dir.Write("cfg/Setting.ini", "[Parameter]\nEnableWebMsg=1\n");
    ResetRequestQueue();
    TNormalClnt requestLink;
    CurrentRequestLink = &requestLink;
    Push(Payload({sim::SubRecord(40, sim::ServerCodeBody(12231)), sim::SubRecord(40, sim::ServerCodeBody(12230)),
                  sim::SubRecord(30, "")}));
    CurrentRequestLink = nullptr;
    ASSERT_EQ(frame->Log().size(), 1u);
    EXPECT_EQ(frame->Log()[0].wParam, PUSH_SERVER_RESTART);
    EXPECT_EQ(QueuedMessageRequests(2), 1);
    ResetRequestQueue();
}

TEST_F(PushDispatchTest, OtherCommandsAreIgnored)
{
    Push(QuoteRecord(1, Quote(kFut, "SR405", 5010, 100)), CMD_HEARTBEAT);
    EXPECT_TRUE(frame->Log().empty());
    Push(QuoteRecord(1, Quote(kFut, "SR405", 5010, 100)), CMD_SUBSCRIBE);
    EXPECT_EQ(frame->Packages().size(), 1u);
}

TEST_F(PushDispatchTest, OptionFiguresGoToTheOptionDataCentre)
{
    static STKPTR stock;
    static std::string items;
    items.clear();
    OptionFigureSink s;
    s.apply = [](STKPTR p, const uint8_t* bytes, size_t n) {
        stock = p;
        items.assign(reinterpret_cast<const char*>(bytes), n);
    };
    SetOptionFigureSink(s);

    std::string body = sim::OptionBody(kOpt, "10000001", {{6, 0.2}, {3003, 1.9}, {3013, 4.5}});
    body += "xyz"; // the sink drops a broken tail item
    Push(sim::SubRecord(12, body));
    EXPECT_EQ(stock, STKPTR(kOptions, 0, 0));
    EXPECT_EQ(items, body.substr(23));
    ASSERT_EQ(frame->Packages().size(), 1u);
    EXPECT_EQ(frame->Packages()[0].flags, CHG_OPTION);
    EXPECT_EQ(frame->Log()[0].wParam, PUSH_QUOTE);

    // A short body reaches nobody.
    items = "untouched";
    Push(sim::SubRecord(12, body.substr(0, 20)));
    EXPECT_EQ(items, "untouched");
    SetOptionFigureSink({});
}

TEST_F(PushDispatchTest, TheLogoutNoticeOfThisLoginIsBoundedAndClosesTheLink)
{
    ASSERT_TRUE(link.Open());
    g_LoginResults.loginId = 0x5001;
    // Another login's notice is ignored.
    Push(sim::LogoutNotice(0x5002, "x"), CMD_LOGIN_NOTICE);
    EXPECT_TRUE(link.IsOpen());
    EXPECT_TRUE(frame->Log().empty());

    // A full-length text without its end, and a notice cut short.
    std::string notice = sim::LogoutNotice(0x5001, "");
    notice.replace(kLogoutTextOffset, 128, std::string(128, 'A'));
    struct Case {
        std::string payload;
        size_t textLength;
    } cases[] = {{notice, 127}, {notice.substr(0, 30), 10}};
    for (const Case& c : cases) {
        frame->Clear();
        link.Close();
        ASSERT_TRUE(link.Open());
        Push(c.payload, CMD_LOGIN_NOTICE);
        EXPECT_FALSE(link.IsOpen());
        const std::vector<FrameMessage> events = frame->Posted(WM_USER_LINK_EVENT);
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].wParam, LINK_EVENT_LOGOUT);
        EXPECT_EQ(std::strlen(events[0].notice.c_str() + kLogoutTextOffset), c.textLength);
        EXPECT_EQ(events[1].wParam, 0u); // then the link's loss
        EXPECT_EQ(events[1].lParam, 1);
    }
}

TEST_F(PushDispatchTest, LatencyLinesOfTheTestInstrument)
{
    dir.Write("cfg/Setting.ini", "[Log]\nTestMarket=2200\nTestCode=SR409\nCode=SR405\n");
    MainFrameRecorder::Arguments() = {"/latency"};
    FedLink traced;
    EXPECT_STREQ(traced.TraceCode(), "SR405");
    ClearLatencyLog();

    sim::PushQuoteFields p = Quote(kFut, "SR409", 6000, 10);
    p.bids = {{4321, 12}};
    p.asks = {{93005, 250}}; // sent at 09:30:05.250
    p.settlement = 5990;
    traced.Feed(RawFrame(CMD_PUSH, QuoteRecord(1, p) + QuoteRecord(5, p) + QuoteRecord(1, Quote(kFut, "SR405", 6001, 11))));
    MainFrameRecorder::Arguments().clear();
    EXPECT_EQ(LatencyLogSize(), 1u);
    SYSTEMTIME now;
    GetLocalTime(&now);
    char name[64];
    std::snprintf(name, sizeof name, "bin/Lt%04u%02u%02u.csv", now.wYear, now.wMonth, now.wDay);
    // A one-level quote writes its line at once.
    EXPECT_NE(dir.Read(name).find(", 4321, 0012, 09, 30, 05, 250\r\n"), std::string::npos);

    SaveLatencyLog();
    const std::string csv = dir.Read(name);
    // One line per unit: arrival, best bid, the sending time from the best ask.
    EXPECT_NE(csv.find(", 4321, 0012, 09, 30, 05, 250\r\n"), std::string::npos) << csv;
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1);
    std::snprintf(name, sizeof name, "bin/SR405-%04u%02u%02u.txt", now.wYear, now.wMonth, now.wDay);
    const std::string trace = dir.Read(name);
    EXPECT_NE(trace.find("> 6001 11 "), std::string::npos);
    EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 1) << "only the traced code: " << trace;
}

} // namespace
