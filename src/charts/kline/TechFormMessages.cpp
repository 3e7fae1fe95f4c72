// The K-line view's window messages and notices: hover tooltips, data-series
// notices, edited indicators and parameters, the zone of the statistics
// dialog, the instrument switch and the deferred recalculation each second.
#include "charts/kline/TechForm.h"
#include "charts/lines/Line.h"
#include "foundation/DisplaySettings.h"

#include "formula/KtIndexManager.h"
#include "foundation/ChartHelpers.h"
#include "foundation/EToolTip.h"
#include "foundation/UserMessages.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketLookup.h"
#include "pages/FrameServices.h"
#include "platform/Text.h"
#include "platform/VclMenus.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

bool SameInstrument(STKPTR a, STKPTR b) { return a.market == b.market && a.index == b.index; }

// The main frame's one tooltip, shared by the chart views.
std::unique_ptr<EToolTip>& SharedTip()
{
    static std::unique_ptr<EToolTip> tip;
    return tip;
}

BarTime NextMinute(BarTime t)
{
    if (BarTimeMinute(t) < 59)
        return t + 1;
    if (BarTimeHour(t) < 23)
        return (t & ~0x3Fu) + (1u << 6);
    return BarTimeNextDay(t & ~0x7FFu);
}

} // namespace

void TTechForm::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_SETCURSOR:
        if (reinterpret_cast<HWND>(m.WParam) == Handle()) {
            SetMouseMode(cursorShape);
            m.Result = 1;
            return;
        }
        break;
    case WM_PANE_PERIOD_MENU:
        PeriodMenu(int16_t(m.LParam & 0xFFFF), int16_t((m.LParam >> 16) & 0xFFFF));
        return;
    case WM_LBUTTONDBLCLK:
        if (handlersAttached_)
            ChartDoubleClick(0, uint32_t(m.LParam));
        m.Result = 0;
        return;
    case WM_RBUTTONUP:
        if (handlersAttached_) {
            ActivatePane();
            bool handled = false;
            FormContextPopup(this, POINT{int16_t(m.LParam & 0xFFFF), int16_t((m.LParam >> 16) & 0xFFFF)}, handled);
        }
        m.Result = 0;
        return;
    case WM_MOUSEHOVER:
        OnMouseHover(m);
        m.Result = 0;
        return;
    case WM_MOUSELEAVE:
        OnMouseLeave();
        m.Result = 0;
        return;
    case WM_USER_INDEX_CHANGED: {
        char name[kGraphNameSize] = {};
        if (m.WParam)
            std::strncpy(name, reinterpret_cast<const char*>(m.WParam), sizeof name - 1);
        ReloadIndicator(name);
        return;
    }
    case WM_USER_INDEX_PARAMS_CHANGED:
        OnParamsChanged(m.WParam, m.LParam);
        return;
    case WM_USER_ZONE_STATISTICS:
        OnZone(m.WParam, m.LParam);
        break;
    case WM_USER_DATA_AGENT:
        OnDataNotice(m.WParam, m.LParam);
        return;
    default: break;
    }
    TDrawView::WndProc(m);
}

int TTechForm::Notify(int kind, STKPTR instrument, int a, intptr_t b)
{
    switch (kind) {
    case NOTIFY_QUOTE: TDrawView::Notify(kind, instrument, a, b); break;
    case NOTIFY_SHOW:
        if (!SameInstrument(instrument, Attr.Instrument))
            ShowInstrument(instrument, a, b);
        break;
    case NOTIFY_TIMER:
        if (a == 3)
            DeferredCalc();
        else if (a == 0) {
            PostMessage(Handle(), WM_KEYDOWN, VK_NEXT, 0);
            PostMessage(Handle(), WM_KEYUP, VK_NEXT, 0);
        }
        break;
    case 14:
        if (SameInstrument(instrument, Attr.Instrument)) {
            RenderChart();
            RefreshChart(true);
        }
        break;
    case NOTIFY_ZOOM: {
        const WPARAM key = a == 1 ? VK_UP : VK_DOWN;
        PostMessage(Handle(), WM_KEYDOWN, key, 0);
        PostMessage(Handle(), WM_KEYUP, key, 0);
        break;
    }
    case NOTIFY_KLINE_NOTICE:
        if (SameInstrument(instrument, Attr.Instrument)) {
            LoadWeightFile(Attr.Instrument, weights, Handle());
            PrepareBars(false, false, 2);
            EvaluateIndicators(nullptr, false);
            RenderChart();
            RefreshChart(true);
            UpdateBarInfoPanel();
        }
        break;
    default: break;
    }
    return 0;
}

