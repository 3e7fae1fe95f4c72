// The simulated market: its path can be generated again, its bars agree with
// its minutes, and its descriptor file reads as the terminal's record.
#include "marketdata/MarketRecords.h"
#include "marketdata/MarketTypes.h"
#include "quote-sim/SimMarket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <tuple>

namespace {

TEST(SimMarketTest, PathIsDeterministicAndBarsAgreeWithMinutes)
{
    sim::SimMarket a(7), b(7), other(8);
    a.Step(100);
    b.Step(100);
    other.Step(100);
    const int market = a.FindMarket(2100), cu = a.FindInstrument(market, "cu2602");
    ASSERT_GE(cu, 0);
    const auto dayA = a.Day(market, cu, -3), dayB = b.Day(market, cu, -3), dayOther = other.Day(market, cu, -3);
    ASSERT_EQ(dayA.size(), dayB.size());
    bool differs = false;
    for (size_t k = 0; k < dayA.size(); ++k) {
        EXPECT_EQ(dayA[k].close, dayB[k].close);
        differs |= dayA[k].close != dayOther[k].close;
        EXPECT_LE(dayA[k].low, std::min(dayA[k].open, dayA[k].close));
        EXPECT_GE(dayA[k].high, std::max(dayA[k].open, dayA[k].close));
    }
    EXPECT_TRUE(differs) << "another seed walks another path";
    EXPECT_EQ(a.Day(market, cu, 0).size(), 100u) << "today runs up to the live clock";

    // A 5-minute bar of yesterday folds its five minutes; a day bar the whole day.
    const auto minutes = a.Day(market, cu, -1);
    const auto fives = a.Bars(market, cu, 5, 1000);
    const auto days = a.Bars(market, cu, 0, 3);
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[1].close, minutes.back().close);
    EXPECT_EQ(days[1].open, minutes.front().open);
    double volume = 0;
    for (const auto& m : minutes)
        volume += m.volume;
    EXPECT_DOUBLE_EQ(days[1].volume, volume);
    const auto first = std::find_if(fives.begin(), fives.end(), [](const sim::SimBar& x) { return x.day == -1; });
    ASSERT_NE(first, fives.end());
    EXPECT_EQ(first->open, minutes[0].open);
    EXPECT_EQ(first->close, minutes[4].close);
    EXPECT_EQ(first->minute, minutes[4].minute + 1);

    const sim::SimQuote q = a.Quote(market, cu);
    sim::SimBar forming;
    ASSERT_TRUE(a.FormingMinute(market, cu, forming));
    EXPECT_EQ(q.last, forming.close) << "the minute's trades are out: it stands at its close";
    EXPECT_EQ(q.last, a.Ticks(market, cu).back().price);
    EXPECT_GE(q.high, q.last);
    EXPECT_LT(q.bids[0], q.asks[0]);
    a.Step(1);
    EXPECT_NE(a.Quote(market, cu).minute, q.minute) << "the live clock moves the snapshot";

    a.Step(10000);
    EXPECT_EQ(a.State(market), 0) << "closed once the day's minutes are used";
    EXPECT_EQ(a.Ticks(market, cu).size(), sim::SimMarket::kTradesPerMinute * a.Day(market, cu, 0).size());
}

TEST(SimMarketTest, TheFormingMinuteIsTheNextOneServed)
{
    sim::SimMarket now, later;
    const int market = now.FindMarket(2100);
    // The second group trades fewer minutes: its day ends first.
    for (int instrument : {0, 1}) {
        SCOPED_TRACE(instrument);
        const int all = static_cast<int>(now.TradingMinutes(market, now.Markets()[market].instruments[instrument].group).size());
        for (int elapsed : {0, 1, 57, all - 1}) {
            SCOPED_TRACE(elapsed);
            now.Step(elapsed - now.Elapsed());
            later.Step(elapsed + 1 - later.Elapsed());
            sim::SimBar forming;
            ASSERT_TRUE(now.FormingMinute(market, instrument, forming));
            const sim::SimBar served = later.Day(market, instrument, 0).back();
            EXPECT_EQ(forming.minute, served.minute);
            EXPECT_EQ(forming.close, served.close);
            EXPECT_EQ(forming.high, served.high);
            EXPECT_DOUBLE_EQ(forming.volume, served.volume);
            EXPECT_EQ(now.Day(market, instrument, 0).size(), static_cast<size_t>(elapsed));
        }
        now.Step(1);
        sim::SimBar none;
        EXPECT_FALSE(now.FormingMinute(market, instrument, none)) << "nothing forms after the day's last minute";
    }
}

