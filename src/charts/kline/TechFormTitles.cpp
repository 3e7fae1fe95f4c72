// The text and marker layers of the K-line view: area titles with values,
// the cross-hair and its label boxes, the links and the quote line of the
// top strip, the loading bar and the bar information panel.
#include "charts/kline/TechForm.h"

#include "charts/kline/KLinePaint.h"
#include "foundation/TimeZoneMgr.h"
#include "marketdata/DataAccess.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "options/CalcCenter.h"
#include "options/OptionsCalculator.h"
#include "platform/Text.h"
#include "platform/VclStdCtrls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Fills the cursor's label boxes on a dark background; on a light one it colours their text and
// border instead.
constexpr COLORREF kLabelBlue = RGB(0, 97, 255);

// The clamp keeps a wrong or negative precision from reaching printf, where a negative one would
// count as not given and print six decimals.
std::string Fixed(double v, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, 8), v);
    return text;
}

// "(5,10,20)" from the current parameter values; empty without parameters.
std::string ParamList(CKtIndex* k)
{
    if (!k->paramCount)
        return {};
    std::string s = "(";
    for (uint32_t i = 0; i < k->paramCount; ++i) {
        char v[32];
        std::snprintf(v, sizeof v, "%.0f,", k->GetParam(i)->value);
        s += v;
    }
    // Each value was written with a comma after it, so the last comma becomes the closing bracket:
    // "(5,10,20," turns into "(5,10,20)". The early return for no parameters keeps this from
    // overwriting the opening one.
    s.back() = ')';
    return s;
}

// A line name of the form X_P_rest with P a parameter: X and P's value.
bool ParamLineName(CKtIndex* k, const char* name, std::string& out)
{
    // With P1 set to 5, the name MA_P1_x gives "MA5": the text before the first underscore, then
    // the value of the parameter named between the two. A name without two underscores or with an
    // unknown parameter returns false and leaves out untouched.
    const char* a = std::strchr(name, '_');
    const char* b = a ? std::strchr(a + 1, '_') : nullptr;
    if (!b)
        return false;
    const int p = k->FindParam(a + 1, int(b - a - 1));
    if (p < 0)
        return false;
    char v[32];
    // The added 0.1 makes halves round up: 4.5 becomes 4.6 and prints as 5, where printf would
    // round it to the even 4.
    std::snprintf(v, sizeof v, "%.0f", k->GetParam(uint32_t(p))->value + 0.1);
    out = std::string(name, size_t(a - name)) + v;
    return true;
}

// Styles 4 to 7 and those from 12 up get no value in the area title.
bool PlainValueStyle(uint8_t style) { return !(style >= 4 && style <= 7) && style < 12; }

// Colour 21 stands for above the reference, 19 for below and 20 for equal; the quote line and the
// bar panel share this choice.
COLORREF AgainstReference(double v, double reference)
{
    return SchemeColor(v > reference ? 21 : v < reference ? 19 : 20);
}

// The date of the market's current trading day.
BarTime SessionDay(const TMarketData& m)
{
    CTimeFields day = m.GetSessionTradingDay();
    // The time of day is removed so that the result can be compared with the date part of a bar.
    day.ClearTime();
    BarTime t = 0;
    day.ToBarTime(t);
    return BarTimeDate(t);
}

} // namespace

// ---- titles ----------------------------------------------------------------------------

void TTechForm::DrawIndicatorTitles(HDC dc, bool withCursor)
{
    // Without a device context the titles go straight to the window, on one that is fetched here
    // and released at the end. RenderChart passes the bitmap's.
    HDC own = dc ? nullptr : GetDC(Handle());
    HDC target = dc ? dc : own;
    // The cross-hair is an XOR drawing. Titles painted over it would turn its next removal into a
    // stray line, so labels and cross-hair are taken off first and put back after the text.
    if (withCursor) {
        DrawCursorLabels(true, target);
        DrawCrossHair(target);
    }
    {
        GdiOwned font(TableFont(10));
        SelectionKeeper keep(target, font.Get());
        GdiOwned back(CreateSolidBrush(SchemeColor(1)));
        SetBkMode(target, TRANSPARENT);
        // Titles show the slot below the cursor, or the last one without a cursor. With no slots
        // at all this is -1, which the indicator titles take as no bar.
        const int slot = cursorIndex >= 0 ? cursorIndex : int(slotCount) - 1;
        for (int i = 0; i < areaCount; ++i) {
            const RECT& a = areaRect[i];
            // A sub-chart folded away beside a maximised one has no room for a
            // title: it would cover the time axis, and a click there select it.
            if (a.bottom - a.top < KLINE_AREA_TITLE) {
                // Empty title rectangles keep the mouse from hitting a title that is not shown.
                for (CKtIndex* k = areaIndex[i]; k; k = k->next)
                    std::memset(k->titleRect, 0, sizeof k->titleRect);
                continue;
            }
            RECT title{a.left + AxisLeftWidth() + 2, a.top + 3, a.right - AxisRightWidth() - 1, a.top + 17};
            // Clears the old text, since a new value may be shorter than the one it replaces.
            FillRect(target, &title, back.Brush());
            AreaTitle(target, i, title.left, title.right, slot);
        }
    }
    if (withCursor) {
        DrawCrossHair(target);
        DrawCursorLabels(false, target);
    }
    if (own)
        ReleaseDC(Handle(), own);
}

