// The K-line view's mouse: which object a press means, the mouse mode that
// picks the cursor, the time-axis and separator drags, zone selection with
// its zoom and statistics, the cross-hair and one-area maximisation, and the
// quick-overlay menu.
#include "charts/kline/TechForm.h"

#include "charts/base/QuickOverlayMenu.h"
#include "charts/dialogs/ZoneStatDlg.h"
#include "charts/lines/Line.h"
#include "charts/lines/LineToolHost.h"
#include "controls/FormLayout.h"
#include "foundation/TimeZoneMgr.h"
#include "foundation/UserMessages.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "pages/FrameServices.h"
#include "pages/MultiViewMain.h"
#include "platform/Text.h"
#include "platform/VclMenus.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Fewest rows a separator drag leaves to the area on either side of it; SeparatorRows applies it
// to both.
constexpr int kMinAreaRows = 32;

// Counts the right and bottom edges as inside, unlike the half-open tests used for the areas.
bool InsideInclusive(const RECT& r, int x, int y) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

// ClipCursor works in screen coordinates, so both client corners are converted first. The pointer
// stays confined after this returns; EndSeparatorDrag and EndZone release it.
void ClipTo(TControl* view, RECT r)
{
    const POINT a = view->ClientToScreen(POINT{r.left, r.top});
    const POINT b = view->ClientToScreen(POINT{r.right, r.bottom});
    const RECT screen{a.x, a.y, b.x, b.y};
    ClipCursor(&screen);
}

} // namespace

// ---- geometry -------------------------------------------------------------------------

int TTechForm::AreaAt(int x, int y) const
{
    // The test is half-open, so a row shared by two rectangles belongs to the lower one: with
    // areas 0..300 and 300..400, y = 300 gives area 1. A point outside them all gives -1, which
    // callers must handle before indexing.
    for (int i = 0; i < areaCount; ++i) {
        const RECT& r = areaRect[i];
        if (r.left <= x && x < r.right && r.top <= y && y < r.bottom)
            return i;
    }
    return -1;
}

bool TTechForm::InTimeStrip(int x, int y) const
{
    return y >= chartRect.bottom - KLINE_TIME_STRIP && y < chartRect.bottom &&
           x >= chartRect.left + AxisLeftWidth() && x < chartRect.right - AxisRightWidth();
}

// The grab band is three rows high: the last row of the upper area and the first two of the lower.
// For a boundary at 300 that is 299, 300 and 301. The top of the first area and the bottom of the
// last are not separators.
bool TTechForm::OnSeparator(int area, int x, int y) const
{
    if (area < 0 || x < chartRect.left + AxisLeftWidth() || x >= chartRect.right - AxisRightWidth())
        return false;
    const RECT& r = areaRect[area];
    return (area > 0 && y < r.top + 2) || (area < areaCount - 1 && y >= r.bottom - 1);
}

void TTechForm::SetMouseMode(int mode)
{
    // The mode is stored as given and clamped only for the table lookup. FormMouseMove reads it
    // back to decide whether lines may be hovered.
    cursorShape = mode;
    static const LPCSTR kShapes[] = {IDC_ARROW, "IDC_CROSS", "IDC_HAND", "IDC_HAND2", IDC_SIZENS,
                                     "IDC_RUBBER", "IDC_DRAG", IDC_SIZEWE, MAKEINTRESOURCE(32641)};
    ::SetCursor(LoadCursor(nullptr, kShapes[std::clamp(mode, 0, 8)]));
}

// Rows the dragged separator may take, both ends included; left and right are unused. Needs
// dragging >= 1, the index of the area below the separator. Areas 0..200 and 200..300 give
// 32..268. When the pair is too low for two minimum heights, the range shrinks to its top row, so
// the bounds stay ordered for std::clamp.
RECT TTechForm::SeparatorRows() const
{
    const RECT& upper = areaRect[dragging - 1];
    const RECT& lower = areaRect[dragging];
    const int top = upper.top + kMinAreaRows;
    return RECT{0, top, 0, std::max<int>(lower.bottom - kMinAreaRows, top)};
}

// ---- press ------------------------------------------------------------------------------

