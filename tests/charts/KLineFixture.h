// A page of one K-line pane on an offline market table: the shipped colours,
// the system indicators and day bars written as the cache holds them.
#pragma once

#include "charts/kline/TechForm.h"
#include "formula/KtIndexManager.h"
#include "formula/KtIndexSource.h"
#include "foundation/DisplaySettings.h"
#include "marketdata/MarketFixture.h"
#include "marketdata/MarketLookup.h"
#include "pages/MultiViewMain.h"
#include "pages/PaneData.h"
#include "pages/ViewFactory.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "support/GuiTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>

// A pane record of three areas: K, VOL and MACD.
inline void KVolMacd(MVCDATA_16& d)
{
    d.GraphCount = 3;
    std::memset(d.Graphs, 0, sizeof d.Graphs);
    std::strcpy(d.Graphs[0], "K");
    std::strcpy(d.Graphs[1], "VOL");
    std::strcpy(d.Graphs[2], "MACD");
}

class KLineChartTest : public OfflineMarketTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUpTestSuite();
        OfflineMarketTest::SetUp();
        // The shipped themes, so the chart paints in its real colours and fonts.
        std::string source = KT_INDEX_SOURCE;
        source = source.substr(0, source.rfind("tools/")) + "cfg/clrfont.ini";
        std::ifstream themes(source, std::ios::binary);
        dir.Write("cfg/clrfont.ini", std::string(std::istreambuf_iterator<char>(themes), {}));
        Load();
        ConfigureMgr::Instance()->ClearCaches();
        LoadColorScheme(0);
        LoadFontScheme(0);
        SetMessageBoxHook([](const MessageBoxCall&) { return IDOK; });
        GetKtIndexManager().DeleteAll();
        std::ifstream in(KT_INDEX_SOURCE, std::ios::binary);
        std::string error;
        ASSERT_TRUE(ReadIndicatorSource(std::string(std::istreambuf_iterator<char>(in), {}), GetKtIndexManager(), &error))
            << error;
        RegisterKLineView();
        host = std::make_unique<TForm>(nullptr);
        host->SetBorderStyle(bsNone);
        host->SetBounds(0, 0, 900, 560);
        host->Show();
    }
    void TearDown() override
    {
        page.reset();
        host.reset();
        SetViewFactory(VIEW_KLINE, {});
        SetMessageBoxHook({});
        GetKtIndexManager().DeleteAll();
        OfflineMarketTest::TearDown();
    }

    STKPTR Find(const char* code, uint16_t marketId)
    {
        NameTableEntry* e = FindCodeInMarket(code, FindMarketIndex(static_cast<int16_t>(marketId)));
        return e ? STKPTR(*e) : STKPTR();
    }
    // Day bars of a random-free walk: a slow wave with a daily swing.
    // skip: the series starts that many trading days later on the same walk;
    // add: a constant added to every price.
    // halveFrom: prices from that bar on are halved (a 10-for-10 bonus issue).
    void WriteDays(const char* folder, const char* code, int count, int32_t base, int skip = 0, int32_t add = 0,
                   int halveFrom = -1)
    {
        std::string bytes;
        BarTime t = MakeBarTime(2023, 1, 2);
        for (int i = 0; i < skip + count; ++i) {
            KLineBar b{};
            b.time = t;
            const double wave = std::sin(i / 9.0) * 0.06 + std::sin(i / 2.3) * 0.015 + i * 0.0004;
            b.open = int32_t(base * (1 + wave));
            b.close = int32_t(base * (1 + wave + std::cos(i * 1.7) * 0.012));
            b.high = std::max(b.open, b.close) + base / 120;
            b.low = std::min(b.open, b.close) - base / 140;
            b.volume = 1000 + 400 * std::fabs(std::sin(i * 0.7));
            b.amount = float(b.volume * b.close);
            for (int32_t* p : {&b.open, &b.close, &b.high, &b.low})
                *p = (halveFrom >= 0 && i >= halveFrom ? (*p + 1) / 2 : *p) + add;
            if (i >= skip)
                bytes.append(reinterpret_cast<const char*>(&b), sizeof b);
            MinuteTimeAddDay(t);
            if (BarTimeDayOfWeek(t) == 6)
                MinuteTimeAddDay(t), MinuteTimeAddDay(t);
        }
        dir.Write(std::string("user/data/") + folder + "/day/" + code + ".da2", bytes);
    }
    // A page of one K-line pane made from a pane record.
    // flags: the view flags the pane was saved with.
    TTechForm* Open(STKPTR p, const std::function<void(MVCDATA_16&)>& edit = {}, uint32_t property = 0,
                    uint8_t flags = 0)
    {
        WritePrivateProfileString("UI", "Property", std::to_string(property).c_str(), "..\\cfg\\defui.ini");
        WritePrivateProfileString("UI", "InfoVisible", "0", "..\\cfg\\defui.ini");
        ConfigureMgr::Instance()->ClearCaches();
        page = std::make_unique<TMultiViewMain>(host.get(), PAGE_NEW, nullptr);
        page->FormCreate();
        page->FormResize();
        TMultiViewChild* pane = page->Panes.GetAt(0);
        MVCDATA_16& d = *pane->Data;
        KVolMacd(d);
        if (edit)
            edit(d);
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(VIEW_KLINE, &attr);
        attr.Instrument = p;
        attr.Cycle = 8;
        attr.Flags = flags;
        TChildView* view = page->SwitchView(pane->Node, &attr, false, 0, false);
        GuiTest::DrawPending(host->Handle());
        return dynamic_cast<TTechForm*>(view);
    }

    std::unique_ptr<TForm> host;
    std::unique_ptr<TMultiViewMain> page;
};