int TTechForm::AreaTitle(HDC dc, int area, int x, int right, int slot)
{
    // Tested before the overlays, because an arbitrage is itself stored as the first overlay.
    if (area == 0 && InArbitrage())
        return ArbitrageTitle(dc, x, right, slot);
    if (area == 0 && HasOverlays())
        return OverlayTitle(dc, x, right, slot);
    const double factor = area == 0 && conversionOn ? conversionFactor : 1.0;
    for (CKtIndex* k = areaIndex[area]; k; k = k->next) {
        // There is no room left, so this title and those after it get empty rectangles and cannot
        // be clicked where they are not drawn.
        if (x >= right) {
            std::memset(k->titleRect, 0, sizeof k->titleRect);
            continue;
        }
        x = IndicatorTitle(dc, k, area, x, right, slot, factor) + 4;
    }
    return x;
}

// Writes the caption and one value per drawn line and returns the x where the next title may
// start. titleRect holds left, top, right and bottom, and its right edge follows the text as it
// grows.
int TTechForm::IndicatorTitle(HDC dc, CKtIndex* k, int area, int x, int right, int slot, double factor)
{
    const int top = areaRect[area].top + 3;
    k->titleRect[0] = x;
    k->titleRect[1] = top;
    k->titleRect[2] = x;
    k->titleRect[3] = top + 14;
    bool named = false;
    std::string shown;
    // If a line name already carries its parameter, as MA5 does, the caption with the parameter
    // list would say the same again and is left out.
    for (CKtIndexVariable* line = k->lines; line && !named; line = line->next)
        named = ParamLineName(k, line->name, shown);
    if (!named) {
        const std::string caption = std::string(k->name) + ParamList(k);
        SetTextColor(dc, SchemeColor(13));
        DrawTextAt(dc, x, top, caption.c_str());
        x += TextWidth(dc, caption.c_str()) + 5;
        k->titleRect[2] = x;
    }
    KtIndexPane pane = PaneFor(area, FirstVisibleIndex(), VisibleCount(), bars.data(), barCount);
    // The search is limited to calcCount, so a bar the indicator has not calculated yet is not
    // read. Such a slot, like one without a bar, shows 0.
    const int bar = slot >= 0 ? pane.Match(uint32_t(slot), k->calcCount) : -1;
    for (CKtIndexVariable* line = k->lines; line; line = line->next) {
        if (x >= right)
            break;
        if (!(line->flags & LINE_DRAWN) || line->IsSysColor0() || !PlainValueStyle(line->style))
            continue;
        const double v = (bar >= 0 ? line->GetValue(uint32_t(bar)) : 0) * factor;
        // The price chart's lines are prices: no more decimals than the instrument's own.
        int decimals = area == 0 && conversionOn ? conversionDecimals : int(line->precision);
        // A line with precision 3 on an instrument with 2 decimals is shown with 2. Under a
        // conversion its own number of decimals applies instead.
        if (area == 0 && !conversionOn && codeRecord)
            decimals = std::min(decimals, int(codeRecord->decimals));
        std::string text;
        std::string name;
        if (line->name[0])
            name = ParamLineName(k, line->name, name) ? name : std::string(line->name);
        // A value that is infinite or not a number is shown as zero.
        text = (name.empty() ? "" : name + ":") + (std::isfinite(v) ? Fixed(v, decimals) : Fixed(0, decimals)) + " ";
        // Lines of these three styles have a colour that the text can repeat; the others use the
        // neutral title colour.
        const bool ownColour = line->style == STYLE_LINE || line->style == STYLE_CIRCLEDOT || line->style == STYLE_SSL;
        SetTextColor(dc, ownColour ? LineColor(*line) : SchemeColor(13));
        DrawTextAt(dc, x, top, text.c_str());
        x += TextWidth(dc, text.c_str());
        k->titleRect[2] = x;
    }
    return x;
}