void TTechForm::ShowInstrument(STKPTR instrument, int listValue, intptr_t record)
{
    // The list of the pane it came from, if any (its sender held it once for
    // this view): without one PageUp and PageDown walk the block given with
    // it, never an earlier instrument's list.
    const auto* from = reinterpret_cast<const VIEW_ATTR_15*>(record);
    if (from && from->List) {
        AdoptList(from->List, from->ListIndex);
    } else {
        ReleaseStkList(list_);
    }
    Attr.Instrument = instrument;
    Attr.CurrentBlock = listValue;
    if (Active)
        Frame()->SelectOrderInstrument(instrument, 0);
    // The quote page shows the items of the new instrument's class.
    std::memset(Attr.DetailItems, 0, sizeof Attr.DetailItems);
    LoadDetailItemsOf(Attr.Instrument.ToInt(), Attr.DetailItems, false);
    LoadWeightFile(Attr.Instrument, weights, Handle());
    LoadData(0, true);
    PrepareBars(true, true, 0);
    EvaluateIndicators(&instrument, false);
    RenderChart();
    RefreshChart(true);
    ResetSidePanel();
    MsgPage->Invalidate();
    UpdateBarInfoPanel();
    if (HWND frame = Frame()->FrameWindow()) {
        SendMessage(frame, WM_USER_SHOW_IN_LINKED, 0, reinterpret_cast<LPARAM>(this));
        PostMessage(frame, WM_FRAME_RESUBSCRIBE, 0, 0);
    }
}

void TTechForm::FillPlotWithHistory()
{
    const double plot = chartRect.right - chartRect.left - (AxisShown() ? axisWidth : 0);
    const double fits = std::trunc(plot * 0.93 / SlotWidth(zoomLevel));
    if (scrollStart != -1 || barCount == 0 || barCount >= fits || barCount == historyAskedAt_)
        return;
    if (const CDataAgent* a = GetDataAgent(barAgent)) {
        historyAskedAt_ = barCount;
        a->RequestMoreKLines();
    }
}

void TTechForm::OnDataNotice(WPARAM code, LPARAM handle)
{
    if (code != AGENT_LIVE_MERGE && code != AGENT_RELOADED) {
        SetLoadProgress(uint32_t(code));
        return;
    }
    loadProgress = 100;
    const int agent = int(handle);
    // A merge comes with every push: it only marks what it changed, and the
    // frame draws the marks once from the series as they are then.
    if (agent == tickAgent || (tickAgent == -1 && agent == recentTickAgent)) {
        MarkDetailGrid(code == AGENT_RELOADED);
        return;
    }
    if (agent == recentTickAgent)
        return;
    if (agent == trendAgent) {
        if (code == AGENT_LIVE_MERGE)
            MarkQuotePage();
        else
            MsgPage->Invalidate();
        return;
    }
    if (code == AGENT_LIVE_MERGE) {
        pendingIncremental = pendingFullCalc = true;
        if (std::find(mergedSeries.begin(), mergedSeries.end(), agent) == mergedSeries.end())
            mergedSeries.push_back(agent);
        frameDraw.Ask();
        return;
    }
    // A reload calculates the series' indicators whole: a merge marked before it is in it.
    std::erase(mergedSeries, agent);
    PrepareBars(false, false, 2);
    if (agent == barAgent && code == AGENT_RELOADED)
        FillPlotWithHistory();
    if (agent == barAgent) {
        EvaluateIndicators(&Attr.Instrument, false);
        RenderChart();
        RefreshChart(true);
        UpdateBarInfoPanel();
        return;
    }
    if (const CDataAgent* a = GetDataAgent(agent)) {
        const STKPTR instrument = a->instrument;
        EvaluateIndicators(&instrument, false);
        RenderChart();
        RefreshChart(true);
    }
}

void TTechForm::DrawMarked()
{
    if (detailMarked) {
        const bool force = detailReloaded;
        detailMarked = detailReloaded = false;
        StringGrid1->Invalidate();
        FillDetailGrid(force);
        StringGrid1->Update();
        HDC dc = GetDC(Handle());
        DrawQuoteLine(dc);
        ReleaseDC(Handle(), dc);
    }
    TDrawView::DrawMarked();
    if (mergedSeries.empty())
        return;
    // The indicators step on from the bars they last saw over every bar the
    // merges since then changed or added.
    PrepareBars(false, false, 2);
    // A calculation may subscribe a series, whose notice marks again.
    std::vector<int> merged;
    merged.swap(mergedSeries);
    bool own = false;
    for (const int agent : merged) {
        if (agent == barAgent) {
            own = true;
        } else if (const CDataAgent* a = GetDataAgent(agent)) {
            const STKPTR instrument = a->instrument;
            EvaluateIndicators(&instrument, true);
        }
    }
    if (own)
        EvaluateIndicators(&Attr.Instrument, true);
    RenderChart();
    RefreshChart(true);
    if (own)
        UpdateBarInfoPanel();
}

