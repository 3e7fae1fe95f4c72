// The trend pane's keyboard and mouse: the cross-hair and its readout,
// dragging the price/volume split, panning the tick chart, paging through
// ticks and instruments, and the overlay menu; the cross-hair is drawn over
// the painted picture, never by painting again.
#include "charts/trend/RendForm.h"
#include "charts/base/QuickOverlayMenu.h"
#include "charts/trend/TrendPaintSupport.h"

#include "controls/OwnerDrawPanel.h"
#include "formula/OverlappedStock.h"
#include "foundation/TimeZoneMgr.h"
#include "foundation/UserMessages.h"
#include "marketdata/DataAccess.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "options/CalcCenter.h"
#include "options/CommonCalculator.h"
#include "pages/FrameServices.h"
#include "pages/MVCmdBox.h"
#include "pages/MultiViewMain.h"
#include "pages/Paging.h"
#include "pages/QuoteFunctions.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace trendpaint;

namespace {

// Null stands for an invalid key or a market number outside the table.
TMarketData* MarketOf(STKPTR p) { return p.IsValid() && p.market < MarketCount ? Markets[p.market] : nullptr; }

// The grip of a split line reaches four pixels to both sides: row 200 answers to y from 196 to
// 204. A row of 0 or less means there is no line to grab.
bool NearRow(int y, int row) { return row > 0 && std::abs(y - row) <= 4; }

// Left and top edges belong to the rectangle, right and bottom do not, as in Windows' own
// rectangles.
bool Inside(const RECT& r, int x, int y) { return r.left <= x && x < r.right && r.top <= y && y < r.bottom; }

// Off the edges, which the volume area's frame and the chart's border share.
bool StrictlyInside(const RECT& r, int x, int y) { return r.left < x && x < r.right && r.top < y && y < r.bottom; }

// The box colours by the background's brightness.
void BoxColours(COLORREF& fill, COLORREF& ink)
{
    if (IsDarkColor(TableColor(1))) {
        fill = RGB(0, 97, 255);
        ink = RGB(255, 255, 255);
    } else {
        fill = RGB(255, 255, 255);
        ink = RGB(0, 97, 255);
    }
}

// A text in a box rendered into bitmap; returns the box's size.
SIZE RenderBox(HDC reference, HBITMAP bitmap, const std::string& text, int extraHeight)
{
    // Draws into the bitmap through a memory device context of its own. extraHeight is added to
    // the text height, while the width gets two pixels of margin on each side.
    HDC dc = CreateCompatibleDC(reference);
    HGDIOBJ old = SelectObject(dc, bitmap);
    ScopedFont font(dc, 10);
    int h = 0;
    const int w = TextWidth(dc, 0, text.c_str(), &h);
    COLORREF fill, ink;
    BoxColours(fill, ink);
    const SIZE box{w + 4, h + extraHeight};
    FillSolid(dc, RECT{0, 0, box.cx, box.cy}, fill);
    {
        ScopedPen pen(dc, PS_SOLID, 1, ink);
        // The hollow brush makes Rectangle draw only the frame; otherwise it would paint over the
        // fill.
        HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        Rectangle(dc, 0, 0, box.cx, box.cy);
        SelectObject(dc, brush);
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ink);
    TextOut(dc, 2, 2, text.c_str(), static_cast<int>(text.size()));
    // The bitmap has to leave this context, since it can be selected into only one at a time and
    // DrawCursorLabels selects it into another to copy it.
    SelectObject(dc, old);
    DeleteDC(dc);
    return box;
}

}  // namespace

// --- the readout window ---------------------------------------------------------------

void TRendForm::BuildReadout()
{
    // A row with a caption is a fixed heading; one without is a value that UpdateReadout fills
    // later, set in Arial. The bounds given in the loop are provisional.
    struct Row {
        TLabel** label;
        const char8_t* caption;
    } rows[] = {{&Label1, u8"时间"}, {&Label6, nullptr}, {&Label13, nullptr}, {&Label2, u8"价位"}, {&Label7, nullptr},
                {&Label3, u8"涨跌"}, {&Label8, nullptr}, {&Label16, u8"幅度"}, {&Label17, nullptr}, {&Label4, u8"成交"},
                {&Label9, nullptr}, {&Label5, u8"均价"}, {&Label10, nullptr}, {&Label11, u8"额/仓"}, {&Label12, nullptr}};
    for (const Row& r : rows) {
        *r.label = new TLabel(this);
        (*r.label)->SetParent(WatchPage);
        (*r.label)->SetBounds(2, 0, 56, 13);
        if (r.caption) {
            (*r.label)->SetCaption(GbkLiteral(r.caption));
            (*r.label)->Font()->SetColor(static_cast<TColor>(TableColor(30)));
        } else {
            (*r.label)->Font()->SetName("Arial");
            (*r.label)->Font()->SetHeight(-11);
        }
    }
    // PlaceReadout touches the labels of the whole table, so they must have been created by now.
    PlaceReadout(false);
    WatchPage->SetTop(19);
    // The readout covers part of the pane, so a click on it has to activate the pane as a click on
    // the chart does.
    WatchPage->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { ActivatePane(); };
    Panel5->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { ActivatePane(); };
}

void TRendForm::PlaceReadout(bool compact)
{
    // A compactTop of -1 hides the label. In the compact form the four change and percentage rows
    // go, and the rows below move up by 58 pixels, for instance Label4 from 132 to 74.
    struct Place {
        TLabel* label;
        int top, compactTop;
    } places[] = {{Label1, 4, 4},    {Label6, 17, 17},   {Label13, 29, 29},  {Label2, 45, 45},   {Label7, 58, 58},
                  {Label3, 74, -1},  {Label8, 87, -1},   {Label16, 103, -1}, {Label17, 116, -1}, {Label4, 132, 74},
                  {Label9, 145, 87}, {Label5, 161, 103}, {Label10, 174, 116}, {Label11, 190, 132}, {Label12, 203, 145}};
    for (const Place& p : places) {
        const int top = compact ? p.compactTop : p.top;
        p.label->SetVisible(top >= 0);
        if (top >= 0)
            p.label->SetTop(top);
    }
    // The last label sets the height. If it is 13 pixels high, the full form takes 203 + 13 + 2 =
    // 218 and the compact one 160.
    WatchPage->SetHeight(Label12->Top() + Label12->Height() + 2);
}