TEST(SimMarketTest, TradingDatesSkipWeekends)
{
    sim::SimMarket m(1, 20261214); // a Monday
    EXPECT_EQ(m.TradingDate(0), 20261214u);
    EXPECT_EQ(m.TradingDate(-1), 20261211u);
    EXPECT_EQ(m.TradingDate(-6), 20261204u);
}

// A clock that runs past the day's end (the commodity day's 465 minutes: the
// night 21:00-01:00, then 09:00-10:15, 10:30-11:30 and 13:30-15:00) begins
// the next trading day with its night session; the day that ended keeps its
// path and settles where it stood at the close. Until the end a rolling
// market is the same market as one that does not roll, and one that does not
// roll stays closed.
TEST(SimMarketTest, TheTradingDayRollsOncePastTheDaysEnd)
{
    constexpr int kCommodityDay = 240 + 75 + 60 + 90;
    sim::SimMarket plain(3), rolling(3); // made on Friday 20261211
    rolling.RollDays(true);
    const int m = rolling.FindMarket(2100), cu = rolling.FindInstrument(m, "cu2602");
    const int stocks = rolling.FindMarket(1000);
    for (int minutes : {0, 37, 200, kCommodityDay - 1 - 237, 1}) {
        plain.Step(minutes);
        rolling.Step(minutes);
        SCOPED_TRACE(plain.Elapsed());
        for (const auto& [market, instrument] : {std::pair{m, cu}, std::pair{stocks, 0}}) {
            const sim::SimQuote a = plain.CurrentQuote(market, instrument), b = rolling.CurrentQuote(market, instrument);
            EXPECT_TRUE(a == b);
            EXPECT_EQ(plain.Bars(market, instrument, 0, 3).back().close, rolling.Bars(market, instrument, 0, 3).back().close);
        }
    }
    ASSERT_EQ(rolling.Elapsed(), kCommodityDay) << "the day's last minute is done";
    EXPECT_EQ(rolling.State(m), 0);
    EXPECT_EQ(rolling.TradingDate(0), 20261211u);
    const int32_t settled = rolling.Settlement(m, cu, 0);
    const std::vector<sim::SimBar> ended = rolling.Day(m, cu, 0);

    // The next day: Monday, whose night session began on Friday evening.
    while (rolling.TradingDate(0) == 20261211u && rolling.Elapsed() < 10 * kCommodityDay)
        rolling.Step();
    EXPECT_EQ(rolling.TradingDate(0), 20261214u);
    EXPECT_EQ(rolling.TradingDate(-1), 20261211u);
    EXPECT_EQ(rolling.Elapsed(), 0);
    EXPECT_EQ(rolling.State(m), 2);
    EXPECT_EQ(rolling.ClockDate(m), 20261211u);
    EXPECT_EQ(rolling.ClockTime(m), 210000u);
    EXPECT_EQ(rolling.Reference(m, cu).prevSettlement, settled);
    const std::vector<sim::SimBar> yesterday = rolling.Day(m, cu, -1);
    ASSERT_EQ(yesterday.size(), ended.size());
    for (size_t k = 0; k < ended.size(); ++k)
        EXPECT_EQ(yesterday[k].close, ended[k].close) << k;
    EXPECT_NE(rolling.Day(m, cu, 0).size(), ended.size()) << "the new day has only begun";

    plain.Step(3 * kCommodityDay);
    EXPECT_EQ(plain.State(m), 0);
    EXPECT_EQ(plain.TradingDate(0), 20261211u);
}

