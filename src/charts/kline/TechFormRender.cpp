// Rendering of the K-line view: everything that does not follow the mouse
// goes into chartBitmap; the composition adds the mouse layers and copies
// the result to the window in one block.
#include "charts/kline/TechForm.h"

#include "charts/kline/KLinePaint.h"
#include "foundation/DisplaySettings.h"
#include "foundation/TimeZoneMgr.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>


bool TTechForm::MainInverted() const { return N37->Checked(); }
// Both switches are needed, so ReverseSub can stay set while N37 is off without turning the
// sub-charts over.
bool TTechForm::SubInverted() const { return N37->Checked() && ReverseSub; }

// Bars of a day cycle name a date, which a shift between time zones could move to the neighbouring
// day, so they are passed through; the others are converted from the market's time.
BarTime TTechForm::ReferTime(BarTime t) const
{
    return IsDayCycle(cycle) ? t : CReferMgr::Instance().MarketToReferTime(Attr.Instrument.market, t);
}

// Collects what an indicator needs to draw into an area: the rectangle, the shown slots, their
// times and the series to match against them. The series may be the chart's own bars, an overlay's
// or an arbitrage pair's; Match on the pane then finds the bar for a slot.
KtIndexPane TTechForm::PaneFor(int area, uint32_t first, uint32_t n, const KLineBar* data, uint32_t count) const
{
    KtIndexPane pane;
    pane.rect = PlotRect(area);
    pane.inverted = area == 0 ? MainInverted() : SubInverted();
    pane.first = first;
    pane.visibleCount = n;
    pane.barTimes = slotTimes.data();
    pane.chartBarCount = slotCount;
    pane.bars = data;
    pane.barCount = count;
    // True just for the chart's own complete series, and while RenderChart has found slots and
    // bars to be the same. Outside a render slotsAreBars_ is false, so the flag stays off.
    pane.ownBars = slotsAreBars_ && data == bars.data() && count == barCount;
    pane.barWidth = ZoomTable[zoomLevel].width;
    pane.barGap = ZoomTable[zoomLevel].spacing;
    // The range is copied as it stands now. A pane made before areaMin and areaMax are settled
    // holds old limits, which is why the drawing code builds a new one after computing the range.
    pane.minimum = areaMin[area];
    pane.maximum = areaMax[area];
    return pane;
}

