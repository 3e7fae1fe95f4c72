// The order entry on the quote road: every quote of the market passes
// UpdateOrderQuote. Quotes of other instruments (ns each) beside a loop that
// only compares the keys, and quotes of the entry's own instrument per layout
// (standard 0, keyboard 1, fast 2; µs each).
#include "../WalkedPrice.h"
#include "marketdata/FuturesMarketFolder.h"
#include "marketdata/MarketFixture.h"
#include "foundation/UserFolder.h"
#include "marketdata/MarketLookup.h"
#include "platform/App.h"
#include "platform/Ini.h"
#include "trading/engine/CTradeEngine.h"
#include "trading/records/TradeLists.h"
#include "tradingui/orderentry/TOrderEntry.h"
#include "tradingui/panel/TTradePanel.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kInstruments = 2000;

std::string Code(int i)
{
    char code[16];
    std::snprintf(code, sizeof code, "c%04d", i);
    return code;
}

// A futures market of 2,000 traded instruments and the panel over it, its
// entry on instrument 0 in the given layout.
struct EntryOnMarket {
    FuturesMarketFolder folder{kInstruments, Code, [](int) { return uint8_t(0); }, false};
    std::unique_ptr<CTradeEngine> engine;
    std::unique_ptr<TForm> frame;
    std::unique_ptr<TTradePanel> panel;
    std::vector<STKPTR> stocks;

    explicit EntryOnMarket(int layout)
    {
        using namespace fixture;
        static bool platform = false;
        if (!platform) {
            PlatformInit(0, nullptr);
            platform = true;
        }
        folder.dir->Write("cfg/Consign.ini", "[Script]\r\nSimpleUI=" + std::string(SimpleUIOfMode(layout)) + "\r\n");
        folder.Load();

        auto* table = new CContractInfo[kInstruments]();
        for (int i = 0; i < kInstruments; ++i) {
            uint8_t m = 0;
            STKPTR p;
            FindCodeAsStkptr(Code(i).c_str(), m, p, true);
            stocks.push_back(p);
            std::strcpy(table[i].Code, Code(i).c_str());
            std::strcpy(table[i].ExchangeId, "SHFE");
            table[i].DefVol = 1;
            table[i].PriceTick = 1;
            table[i].Stock = p;
            RealQuoteRecord* q = TOrderEntry::QuoteOf(p);
            q->bids[0].price = 412400;
            q->asks[0].price = 412500;
            q->last = 412500;
        }
        ReplaceContractTable(table, kInstruments);
        engine = std::make_unique<CTradeEngine>();
        frame = std::make_unique<TForm>(nullptr);
        frame->SetBounds(0, 0, 1000, 700);
        panel.reset(CreateTradePanel(frame.get(), *engine));
        panel->orderEntry->SelectOrderInstrument(stocks[0], false);
    }
    ~EntryOnMarket()
    {
        panel.reset();
        engine.reset();
        frame.reset();
        ReplaceContractTable(nullptr, 0);
    }
};

void OtherInstrumentsQuotes(benchmark::State& state)
{
    EntryOnMarket m(0);
    TOrderEntry& entry = *m.panel->orderEntry;
    size_t i = 1;
    for (auto _ : state) {
        entry.UpdateOrderQuote(m.stocks[i], nullptr);
        i = i + 1 < m.stocks.size() ? i + 1 : 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(OtherInstrumentsQuotes);

// What a quote of another instrument cannot cost less than: one key compare.
void KeyCompareOnly(benchmark::State& state)
{
    EntryOnMarket m(0);
    const STKPTR own = m.panel->orderEntry->OrderInstrument;
    size_t i = 1;
    int same = 0;
    for (auto _ : state) {
        same += SameOrderInstrument(m.stocks[i], own);
        benchmark::DoNotOptimize(same);
        i = i + 1 < m.stocks.size() ? i + 1 : 1;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(KeyCompareOnly);

void OwnInstrumentQuote(benchmark::State& state)
{
    EntryOnMarket m(int(state.range(0)));
    TOrderEntry& entry = *m.panel->orderEntry;
    RealQuoteRecord* q = TOrderEntry::QuoteOf(m.stocks[0]);
    int tick = 0;
    for (auto _ : state) {
        // A changing price repaints; it walks as the market's does, so its
        // texts are seldom ones drawn a moment ago.
        q->asks[0].price = WalkedPrice(q->asks[0].price, ++tick);
        entry.UpdateOrderQuote(m.stocks[0], q);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(OwnInstrumentQuote)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

} // namespace