int TTechForm::ArbitrageTitle(HDC dc, int x, int right, int slot)
{
    CKtIndex* main = areaIndex[0];
    const COverlappedStock* o = overlays;
    const int top = areaRect[0].top + 3;
    static const char8_t* const kItems[] = {u8"开盘价", u8"最高价", u8"最低价", u8"收盘价"};
    const char* item = GbkLiteral(kItems[o->priceField >= 0 && o->priceField <= 2 ? o->priceField : 3]).c_str();
    const char* first = codeRecord ? codeRecord->name : "";
    const char* second = o->instrument ? o->instrument->name : "";
    char text[160];
    std::snprintf(text, sizeof text, "%s(%s) %s%s%s", main->name, item, first, o->mode == 0 ? "/" : "-", second);
    SetTextColor(dc, SchemeColor(13));
    main->titleRect[0] = x;
    main->titleRect[1] = top;
    DrawTextAt(dc, x, top, text);
    x += TextWidth(dc, text) + 10;
    const KLineBar* data;
    uint32_t n;
    SeriesOf(o->klineHandle, data, n);
    KtIndexPane pane = PaneFor(0, FirstVisibleIndex(), VisibleCount(), data, n);
    const int bar = slot >= 0 ? pane.Match(uint32_t(slot), main->calcCount) : -1;
    // A ratio may show up to four decimals, while a difference is as fine as the finer of the two
    // instruments.
    const int maxDecimals = o->mode == 0 ? 4
                                         : std::max(codeRecord ? codeRecord->decimals : 0,
                                                    o->instrument ? o->instrument->decimals : 0);
    // Writes the value of one line at the chosen bar and moves x on even when the text no longer
    // fits, so that everything after it is also seen to be out of room.
    auto value = [&](int lineIndex, bool mapped) {
        const CKtIndexVariable* line = main->GetLine(lineIndex);
        double v = line && bar >= 0 ? line->GetValue(uint32_t(bar)) : 0;
        if (!std::isfinite(v))
            v = 0;
        // Maps the value linearly from the range arbScale[0] to [1] onto [2] to [3]: with 0 to 10
        // and 100 to 200, a 5 becomes 150. Equal source limits would divide by zero, and the value
        // is then left as it is.
        if (mapped && arbScale[1] != arbScale[0])
            v = arbScale[2] + (v - arbScale[0]) / (arbScale[1] - arbScale[0]) * (arbScale[3] - arbScale[2]);
        // Shows just as many decimals as the value has, within four and within the limit above.
        const int d = std::min(std::clamp(CountDecimals(v), 0, 4), maxDecimals);
        const std::string s = Fixed(v, d);
        SetTextColor(dc, line ? LineColor(*line) : SchemeColor(13));
        if (x < right)
            DrawTextAt(dc, x, top, s.c_str());
        x += TextWidth(dc, s.c_str()) + 10;
    };
    value(0, false);
    // Mode 2 adds the ratio of the two instruments, read from the second line and mapped to its
    // own scale.
    if (o->mode == 2) {
        std::snprintf(text, sizeof text, "%s/%s", first, second);
        SetTextColor(dc, SchemeColor(13));
        if (x < right)
            DrawTextAt(dc, x, top, text);
        x += TextWidth(dc, text) + 4;
        value(1, true);
    }
    // The right edge is known after the last value, so the clickable area covers the whole title.
    main->titleRect[2] = x;
    main->titleRect[3] = top + 14;
    return x;
}

// Puts after the main caption, for each overlay, its name in the colour of its first line and the
// price difference between the chart's instrument and the overlay at the chosen slot.
int TTechForm::OverlayTitle(HDC dc, int x, int right, int slot)
{
    CKtIndex* main = areaIndex[0];
    const int top = areaRect[0].top + 3;
    const std::string caption = std::string(main->name) + ParamList(main) + u8"  叠加 "_gbk;
    SetTextColor(dc, SchemeColor(13));
    DrawTextAt(dc, x, top, caption.c_str());
    x += TextWidth(dc, caption.c_str());
    // Without slots this is 0, and the test against slotCount below keeps it from being used.
    const uint32_t at = cursorVisible && cursorIndex >= 0 ? uint32_t(cursorIndex) : slotCount ? slotCount - 1 : 0;
    const double mainDivisor = PriceDivisorOf(codeRecord);
    for (COverlappedStock* o = overlays; o; o = o->next) {
        if (x >= right)
            break;
        const int start = x;
        const CKtIndexVariable* first = o->indicator ? o->indicator->lines : nullptr;
        SetTextColor(dc, first ? LineColor(*first) : SchemeColor(13));
        const char* name = o->instrument ? o->instrument->name : o->code;
        DrawTextAt(dc, x, top, name);
        x += TextWidth(dc, name) + 2;
        SetTextColor(dc, SchemeColor(13));
        const std::string label = u8"价差:"_gbk;
        DrawTextAt(dc, x, top, label.c_str());
        x += TextWidth(dc, label.c_str()) + 2;
        std::string spread = "---";
        double diff = 0;
        const KLineBar* data;
        uint32_t n;
        SeriesOf(o->klineHandle, data, n);
        if (slotCount && at < slotCount) {
            // These panes serve to match times and nothing is drawn with them, so the visible
            // range can be empty.
            KtIndexPane mainPane = PaneFor(0, 0, 0, bars.data(), barCount);
            KtIndexPane otherPane = PaneFor(0, 0, 0, data, n);
            const int a = mainPane.Match(at, barCount), b = otherPane.Match(at, n);
            if (a >= 0 && b >= 0) {
                // Each close is divided by its own instrument's divisor before the subtraction:
                // 12345 at 100 and 6000 at 50 give 123.45 - 120 = 3.45. If either series has no
                // bar at the slot, the dashes stay.
                diff = bars[size_t(a)].close / mainDivisor - data[b].close / double(PriceDivisorOf(o->instrument));
                spread = Fixed(diff, codeRecord ? codeRecord->decimals : 2);
            }
        }
        SetTextColor(dc, SchemeColor(diff > 0 ? 21 : 19));
        DrawTextAt(dc, x, top, spread.c_str());
        x += TextWidth(dc, spread.c_str());
        // The name-to-value run selects the overlay by its name.
        if (o->indicator) {
            o->indicator->titleRect[0] = start;
            o->indicator->titleRect[1] = top;
            o->indicator->titleRect[2] = x;
            o->indicator->titleRect[3] = top + 14;
        }
        x += 6;
    }
    return x;
}