// Paints the static picture from back to front: background, frame and title, indicator
// backgrounds, zone highlight, ex-rights marks, charts, then the quote line and area titles. While
// the data window is shown it brings the grid up to date instead and leaves the bitmap alone.
void TTechForm::RenderChart()
{
    needsRender_ = false;
    if (DataWindowShown()) {
        const int rows = int(barCount) + 1;
        // The grid jumps to its last row just when rows were added: 500 bars need 501 rows with
        // the header, and row 500 becomes the current one. A refresh without growth leaves the
        // user where he was.
        const bool grown = rows > DrawGrid1->RowCount();
        DrawGrid1->SetRowCount(rows);
        if (grown) {
            DrawGrid1->SetRow(rows - 1);
            DrawGrid1->SetLeftCol(0);
        }
        // With no bars the header is the sole row, and it is not fixed then, so that the grid
        // keeps one row that can scroll.
        DrawGrid1->SetFixedRows(rows > 1 ? 1 : 0);
        DrawGrid1->Invalidate();
        if (Panel1->Visible())
            Panel1->Invalidate();
        return;
    }
    if (!chartBitmap.m_bitmap)
        return;
    HDC window = GetDC(Handle());
    HDC dc = CreateCompatibleDC(window);
    ReleaseDC(Handle(), window);
    // The pixels saved from under the area frame belong to the old picture. If they were kept,
    // PlaceAreaFrame would paste them into the new one.
    DropAreaFrame();
    HGDIOBJ previous = chartBitmap.Select(dc);
    // Compared once per render and shared by the panes through slotsAreBars_. The size tests come
    // first so that SameBars does not read past the end of either vector.
    slotsAreBars_ = bars.size() >= barCount && slotTimes.size() >= slotCount
                    && KtIndexPane::SameBars(slotTimes.data(), slotCount, bars.data(), barCount);
    {
        // All of the bitmap, not the chart rectangle alone: with the panel on
        // the left the bitmap spans its column too, and the cycle name of a
        // chart without an axis lands there, to blend with the last render's.
        GdiOwned back(CreateSolidBrush(SchemeColor(1)));
        const RECT all{0, 0, chartBitmap.m_width, chartBitmap.m_height};
        FillRect(dc, &all, back.Brush());
    }
    // Reset before DrawTitle, because the links drawn there test their room against this width.
    // DrawQuoteLine measures it anew later and clears the hit areas its text has reached.
    quoteLineWidth = 0;
    if (codeRecord) {
        SetBkMode(dc, TRANSPARENT);
        DrawFrame(dc);
        DrawTitle(dc);
        const uint32_t first = FirstVisibleIndex(), n = VisibleCount();
        if (slotCount > 0) {
            DrawTimeStrip(dc, first, n);
            // In arbitrage the main area shows the pair's series, so the background pass over the
            // chart's own bars leaves it out.
            for (int i = 0; i < areaCount; ++i)
                if (areaIndex[i] && (i > 0 || !InArbitrage())) {
                    int kind = 0;
                    uint32_t multiplier = 1;
                    MapCycleToAgentKind(cycle, cycleCount, kind, multiplier);
                    KtIndexPane pane = PaneFor(i, first, n, bars.data(), barCount);
                    pane.rect.bottom += 3; // backgrounds fill the whole height
                    // Chained main-chart indicators are not calculated beside overlays.
                    areaIndex[i]->DrawBackgrounds(dc, calcCode, uint8_t(kind), multiplier, codeRecord, pane,
                                                  i > 0 || !HasOverlays());
                }
            DrawZoneHighlight(dc);
            DrawExRightsMarks(dc, first, n);
            DrawMainArea(dc, first, n);
            DrawSubCharts(dc, first, n);
        }
        // The slots may have moved since the last mouse event, so the index is worked out again
        // from the mouse position, ahead of the titles that show its values.
        cursorIndex = -1;
        if (cursorVisible && slotCount && InsidePlot(mousePoint.x, mousePoint.y))
            cursorIndex = SlotAt(mousePoint.x);
        DrawQuoteLine(dc);
        DrawIndicatorTitles(dc, false);
        DrawDragLine(dc);
    }
    // Slots or bars can change after the render, so later panes must not rely on this comparison.
    slotsAreBars_ = false;
    // GDI lets a bitmap be selected into one device context at a time; it has to be free again
    // before Compose selects it.
    chartBitmap.Unselect(previous);
    DeleteDC(dc);
    UpdateLineFrames();
}

void TTechForm::DrawFrame(HDC dc)
{
    GdiOwned pen(CreatePen(PS_SOLID, 1, SchemeColor(14)));
    SelectionKeeper keep(dc, pen.Get());
    const RECT& c = chartRect;
    if (Panel1->Visible() && Panel1->Align() == alLeft)
        DrawSegment(dc, c.left, c.top, c.left, c.bottom);
    DrawSegment(dc, c.left, c.top + KLINE_TOP_STRIP, c.right, c.top + KLINE_TOP_STRIP);
    DrawSegment(dc, c.left, c.bottom - KLINE_TIME_STRIP, c.right, c.bottom - KLINE_TIME_STRIP);
    // Bit 0x40 of the property word puts the value axis on the right, otherwise it is on the left.
    // The same bit decides this wherever the axis is drawn or framed.
    if (AxisShown()) {
        const int x = (Attr.Property & 0x40) ? c.right - axisWidth : c.left + axisWidth;
        DrawSegment(dc, x, c.top + KLINE_TOP_STRIP, x, c.bottom);
    }
    if (Panel1->Visible() && Panel1->Align() != alLeft)
        DrawSegment(dc, c.right - 1, c.top, c.right - 1, c.bottom - 2);
    // Lines go between neighbouring areas, so three areas get two of them.
    for (int i = 0; i < areaCount - 1; ++i)
        DrawSegment(dc, c.left, areaRect[i].bottom, c.right, areaRect[i].bottom);
}