void TRendForm::UpdateReadout(int x, const TrendPlotPoint* point, const TickRecord* record, bool compact)
{
    // The trend passes a point, the tick chart a record; with neither, the values become dashes.
    // The compact form is used for a recalled day.
    const NameTableEntry* e = InstrumentEntry(Attr.Instrument);
    const TMarketData* m = MarketOf(Attr.Instrument);
    if (!e || !m)
        return;
    // The bounds keep the format built below short enough for its buffer; two decimals give
    // "%-8.2f".
    const int decimals = std::clamp<int>(conversionOn ? conversionDecimals : e->decimals, 0, 8);
    char format[16];
    std::snprintf(format, sizeof format, "%%-8.%df", decimals);
    const double factor = conversionOn ? conversionFactor : 1.0;
    // At least 1, so an entry without a divisor does not cause a division by zero.
    const double divisor = std::max<uint32_t>(1, uint32_t(e->priceDivisor));
    Label5->SetCaption(u8"均价"_gbk);
    Label11->SetCaption(m->info.type == 0 || m->info.type == 6 ? u8"金额"_gbk : u8"持仓"_gbk);
    PlaceReadout(compact);
    for (TLabel* l : {Label6, Label13, Label7, Label8, Label17, Label10})
        l->Font()->SetColor(static_cast<TColor>(TableColor(31)));
    for (TLabel* l : {Label9, Label12})
        l->Font()->SetColor(static_cast<TColor>(TableColor(33)));
    if (!point && !record) {
        for (TLabel* l : {Label6, Label7, Label8, Label17, Label9, Label10, Label12})
            l->SetCaption("------");
        Label13->SetCaption("");
        return;
    }
    const int32_t reference = GetPrevPrice(e);
    // Colour 21 stands for above the reference, 19 for below, and 20 for equal or when either
    // value is zero and there is nothing to compare.
    auto colourOf = [&](double v, double ref) { return TableColor(v == 0 || ref == 0 || v == ref ? 20 : v > ref ? 21 : 19); };
    char text[48];
    int32_t price;
    double volume, amount = 0;
    uint32_t interest;
    if (point) {
        // The date is the session's trading day; the time is the clock's, as the time tag shows it.
        const _TickData* day = trend.Day(trend.CursorDay());
        std::snprintf(text, sizeof text, "%d%02d%02d", day ? day->date.year : 0, day ? day->date.month : 0, day ? day->date.day : 0);
        Label6->SetCaption(text);
        const CTimeFields t = PointReferTime(*point);
        std::snprintf(text, sizeof text, "%02d:%02d", t.hour % 24, t.minute);
        Label13->SetCaption(text);
        price = point->rawPrice;
        if (auto* calc = CalcCenter::Instance()->GetCalculator(0))
            price = calc->ValidPrice(price);
        volume = point->volume;
        interest = point->openInterest;
        amount = point->amount;
    } else {
        CTimeFields t;
        // Tick times are kept in the market's own time and are moved to the reference clock before
        // date and time are taken from them.
        t.FromTickTime(CReferMgr::Instance().MarketToReferTickTime(Attr.Instrument.market, record->time));
        std::snprintf(text, sizeof text, "%02d-%02d", t.month, t.day);
        Label6->SetCaption(text);
        std::snprintf(text, sizeof text, "%02d:%02d", t.hour % 24, t.minute);
        Label13->SetCaption(text);
        price = record->price;
        volume = record->volume;
        // A tick record delivers the open interest in its extra field and sets no amount, which
        // stays 0.
        interest = record->extra;
    }
    const double shown = point ? price * factor / divisor : price / divisor;
    std::snprintf(text, sizeof text, format, shown);
    Label7->SetCaption(text);
    // The compact form shows no change, so price and average take the neutral colour instead of
    // hinting at a comparison.
    Label7->Font()->SetColor(static_cast<TColor>(compact ? TableColor(20) : colourOf(price, reference)));
    // Price 10250 against reference 10000 gives 250; with a divisor of 1000 and factor 1 that
    // reads 0.250, and +2.50% further down.
    const double change = (double(price) - reference) * (point ? factor : 1.0);
    if (reference != 0)
        std::snprintf(text, sizeof text, format, change / divisor);
    else
        std::snprintf(text, sizeof text, "------"); // no change without a reference
    Label8->SetCaption(text);
    Label8->Font()->SetColor(static_cast<TColor>(TableColor(change > 0 ? 21 : change < 0 ? 19 : 20)));
    // The factor stands above and below the fraction, so a conversion does not alter the
    // percentage. A zero reference would divide by zero and shows dashes.
    if (reference != 0)
        std::snprintf(text, sizeof text, "%+.2f%%", change * 100 / (reference * (point ? factor : 1.0)));
    else
        std::snprintf(text, sizeof text, "------");
    Label17->SetCaption(text);
    Label17->Font()->SetColor(Label8->Font()->Color());
    // A volume unit of 0 counts as 1.
    std::snprintf(text, sizeof text, "%-.0f", volume / std::max<uint16_t>(1, e->volumeUnit));
    Label9->SetCaption(text);
    // The average comes from the chart's own line at column x, not from the point or record passed
    // in.
    const double average = TickShown() ? tick.GetAverageAtX(x) : trend.GetAverageAtX(x) * factor;
    std::snprintf(text, sizeof text, format, average / divisor);
    Label10->SetCaption(text);
    Label10->Font()->SetColor(static_cast<TColor>(compact ? TableColor(20) : colourOf(average, reference)));
    const int kind = m->info.type;
    // Market types outside 0, 2, 3 and 6 show the open interest. Of the rest, a tick record shows
    // dashes because it has no amount, type 3 shows a plain 0, and the others show the amount.
    if (kind != 0 && kind != 2 && kind != 3 && kind != 6)
        std::snprintf(text, sizeof text, "%u", interest);
    else if (record && TickShown())
        std::snprintf(text, sizeof text, "------");
    else if (kind == 3)
        std::snprintf(text, sizeof text, "0");
    else
        std::snprintf(text, sizeof text, "%-.0f", amount);
    Label12->SetCaption(text);
}

// --- cursors -------------------------------------------------------------------------

CTimeFields TRendForm::PointReferTime(const TrendPlotPoint& point) const
{
    // Works on the day under the cursor, so the trend's cursor must already be on the day the
    // point belongs to.
    const _TickData* day = trend.Day(trend.CursorDay());
    const CTimeFields date = day ? TradingDayToCalendarDay(MarketOf(Attr.Instrument), day->date) : CTimeFields();
    // Hours past midnight may run on beyond 23. On a day whose nightFromOverlay is -1 they are
    // brought back, so 25 becomes 1; otherwise the hour is passed on unchanged. The callers print
    // hour % 24.
    const CTimeFields t(date.year, date.month, date.day,
                        point.hour - (day && day->nightFromOverlay == -1 && point.hour > 23 ? 24 : 0), point.minute, 0);
    return CReferMgr::Instance().MarketToReferFields(Attr.Instrument.market, t);
}

