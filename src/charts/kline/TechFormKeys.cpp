// The K-line view's keyboard: the cross-hair bar by bar and page by page,
// zoom, paging through instruments (reloaded once, on key release), the
// Delete precedence, Enter and Esc, and stepping the active sub-chart
// through the indicator list.
#include "charts/kline/TechForm.h"

#include "charts/lines/Line.h"
#include "formula/KtIndexManager.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/UserMessages.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "pages/FrameServices.h"
#include "pages/MultiViewMain.h"
#include "pages/QuoteFunctions.h"
#include "pages/ViewAttr.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint8_t kClrFont = 5;

bool NameIs(const char* a, const char* b) { return EqualsNoCase(a, b); }

TMarketData* InstrumentMarket(STKPTR p) { return p.IsValid() && p.market < MarketCount ? Markets[p.market] : nullptr; }

void PostFrame(UINT msg, WPARAM w = 0, LPARAM l = 0)
{
    if (HWND frame = Frame()->FrameWindow())
        PostMessage(frame, msg, w, l);
}

// Index of the bar with that time; -1 when none.
int FindBarByTime(const std::vector<KLineBar>& bars, uint32_t n, BarTime t)
{
    uint32_t lo = 0, hi = n;
    while (lo < hi) {
        const uint32_t mid = (lo + hi) / 2;
        if (bars[mid].time < t)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo < n && bars[lo].time == t ? int(lo) : -1;
}

// Unlinks and deletes the first selected indicator after head; false for none.
bool DeleteSelectedAfter(CKtIndex* head, char* removedName, size_t size)
{
    for (CKtIndex* prev = head; prev && prev->next; prev = prev->next) {
        CKtIndex* k = prev->next;
        if (!k->selected)
            continue;
        prev->next = k->next;
        k->next = nullptr;
        std::memcpy(removedName, k->name, strnlen(k->name, size - 1));
        delete k;
        return true;
    }
    return false;
}

} // namespace

double TTechForm::PlotWidth() const { return chartRect.right - chartRect.left - (AxisShown() ? axisWidth : 0); }

uint32_t TTechForm::FullWindowStart() const
{
    const double fit = std::trunc(PlotWidth() * 0.93 / Pitch());
    return fit >= 0 && fit < slotCount ? slotCount - uint32_t(fit) : 0;
}

void TTechForm::Redraw()
{
    RenderChart();
    RefreshChart(true);
}

void TTechForm::HandleArrowKey(WORD key, bool shift)
{
    WORD k = key;
    FormKeyDown(this, k, shift ? TShiftState(ssShift) : TShiftState());
}

void TTechForm::FormKeyDown(TObject*, WORD& key, TShiftState shift)
{
    if (DataWindowShown()) {
        // Every other key belongs to the grid.
        if (key == VK_ESCAPE) {
            ShowDataWindow(false);
        }
        return;
    }
    const WORD k = key;
    key = 0;
    const bool paging = shift.Contains(ssCtrl) || shift.Contains(ssShift);
    const bool busy = axisDragging || dragging;
    switch (k) {
    case VK_RETURN: EnterKey(); break;
    case VK_ESCAPE: EscapeKey(); break;
    case VK_PRIOR:
    case VK_NEXT: PageInstrument(k == VK_NEXT); break;
    case VK_HOME:
    case VK_END:
        if (!cursorVisible || busy || slotCount == 0)
            break;
        if (paging) {
            scrollStart = k == VK_HOME ? 0 : -1;
            Redraw();
        } else {
            JumpCursor(k == VK_END, shift);
        }
        break;
    case VK_LEFT:
    case VK_RIGHT:
        if (busy || slotCount == 0)
            break;
        if (paging)
            PageScroll(k == VK_LEFT, shift.Contains(ssCtrl));
        else
            StepCursor(k == VK_RIGHT, shift);
        break;
    case VK_UP:
        if (browseMode && Panel1->Visible())
            MoveDetailRow(VK_UP);
        else if (zoomLevel < kZoomLevels - 1 && slotCount > 0) {
            ++zoomLevel;
            Redraw();
        }
        break;
    case VK_DOWN:
        if (browseMode)
            MoveDetailRow(VK_DOWN);
        else if (zoomLevel > 0 && slotCount > 0) {
            ZoomOut();
            Redraw();
        }
        break;
    case VK_DELETE: DeleteKey(); break;
    default: break;
    }
}