// codeRecord must not be null here; RenderChart tests it before the call. Instruments of an option
// group or of group type 211 are titled by code alone, the others as name(code), followed by the
// cycle and the price adjustment in angle brackets.
void TTechForm::DrawTitle(HDC dc)
{
    GdiOwned font(TableFont(16));
    SelectionKeeper keep(dc, font.Get());
    SetTextColor(dc, SchemeColor(30));
    const TMarketData* m = GetMarket(Attr.Instrument.market);
    char part[64];
    if (m && (m->IsOptionGroup(Attr.Instrument.group) || m->IsGroupType211(Attr.Instrument.group)))
        std::snprintf(part, sizeof part, "%s", codeRecord->code);
    else
        std::snprintf(part, sizeof part, "%s(%s)", codeRecord->name, codeRecord->code);
    char cycleText[16];
    CycleName(cycle, cycleCount, cycleText, sizeof cycleText);
    char title[128];
    if (ForwardAdjusted() || BackAdjusted())
        std::snprintf(title, sizeof title, "%s<%s %s>", part, cycleText,
                      (ForwardAdjusted() ? u8"前复权"_gbk : u8"后复权"_gbk).c_str());
    else
        std::snprintf(title, sizeof title, "%s<%s>", part, cycleText);
    TextOut(dc, chartRect.left + 2, 3, title, int(std::strlen(title)));
    DrawOverlayLink(dc);
    DrawOptionsLink(dc);
}

// Writes a date wherever the period changes: the month on day cycles, the day on the others. The
// cycle's name goes below the value axis.
void TTechForm::DrawTimeStrip(HDC dc, uint32_t first, uint32_t n)
{
    GdiOwned font(TableFont(7));
    SelectionKeeper keep(dc, font.Get());
    SetTextColor(dc, SchemeColor(30));
    const int y = chartRect.bottom - KLINE_TIME_STRIP + 2;
    char text[32];
    CycleName(cycle, cycleCount, text, sizeof text);
    if (AxisShown() && (Attr.Property & 0x40))
        TextOut(dc, chartRect.right - axisWidth + 4, y, text, int(std::strlen(text)));
    else
        TextOut(dc, chartRect.left + AxisLeftWidth() - 4 - TextWidth(dc, text), y, text, int(std::strlen(text)));

    const bool days = IsDayCycle(cycle);
    const int plotLeft = chartRect.left + AxisLeftWidth();
    const int plotRight = chartRect.right - AxisRightWidth();
    int lastKey = -1, lastMajor = -1, lastLeft = 0, lastWidth = 0;
    bool drawnAny = false;
    // lastKey starts at -1, so the slot after the first visible one counts as a new period
    // whatever its date.
    for (uint32_t i = first + 1; i < first + n; ++i) {
        const BarTime t = ReferTime(slotTimes[i]);
        const int major = days ? BarTimeYear(t) : BarTimeMonth(t);
        const int minor = days ? BarTimeMonth(t) : BarTimeDay(t);
        // Year and month, or month and day, in one number: March 2024 gives 202403 and 15 March
        // gives 315.
        const int key = major * 100 + minor;
        if (key == lastKey)
            continue;
        // Noted before the space test, so a period passed over for lack of room is not labelled
        // late, somewhere in its middle.
        lastKey = key;
        const int x = SlotCentre(i);
        // Labels keep at least 70 pixels apart, or more after a wide one. With the last label at
        // 100 and 40 wide, the next slot centre must lie beyond 170.
        if (drawnAny && x - lastLeft <= std::max(lastWidth + 10, 70))
            continue;
        // The year or month is left out while it equals that of the last label drawn. As lastMajor
        // changes just on drawing, a new year whose first label was skipped still appears in full
        // on the next one.
        if (drawnAny && major == lastMajor)
            std::snprintf(text, sizeof text, "%02u", unsigned(minor));
        else if (days)
            std::snprintf(text, sizeof text, "%u%02u", unsigned(major), unsigned(minor));
        else
            std::snprintf(text, sizeof text, "%02u%02u", unsigned(major), unsigned(minor));
        const int width = TextWidth(dc, text);
        const int left = std::max(x - width / 2, plotLeft + 2);
        if (left + width >= plotRight)
            continue;
        TextOut(dc, left, y, text, int(std::strlen(text)));
        drawnAny = true;
        lastLeft = left;
        lastWidth = width;
        lastMajor = major;
    }
}