// One calendar across restarts: a market made on a later day (as quote-sim
// starts on the day its broker's accounts stand on) shows that day and the
// days before it as a market that rolled there does; a day off begins on the
// next trading day, and a market made before the first day rolls onto it.
TEST(SimMarketTest, AMarketMadeOnALaterDayIsTheOneThatRolledThere)
{
    constexpr int kCommodityDay = 240 + 75 + 60 + 90;
    sim::SimMarket rolling(3), earlier(3, 20261210);
    rolling.RollDays(true);
    earlier.RollDays(true);
    const int m = rolling.FindMarket(2100), cu = rolling.FindInstrument(m, "cu2602");
    const int stocks = rolling.FindMarket(1000);
    while (rolling.TradingDate(0) == 20261211u && rolling.Elapsed() < 10 * kCommodityDay)
        rolling.Step(7);
    while (earlier.TradingDate(0) == 20261210u && earlier.Elapsed() < 10 * kCommodityDay)
        earlier.Step(7);
    ASSERT_EQ(rolling.TradingDate(0), 20261214u);
    ASSERT_EQ(earlier.TradingDate(0), 20261211u);
    sim::SimMarket monday(3, 20261214), saturday(3, 20261212), friday(3);
    EXPECT_EQ(saturday.TradingDate(0), 20261214u);
    EXPECT_EQ(saturday.TradingDate(-1), 20261211u);
    for (int minutes : {0, 45, 300}) {
        const int on = rolling.Elapsed() + minutes;
        for (sim::SimMarket* made : {&rolling, &monday, &saturday})
            made->Step(on - made->Elapsed());
        SCOPED_TRACE(on);
        for (const auto& [market, instrument] : {std::pair{m, cu}, std::pair{stocks, 0}})
            for (const sim::SimMarket* made : {&monday, &saturday}) {
                const sim::SimQuote a = rolling.CurrentQuote(market, instrument), b = made->CurrentQuote(market, instrument);
                EXPECT_TRUE(a == b);
                const sim::SimReference ra = rolling.Reference(market, instrument), rb = made->Reference(market, instrument);
                EXPECT_EQ(ra.prevSettlement, rb.prevSettlement);
                EXPECT_EQ(ra.upperLimit, rb.upperLimit);
                EXPECT_EQ(rolling.Settlement(market, instrument, -1), made->Settlement(market, instrument, -1));
                EXPECT_EQ(rolling.Bars(market, instrument, 0, 30).front().close, made->Bars(market, instrument, 0, 30).front().close);
            }
    }
    for (int minutes : {0, 100}) {
        friday.Step(earlier.Elapsed() + minutes - friday.Elapsed());
        earlier.Step(friday.Elapsed() - earlier.Elapsed());
        const sim::SimQuote a = friday.CurrentQuote(m, cu), b = earlier.CurrentQuote(m, cu);
        EXPECT_TRUE(a == b) << "Friday made on Thursday";
    }
}

// The day bars a market keeps from one answer for the next are the days
// folded afresh from their minutes, whole: before and after the days roll,
// for a future (settled at its average), a share and a share with ex-dates in
// its history, against a market of the same seed asked once.
TEST(SimMarketTest, KeptDayBarsAreTheDaysFoldedAfresh)
{
    constexpr int kCommodityDay = 240 + 75 + 60 + 90;
    sim::SimMarket kept(3);
    kept.RollDays(true);
    const int m = kept.FindMarket(2100), cu = kept.FindInstrument(m, "cu2602");
    const int stocks = kept.FindMarket(1000), share = kept.FindInstrument(stocks, "600000");
    const int exRights = kept.FindInstrument(stocks, "600036");
    ASSERT_GE(cu, 0);
    ASSERT_GE(share, 0);
    ASSERT_GE(exRights, 0);
    auto fields = [](const sim::SimBar& b) {
        return std::tuple(b.day, b.minute, b.open, b.high, b.low, b.close, b.volume, b.turnover, b.openInterest, b.average);
    };
    auto same = [&](const sim::SimMarket& a, const sim::SimMarket& fresh, int market, int instrument) {
        // Asked twice, the second answer from what the first kept.
        const std::vector<sim::SimBar> first = a.Bars(market, instrument, 0, 250), again = a.Bars(market, instrument, 0, 250),
                                       plain = fresh.Bars(market, instrument, 0, 250);
        ASSERT_EQ(first.size(), plain.size());
        ASSERT_EQ(again.size(), plain.size());
        for (size_t k = 0; k < plain.size(); ++k) {
            EXPECT_EQ(fields(first[k]), fields(plain[k])) << k;
            EXPECT_EQ(fields(again[k]), fields(plain[k])) << k;
        }
    };
    for (const auto& [market, instrument] : {std::pair{m, cu}, std::pair{stocks, share}, std::pair{stocks, exRights}}) {
        SCOPED_TRACE(instrument);
        const sim::SimMarket friday(3);
        ASSERT_NO_FATAL_FAILURE(same(kept, friday, market, instrument));
    }
    while (kept.TradingDate(0) == 20261211u && kept.Elapsed() < 10 * kCommodityDay)
        kept.Step(7);
    ASSERT_EQ(kept.TradingDate(0), 20261214u);
    sim::SimMarket monday(3, 20261214);
    monday.Step(kept.Elapsed() - monday.Elapsed());
    for (const auto& [market, instrument] : {std::pair{m, cu}, std::pair{stocks, share}, std::pair{stocks, exRights}}) {
        SCOPED_TRACE(instrument);
        ASSERT_NO_FATAL_FAILURE(same(kept, monday, market, instrument));
    }
}

