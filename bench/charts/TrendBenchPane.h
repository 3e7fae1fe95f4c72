// A trend pane of 1280 x 800 without a server: one futures market of eight
// contracts with a day of points, shared by the trend chart benchmarks.
#pragma once

#include "BenchMarket.h"
#include "charts/trend/RendForm.h"
#include "foundation/DisplaySettings.h"
#include "foundation/UserFolder.h"
#include "marketdata/MarketData.h"
#include "pages/MultiViewMain.h"
#include "pages/ViewAttr.h"
#include "platform/App.h"
#include "platform/Path.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace trendbench {

constexpr int kInstruments = 8;

// One futures market trading 09:30-11:30 and 13:00-15:00 with eight contracts.
struct Market {
    std::vector<TrendPoint> points;
    Market()
    {
        UserFolder = GetTempFolder() + "kt_bench_charts\\";
        TMarketData* m = OpenBenchMarket(kInstruments);
        for (int i = 0; i < kInstruments; ++i) {
            NameTableEntry& e = m->names[i];
            std::snprintf(e.code, sizeof e.code, "IF26%02d", i + 1);
            e.priceDivisor = 100;
            e.decimals = 2;
            e.multiplier = 300;
            e.volumeUnit = 1;
            e.market = 0;
            e.index = static_cast<uint16_t>(i);
            m->quotes[i].prevClose = m->quotes[i].prevSettlement = 400000;
            m->quotes[i].last = 400000;
        }
        m->count = kInstruments;
        double volume = 0;
        int seed = 7;
        for (int q = 0; q < 241; ++q) {
            seed = seed * 1103515245 + 12345;
            TrendPoint p{};
            p.price = 400000 + (seed >> 18 & 2047) - 1024;
            volume += 1 + (seed >> 16 & 31);
            p.volume = volume;
            p.amount = volume * p.price * 3;
            p.openInterest = 100000 + (seed >> 20 & 255);
            p.averagePrice = 400000;
            points.push_back(p);
        }
    }
    VIEW_ATTR_15 Attr() const
    {
        VIEW_ATTR_15 a{VIEW_ATTR_15::Blank{}};
        a.ViewKind = VIEW_TREND;
        a.Instrument = STKPTR(Markets[0]->names[0]);
        return a;
    }
};

inline Market& Data()
{
    static Market market;
    return market;
}

struct PaneBench {
    TForm host{nullptr};
    std::unique_ptr<TMultiViewMain> page;
    TRendForm* view = nullptr;
    PaneBench()
    {
        Data();
        PlatformInit(0, nullptr);
        // A readable theme without files: light lines on black.
        for (int i = 0; i < kColorCount; ++i)
            ColorTable[i] = i == 0 ? RGB(0, 0, 0) : RGB(200, 60 + i, 60);
        for (FontEntry& f : FontTable) {
            std::strcpy(f.face, "Tahoma");
            f.height = 12;
        }
        host.SetBounds(0, 0, 1280 + 200, 800);
        page = std::make_unique<TMultiViewMain>(&host, PAGE_NEW, nullptr);
        VIEW_ATTR_15 attr = Data().Attr();
        attr.Flags = 0;
        view = new TRendForm(page.get(), &attr, nullptr, nullptr, nullptr);
        view->SetBounds(0, 0, 1280, 800);
        view->InitView();
        view->chartRect = RECT{0, 0, 1280, 800};
        HDC dc = GetDC(view->Handle());
        view->chartBitmap = CreateCompatibleBitmap(dc, 1280, 800);
        ReleaseDC(view->Handle(), dc);
    }
};

inline PaneBench& Pane()
{
    static PaneBench pane;
    return pane;
}

// The live day with three overlays, laid out.
inline void ShowThreeOverlays(PaneBench& p)
{
    Market& m = Data();
    const VIEW_ATTR_15 attr = m.Attr();
    p.view->trend.LoadLiveDay(m.points.data(), static_cast<int>(m.points.size()), attr);
    for (int s = 0; s < 3; ++s)
        p.view->trend.LoadOverlay(m.points.data(), static_cast<int>(m.points.size()), STKPTR(Markets[0]->names[s + 1]), s);
    p.view->overlaysActive = true;
    p.view->LayoutTrendChart();
}

}  // namespace trendbench