void TTechForm::FormKeyUp(TObject*, WORD& key, TShiftState)
{
    const WORD k = key;
    key = 0;
    if (DataWindowShown() || (k != VK_PRIOR && k != VK_NEXT))
        return;
    LoadWeightFile(Attr.Instrument, weights, Handle());
    LoadData(0, true);
    PrepareBars(true, true, 0);
    EvaluateIndicators(nullptr, false);
    Redraw();
    ResetSidePanel();
    MsgPage->Invalidate();
    UpdateBarInfoPanel();
    if (HWND frame = Frame()->FrameWindow()) {
        SendMessage(frame, WM_USER_SHOW_IN_LINKED, 0, reinterpret_cast<LPARAM>(this));
        PostMessage(frame, WM_FRAME_RESUBSCRIBE, 0, 0);
    }
}

void TTechForm::EnterKey()
{
    const bool busy = axisDragging || dragging;
    POINT m{};
    GetCursorPos(&m);
    m = ScreenToClient(m);
    if (cursorVisible && !busy && slotCount > 0 && IsDayCycle(cycle)) {
        const int slot = SlotAt(m.x);
        if (slot >= 0 && uint32_t(slot) < slotCount)
            PostMessage(Page->Handle(), WM_PANE_SHOW_TREND, slotTimes[size_t(slot)], reinterpret_cast<LPARAM>(this));
        return;
    }
    if (!(Attr.Property & 0x200)) {
        PostMessage(Page->Handle(), WM_PANE_SHOW_REPORT, 0, reinterpret_cast<LPARAM>(this));
        return;
    }
    if (!busy && slotCount > 0)
        ChartDoubleClick(0, uint32_t(uint16_t(m.x)) | uint32_t(uint16_t(m.y)) << 16);
}

void TTechForm::SwitchCrossHairOff()
{
    cursorVisible = false;
    cursorIndex = -1;
    crossPoint = POINT{-1, -1};
    RefreshChart(true);
    DrawIndicatorTitles(nullptr, false);
}

void TTechForm::EscapeKey()
{
    if (Panel2->Visible()) {
        if (cursorVisible)
            SwitchCrossHairOff();
        Panel2->SetVisible(false);
        SetFocus();
        return;
    }
    if (overlays) {
        if (HasOverlays())
            RemoveOverlays();
        else
            EndArbitrage();
        Redraw();
        PostFrame(WM_FRAME_RESUBSCRIBE);
        return;
    }
    PostMessage(Page->Handle(), WM_PANE_BACK, 0, reinterpret_cast<LPARAM>(this));
}

void TTechForm::PageInstrument(bool next)
{
    STKPTR target;
    if (list_ && list_->count > 0) {
        listIndex_ = next ? (listIndex_ + 1) % list_->count : (listIndex_ + list_->count - 1) % list_->count;
        target = list_->items[listIndex_];
    } else {
        target = next ? NextInstrumentInBlock(uint16_t(Attr.CurrentBlock), Attr.Instrument)
                      : PrevInstrumentInBlock(uint16_t(Attr.CurrentBlock), Attr.Instrument);
        if (!target.IsValid() || (target.market == Attr.Instrument.market && target.index == Attr.Instrument.index))
            if (const TMarketData* m = InstrumentMarket(Attr.Instrument))
                target = next ? m->NextInstrument(Attr.Instrument) : m->PrevInstrument(Attr.Instrument);
    }
    if (!target.IsValid())
        return;
    Attr.Instrument = target;
    if (Active)
        Frame()->SelectOrderInstrument(target, 1);
    MsgPage->Invalidate();
    SetFocus();
}

POINT TTechForm::CursorPointOf(int slot) const
{
    POINT p{SlotCentre(uint32_t(slot)), mousePoint.y};
    const bool arbitrage = InArbitrage();
    const KLineBar* data = bars.data();
    uint32_t n = barCount;
    if (arbitrage)
        SeriesOf(overlays->klineHandle, data, n);
    const BarTime t = slotTimes[size_t(slot)];
    int bar = -1;
    if (arbitrage) {
        for (uint32_t i = 0; i < n && bar < 0; ++i)
            if (data[i].time == t)
                bar = int(i);
    } else {
        bar = FindBarByTime(bars, barCount, t);
    }
    if (bar < 0 || areaMax[0] == areaMin[0])
        return p;
    double value;
    if (arbitrage) {
        const CKtIndexVariable* line = areaIndex[0] ? areaIndex[0]->lines : nullptr;
        value = line ? line->GetValue(uint32_t(bar)) : 0;
    } else {
        const double divisor = codeRecord && codeRecord->priceDivisor ? codeRecord->priceDivisor : 1;
        value = bars[size_t(bar)].close / divisor;
    }
    const RECT& a = areaRect[0];
    p.y = a.bottom - int(std::floor((value - areaMin[0]) * (a.bottom - (a.top + KLINE_AREA_TITLE + 3)) /
                                    (areaMax[0] - areaMin[0]))) -
          3;
    return p;
}

