// A realistic session on the engine, one step a row: fills in several
// notices, a close partly filled while its position's frozen lots are read,
// close-today on Shanghai, stops and trailing stops on a long and a short
// position moving both ways, a cancelled opening with nothing traded, and
// the funds line after every fill and cancel. Every figure is worked out by
// hand below: copper (cu2405) trades 5 tonnes a lot on a tick of 10.
#include "trading/TradeEngineFixture.h"

#include "marketdata/SeriesSupport.h"
#include "trading/records/OrderStatus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

using namespace tradefake;

namespace {

// The broker's side of the session as the test keeps it: a margin of 10 %
// of the held lots at their opening price, fees of 0.5 per 10,000 of each
// trade's turnover; what the funds answer tells.
struct Ledger {
    double balance = 1000000, margin = 0;
    double Available() const { return balance - margin; }
    void Open(double price, int lots) { margin += price * 5 * 0.10 * lots, balance -= price * 5 * 0.00005 * lots; }
    void Close(double openPrice, double price, int lots, bool longSide)
    {
        margin -= openPrice * 5 * 0.10 * lots;
        balance += (longSide ? price - openPrice : openPrice - price) * 5 * lots - price * 5 * 0.00005 * lots;
    }
};
Ledger* g_ledger = nullptr;

class TradingSession : public TradeEngineTest {
protected:
    void SetUp() override
    {
        TradeEngineTest::SetUp();
        g_ledger = &ledger;
        // The stops' close orders go out and wait for the exchange.
        TradeDll.OrderInsert = [](const char* code, const char*, double, int volume, char direction, char offset, char,
                                  char, char* ref, char*) {
            g->calls.push_back(std::string("OrderInsert ") + code + " " + direction + offset + std::to_string(volume));
            std::snprintf(ref, 13, "%12d", 900 + int(g->calls.size()));
            return 0;
        };
        // The funds answer: the file and the available funds after it.
        TradeDll.QueryTradingAccount = [](const char*, int) {
            g->calls.push_back("QueryTradingAccount");
            WriteFileAtomic("..\\user\\8001\\funds.txt", "funds");
            std::string answer = "..\\user\\8001\\funds.txt";
            answer.push_back('\0');
            const double available = g_ledger->Available(), out = g_ledger->Available();
            answer.append(reinterpret_cast<const char*>(&available), 8);
            answer.append(reinterpret_cast<const char*>(&out), 8);
            g->Post(TradeEvent::FundsFile, 0, g->Buffer(answer.data(), answer.size()));
            return 0;
        };
    }
    void TearDown() override
    {
        g_ledger = nullptr;
        TradeEngineTest::TearDown();
    }