void TTechForm::FormMouseDown(TObject*, TMouseButton button, TShiftState shift, int x, int y)
{
    if (shift.Contains(ssDouble) || DataWindowShown())
        return; // the double click has its own message
    // Comes before the button is looked at, so a press of another button also activates the pane.
    ActivatePane();
    const bool left = button == mbLeft;
    if (left && InsideInclusive(overlayLinkRect, x, y)) {
        QuickOverlayMenu();
        return;
    }
    if (left && InsideInclusive(optionsLinkRect, x, y)) {
        // Posted, so the page handles it after this mouse message has returned.
        PostMessage(Page->Handle(), WM_PANE_SHOW_TSTYLE, 0, reinterpret_cast<LPARAM>(this));
        return;
    }
    if (!left)
        return;
    if (InTimeStrip(x, y) && slotCount > 0) {
        // During an axis drag crossPoint is the anchor that DragTimeAxis measures from, not a
        // cross-hair position.
        crossPoint = POINT{x, y};
        axisDragging = true;
        return;
    }
    const int area = AreaAt(x, y);
    if (area < 0)
        return;
    if (OnSeparator(area, x, y)) {
        // The drag line is about to take over crossPoint, so the cross-hair has to go first.
        // EndSeparatorDrag brings it back.
        if (cursorVisible) {
            SwitchCrossHairOff();
            DrawIndicatorTitles(nullptr, true);
        }
        // Both sides of a boundary give the same value, the area below it: the top rows of area 2
        // and the bottom row of area 1 both give 2. Zero can therefore stand for no drag.
        dragging = y < areaRect[area].top + 2 ? area : area + 1;
        const RECT rows = SeparatorRows();
        // A clip rectangle excludes its bottom edge, while the last row from SeparatorRows is
        // allowed, hence the extra one.
        ClipTo(this, RECT{chartRect.left + AxisLeftWidth(), rows.top, chartRect.right - AxisRightWidth(), rows.bottom + 1});
        crossPoint = POINT{x, y};
        DrawDragLine(nullptr);
        return;
    }
    // Drawn lines get the press first; one they take neither changes the indicator selection nor
    // starts a zone.
    if (LinePress(area, x, y))
        return;
    SelectAt(area, x, y);
}

void TTechForm::ActivateArea(int area)
{
    // The main area never becomes the active one here, so a press in it leaves the current lower
    // area active.
    if (area == activeArea || area == 0)
        return;
    activeArea = area;
    RefreshChart(true);
}

// Drops the old selection, selects at most one indicator under the point, and starts a zone if the
// press is below the title strip. The zone starts whether or not an indicator was hit.
void TTechForm::SelectAt(int area, int x, int y)
{
    ActivateArea(area);
    const RECT plot = PlotRect(area);
    if (area > 0 && AxisShown() && (x < plot.left || x >= plot.right))
        return; // a press on the axis column only activates the area
    bool hadSelection = false;
    for (COverlappedStock* o = overlays; o; o = o->next)
        if (o->indicator) {
            hadSelection |= o->indicator->selected != 0;
            o->indicator->selected = 0;
        }
    // Clears every area, not just the pressed one, so the selection stays single across the whole
    // chart.
    for (int i = 0; i < areaCount; ++i)
        for (CKtIndex* k = areaIndex[i]; k; k = k->next) {
            hadSelection |= k->selected != 0;
            k->selected = 0;
        }
    bool selected = false;
    auto inTitle = [&](const CKtIndex* k) {
        return x >= k->titleRect[0] && x < k->titleRect[2] && y >= k->titleRect[1] && y < k->titleRect[3];
    };
    const bool inColumns = x >= plot.left && x < plot.right;
    // In the title strip the first matching title wins. With arbitrage only the main area's first
    // indicator is tried; with overlays their titles come before it; otherwise the area's whole
    // chain is searched.
    if (y < areaRect[area].top + KLINE_AREA_TITLE && inColumns) {
        if (area == 0 && InArbitrage()) {
            if (areaIndex[0] && inTitle(areaIndex[0]))
                selected = (areaIndex[0]->selected = 1);
        } else if (area == 0 && HasOverlays()) {
            for (COverlappedStock* o = overlays; o && !selected; o = o->next)
                if (o->indicator && inTitle(o->indicator))
                    selected = (o->indicator->selected = 1);
            if (!selected && areaIndex[0] && inTitle(areaIndex[0]))
                selected = (areaIndex[0]->selected = 1);
        } else {
            for (CKtIndex* k = areaIndex[area]; k && !selected; k = k->next)
                if (inTitle(k))
                    selected = (k->selected = 1);
        }
    } else if (inColumns) {
        if (slotCount > 0) {
            const uint32_t first = FirstVisibleIndex(), n = VisibleCount();
            const POINT p{x, y};
            if (area == 0 && HasOverlays())
                for (COverlappedStock* o = overlays; o && !selected; o = o->next) {
                    const KLineBar* data;
                    uint32_t count;
                    // An overlay is tested against its own bar series, while the area's own
                    // indicators below use the chart's bars.
                    SeriesOf(o->klineHandle, data, count);
                    if (o->indicator && o->indicator->HitTest(p, PaneFor(0, first, n, data, count)))
                        selected = (o->indicator->selected = 1);
                }
            for (CKtIndex* k = areaIndex[area]; k && !selected; k = k->next)
                if (k->HitTest(p, PaneFor(area, first, n, bars.data(), barCount)))
                    selected = (k->selected = 1);
        }
        // The zone stays below the title strip, where the bars are.
        ClipTo(this, RECT{plot.left, plot.top + KLINE_AREA_TITLE, plot.right, plot.bottom});
        // The zone starts without extent and without a frame, so a plain click reaches EndZone
        // with nothing to measure.
        rubberRect[0] = rubberRect[2] = x;
        rubberRect[1] = rubberRect[3] = y;
        rubberBand = true;
        rubberBandDrawn = false;
    }
    if (hadSelection || selected)
        Redraw();
}