// Shades the chosen time zone across the main area and puts dotted lines at its ends. The strip
// leaves 26 pixels free above and 15 below, 41 together: an area from 20 to 320 is shaded from 46
// to 305, 259 pixels high.
void TTechForm::DrawZoneHighlight(HDC dc)
{
    const RECT& a = areaRect[0];
    if (!zoneSet || a.bottom - a.top <= 41 || !barCount)
        return;
    const int s = FindTimeIndex(slotTimes.data(), int(slotCount), zoneStart);
    const int e = FindTimeIndex(slotTimes.data(), int(slotCount), zoneEnd);
    // The zone is kept as times, not indexes, so it survives new slots. If either end is not found
    // among the slots, nothing is drawn.
    if (s < 0 || e < 0)
        return;
    const int xs = SlotCentre(uint32_t(s)), xe = SlotCentre(uint32_t(e));
    const RECT plot = PlotRect(0);
    const int right = AxisRightWidth() ? plot.right : chartRect.right - 1;
    {
        GdiOwned pen(CreatePen(PS_DOT, 1, SchemeColor(33)));
        SelectionKeeper keep(dc, pen.Get());
        if (xs >= plot.left)
            DrawSegment(dc, xs, a.top + 26, xs, a.bottom - 15);
        if (xe < right)
            DrawSegment(dc, xe, a.top + 26, xe, a.bottom - 15);
    }
    // The fill starts one pixel after the dotted line and is cut to the plot, so a zone reaching
    // out of view is shaded in its visible part.
    const int left = std::max(xs, int(plot.left)) + 1, end = std::min(xe, right);
    const int height = a.bottom - a.top - 41;
    if (end <= left)
        return;
    HDC fill = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, end - left, height);
    HGDIOBJ old = SelectObject(fill, bitmap);
    {
        GdiOwned brush(CreateSolidBrush(DarkBackground() ? RGB(0, 0, 255) : RGB(255, 255, 0)));
        RECT r{0, 0, end - left, height};
        FillRect(fill, &r, brush.Brush());
    }
    // A constant alpha of 85 out of 255 lays the colour on at one third, and the grid of the chart
    // beneath stays readable.
    AlphaBlend(dc, left, a.top + 26, end - left, height, fill, 0, 0, end - left, height, BLENDFUNCTION{0, 0, 85, 0});
    // The bitmap must leave the device context before it is deleted, as GDI does not delete a
    // selected object.
    SelectObject(fill, old);
    DeleteObject(bitmap);
    DeleteDC(fill);
}