void TTechForm::MoveCursorTo(POINT p, TShiftState shift)
{
    if (cursorShape == 0)
        cursorShape = 8;
    cursorIndex = -1;
    const POINT screen = ClientToScreen(p);
    SetCursorPos(screen.x, screen.y);
    FormMouseMove(nullptr, shift, p.x, p.y);
}

void TTechForm::JumpCursor(bool toEnd, TShiftState shift)
{
    const uint32_t first = FirstVisibleIndex();
    const uint32_t v = uint32_t(std::max(0.0, std::trunc(PlotWidth() / Pitch())));
    const int c = toEnd ? int(std::min(first + v, slotCount)) - 1 : int(first);
    if (c < 0)
        return;
    MoveCursorTo(CursorPointOf(c), shift);
}

void TTechForm::PageScroll(bool left, bool ctrl)
{
    const uint32_t fmax = FullWindowStart();
    if (scrollStart == -1)
        scrollStart = int(fmax);
    const int v = int(std::max(0.0, std::trunc(PlotWidth() / Pitch())));
    const int d = ctrl ? (v < 7 ? 1 : v - 5) : (v < 3 ? 1 : v / 2);
    if (left) {
        if (scrollStart < d) {
            PrepareBars(false, false, 1);
            EvaluateIndicators(nullptr, false);
        }
        scrollStart = uint32_t(scrollStart) >= slotCount ? -1 : std::max(scrollStart - d, 0);
    } else {
        scrollStart += d;
        if (uint32_t(scrollStart) >= fmax)
            scrollStart = -1;
    }
    Redraw();
}

void TTechForm::StepCursor(bool right, TShiftState shift)
{
    const int n = int(slotCount);
    int c = cursorIndex;
    if (!right && c == 0)
        return;
    if (right && c == n - 1) {
        if (scrollStart == -1)
            return;
        scrollStart = -1;
        Redraw();
    }
    bool scrolled = false;
    if (!(right && c == n - 1)) {
        const int first = int(FirstVisibleIndex());
        const int v = int(std::max(0.0, std::trunc(PlotWidth() / Pitch())));
        if (c == -1 || c < first || c >= first + v) {
            c = std::min(first + v - 1, n - 1);
        } else {
            c += right ? 1 : -1;
            if (c < first) {
                scrollStart = c;
                scrolled = true;
            } else if (c >= first + v) {
                scrollStart = c + 1 - v;
                scrolled = true;
            }
            if (scrolled)
                Redraw();
        }
    }
    POINT p = CursorPointOf(c);
    // Several bars share a column at small zoom levels: move a pixel, and a
    // bar more when the column still shows the same one.
    if (!scrolled && p.x == mousePoint.x) {
        const int step = right ? 1 : -1;
        int next = SlotAt(p.x + step);
        next = next < 0 ? n - 1 : std::min(next, n - 1);
        if (next == c)
            next = std::clamp(c + step, 0, n - 1);
        c = next;
        p = CursorPointOf(c);
    }
    if (!cursorVisible)
        ChartDoubleClick(0, uint32_t(uint16_t(p.x)) | uint32_t(uint16_t(p.y)) << 16);
    MoveCursorTo(p, shift);
}

void TTechForm::ZoomOut()
{
    --zoomLevel;
    const double m = std::trunc(PlotWidth() * 0.93 / Pitch());
    if (slotCount < m) {
        PrepareBars(false, true, 1);
        EvaluateIndicators(nullptr, false);
    }
    if (scrollStart != -1 && scrollStart >= std::max(0, int(slotCount) - int(m)))
        scrollStart = -1;
}

// ---- Delete -------------------------------------------------------------------------------

bool TTechForm::DeleteSelectedOverlay()
{
    for (COverlappedStock** link = &overlays; *link; link = &(*link)->next) {
        COverlappedStock* o = *link;
        if (!o->indicator || !o->indicator->selected)
            continue;
        *link = o->next;
        o->next = nullptr;
        o->ReleaseData(Handle());
        delete o;
        ColorOverlays();
        uint32_t kept;
        bool have;
        KeepFirstVisibleTime(kept, have);
        BuildTimeAxis();
        scrollStart = cursorIndex = -1;
        RestoreFirstVisibleTime(kept, have);
        PostFrame(WM_FRAME_RESUBSCRIBE);
        return true;
    }
    return false;
}

bool TTechForm::DeleteChainedIndicator(int area)
{
    char name[kGraphNameSize] = {};
    if (!DeleteSelectedAfter(areaIndex[area], name, sizeof name))
        return false;
    if (area == 0 && NameIs(name, "MA") && NameIs(areaIndex[0]->name, "K")) {
        MaOnK = 0;
        ConfigureMgr::Instance()->WriteInt(kClrFont, "Parameter", "MaOnK", 0);
    }
    AssignChainColors(area);
    return true;
}