    template <class T>
    void Send(TradeEvent kind, const T& record)
    {
        engine->OnTradeEvent(MakeTradeEventWord(int(kind), 0),
                             reinterpret_cast<LPARAM>(library.Buffer(&record, sizeof record)));
    }
    // An order's full return.
    void Accepted(const char* ref, char direction, char offset, double price, int volume)
    {
        Send(TradeEvent::OrderReturn, Order("cu2405", ref, direction, offset, price, volume, 0, '3'));
    }
    // A fill told as an order return of volume 0: this fill's lots, what stays open.
    void Notice(const char* ref, const char* tradeId, char direction, char offset, double price, int lots, int open)
    {
        CKestOrderField n = Order("cu2405", ref, direction, offset, price, 0, lots, open ? '1' : '0');
        n.RemainVolume = open;
        std::strcpy(n.TradeNumber, tradeId);
        Send(TradeEvent::OrderReturn, n);
    }
    // A fill told as a trade, then the order's return with its traded lots.
    void Fill(const char* ref, const char* tradeId, char direction, char offset, double price, int lots, int volume,
              int traded)
    {
        Send(TradeEvent::TradeReturn, Trade("cu2405", ref, tradeId, direction, offset, price, lots));
        Send(TradeEvent::OrderReturn,
             Order("cu2405", ref, direction, offset, price, volume, traded, traded < volume ? '1' : '0'));
    }
    void Cancelled(const char* ref, char direction, char offset, double price, int volume, int traded)
    {
        Send(TradeEvent::OrderReturn, Order("cu2405", ref, direction, offset, price, volume, traded, '5'));
    }
    // A quote push of copper at a last price.
    void Push(double last)
    {
        const CContractInfo* k = FindContract("cu2405");
        ASSERT_NE(k, nullptr);
        RealQuoteRecord& q = *SeriesQuote(k->Stock);
        const NameTableEntry* entry = SeriesEntry(k->Stock);
        q.last = int32_t(last * entry->priceDivisor + 0.5);
        q.bids[0].price = q.last - 10 * int32_t(entry->priceDivisor);
        q.asks[0].price = q.last + 10 * int32_t(entry->priceDivisor);
        engine->CheckAutoOrdersOnQuote(k->Stock, q, entry);
    }
    // A stop trailing by a distance from a reference, on the copper row of a side.
    void Stop(char side, double stop, double trail, double reference)
    {
        InvestorPosition_Lite* row = Row(side);
        ASSERT_NE(row, nullptr);
        if (!row->Stops)
            row->Stops = new StopOrderPointer;
        ASSERT_TRUE(row->Stops->Add(row->Stock, row->Volume, stop, trail, 0, reference, false, 0));
    }

    InvestorPosition_Lite* Row(char side)
    {
        for (int i = 0; i < Positions.GetSize(); ++i) {
            InvestorPosition_Lite& r = Positions.GetData()[i];
            if (EqualsNoCase(r.Code, "cu2405") && r.Direction == side && r.Volume > 0)
                return &r;
        }
        return nullptr;
    }
    int Held(char side)
    {
        const InvestorPosition_Lite* r = Row(side);
        return r ? r->Volume : 0;
    }
    int Frozen(char side)
    {
        const InvestorPosition_Lite* r = Row(side);
        return r ? r->FrozenVolume : 0;
    }
    int Traded(const char* ref)
    {
        const int at = engine->orders.FindByRef(ref);
        return at < 0 ? -1 : engine->orders.GetData()[at].TradedVolume;
    }
    double StopPrice(char side)
    {
        const InvestorPosition_Lite* r = Row(side);
        return r && r->Stops && r->Stops->First ? r->Stops->First->StopPrice : 0;
    }
    // The second's timer, then the funds answer: the order entry's line.
    std::string FundsLine()
    {
        engine->TradeTimerTick();
        Pump();
        return panel->Text(PanelText::MaxVolumeStd);
    }
    static std::string Funds(double available)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%s%.2f", u8"资金: "_gbk.c_str(), available);
        return text;
    }

    Ledger ledger;
};