// ---- cursor layers ----------------------------------------------------------------------

void TTechForm::DrawCrossHair(HDC dc)
{
    // Outside the plot nothing was drawn, so a call to erase has nothing to do either. Both calls
    // of a pair must see the same cursorVisible and crossPoint.
    if (!cursorVisible || !InsidePlot(crossPoint.x, crossPoint.y))
        return;
    HDC own = dc ? nullptr : GetDC(Handle());
    HDC target = dc ? dc : own;
    {
        GdiOwned pen(CreatePen(PS_SOLID, 1, SchemeColor(16)));
        SelectionKeeper keep(target, pen.Get());
        // With the XOR pen a second call at the same point restores the pixels, so the cross-hair
        // is removed by drawing it again. Moving crossPoint between the two would leave the old
        // lines on the screen.
        const int old = SetROP2(target, R2_XORPEN);
        DrawSegment(target, chartRect.left + AxisLeftWidth(), crossPoint.y, chartRect.right - AxisRightWidth(),
                    crossPoint.y);
        // Starts below the title row of the top area.
        DrawSegment(target, crossPoint.x, chartRect.top + KLINE_AREA_TITLE + 1, crossPoint.x,
                    chartRect.bottom - KLINE_TIME_STRIP);
        SetROP2(target, old);
    }
    if (own)
        ReleaseDC(Handle(), own);
}

void TTechForm::DrawDragLine(HDC dc)
{
    // A negative y means there is no line at the moment.
    if (!dragging || crossPoint.y < 0)
        return;
    HDC own = dc ? nullptr : GetDC(Handle());
    HDC target = dc ? dc : own;
    {
        GdiOwned pen(CreatePen(PS_SOLID, 1, SchemeColor(16)));
        SelectionKeeper keep(target, pen.Get());
        // XOR again: the same call draws the line and takes it away.
        const int old = SetROP2(target, R2_XORPEN);
        DrawSegment(target, chartRect.left + AxisLeftWidth(), crossPoint.y, chartRect.right - AxisRightWidth(),
                    crossPoint.y);
        SetROP2(target, old);
    }
    if (own)
        ReleaseDC(Handle(), own);
}

void TTechForm::DrawZoneFrame(HDC dc)
{
    // Into a fresh composition only the frame that stands on the screen.
    if (!rubberBand || (dc && !rubberBandDrawn))
        return;
    HDC own = dc ? nullptr : GetDC(Handle());
    HDC target = dc ? dc : own;
    {
        GdiOwned pen(CreatePen(PS_SOLID, 1, RGB(255, 255, 255)));
        SelectionKeeper keep(target, pen.Get());
        const int old = SetROP2(target, R2_XORPEN);
        // The zone may be dragged in any direction, so the corners are sorted before the sides are
        // drawn.
        const int l = std::min(rubberRect[0], rubberRect[2]), r = std::max(rubberRect[0], rubberRect[2]);
        const int t = std::min(rubberRect[1], rubberRect[3]), b = std::max(rubberRect[1], rubberRect[3]);
        DrawSegment(target, l, t, r, t);
        DrawSegment(target, r, t, r, b);
        DrawSegment(target, r, b, l, b);
        DrawSegment(target, l, b, l, t);
        SetROP2(target, old);
    }
    // Drawing straight to the window toggles the frame, and the flag follows it. A composition
    // repeats what the flag says is visible and so leaves it unchanged.
    if (own)
        rubberBandDrawn = !rubberBandDrawn;
    if (own)
        ReleaseDC(Handle(), own);
}