void TTechForm::DeferredCalc()
{
    // A tick that finds nothing to calculate leaves the chart as it is.
    bool ran = false;
    if (pendingIncremental) {
        pendingIncremental = false;
        if (!overlays && areaIndex[0])
            for (CKtIndex* k = areaIndex[0]->next; k; k = k->next)
                ran |= Calc(k, false, true);
        for (int i = 1; i < areaCount; ++i)
            ran |= Calc(areaIndex[i], true, true);
    }
    if (pendingFullCalc) {
        pendingFullCalc = false;
        if (!InArbitrage() && areaIndex[0]) {
            if (areaIndex[0]->flags & INDEX_FUTURE)
                ran |= Calc(areaIndex[0], false, false);
            if (overlays) {
                for (COverlappedStock* o = overlays; o; o = o->next)
                    if (o->indicator && (o->indicator->flags & INDEX_FUTURE))
                        ran |= CalcOverlay(o, false, false);
            } else {
                for (CKtIndex* k = areaIndex[0]->next; k; k = k->next)
                    if (k->flags & INDEX_FUTURE)
                        ran |= Calc(k, false, false);
            }
        }
        for (int i = 1; i < areaCount; ++i)
            for (CKtIndex* k = areaIndex[i]; k; k = k->next)
                if (k->flags & INDEX_FUTURE)
                    ran |= Calc(k, false, false);
    }
    if (ran) {
        RenderChart();
        RefreshChart(true);
    }
}

void TTechForm::ReloadIndicator(const char* indexName)
{
    if (!indexName || !indexName[0])
        return;
    bool matched = false;
    for (int i = 0; i < areaCount; ++i) {
        CKtIndex* start = areaIndex[i];
        if (i == 0 && InArbitrage())
            start = start ? start->next : nullptr;
        for (CKtIndex* k = start; k; k = k->next) {
            if (!EqualsNoCase(k->name, indexName))
                continue;
            matched = true;
            CKtIndex* rest = k->next;
            k->next = nullptr;
            if (GetKtIndexManager().CopyIndex(indexName, k)) {
                k->LoadParamValues(cycle);
                k->next = rest;
                Calc(k, true, false);
            } else {
                DeleteChain(rest);
            }
            if (!(i == 0 && InArbitrage()))
                AssignChainColors(i);
            break;
        }
    }
    if (!InArbitrage())
        for (COverlappedStock* o = overlays; o; o = o->next) {
            if (!o->indicator || !EqualsNoCase(o->indicator->name, indexName))
                continue;
            matched = true;
            if (GetKtIndexManager().CopyIndex(indexName, o->indicator)) {
                o->indicator->LoadParamValues(cycle);
                CalcOverlay(o, false, false);
            }
        }
    if (!InArbitrage())
        ColorOverlays();
    if (matched) {
        RenderChart();
        RefreshChart(true);
    }
}

void TTechForm::OnParamsChanged(WPARAM sender, LPARAM cycleCode)
{
    const uint8_t code = uint8_t(cycleCode & 0xFF);
    if (InArbitrage() || reinterpret_cast<TTechForm*>(sender) == this || (code != 0 && code != cycle))
        return;
    for (int i = 0; i < areaCount; ++i)
        if (areaIndex[i]) {
            for (CKtIndex* k = areaIndex[i]; k; k = k->next)
                k->LoadParamValues(cycle);
            Calc(areaIndex[i], true, false);
        }
    for (COverlappedStock* o = overlays; o; o = o->next)
        if (o->indicator) {
            o->indicator->LoadParamValues(cycle);
            CalcOverlay(o, false, false);
        }
    RenderChart();
    RefreshChart(true);
}

void TTechForm::OnZone(WPARAM first, LPARAM last)
{
    if (rubberBand) {
        DrawZoneFrame(nullptr);
        rubberBand = rubberBandDrawn = false;
    }
    // The dialog posts the times themselves: it may be gone when this arrives.
    zoneSet = first && last;
    zoneStart = zoneSet ? BarTime(first) : 0;
    zoneEnd = zoneSet ? BarTime(last) : 0;
    RenderChart();
    RefreshChart(true);
    UpdateBarInfoPanel();
}