RECT TRendForm::PlotRect() const
{
    // With any of these flags set the tick chart supplies the rectangle; the cross-hair and the
    // arrow keys rely on this choice.
    if (Attr.Flags & (TREND_DETAIL | TREND_PRICE_VOLUME | TREND_TICK))
        return tick.GetPlotRect();
    RECT r{};
    trend.GetPlotRect(r);
    return r;
}

void TRendForm::MoveTrendCursor(int x, int y, const TrendPlotPoint* point, bool recalled)
{
    // Works out the texts of the two tags, draws them with or without the cross-hair, and last
    // handles the line between price and volume. The cross is moved before the drag line, and both
    // are drawn into the same bitmap.
    const NameTableEntry* e = InstrumentEntry(Attr.Instrument);
    const TMarketData* m = MarketOf(Attr.Instrument);
    const _TickData* first = trend.Day(0);
    if (!e || !m || !first)
        return;
    std::string value, time;
    const RECT plot = PlotRect();
    // Outside the plot both texts stay empty, and DrawCursorLabels draws no tag for an empty text.
    if (x > plot.left && x <= plot.right && y >= plot.top && y <= plot.bottom) {
        const RECT volume = first->GetVolumeRect();
        // A share above 0.9 means the price area fills the plot, so rows below the volume top
        // still read as prices. Dragging stops at exactly 0.9 and thus keeps the volume area.
        if (y < volume.top || first->share > 0.9f) {
            // The row gives a number of display steps, not a price. With 1025 steps of 10 and a
            // divisor of 1000 the tag reads 10.25; rows below zero count as zero.
            const int steps = std::max(0, trend.YToPrice(y));
            char format[16], text[48];
            std::snprintf(format, sizeof format, "%%6.%df", std::clamp<int>(conversionOn ? conversionDecimals : e->decimals, 0, 8));
            const double factor = conversionOn ? conversionFactor : 1.0;
            std::snprintf(text, sizeof text, format,
                          steps * factor * GetDisplayStep(Attr) / double(std::max<uint32_t>(1, uint32_t(e->priceDivisor))));
            value = text;
            // The format pads to six places; the padding would widen the tag's box.
            value.erase(0, value.find_first_not_of(' '));
        } else if (e->volumeUnit || !cursorVisible) {
            // A volume unit of 0 gets here only without the cross-hair, where nothing is divided
            // by it.
            const int v = trend.YToVolume(y);
            if (v >= 0) {
                // Under the cross-hair the tag counts volume units; without it, hundreds on these markets, else the plain volume.
                double shown = cursorVisible ? v / double(e->volumeUnit) : v;
                if (!cursorVisible && (m->info.type == 0 || m->info.type == 3 || m->IsGroupType10_40_120(Attr.Instrument.group)))
                    shown = v / 100.0;
                char text[32];
                // The cast cuts the fraction off, so 12.7 units read 12.
                std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(shown));
                value = text;
            }
        }
        if (point) {
            const CTimeFields t = PointReferTime(*point);
            char text[32];
            std::snprintf(text, sizeof text, cursorVisible ? "%02d-%02d %02d:%02d" : "%02d/%02d %02d:%02d", t.month, t.day,
                          t.hour % 24, t.minute);
            time = text;
        }
    }
    const int right = chartRect.right, timeTop = chartRect.bottom - TREND_TIME_STRIP;
    if (cursorVisible) {
        WatchPage->SetVisible(true);
        UpdateReadout(x, point, nullptr, recalled);
        MoveCrossHair(x, y, value, time, right, timeTop);
        // The cross-hair also changes the text beside the title: the spreads of the overlays while
        // Panel1 is shown, else the quote line.
        if (overlaysActive) {
            if (Panel1->Visible())
                DrawOverlaySpreads(nullptr, titleEnd, titleTop);
            else
                DrawQuoteLine(titleEnd, nullptr);
        }
    } else {
        WatchPage->SetVisible(false);
        DrawCursorLabels(x, y, value, time, right, timeTop);
    }
    const int split = trend.GetBoundaryRow();
    if (NearRow(y, split) || trend.IsSplitDragging()) {
        cursorShape = 1;
        if (trend.IsSplitDragging()) {
            if (cursorVisible) {
                // Only the label columns: the cross-hair owns the plot between them.
                const int left = chartRect.left + first->GetLeftAxis(), right = chartRect.right - first->GetRightAxis();
                // The new line comes first, the old one at dragLineY second; DrawDragLine takes
                // the old one away by drawing it again.
                DrawDragLine(chartRect.left, y, left, y, chartRect.left, dragLineY, left, dragLineY);
                DrawDragLine(right, y, chartRect.right, y, right, dragLineY, chartRect.right, dragLineY);
            } else {
                DrawDragLine(chartRect.left, y, chartRect.right, y, chartRect.left, dragLineY, chartRect.right, dragLineY);
            }
            // Tells FormMouseUp that the mouse really moved during the drag and that a full
            // refresh is due.
            splitDragging = 1;
            // Updated only after the drawing, which still needs the old row to remove the previous
            // line.
            dragLineY = y;
        }
    } else {
        cursorShape = 0;
    }
}