bool TTechForm::DeleteSubChart(int e)
{
    if (!areaIndex[e] || !areaIndex[e]->selected)
        return false;
    if (ShowBox(nullptr, GbkLiteral(u8"删除副图？  "), u8"确认", MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    DeleteAreaLines(e);
    DeleteChain(areaIndex[e]);
    areaIndex[e] = nullptr;
    const int height = areaRect[e].bottom - areaRect[e].top;
    areaRect[0].bottom += height;
    for (int i = 1; i < e; ++i) {
        areaRect[i].top += height;
        areaRect[i].bottom += height;
    }
    for (int i = e; i < areaCount - 1; ++i) {
        areaRect[i] = areaRect[i + 1];
        areaMin[i] = areaMin[i + 1];
        areaMax[i] = areaMax[i + 1];
        areaIndex[i] = areaIndex[i + 1];
        std::memcpy(Attr.Graphs[i], Attr.Graphs[i + 1], sizeof Attr.Graphs[i]);
    }
    areaIndex[areaCount - 1] = nullptr;
    std::memset(Attr.Graphs[areaCount - 1], 0, sizeof Attr.Graphs[areaCount - 1]);
    --areaCount;
    Attr.GraphCount = areaCount;
    activeArea = std::min(activeArea, areaCount - 1);
    SharesFromRects();
    AreaItems[areaCount - 1]->SetChecked(true);
    // Saved once the areas have moved up, so the lines below keep the name
    // of the indicator they are drawn on.
    SaveDrawnLines(*this);
    return true;
}

void TTechForm::DeleteKey()
{
    // A line is taken while its body is held or the mouse rests on an anchor;
    // resting on its body leaves the key to what is selected.
    if ((cursorShape == 3 || cursorShape == 6) && lineCount > 0) {
        for (int i = 0; i < lineCount; ++i) {
            if (lines[i]->HitTest(mousePoint) == kLineMiss)
                continue;
            DeleteLine(i);
            SaveDrawnLines(*this);
            lineEditState = 0;
            SetMouseMode(0);
            RefreshChart(true);
            return;
        }
    }
    bool removed = false;
    CKtIndex* main = areaIndex[0];
    if (HasOverlays()) {
        removed = DeleteSelectedOverlay();
    } else if (InArbitrage() && main && main->selected) {
        EndArbitrage();
        PostFrame(WM_FRAME_RESUBSCRIBE);
        removed = true;
    }
    if (!removed && !(main && main->selected)) {
        removed = main && DeleteChainedIndicator(0);
        for (int e = 1; !removed && e < areaCount; ++e)
            removed = DeleteChainedIndicator(e) || DeleteSubChart(e);
    }
    if (!removed)
        return;
    RenderChart();
    RefreshChart(true);
}

// ---- previous and next indicator ---------------------------------------------------------

namespace {

// The indicators a sub-chart may show, in the manager's order.
template <class Visit>
void ForEachSubChartIndicator(Visit visit)
{
    for (CKtIndexGroup* g = GetKtIndexManager().groups; g; g = g->next)
        for (CKtIndex* k = g->first; k; k = k->next) {
            const uint32_t placement = k->flags & INDEX_PLACEMENT_MASK;
            if (placement == 1 || placement == 2)
                continue;
            if (!visit(k))
                return;
        }
}

} // namespace

void TTechForm::SelectPrevIndicator()
{
    if (areaCount < 2 || !areaIndex[activeArea])
        return;
    const std::string current = areaIndex[activeArea]->name;
    std::string before, last;
    bool found = false;
    ForEachSubChartIndicator([&](CKtIndex* k) {
        if (!found && NameIs(k->name, current.c_str()))
            found = true;
        else if (!found)
            before = k->name;
        last = k->name;
        return true;
    });
    const std::string& pick = found && !before.empty() ? before : last;
    if (!pick.empty())
        SelectIndicator(pick.c_str(), true);
}

void TTechForm::SelectNextIndicator()
{
    if (areaCount < 2 || !areaIndex[activeArea])
        return;
    const std::string current = areaIndex[activeArea]->name;
    std::string first, after;
    bool found = false;
    ForEachSubChartIndicator([&](CKtIndex* k) {
        const bool same = NameIs(k->name, current.c_str());
        if (first.empty() && !same)
            first = k->name;
        if (found && !same) {
            after = k->name;
            return false;
        }
        found = found || same;
        return true;
    });
    if (!found)
        return;
    const std::string& pick = after.empty() ? first : after;
    if (!pick.empty())
        SelectIndicator(pick.c_str(), true);
}
