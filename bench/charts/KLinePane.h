// A K-line pane on a page of its own: day bars with K+MA, VOL and MACD, the
// bars put straight into the pane (no market tables or series). Run with
// QT_QPA_PLATFORM=offscreen.
#pragma once

#include "BenchMarket.h"
#include "DayBars.h"
#include "charts/kline/TechForm.h"
#include "formula/KtIndexManager.h"
#include "formula/KtIndexSource.h"
#include "foundation/DisplaySettings.h"
#include "foundation/UserFolder.h"
#include "marketdata/MarketData.h"
#include "pages/MultiViewMain.h"
#include "pages/PaneData.h"
#include "pages/ViewFactory.h"
#include "platform/App.h"
#include "platform/Path.h"
#include "platform/Time.h"
#include "platform/Win.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

struct KLinePane {
    std::unique_ptr<TForm> host;
    std::unique_ptr<TMultiViewMain> page;
    TTechForm* chart = nullptr;

    KLinePane(int barCount, int width, int height)
    {
        PlatformInit(0, nullptr);
        UserFolder = GetTempFolder() + "kt_bench_kline\\";
        TMarketData* m = OpenBenchMarket(1);
        NameTableEntry& e = m->names[0];
        std::strcpy(e.code, "IF2612");
        e.priceDivisor = 100;
        e.decimals = 2;
        e.multiplier = 300;
        e.volumeUnit = 1;
        m->count = 1;
        for (int i = 0; i < kColorCount; ++i)
            ColorTable[i] = uint32_t(0x404040 + i * 0x030201);
        ColorTable[0] = 0;
        std::ifstream in(KT_INDEX_SOURCE, std::ios::binary);
        std::string error;
        ReadIndicatorSource(std::string(std::istreambuf_iterator<char>(in), {}), GetKtIndexManager(), &error);
        RegisterKLineView();
        host = std::make_unique<TForm>(nullptr);
        host->SetBorderStyle(bsNone);
        host->SetBounds(0, 0, width, height);
        host->Show();
        page = std::make_unique<TMultiViewMain>(host.get(), PAGE_NEW, nullptr);
        page->FormCreate();
        page->FormResize();
        TMultiViewChild* pane = page->Panes.GetAt(0);
        MVCDATA_16& d = *pane->Data;
        d.GraphCount = 3;
        std::memset(d.Graphs, 0, sizeof d.Graphs);
        std::strcpy(d.Graphs[0], "K");
        std::strcpy(d.Graphs[1], "VOL");
        std::strcpy(d.Graphs[2], "MACD");
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(VIEW_KLINE, &attr);
        attr.Instrument = STKPTR(0, 0, 0);
        attr.Cycle = 8;
        chart = dynamic_cast<TTechForm*>(page->SwitchView(pane->Node, &attr, false, 0, false));
        if (!chart)
            return;
        // The pane lays itself out from the window messages.
        for (int i = 0; i < 30; ++i)
            ProcessMessages();
        // The bars go straight into the pane: no market tables or series here.
        chart->bars = DayBars(barCount, MakeBarTime(2023, 1, 2));
        chart->barCount = uint32_t(chart->bars.size());
        chart->BuildTimeAxis();
        chart->EvaluateIndicators(nullptr, false);
        chart->Panel2->SetVisible(true);
        chart->cursorVisible = true;
        chart->RenderChart();
        chart->RefreshChart(true);
    }
};