// ---- move -------------------------------------------------------------------------------

void TTechForm::DragTimeAxis(int x)
{
    // A move shorter than one slot returns without touching the anchor, so slow moves add up until
    // they make a whole slot.
    const double p = Pitch();
    const int dx = x - crossPoint.x;
    if (std::abs(dx) < p)
        return;
    const int b = int(dx / p);
    const int f0 = int(FullWindowStart());
    // scrollStart is the pinned first bar, or -1 when the window follows the newest bars. Dragging
    // left (b negative) raises it, and reaching the full window's start returns it to -1. Dragging
    // right lowers it, down to 0.
    if (scrollStart != -1 && b < 1) {
        scrollStart -= b;
        if (scrollStart >= f0)
            scrollStart = -1;
    } else if (scrollStart != -1 && scrollStart > 0) {
        scrollStart = std::max(scrollStart - b, 0);
    } else if (scrollStart == -1 && b > 0) {
        // The first step to the right out of the following state pins the window at its current
        // start; later steps move it from there.
        if (f0 > 0)
            scrollStart = f0;
        if (b >= f0) {
            PrepareBars(false, false, 1);
            EvaluateIndicators(nullptr, false);
        }
        if (scrollStart != -1 && uint32_t(scrollStart) >= slotCount)
            scrollStart = -1;
    }
    // The anchor advances by whole slots and keeps the remainder: 25 pixels at a pitch of 8 give b
    // = 3, an advance of 24, and 1 pixel left over. At a pitch of 0.3, one pixel gives 3 slots but
    // truncates to 0; the anchor then jumps to x, or the same pixel would scroll again on the next
    // move.
    const int advance = int(std::trunc(b * p));
    crossPoint.x = advance ? crossPoint.x + advance : x;
    Redraw();
}

void TTechForm::HoverLines(int x, int y)
{
    // A pending tool other than delete-one is about to draw, so lines are not tested and only the
    // cursor changes.
    const bool deleting = PendingLineTool == kLineToolDeleteOne;
    if (PendingLineTool > 0 && !deleting) {
        SetMouseMode(1);
        return;
    }
    bool changed = false;
    bool hit = false;
    for (int i = 0; i < lineCount && !hit; ++i) {
        TLine* line = lines[i];
        const int h = line->HitTest(POINT{x, y});
        const uint8_t over = h != kLineMiss;
        // Collects changes of the flag, so the chart is refreshed only when a highlight really
        // switched.
        changed |= line->Selected != over;
        line->Selected = over;
        if (!over)
            continue;
        hit = true;
        if (deleting)
            SetMouseMode(5);
        else if (h == kLineBody)
            SetMouseMode(line->State == 2 ? 3 : 2);
        else
            SetMouseMode(6);
    }
    if (changed)
        RefreshChart(true);
}