// Marks each shown bar that has a weight record between the bar before it and itself. The search
// window starts just after the previous bar, so a record dated on a day without trading falls to
// the next bar.
void TTechForm::DrawExRightsMarks(HDC dc, uint32_t first, uint32_t n)
{
    if (weights.empty())
        return;
    GdiOwned pen(CreatePen(PS_SOLID, 1, SchemeColor(20)));
    SelectionKeeper keep(dc, pen.Get());
    const int bottom = areaRect[0].bottom;
    for (uint32_t i = first; i < first + n; ++i) {
        const BarTime t = slotTimes[i];
        BarTime from = i == 0 ? t : slotTimes[i - 1];
        BarTime to = t;
        // The low 11 bits of a BarTime hold hour and minute. On day cycles the window runs from
        // 00:00 of the day after the previous bar to 23:59 of this one: for bars on Friday and
        // Monday, from Saturday 00:00 to Monday 23:59.
        if (IsDayCycle(cycle)) {
            from &= ~0x7FFu;
            if (i != 0)
                from = BarTimeNextDay(from);
            to = (t & ~0x7FFu) | (23u << 6) | 59u;
        } else if (i != 0 && MinuteTimeIsValid(from)) {
            // One minute after the previous bar, carried by hand because the minute field is six
            // bits wide and would run on to 60: 10:59 becomes 11:00, and 23:59 becomes 00:00 of
            // the next day.
            from = BarTimeMinute(from) == 59 ? (BarTimeHour(from) == 23 ? BarTimeNextDay(from & ~0x7FFu)
                                                                         : (from & ~0x3Fu) + (1u << 6))
                                             : from + 1;
        }
        if (!FindWeightRecord(weights, from, to))
            continue;
        const int x = SlotCentre(i);
        // Pairs of upright strokes close in on the centre and grow by two pixels each time, which
        // gives a small solid arrow seven pixels wide pointing up.
        for (int j = 0; j < 3; ++j) {
            DrawSegment(dc, x - 3 + j, bottom - 3, x - 3 + j, bottom - 4 - 2 * j - 1);
            DrawSegment(dc, x + 3 - j, bottom - 3, x + 3 - j, bottom - 4 - 2 * j - 1);
        }
        DrawSegment(dc, x, bottom - 3, x, bottom - 10);
    }
}

// Widens a value range so that the curve keeps clear of the area's edges. The shares refer to the
// final height, hence the division: at 200 pixels, not inverted, they are 7/200 = 0.035 above and
// 14/200 = 0.07 below, and 10 to 18.95 becomes 9.3 to 19.3.
void TTechForm::ApplyMargins(int area, double& lo, double& hi, bool inverted) const
{
    const double height = std::max(1, int(PlotRect(area).bottom - areaRect[area].top));
    auto atLeast = [height](double f, double pixels) { return f * height < pixels ? pixels / height : f; };
    // The larger margin belongs at the bottom of the screen. On an inverted axis the highest value
    // lies there, so the two shares change places.
    double fmax = inverted ? atLeast(0.03, 14) : atLeast(0.02, 7);
    double fmin = inverted ? atLeast(0.02, 7) : atLeast(0.03, 14);
    // At 21 pixels or less the margins would take the whole height and the divisor would be zero
    // or negative, so they are dropped.
    if (fmax + fmin >= 1)
        fmax = fmin = 0;
    const double range = (hi - lo) / (1 - fmax - fmin);
    hi += fmax * range;
    lo -= fmin * range;
}