void TRendForm::MoveTickCursor(int x, int y, const TickRecord* record, bool keyboard)
{
    // The counterpart of MoveTrendCursor for the tick chart. keyboard says that y is the row of a
    // data point and not a free pointer position.
    const NameTableEntry* e = InstrumentEntry(Attr.Instrument);
    if (!e)
        return;
    std::string value, time;
    const RECT plot = tick.GetPlotRect();
    if (x > plot.left && x <= plot.right && y >= plot.top && y <= plot.bottom) {
        const RECT volume = tick.GetVolumeRect();
        // Guards the division further down against a divisor of 0.
        const double divisor = tick.GetDivisor() ? tick.GetDivisor() : 1;
        char text[48];
        if (y < volume.top || tick.share > 0.9f) {
            // The same conversion and decimals as the tick chart's price axis.
            const double factor = conversionOn ? conversionFactor : 1.0;
            char format[16];
            std::snprintf(format, sizeof format, "%%6.%df",
                          std::clamp<int>(conversionOn ? conversionDecimals : tick.GetDecimals(), 0, 8));
            // From the keyboard the row stands for a real trade, so its exact price is asked for
            // and the step is 1. The mouse reads whole display steps, bounded at zero, and
            // multiplies them by the step size.
            const int32_t step = keyboard ? 1 : std::max<int32_t>(1, GetDisplayStep(Attr));
            const double v = keyboard ? tick.YToPrice(y, true) : std::max(0, tick.YToPrice(y, false)) * double(step);
            std::snprintf(text, sizeof text, format, v * factor / divisor);
            value = text;
            value.erase(0, value.find_first_not_of(' '));
        } else {
            const int v = tick.YToVolume(y);
            if (v >= 0) {
                // The volume is shown as it is read, without dividing by a volume unit.
                std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(v));
                value = text;
            }
        }
        if (record) {
            CTimeFields t;
            t.FromTickTime(CReferMgr::Instance().MarketToReferTickTime(Attr.Instrument.market, record->time));
            std::snprintf(text, sizeof text, cursorVisible ? "%02d-%02d %02d:%02d" : "%02d/%02d %02d:%02d", t.month, t.day,
                          t.hour % 24, t.minute);
            time = text;
        }
    }
    const int right = chartRect.right, timeTop = chartRect.bottom - TREND_TIME_STRIP;
    if (cursorVisible) {
        WatchPage->SetVisible(true);
        UpdateReadout(x, nullptr, record, false);
        MoveCrossHair(x, y, value, time, right, timeTop);
    } else {
        WatchPage->SetVisible(false);
        DrawCursorLabels(x, y, value, time, right, timeTop);
    }
    const int split = tick.boundaryRow;
    if (NearRow(y, split) || tick.splitDrag) {
        cursorShape = 1;
        if (tick.splitDrag) {
            DrawDragLine(chartRect.left, y, chartRect.right, y, chartRect.left, dragLineY, chartRect.right, dragLineY);
            dragLineY = y;
            splitDragging = 1;
        }
    } else if (StrictlyInside(tick.GetTimeBandRect(), x, y) || tickPanning) {
        // Panning holds on once it has begun, even if the pointer leaves the time band.
        cursorShape = 2;
        if (tickPanning && tick.zoom > 0) {
            // zoom is the width of a tick in pixels: dragging 12 pixels to the left at zoom 5
            // moves the window two ticks on. A movement of less than one tick leaves panX alone,
            // so slow drags add up until they count.
            const int delta = static_cast<int>(std::trunc((panX - x) / tick.zoom));
            if (delta != 0) {
                const int start = std::max(0, tick.firstShown);
                // The first shown tick stays between 0 and the last tick; a negative start was
                // taken as 0 just before.
                tick.firstShown = start + delta < 0 ? 0 : std::min(start + delta, std::max(0, tick.GetTickCount() - 1));
                // A window placed by hand must not go on following new ticks.
                tick.following = 0;
                panX = x;
                RefreshChart(false);
            }
        }
    } else {
        cursorShape = 0;
    }
}

// --- keys ---------------------------------------------------------------------------

void TRendForm::LeaveBottomPage()
{
    // The tick flag survives on a page opened from the tick chart, and then only the page flags
    // are cleared, so the pane returns to ticks. Otherwise the overlays are dropped and the whole
    // mode is cleared, which leads back to the trend.
    if (Attr.Flags & TREND_TICK) {
        Attr.Flags &= ~(TREND_DETAIL | TREND_PRICE_VOLUME | 1u);
        tick.firstShown = -1;
    } else {
        DropOverlays();
        Attr.Flags &= ~TREND_FLAGS_MODE;
    }
    Panel2->SetVisible(false);
    Panel3->SetVisible(false);
    RefreshChart(true);
    // SW_SHOWNA shows the command box without taking the focus from the pane.
    if (cmdBox)
        ShowWindow(cmdBox->m_hWnd, SW_SHOWNA);
}

void TRendForm::PageDetail(WORD key)
{
    // A page is groups times rows trades. As a start position, -1 stands for the end of the list,
    // where the page stays with the latest trades.
    const DetailLayout l = MeasureDetailPage();
    const CDataAgent* ticks = GetDataAgent(tickAgent);
    const int n = ticks ? ticks->count : 0;
    const int page = l.groups * l.rows;
    int first = FirstDetailTrade(l, n);
    switch (key) {
    case VK_PRIOR: first = std::max(0, first - page); break;
    case VK_NEXT:
        first += page;
        // A page that would reach the end is pinned to it. With 100 trades and pages of 30, going
        // on from 40 gives 70 and so -1, while going on from 30 gives 60 and stays there.
        if (first + page >= n)
            first = -1;
        break;
    // If a single page holds the whole list, its beginning and its end are the same view, and the
    // pinned one is chosen.
    case VK_HOME: first = page >= n ? -1 : 0; break;
    case VK_END: first = -1; break;
    default: return;
    }
    // The panel's tag carries the start position, so it must be set before the repaint is asked
    // for.
    OwnerDrawPanel1->SetTag(first);
    OwnerDrawPanel1->Invalidate();
}

void TRendForm::PageInstrument(bool next)
{
    tick.firstShown = -1;
    // FormKeyUp sends the resubscription when the key is released, so holding the key down does
    // not send one for each instrument passed.
    pagingFlag = 1;
    STKPTR target;
    if (list_ && list_->count > 0) {
        // Wraps at both ends. Adding count - 1 avoids a negative index: in a list of five, the one
        // before 0 is (0 + 4) % 5 = 4.
        listIndex_ = next ? (listIndex_ + 1) % list_->count : (listIndex_ + list_->count - 1) % list_->count;
        target = list_->items[listIndex_];
        listPaging = true;
    } else {
        target = next ? NextInstrumentInBlock(static_cast<uint16_t>(Attr.CurrentBlock), Attr.Instrument)
                      : PrevInstrumentInBlock(static_cast<uint16_t>(Attr.CurrentBlock), Attr.Instrument);
        // A block that offers nothing valid, or only the same instrument again, gives way to the
        // order of the market.
        if (!target.IsValid() || (target.market == Attr.Instrument.market && target.index == Attr.Instrument.index)) {
            if (const TMarketData* m = MarketOf(Attr.Instrument))
                target = next ? m->NextInstrument(Attr.Instrument) : m->PrevInstrument(Attr.Instrument);
        }
    }
    if (target.IsValid())
        Notify(NOTIFY_SHOW, target, Attr.CurrentBlock, 0);
    SetFocus();
}