void TTechForm::FormMouseMove(TObject* sender, TShiftState, int x, int y)
{
    // Only the real pointer asks for hover and leave notices: asked while the
    // pointer is elsewhere, the leave would come at once and end a keyboard cursor.
    if (sender && (!trackLeave || !trackHover)) {
        // Windows drops a tracking request once its notice has been sent. If leave tracking is
        // still running, only hover is asked for again.
        TRACKMOUSEEVENT tme{sizeof tme, trackLeave ? DWORD(TME_HOVER) : DWORD(TME_HOVER | TME_LEAVE), Handle(),
                            HOVER_DEFAULT};
        TrackMouseEvent(&tme);
        trackLeave = trackHover = true;
    }
    if (DataWindowShown()) {
        if (tipPoint.x != -1)
            HideTip();
        return;
    }
    // A tip survives jitter of up to 3 pixels on either axis; x = -1 means no tip is showing.
    if (tipPoint.x != -1 && (std::abs(x - tipPoint.x) > 3 || std::abs(y - tipPoint.y) > 3))
        HideTip();
    // Kept up to date during drags too; ChartDoubleClick places the cross-hair from it.
    mousePoint = POINT{x, y};
    if (dragging) {
        // The display may not confine the pointer: the rows are clamped here too.
        const RECT rows = SeparatorRows();
        // The line is drawn once for the old crossPoint and once for the new, so the assignment
        // must stay between the two calls.
        DrawDragLine(nullptr);
        crossPoint = POINT{x, std::clamp<int>(y, rows.top, rows.bottom)};
        DrawDragLine(nullptr);
        return;
    }
    if (axisDragging) {
        if (slotCount > 0)
            DragTimeAxis(x);
        return;
    }
    if (rubberBand) {
        if (rubberBandDrawn)
            DrawZoneFrame(nullptr);
        // The plot comes from the zone's starting corner, not the pointer, so the zone cannot
        // spill into another area. The inner max keeps the clamp bounds ordered when the plot is
        // empty.
        const RECT plot = PlotRect(std::max(0, AreaAt(rubberRect[0], rubberRect[1])));
        rubberRect[2] = std::clamp<int>(x, plot.left, std::max<int>(plot.left, plot.right - 1));
        rubberRect[3] = std::clamp<int>(y, plot.top, std::max<int>(plot.top, plot.bottom - 1));
        if (rubberRect[2] != rubberRect[0] && rubberRect[3] != rubberRect[1])
            DrawZoneFrame(nullptr);
        return;
    }
    if (LineMove(x, y))
        return;
    // The mode is reset before the tests below, so HoverLines runs only where neither the time
    // strip nor a separator has claimed the cursor. A call without a sender keeps the previous
    // mode.
    if (sender)
        SetMouseMode(0);
    const int area = AreaAt(x, y);
    if (InTimeStrip(x, y))
        SetMouseMode(7);
    else if (OnSeparator(area, x, y))
        SetMouseMode(4);
    else if (cursorShape == 0)
        HoverLines(x, y);
    DrawSpiralCalendar(nullptr);
    if (slotCount > 0 && cursorVisible) {
        const int slot = SlotAt(x);
        if (slot != cursorIndex) {
            cursorIndex = slot;
            DrawIndicatorTitles(nullptr, true);
        }
    }
    if (x != crossPoint.x || y != crossPoint.y) {
        // Labels and cross-hair are handled for the old point first, then for the new one;
        // crossPoint must change between the two pairs.
        DrawCursorLabels(true, nullptr);
        DrawCrossHair(nullptr);
        crossPoint = POINT{x, y};
        DrawCrossHair(nullptr);
        DrawCursorLabels(false, nullptr);
        UpdateBarInfoPanel();
    }
    HDC dc = GetDC(Handle());
    DrawOverlayLink(dc);
    DrawOptionsLink(dc);
    ReleaseDC(Handle(), dc);
}

// ---- release ----------------------------------------------------------------------------

void TTechForm::EndSeparatorDrag(int y)
{
    ClipCursor(nullptr);
    // Must run before crossPoint is reset, as the line is still at the last dragged row.
    DrawDragLine(nullptr);
    const RECT rows = SeparatorRows();
    y = std::clamp<int>(y, rows.top, rows.bottom);
    // Both neighbours get the same edge, so no gap opens, and the shares are recomputed from the
    // rectangles so that later layouts keep the new split.
    areaRect[dragging - 1].bottom = y;
    areaRect[dragging].top = y;
    SharesFromRects();
    dragging = 0;
    crossPoint = POINT{-1, -1};
    // ChartDoubleClick shows and hides this panel together with the cross-hair, so its visibility
    // tells whether to bring the cross-hair back.
    if (Panel2->Visible())
        cursorVisible = true;
    Redraw();
}