TEST_F(TradingSession, EveryStepLeavesThePositionsFrozenLotsStopsAndFundsWorkedOutByHand)
{
    LoginToTrading();
    ASSERT_EQ(engine->page, kPageTrading);
    engine->EnterTrading();
    engine->stopOrderRight = true;
    engine->settings.StopTrigger = 1;
    engine->settings.StopTriggerMethodL = 0;
    panel->positionsShown = true;
    panel->texts[PanelText::MaxVolumeStd] = {Funds(ledger.Available()), 0};

    struct Row {
        const char* step;
        std::function<void()> act;
        int longHeld, longFrozen, shortHeld, shortFrozen;
        const char* ref; // the order whose traded lots are read, and them
        int traded;
        double longStop, shortStop; // 0: not read
        int tasks;                  // close orders the stops queued so far
    };
    const Row rows[] = {
        // A buy of 3 at 72000, filled in three notices of one lot.
        {"buy 3 accepted", [&] { Accepted("1", '0', '0', 72000, 3); }, 0, 0, 0, 0, "1", 0, 0, 0, 0},
        {"first notice", [&] { Notice("1", "11", '0', '0', 72000, 1, 2), ledger.Open(72000, 1); }, 1, 0, 0, 0, "1", 1,
         0, 0, 0},
        {"second notice", [&] { Notice("1", "12", '0', '0', 72000, 1, 1), ledger.Open(72000, 1); }, 2, 0, 0, 0, "1", 2,
         0, 0, 0},
        {"third notice", [&] { Notice("1", "13", '0', '0', 72000, 1, 0), ledger.Open(72000, 1); }, 3, 0, 0, 0, "1", 3,
         0, 0, 0},
        // Shanghai: today's lots close with close-today; 2 of the 3 are bound.
        {"close-today of 2 rests", [&] { Accepted("2", '1', '3', 72100, 2); }, 3, 2, 0, 0, "2", 0, 0, 0, 0},
        {"one lot of it fills", [&] { Fill("2", "21", '1', '3', 72100, 1, 2, 1), ledger.Close(72000, 72100, 1, true); },
         2, 1, 0, 0, "2", 1, 0, 0, 0},
        {"the other lot", [&] { Fill("2", "22", '1', '3', 72100, 1, 2, 2), ledger.Close(72000, 72100, 1, true); }, 1, 0,
         0, 0, "2", 2, 0, 0, 0},
        // A short of 2 at 72000.
        {"sell 2 filled at once", [&] { Accepted("3", '1', '0', 72000, 2), Fill("3", "31", '1', '0', 72000, 2, 2, 2),
                                        ledger.Open(72000, 2); },
         1, 0, 2, 0, "3", 2, 0, 0, 0},
        // Stops 100 away, trailing by 20, with the market at 72000.
        {"stops set", [&] { Stop('2', 71900, 20, 72000), Stop('3', 72100, 20, 72000), Push(72000); }, 1, 0, 2, 0, nullptr, 0, 71900,
         72100, 0},
        // Up 50: the long stop follows two steps up, the short one stays.
        {"market up 50", [&] { Push(72050); }, 1, 0, 2, 0, nullptr, 0, 71940, 72100, 0},
        {"back to 72010", [&] { Push(72010); }, 1, 0, 2, 0, nullptr, 0, 71940, 72100, 0},
        // Down to 71950, 50 under the short's reference: its stop follows two steps down.
        {"market down to 71950", [&] { Push(71950); }, 1, 0, 2, 0, nullptr, 0, 71940, 72060, 0},
        {"back up to 72000", [&] { Push(72000); }, 1, 0, 2, 0, nullptr, 0, 71940, 72060, 0},
        // Up to 72070: through the short's stop, a buy to close is queued; the
        // long's follows one step (30 over its reference of 72040).
        {"up through 72060", [&] { Push(72070); }, 1, 0, 2, 0, nullptr, 0, 71960, 0, 1},
        // Down through the long's stop: a sell to close is queued too.
        {"down through 71960", [&] { Push(71950); }, 1, 0, 2, 0, nullptr, 0, 0, 0, 2},
        // An opening buy cancelled with nothing traded: no position, nothing to close.
        {"buy 2 accepted far below", [&] { Accepted("4", '0', '0', 71000, 2); }, 1, 0, 2, 0, "4", 0, 0, 0, 2},
        {"and cancelled", [&] { Cancelled("4", '0', '0', 71000, 2, 0); }, 1, 0, 2, 0, "4", 0, 0, 0, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.step);
        r.act();
        Pump();
        EXPECT_EQ(Held('2'), r.longHeld);
        EXPECT_EQ(Frozen('2'), r.longFrozen);
        EXPECT_EQ(Held('3'), r.shortHeld);
        EXPECT_EQ(Frozen('3'), r.shortFrozen);
        if (r.ref)
            EXPECT_EQ(Traded(r.ref), r.traded);
        if (r.longStop != 0 || r.shortStop != 0 || r.tasks != 0) {
            EXPECT_DOUBLE_EQ(StopPrice('2'), r.longStop);
            EXPECT_DOUBLE_EQ(StopPrice('3'), r.shortStop);
        }
        EXPECT_EQ(engine->tasks.queue.GetSize(), r.tasks);
        // The funds line follows every fill and cancel at the next second.
        EXPECT_EQ(FundsLine(), Funds(ledger.Available()));
    }
    // By hand: 3 lots opened and 2 closed at 72000/72100, 2 sold at 72000;
    // fees 0.5 per 10,000 of 5 x 72000 (18 a lot) and of 5 x 72100 (18.025).
    EXPECT_NEAR(ledger.balance, 1000000 + 2 * 500 - 5 * 18 - 2 * 18.025, 1e-6);
    EXPECT_NEAR(ledger.margin, 3 * 36000, 1e-6);

    // The tasks the stops queued: buy 2 to close the short, sell 1 to close the long, today's lots.
    ASSERT_EQ(engine->tasks.queue.GetSize(), 2);
    const OrderScript& first = engine->tasks.queue.GetData()[0];
    const OrderScript& second = engine->tasks.queue.GetData()[1];
    EXPECT_EQ(first.Direction, '0');
    EXPECT_EQ(first.Volume, 2);
    EXPECT_EQ(second.Direction, '1');
    EXPECT_EQ(second.Volume, 1);
    EXPECT_EQ(second.OffsetFlag, '3');

    // The cancelled opening made no position: quick close, lock and reverse leave it alone.
    const int cancelled = engine->orders.FindByRef("4");
    ASSERT_GE(cancelled, 0);
    EXPECT_FALSE(IsFilledOpeningOrder(engine->orders.GetData()[cancelled]));
    EXPECT_TRUE(IsFilledOpeningOrder(engine->orders.GetData()[engine->orders.FindByRef("1")]));
    EXPECT_TRUE(IsFilledOpeningOrder(engine->orders.GetData()[engine->orders.FindByRef("3")]));
}

