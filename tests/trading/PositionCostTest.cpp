// A day of fills on each exchange's closing rule: after every fill, and again
// after a positions answer, the rows hold the cost of the lots still held as
// the tests' own ledger works it out from the fills alone.
#include "trading/TradeEngineFixture.h"

#include "trading/LedgerRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tradefake;

namespace {

constexpr uint32_t kYesterday = 20240305, kToday = 20240306;

struct Step {
    char direction, offset;
    double price;
    int volume;
};

struct Day {
    const char* name;
    const char* code;
    const char* exchange;
    int multiplier;
    char side; // the row direction held from yesterday
    double prevSettlement;
    std::vector<std::pair<double, int>> yesterday; // lots at their own prices, oldest first
    std::vector<Step> fills;
};

void PrintTo(const Day& d, std::ostream* os) { *os << d.name; }

class PositionCost : public TradeEngineTest, public testing::WithParamInterface<Day> {
protected:
    void SetUp() override
    {
        TradeEngineTest::SetUp();
        // A soybean meal contract of the exchange that closes the oldest lot first.
        dir.Write(fixture::CacheFile("fut1", "nametbl"),
                  fixture::Bytes<NameTableEntry>({fixture::Instrument(0, "SR405", "SR405"),
                                                  fixture::Instrument(0, "SR409", "SR409"),
                                                  fixture::Instrument(1, "cu2405", "cu2405"),
                                                  fixture::Instrument(1, "m2409", "m2409")}));
        dir.Write(fixture::CacheFile("fut1", "nametble"), fixture::TradeCodes({"SR1405", "SR1409", "cu2405", "m2409"}));
        Load();
        ClearContractMapList();
        AddContractMapMarket(fixture::kFinancial);
        AddContractMapMarket(fixture::kFutures);
        const Day& d = GetParam();
        library.contracts = {Instrument(d.code, d.exchange, d.multiplier, 1)};
    }

    // What a broker keeping the same lots answers: the whole position, averages per unit.
    CKestPositionField Answer(const Day& d, const ledger::Holding& h) const
    {
        return Position(d.code, d.side, h.volume, h.openAverage, h.positionAverage);
    }

    void ExpectRows(const Day& d, const ledger::ClearingLedger& book, const std::string& when)
    {
        ExpectRowsHoldTheLots(book, d.code, d.side, std::string(d.exchange) == "SHFE", when);
    }

    // Yesterday's lots in the ledger and at the broker, and the trader logged in.
    void LogInHoldingYesterdays(const Day& d, ledger::ClearingLedger& book)
    {
        book.AddContract(d.code, {d.exchange, d.multiplier}, d.prevSettlement);
        for (const auto& [price, volume] : d.yesterday)
            book.Hold(d.code, d.side, price, volume, kYesterday);
        library.positions = {Answer(d, book.Held(d.code, d.side))};
        LoginToTrading();
    }

    // Fill n of the day reaches the engine and the ledger; returns its number.
    std::string Fill(ledger::ClearingLedger& book, const Day& d, int n, const Step& s)
    {
        const std::string id = std::to_string(n);
        const CKestTradeField fill = Trade(d.code, id.c_str(), id.c_str(), s.direction, s.offset, s.price, s.volume);
        library.trades.push_back(fill);
        engine->OnTradeEvent(MakeTradeEventWord(int(TradeEvent::TradeReturn), 0),
                             reinterpret_cast<LPARAM>(library.Buffer(&fill, sizeof fill)));
        Pump();
        EXPECT_TRUE(book.Apply({id, d.code, s.direction, s.offset, s.price, s.volume, 0, kToday})) << "fill " << id;
        return id;
    }

    void AnswerSinglePosition(const Day& d, const ledger::Holding& h)
    {
        const CKestPositionField single = Answer(d, h);
        engine->OnTradeEvent(MakeTradeEventWord(int(TradeEvent::SinglePosition), 0),
                             reinterpret_cast<LPARAM>(library.Buffer(&single, sizeof single)));
        Pump();
    }