// With erase it restores the pixels below both boxes from chartBitmap; otherwise it draws them at
// the cross-hair and remembers their rectangles for the next erase.
void TTechForm::DrawCursorLabels(bool erase, HDC dc)
{
    HDC own = dc ? nullptr : GetDC(Handle());
    HDC target = dc ? dc : own;
    if (erase) {
        HDC src = CreateCompatibleDC(target);
        HGDIOBJ old = SelectObject(src, chartBitmap.m_bitmap);
        const RECT& v = valueLabelRect;
        if (v.right > v.left && v.bottom > v.top) {
            // The drawn lines are not in the bitmap: those under the value box
            // go back over it before it reaches the screen.
            const int w = v.right - v.left, h = v.bottom - v.top;
            HDC scratch = CreateCompatibleDC(target);
            HBITMAP image = CreateCompatibleBitmap(target, w, h);
            HGDIOBJ kept = SelectObject(scratch, image);
            BitBlt(scratch, 0, 0, w, h, src, v.left, v.top, SRCCOPY);
            if (lineCount > 0) {
                // Shifts the origin so that DrawLines, working in window coordinates, hits the
                // small scratch bitmap: for a box at 900, 300 the point 910, 305 lands on 10, 5.
                SetViewportOrgEx(scratch, -v.left, -v.top, nullptr);
                DrawLines(scratch);
                SetViewportOrgEx(scratch, 0, 0, nullptr);
            }
            BitBlt(target, v.left, v.top, w, h, scratch, 0, 0, SRCCOPY);
            SelectObject(scratch, kept);
            DeleteObject(image);
            DeleteDC(scratch);
        }
        // The time box lies in the time strip below the areas and comes back from the bitmap
        // directly.
        const RECT& t = timeLabelRect;
        if (t.right > t.left)
            BitBlt(target, t.left, t.top, t.right - t.left, t.bottom - t.top, src, t.left, t.top, SRCCOPY);
        // Emptied so that a second erase does not copy over something drawn there since.
        valueLabelRect = timeLabelRect = RECT{};
        SelectObject(src, old);
        DeleteDC(src);
    } else if (cursorVisible && InsidePlot(crossPoint.x, crossPoint.y)) {
        GdiOwned font(TableFont(10));
        SelectionKeeper keep(target, font.Get());
        const bool dark = DarkBackground();
        GdiOwned fill(CreateSolidBrush(dark ? kLabelBlue : RGB(255, 255, 255)));
        GdiOwned frame(CreateSolidBrush(dark ? RGB(255, 255, 255) : kLabelBlue));
        SetTextColor(target, dark ? RGB(255, 255, 255) : kLabelBlue);
        SetBkMode(target, TRANSPARENT);
        const int y = crossPoint.y;
        for (int i = 0; i < areaCount; ++i) {
            const RECT& a = areaRect[i];
            // Finds the area that holds the cursor. Its title row does not count, as no values are
            // plotted there.
            if (y < a.top + KLINE_AREA_TITLE || y > a.bottom)
                continue;
            // At least one pixel, to keep the division below valid for a collapsed area.
            const double h = std::max(1, int(a.bottom - a.top - KLINE_AREA_TITLE));
            const bool inverted = i == 0 ? MainInverted() : SubInverted();
            // Reads the value back from the height. With 200 pixels for 10 to 20, a point 50
            // pixels above the bottom is 10 + 50/200 * 10 = 12.5; on an inverted axis the 50
            // pixels are counted from the top of the plot.
            double v = inverted ? areaMin[i] + (y - a.top - KLINE_AREA_TITLE) / h * (areaMax[i] - areaMin[i])
                                : areaMin[i] + (a.bottom - y) / h * (areaMax[i] - areaMin[i]);
            int decimals = codeRecord ? codeRecord->decimals : 2;
            if (i == 0 && conversionOn) {
                v *= conversionFactor;
                decimals = conversionDecimals;
            }
            const std::string text = Fixed(v, decimals);
            SIZE s{};
            GetTextExtentPoint32(target, text.c_str(), int(text.size()), &s);
            const int plotLeft = chartRect.left + AxisLeftWidth(), plotRight = chartRect.right - AxisRightWidth();
            int left = plotRight - (s.cx + 4);
            // Near the right edge the box would cover the vertical line, so it moves to the left
            // side of the plot.
            if (crossPoint.x >= left)
                left = plotLeft;
            // The box ends right above the horizontal line, whose row is not part of it. Restoring
            // the box from the bitmap therefore leaves the XORed line whole.
            valueLabelRect = RECT{left, y - (s.cy + 4), left + s.cx + 4, y};
            FillRect(target, &valueLabelRect, fill.Brush());
            FrameRect(target, &valueLabelRect, frame.Brush());
            DrawTextAt(target, left + 2, valueLabelRect.top + 2, text.c_str());
            break;
        }
        const int slot = cursorIndex >= 0 ? cursorIndex : SlotAt(mousePoint.x);
        if (slot >= 0 && uint32_t(slot) < slotCount) {
            const BarTime t = ReferTime(slotTimes[size_t(slot)]);
            char text[64];
            // Minute cycles show month, day and time. Day cycles, and cycle 0 too, show the full
            // date with the weekday.
            if (!IsDayCycle(cycle) && cycle != 0)
                std::snprintf(text, sizeof text, "%02u-%02u %02u:%02u", unsigned(BarTimeMonth(t)),
                              unsigned(BarTimeDay(t)), unsigned(BarTimeHour(t)), unsigned(BarTimeMinute(t)));
            else {
                static const char8_t* const kDays[] = {u8"日", u8"一", u8"二", u8"三", u8"四", u8"五", u8"六"};
                std::snprintf(text, sizeof text, "%u-%02u-%02u(%s)", unsigned(BarTimeYear(t)), unsigned(BarTimeMonth(t)),
                              unsigned(BarTimeDay(t)), GbkLiteral(kDays[BarTimeDayOfWeek(t) % 7]).c_str());
            }
            SIZE s{};
            GetTextExtentPoint32(target, text, int(std::strlen(text)), &s);
            const int width = s.cx + 4;
            // The box starts at the vertical line and is pushed left where it would run past the
            // plot.
            const int left = std::min(crossPoint.x, int(chartRect.right - AxisRightWidth()) - width);
            const int top = chartRect.bottom - KLINE_TIME_STRIP;
            timeLabelRect = RECT{left, top, left + width, top + s.cy + 4};
            FillRect(target, &timeLabelRect, fill.Brush());
            FrameRect(target, &timeLabelRect, frame.Brush());
            DrawTextAt(target, left + 2, top + 2, text);
        }
    }
    if (own)
        ReleaseDC(Handle(), own);
}