// What the order entry shows of the funds is asked again once a second after
// fills, cancels and transfers: the opening volumes (whose answer asks for
// the funds) where they are shown, else the funds; nothing where neither is
// shown, and nothing without a change.
TEST_F(TradingSession, TheOrderEntrysFundsAreAskedAgainAfterAFillACancelAndATransfer)
{
    LoginToTrading();
    ASSERT_EQ(engine->page, kPageTrading);
    const struct {
        const char* shown; // the standard layout's line, UTF-8
        std::function<void()> change;
        std::vector<char> volumeQueries;
        int fundsQueries;
    } cases[] = {
        {"可买开: 20 可卖开: 20 资金: 800000.00", [&] { Send(TradeEvent::TradeReturn, Trade("cu2405", "7", "71", '0', '0', 72000, 1)); },
         {'0'}, 0},
        {"资金: 800000.00", [&] { Cancelled("8", '0', '0', 71000, 1, 0); }, {}, 1},
        {"资金: 800000.00", [&] { engine->OnTradeEvent(MakeTradeEventWord(int(TradeEvent::BankToFuture), 0), 0); }, {}, 1},
        {"可买转今: 1  可卖转今: 0", [&] { Cancelled("9", '0', '0', 71000, 1, 0); }, {}, 0},
        {"资金: 800000.00", [] {}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        engine->TradeTimerTick(); // nothing left over from before
        panel->maxVolumeQueries.clear();
        library.calls.clear();
        panel->texts[PanelText::MaxVolumeStd] = {Utf8ToGbk(c.shown), 0};
        c.change();
        engine->TradeTimerTick();
        engine->TradeTimerTick(); // once for the change, not again
        EXPECT_EQ(panel->maxVolumeQueries, c.volumeQueries);
        EXPECT_EQ(std::count(library.calls.begin(), library.calls.end(), "QueryTradingAccount"), c.fundsQueries);
    }
}

} // namespace