    // The trader refreshes the positions, the broker holding what the ledger holds.
    void RefreshPositions(const Day& d, const ledger::Holding& h)
    {
        library.positions.clear();
        if (h.volume > 0)
            library.positions.push_back(Answer(d, h));
        ASSERT_EQ(engine->RefreshPositions(), 0);
        Pump();
    }
};

TEST_P(PositionCost, RowsHoldTheLotsLeftAfterEveryFillAndAfterARefresh)
{
    const Day& d = GetParam();
    ledger::ClearingLedger book(kToday);
    LogInHoldingYesterdays(d, book);
    ASSERT_EQ(engine->page, kPageTrading);
    ExpectRows(d, book, "at login");

    int n = 0;
    for (const Step& s : d.fills) {
        const std::string id = Fill(book, d, ++n, s);
        const ledger::Holding h = book.Held(d.code, d.side);
        // A row whose older lots moved asks the broker for the position.
        bool asks = false;
        for (int i = 0; i < Positions.GetSize(); ++i)
            asks = asks || (EqualsNoCase(Positions.GetData()[i].Code, d.code) && Positions.GetData()[i].Changed);
        if (asks)
            AnswerSinglePosition(d, h);
        ExpectRows(d, book, "after fill " + id);

        RefreshPositions(d, h);
        ExpectRows(d, book, "after the refresh following fill " + id);
    }
    Pump();
    EXPECT_TRUE(library.handedOut.empty());
}

// Several prices on each side of midnight; closes across both, a partial close
// and a same-price round trip on every exchange.
INSTANTIATE_TEST_SUITE_P(
    Exchanges, PositionCost,
    testing::Values(
        // Oldest lot first.
        Day{"DCE", "m2409", "DCE", 10, '2', 3004, {{3000, 2}, {3010, 3}},
            {{'0', '0', 3020, 2}, {'0', '0', 3030, 1}, {'1', '1', 3040, 3}, {'1', '1', 3025, 1},
             {'0', '0', 3050, 1}, {'1', '1', 3050, 1}, {'1', '1', 3035, 2}}},
        Day{"CZCE", "SR1409", "CZCE", 10, '3', 5003, {{5000, 2}, {5010, 1}},
            {{'1', '0', 4990, 2}, {'0', '1', 4980, 2}, {'0', '1', 4970, 1}, {'1', '0', 4985, 1},
             {'0', '1', 4985, 1}, {'0', '1', 4975, 1}}},
        // Today's and yesterday's apart, closed by their own flags.
        Day{"SHFE", "cu2405", "SHFE", 5, '2', 71020, {{72000, 1}, {71980, 2}},
            {{'0', '0', 72020, 2}, {'0', '0', 72040, 1}, {'1', '3', 71950, 1}, {'1', '1', 72090, 1},
             {'0', '0', 72100, 1}, {'1', '3', 72100, 1}, {'1', '1', 72010, 2}, {'1', '3', 72030, 2}}},
        // Today's lots first, then yesterday's.
        Day{"CFFEX", "IF1405", "CFFEX", 300, '2', 3902, {{3890, 1}, {3905, 2}},
            {{'0', '0', 3910, 2}, {'1', '1', 3920, 1}, {'0', '0', 3915, 1}, {'1', '1', 3915, 2},
             {'0', '0', 3925, 2}, {'1', '1', 3925, 1}, {'1', '1', 3930, 2}, {'0', '0', 3940, 1}}}),
    [](const testing::TestParamInfo<Day>& info) { return std::string(info.param.name); });

// Where a close takes today's lots first, one larger than today's lots held
// takes the rest from yesterday's. With yesterday's lots at one price the
// fills alone give the row's cost exactly: it must hold before the broker is
// asked, then after its answer and after a refresh.
class CloseTodayFirst : public PositionCost {};

TEST_P(CloseTodayFirst, ACloseAfterTheLastOpeningKeepsTheCostOfTheLotsLeft)
{
    const Day& d = GetParam();
    ledger::ClearingLedger book(kToday);
    LogInHoldingYesterdays(d, book);
    ASSERT_EQ(engine->page, kPageTrading);

    int n = 0;
    for (const Step& s : d.fills) {
        const std::string id = Fill(book, d, ++n, s);
        const ledger::Holding h = book.Held(d.code, d.side);
        ExpectRows(d, book, "after fill " + id + ", before the broker's answer");

        AnswerSinglePosition(d, h);
        ExpectRows(d, book, "after the broker's answer to fill " + id);
        RefreshPositions(d, h);
        ExpectRows(d, book, "after the refresh following fill " + id);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cffex, CloseTodayFirst,
    testing::Values(
        // Today's three lots and one of yesterday's, then one more of yesterday's.
        Day{"long_past_todays_lots", "IF1405", "CFFEX", 300, '2', 3902, {{3900, 3}},
            {{'0', '0', 3910, 2}, {'0', '0', 3930, 1}, {'1', '1', 3920, 4}, {'1', '1', 3915, 1}}},
        Day{"short_past_todays_lots", "IF1405", "CFFEX", 300, '3', 3948, {{3950, 2}},
            {{'1', '0', 3940, 2}, {'0', '1', 3930, 3}}},
        // A part of today's lots, the oldest of them; then all of today's and more.
        Day{"long_within_todays_lots", "IF1405", "CFFEX", 300, '2', 3902, {{3900, 2}},
            {{'0', '0', 3910, 3}, {'0', '0', 3920, 1}, {'1', '1', 3915, 2}, {'1', '1', 3925, 3}}},
        // Today's lots closed twice over the day, the last close past them.
        Day{"long_closed_twice", "IF1405", "CFFEX", 300, '2', 3902, {{3900, 2}},
            {{'0', '0', 3910, 1}, {'1', '1', 3905, 1}, {'0', '0', 3930, 2}, {'1', '1', 3935, 3}}},
        // A close past today's lots, then new lots of which the last close takes the oldest.
        Day{"long_opened_after_a_close_past_todays", "IF1405", "CFFEX", 300, '2', 3902, {{3900, 2}},
            {{'0', '0', 3910, 1}, {'1', '1', 3920, 2}, {'0', '0', 3930, 2}, {'0', '0', 3950, 1}, {'1', '1', 3940, 1}}}),
    [](const testing::TestParamInfo<Day>& info) { return std::string(info.param.name); });

} // namespace