void TTechForm::OnMouseHover(TMessage& m)
{
    if (!trackHover)
        return;
    trackHover = false;
    const int x = int16_t(m.LParam & 0xFFFF), y = int16_t((m.LParam >> 16) & 0xFFFF);
    bool shown = false;
    // Clamped to the slots and bars that exist.
    if (slotCount > 0 && barCount > 0) {
        const int plotLeft = chartRect.left + AxisLeftWidth();
        const double width = SlotWidth(zoomLevel);
        const uint32_t b = FirstVisibleIndex() + (x < plotLeft ? 0 : uint32_t((x - plotLeft) / width));
        const int bottom = areaRect[0].bottom;
        if (b < slotCount && bottom - 9 < y && y <= bottom - 3) {
            const uint32_t h = uint32_t(3 / width);
            const uint32_t last = std::min(slotCount, barCount) - 1;
            const uint32_t lo = std::min(b <= h ? 0 : b - h, last);
            const uint32_t hi = std::min(b + h, last);
            BarTime from = slotTimes[lo == 0 ? 0 : lo - 1];
            BarTime to = slotTimes[hi];
            if (IsDayCycle(cycle)) {
                from &= ~0x7FFu;
                if (lo > 0)
                    from = BarTimeNextDay(from);
                to = (to & ~0x7FFu) | (23u << 6) | 59u;
            } else if (lo > 0 && MinuteTimeIsValid(from)) {
                from = NextMinute(from);
            }
            char text[1024];
            if (FormatWeightInfo(weights, text, sizeof text, from, to, codeRecord ? codeRecord->decimals : 2,
                                 codeRecord ? codeRecord->priceDivisor : 1)) {
                ShowTip(POINT{x, y}, text);
                shown = true;
            }
        }
    }
    // A drawn line under the mouse: its name and the price at the mouse height.
    if (!shown && lineEditState == 0) {
        for (int i = 0; i < lineCount && !shown; ++i) {
            TLine* line = lines[i];
            if (!line || line->Kind < LK_LINE || line->Kind > LK_BISECTDOWN || line->HitTest(POINT{x, y}) == kLineMiss)
                continue;
            const RECT& main = areaRect[0];
            const double perPrice =
                (main.bottom - 3 - main.top - KLINE_AREA_TITLE) / (areaMax[0] - areaMin[0]);
            const double value = (main.bottom - 3 - y) / perPrice + areaMin[0];
            char format[64], text[256];
            std::snprintf(format, sizeof format, u8"%%s（点击右键修改属性）\r\n%%.%if"_gbk.c_str(),
                          std::clamp(CountDecimals(areaMax[0]), 0, 4));
            std::snprintf(text, sizeof text, format, GbkLiteral(LineDisplayName(line->Kind)).c_str(), value);
            ShowTip(POINT{x, y}, text);
            shown = true;
        }
    }
    if (!shown && tipPoint.x != -1)
        HideTip();
}

EToolTip* TTechForm::SharedToolTip() { return SharedTip().get(); }

void TTechForm::ShowTip(POINT at, const char* text)
{
    tipPoint = at;
    std::unique_ptr<EToolTip>& tip = SharedTip();
    HWND parent = Frame()->FrameWindow() ? Frame()->FrameWindow() : Handle();
    // A tip whose window went with the view it was first shown on is made again.
    if (!tip || !IsWindow(tip->m_hWnd))
        tip = std::make_unique<EToolTip>(parent);
    // Below the mouse; above it where the frame ends, and left of it at the right edge.
    const SIZE size = tip->MeasureText(text);
    RECT frame{};
    ::GetWindowRect(parent, &frame);
    POINT p{at.x, at.y + 21};
    ::ClientToScreen(Handle(), &p);
    if (p.y + size.cy > frame.bottom)
        p.y -= 21 + size.cy + 22;
    if (p.x + size.cx > frame.right)
        p.x -= size.cx;
    ::ScreenToClient(parent, &p);
    p.x = std::max<LONG>(p.x, 0);
    p.y = std::max<LONG>(p.y, 0);
    tip->Show(p, text, parent);
}

void TTechForm::HideTip()
{
    if (SharedTip())
        SharedTip()->Hide();
    tipPoint = POINT{-1, -1};
}

void TTechForm::OnMouseLeave()
{
    if (!trackLeave)
        return;
    cursorShape = 0;
    if (tipPoint.x != -1)
        HideTip();
    trackLeave = false;
    mousePoint = POINT{-1, -1};
    DrawCursorLabels(true, nullptr);
    if (cursorVisible) {
        DrawCrossHair(nullptr);
        crossPoint = POINT{-1, -1};
    }
}

void TTechForm::PeriodMenu(int x, int y)
{
    HMENU menu = CreatePopupMenu();
    for (int c = 1; c < kCycleCodes; ++c)
        AppendMenu(menu, MF_STRING | (c == cycle ? UINT(MF_CHECKED) : 0), UINT_PTR(c + 1), CycleItems[c]->Caption().c_str());
    const int chosen = int(TrackPopupMenu(menu, TPM_RETURNCMD, x, y, 0, Handle(), nullptr));
    DestroyMenu(menu);
    if (chosen > 1)
        SetCycle(chosen - 1);
}