void TRendForm::FormKeyDown(TObject*, WORD& key, TShiftState shift)
{
    // Both states are read once at the start and decide for each key whether it works on a page,
    // the tick chart or the trend.
    const bool page = PageShown();
    const bool tickMode = TickShown();
    switch (key) {
    case VK_RETURN:
        if (page)
            return;
        // With this property bit Return switches the cross-hair on and off; without it the page is
        // asked to show the K-line chart.
        if (Attr.Property & 0x200) {
            if (cursorVisible) {
                EraseCrossHair();
                WatchPage->SetVisible(false);
                cursorVisible = false;
                return;
            }
            // The cross-hair starts at the pointer's present place, because a key message has no
            // mouse position in client coordinates.
            POINT p{};
            GetCursorPos(&p);
            p = ScreenToClient(p);
            mousePoint = p;
            cursorMode = cursorVisible = true;
            // Has to be cleared whenever the cross-hair is switched on. Without it
            // DrawCursorLabels also stores the last position here, and removing a cross that was
            // never drawn would draw one into the picture.
            crossPoint = POINT{0, 0};
            if (tickMode) {
                // SetCursorX comes before the next line because that line uses cursorTrade as its
                // index; a null result means there is no trade to read.
                const TrendPlotPoint* at = tick.SetCursorX(p.x);
                MoveTickCursor(p.x, p.y, at ? &tick.GetTicks()[tick.cursorTrade] : nullptr, false);
            } else {
                bool recalled = false;
                const TrendPlotPoint* at = trend.GetPointAtX(p.x, recalled);
                MoveTrendCursor(p.x, p.y, at, recalled);
            }
        } else {
            PostMessage(Page->Handle(), WM_PANE_SHOW_KLINE, 0, reinterpret_cast<LPARAM>(this));
        }
        return;
    case VK_ESCAPE:
        // Escape undoes one level at a time: first the page, then the cross-hair, and only then
        // does it leave the pane.
        if (page) {
            LeaveBottomPage();
        } else if (cursorVisible) {
            EraseCrossHair();
            WatchPage->SetVisible(false);
            cursorVisible = false;
        } else {
            PostMessage(Page->Handle(), WM_PANE_BACK, 0, reinterpret_cast<LPARAM>(this));
        }
        return;
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END:
        if (page) {
            if (Attr.Flags & TREND_DETAIL) {
                PageDetail(key);
                // A key set to 0 counts as handled, so Home and End are not processed any further.
                if (key == VK_HOME || key == VK_END)
                    key = 0;
            }
            return;
        }
        if (browseMode)
            return;
        if (key == VK_PRIOR || key == VK_NEXT)
            PageInstrument(key == VK_NEXT);
        else if (key == VK_HOME)
            CursorToFirstPoint();
        else
            CursorToLastPoint();
        return;
    case VK_LEFT:
    case VK_RIGHT: {
        if (page)
            return;
        const bool right = key == VK_RIGHT;
        if (tickMode) {
            // Ctrl moves by a whole page and Shift by half a page; neither goes on to step the
            // cursor.
            if (shift.Contains(ssCtrl)) {
                right ? TickPageForward() : TickPageBack();
                return;
            }
            if (shift.Contains(ssShift)) {
                right ? TickHalfPageForward() : TickHalfPageBack();
                return;
            }
            // At the left edge the window moves back by one tick, so that the cursor has somewhere
            // to go. The refresh comes before the step, which then works on the new window.
            if (!right && tick.cursorTrade <= tick.firstShown && tick.firstShown > 0) {
                --tick.firstShown;
                tick.following = 0;
                RefreshChart(false);
            } else if (right && tick.cursorTrade >= tick.endShown - 1) {
                // endShown is one past the last visible tick. If the window already shows every
                // tick, the start is reset to -1; otherwise it moves on by one.
                tick.firstShown = tick.GetTickCount() == tick.GetShownCount() ? -1 : tick.firstShown + 1;
                RefreshChart(false);
            }
            int x = 0, y = 0;
            const TrendPlotPoint* p = right ? tick.CursorNext(x, y) : tick.CursorPrev(x, y);
            mousePoint.y = y;
            const POINT screen = ClientToScreen(POINT{x, y});
            SetCursorPos(screen.x, screen.y);
            // SetCursorPos causes a mouse move, and this flag makes FormMouseMove ignore it;
            // otherwise it would replace the exact keyboard reading with one for the mouse.
            cursorMode = true;
            if (!cursorVisible) {
                cursorVisible = true;
                crossPoint = POINT{0, 0};
            }
            MoveTickCursor(x, y, p ? &tick.GetTicks()[tick.cursorTrade] : nullptr, true);
            return;
        }
        POINT p{};
        GetCursorPos(&p);
        p = ScreenToClient(p);
        const _TickData* first = trend.Day(0);
        if (!first)
            return;
        const RECT band = first->GetChartRect();
        // The pointer's row is kept while it lies in the chart below the titles; from anywhere
        // else the cross-hair goes to the middle of that band.
        if (p.y < band.top + 2 * TREND_TITLE_STRIP || p.y > band.bottom)
            p.y = (band.top + 2 * TREND_TITLE_STRIP + band.bottom) / 2 + 1;
        int x = trend.CursorX();
        const TrendPlotPoint* point = nullptr;
        // Several minutes can share one pixel column, so the cursor steps on until the column
        // changes and the key has a visible effect. It also stops when no point is left or the
        // cursor no longer moves; the guard bounds the loop.
        for (int guard = 0; guard < kTrendPlotCapacity * 10; ++guard) {
            int nx = x;
            const int dayBefore = trend.CursorDay(), pointBefore = trend.CursorPoint();
            point = right ? trend.CursorNext(nx) : trend.CursorPrev(nx);
            const bool stuck = trend.CursorDay() == dayBefore && trend.CursorPoint() == pointBefore;
            if (!point || nx != x || stuck) {
                x = nx;
                break;
            }
        }
        if (!cursorVisible) {
            cursorVisible = true;
            crossPoint = POINT{0, 0};
        }
        const RECT plot = PlotRect();
        // Without a usable point the cross-hair waits one pixel inside the left edge, and no point
        // is handed over for the time and the readout.
        if (!point || x < plot.left) {
            x = plot.left + 1;
            MoveTrendCursor(x, p.y, nullptr, false);
        }
        const POINT screen = ClientToScreen(POINT{x, static_cast<int>(p.y)});
        SetCursorPos(screen.x, screen.y);
        // The cross-hair follows here, not on the pointer's move, which a
        // display may never report: a Home or End just before must not
        // swallow it.
        cursorMode = false;
        FormMouseMove(this, TShiftState(), x, p.y);
        return;
    }
    case VK_UP:
    case VK_DOWN:
        // While browsing with Panel1 visible, Up and Down leave the chart alone.
        if (page || (browseMode && Panel1->Visible()))
            return;
        if (tickMode) {
            float& w = tick.zoom;
            if (key == VK_UP) {
                if (w >= 5)
                    return;
                // Below 1 the zoom doubles but stops at 1, and from there it grows by 1: 0.25,
                // 0.5, 1, 2 and so on until 5 is reached. Down takes the same way back, by 1 while
                // above 1 and then by halves.
                w = w >= 1 ? w + 1 : std::min(1.0f, w * 2);
                tick.firstShown = -1;
            } else if (w > 1) {
                w -= 1;
            } else if (tick.firstShown == 0 && tick.GetShownCount() >= tick.GetTickCount()) {
                // Every tick is already visible from the first one on, so shrinking further would
                // only leave empty space.
                return;
            } else {
                w *= 0.5f;
            }
            RefreshChart(true);
            return;
        }
        // Down adds an older day or, for a single recalled date, goes to the next one; Up does the
        // opposite.
        ChangeDays(key == VK_DOWN);
        return;
    default:
        return;
    }
}