void TTechForm::EndZone(int x, int y)
{
    ClipCursor(nullptr);
    const RECT plot = PlotRect(std::max(0, AreaAt(rubberRect[0], rubberRect[1])));
    x = std::clamp<int>(x, plot.left, std::max<int>(plot.left, plot.right - 1));
    y = std::clamp<int>(y, plot.top, std::max<int>(plot.top, plot.bottom - 1));
    const double p = Pitch();
    const int pressX = rubberRect[0];
    // Width in slots, not pixels: 100 pixels at a pitch of 8 are 12.5.
    const double span = std::abs(pressX - x) / p;
    // Zoom is the default. The menu opens only for a drawn frame wider than 4 slots; dismissing it
    // returns 0, which just repaints.
    int choice = 1;
    if (rubberBandDrawn && span > 4.0) {
        HMENU menu = CreatePopupMenu();
        AppendMenu(menu, MF_STRING, 1, GbkLiteral(u8"区间放大 (&Z)").c_str());
        if (!overlays)
            AppendMenu(menu, MF_STRING, 2, GbkLiteral(u8"区间统计 (&S)").c_str());
        const POINT at = ClientToScreen(POINT{x, y});
        choice = int(TrackPopupMenu(menu, TPM_RETURNCMD, at.x, at.y, 0, Handle(), nullptr));
        DestroyMenu(menu);
    }
    const int left = chartRect.left + AxisLeftWidth();
    const uint32_t first = FirstVisibleIndex();
    if (choice == 1) {
        if (span > 4.0) {
            // Bar at the zone's left edge: with first = 100, left = 50, the edge at 130 and a
            // pitch of 8, it is bar 110.
            const int b0 = int(first) + int(std::floor((std::min(pressX, x) - left) / p));
            // Slot width at which the zone would fill the plot: 800 pixels over 20 slots ask for
            // 40 each. The search goes down from the last level to one no wider than that, and
            // settles for level 0 if none fits.
            const double wanted = PlotWidth() / span;
            int level = kZoomLevels - 1;
            while (level > 0 && SlotWidth(level) > wanted)
                --level;
            zoomLevel = level;
            // The window is pinned only if the zone starts before the full window does; otherwise
            // it goes on following the newest bars.
            scrollStart = -1;
            if (b0 >= 0 && uint32_t(b0) < FullWindowStart())
                scrollStart = b0;
            RenderChart();
        } else if (rubberBandDrawn) {
            DrawZoneFrame(nullptr);
        }
        Invalidate();
    } else if (choice == 2) {
        // Only one statistics dialog may be open, and an empty series would make slotCount - 1
        // wrap around. Both ends are then held within 0 and the last bar, so a zone reaching past
        // the data still gives valid indexes.
        if (!OpenZoneStatDlg && slotCount > 0 && VisibleCount() > 0) {
            const uint32_t last = slotCount - 1;
            const uint32_t a = std::min<uint32_t>(last, first + uint32_t(std::max(0.0, std::floor((std::min(pressX, x) - left) / p))));
            const uint32_t b = std::min<uint32_t>(last, first + uint32_t(std::max(0.0, std::floor((std::max(pressX, x) - left) / p))));
            RunZoneStatistics(a, b);
        }
        Invalidate();
    } else {
        Invalidate();
    }
    rubberBand = rubberBandDrawn = false;
}

void TTechForm::FormMouseUp(TObject*, TMouseButton, TShiftState, int x, int y)
{
    if (DataWindowShown())
        return;
    if (dragging) {
        EndSeparatorDrag(y);
        return;
    }
    if (axisDragging) {
        axisDragging = false;
        crossPoint = POINT{-1, -1};
        Redraw();
        return;
    }
    if (rubberBand)
        EndZone(x, y);
}

// ---- double click -----------------------------------------------------------------------