TEST(SimMarketTest, TheBeatingClockRollsTheDayOnWholeSlots)
{
    constexpr int kCommodityDay = 240 + 75 + 60 + 90;
    constexpr int kBeats = sim::SimMarket::kBeats, kSlots = sim::SimMarket::kClockSlots;
    // The real-time clock beats; a clock stepped a slot at a time, settled, stands beside it.
    sim::SimMarket beating(3), stepped(3);
    beating.RollDays(true);
    stepped.RollDays(true);
    const int m = beating.FindMarket(2100), cu = beating.FindInstrument(m, "cu2602");
    beating.Step(kCommodityDay);
    stepped.Step(kCommodityDay);
    const int start = beating.Clock();
    int beats = 0;
    while (beating.TradingDate(0) == 20261211u && beats < 3 * kCommodityDay * kSlots * kBeats) {
        beating.StepBeat();
        ++beats;
        if ((beats - 1) % kBeats == 0)
            stepped.StepTrade();
        // A settled clock's first beat begins the next slot; kBeats beats make one.
        ASSERT_EQ(beating.Clock(), start + 1 + (beats - 1) / kBeats);
        ASSERT_EQ(beating.Clock(), stepped.Clock());
        ASSERT_EQ(beating.TradingDate(0), stepped.TradingDate(0)) << beats;
    }
    EXPECT_EQ(beating.TradingDate(0), 20261214u);
    EXPECT_EQ((beats - 1) % kBeats, 0) << "the day rolls as a slot begins";
    EXPECT_EQ(beating.Elapsed(), 0);
    EXPECT_EQ(beating.State(m), 2);

    // Into the night session's trades: by a slot's last beat its trade is out, as on the settled clock.
    for (int slot = 0; slot < 2 * kSlots + 4; ++slot) {
        for (int b = 1; b < kBeats; ++b)
            beating.StepBeat();
        const sim::SimQuote a = beating.CurrentQuote(m, cu), b = stepped.CurrentQuote(m, cu);
        SCOPED_TRACE(slot);
        EXPECT_EQ(beating.Elapsed(), stepped.Elapsed());
        EXPECT_EQ(a.last, b.last);
        EXPECT_EQ(a.volume, b.volume);
        if (a.volume > 0) { // the new day's trades, in the night session's first minutes (21:00 on)
            EXPECT_GE(a.minute, 21 * 60);
            EXPECT_LE(a.minute, 21 * 60 + 3);
        }
        beating.StepBeat();
        stepped.StepTrade();
    }
    ASSERT_GT(stepped.TradesOut(), 0);
    ASSERT_GT(stepped.CurrentQuote(m, cu).volume, 0);

    // A read pinned to a slot the live clock has since left sees that slot settled, not the live beat.
    const int pinned = stepped.Clock();
    const sim::SimQuote want = stepped.CurrentQuote(m, cu);
    for (int b = 0; b < 2 * kBeats - 1; ++b)
        beating.StepBeat();
    ASSERT_EQ(beating.Clock(), pinned + 1);
    const sim::SimMarket::ClockPin pin(beating, pinned);
    const sim::SimQuote got = beating.CurrentQuote(m, cu);
    EXPECT_EQ(got.last, want.last);
    EXPECT_EQ(got.volume, want.volume);
    for (int k = 0; k < sim::SimQuote::kLevels; ++k) {
        EXPECT_EQ(got.bids[k], want.bids[k]) << k;
        EXPECT_EQ(got.bidVolumes[k], want.bidVolumes[k]) << k;
        EXPECT_EQ(got.askVolumes[k], want.askVolumes[k]) << k;
    }
}

TEST(SimMarketTest, DescriptorFileReadsAsTheTerminalsRecord)
{
    sim::SimMarket m;
    const std::string bytes = m.DescriptorFile();
    ASSERT_EQ(bytes.size(), sizeof(MarketInfoFile));
    auto file = std::make_unique<MarketInfoFile>();
    std::memcpy(file.get(), bytes.data(), bytes.size());
    ASSERT_EQ(+file->count, m.Markets().size());
    const MarketInfoRecord& commodity = file->records[0];
    EXPECT_EQ(+commodity.id, 2100);
    EXPECT_STREQ(commodity.folder, "cmx");
    EXPECT_EQ(+commodity.dayEnd, 3900);
    ASSERT_EQ(+commodity.groupCount, 9);
    EXPECT_EQ(commodity.groups[1].type, 100);
    EXPECT_EQ(commodity.groups[1].periodCount, 4);
    EXPECT_EQ(+commodity.groups[1].periodEnd[3], 3900);
    EXPECT_STREQ(commodity.extension, "kt");
    EXPECT_EQ(+file->records[m.Markets().size()].id, 0) << "unused records stay zero";

    const std::string entries = m.CodeTableEntries(1);
    ASSERT_EQ(entries.size(), 52 * m.Markets()[1].instruments.size());
    NameTableEntry e{};
    std::memcpy(&e, entries.data() + 52 * 2, 52);
    EXPECT_STREQ(e.code, "600000");
    EXPECT_EQ(+e.priceDivisor, 100u);
    EXPECT_EQ(m.MarketDateRecords().size(), 19 * m.Markets().size());
}

} // namespace