void TRendForm::FormKeyUp(TObject*, WORD& key, TShiftState)
{
    // pagingFlag is set by PageInstrument. Testing it here keeps a release of these keys on a
    // detail page from causing a resubscription.
    if ((key == VK_PRIOR || key == VK_NEXT) && pagingFlag) {
        pagingFlag = 0;
        PostMessage(Frame()->FrameWindow(), WM_FRAME_RESUBSCRIBE, 0, 0);
    }
}

// --- mouse --------------------------------------------------------------------------

void TRendForm::FormMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y)
{
    // The links are tested before the split line and the time band, so a click on a link starts no
    // drag.
    ActivatePane();
    const bool left = button == mbLeft;
    if (left && Inside(overlayLinkRect, x, y)) {
        OverlayMenu();
        return;
    }
    if (left && Inside(optionsLinkRect, x, y)) {
        PostMessage(Page->Handle(), WM_PANE_SHOW_TSTYLE, 0, reinterpret_cast<LPARAM>(this));
        return;
    }
    // Only marks the line as held. The drawing starts with the next mouse move, so a plain click
    // leaves no line behind.
    if (left && !TickShown() && NearRow(y, trend.GetBoundaryRow()))
        trend.SetSplitDrag(true);
    else if (left && TickShown() && NearRow(y, tick.boundaryRow))
        tick.splitDrag = 1;
    if (TickShown() && StrictlyInside(tick.GetTimeBandRect(), x, y)) {
        tickPanning = true;
        // The reference for panning; MoveTickCursor moves it along each time the window shifts.
        panX = x;
    }
}

void TRendForm::FormMouseMove(TObject*, TShiftState, int x, int y)
{
    // Windows ends a tracking request once it has reported, so the flag spares a new request on
    // each move for as long as one is pending.
    if (!mouseTracking) {
        TRACKMOUSEEVENT tme{};
        tme.cbSize = sizeof tme;
        tme.dwFlags = TME_LEAVE | TME_HOVER;
        tme.hwndTrack = Handle();
        tme.dwHoverTime = HOVER_DEFAULT;
        TrackMouseEvent(&tme);
        mouseTracking = true;
    }
    // Swallows exactly one move, the one expected after the keyboard has placed the pointer with
    // SetCursorPos.
    if (cursorMode) {
        cursorMode = false;
        return;
    }
    if (PageShown())
        return;
    if (TickShown()) {
        const TrendPlotPoint* at = tick.SetCursorX(x);
        MoveTickCursor(x, y, at ? &tick.GetTicks()[tick.cursorTrade] : nullptr, false);
    } else {
        bool recalled = false;
        // recalled comes back from the lookup and selects the compact readout. The cursor itself
        // is set separately on the next line, since PointReferTime asks for its day.
        const TrendPlotPoint* at = trend.GetPointAtX(x, recalled);
        trend.SetCursorX(x);
        MoveTrendCursor(x, y, at, recalled);
    }
    mousePoint = POINT{x, y};
    DrawOverlayLink(nullptr);
    DrawOptionsLink(nullptr);
}

void TRendForm::FormMouseUp(TObject*, TMouseButton, TShiftState, int, int y)
{
    auto share = [&](const RECT& plot) {
        // The share is the part of the plot above the pointer: y 280 in a plot from 0 to 400 gives
        // 0.7. The bounds of 0.1 and 0.9 keep both areas visible, and an empty plot falls back to
        // 0.7.
        const double s = plot.bottom > plot.top ? double(y - plot.top) / (plot.bottom - plot.top) : 0.7;
        return static_cast<float>(std::clamp(s, 0.1, 0.9));
    };
    if (trend.IsSplitDragging() && !PageShown() && !TickShown()) {
        RECT plot{};
        trend.GetPlotRect(plot);
        const float s = share(plot);
        trend.SetShare(s);
        SetPriceAreaShare(s);
        trend.SetSplitDrag(false);
        Panel1->Invalidate();
        // Read before it is reset, so that a click without movement asks for the lighter refresh.
        const bool dragged = splitDragging != 0;
        splitDragging = 0;
        RefreshChart(dragged);
        // Zero tells DrawDragLine that there is no old line, so the next drag begins without
        // removing one.
        dragLineY = 0;
    } else if (tick.splitDrag && TickShown()) {
        tick.share = share(tick.GetPlotRect());
        tick.splitDrag = 0;
        const bool dragged = splitDragging != 0;
        splitDragging = 0;
        RefreshChart(dragged);
        dragLineY = 0;
    }
    // Done for every release, because a page or the other chart may have come up during the drag,
    // and then neither branch above has ended it.
    trend.SetSplitDrag(false);
    tick.splitDrag = 0;
    tickPanning = false;
    panX = 0;
}

void TRendForm::FormDblClick(TObject*)
{
    if (PageShown())
        return;
    if (cursorVisible) {
        EraseCrossHair();
        WatchPage->SetVisible(false);
        cursorVisible = false;
    } else {
        // Nothing is drawn yet; the cross-hair appears with the next mouse move.
        cursorVisible = true;
        crossPoint = POINT{0, 0};
    }
}

// --- the overlay menu ------------------------------------------------------------------