int TTechForm::ChartDoubleClick(int, uint32_t packed)
{
    // The 16-bit casts keep the sign of coordinates left of or above the window: 0xFFFB0010 gives
    // x = 16, y = -5.
    const int x = int16_t(packed & 0xFFFF), y = int16_t(packed >> 16);
    if (slotCount == 0 || DataWindowShown())
        return 0;
    const RECT& main = areaRect[0];
    if (y < main.top || y >= main.bottom) {
        if (!areaMaximised) {
            // The shares are saved before they are overwritten, so the next double click can
            // restore them. The main area keeps its share and the chosen one takes the rest: 0.6,
            // 0.2, 0.2 becomes 0.6, 0, 0.4 for area 2.
            std::copy(std::begin(areaRatio), std::end(areaRatio), std::begin(savedAreaRatio));
            int k = -1;
            for (int i = 1; i < areaCount && k < 0; ++i)
                if (y >= areaRect[i].top && y < areaRect[i].bottom)
                    k = i;
            for (int i = 1; i < kMaxAreas; ++i)
                areaRatio[i] = 0;
            if (k > 0)
                areaRatio[k] = 1 - areaRatio[0];
        } else {
            std::copy(std::begin(savedAreaRatio), std::end(savedAreaRatio), std::begin(areaRatio));
        }
        areaMaximised = !areaMaximised;
        // A fresh layout from the shares.
        chartRect = RECT{};
        FormResize(nullptr);
        return 0;
    }
    cursorVisible = !cursorVisible;
    Panel2->SetVisible(cursorVisible);
    if (cursorVisible) {
        // Slot and point are set before the refresh, which draws with the cross-hair already on.
        cursorIndex = SlotAt(x);
        crossPoint = mousePoint;
        RefreshChart(true);
        UpdateBarInfoPanel();
    } else {
        cursorIndex = -1;
        crossPoint = POINT{-1, -1};
        RefreshChart(true);
        DrawIndicatorTitles(nullptr, true);
    }
    return 0;
}

// ---- quick overlays ---------------------------------------------------------------------

void TTechForm::QuickOverlayMenu()
{
    HMENU menu = CreatePopupMenu();
    STKPTR keys[kQuickOverlaySlots];
    // Fills keys alongside the menu. Commands 1 to position map to keys[chosen - 1]; a dismissed
    // menu returns 0 and matches no branch.
    const int position = FillQuickOverlayMenu(menu, Attr.Instrument, overlays, keys);
    SetMouseMode(0);
    const POINT at = ClientToScreen(POINT{overlayLinkRect.left, overlayLinkRect.bottom});
    const int chosen = int(TrackPopupMenu(menu, TPM_RETURNCMD, at.x, at.y, 0, Handle(), nullptr));
    DestroyMenu(menu);
    if (chosen == int(kQuickOverlayChoose)) {
        N29Click(nullptr);
    } else if (chosen == int(kQuickOverlayCancel)) {
        RemoveOverlays();
        Redraw();
        PostMessage(Frame()->FrameWindow(), WM_FRAME_RESUBSCRIBE, 0, 0);
    } else if (chosen >= 1 && chosen <= position) {
        const STKPTR p = keys[chosen - 1];
        // An entry works as a toggle: a stock already overlaid is removed, another one is added.
        if (IsOverlaid(overlays, p)) {
            // Walking the links rather than the nodes lets the head be removed the same way as an
            // inner overlay.
            for (COverlappedStock** link = &overlays; *link; link = &(*link)->next) {
                COverlappedStock* o = *link;
                if (o->stock.market != p.market || o->stock.index != p.index)
                    continue;
                *link = o->next;
                o->next = nullptr;
                o->ReleaseData(Handle());
                delete o;
                break;
            }
            uint32_t kept;
            bool have;
            // Rebuilding the bars can shift indexes, so the view is remembered by time and
            // restored after PrepareBars.
            KeepFirstVisibleTime(kept, have);
            PrepareBars(false, true, 0);
            RestoreFirstVisibleTime(kept, have);
            EvaluateIndicators(nullptr, false);
            for (COverlappedStock* o = overlays; o; o = o->next)
                if (o->indicator)
                    o->indicator->selected = 0;
            // Colours are dealt out again from entry 3, the main indicator first and then the
            // overlays in list order, each call returning where the next one starts.
            int entry = areaIndex[0] ? areaIndex[0]->AssignDefaultColors(3) : 3;
            for (COverlappedStock* o = overlays; o; o = o->next)
                if (o->indicator)
                    entry = o->indicator->AssignDefaultColors(entry);
            Redraw();
            PostMessage(Frame()->FrameWindow(), WM_FRAME_RESUBSCRIBE, 0, 0);
        } else {
            AddOverlay(p, false, true);
        }
    }
}