// Settles the value range first, then draws axis, overlays and main indicator with it. The range
// is also left in areaMin and areaMax, where the cursor label reads it.
void TTechForm::DrawMainArea(HDC dc, uint32_t first, uint32_t n)
{
    CKtIndex* main = areaIndex[0];
    areaMin[0] = 0;
    // A narrow range instead of an empty one, so that scaling values to pixels has something other
    // than zero to divide by when there is no data.
    areaMax[0] = 0.0001;
    if (!main)
        return;
    const bool inverted = MainInverted();
    const KLineBar* pairData = nullptr;
    uint32_t pairCount = 0;
    double lo = 0, hi = 0;
    bool found = false;
    // An arbitrage is held in the first overlay: its series replaces the chart's own bars in the
    // range, in the matching and in the drawing.
    if (InArbitrage()) {
        SeriesOf(overlays->klineHandle, pairData, pairCount);
        found = main->GetValueRange(PaneFor(0, first, n, pairData, pairCount), lo, hi, false);
    } else {
        found = main->GetValueRange(PaneFor(0, first, n, bars.data(), barCount), lo, hi, true);
        for (COverlappedStock* o = overlays; o; o = o->next) {
            const KLineBar* data;
            uint32_t count;
            SeriesOf(o->klineHandle, data, count);
            double olo = 0, ohi = 0;
            const bool has = data && o->indicator && o->indicator->calcCount &&
                             o->indicator->GetValueRange(PaneFor(0, first, n, data, count), olo, ohi, false);
            // An overlay in mode 1 has a scale of its own, kept in setting1 and setting2. The
            // others are merged into the common range: 10 to 20 on the chart and 15 to 30 on the
            // overlay give 10 to 30.
            if (o->mode == 1) {
                if (!has) {
                    olo = 0;
                    ohi = 0.0001;
                } else {
                    ApplyMargins(0, olo, ohi, inverted);
                }
                o->setting1 = olo;
                o->setting2 = ohi;
            } else if (has) {
                lo = found ? std::min(lo, olo) : olo;
                hi = found ? std::max(hi, ohi) : ohi;
                found = true;
            }
        }
    }
    // Margins go on once, after the merge; added per series they would pile up.
    if (found)
        ApplyMargins(0, lo, hi, inverted);
    else {
        lo = 0;
        hi = 0.0001;
    }
    areaMin[0] = lo;
    areaMax[0] = hi;
    // Overlays in mode 0 take over the finished common range, so their prices can be read off the
    // chart's axis.
    for (COverlappedStock* o = overlays; o && !InArbitrage(); o = o->next)
        if (o->mode == 0) {
            o->setting1 = lo;
            o->setting2 = hi;
        }
    // The percent base: the value at the first shown slot that has a bar.
    double base = lo;
    const double divisor = PriceDivisorOf(codeRecord);
    if (InArbitrage()) {
        if (const CKtIndexVariable* line = main->GetLine(0))
            for (uint32_t i = first; i < first + n; ++i) {
                KtIndexPane pane = PaneFor(0, first, n, pairData, pairCount);
                // Match gives a negative index where the series has no bar for the slot. If that
                // holds for all shown slots, the base stays at the lower end of the range.
                const int at = pane.Match(i, main->calcCount);
                if (at >= 0) {
                    base = line->GetValue(uint32_t(at));
                    break;
                }
            }
    } else {
        for (uint32_t i = first; i < first + n && i < slotCount; ++i) {
            KtIndexPane pane = PaneFor(0, first, n, bars.data(), barCount);
            const int b = pane.Match(i, barCount);
            if (b >= 0) {
                base = bars[size_t(b)].open / divisor;
                break;
            }
        }
    }
    const double factor = conversionOn ? conversionFactor : 1.0;
    const RECT plot = PlotRect(0);
    RECT axis = plot;
    if (AxisShown()) {
        if (Attr.Property & 0x40) {
            axis.left = chartRect.right - axisWidth;
            axis.right = chartRect.right;
        } else {
            axis.left = chartRect.left;
            axis.right = chartRect.left + axisWidth;
        }
        main->DrawValueAxis(chartBitmap, plot, axis, lo, hi, base, P1->Checked() ? 1 : 0, !(Attr.Property & 0x40),
                            inverted, factor);
    }
    // Smoothing is left out while the axis is dragged and in the print pass.
    const bool antialias = !axisDragging && !(drawFlags & DRAW_PRINT_PASS);
    if (InArbitrage()) {
        main->Draw(chartBitmap, PaneFor(0, first, n, pairData, pairCount), 1.0, false, antialias);
        return;
    }
    // Overlays are painted before the main indicator, which therefore lies on top of them.
    for (COverlappedStock* o = overlays; o; o = o->next) {
        const KLineBar* data;
        uint32_t count;
        SeriesOf(o->klineHandle, data, count);
        if (!o->indicator || !data)
            continue;
        KtIndexPane pane = PaneFor(0, first, n, data, count);
        // PaneFor filled in the area's limits; an overlay has to be drawn with its own, which
        // differ in mode 1.
        pane.minimum = o->setting1;
        pane.maximum = o->setting2;
        o->indicator->Draw(chartBitmap, pane, 1.0, false, antialias);
    }
    // Stays 0 when the market has no quote for this instrument.
    double last = 0;
    if (const TMarketData* m = GetMarket(Attr.Instrument.market))
        if (m->quotes && Attr.Instrument.index < m->count)
            last = m->quotes[Attr.Instrument.index].last / divisor;
    const bool marks = !(Attr.Property & 0x4000);
    main->Draw(chartBitmap, PaneFor(0, first, n, bars.data(), barCount), factor, !HasOverlays(), antialias,
               marks ? positionMarks : nullptr, marks ? 4 : 0, marks ? orderMarks : nullptr, marks ? 4 : 0, last);
}