void TRendForm::OverlayMenu()
{
    DrawOverlayLink(nullptr);
    HMENU menu = CreatePopupMenu();
    // The menu's commands count from 1 to position and belong to overlayMenuKeys[command - 1], so
    // command 3 stands for key 2.
    const int position = FillQuickOverlayMenu(menu, Attr.Instrument, overlays, overlayMenuKeys);
    cursorShape = 0;
    const POINT at = ClientToScreen(POINT{static_cast<int>(overlayLinkRect.left), static_cast<int>(overlayLinkRect.bottom)});
    // TPM_RETURNCMD returns the chosen command directly instead of posting it; 0 means the menu
    // was closed without a choice.
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD, at.x, at.y, 0, Handle(), nullptr));
    DestroyMenu(menu);
    // The two fixed commands are dealt with first, before the range test that applies to the
    // instrument entries.
    if (chosen == kQuickOverlayCancel) {
        N15Click(nullptr);
        return;
    }
    if (chosen == kQuickOverlayChoose) {
        N13Click(nullptr);
        return;
    }
    if (chosen == 0 || chosen > static_cast<UINT>(position))
        return;
    const STKPTR p = overlayMenuKeys[chosen - 1];
    // Walks over the links and not the nodes, so the head of the list and a node in the middle are
    // unhooked in the same way.
    COverlappedStock** link = &overlays;
    while (*link && !((*link)->stock.market == p.market && (*link)->stock.index == p.index))
        link = &(*link)->next;
    // An instrument from the menu acts as a switch: not yet overlaid it is added, already overlaid
    // it is removed below.
    if (!*link) {
        AddOverlay(p, 0, true);
        return;
    }
    COverlappedStock* gone = *link;
    *link = gone->next;
    // The node is cut off from the rest before its data is released, so that what follows deals
    // with this overlay alone.
    gone->next = nullptr;
    gone->ReleaseData(Handle());
    delete gone;
    // The flag follows the list; after the last overlay is gone MoveTrendCursor no longer draws
    // the overlay texts.
    overlaysActive = overlays != nullptr;
    SubscribeData(0);
    RefreshChart(true);
    PostMessage(Frame()->FrameWindow(), WM_FRAME_RESUBSCRIBE, 0, 0);
}

// --- the cross-hair over the picture --------------------------------------------------------

void TRendForm::CopyToWindow(const RECT& r)
{
    // Restores a part of the window from the painted picture. An empty rectangle or a picture not
    // yet made is accepted and does nothing.
    if (!chartBitmap || r.right <= r.left || r.bottom <= r.top)
        return;
    HDC window = GetDC(Handle());
    HDC mem = CreateCompatibleDC(window);
    HGDIOBJ old = SelectObject(mem, chartBitmap);
    BitBlt(window, r.left, r.top, r.right - r.left, r.bottom - r.top, mem, r.left, r.top, SRCCOPY);
    // The picture must be free again, because the cross-hair and the drag line select the same
    // bitmap into contexts of their own.
    SelectObject(mem, old);
    DeleteDC(mem);
    ReleaseDC(Handle(), window);
}

void TRendForm::XorCross(HDC dc, POINT p)
{
    const RECT plot = PlotRect();
    ScopedPen pen(dc, PS_SOLID, 1, TableColor(16));
    // Drawing in XOR twice at the same place restores the picture. This needs the same point, plot
    // rectangle and colour both times; if the plot changes in between, remains of the old cross
    // stay behind.
    const int rop = SetROP2(dc, R2_XORPEN);
    MoveToEx(dc, plot.left, p.y, nullptr);
    LineTo(dc, plot.right, p.y);
    MoveToEx(dc, p.x, plot.top, nullptr);
    LineTo(dc, p.x, plot.bottom);
    SetROP2(dc, rop);
}

void TRendForm::MoveCrossHair(int x, int y, const std::string& value, const std::string& time, int right, int timeTop)
{
    // The cross lives in chartBitmap itself: the old one is removed there, the new one drawn, and
    // then only narrow strips go to the window, which avoids flicker and a new painting.
    if (!chartBitmap)
        return;
    const POINT old = crossPoint;
    HDC window = GetDC(Handle());
    HDC mem = CreateCompatibleDC(window);
    ReleaseDC(Handle(), window);
    HGDIOBJ oldBitmap = SelectObject(mem, chartBitmap);
    // A zero coordinate means that no cross has been drawn yet, so there is nothing to remove.
    if (old.x != 0 && old.y != 0)
        XorCross(mem, old);
    XorCross(mem, POINT{x, y});
    SelectObject(mem, oldBitmap);
    DeleteDC(mem);
    const RECT plot = PlotRect();
    // Both the new and the old position are copied, each with a margin of one pixel: a line at row
    // 150 refreshes rows 149 to 151.
    for (POINT p : {POINT{x, y}, old}) {
        if (p.x == 0 && p.y == 0)
            continue;
        CopyToWindow(RECT{plot.left, p.y - 1, plot.right + 1, p.y + 2});
        CopyToWindow(RECT{p.x - 1, plot.top, p.x + 2, plot.bottom + 1});
    }
    // Comes last, because the strips would overwrite the tags and because this call stores the new
    // crossPoint.
    DrawCursorLabels(x, y, value, time, right, timeTop);
}

