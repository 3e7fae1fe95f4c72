// The K-line chart: ex-rights records and price adjustment, the time axis,
// the pane record read at construction, layout, data notices, indicator
// reloads, overlays and the spread chart, on an offline market table.
#include "charts/kline/ExRights.h"
#include "charts/kline/KLineGeometry.h"
#include "charts/kline/TechForm.h"
#include "charts/lines/Line.h"
#include "support/CoveredPaint.h"
#include "KLineFixture.h"
#include "NewYorkReference.h"
#include "formula/KtIndexManager.h"
#include "formula/KtIndexPaintTools.h"
#include "formula/KtIndexSource.h"
#include "foundation/DisplaySettings.h"
#include "foundation/TimeZoneMgr.h"
#include "foundation/UserMessages.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketFixture.h"
#include "marketdata/MarketLookup.h"
#include "pages/MultiViewMain.h"
#include "pages/PaneData.h"
#include "pages/ViewFactory.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "support/GdiCanvas.h"
#include "support/GuiTest.h"
#include "support/Screenshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace fixture;

WeightRecord Weight(BarTime date, uint32_t bonus, uint32_t rights = 0, uint32_t rightsPrice = 0, uint32_t dividend = 0,
                    uint32_t transfer = 0)
{
    WeightRecord r{};
    r.time = date;
    r.bonusPer10 = bonus;
    r.rightsPer10 = rights;
    r.rightsPrice = rightsPrice;
    r.dividendPer10 = dividend;
    r.transferPer10 = transfer;
    return r;
}

KLineBar DayBar(BarTime t, int32_t close)
{
    KLineBar b{};
    b.time = t;
    b.open = b.high = b.low = b.close = close;
    b.volume = 100;
    return b;
}

// ---- ex-rights --------------------------------------------------------------------------

TEST(ExRightsTest, AdjustedPricesRoundToTheNearestUnit)
{
    const BarTime date = MakeBarTime(2024, 6, 3);
    struct Case {
        const char* what;
        WeightRecord record;
        int32_t before, forward; // a price before the date and its 前复权 value
        int32_t after, backward; // a price from the date on and its 后复权 value
    } cases[] = {
        {"10 bonus shares per 10", Weight(date, 100000), 2000, 1000, 1000, 2000},
        {"dividend 5.00 per 10", Weight(date, 0, 0, 0, 500), 1050, 1000, 1000, 1050},
        {"rights 3 per 10 at 8.00", Weight(date, 0, 30000, 800), 1100, 1031, 1031, 1100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const WeightList w{c.record};
        KLineBar bars[] = {DayBar(MakeBarTime(2024, 5, 31), c.before), DayBar(date, c.after)};
        ApplyForwardAdjust(bars, 2, w);
        EXPECT_EQ(bars[0].close, c.forward);
        EXPECT_EQ(bars[0].open, c.forward);
        EXPECT_EQ(bars[1].close, c.after) << "a bar on the ex-date is already in the new structure";
        KLineBar later[] = {DayBar(MakeBarTime(2024, 5, 31), c.before), DayBar(MakeBarTime(2024, 6, 3, 10, 30), c.after)};
        ApplyBackAdjust(later, 2, w);
        EXPECT_EQ(later[0].close, c.before);
        EXPECT_EQ(later[1].close, c.backward);
        EXPECT_EQ(double(later[1].volume), 100) << "only prices move";
    }
}

TEST(ExRightsTest, TwoEventsApplyOldestFirstForwardAndNewestFirstBackward)
{
    const WeightList w{Weight(MakeBarTime(2024, 3, 1), 100000), Weight(MakeBarTime(2024, 6, 1), 0, 0, 0, 1000)};
    KLineBar bars[] = {DayBar(MakeBarTime(2024, 1, 2), 2200), DayBar(MakeBarTime(2024, 4, 1), 1100),
                       DayBar(MakeBarTime(2024, 7, 1), 1000)};
    ApplyForwardAdjust(bars, 3, w);
    // 2200 -> 1100 (bonus), then -> 1000 (dividend 1.00 a share).
    EXPECT_EQ(bars[0].close, 1000);
    EXPECT_EQ(bars[1].close, 1000);
    EXPECT_EQ(bars[2].close, 1000);
    ApplyBackAdjust(bars, 3, w);
    EXPECT_EQ(bars[0].close, 1000);
    EXPECT_EQ(bars[1].close, 2000);
    EXPECT_EQ(bars[2].close, 2200);
}

TEST(ExRightsTest, WeightFilesLoadSortedWithoutRepeatsAndWholeRecordsOnly)
{
    const WeightRecord a = Weight(MakeBarTime(2023, 5, 4), 20000), b = Weight(MakeBarTime(2024, 6, 3), 0, 0, 0, 300);
    std::string bytes;
    for (const WeightRecord& r : {b, a, b, a})
        bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    bytes += "tail"; // a short record at the end
    WeightList w;
    ParseWeightRecords(bytes.data(), bytes.size(), w);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].time, a.time);
    EXPECT_EQ(w[1].time, b.time);
    ParseWeightRecords(bytes.data(), 35, w);
    EXPECT_TRUE(w.empty());
}

TEST(ExRightsTest, RecordsAreFoundAndListedInTheirWindow)
{
    WeightRecord listing{};
    listing.time = MakeBarTime(2020, 1, 6);
    listing.shares[0] = 500000;
    listing.shares[1] = 120000;
    const WeightList w{listing, Weight(MakeBarTime(2021, 3, 1), 10000), Weight(MakeBarTime(2021, 3, 2), 0, 0, 0, 250),
                       Weight(MakeBarTime(2021, 3, 3), 0, 0, 0, 0, 30000), Weight(MakeBarTime(2021, 3, 4), 5000)};
    EXPECT_TRUE(FindWeightRecord(w, MakeBarTime(2021, 3, 2), MakeBarTime(2021, 3, 2, 23, 59)));
    EXPECT_FALSE(FindWeightRecord(w, MakeBarTime(2021, 3, 5), MakeBarTime(2022, 1, 1)));
    EXPECT_FALSE(FindWeightRecord(w, MakeBarTime(2020, 2, 1), MakeBarTime(2021, 2, 28)));

    char text[1024];
    ASSERT_TRUE(FormatWeightInfo(w, text, sizeof text, MakeBarTime(2020, 1, 1), MakeBarTime(2020, 1, 31), 2, 100));
    EXPECT_EQ(std::string(text), u8"除权日 2020-01-06\r\n上市后流通股本120000万股\r\n上市后总股本500000万股"_gbk);

    ASSERT_TRUE(FormatWeightInfo(w, text, sizeof text, MakeBarTime(2021, 3, 1), MakeBarTime(2021, 3, 31), 2, 100));
    EXPECT_EQ(std::string(text), "除权日 2021-03-01\r\n每10股送1.000股\r\n\r\n除权日 2021-03-02\r\n每10股送红利2.50元\r\n"
                                 u8"\r\n除权日 2021-03-03\r\n每10股转增3.000股"_gbk)
        << "three records at most, an empty line between them";

    // A small buffer keeps the whole lines that fit.
    ASSERT_TRUE(FormatWeightInfo(w, text, 30, MakeBarTime(2021, 3, 1), MakeBarTime(2021, 3, 1), 2, 100));
    EXPECT_EQ(std::string(text), u8"除权日 2021-03-01"_gbk);
}