// Each sub-chart is scaled by its own first indicator, without the margins and the price
// conversion of the main area. Drawing goes through chartBitmap, which RenderChart has selected.
void TTechForm::DrawSubCharts(HDC dc, uint32_t first, uint32_t n)
{
    (void)dc;
    const bool inverted = SubInverted();
    const bool antialias = !axisDragging && !(drawFlags & DRAW_PRINT_PASS);
    for (int k = 1; k < areaCount; ++k) {
        // Set before the tests below, so a sub-chart without values keeps a usable range for the
        // cursor label and not the one of an earlier render.
        areaMin[k] = 0;
        areaMax[k] = 0.0001;
        CKtIndex* index = areaIndex[k];
        double lo = 0, hi = 0;
        if (!index || !index->calcCount ||
            !index->GetValueRange(PaneFor(k, first, n, bars.data(), barCount), lo, hi, true))
            continue;
        areaMin[k] = lo;
        areaMax[k] = hi;
        const RECT plot = PlotRect(k);
        if (AxisShown()) {
            RECT axis = plot;
            axis.left = (Attr.Property & 0x40) ? chartRect.right - axisWidth : chartRect.left;
            axis.right = axis.left + axisWidth;
            index->DrawValueAxis(chartBitmap, plot, axis, lo, hi, 0, 0, !(Attr.Property & 0x40), inverted, 1.0);
        }
        index->Draw(chartBitmap, PaneFor(k, first, n, bars.data(), barCount), 1.0, true, antialias);
    }
}

// Either flag asks for a render. This one is cleared here and needsRender_ in RenderChart, so one
// pass answers both.
void TTechForm::RenderIfStale()
{
    if (needsRender_ || (drawFlags & DRAW_NEEDS_RENDER)) {
        drawFlags &= ~DRAW_NEEDS_RENDER;
        RenderChart();
    }
}

// Without full the window is just invalidated and the picture follows with the next paint message.
// With full it is rendered if stale and put on the screen before the call returns.
void TTechForm::RefreshChart(bool full)
{
    if (DataWindowShown()) {
        DrawGrid1->Invalidate();
        return;
    }
    if (!full) {
        Invalidate();
        return;
    }
    if (!chartBitmap.m_bitmap)
        return;
    RenderIfStale();
    HDC dc = GetDC(Handle());
    Compose(dc);
    ReleaseDC(Handle(), dc);
}

void TTechForm::FormPaint(TObject*)
{
    if (!chartBitmap.m_bitmap)
        return;
    RenderIfStale();
    HDC dc = GetDC(Handle());
    Compose(dc);
    ReleaseDC(Handle(), dc);
}

void TTechForm::Paint()
{
    if (OnPaint)
        FormPaint(this);
}

// Tells which part of the window the composition covers completely, and gives an empty rectangle
// when it would draw nothing. The part is cut to the bitmap, because beyond it there are no pixels
// to copy.
RECT TTechForm::PaintCovers() const
{
    if (!OnPaint || !chartBitmap.m_bitmap || chartRect.right <= 0 || chartRect.bottom <= 0)
        return RECT{};
    return RECT{chartRect.left, chartRect.top, std::min<LONG>(chartRect.right, chartBitmap.m_width),
                std::min<LONG>(chartRect.bottom, chartBitmap.m_height)};
}