void TRendForm::DrawCursorLabels(int x, int y, const std::string& value, const std::string& time, int right, int timeTop)
{
    HDC window = GetDC(Handle());
    // The tag bitmaps are made at the first use and kept for later moves.
    if (!valueTagBitmap)
        valueTagBitmap = CreateCompatibleBitmap(window, 80, 30);
    if (!timeTagBitmap)
        timeTagBitmap = CreateCompatibleBitmap(window, 80, 30);
    const SIZE valueBox = RenderBox(window, valueTagBitmap, value, 4);
    const SIZE timeBox = RenderBox(window, timeTagBitmap, time, 3);
    // Tags are drawn on the window only, never into chartBitmap, so copying the picture back over
    // their old place removes them.
    if (crossPoint.x != 0 && crossPoint.y != 0) {
        // The cleared width is at least 80 pixels, the width of the tag bitmap, and grows with a
        // wider label column.
        const int w = rightLabelWidth < 81 || right < rightLabelWidth ? 80 : rightLabelWidth + 5;
        CopyToWindow(RECT{right - w, crossPoint.y - 30, right, crossPoint.y});
        const int timeWidth = timeBox.cx - 4;
        // The strip is wider than the tag, since near the right border the tag was moved to the
        // left. With a text 60 pixels wide and an old x of 500 it runs from 390 to 690.
        CopyToWindow(RECT{crossPoint.x - timeWidth - 50, timeTop + 1, crossPoint.x - timeWidth + 250, timeTop + 31});
    }
    HDC mem = CreateCompatibleDC(window);
    const int labelWidth = TickShown() ? tick.GetRightAxis() : rightLabelWidth;
    if (!value.empty()) {
        HGDIOBJ old = SelectObject(mem, valueTagBitmap);
        // The lower edge of the tag rests on the cursor's row, which matches the 30 rows above it
        // that are cleared on the next move.
        BitBlt(window, right - labelWidth, y - valueBox.cy, valueBox.cx, valueBox.cy, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
    }
    if (!time.empty()) {
        HGDIOBJ old = SelectObject(mem, timeTagBitmap);
        // A tag that would cross the right border is pushed back: with a border at 800 and a box
        // of 70, x 760 gives 730.
        const int left = x + timeBox.cx >= right ? right - timeBox.cx : x;
        BitBlt(window, left, timeTop + 1, timeBox.cx, timeBox.cy, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
    }
    DeleteDC(mem);
    ReleaseDC(Handle(), window);
    // Stored without the cross-hair as well, because the next call needs the place of the tags it
    // has to clear.
    crossPoint = POINT{x, y};
}

void TRendForm::EraseCrossHair()
{
    // Call it only while the cross-hair is on. In label mode crossPoint is set too, and the XOR
    // would then draw a cross instead of removing one.
    if (chartBitmap && (crossPoint.x != 0 || crossPoint.y != 0)) {
        HDC window = GetDC(Handle());
        HDC mem = CreateCompatibleDC(window);
        ReleaseDC(Handle(), window);
        HGDIOBJ old = SelectObject(mem, chartBitmap);
        XorCross(mem, crossPoint);
        SelectObject(mem, old);
        DeleteDC(mem);
        // The whole chart is copied and not just the strips, so the two tags disappear together
        // with the cross.
        CopyToWindow(chartRect);
    }
    crossPoint = POINT{0, 0};
}

void TRendForm::DrawDragLine(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    // The first two points are the new line and the last two the old one. Like the cross, the line
    // is put into chartBitmap in XOR, so each must be passed again once to remove it.
    if (!chartBitmap)
        return;
    HDC window = GetDC(Handle());
    HDC mem = CreateCompatibleDC(window);
    ReleaseDC(Handle(), window);
    HGDIOBJ old = SelectObject(mem, chartBitmap);
    {
        ScopedPen pen(mem, PS_SOLID, 1, TableColor(16));
        const int rop = SetROP2(mem, R2_XORPEN);
        // Row 0 stands for no previous line, as at the start of a drag.
        if (y3 != 0 && y4 != 0) {
            MoveToEx(mem, x3, y3, nullptr);
            LineTo(mem, x4, y4);
        }
        MoveToEx(mem, x1, y1, nullptr);
        LineTo(mem, x2, y2);
        SetROP2(mem, rop);
    }
    SelectObject(mem, old);
    DeleteDC(mem);
    // The maximum and minimum allow the ends to be given in either order, and one row above and
    // below is refreshed along with the line.
    if (y3 != 0)
        CopyToWindow(RECT{std::min(x3, x4), y3 - 1, std::max(x3, x4) + 1, y3 + 2});
    CopyToWindow(RECT{std::min(x1, x2), y1 - 1, std::max(x1, x2) + 1, y1 + 2});
}

void TRendForm::CursorToFirstPoint()
{
    if (!cursorVisible) {
        cursorVisible = true;
        crossPoint = POINT{0, 0};
    }
    if (TickShown()) {
        if (tick.GetShownCount() == 0 || !tick.GetPlotPoints())
            return;
        // cursorTrade counts through all ticks while the plot points cover only the visible
        // window, so plot point 0 belongs to the tick at firstShown.
        tick.cursorTrade = tick.firstShown;
        const TrendPlotPoint& p = tick.GetPlotPoints()[0];
        const POINT screen = ClientToScreen(POINT{p.x, p.y});
        SetCursorPos(screen.x, screen.y);
        mousePoint.y = p.y;
        cursorMode = true;
        MoveTickCursor(p.x, p.y, &tick.GetTicks()[tick.cursorTrade], true);
        return;
    }
    // Home stays within the day under the cursor; it does not jump to the oldest day shown.
    _TickData* day = trend.Day(trend.CursorDay());
    if (!day || !day->GetPlotPoints() || day->GetPointCount() == 0)
        return;
    const TrendPlotPoint& p = day->GetPlotPoints()[0];
    const POINT screen = ClientToScreen(POINT{p.x, p.y});
    SetCursorPos(screen.x, screen.y);
    mousePoint.y = p.y;
    cursorMode = true;
    // Moves the trend's cursor too, so that Left and Right go on from this point.
    trend.SetCursorPoint(0, p.x);
    MoveTrendCursor(p.x, p.y, &p, day->historyDay != 0);
}

void TRendForm::CursorToLastPoint()
{
    if (!cursorVisible) {
        cursorVisible = true;
        crossPoint = POINT{0, 0};
    }
    if (TickShown()) {
        if (tick.GetShownCount() == 0 || !tick.GetPlotPoints())
            return;
        // endShown is one past the window. With ticks 200 to 299 visible, cursorTrade becomes 299
        // while the matching plot point has index 99.
        tick.cursorTrade = tick.endShown - 1;
        const TrendPlotPoint& p = tick.GetPlotPoints()[tick.GetShownCount() - 1];
        const POINT screen = ClientToScreen(POINT{p.x, p.y});
        SetCursorPos(screen.x, screen.y);
        mousePoint.y = p.y;
        cursorMode = true;
        MoveTickCursor(p.x, p.y, &tick.GetTicks()[tick.cursorTrade], true);
        return;
    }
    _TickData* day = trend.Day(trend.CursorDay());
    if (!day || !day->GetPlotPoints() || day->GetPointCount() == 0)
        return;
    // The point count is known to be above zero here, so the last index is valid; End, too, keeps
    // to the cursor's day.
    const TrendPlotPoint& p = day->GetPlotPoints()[day->GetPointCount() - 1];
    const POINT screen = ClientToScreen(POINT{p.x, p.y});
    SetCursorPos(screen.x, screen.y);
    mousePoint.y = p.y;
    cursorMode = true;
    trend.SetCursorPoint(day->GetPointCount() - 1, p.x);
    // A history day asks for the compact readout, as a mouse move over it does.
    MoveTrendCursor(p.x, p.y, &p, day->historyDay != 0);
}
