// Refilling the order list with 2,000 orders and the position list with 200
// positions from the engine's arrays, against inserting the same texts
// already formatted: what the formatting and the row links cost.
#include "controls/OwnerDrawPanel.h"
#include "controls/XPListView.h"
#include "platform/App.h"
#include "trading/engine/CTradeEngine.h"
#include "trading/engine/PanelRowItems.h"
#include "trading/records/TradeLists.h"
#include "tradingui/lists/TTradeLists.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

struct Lists {
    std::unique_ptr<TForm> form;
    std::unique_ptr<CTradeEngine> engine;
    std::unique_ptr<TTradeLists> lists;
};

Lists& Fixture()
{
    static Lists f = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        PlatformInit(0, nullptr);
        Lists l;
        l.form = std::make_unique<TForm>(nullptr);
        l.form->SetBounds(0, 0, 1200, 800);
        auto* orders = new TOwnerDrawPanel(l.form.get());
        auto* trades = new TPanel(l.form.get());
        auto* positions = new TOwnerDrawPanel(l.form.get());
        for (TWinControl* p : {static_cast<TWinControl*>(orders), static_cast<TWinControl*>(trades),
                               static_cast<TWinControl*>(positions)}) {
            p->SetParent(l.form.get());
            p->SetBounds(0, 0, 1200, 260);
        }
        l.engine = std::make_unique<CTradeEngine>();
        for (int i = 0; i < 2000; ++i) {
            CKestOrderField o{};
            std::snprintf(o.Code, sizeof o.Code, "cu26%02d", i % 12 + 1);
            std::snprintf(o.OrderRef, sizeof o.OrderRef, "%12d", i + 1);
            std::snprintf(o.InsertTime, sizeof o.InsertTime, "09:%02d:%02d", i / 60 % 60, i % 60);
            o.Direction = i % 2 ? '1' : '0';
            o.OffsetFlag = i % 3 ? '1' : '0';
            o.HedgeFlag = '1';
            o.Status = i % 4 ? '0' : '3';
            o.PriceType = '2';
            o.Price = 72000 + i % 50 * 10;
            o.Volume = 1 + i % 5;
            o.TradedVolume = o.Status == '0' ? o.Volume : 0;
            l.engine->orders.AddOrder(o);
        }
        Positions.RemoveAll();
        for (int i = 0; i < 200; ++i) {
            InvestorPosition_Lite p{};
            std::snprintf(p.Code, sizeof p.Code, "m26%02d", i % 12 + 1);
            p.Direction = i % 2 ? '3' : '2';
            p.HedgeFlag = '1';
            p.Part = uint8_t(i % 3);
            p.Volume = 1 + i % 9;
            p.OpenAvgPrice = 3000 + i;
            Positions.Add(p);
        }
        l.lists = std::make_unique<TTradeLists>(orders, trades, positions, *l.engine, TradeListsHost{});
        return l;
    }();
    return f;
}

std::vector<PanelRow> Shown(PanelList list)
{
    Lists& f = Fixture();
    std::vector<PanelRow> rows;
    for (int r = 0; r < f.lists->RowCount(list); ++r)
        rows.push_back(f.lists->Row(list, r));
    return rows;
}

void BM_RefillOrders(benchmark::State& state)
{
    Lists& f = Fixture();
    for (auto _ : state)
        f.lists->OnOrderRadioClick();
    state.SetItemsProcessed(state.iterations() * f.engine->orders.GetSize());
}
BENCHMARK(BM_RefillOrders)->Unit(benchmark::kMillisecond);

void BM_InsertOrderTexts(benchmark::State& state)
{
    Lists& f = Fixture();
    f.lists->OnOrderRadioClick();
    const std::vector<PanelRow> rows = Shown(PanelList::Orders);
    for (auto _ : state)
        ShowPanelRows(f.lists->XPListView1->Items(), rows); // the texts alone, no formatting or look-ups
    state.SetItemsProcessed(state.iterations() * int64_t(rows.size()));
}
BENCHMARK(BM_InsertOrderTexts)->Unit(benchmark::kMillisecond);

void BM_RefillPositions(benchmark::State& state)
{
    Lists& f = Fixture();
    for (auto _ : state)
        f.lists->XPPushRadioButton1Click();
    state.SetItemsProcessed(state.iterations() * Positions.GetSize());
}
BENCHMARK(BM_RefillPositions)->Unit(benchmark::kMillisecond);

void BM_InsertPositionTexts(benchmark::State& state)
{
    Lists& f = Fixture();
    f.lists->XPPushRadioButton1Click();
    const std::vector<PanelRow> rows = Shown(PanelList::Positions);
    for (auto _ : state)
        ShowPanelRows(f.lists->XPListView3->Items(), rows);
    state.SetItemsProcessed(state.iterations() * int64_t(rows.size()));
}
BENCHMARK(BM_InsertPositionTexts)->Unit(benchmark::kMillisecond);

} // namespace