// width and height are the right and bottom coordinates of the chart, not its size. With the chart
// from 200 to 1000, 800 columns are copied.
void TTechForm::Compose(HDC target)
{
    const int width = chartRect.right, height = chartRect.bottom;
    if (width <= 0 || height <= 0)
        return;
    // The chart goes straight onto the window's image and the marks over it,
    // cut to the chart: the image is shown only once it is whole.
    const int saved = SaveDC(target);
    IntersectClipRect(target, chartRect.left, chartRect.top, width, height);
    HDC src = CreateCompatibleDC(target);
    HGDIOBJ oldSrc = SelectObject(src, chartBitmap.m_bitmap);
    // The frame goes into the bitmap before the copy, so a change of the active area costs no new
    // render.
    PlaceAreaFrame(src);
    // Without marks over the chart the window shows the bitmap itself; marks
    // need a picture of the window's own, the bitmap stays clean under them.
    const bool marked = lineCount > 0 || (cursorVisible && InsidePlot(crossPoint.x, crossPoint.y)) ||
                        (rubberBand && rubberBandDrawn) || spiralCalendar || loadProgress < 100;
    if (marked)
        BitBlt(target, chartRect.left, chartRect.top, width - chartRect.left, height - chartRect.top, src,
               chartRect.left, chartRect.top, SRCCOPY);
    else
        ShowWindowDIBSection(target, chartRect.left, chartRect.top, width - chartRect.left, height - chartRect.top, src);
    // Released before the marks are drawn, since erasing the cursor labels and the next render
    // select this bitmap again.
    SelectObject(src, oldSrc);
    DeleteDC(src);
    DrawLines(target);
    DrawCursorLabels(false, target);
    DrawCrossHair(target);
    DrawZoneFrame(target);
    DrawSpiralCalendar(target);
    DrawLoadProgress(target);
    // Takes back the clipping set above, so the caller gets its device context as it was.
    RestoreDC(target, saved);
}

// Frames the axis of the active sub-chart inside the bitmap and keeps the pixels beneath, so the
// frame can be moved or removed without rendering. The main area, number 0, gets no frame, nor
// does a chart without an axis.
void TTechForm::PlaceAreaFrame(HDC dc)
{
    const bool wanted = activeArea != 0 && AxisShown() && activeArea < areaCount;
    RECT frame{};
    if (wanted) {
        const RECT& a = areaRect[activeArea];
        frame = (Attr.Property & 0x40) ? RECT{a.right - axisWidth + 1, a.top + 1, a.right - 1, a.bottom}
                                       : RECT{a.left, a.top + 1, a.left + axisWidth, a.bottom};
    }
    // The bitmap already shows the wanted state, be it the same frame or none.
    if (wanted == chartFramed_ && (!wanted || std::memcmp(&frame, &chartFrame_, sizeof frame) == 0))
        return;
    // The frame lies on the axis, clear of the cursor labels, which the
    // cross-hair takes back from this bitmap.
    const RECT& last = chartFrame_;
    // The old frame is taken out before the new pixels are saved; otherwise overlapping frames
    // would leave parts of the old one in the saved picture. This must also precede DropAreaFrame,
    // which clears the rectangle that last refers to.
    if (underFrame_) {
        HDC under = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(under, underFrame_);
        BitBlt(dc, last.left, last.top, last.right - last.left, last.bottom - last.top, under, 0, 0, SRCCOPY);
        SelectObject(under, old);
        DeleteDC(under);
    }
    DropAreaFrame();
    if (!wanted)
        return;
    chartFramed_ = true;
    chartFrame_ = frame;
    if (frame.right > frame.left && frame.bottom > frame.top) {
        underFrame_ = CreateCompatibleBitmap(dc, frame.right - frame.left, frame.bottom - frame.top);
        HDC under = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(under, underFrame_);
        BitBlt(under, 0, 0, frame.right - frame.left, frame.bottom - frame.top, dc, frame.left, frame.top, SRCCOPY);
        SelectObject(under, old);
        DeleteDC(under);
    }
    GdiOwned brush(CreateSolidBrush(SchemeColor(15)));
    FrameRect(dc, &frame, brush.Brush());
}

// Forgets the frame without restoring its pixels. That suits both uses: RenderChart is about to
// repaint the bitmap, and PlaceAreaFrame has already put the pixels back.
void TTechForm::DropAreaFrame()
{
    if (underFrame_)
        DeleteObject(underFrame_);
    underFrame_ = nullptr;
    chartFramed_ = false;
    chartFrame_ = RECT{};
}