// ---- top strip ------------------------------------------------------------------------

namespace {

// Draws the caption and stores its measured rectangle in hit, where the form can test clicks
// against it. The link lights up while the mouse is inside; the right and bottom edges no longer
// count as inside.
void DrawLink(HDC dc, RECT& hit, int x, const char8_t* caption, POINT mouse)
{
    GdiOwned font(TableFont(16, true));
    SelectionKeeper keep(dc, font.Get());
    const std::string text = GbkLiteral(caption);
    SIZE s{};
    GetTextExtentPoint32(dc, text.c_str(), int(text.size()), &s);
    hit = RECT{x, 3, x + s.cx, 3 + s.cy};
    const bool hover = hit.left <= mouse.x && mouse.x < hit.right && hit.top <= mouse.y && mouse.y < hit.bottom;
    SetTextColor(dc, hover ? RGB(255, 150, 63) : DarkBackground() ? RGB(127, 191, 255) : RGB(11, 95, 135));
    SetBkMode(dc, TRANSPARENT);
    DrawTextAt(dc, x, 3, text.c_str());
}

} // namespace

void TTechForm::DrawOptionsLink(HDC dc)
{
    // Emptied first, so a link that is not drawn on this pass cannot be hit at its old place.
    optionsLinkRect = RECT{};
    if (optionList.empty())
        return;
    const bool wide = !Panel1->Visible() || Panel1->Align() == alLeft;
    const int x = chartRect.right - (wide ? 185 : 165);
    // The title is given 180 pixels and the quote line its measured width. With a chart from 0 to
    // 1000 and the link at 815, it is dropped once the quote line is wider than 635.
    if (x < chartRect.left + quoteLineWidth + 180)
        return;
    DrawLink(dc, optionsLinkRect, x, u8"查看期权", mousePoint);
}

void TTechForm::DrawOverlayLink(HDC dc)
{
    overlayLinkRect = RECT{};
    if (InArbitrage())
        return;
    const bool wide = !Panel1->Visible() || Panel1->Align() == alLeft;
    int x = chartRect.right - (wide ? 265 : 225);
    // Without the options link this one moves to the right, into the space that is free then.
    if (optionList.empty())
        x += 60;
    if (x < chartRect.left + quoteLineWidth + 180)
        return;
    DrawLink(dc, overlayLinkRect, x, u8"商品叠加", mousePoint);
}