TEST(KLineGeometryTest, TimeSlotsAndCycleNames)
{
    const uint32_t v[] = {10, 20, 20, 30};
    struct Case {
        uint32_t n, key, at;
    } cases[] = {{0, 5, 0}, {4, 10, 0}, {4, 5, 0}, {4, 15, 1}, {4, 20, 1}, {4, 25, 3}, {4, 30, 3}, {4, 31, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(FindTimeSlot(v, c.n, c.key), c.at) << c.key;
    char name[16];
    CycleName(3, 7, name, sizeof name);
    EXPECT_EQ(std::string(name), u8"7分"_gbk);
    CycleName(12, 2, name, sizeof name);
    EXPECT_EQ(std::string(name), u8"2天"_gbk);
    CycleName(8, 1, name, sizeof name);
    EXPECT_EQ(std::string(name), u8"日线"_gbk);
}

// ---- the view -------------------------------------------------------------------------

TEST_F(KLineChartTest, ThreeAreasShowBarsVolumeAndMacd)
{
    WriteDays("cffex", "IF1405", 260, 390000);
    TTechForm* chart = Open(Find("IF1405", 2300));
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart->areaCount, 3);
    EXPECT_DOUBLE_EQ(chart->areaRatio[0], 0.6);
    EXPECT_DOUBLE_EQ(chart->areaRatio[1], 0.16);
    EXPECT_NEAR(chart->areaRatio[2], 0.24, 1e-12);
    EXPECT_TRUE(chart->AreaItems[2]->Checked());
    ASSERT_NE(chart->areaIndex[0], nullptr);
    ASSERT_NE(chart->areaIndex[0]->next, nullptr) << "MaOnK puts MA over K";
    EXPECT_STREQ(chart->areaIndex[0]->next->name, "MA");
    EXPECT_STREQ(chart->areaIndex[2]->name, "MACD");
    EXPECT_EQ(chart->barCount, 260u);
    EXPECT_EQ(chart->slotCount, 260u);
    EXPECT_GT(chart->areaIndex[2]->calcCount, 0u);
    // A 607-pixel chart less the 61-pixel axis at 6 pixels a slot: 91 fit,
    // and following the newest bar shows the last 84.
    const RECT kept = chart->chartRect;
    chart->chartRect.right = chart->chartRect.left + 607;
    EXPECT_EQ(chart->FirstVisibleIndex(), 260u - 84u);
    EXPECT_EQ(chart->VisibleCount(), 84u);
    chart->slotCount = 50;
    EXPECT_EQ(chart->FirstVisibleIndex(), 0u);
    EXPECT_EQ(chart->VisibleCount(), 50u);
    chart->slotCount = 260;
    chart->chartRect = kept;
    EXPECT_GT(chart->areaMax[0], chart->areaMin[0]);
    EXPECT_GT(chart->areaMax[2], chart->areaMin[2]);
    SaveScreenshot(page->Handle(), "kline-areas");
}

TEST_F(KLineChartTest, PaneRecordsAreCheckedBeforeUse)
{
    WriteDays("cffex", "IF1405", 40, 390000);
    struct Case {
        const char* what;
        std::function<void(MVCDATA_16&)> edit;
        int areas;
        const char* names[3];
        double share0;
    } cases[] = {
        {"no area count", [](MVCDATA_16& d) { d.GraphCount = 0; }, 1, {"K"}, 1.0},
        {"too many areas", [](MVCDATA_16& d) { d.GraphCount = 40; }, 6, {"K", "VOL", "MACD"}, 0.4},
        {"unknown names", [](MVCDATA_16& d) { std::strcpy(d.Graphs[0], "NOPE"); std::strcpy(d.Graphs[1], "GONE"); },
         3, {"K", "VOL", "MACD"}, 0.6},
        {"rights needed", [](MVCDATA_16& d) { std::strcpy(d.Graphs[1], "jzbd"); }, 3, {"K", "VOL", "MACD"}, 0.6},
        {"stored shares", [](MVCDATA_16& d) { d.AreaRatios[0] = 0.5f; d.AreaRatios[1] = 0.3f; }, 3,
         {"K", "VOL", "MACD"}, 0.5},
        {"damaged shares", [](MVCDATA_16& d) { d.AreaRatios[0] = 0.9f; d.AreaRatios[1] = NAN; }, 3,
         {"K", "VOL", "MACD"}, 0.6},
        {"shares adding past one", [](MVCDATA_16& d) { d.AreaRatios[0] = 0.8f; d.AreaRatios[1] = 0.3f; }, 3,
         {"K", "VOL", "MACD"}, 0.6},
        {"name without its end", [](MVCDATA_16& d) { std::memset(d.Graphs[1], 'X', 16); }, 3, {"K", "VOL", "MACD"},
         0.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TTechForm* chart = Open(Find("IF1405", 2300), c.edit);
        ASSERT_NE(chart, nullptr);
        EXPECT_EQ(chart->areaCount, c.areas);
        for (int i = 0; i < 3 && c.names[i]; ++i)
            EXPECT_STREQ(chart->areaIndex[i]->name, c.names[i]) << i;
        EXPECT_FLOAT_EQ(float(chart->areaRatio[0]), float(c.share0));
        double sum = 0;
        for (int i = 0; i < chart->areaCount; ++i)
            sum += chart->areaRatio[i];
        EXPECT_NEAR(sum, 1.0, 1e-6);
    }
}

TEST_F(KLineChartTest, ExRightsMarksAndAdjustedBars)
{
    WriteDays("sh", "600000", 120, 2000, 0, 0, 80);
    TTechForm* chart = Open(Find("600000", 1000));
    ASSERT_NE(chart, nullptr);
    ASSERT_EQ(chart->barCount, 120u);
    const BarTime exDate = chart->bars[80].time;
    const int32_t rawBefore = chart->bars[79].close, rawOn = chart->bars[80].close;
    chart->weights = {Weight(exDate, 100000)};
    // 不除权 jumps at the bonus issue; both adjustments run on without the jump.
    chart->SetExRightsState(0);
    EXPECT_GT(chart->bars[79].close, rawOn * 3 / 2);
    chart->SetExRightsState(2);
    EXPECT_EQ(chart->bars[79].close, rawBefore);
    EXPECT_EQ(chart->bars[80].close, rawOn * 2);
    chart->SetExRightsState(1);
    EXPECT_EQ(chart->bars[79].close, (rawBefore + 1) / 2);
    EXPECT_EQ(chart->bars[80].close, rawOn);
    EXPECT_LT(std::abs(chart->bars[79].close - chart->bars[80].close), rawOn / 10);

    // The mark sits under the ex-date's bar in COLOR20.
    HDC dc = GetDC(chart->Handle());
    const int x = chart->SlotCentre(80), y = chart->areaRect[0].bottom - 8;
    EXPECT_EQ(GetPixel(dc, x, y) & 0xFFFFFF, ColorTable[19] & 0xFFFFFF);
    ReleaseDC(chart->Handle(), dc);
    char title[64];
    std::snprintf(title, sizeof title, "%s", u8"前复权"_gbk.c_str());
    SaveScreenshot(page->Handle(), "kline-exrights");
}

TEST_F(KLineChartTest, SpreadChartOfTwoContracts)
{
    WriteDays("cffex", "IF1405", 200, 390000);
    WriteDays("cffex", "IF1406", 200, 390000, 10, 2000);
    TTechForm* chart = Open(Find("IF1405", 2300), [](MVCDATA_16& d) { d.GraphCount = 2; });
    ASSERT_NE(chart, nullptr);
    chart->StartArbitrage(Find("IF1406", 2300), 3, 2, true);
    ASSERT_TRUE(chart->InArbitrage());
    CKtIndex* main = chart->areaIndex[0];
    EXPECT_EQ(std::string(main->name), u8"套利分析"_gbk);
    ASSERT_NE(main->GetLine(1), nullptr);
    // The second contract stands 20.00 above on every common day; its last ten
    // days have no partner, get no value and stay out of the scale.
    EXPECT_NEAR(chart->arbScale[0], -20.0, 1e-9);
    EXPECT_NEAR(chart->arbScale[1], -20.0 + 0.0001, 1e-9);
    const double ratio = 3900.0 / 3920.0;
    EXPECT_LT(chart->arbScale[2], 1.0);
    EXPECT_GT(chart->arbScale[3], chart->arbScale[2]);
    (void)ratio;
    SaveScreenshot(page->Handle(), "kline-arbitrage");

    // Overlaying ends the spread chart: the second contract becomes the first overlay.
    chart->AddOverlay(Find("IF1406", 2300), true, true);
    EXPECT_FALSE(chart->InArbitrage());
    ASSERT_TRUE(chart->HasOverlays());
    EXPECT_STREQ(chart->areaIndex[0]->name, "K");
    chart->AddOverlay(Find("IF1406", 2300), true, true);
    EXPECT_EQ(chart->overlays->next, nullptr) << "the same instrument twice changes nothing";
    EXPECT_EQ(chart->slotCount, 210u) << "the union of both axes";
}

TEST_F(KLineChartTest, OverlayOnOtherDaysWidensTheTimeAxis)
{
    WriteDays("cffex", "IF1405", 50, 390000);
    WriteDays("cffex", "IF1406", 50, 392000, 30);
    TTechForm* chart = Open(Find("IF1405", 2300));
    ASSERT_NE(chart, nullptr);
    chart->AddOverlay(Find("IF1406", 2300), false, true);
    EXPECT_EQ(chart->slotCount, 80u);
    for (uint32_t i = 1; i < chart->slotCount; ++i)
        ASSERT_LT(chart->slotTimes[i - 1], chart->slotTimes[i]) << i;
}

// The main pane spans its shown bars' lowest low to highest high, with room
// above of 2% of the pane or 7 pixels, below of 3% or 14, whichever is more;
// an overlay on a scale of its own spans its bars the same way.
TEST_F(KLineChartTest, TheMainPaneAndAnOverlayOfItsOwnScaleSpanTheirBarsWithMargins)
{
    WriteDays("cffex", "IF1405", 60, 390000);
    WriteDays("cffex", "IF1406", 60, 200000, 0, 0, 30);  // halved from bar 30: a range of its own
    TTechForm* chart = Open(Find("IF1405", 2300));
    ASSERT_NE(chart, nullptr);
    chart->AddOverlay(Find("IF1406", 2300), true, true);
    ASSERT_NE(chart->overlays, nullptr);
    chart->RenderChart();
    const uint32_t first = chart->FirstVisibleIndex(), n = chart->VisibleCount();
    ASSERT_EQ(n, 60u);
    const double h = chart->areaRect[0].bottom - 3 - chart->areaRect[0].top;
    const double above = std::max(0.02, 7 / h), below = std::max(0.03, 14 / h);
    // The raw prices' span over the values' span with the margins gives the divisor; the same
    // divisor must then put the highest high the upper margin below the top.
    auto expectSpan = [&](const std::vector<int32_t>& highs, const std::vector<int32_t>& lows, double lo, double hi,
                          const char* what) {
        const double high = *std::max_element(highs.begin(), highs.end());
        const double low = *std::min_element(lows.begin(), lows.end());
        ASSERT_GT(hi, lo) << what;
        const double divisor = (high - low) / ((hi - lo) * (1 - above - below));
        EXPECT_NEAR(hi - above * (hi - lo), high / divisor, 1e-6 * high / divisor) << what;
        EXPECT_NEAR(lo + below * (hi - lo), low / divisor, 1e-6 * high / divisor) << what;
    };
    std::vector<int32_t> highs, lows;
    for (uint32_t i = first; i < first + n; ++i) {
        highs.push_back(chart->bars[i].high);
        lows.push_back(chart->bars[i].low);
    }
    expectSpan(highs, lows, chart->areaMin[0], chart->areaMax[0], "main pane");
    // The overlay's bars as written: the fixture's wave about 200000, halved from bar 30.
    highs.clear();
    lows.clear();
    for (int i = 0; i < 60; ++i) {
        const double wave = std::sin(i / 9.0) * 0.06 + std::sin(i / 2.3) * 0.015 + i * 0.0004;
        const int32_t open = int32_t(200000 * (1 + wave));
        const int32_t close = int32_t(200000 * (1 + wave + std::cos(i * 1.7) * 0.012));
        int32_t high = std::max(open, close) + 200000 / 120, low = std::min(open, close) - 200000 / 140;
        if (i >= 30) {
            high = (high + 1) / 2;
            low = (low + 1) / 2;
        }
        highs.push_back(high);
        lows.push_back(low);
    }
    expectSpan(highs, lows, chart->overlays->setting1, chart->overlays->setting2, "overlay");
}

TEST_F(KLineChartTest, OverlaysTakeTheChainedIndicatorsOffTheMainArea)
{
    WriteDays("cffex", "IF1405", 80, 390000);
    WriteDays("cffex", "IF1406", 80, 392000);
    TTechForm* chart = Open(Find("IF1405", 2300));
    ASSERT_NE(chart, nullptr);
    CKtIndex* ma = chart->areaIndex[0] ? chart->areaIndex[0]->next : nullptr;
    ASSERT_NE(ma, nullptr) << "MA over the main chart";
    const COLORREF marked = RGB(255, 0, 255);
    for (CKtIndexVariable* v = ma->lines; v; v = v->next) {
        v->color = marked;
        v->flags = (v->flags | LINE_COLOR) & ~LINE_SYSCOLOR;
    }
    auto markedPixels = [&] {
        chart->RenderChart();
        int n = 0;
        // Below the area's title line, where the lines are drawn.
        const RECT a = chart->areaRect[0];
        for (int y = a.top + KLINE_AREA_TITLE + 2; y < a.bottom; ++y)
            for (int x = a.left; x < a.right; ++x) {
                BYTE r, g, b;
                chart->chartBitmap.GetPixel(x, y, &r, &g, &b);
                n += r > 214 && g < 40 && b > 214;
            }
        return n;
    };
    ASSERT_GT(markedPixels(), 20);
    // Beside overlays the chain is not recalculated, so it is not drawn either.
    chart->AddOverlay(Find("IF1406", 2300), true, true);
    EXPECT_EQ(markedPixels(), 0);
}

TEST_F(KLineChartTest, AnOverlayIsSelectedByItsNameInTheTitle)
{
    WriteDays("cffex", "IF1405", 80, 390000);
    WriteDays("cffex", "IF1406", 80, 392000);
    TTechForm* chart = Open(Find("IF1405", 2300));
    ASSERT_NE(chart, nullptr);
    chart->AddOverlay(Find("IF1406", 2300), false, true);
    ASSERT_NE(chart->overlays, nullptr);
    CKtIndex* overlay = chart->overlays->indicator;
    ASSERT_NE(overlay, nullptr);
    chart->RenderChart();
    chart->RefreshChart(true);
    const int* r = overlay->titleRect;
    ASSERT_GT(r[2], r[0]) << "the name-to-spread run is kept";
    chart->FormMouseDown(chart, mbLeft, TShiftState(), (r[0] + r[2]) / 2, (r[1] + r[3]) / 2);
    EXPECT_TRUE(overlay->selected);
}

TEST_F(KLineChartTest, ANewInstrumentBringsTheQuotePageItemsOfItsClass)
{
    WriteDays("cffex", "IF1405", 40, 390000);
    WriteDays("sh", "600000", 40, 1050);
    TTechForm* chart = Open(Find("IF1405", 2300));
    ASSERT_NE(chart, nullptr);
    const STKPTR stock = Find("600000", 1000);
    const uint8_t chosen[kDetailItemCount] = {3, 1, 2};
    SaveDetailItemsOf(stock.ToInt(), chosen);
    uint8_t futures[kDetailItemCount] = {}, stocks[kDetailItemCount] = {};
    LoadDetailItemsOf(chart->Attr.Instrument.ToInt(), futures, false);
    LoadDetailItemsOf(stock.ToInt(), stocks, false);
    ASSERT_NE(std::memcmp(futures, stocks, sizeof stocks), 0) << "the two classes differ";
    std::memcpy(chart->Attr.DetailItems, futures, sizeof futures);
    chart->Notify(NOTIFY_SHOW, stock, 0, 0);
    EXPECT_EQ(std::memcmp(chart->Attr.DetailItems, stocks, sizeof stocks), 0);
}

// The second's tick renders only when it calculated something: a lone main
// graph has nothing left for it after the live merge itself.
TEST_F(KLineChartTest, TheTickRendersOnlyWhatItCalculated)
{
    WriteDays("cffex", "IF1405", 80, 390000);
    TTechForm* chart = Open(Find("IF1405", 2300));
    ASSERT_NE(chart, nullptr);
    const struct {
        int areas;
        bool renders;
    } cases[] = {{1, false}, {2, true}};
    for (const auto& c : cases) {
        chart->SetAreaCount(c.areas);
        // The MA over K stands for an indicator whose copy failed: nothing to calculate.
        for (CKtIndex* k = chart->areaIndex[0]->next; k; k = k->next)
            k->name[0] = 0;
        ASSERT_FALSE(chart->areaIndex[0]->flags & INDEX_FUTURE);
        SendMessage(chart->Handle(), WM_USER_DATA_AGENT, 0, chart->barAgent);
        ASSERT_TRUE(chart->pendingIncremental);
        chart->areaMin[0] = -12345; // any render sets it again
        chart->Notify(NOTIFY_TIMER, chart->Attr.Instrument, 3, 0);
        EXPECT_EQ(chart->areaMin[0] != -12345, c.renders) << c.areas << " areas";
    }
}

TEST_F(KLineChartTest, NoticesAndReloads)
{
    WriteDays("cffex", "IF1405", 80, 390000);
    TTechForm* chart = Open(Find("IF1405", 2300));
    ASSERT_NE(chart, nullptr);
    // Progress only moves the bar.
    SendMessage(chart->Handle(), WM_USER_DATA_AGENT, 40, chart->barAgent);
    EXPECT_EQ(chart->loadProgress, 40u);
    EXPECT_FALSE(chart->pendingIncremental);
    // A live merge recalculates the main graph now and the rest on the next tick.
    SendMessage(chart->Handle(), WM_USER_DATA_AGENT, 0, chart->barAgent);
    EXPECT_EQ(chart->loadProgress, 100u);
    EXPECT_TRUE(chart->pendingIncremental);
    chart->Notify(NOTIFY_TIMER, chart->Attr.Instrument, 3, 0);
    EXPECT_FALSE(chart->pendingIncremental);
    EXPECT_FALSE(chart->pendingFullCalc);

    // Parameters changed by this view, or for another period, are not read again.
    CKtIndex* macd = chart->areaIndex[2];
    macd->calcCount = 0;
    SendMessage(chart->Handle(), WM_USER_INDEX_PARAMS_CHANGED, reinterpret_cast<WPARAM>(chart), 0);
    SendMessage(chart->Handle(), WM_USER_INDEX_PARAMS_CHANGED, 0, 5);
    EXPECT_EQ(macd->calcCount, 0u);
    SendMessage(chart->Handle(), WM_USER_INDEX_PARAMS_CHANGED, 0, 8);
    EXPECT_EQ(macd->calcCount, 80u);

    // An edited indicator is copied again; one that is gone takes what follows it along.
    macd->calcCount = 0;
    char name[16] = "MACD";
    SendMessage(chart->Handle(), WM_USER_INDEX_CHANGED, reinterpret_cast<WPARAM>(name), 0);
    EXPECT_EQ(macd->calcCount, 80u);

    // The zone comes as the dialog's two times.
    SendMessage(chart->Handle(), WM_USER_ZONE_STATISTICS, WPARAM(chart->slotTimes[60]),
                LPARAM(chart->slotTimes[70]));
    EXPECT_TRUE(chart->zoneSet);
    EXPECT_EQ(chart->zoneStart, chart->slotTimes[60]);
}

// Older bars arriving under a cross-hair leave it on its bar: the bars of a
// series too short for the plot move right, those of a full one stay put.
TEST_F(KLineChartTest, OlderBarsArrivingLeaveTheCrossHairOnItsBar)
{
    struct Case {
        const char* what;
        int before, after; // days the cache holds, the newest always the same
        int presses;       // of the Left key
    } cases[] = {
        {"the newest of a short series", 60, 100, 1},
        {"an older bar of a short series", 60, 100, 6},
        {"the newest of a full series", 300, 400, 1},
    };
    // The newest of 100 and of 400 weekdays from 2023-01-02.
    const std::map<int, std::string> newest = {{100, "20230519"}, {400, "20240712"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteDays("cffex", "IF1405", c.before, 390000, c.after - c.before);
        TTechForm* chart = Open(Find("IF1405", 2300));
        ASSERT_NE(chart, nullptr);
        ASSERT_EQ(chart->slotCount, uint32_t(c.before));
        ASSERT_EQ(chart->FirstVisibleIndex() > 0, c.before > 100) << "a series fills the plot or not";
        for (int k = 0; k < c.presses; ++k)
            SendMessage(chart->Handle(), WM_KEYDOWN, VK_LEFT, 0);
        ASSERT_TRUE(chart->cursorVisible);
        const int back = c.before - 1 - chart->cursorIndex;
        const std::string shown = chart->InfoLabels[11]->Caption();
        if (c.presses == 1)
            ASSERT_EQ(shown, newest.at(c.after));

        WriteDays("cffex", "IF1405", c.after, 390000);
        GetDataAgent(chart->barAgent)->Reload();
        ASSERT_EQ(chart->slotCount, uint32_t(c.after));
        EXPECT_EQ(chart->InfoLabels[11]->Caption(), shown);
        EXPECT_EQ(chart->cursorIndex, c.after - 1 - back);
        EXPECT_EQ(chart->SlotAt(chart->crossPoint.x), c.after - 1 - back) << "the cross-hair drawn on it";
    }
}

// The read-out under a cross-hair keeps the figures of the bar the trader put
// it on while the series changes under it, each checked against the bar the
// cache file holds: older bars in front, a new bar after the newest, a tick
// that moves the newest. A bar the window scrolls away leaves the cross-hair
// on the nearest bar shown; a bar gone from the series takes the read-out away.
TEST_F(KLineChartTest, TheReadOutKeepsTheFiguresOfItsBarWhileTheBarsChange)
{
    const std::string file = "user/data/cffex/day/IF1405.da2";
    auto onDisk = [&] {
        const std::string bytes = dir.Read(file);
        std::vector<KLineBar> v(bytes.size() / sizeof(KLineBar));
        std::memcpy(v.data(), bytes.data(), v.size() * sizeof(KLineBar));
        return v;
    };
    auto write = [&](const std::vector<KLineBar>& v) {
        dir.Write(file, std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(KLineBar)));
    };
    // Divisor 100 and two decimals for every instrument of the market table.
    auto price = [](int32_t raw) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", raw / 100.0);
        return std::string(text);
    };
    auto figures = [&](const KLineBar& b) {
        char date[16];
        std::snprintf(date, sizeof date, "%04d%02d%02d", BarTimeYear(b.time), BarTimeMonth(b.time), BarTimeDay(b.time));
        return std::vector<std::string>{date, price(b.open), price(b.high), price(b.low), price(b.close)};
    };
    auto shown = [](TTechForm* chart) {
        std::vector<std::string> v;
        for (int n : {11, 15, 16, 17, 14})
            v.push_back(chart->InfoLabels[n]->Caption());
        return v;
    };
    enum Change { Reload, Tick, Drop };
    struct Case {
        const char* what;
        int before, skipBefore, after, skipAfter; // days the cache holds, and older days left out
        int presses;                              // of the Left key; 0: onto the first bar shown
        Change change;
        bool nearest; // the cross-hair ends on the first bar shown, not on its own
    } cases[] = {
        {"older bars in front of a full series", 300, 100, 400, 0, 3, Reload, false},
        {"older bars in front of a short series", 60, 40, 100, 0, 3, Reload, false},
        {"a new bar after the newest of a full series", 300, 0, 301, 0, 3, Reload, false},
        {"a new bar after the newest of a short series", 60, 0, 61, 0, 3, Reload, false},
        {"a tick on the newest bar under the cross-hair", 300, 0, 300, 0, 1, Tick, false},
        {"a tick on the newest bar beside the cross-hair", 300, 0, 300, 0, 3, Tick, false},
        {"a new bar scrolls the cross-hair's bar away", 300, 0, 301, 0, 0, Reload, true},
        {"the cross-hair's bar is gone from the series", 300, 0, 300, 0, 3, Drop, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteDays("cffex", "IF1405", c.before, 390000, c.skipBefore);
        const std::vector<KLineBar> before = onDisk();
        TTechForm* chart = Open(Find("IF1405", 2300));
        ASSERT_NE(chart, nullptr);
        ASSERT_EQ(chart->slotCount, uint32_t(c.before));
        const int presses = c.presses ? c.presses : c.before - int(chart->FirstVisibleIndex());
        for (int k = 0; k < presses; ++k)
            SendMessage(chart->Handle(), WM_KEYDOWN, VK_LEFT, 0);
        ASSERT_TRUE(chart->cursorVisible);
        // The keys may step one bar further when the pointer already stood on the bar's column.
        ASSERT_GE(chart->cursorIndex, int(chart->FirstVisibleIndex()));
        ASSERT_LE(chart->cursorIndex, c.before - presses);
        const KLineBar& mine = before[size_t(chart->cursorIndex)];
        ASSERT_EQ(shown(chart), figures(mine)) << "the read-out of the bar the keys put the cursor on";
        // A drawn line on the same day stays on its day.
        TLine* line = CreateLineObject(LK_VERTICAL);
        line->SetContext(chart->LineContextFor(0));
        line->State = 1;
        line->Anchors[0] = LinePoint{0, 0, mine.time, float(mine.close / 100.0), 1};
        chart->lines[chart->lineCount++] = line;

        WriteDays("cffex", "IF1405", c.after, 390000, c.skipAfter);
        std::vector<KLineBar> after = onDisk();
        if (c.change == Tick) {
            KLineBar& newest = after.back();
            newest.close += 1234;
            newest.high = std::max(newest.high, newest.close);
            write(after);
        } else if (c.change == Drop) {
            std::erase_if(after, [&](const KLineBar& b) { return b.time == mine.time; });
            write(after);
        }
        GetDataAgent(chart->barAgent)->Reload();
        ASSERT_EQ(chart->slotCount, uint32_t(after.size()));
        if (c.change == Drop) {
            EXPECT_FALSE(chart->cursorVisible);
            EXPECT_FALSE(chart->Panel2->Visible());
            EXPECT_EQ(chart->cursorIndex, -1);
            continue;
        }
        const int first = int(chart->FirstVisibleIndex());
        const auto own = std::find_if(after.begin(), after.end(), [&](const KLineBar& b) { return b.time == mine.time; });
        ASSERT_NE(own, after.end());
        PointToPixel(line->Anchors[0], line->Context);
        if (c.nearest)
            EXPECT_LT(line->Anchors[0].x, chart->PlotRect(0).left) << "the drawn line gone left with its day";
        else
            EXPECT_EQ(chart->SlotAt(line->Anchors[0].x), own - after.begin()) << "the drawn line on its day";
        const KLineBar& expected = c.nearest ? after[size_t(first)] : *own;
        EXPECT_EQ(shown(chart), figures(expected));
        ASSERT_GE(chart->cursorIndex, 0);
        EXPECT_EQ(chart->slotTimes[size_t(chart->cursorIndex)], expected.time);
        EXPECT_EQ(chart->SlotAt(chart->crossPoint.x), chart->cursorIndex) << "the cross-hair drawn on it";
    }
}

TEST_F(KLineChartTest, TitlesFollowTheCursorAndNameParameterLines)
{
    WriteDays("cffex", "IF1405", 80, 390000);
    auto* custom = new CKtIndex;
    std::strcpy(custom->name, "MAX");
    CKtIndexParam n{};
    std::strcpy(n.name, "N");
    n.min = 1;
    n.max = 100;
    n.defaultValue = n.value = 5;
    n.step = 1;
    custom->AddParam(n);
    ASSERT_TRUE(custom->Compile("MA_N_:MA(CLOSE,N);", true));
    auto* group = new CKtIndexGroup("test");
    group->AddIndex(custom);
    GetKtIndexManager().AddGroup(group);
    TTechForm* chart = Open(Find("IF1405", 2300), [](MVCDATA_16& d) {
        d.GraphCount = 2;
        std::strcpy(d.Graphs[1], "MAX");
    });
    ASSERT_NE(chart, nullptr);
    ASSERT_STREQ(chart->areaIndex[1]->name, "MAX");
    HDC dc = GetDC(chart->Handle());
    chart->cursorIndex = -1;
    chart->DrawIndicatorTitles(dc, false);
    const int lastRight = chart->areaIndex[1]->titleRect[2];
    chart->cursorIndex = 0; // the first bar: the average has one value less digits
    chart->DrawIndicatorTitles(dc, false);
    ReleaseDC(chart->Handle(), dc);
    EXPECT_EQ(chart->areaIndex[1]->titleRect[0], chart->areaIndex[1]->titleRect[0]);
    EXPECT_GT(lastRight, chart->areaIndex[1]->titleRect[0]);
    SaveScreenshot(page->Handle(), "kline-titles");
}

// clrfont.ini's KLineMode: any value but 0 draws rising bodies as outlines,
// a negative one too.
TEST_F(KLineChartTest, AnyKLineModeButZeroDrawsRisingCandlesHollow)
{
    WriteDays("cffex", "IF1405", 80, 390000);
    const int32_t saved = KLineMode;
    for (const auto& [mode, hollow] : {std::pair{"0", false}, std::pair{"1", true}, std::pair{"2", true},
                                       std::pair{"-1", true}, std::pair{"-7", true}}) {
        WritePrivateProfileString("Parameter", "KLineMode", mode, "..\\cfg\\clrfont.ini");
        ConfigureMgr::Instance()->ClearCaches();
        KLineMode = -1;   // as the program starts
        ASSERT_NE(Open(Find("IF1405", 2300)), nullptr);
        EXPECT_EQ(HollowCandles(), hollow) << "KLineMode=" << mode;
        page.reset();
    }
    KLineMode = saved;
}

// An indicator that reads another contract shows that contract's closes from
// the series the charts share, at each bar its own bar or the one before, and
// the chart lets that series go when it closes.
TEST_F(KLineChartTest, AnIndicatorReadingAnotherContractShowsItsClosesAndLetsItsSeriesGo)
{
    WriteDays("cffex", "IF1405", 80, 390000);
    WriteDays("cffex", "IF1406", 50, 420000, 20);   // from the 21st day on
    const std::string file = dir.Read("user/data/cffex/day/IF1406.da2");
    std::vector<KLineBar> other(file.size() / sizeof(KLineBar));
    std::memcpy(other.data(), file.data(), other.size() * sizeof(KLineBar));
    auto* spread = new CKtIndex;
    std::strcpy(spread->name, "SPREAD");
    ASSERT_TRUE(spread->Compile("NEXT:\"IF1406$CLOSE\";SPREAD:NEXT-CLOSE;", true)) << GbkToUtf8(spread->errorText);
    auto* group = new CKtIndexGroup("test");
    group->AddIndex(spread);
    GetKtIndexManager().AddGroup(group);
    TTechForm* chart = Open(Find("IF1405", 2300), [](MVCDATA_16& d) {
        d.GraphCount = 2;
        std::strcpy(d.Graphs[1], "SPREAD");
    });
    ASSERT_NE(chart, nullptr);
    ASSERT_STREQ(chart->areaIndex[1]->name, "SPREAD");
    const CKtIndex& shown = *chart->areaIndex[1];
    ASSERT_EQ(chart->barCount, 80u);
    size_t seen = 0;
    for (uint32_t t = 0; t < chart->barCount; ++t) {
        const uint32_t time = chart->bars[t].time;
        double expected = 0;   // before the other contract's first bar
        for (const KLineBar& b : other)
            if (b.time <= time)
                expected = b.close / 100.0;
        seen += expected != 0;
        EXPECT_DOUBLE_EQ(shown.lines->GetValue(t), expected) << "bar " << t;
        EXPECT_DOUBLE_EQ(shown.lines->next->GetValue(t), expected - chart->bars[t].close / 100.0) << "bar " << t;
    }
    EXPECT_EQ(seen, 60u);
    SaveScreenshot(page->Handle(), "kline-other-contract");
    const int handle = shown.lines->expression->GetReference(0)->dataHandle;
    ASSERT_NE(GetDataAgent(handle), nullptr);
    EXPECT_TRUE(GetDataAgent(handle)->IsActive());
    EXPECT_EQ(GetDataAgent(handle)->instrument.index, Find("IF1406", 2300).index);
    page.reset();
    EXPECT_FALSE(GetDataAgent(handle)->IsActive());
}

// Moving the cross-hair takes its value box away without taking a drawn line
// under it along.
TEST_F(KLineChartTest, ErasingTheValueBoxKeepsTheDrawnLineUnderIt)
{
    WriteDays("cffex", "IF1405", 80, 390000);
    TTechForm* chart = Open(Find("IF1405", 2300));
    ASSERT_NE(chart, nullptr);
    const COLORREF ink = RGB(255, 0, 255);
    TLine* line = CreateLineObject(LK_HORIZONTAL);
    line->SetContext(chart->LineContextFor(0));
    line->State = 1;
    line->Color = ink;
    const float middle = float((chart->areaMin[0] + chart->areaMax[0]) / 2);
    line->Anchors[0] = LinePoint{0, 0, chart->slotTimes[40], middle, 1};
    chart->lines[chart->lineCount++] = line;
    chart->UpdateLineFrames();
    PointToPixel(line->Anchors[0], line->Context);
    const int lineY = line->Anchors[0].y;
    chart->FormPaint(nullptr);
    HDC dc = GetDC(chart->Handle());
    const RECT plot = chart->PlotRect(0);
    ASSERT_EQ(GetPixel(dc, plot.right - 6, lineY) & 0xFFFFFF, ink) << "the line runs across the plot";
    chart->cursorVisible = true;
    chart->crossPoint = POINT{plot.left + 20, lineY + 5}; // the box hangs over the line
    chart->DrawCursorLabels(false, nullptr);
    const RECT box = chart->valueLabelRect;
    ASSERT_TRUE(box.top < lineY && lineY < box.bottom);
    const int x = (box.left + box.right) / 2;
    ASSERT_NE(GetPixel(dc, x, lineY) & 0xFFFFFF, ink) << "the box covers the line";
    chart->DrawCursorLabels(true, nullptr);
    EXPECT_EQ(GetPixel(dc, x, lineY) & 0xFFFFFF, ink);
    ReleaseDC(chart->Handle(), dc);
    SaveScreenshot(page->Handle(), "kline-value-box-erased");
}

TEST_F(KLineChartTest, PositionAndOrderMarksShowOnTheMainAreaUnlessSwitchedOff)
{
    WriteDays("cffex", "IF1405", 80, 390000);
    TTechForm* chart = Open(Find("IF1405", 2300));
    ASSERT_NE(chart, nullptr);
    const RECT plot = chart->PlotRect(0);
    auto marked = [&](bool stale = false) {
        if (stale)
            chart->drawFlags |= DRAW_NEEDS_RENDER; // the next paint renders first
        else
            chart->RenderChart();
        chart->FormPaint(nullptr);
        HDC dc = GetDC(chart->Handle());
        int found = 0;
        for (int y = plot.top; y < plot.bottom; ++y)
            found += (GetPixel(dc, plot.right - 4, y) & 0xFFFFFF) == SchemeColor(45);
        ReleaseDC(chart->Handle(), dc);
        return found;
    };
    const int without = marked();
    const double middle = (chart->areaMin[0] + chart->areaMax[0]) / 2;
    chart->positionMarks[0].volume = 2;
    chart->positionMarks[0].side = '0';
    chart->positionMarks[0].multiplier = 300;
    chart->positionMarks[0].price = int32_t(middle * 1000);
    EXPECT_GE(marked(), without + 2) << "a two-pixel position line across the main area";
    SaveScreenshot(page->Handle(), "kline-position");
    chart->Attr.Property |= 0x4000;
    EXPECT_EQ(marked(), without);
    chart->Attr.Property &= ~0x4000u;
    EXPECT_GE(marked(true), without + 2) << "a paint of a stale chart renders it first";
}

TEST_F(KLineChartTest, TheExRightsTipStaysWithinThreePixelsAndGoesWithTheDataWindow)
{
    WriteDays("sh", "600000", 120, 2000, 0, 0, 80);
    TTechForm* chart = Open(Find("600000", 1000));
    ASSERT_NE(chart, nullptr);
    chart->weights = {Weight(chart->bars[80].time, 100000)};
    chart->SetExRightsState(1);
    const int x = chart->SlotCentre(80), y = chart->areaRect[0].bottom - 5;
    auto hover = [&] {
        chart->FormMouseMove(chart, TShiftState(), x, y);
        SendMessage(chart->Handle(), WM_MOUSEHOVER, 0, MAKELPARAM(x, y));
        ASSERT_EQ(chart->tipPoint.x, x) << "the mark's tip is shown";
    };
    hover();
    chart->FormMouseMove(chart, TShiftState(), x + 3, y - 3);
    EXPECT_EQ(chart->tipPoint.x, x) << "a small wobble keeps the tip";
    chart->FormMouseMove(chart, TShiftState(), x, y + 4);
    EXPECT_EQ(chart->tipPoint.x, -1);
    hover();
    chart->ShowDataWindow(true);
    chart->FormMouseMove(chart, TShiftState(), x, y);
    EXPECT_EQ(chart->tipPoint.x, -1) << "the data window hides the tip";
    chart->ShowDataWindow(false);
}

TEST_F(KLineChartTest, APaneSavedWithItsDataWindowOpensWithItInTheSchemeColours)
{
    WriteDays("cffex", "IF1405", 80, 390000);
    TTechForm* chart = Open(Find("IF1405", 2300), {}, 0, 2);
    ASSERT_NE(chart, nullptr);
    ASSERT_TRUE(chart->DataWindowShown());
    EXPECT_EQ(chart->DrawGrid1->RowCount(), 81) << "a row per bar under the heading";
    EXPECT_EQ(chart->DrawGrid1->Row(), 80) << "the newest bar is selected";
    EXPECT_EQ(COLORREF(chart->DrawGrid1->Color()) & 0xFFFFFF, SchemeColor(1));
    EXPECT_EQ(COLORREF(chart->DrawGrid1->FixedColor) & 0xFFFFFF, SchemeColor(34));
    SaveScreenshot(page->Handle(), "kline-data-window");
}

} // namespace

namespace {

// Intraday times read in the selected reference zone (New York here, the
// exchange at +8); day bars are dates and keep them.
TEST_F(KLineChartTest, TheBarInformationShowsIntradayTimesInTheReferenceZone)
{
    WriteDays("cffex", "IF1405", 40, 390000);
    TTechForm* chart = Open(Find("IF1405", 2300));
    ASSERT_NE(chart, nullptr);
    const uint8_t market = chart->Attr.Instrument.market;
    const NewYorkReference newYork(dir, market);
    chart->Panel2->Show();
    chart->cursorIndex = 1;  // 2023-01-03, stored at 00:00
    chart->UpdateBarInfoPanel();
    EXPECT_EQ(chart->InfoLabels[11]->Caption(), "20230103") << "a day stays its date";
    chart->cycle = 1;
    chart->UpdateBarInfoPanel();
    EXPECT_EQ(chart->InfoLabels[11]->Caption(), "01021100") << "13 hours behind the exchange";
    chart->cycle = 8;
}

}  // namespace

namespace {

TEST_F(KLineChartTest, TheBarInformationColoursItsValuesAndTodaysBarTakesTheLivePrice)
{
    WriteDays("cffex", "IF1405", 40, 390000);
    TTechForm* chart = Open(Find("IF1405", 2300));
    ASSERT_NE(chart, nullptr);
    chart->Panel2->Show();
    int rising = 1;
    while (rising < 38 && chart->bars[size_t(rising)].close <= chart->bars[size_t(rising) - 1].close)
        ++rising;
    chart->cursorIndex = rising;
    chart->UpdateBarInfoPanel();
    EXPECT_EQ(COLORREF(chart->InfoLabels[12]->Font()->Color()), SchemeColor(21)) << "the change of a rising bar";
    EXPECT_EQ(COLORREF(chart->InfoLabels[13]->Font()->Color()), SchemeColor(21));
    EXPECT_EQ(COLORREF(chart->InfoLabels[18]->Font()->Color()), SchemeColor(33)) << "volume";
    EXPECT_EQ(COLORREF(chart->InfoLabels[19]->Font()->Color()), SchemeColor(33)) << "open interest";

    // The newest bar is today's: the change runs from the instrument's reference to the live price.
    TMarketData& m = *Markets[chart->Attr.Instrument.market];
    const CTimeFields keptDay = m.openingDate;
    RealQuoteRecord& q = m.quotes[chart->Attr.Instrument.index];
    const RealQuoteRecord kept = q;
    m.openingDate.FromBarTime(chart->bars[39].time);
    q.prevClose = q.prevSettlement = 380000;
    q.last = 381500;
    chart->cursorIndex = 39;
    chart->UpdateBarInfoPanel();
    EXPECT_EQ(chart->InfoLabels[12]->Caption(), "+15.00") << "3815 - 3800";
    EXPECT_EQ(chart->InfoLabels[13]->Caption(), "+0.39%");
    q = kept;
    m.openingDate = keptDay;
}

// The window shows the chart's bitmap as it is, so the active sub-chart's
// axis frame lives in the bitmap: moved without a repaint, it must leave what
// a whole repaint with that sub-chart active draws, with or without the
// information panel beside the chart.
TEST_F(KLineChartTest, TheActiveAreaFrameMovesAsAWholeRepaintDrawsIt)
{
    WriteDays("cffex", "IF1405", 260, 390000);
    auto windowPixels = [](TTechForm* chart) {
        HDC dc = GetDC(chart->Handle());
        std::vector<uint32_t> out = DcPixels(dc, chart->ClientWidth(), chart->ClientHeight());
        ReleaseDC(chart->Handle(), dc);
        return out;
    };
    for (const bool panel : {false, true}) {
        SCOPED_TRACE(panel ? "information panel shown" : "chart alone");
        TTechForm* chart = Open(Find("IF1405", 2300));
        ASSERT_NE(chart, nullptr);
        if (panel) {
            chart->Panel1->SetVisible(true);
            chart->FormResize(nullptr);
            GuiTest::DrawPending(chart->Handle());
        }
        ASSERT_EQ(chart->activeArea, 2);
        for (const int area : {1, 2}) {
            SCOPED_TRACE(area);
            // As a click on the sub-chart does: the frame moves, nothing is drawn anew.
            chart->activeArea = area;
            chart->RefreshChart(true);
            const std::vector<uint32_t> moved = windowPixels(chart);
            chart->RenderChart();
            chart->RefreshChart(true);
            EXPECT_EQ(moved, windowPixels(chart));
        }
    }
}

// The form's background erase is left out under the chart, which the repaint
// copies whole: whatever the window held, the repaint shows what a full
// erase and repaint would, with or without bars, while loading, with the
// information panel on either side, and at any size.
TEST_F(KLineChartTest, ARepaintShowsTheSamePixelsWhateverTheWindowHeldBefore)
{
    WriteDays("cffex", "IF1405", 260, 390000);
    struct Case {
        const char* name;
        const char* code;
        uint32_t property;  // 4: the information panel on the left
        bool panel;
    } cases[] = {
        {"bars", "IF1405", 0, false},
        {"no bars", "IF1406", 0, false},
        {"panel on the right", "IF1405", 0, true},
        {"panel on the left", "IF1405", 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTechForm* chart = Open(Find(c.code, 2300), {}, c.property);
        ASSERT_NE(chart, nullptr);
        if (c.panel) {
            chart->Panel1->SetVisible(true);
            chart->FormResize(nullptr);
            GuiTest::DrawPending(chart->Handle());
        }
        EXPECT_TRUE(PaintsTheSameOverAnyBackground(chart)) << "as opened";
        chart->SetLoadProgress(40);
        EXPECT_TRUE(PaintsTheSameOverAnyBackground(chart)) << "loading";
        chart->SetLoadProgress(100);
        // Narrower than the panel, a point, nothing, and back.
        for (const SIZE size : {SIZE{300, 200}, SIZE{90, 400}, SIZE{2, 2}, SIZE{0, 0}, SIZE{640, 480}}) {
            chart->SetBounds(0, 0, size.cx, size.cy);
            GuiTest::DrawPending(chart->Handle());
            EXPECT_TRUE(PaintsTheSameOverAnyBackground(chart)) << size.cx << "x" << size.cy;
        }
    }
}

namespace {

// The pixels of the chart's bitmap, row by row, without the window's own
// columns beyond it.
std::vector<uint32_t> FramePixels(const EDibBitmap& f)
{
    std::vector<uint32_t> out(size_t(f.m_width) * size_t(f.m_height));
    for (int y = 0; f.m_bits && y < f.m_height; ++y)
        std::memcpy(&out[size_t(y) * size_t(f.m_width)], f.TopRow() + y * f.DownStep(), size_t(f.m_width) * 4);
    return out;
}

void FillFrame(EDibBitmap& f, const std::vector<uint32_t>& pixels)
{
    for (int y = 0; f.m_bits && y < f.m_height; ++y)
        std::memcpy(f.TopRow() + y * f.DownStep(), &pixels[size_t(y) * size_t(f.m_width)], size_t(f.m_width) * 4);
}

std::string FirstDifference(const EDibBitmap& f, const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i])
            return std::to_string(i % size_t(f.m_width)) + "," + std::to_string(i / size_t(f.m_width));
    return a.size() == b.size() ? "none" : "size";
}

} // namespace

// A render paints every pixel of its bitmap: whatever the bitmap held (a loud
// colour, the chart's own last render, another layout's) it comes out as a
// render into a cleared bitmap. Text the chart draws beside its rectangle
// (the cycle name with no axis) must not blend with itself render after
// render, nor anything be left of the panel's column.
TEST_F(KLineChartTest, ARenderPaintsTheWholeFrameWhateverTheBitmapHeld)
{
    WriteDays("cffex", "IF1405", 260, 390000);
    struct Panel {
        const char* name;
        uint32_t property;  // 4: on the left
        bool shown;
    } panels[] = {{"no panel", 0, false}, {"panel on the left", 4, true}, {"panel on the right", 0, true}};
    struct Axis {
        const char* name;
        uint32_t property;  // 0x40: on the right, 0x20: none
    } axes[] = {{"no axis", 0x20}, {"axis on the left", 0}, {"axis on the right", 0x40}};
    for (const Panel& p : panels) {
        std::vector<uint32_t> lastLayout;
        for (const Axis& a : axes) {
            SCOPED_TRACE(std::string(p.name) + ", " + a.name);
            TTechForm* chart = Open(Find("IF1405", 2300), {}, p.property | a.property);
            ASSERT_NE(chart, nullptr);
            if (p.shown) {
                chart->Panel1->SetVisible(true);
                chart->FormResize(nullptr);
                GuiTest::DrawPending(chart->Handle());
            }
            EDibBitmap& f = chart->chartBitmap;
            ASSERT_NE(f.m_bits, nullptr);
            ASSERT_EQ(f.m_pixelBytes, 4);
            const size_t pixels = size_t(f.m_width) * size_t(f.m_height);
            FillFrame(f, std::vector<uint32_t>(pixels, 0));
            chart->RenderChart();
            const std::vector<uint32_t> cleared = FramePixels(f);

            chart->RenderChart();
            chart->RenderChart();
            std::vector<uint32_t> frame = FramePixels(f);
            EXPECT_TRUE(frame == cleared) << "over itself, first at " << FirstDifference(f, frame, cleared);

            FillFrame(f, std::vector<uint32_t>(pixels, 0xFF00FF));
            chart->RenderChart();
            frame = FramePixels(f);
            EXPECT_TRUE(frame == cleared) << "over a loud colour, first at " << FirstDifference(f, frame, cleared);
            if (p.property == 4 && a.property == 0x20)
                SaveScreenshot(f.m_bitmap, "kline-frame-panel-left-no-axis");

            if (lastLayout.size() == pixels) {
                FillFrame(f, lastLayout);
                chart->RenderChart();
                frame = FramePixels(f);
                EXPECT_TRUE(frame == cleared) << "over another layout, first at "
                                              << FirstDifference(f, frame, cleared);
            }
            lastLayout = cleared;
        }
    }
}

// A bar that arrives is worked into the indicators and painted as a chart
// opened with it paints it: the same frame, byte for byte, at the narrowest
// zoom (two bars to a column) and the default one, for a bar inside the range
// shown and for one that lifts it.
TEST_F(KLineChartTest, ANewBarPaintsTheFrameOfAChartOpenedWithIt)
{
    constexpr int kDays = 400;
    struct Case {
        const char* name;
        uint32_t zoom;
        int32_t rise;  // added to the new bar's close and high
    };
    const Case cases[] = {
        {"narrowest zoom, inside the range", 0, 0},
        {"narrowest zoom, a new high", 0, 60000},
        {"default zoom, a new high", kDefaultZoomLevel, 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteDays("cffex", "IF1405", kDays, 390000);
        const std::string file = "user/data/cffex/day/IF1405.da2";
        std::string days = dir.Read(file);
        ASSERT_EQ(days.size(), kDays * sizeof(KLineBar));
        KLineBar last;
        std::memcpy(&last, days.data() + days.size() - sizeof last, sizeof last);
        last.close += c.rise;
        last.high = std::max(last.high, last.close);
        std::memcpy(days.data() + days.size() - sizeof last, &last, sizeof last);
        dir.Write(file, days);

        TTechForm* chart = Open(Find("IF1405", 2300));
        ASSERT_NE(chart, nullptr);
        ASSERT_EQ(chart->barCount, uint32_t(kDays));
        ASSERT_EQ(chart->bars[kDays - 1].close, last.close);
        const KLineBar arrived = chart->bars[kDays - 1];
        chart->SetZoomLevel(c.zoom);
        chart->RenderChart();
        auto frame = [&chart] {
            const EDibBitmap& f = chart->chartBitmap;
            return f.m_bits ? std::string(reinterpret_cast<const char*>(f.m_bits),
                                          size_t(f.m_height) * size_t(std::llabs(f.DownStep())))
                            : std::string();
        };
        const std::string opened = frame();
        ASSERT_FALSE(opened.empty());

        // A chart opened the day before, and the bar arriving.
        days.resize(days.size() - sizeof last);
        dir.Write(file, days);
        chart = Open(Find("IF1405", 2300));
        ASSERT_NE(chart, nullptr);
        ASSERT_EQ(chart->barCount, uint32_t(kDays - 1));
        chart->SetZoomLevel(c.zoom);
        chart->RenderChart();
        if (chart->bars.size() < size_t(kDays))
            chart->bars.resize(kDays);
        chart->bars[kDays - 1] = arrived;
        chart->barCount = kDays;
        chart->BuildTimeAxis();
        chart->EvaluateIndicators(nullptr, false);
        chart->RenderChart();
        EXPECT_TRUE(frame() == opened);
        if (c.zoom == 0 && c.rise) {
            chart->RefreshChart(true);
            SaveScreenshot(page->Handle(), "kline-new-bar-narrowest");
        }
    }
}

// Every shipped scheme's lines must read on its background: an indicator's
// lines take COLOR04 to COLOR11 in turn, and a new drawn line is painted with
// an XOR pen, so that it shows in COLOR35 XOR COLOR01, not in COLOR35 itself.
TEST(ShippedSchemes, DrawEveryLineApartFromTheBackground)
{
    const std::string file = std::string(KT_BUILD_DIR) + "/cfg/clrfont.ini";
    auto luminance = [](int c) {
        return ((c & 0xFF) * 299 + ((c >> 8) & 0xFF) * 587 + ((c >> 16) & 0xFF) * 114) / 1000;
    };
    auto colour = [&](const std::string& section, int entry) {
        const std::string key = "COLOR" + std::string(entry < 10 ? "0" : "") + std::to_string(entry);
        return GetPrivateProfileInt(section.c_str(), key.c_str(), -1, file.c_str());
    };
    int schemes = 0;
    for (int n = 0; n < 10; ++n) {
        const std::string section = "Color" + std::to_string(n);
        const int background = colour(section, 1);
        if (background < 0)
            continue;
        ++schemes;
        for (int entry = 4; entry <= 11; ++entry)
            EXPECT_GE(std::abs(luminance(colour(section, entry)) - luminance(background)), 60) << section << " " << entry;
        const int drawn = colour(section, 35);
        ASSERT_GE(drawn, 0) << section;
        EXPECT_GE(std::abs(luminance(drawn ^ background) - luminance(background)), 60) << section << " drawn line";
    }
    EXPECT_GE(schemes, 3);
}

}  // namespace