void TTechForm::DrawQuoteLine(HDC dc)
{
    // The line stands in for the side panel, so it appears while the panel is hidden and after
    // loading is complete.
    if (loadProgress != 100 || Panel1->Visible() || !codeRecord)
        return;
    const TMarketData* m = GetMarket(Attr.Instrument.market);
    if (!m || !m->quotes || Attr.Instrument.index >= m->count)
        return;
    const RealQuoteRecord& q = m->quotes[Attr.Instrument.index];
    const int left = chartRect.left + 180;
    {
        GdiOwned back(CreateSolidBrush(SchemeColor(1)));
        RECT strip{left, 0, ClientWidth() - 1, KLINE_TOP_STRIP};
        FillRect(dc, &strip, back.Brush());
    }
    GdiOwned font(TableFont(16));
    SelectionKeeper keep(dc, font.Get());
    SetBkMode(dc, TRANSPARENT);
    const double divisor = PriceDivisorOf(codeRecord);
    const int decimals = codeRecord->decimals;
    const double reference = q.prevClose / divisor;
    int x = left;
    // Each piece is measured after it is written, and x carries on from there; the final x gives
    // the width of the whole line.
    auto put = [&](const std::string& text, COLORREF colour, int gap) {
        SetTextColor(dc, colour);
        DrawTextAt(dc, x, 3, text.c_str());
        x += TextWidth(dc, text.c_str()) + gap;
    };
    char head[64];
    // The market's clock counts night hours past 23; the trader reads his own zone's time.
    const CTimeFields clock = CReferMgr::Instance().MarketToReferFields(Attr.Instrument.market, m->clock);
    std::snprintf(head, sizeof head, "[%02d:%02d:%02d] %s", int(clock.hour), int(clock.minute), int(clock.second),
                  u8"最新:"_gbk.c_str());
    put(head, SchemeColor(30), 0);
    std::string last = "---";
    if (q.last > 0) {
        const double v = q.last / divisor;
        last = Fixed(v, decimals);
        // Without a previous price there is no percentage, which would divide by zero. With 1050
        // against 1000 the text gets +5.00%.
        if (q.prevClose > 0) {
            char change[32];
            std::snprintf(change, sizeof change, " %+.2f%%", (v - reference) * 100 / reference);
            last += change;
        }
    }
    put(last, AgainstReference(q.last / divisor, reference), 8);
    // Decides just the label of the last item, previous settlement or previous close; the number
    // comes from prevClose in both cases.
    const bool settles = m->info.type == 1 || (m->Group(Attr.Instrument.group) &&
                                                m->Group(Attr.Instrument.group)->type == 131);
    const struct {
        const char8_t* label;
        int32_t value;
    } items[] = {{u8"今开:", q.open}, {u8"最高:", q.high}, {u8"最低:", q.low}, {settles ? u8"昨结:" : u8"昨收:", q.prevClose}};
    for (const auto& it : items) {
        put(GbkLiteral(it.label), SchemeColor(30), 0);
        put(it.value > 0 ? Fixed(it.value / divisor, decimals) : "---", AgainstReference(it.value / divisor, reference), 8);
    }
    quoteLineWidth = x - left;
    // Links that begin left of the end of the text lose their hit area, so a click on the quotes
    // does not open them.
    for (RECT* link : {&overlayLinkRect, &optionsLinkRect})
        if (link->left && link->left < x)
            *link = RECT{};
}

// ---- progress --------------------------------------------------------------------------

void TTechForm::SetLoadProgress(uint32_t percent)
{
    if (percent == loadProgress)
        return;
    loadProgress = std::min<uint32_t>(percent, 100);
    // Below 100 the bar is put on the window at once, without waiting for a paint message. At 100
    // nothing is drawn here, and the next composition simply leaves the bar out.
    if (loadProgress < 100) {
        HDC dc = GetDC(Handle());
        DrawLoadProgress(dc);
        ReleaseDC(Handle(), dc);
    }
}

void TTechForm::DrawLoadProgress(HDC dc)
{
    const int width = chartRect.right - chartRect.left;
    if (loadProgress >= 100 || width < 4)
        return;
    GdiOwned brush(CreateSolidBrush(SchemeColor(33)));
    // At 25 percent a chart 800 pixels wide gets a bar of 200.
    RECT bar{chartRect.left, chartRect.top, chartRect.left + int(width * loadProgress / 100),
             chartRect.top + KLINE_TOP_STRIP};
    FillRect(dc, &bar, brush.Brush());
    GdiOwned font(TableFont(16));
    SelectionKeeper keep(dc, font.Get());
    SetTextColor(dc, SchemeColor(1));
    SetBkMode(dc, TRANSPARENT);
    char text[16];
    std::snprintf(text, sizeof text, "%u%%", loadProgress);
    DrawTextAt(dc, chartRect.left + 2, chartRect.top + 3, text);
}

// ---- bar information panel ------------------------------------------------------------

void TTechForm::UpdateBarInfoPanel()
{
    if (!Panel2->Visible())
        return;
    const TMarketData* m = GetMarket(Attr.Instrument.market);
    const int type = m ? m->info.type : 0;
    // The caption of row 9 depends on the market type. The choice of value for label 19 further
    // down tests the same types, and the two have to stay in step.
    InfoLabels[9]->SetCaption(GbkLiteral(type == 1 || type == 4 ? u8"持    仓" : type == 5 ? u8"订 货 量" : u8"成交金额"));
    // The settlement row applies to daily bars of settlement-priced instruments in a market of
    // type 1. For the others it is hidden and the panel is cut off just above it.
    const bool settle = type == 1 && cycle == 8 && IsSettlementPriced(codeRecord);
    InfoLabels[10]->SetVisible(settle);
    InfoLabels[20]->SetVisible(settle);
    Panel2->SetHeight(settle ? InfoLabels[20]->Top() + InfoLabels[20]->Height() + 3 : InfoLabels[10]->Top() + 1);
    // Values are blanked before the early returns, so the panel does not keep the numbers of an
    // earlier bar when the cursor is on none.
    for (int n = 11; n <= 20; ++n)
        InfoLabels[n]->SetCaption("------");
    if (cursorIndex < 0 || uint32_t(cursorIndex) >= slotCount || !codeRecord)
        return;
    // Slots and bars need not share indexes, since a slot may have no bar of this instrument. The
    // bar is therefore looked up by its time, and the method stops if there is none.
    const int bar = [&] {
        for (uint32_t i = 0; i < barCount; ++i)
            if (bars[i].time == slotTimes[size_t(cursorIndex)])
                return int(i);
        return -1;
    }();
    if (bar < 0)
        return;
    const KLineBar& k = bars[size_t(bar)];
    const double divisor = PriceDivisorOf(codeRecord);
    const double factor = conversionOn ? conversionFactor : 1.0;
    const int decimals = conversionOn ? conversionDecimals : codeRecord->decimals;
    const bool daily = cycle == 8;
    // Stays 0 for the first bar, which has no predecessor. Zero then means no reference: the
    // change is shown as 0 and the prices in the neutral colour.
    double reference = 0;
    if (bar > 0)
        reference = (daily ? SelectPrevPrice(bars[size_t(bar) - 1], codeRecord) : bars[size_t(bar) - 1].close) /
                    divisor * factor;
    // Today's daily bar: against the instrument's own reference, the change to the live price.
    double changeFrom = k.close / divisor * factor;
    if (daily && m && BarTimeDate(k.time) == SessionDay(*m)) {
        reference = GetPrevPrice(codeRecord) / divisor * factor;
        const bool quoted = m->quotes && Attr.Instrument.index < m->capacity;
        if (const int32_t last = quoted ? m->quotes[Attr.Instrument.index].last : 0)
            changeFrom = last / divisor * factor;
    }
    // Scales a stored price, writes it to label n and colours it against the reference. Without a
    // reference the price is compared with itself, which gives the colour for equal.
    auto price = [&](int n, int32_t v) {
        const double p = v / divisor * factor;
        InfoLabels[n]->SetCaption(Fixed(p, decimals));
        InfoLabels[n]->Font()->SetColor(static_cast<TColor>(AgainstReference(p, reference ? reference : p)));
    };
    char text[64];
    if (IsDayCycle(cycle))
        std::snprintf(text, sizeof text, "%04d%02d%02d", BarTimeYear(k.time), BarTimeMonth(k.time), BarTimeDay(k.time));
    else {
        const BarTime t = ReferTime(k.time);
        std::snprintf(text, sizeof text, "%02d%02d%02d%02d", BarTimeMonth(t), BarTimeDay(t), BarTimeHour(t),
                      BarTimeMinute(t));
    }
    InfoLabels[11]->SetCaption(text);
    price(15, k.open);
    price(16, k.high);
    price(17, k.low);
    price(14, k.close);
    const double change = reference ? changeFrom - reference : 0;
    char format[16];
    // Builds the format from the number of decimals: 2 gives "%+.2f", so the sign is printed for
    // gains as well.
    std::snprintf(format, sizeof format, "%%+.%df", decimals);
    std::snprintf(text, sizeof text, format, change);
    InfoLabels[12]->SetCaption(text);
    std::snprintf(text, sizeof text, "%+.2f%%", reference ? change * 100 / reference : 0.0);
    InfoLabels[13]->SetCaption(text);
    const COLORREF changeColor = AgainstReference(changeFrom, reference ? reference : changeFrom);
    for (int n : {12, 13})
        InfoLabels[n]->Font()->SetColor(static_cast<TColor>(changeColor));
    for (int n : {18, 19})
        InfoLabels[n]->Font()->SetColor(static_cast<TColor>(SchemeColor(33)));
    std::snprintf(text, sizeof text, "%.0f", k.volume);
    InfoLabels[18]->SetCaption(text);
    // For these types the row shows open interest. Otherwise the amount is shortened to the
    // largest unit it reaches, tested from the top down: 250000000 is printed as 2.50 with the
    // unit for 1e8.
    if (type == 1 || type == 4 || type == 5)
        std::snprintf(text, sizeof text, "%u", k.openInterest);
    else if (k.amount >= 1e12)
        std::snprintf(text, sizeof text, "%.2f%s", k.amount / 1e12, u8"万亿"_gbk.c_str());
    else if (k.amount >= 1e8)
        std::snprintf(text, sizeof text, "%.2f%s", k.amount / 1e8, u8"亿"_gbk.c_str());
    else if (k.amount >= 1e4)
        std::snprintf(text, sizeof text, "%.2f%s", k.amount / 1e4, u8"万"_gbk.c_str());
    else
        std::snprintf(text, sizeof text, "%8.2f", double(k.amount));
    InfoLabels[19]->SetCaption(text);
    if (settle)
        price(20, k.settle);
}
