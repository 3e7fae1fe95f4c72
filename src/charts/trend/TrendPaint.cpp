// The trend chart's picture: layout by the day model, then every part of
// every day in a fixed order into chartBitmap, copied to the window at once.
#include "charts/trend/RendForm.h"
#include "charts/trend/TrendPaintSupport.h"
#include "controls/OwnerDrawPanel.h"
#include "foundation/UserMessages.h"
#include "pages/FrameServices.h"

#include "formula/OverlappedStock.h"
#include "foundation/TimeZoneMgr.h"
#include "marketdata/DataAccess.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"
#include "marketdata/TradeMarkTexts.h"
#include "marketdata/MarketLookup.h"
#include "marketdata/SeriesSupport.h"
#include "options/CalcCenter.h"
#include "options/CommonCalculator.h"
#include "options/OptionsCalculator.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace trendpaint;

namespace {

// The index is checked against MarketCount before Markets is read, so an invalid instrument yields
// null. Callers test the result before using it.
TMarketData* MarketOf(STKPTR p) { return p.IsValid() && p.market < MarketCount ? Markets[p.market] : nullptr; }

// Group 0 of markets 2300 and 21004 counts here. PaintTrendChart uses this to decide on the basis
// readout, while its time lines test the two market numbers alone, whatever the group.
bool IsIndexFutureMarket(STKPTR p)
{
    const TMarketData* m = MarketOf(p);
    return m && (m->marketId == 2300 || m->marketId == 21004) && p.group == 0;
}

// The instrument's title: the code alone for options and group type 211.
std::string InstrumentTitle(STKPTR p)
{
    const NameTableEntry* e = InstrumentEntry(p);
    const TMarketData* m = MarketOf(p);
    // Without a name entry or a market the title is empty, and the caller then prints just the
    // fixed part of its title, such as the date.
    if (!e || !m)
        return {};
    char text[64];
    if (m->IsOptionGroup(p.group) || m->IsGroupType211(p.group))
        std::snprintf(text, sizeof text, "%s", e->code);
    else
        std::snprintf(text, sizeof text, "%s(%s)", e->name, e->code);
    return text;
}

// Points joined by segments; a single point is one pixel; a flat last segment
// ends one pixel further right. With overlays a minute gap draws a step.
void DrawPointLine(HDC dc, const TrendPlotPoint* points, int n, COLORREF color, const CTimeFields* day)
{
    if (!points || n <= 0)
        return;
    ScopedPen pen(dc, PS_SOLID, 1, color);
    // One point gives no segment, and LineTo leaves out its end pixel, so a lone first trade would
    // be invisible without this pixel.
    if (n == 1) {
        SetPixel(dc, points[0].x, points[0].y, color);
        return;
    }
    MoveToEx(dc, points[0].x, points[0].y, nullptr);
    for (int i = 1; i < n; ++i) {
        const TrendPlotPoint& a = points[i - 1];
        const TrendPlotPoint& b = points[i];
        if (day) {
            // Minutes are counted from midnight, so 10:59 expects 660 and 11:00 meets it. From
            // 10:05 to 10:09 the expected 606 differs from 609: the line first runs level at the
            // old y to the new x, then drops or climbs to the new y. A session break makes such a
            // step too.
            const int expected = a.hour * 60 + a.minute + 1;
            if (expected != b.hour * 60 + b.minute)
                LineTo(dc, b.x, a.y);
        }
        // LineTo stops short of its end pixel. On a flat last segment that would hide the newest
        // point, so the end moves one pixel right.
        const bool last = i == n - 1;
        LineTo(dc, last && b.y == a.y ? b.x + 1 : b.x, b.y);
    }
}

// The y of a price p (raw, divided by the step with halves up) on a day's rows.
int MarkY(const _TickData& day, int64_t price, int32_t step)
{
    const GridRow* rows = day.GetPriceRows();
    const int count = day.GetPriceRowCount();
    if (count <= 0)
        return 0;
    // The step is both divisor and rounding term, hence at least 1. With step 10 a raw price of
    // 1234 becomes 1239 / 10 = 123, and 1235 becomes 1240 / 10 = 124. With step 1 the rounding
    // term is 0.
    step = std::max<int32_t>(1, step);
    const double p = static_cast<double>((price + step * 5 / 10) / step);
    // With a single row the loop does not run, and this value, 2 pixels above that row, is the
    // answer.
    int y = rows[count - 1].y1 - 2;
    for (int i = 0; i + 1 < count; ++i) {
        if (rows[i].value >= p && p >= rows[i + 1].value) {
            const int dy = rows[i + 1].y1 - rows[i].y1;
            // Two rows of equal value would divide by zero, so they take offset 0. Otherwise, with
            // values 110 at y 20 and 100 at y 60, a price of 105 gives dy 40, offset 40 * 5 / 10 =
            // 20 and y 60 - 20 = 40.
            int offset = p == 0 || rows[i].value == rows[i + 1].value
                             ? 0
                             : static_cast<int>(std::trunc(dy * (p - rows[i + 1].value) / (rows[i].value - rows[i + 1].value)));
            // A price exactly on the top row is put one pixel below it, so that the mark does not
            // coincide with the grid's edge line.
            if (i == 0 && offset == dy)
                offset = dy - 1;
            // Likewise a price on the bottom row is lifted 2 pixels, the same place that prices
            // below the grid get.
            if (i + 1 == count - 1 && offset == 0)
                offset = 2;
            return rows[i + 1].y1 - offset;
        }
        // Holds the answer for a price that no pair encloses: 1 pixel under the top row when it is
        // above the grid, otherwise 2 pixels over the bottom row.
        y = p > rows[0].value ? rows[0].y1 + 1 : rows[count - 1].y1 - 2;
    }
    return y;
}

// Fills the box with the chart's background colour, which hides the lines beneath so that the text
// written next can be read. The caller must therefore draw the text afterwards.
void DrawBoxedText(HDC dc, int x, int y, int width, int height, COLORREF pen)
{
    ScopedPen box(dc, PS_SOLID, 1, pen);
    HBRUSH brush = CreateSolidBrush(TableColor(1));
    HGDIOBJ old = SelectObject(dc, brush);
    Rectangle(dc, x, y, x + width, y + height);
    // The old brush goes back first, because GDI does not delete a brush that is still selected
    // into a device context.
    SelectObject(dc, old);
    DeleteObject(brush);
}

}  // namespace

// --- dispatch ------------------------------------------------------------------------

bool TRendForm::RefreshChart(bool reload)
{
    if (!initViewDone_)
        return true;
    ++refreshCount;
    // For an index group the detail and price-volume flags are passed over, and a tick flag ends
    // the refresh below without painting, so an index is drawn here as a trend chart or not at
    // all.
    const bool index = IsIndexGroup();
    if ((Attr.Flags & TREND_DETAIL) && !index) {
        Panel3->SetVisible(false);
        Panel2->SetVisible(true);
        OwnerDrawPanel1->Invalidate();
        SetDetailPageTitle(100);
        return true;
    }
    if ((Attr.Flags & TREND_PRICE_VOLUME) && !index) {
        Panel2->SetVisible(false);
        RefreshPriceVolumePage();
        return true;
    }
    if ((Attr.Flags & TREND_FLAGS_MODE) || !chartBitmap) {
        // Reaching this block means that a tick flag is set or there is no bitmap. Painting goes
        // on just for an instrument outside the index groups that has both flag and bitmap, while
        // the splitter is at rest.
        if (index || !(Attr.Flags & TREND_FLAGS_MODE) || !chartBitmap || splitDragging)
            return true;
        Panel2->SetVisible(false);
        Panel3->SetVisible(false);
        HDC dc = GetDC(Handle());
        const int left = TextWidth(dc, 6, "88888.88");
        int right = TextWidth(dc, 6, "-100.00%");
        ReleaseDC(Handle(), dc);
        // If the two label columns would leave 10 pixels or less for the plot, the right one
        // shrinks to 2 pixels. LayoutTrendChart applies the same rule, which keeps both charts'
        // columns alike.
        if (left + right >= chartRect.right - chartRect.left - 10)
            right = 2;
        const int leftWidth = WatchPage->Width() >= left ? WatchPage->Width() + 1 : left;
        const CDataAgent* ticks = GetDataAgent(tickAgent);
        const TMarketData* m = MarketOf(Attr.Instrument);
        // Without a reload the ticks already held are laid out again. Markets of type 4 with a
        // native currency set are the exception and load on each pass through here.
        if (reload || (m && m->info.type == 4 && nativeCurrency[0]))
            tick.LoadTicks(ticks ? ticks->Ticks() : nullptr, ticks ? ticks->count : 0, Attr);
        tick.SetMargins(chartRect, leftWidth, right, TREND_TITLE_STRIP, TREND_TIME_STRIP);
        tick.Layout(Attr);
        PaintTickChart();
        Paint();
        RestoreCrossHair();
        return true;
    }
    // During a split drag the trend picture stays as it is: neither data nor layout is touched
    // until a later refresh.
    if (splitDragging)
        return true;
    // The order matters: old overlays are cleared, the live day is loaded, then its overlays, and
    // these are shared with the older days before the layout, which needs the whole data to fit
    // the axis.
    trend.ClearOverlays();
    if (const CDataAgent* series = GetDataAgent(trendAgent))
        trend.LoadLiveDay(series->Points(), series->count, Attr);
    else
        trend.LoadLiveDay(nullptr, 0, Attr);
    int slot = 0;
    // The slot advances even when an overlay has no series yet. It thus stays equal to the
    // position in the list, which DrawOverlaySpreads relies on when it passes its own counter to
    // OverlaySpread as the slot.
    for (COverlappedStock* o = overlays; o && slot < kTrendMaxOverlays; o = o->next, ++slot)
        if (const CDataAgent* series = GetDataAgent(o->trendHandle))
            trend.LoadOverlay(series->Points(), series->count, o->stock, slot);
    ShareOverlaysWithOlderDays();
    Panel2->SetVisible(false);
    Panel3->SetVisible(false);
    // A failed layout ends the refresh before PaintTrendChart, so no picture is drawn from
    // half-computed rows. If the axis overflowed, the frame is also told through a posted message,
    // which it handles later from its queue instead of inside this call.
    if (!LayoutTrendChart()) {
        if (trend.AxisOverflow()) {
            N15Click(nullptr);
            PostMessage(Frame()->FrameWindow(), WM_USER_OVERLAY_DROPPED, 0, 0);
        }
        return false;
    }
    PaintTrendChart();
    Paint();
    RestoreCrossHair();
    return true;
}

// The new picture carries no cross-hair: the mouse-move handling puts it and
// its read-out back where the pointer is, so that a quote does not take it.
void TRendForm::RestoreCrossHair()
{
    // An x of 0 stands for no cross-hair in the picture. FollowCursorTrade reads it to learn
    // whether the mouse handling below has drawn one.
    crossPoint = POINT{0, 0};
    if (!cursorVisible)
        return;
    POINT p{};
    RECT client{};
    // With the pointer outside the client area, or its position not to be had, the new picture
    // stays without a cross-hair.
    if (!GetCursorPos(&p) || !::ScreenToClient(Handle(), &p) || !GetClientRect(Handle(), &client) ||
        p.x < client.left || p.x >= client.right || p.y < client.top || p.y >= client.bottom)
        return;
    // The keyboard's mark for the next real mouse move stays for that move.
    const bool keyboardMoved = cursorMode;
    cursorMode = false;
    FormMouseMove(nullptr, TShiftState(), p.x, p.y);
    cursorMode = keyboardMoved;
}

// Remembers the trade under the cross-hair by index, time and volume. FollowCursorTrade takes the
// result once the ticks have changed and uses time and volume to check that the index still means
// the same trade.
TRendForm::CursorTrade TRendForm::KeepCursorTrade() const
{
    CursorTrade k;
    const int j = tick.cursorTrade;
    // A pointer that found no trade left the cursor trade behind: no trade is under the cross-hair.
    if (!TickShown() || !cursorVisible || (!cursorMode && mousePoint.x != tick.cursorX) || !tick.GetTicks() || j < 0 ||
        j >= tick.GetTickCount())
        return k;
    k.have = true;
    k.trade = j;
    k.time = tick.GetTicks()[j].time;
    k.volume = tick.GetTicks()[j].volume;
    return k;
}

// New trades slide a window that follows the newest under a cross-hair put
// back where the pointer stands: it would stand on a newer trade and read that
// one out. It moves with its trade instead, the pointer along as the keys move
// it; a trade slid out of the window leaves it on the oldest trade shown.
void TRendForm::FollowCursorTrade(const CursorTrade& kept)
{
    // Besides testing the kept trade, this makes sure that the window shows at least one trade;
    // the clamp below needs a lower bound no greater than its upper one.
    if (!kept.have || !TickShown() || !cursorVisible || kept.trade >= tick.GetTickCount() || tick.GetShownCount() <= 0 ||
        !tick.GetPlotPoints())
        return;
    // The index alone is not enough, since a reload can put another trade there. If time or volume
    // differ, the cross-hair stays where the mouse handling left it.
    const TickRecord& same = tick.GetTicks()[kept.trade];
    if (same.time != kept.time || same.volume != kept.volume)
        return;
    // endShown lies one past the last shown trade. With a window of 55 up to 120 a kept trade 40
    // becomes 55, and trade 80 stays 80.
    const int trade = std::clamp(kept.trade, tick.firstShown, tick.endShown - 1);
    if (trade == tick.cursorTrade && crossPoint.x != 0)
        return; // the pointer's own trade
    POINT p{};
    RECT client{};
    if (!GetCursorPos(&p) || !::ScreenToClient(Handle(), &p) || !GetClientRect(Handle(), &client) ||
        p.x < client.left || p.x >= client.right || p.y < client.top || p.y >= client.bottom)
        return;
    // Plot points exist for the shown window and start at firstShown, while ticks are indexed from
    // the start of the day's list: trade 80 in a window from 55 has point 25.
    const TrendPlotPoint& at = tick.GetPlotPoints()[trade - tick.firstShown];
    // The keys put the cross-hair on the trade's own price.
    const int y = cursorMode ? at.y : p.y;
    const POINT screen = ClientToScreen(POINT{at.x, y});
    // Windows expects screen coordinates here, while the fields below keep client ones. Both x
    // fields get the same value, so that the next KeepCursorTrade finds mousePoint.x equal to
    // tick.cursorX and accepts the trade.
    SetCursorPos(screen.x, screen.y);
    tick.cursorTrade = trade;
    tick.cursorX = at.x;
    mousePoint = POINT{at.x, y};
    MoveTickCursor(at.x, y, &tick.GetTicks()[trade], cursorMode);
}

// Measures the label columns, lets the day model place every part and publishes the price range
// for the rest of the form. PaintTrendChart may run just after this has succeeded, as it draws
// from the positions computed here. On failure chartMaxPrice and chartMinPrice keep their former
// values.
bool TRendForm::LayoutTrendChart()
{
    HDC dc = GetDC(Handle());
    // The samples are measured in font 6, the one PaintTrendChart selects for the price and
    // percent labels; the time width uses font 7, as the time labels do. Another font there needs
    // the same change here.
    int left = TextWidth(dc, 6, "88888.88");
    int height = 0;
    int right = TextWidth(dc, 6, "-100.00%", &height);
    const int timeWidth = TextWidth(dc, 7, "88:88");
    ReleaseDC(Handle(), dc);
    // With a chart 120 pixels wide and columns of 50 and 60, 110 >= 110 holds and the right column
    // drops to 2. The test comes before the left column is widened for WatchPage, so that widening
    // does not enter into it.
    if (left + right >= chartRect.right - chartRect.left - 10)
        right = 2;
    if (WatchPage->Width() >= left)
        left = WatchPage->Width() + 1;
    rightLabelWidth = right;
    rightLabelHeight = height;
    trend.SetRect(chartRect);
    if (!trend.Layout(Attr, left, right, TREND_TITLE_STRIP, timeWidth, TREND_TIME_STRIP))
        return false;
    chartMaxPrice = trend.GetPriceHigh();
    chartMinPrice = trend.GetPriceLow();
    return true;
}

// --- the picture ---------------------------------------------------------------------

void TRendForm::PaintChartBitmap(const std::function<void(HDC)>& paint)
{
    if (!chartBitmap)
        return;
    HDC window = GetDC(Handle());
    HDC dc = CreateCompatibleDC(window);
    // The window's context was needed just to make a compatible one, so it is given back at once.
    ReleaseDC(Handle(), window);
    HGDIOBJ oldBitmap = SelectObject(dc, chartBitmap);
    // Saved after the bitmap is selected, so that RestoreDC undoes the callback's pens, fonts and
    // colours but leaves the bitmap in place for the progress bar.
    const int saved = SaveDC(dc);
    FillSolid(dc, chartRect, TableColor(1));
    // Lifts the limit that an earlier quote line put on the two links. DrawQuoteLine sets it again
    // if it draws into this picture.
    linkMinOffset = 0;
    SetBkMode(dc, TRANSPARENT);
    paint(dc);
    RestoreDC(dc, saved);
    // Comes after the chart so that the bar lies on top of it.
    DrawLoadProgress(dc);
    crossPoint = POINT{0, 0};
    // The bitmap has to leave this context, because GDI lets a bitmap be selected into one device
    // context at a time and other code must be able to select it again.
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
}

// Draws the days from first to last, the parts of one day in numbered order, later ones covering
// earlier ones. The first day carries the left axis labels and the title, the last one the right
// axis labels and the trader's marks.
void TRendForm::PaintTrendChart()
{
    PaintChartBitmap([&](HDC dc) {

        const NameTableEntry* e = InstrumentEntry(Attr.Instrument);
        const TMarketData* m = MarketOf(Attr.Instrument);
        const double factor = conversionOn ? conversionFactor : 1.0;
        // Grid rows hold prices counted in display steps, not raw prices. Multiplying by step and
        // dividing by divisor turns a row value into the shown price.
        const int32_t step = GetDisplayStep(Attr);
        const int days = trend.DayCount();
        const bool volumeDivisorKnown = e && e->volumeUnit;
        const double volumeDivisor = volumeDivisorKnown ? e->volumeUnit : 1;
        // Decides what the right side of the volume area means: open interest with its own line
        // and legend when true, percentages when false. Since it requires m, code under it may use
        // m without a further test.
        const bool futuresLike = m && (m->info.type == 1 || m->info.type == 5) && !m->IsGroupType10_40_120(Attr.Instrument.group);

        for (int d = 0; d < days; ++d) {
            _TickData& day = *trend.Day(d);
            const bool first = d == 0, last = d == days - 1;
            const RECT& price = day.GetPriceArea();
            const RECT& volume = day.GetVolumeArea();
            // The band starts at -1, so a day that reports no volume band counts as one without
            // volume.
            int bandTop = -1, bandBottom = -1;
            day.GetVolumeBand(bandTop, bandBottom);
            // Governs the volume background, grid, bars, open-interest line and legend together,
            // so that none of them appears without the others' area.
            const bool hasVolume = day.share <= 0.9f && bandTop >= 0;
            const int decimals = conversionOn ? conversionDecimals : day.GetDecimals();
            const uint32_t divisor = std::max<uint32_t>(1, day.GetDivisor());

            // 1. A recalled day's background.
            if (day.historyDay) {
                // The axis columns stay in the normal background: the left one is cut off on the
                // first day, the right one on the last, and a single recalled day loses both.
                RECT col = day.GetChartRect();
                if (first)
                    col.left += day.GetLeftAxis();
                if (last)
                    col.right -= day.GetRightAxis();
                FillSolid(dc, RECT{col.left, col.top + 2 * TREND_TITLE_STRIP, col.right, price.bottom}, TableColor(61));
                if (hasVolume)
                    FillSolid(dc, RECT{col.left, volume.top + TREND_TITLE_STRIP, col.right, volume.bottom - TREND_TIME_STRIP},
                              TableColor(61));
            }

            // 2. Price grid and labels.
            {
                ScopedFont font(dc, 6);
                ScopedPen pen(dc, PS_SOLID, 1, TableColor(12));
                char format[16];
                // Builds the format for the labels, for example %6.2f with 2 decimals. The clamp
                // to 0 to 8 keeps a strange decimals value from giving an unusable format.
                std::snprintf(format, sizeof format, "%%6.%df", std::clamp(decimals, 0, 8));
                const GridRow* rows = day.GetPriceRows();
                for (int i = 0; i < day.GetPriceRowCount(); ++i) {
                    const GridRow& r = rows[i];
                    MoveToEx(dc, r.x1, r.y1, nullptr);
                    LineTo(dc, r.x2 + 1, r.y2);
                    COLORREF text = TableColor(r.kind == 1 ? 21 : r.kind == 2 ? 20 : 19);
                    // The row of kind 2 gets a second line one pixel higher and so stands out as a
                    // line two pixels thick.
                    if (r.kind == 2) {
                        MoveToEx(dc, r.x1, r.y1 - 1, nullptr);
                        LineTo(dc, r.x2 + 1, r.y1 - 1);
                    }
                    // The bottom row keeps its line but gets no label.
                    if (i == day.GetPriceRowCount() - 1 || !r.labelled)
                        continue;
                    SetTextColor(dc, text);
                    char label[48];
                    if (first) {
                        // With factor 1, a row value of 2468, step 5 and divisor 100 print as
                        // 123.40. The text is then measured so that it ends 2 pixels left of the
                        // row.
                        std::snprintf(label, sizeof label, format, r.value * factor * step / divisor);
                        const int w = TextWidth(dc, 0, label);
                        TextOut(dc, r.x1 - 2 - w, r.y1 - 5, label, static_cast<int>(std::strlen(label)));
                    }
                    if (last) {
                        std::snprintf(label, sizeof label, "%+-.2f%%", r.percent);
                        TextOut(dc, r.x2 + 3, r.y1 - 5, label, static_cast<int>(std::strlen(label)));
                    }
                }
            }

            // 3. Frame lines.
            {
                const int32_t* top = day.GetTopRule();
                const int32_t* split = day.GetBottomRule();
                ScopedPen frame(dc, PS_SOLID, 1, TableColor(14));
                MoveToEx(dc, top[0], top[1], nullptr);
                LineTo(dc, top[2], top[3]);
                // With more than one area the dividing line is two pixels wide.
                ScopedPen splitPen(dc, PS_SOLID, areaCount == 1 ? 1 : 2, TableColor(14));
                MoveToEx(dc, split[0], split[1], nullptr);
                LineTo(dc, split[2], split[3]);
            }

            // 4. Time lines: flagged lines alternate solid and dotted.
            {
                const TimeGridLine* lines = day.GetTimeGrid();
                const int count = day.GetTimeGridCount();
                // The financial futures' markets start dotted, whatever the group.
                bool solid = !(m && (m->marketId == 2300 || m->marketId == 21004));
                auto drawLine = [&](const TimeGridLine& l) {
                    MoveToEx(dc, l.x1, l.yTop, nullptr);
                    LineTo(dc, l.x1, l.yBottom - 1);
                    if (hasVolume) {
                        MoveToEx(dc, l.x1, bandTop, nullptr);
                        LineTo(dc, l.x1, bandBottom);
                    }
                };
                for (int i = 0; i < count; ++i) {
                    if (!lines[i].solid)
                        continue;
                    if (solid) {
                        ScopedPen pen(dc, PS_SOLID, 1, TableColor(12));
                        drawLine(lines[i]);
                    } else {
                        ScopedPen pen(dc, PS_DOT, 1, TableColor(12));
                        drawLine(lines[i]);
                    }
                    solid = !solid;
                }
                // The outer lines are drawn again as solid ones, because the alternation may have
                // left them dotted or they may not be flagged. The frame colour then covers those
                // edges that belong to the outside of the chart.
                if (count > 0) {
                    ScopedPen pen(dc, PS_SOLID, 1, TableColor(12));
                    drawLine(lines[0]);
                    drawLine(lines[count - 1]);
                    ScopedPen frame(dc, PS_SOLID, 1, TableColor(14));
                    const int bottom = hasVolume ? volume.bottom : lines[0].yBottom;
                    // Positions 1 and 2 own the left edge, 1 and 3 the right edge. A day with
                    // another position gets neither, so inner borders between days keep the grid
                    // colour.
                    if (day.dayPosition == 1 || day.dayPosition == 2) {
                        MoveToEx(dc, lines[0].x1, lines[0].yTop, nullptr);
                        LineTo(dc, lines[0].x1, bottom);
                    }
                    if (day.dayPosition == 1 || day.dayPosition == 3) {
                        MoveToEx(dc, lines[count - 1].x1, lines[count - 1].yTop, nullptr);
                        LineTo(dc, lines[count - 1].x1, bottom);
                        // With Panel1 showing, the chart also gets a border on one side: the left
                        // when bit 4 of Property is set, the right otherwise.
                        if (Panel1->Visible()) {
                            if (Attr.Property & 4) {
                                MoveToEx(dc, chartRect.left, chartRect.top, nullptr);
                                LineTo(dc, chartRect.left, chartRect.bottom);
                            } else {
                                MoveToEx(dc, chartRect.right - 1, chartRect.top, nullptr);
                                LineTo(dc, chartRect.right - 1, chartRect.bottom - 2);
                            }
                        }
                    }
                }
            }

            // Once overlays are active the lines are drawn with steps across missing minutes. Just
            // the null test of this pointer matters to DrawPointLine.
            const CTimeFields* gapDay = overlaysActive ? &day.date : nullptr;
            // 5. Average line.
            DrawPointLine(dc, day.GetAverageLine(), day.GetPointCount(), TableColor(45), gapDay);

            // 6. The estimated delivery price, a settlement that is no whole multiple of 100.
            if (last && !day.historyDay && day.GetAverageLine() && day.GetPointCount() > 0 && HasDeliveryEstimate()) {
                // m and its quotes are used without a test because HasDeliveryEstimate, called
                // just above, has already required both.
                const int32_t estimate = ValidPrice(m->quotes[Attr.Instrument.index].settlement);
                // An estimate of 9875 is drawn; 9900 is not, and neither is 0, which stands for no
                // price.
                if (estimate % 100 != 0) {
                    const int y = MarkY(day, estimate, step);
                    const int right = chartRect.right, rightWidth = day.GetRightAxis();
                    {
                        ScopedPen pen(dc, PS_DOT, 1, TableColor(45));
                        // Starts at the first day's axis and runs over the columns of all days. As
                        // this happens in the last day's turn, no later day's background can cover
                        // it.
                        MoveToEx(dc, chartRect.left + trend.Day(0)->GetLeftAxis() + 1, y, nullptr);
                        LineTo(dc, right - rightWidth, y);
                    }
                    char value[32];
                    std::snprintf(value, sizeof value, "%.2f", double(estimate) / divisor);
                    int h = 0;
                    TextWidth(dc, 16, value, &h);
                    // The box straddles the line, with the label above and the value below. For a
                    // text height of 12 it reaches from y - 15 to y + 16.
                    DrawBoxedText(dc, right - rightWidth, y - h - 3, rightWidth, 2 * h + 7, TableColor(45));
                    ScopedFont font(dc, "Tahoma", 12);
                    SetTextColor(dc, TableColor(45));
                    const std::string label = u8"交割(估)"_gbk;
                    TextOut(dc, right - rightWidth + 4, y, value, static_cast<int>(std::strlen(value)));
                    TextOut(dc, right - rightWidth + 4, y - h - 1, label.c_str(), static_cast<int>(label.size()));
                }
            }

            // 7. Advance-decline bars.
            const TrendPlotPoint* breadth = day.GetBreadthLine();
            const int csi = day.FindIndexOverlay(Attr);
            const bool mainIndex = e && IsMainStockIndex(Attr.Instrument.market, e->code);
            if (breadth && (mainIndex || csi != -1)) {
                // When the chart's own instrument is no main index, the breadth figures belong to
                // the overlaid index, so that overlay's point count limits the bars.
                const int count = csi != -1 && !mainIndex ? day.GetOverlayPointCount(csi) : day.GetPointCount();
                if (count >= 2) {
                    // The first breadth point is no bar: its y is the zero line and the bars start
                    // at the second. Hence the reads at i + 1 and the test against the capacity.
                    const int zero = breadth[0].y;
                    for (int i = 0; i < count && i + 1 <= kTrendPlotCapacity; ++i) {
                        const TrendPlotPoint& b = breadth[i + 1];
                        ScopedPen pen(dc, PS_SOLID, 1, TableColor(zero < b.y ? 19 : 21));
                        MoveToEx(dc, b.x, zero, nullptr);
                        LineTo(dc, b.x, b.y);
                    }
                }
            }

            // 8. Price line, 9. overlays.
            DrawPointLine(dc, day.GetPlotPoints(), day.GetPointCount(), TableColor(44), gapDay);
            if (overlaysActive)
                for (int s = 0; s < day.GetOverlayCount(); ++s)
                    DrawPointLine(dc, day.GetOverlayPlotPoints(s), day.GetOverlayPointCount(s), TableColor(6 + s), gapDay);

            // 10, 11. The trader's orders and positions.
            if (last && !day.historyDay && !(Attr.Property & 0x4000) && day.GetPointCount() > 0) {
                ScopedFont font(dc, "Tahoma", 12);
                const TrendPlotPoint& lastPoint = day.GetPlotPoints()[day.GetPointCount() - 1];
                // The boxes go to the side where the price line does not end: a last point in the
                // right half puts them on the left, so the newest prices stay visible.
                const bool boxLeft = lastPoint.x > (price.left + price.right) / 2;
                // The price labels' column, which only the first of several days carries.
                const int leftWidth = trend.Day(0)->GetLeftAxis();
                // Puts a box above its line if at least 16 pixels remain below the title strip,
                // otherwise beneath the line, where it cannot run into the title. The callback
                // receives the text position that goes with the chosen place.
                auto place = [&](int y, int width, COLORREF pen, auto&& drawText) {
                    const int x = boxLeft ? price.left + leftWidth
                                          : price.right - width - day.GetRightAxis() - 7;
                    if (y - price.top - TREND_TITLE_STRIP >= 16) {
                        DrawBoxedText(dc, x, y - 16, width + 8, 17, pen);
                        drawText(x + 4, y - 15);
                    } else {
                        DrawBoxedText(dc, x, y, width + 8, 16, pen);
                        drawText(x + 4, y);
                    }
                };
                const int x1 = chartRect.left + leftWidth + 1, x2 = chartRect.right - day.GetRightAxis();
                for (const OrderMark& o : orderMarks) {
                    // The first mark with volume 0 ends the list, so used marks must stand at the
                    // front without gaps.
                    if (o.volume == 0)
                        break;
                    // Mark prices are in thousandths and become raw prices here. The product needs
                    // 64 bits: 3512500 at a divisor of 1000 is 3,512,500,000, more than a 32-bit
                    // int holds, before the division brings it back to 3512500.
                    const int y = MarkY(day, o.price * int64_t(divisor) / 1000, step);
                    {
                        ScopedPen pen(dc, PS_DOT, 1, TableColor(44));
                        MoveToEx(dc, x1, y, nullptr);
                        LineTo(dc, x2, y);
                    }
                    const std::string text = OrderMarkText(o, day.GetDecimals());
                    SetTextColor(dc, TableColor(44));
                    place(y, TextWidth(dc, 0, text.c_str()), TableColor(44), [&](int tx, int ty) {
                        TextOut(dc, tx, ty, text.c_str(), static_cast<int>(text.size()));
                    });
                }
                // A missing quote gives 0, and the result shown for a position is then 0 too, not
                // a loss of the whole price.
                const int32_t lastPrice = m && m->quotes ? ValidPrice(m->quotes[Attr.Instrument.index].last) : 0;
                for (const PositionMark& p : positionMarks) {
                    if (p.volume == 0)
                        break;
                    const int y = MarkY(day, p.price * int64_t(divisor) / 1000, step);
                    {
                        ScopedPen pen(dc, PS_SOLID, 2, TableColor(45));
                        MoveToEx(dc, x1, y, nullptr);
                        LineTo(dc, x2, y);
                    }
                    const std::string text1 = PositionMarkText(p, day.GetDecimals());
                    // The shown last price against the mark's: both in price units.
                    const double sign = p.side == '0' ? 1 : -1;
                    // With divisor 100, a last price of 352000 is 3520.00. Against a mark of
                    // 3512500, that is 3512.50, 2 lots at multiplier 10 give 7.5 * 2 * 10 = 150
                    // for side '0' and -150 for the other side.
                    const double profit =
                        lastPrice == 0 ? 0 : sign * (double(lastPrice) / divisor - p.price * 0.001) * p.volume * p.multiplier;
                    const std::string text2 = MarkResultText(profit);
                    const int w1 = TextWidth(dc, 0, text1.c_str()), w2 = TextWidth(dc, 0, text2.c_str());
                    // Two texts in two colours share one box, so its width is the sum of both and
                    // the second starts where the first ends.
                    place(y, w1 + w2, TableColor(45), [&](int tx, int ty) {
                        SetTextColor(dc, TableColor(45));
                        TextOut(dc, tx, ty, text1.c_str(), static_cast<int>(text1.size()));
                        SetTextColor(dc, TableColor(profit >= 0 ? 3 : 2));
                        TextOut(dc, tx + w1, ty, text2.c_str(), static_cast<int>(text2.size()));
                    });
                }
            }

            // 12. Volume grid, 13. bars.
            if (hasVolume) {
                ScopedFont font(dc, 6);
                SetTextColor(dc, TableColor(33));
                const GridRow* rows = day.GetVolumeRows();
                const int count = day.GetVolumeRowCount();
                for (int i = 0; i < count; ++i) {
                    const GridRow& r = rows[i];
                    // The last row is the base of the volume area: it is drawn in the frame
                    // colour, one pixel further left, and carries no label.
                    if (i == count - 1) {
                        ScopedPen frame(dc, PS_SOLID, 1, TableColor(14));
                        MoveToEx(dc, r.x1 - 1, r.y1, nullptr);
                        LineTo(dc, r.x2 + 1, r.y2);
                        continue;
                    }
                    {
                        ScopedPen pen(dc, PS_SOLID, 1, TableColor(12));
                        MoveToEx(dc, r.x1, r.y1, nullptr);
                        LineTo(dc, r.x2 + 1, r.y2);
                    }
                    if (!r.labelled)
                        continue;
                    char label[32];
                    const int textTop = r.y1 - 5;
                    if (first) {
                        SetTextColor(dc, TableColor(33));
                        std::snprintf(label, sizeof label, "%-.0f", r.value / volumeDivisor);
                        TextOut(dc, r.x1 - 2 - TextWidth(dc, 0, label), textTop, label, static_cast<int>(std::strlen(label)));
                    }
                    if (last) {
                        if (!futuresLike) {
                            std::snprintf(label, sizeof label, "%+-d%%", static_cast<int>(r.percent));
                            SetTextColor(dc, TableColor(33));
                            TextOut(dc, r.x2 + 3, textTop, label, static_cast<int>(std::strlen(label)));
                        } else if (i <= count / 2 || (Attr.Property & 0x2000)) {
                            std::snprintf(label, sizeof label, "%u", r.openInterest);
                            SetTextColor(dc, TableColor(51));
                            TextOut(dc, r.x2 + 2, textTop, label, static_cast<int>(std::strlen(label)));
                        }
                    }
                }
                const TrendPlotPoint* bars = day.GetVolumeBars();
                const TrendPlotPoint* points = day.GetPlotPoints();
                const int base = volume.bottom - TREND_TIME_STRIP - 2;
                for (int i = 0; bars && i < day.GetPointCount(); ++i) {
                    // A bar whose top is not above the base has no height. Without this test
                    // LineTo would draw it downwards into the time strip.
                    if (bars[i].y >= base)
                        continue;
                    int colour = 33;
                    // With this bit set a bar takes the colour of the price move since the point
                    // before. An unchanged price counts as no rise and gets colour 19.
                    if (Attr.Property & 0x1000) {
                        bool rise = false;
                        if (i > 0) {
                            rise = points[i].rawPrice > points[i - 1].rawPrice;
                        } else if (!day.historyDay) {
                            rise = points[0].rawPrice > GetPrevPriceOf(Attr.Instrument);
                        } else if (d > 0 && trend.Day(d - 1)->GetPointCount() > 0) {
                            const _TickData& prev = *trend.Day(d - 1);
                            rise = points[0].rawPrice > prev.GetPlotPoints()[prev.GetPointCount() - 1].rawPrice;
                        } else {
                            colour = 33;
                        }
                        // A recalled day's first bar with no earlier day, or an empty one, has
                        // nothing to compare with and keeps the neutral colour 33.
                        if (!(i == 0 && day.historyDay && (d == 0 || trend.Day(d - 1)->GetPointCount() == 0)))
                            colour = rise ? 21 : 19;
                    }
                    ScopedPen pen(dc, PS_SOLID, 1, TableColor(colour));
                    MoveToEx(dc, bars[i].x, base, nullptr);
                    LineTo(dc, bars[i].x, bars[i].y);
                }
            }

            // 14. Time labels or the day's date.
            {
                ScopedFont font(dc, 7);
                SetTextColor(dc, TableColor(30));
                const TimeLabel* labels = day.GetTimeLabels();
                // A single day shows its times. Among several days each column shows its date
                // instead, on the row of its first time label.
                if (days == 1) {
                    for (int i = 0; i < day.GetTimeLabelCount(); ++i)
                        if (labels[i].shown)
                            TextOut(dc, labels[i].x, labels[i].y, labels[i].text, static_cast<int>(std::strlen(labels[i].text)));
                } else if (day.GetTimeLabelCount() > 0) {
                    const char* date = day.GetDateText();
                    TextOut(dc, labels[0].x + TextWidth(dc, 0, "88:88") / 2, labels[0].y, date, static_cast<int>(std::strlen(date)));
                }
            }

            // 15. Open-interest line.
            if (hasVolume)
                DrawPointLine(dc, day.GetOpenInterestLine(), futuresLike ? day.GetPointCount() : 0, TableColor(51), nullptr);

            // 16. Title, readouts and legend on the first day.
            if (first && day.GetCaptions()[0].x != -16) {
                ChartCaption* captions = day.GetCaptions();
                ScopedFont font(dc, 16);
                SetTextColor(dc, TableColor(30));
                const std::string name = InstrumentTitle(Attr.Instrument);
                char title[128];
                // The least x at which the quote line may begin, chosen for the title's form. A
                // short title ending at 150 on a recalled day still gives 195; a longer one pushes
                // the start to the right.
                int minimum;
                if (days == 1 && day.historyDay) {
                    std::snprintf(title, sizeof title, u8"%s %u年%u月%u日"_gbk.c_str(), name.c_str(), day.date.year, day.date.month,
                                  day.date.day);
                    minimum = 195;
                } else if (days == 1) {
                    std::snprintf(title, sizeof title, "%s", name.c_str());
                    minimum = 106;
                } else {
                    std::snprintf(title, sizeof title, u8"%s 最近%u日"_gbk.c_str(), name.c_str(), days);
                    minimum = 160;
                }
                TextOut(dc, captions[0].x, captions[0].y + 1, title, static_cast<int>(std::strlen(title)));
                int x = captions[0].x + TextWidth(dc, 0, title) + 6;
                // The basis of an index future against the CSI 300.
                if (IsIndexFutureMarket(Attr.Instrument)) {
                    // 255 means that the market was not found. The readout is then dropped
                    // completely, heading included.
                    const uint8_t sh = FindMarketIndex(1000);
                    const NameTableEntry* csi = sh == 255 ? nullptr : FindCodeInMarket("000300", sh);
                    if (csi && e && m) {
                        const std::string head = u8"基差: "_gbk;
                        TextOut(dc, x, captions[0].y + 1, head.c_str(), static_cast<int>(head.size()));
                        x += TextWidth(dc, 0, head.c_str()) + 1;
                        const RealQuoteRecord& own = m->quotes[Attr.Instrument.index];
                        const RealQuoteRecord& idx = Markets[sh]->quotes[csi->index];
                        double indexPrice = idx.last;
                        // Until the index has a price of its own, its previous close stands in,
                        // provided that the future has already traded.
                        if (indexPrice == 0 && own.last != 0)
                            indexPrice = GetPrevPrice(csi);
                        char text[32];
                        double basis = 0;
                        // A basis against a missing price means nothing.
                        if (indexPrice == 0 || own.last == 0) {
                            std::snprintf(text, sizeof text, "---");
                        } else {
                            // Index minus future, each scaled by its own divisor, since the two
                            // need not match. An index of 395025 / 100 and a future of 39400 / 10
                            // give 3950.25 - 3940.0 = 10.25.
                            basis = indexPrice / std::max<uint32_t>(1, uint32_t(csi->priceDivisor)) - double(own.last) / divisor;
                            char format[16];
                            std::snprintf(format, sizeof format, "%%.%df", std::clamp<int>(e->decimals, 0, 8));
                            std::snprintf(text, sizeof text, format, basis);
                        }
                        SetTextColor(dc, TableColor(basis > 0 ? 21 : 19));
                        TextOut(dc, x, captions[0].y + 1, text, static_cast<int>(std::strlen(text)));
                        x += TextWidth(dc, 0, text) + 6;
                    }
                }
                // titleEnd and titleTop are kept as members, so that the strip's changing part can
                // be placed without measuring the title again.
                titleEnd = std::max(x, minimum);
                titleTop = captions[0].y;
                // The spreads come before the links: they clear the strip as far as the overlay
                // link's last known position. The quote line at the end repaints the same strip
                // from titleEnd on when it is shown.
                DrawOverlaySpreads(dc, titleEnd, titleTop);
                DrawOverlayLink(dc);
                DrawOptionsLink(dc);
                // One character's width is the unit of the legend. The trend text has 4
                // characters, so the next entry starts at 5 widths; the volume text has 3, so open
                // interest starts at 4.
                const int w = TextWidth(dc, 0, u8"分"_gbk.c_str());
                const std::string trendText = u8"分时走势"_gbk;
                SetTextColor(dc, TableColor(44));
                TextOut(dc, captions[1].x, captions[1].y, trendText.c_str(), static_cast<int>(trendText.size()));
                if (!mainIndex) {
                    const std::string avg = u8"均线"_gbk;
                    SetTextColor(dc, TableColor(45));
                    TextOut(dc, captions[1].x + 5 * w, captions[1].y, avg.c_str(), static_cast<int>(avg.size()));
                }
                if (hasVolume && captions[2].x != -16) {
                    const std::string vol = u8"成交量"_gbk;
                    SetTextColor(dc, TableColor(33));
                    TextOut(dc, captions[2].x, captions[2].y, vol.c_str(), static_cast<int>(vol.size()));
                    if (futuresLike) {
                        const std::string oi = m->info.type == 5 ? u8"订货量"_gbk : u8"持仓量"_gbk;
                        SetTextColor(dc, TableColor(51));
                        TextOut(dc, captions[2].x + 4 * w, captions[2].y, oi.c_str(), static_cast<int>(oi.size()));
                    }
                }
                DrawQuoteLine(titleEnd, dc);
            }
        }
    });
}

// Whether the instrument's settlement field is shown as an estimated
// delivery price (these markets' codes beginning 0401).
bool TRendForm::HasDeliveryEstimate() const
{
    const TMarketData* m = MarketOf(Attr.Instrument);
    const NameTableEntry* e = InstrumentEntry(Attr.Instrument);
    // A true result also guarantees a market, a name entry and quotes; the painting code depends
    // on that.
    return m && e && m->quotes && (m->marketId == 2300 || m->marketId == 2310 || m->marketId == 21004) &&
           Attr.Instrument.group == 0 && std::strncmp(e->code, "0401", 4) == 0;
}

// --- the top strip -------------------------------------------------------------------------

void TRendForm::DrawQuoteLine(int x, HDC given)
{
    // While data loads, the top of the chart belongs to the progress bar, and with Panel1 showing
    // the line is not drawn.
    if (loadProgress < 100 || Panel1->Visible())
        return;
    const NameTableEntry* e = InstrumentEntry(Attr.Instrument);
    const TMarketData* m = MarketOf(Attr.Instrument);
    if (!e || !m || !m->quotes)
        return;
    HDC dc = given ? given : GetDC(Handle());
    const int saved = SaveDC(dc);
    FillSolid(dc, RECT{x, 3, ClientWidth() - 1, 18}, TableColor(1));
    ScopedFont font(dc, 16);
    SetBkMode(dc, TRANSPARENT);
    const RealQuoteRecord& q = m->quotes[Attr.Instrument.index];
    const int32_t reference = GetPrevPrice(e);
    const double divisor = std::max<uint32_t>(1, uint32_t(e->priceDivisor));
    const int decimals = std::clamp<int>(e->decimals, 0, 8);
    // A label runs straight into its value; 8 pixels part a value from the next label.
    auto put = [&](const std::string& text, COLORREF colour, int gap) {
        SetTextColor(dc, colour);
        TextOut(dc, x, 3, text.c_str(), static_cast<int>(text.size()));
        x += TextWidth(dc, 0, text.c_str()) + gap;
    };
    auto label = [&](const std::string& text) { put(text, TableColor(30), 0); };
    auto value = [&](const std::string& text, COLORREF colour) { put(text, colour, 8); };
    // A price of 0 means none yet and is shown as dashes, not as a number.
    auto priceText = [&](int32_t price) {
        if (price == 0)
            return std::string("---");
        char format[16], text[32];
        std::snprintf(format, sizeof format, "%%.%df", decimals);
        std::snprintf(text, sizeof text, format, price / divisor);
        return std::string(text);
    };
    // Colour 21 lies above the previous price, 19 below it. Equal prices, and cases where either
    // price is missing, take 20.
    auto colourOf = [&](int32_t price) { return TableColor(price == 0 || reference == 0 || price == reference ? 20 : price > reference ? 21 : 19); };
    CTimeFields t;
    t.FromTickTime(CReferMgr::Instance().MarketToReferTickTime(Attr.Instrument.market, q.time));
    // The hour can pass 24 when a time runs into the next day; the remainder shows 25 as 01.
    char head[64];
    std::snprintf(head, sizeof head, u8"[%02d:%02d:%02d] 最新:"_gbk.c_str(), t.hour % 24, t.minute, t.second);
    label(head);
    if (q.last == 0) {
        value("---", TableColor(20));
    } else if (reference != 0) {
        // The change is worked out just when a previous price exists, since it is the divisor. A
        // last price of 1025 against 1000 gives +2.50%. The built format is, for example, %.2f
        // %+.2f%%.
        char format[32], text[48];
        std::snprintf(format, sizeof format, "%%.%df %%+.2f%%%%", decimals);
        std::snprintf(text, sizeof text, format, q.last / divisor, (q.last - reference) * 100.0 / reference);
        value(text, colourOf(q.last));
    } else {
        value(priceText(q.last), colourOf(q.last));
    }
    label(u8"今开:"_gbk);
    value(priceText(q.open), colourOf(q.open));
    label(u8"最高:"_gbk);
    value(priceText(q.high), colourOf(q.high));
    label(u8"最低:"_gbk);
    value(priceText(q.low), colourOf(q.low));
    const MarketGroup* g = m->Group(Attr.Instrument.group);
    // Group types 100 to 199 except 130 name the reference as the previous settlement, the rest as
    // the previous close. The number shown is the same field in both cases.
    const bool settlement = g && g->type >= 100 && g->type <= 199 && g->type != 130;
    label(settlement ? u8"昨结:"_gbk : u8"昨收:"_gbk);
    value(priceText(reference), TableColor(20));
    if (overlaysActive)
        DrawOverlaySpreads(dc, x, 3);
    // The link functions compare their x with chartRect.left + linkMinOffset + 143, which comes
    // back to this x. A link that would start left of the line's end is therefore not drawn.
    linkMinOffset = x - chartRect.left - 143;
    // The line was painted over the links: they come back only where the line left room.
    if (overlayLinkRect.left > x)
        DrawOverlayLink(dc);
    else
        overlayLinkRect = RECT{};
    if (optionsLinkRect.left > x)
        DrawOptionsLink(dc);
    else
        optionsLinkRect = RECT{};
    RestoreDC(dc, saved);
    if (!given)
        ReleaseDC(Handle(), dc);
}

void TRendForm::DrawLoadProgress(HDC given)
{
    // Nothing is drawn once loading has reached 100 or when the chart is too narrow to hold a bar.
    if (loadProgress >= 100 || chartRect.right - chartRect.left < 4)
        return;
    HDC dc = given ? given : GetDC(Handle());
    // A chart 800 pixels wide at 35 percent gives a bar of 280 pixels.
    const int width = (chartRect.right - chartRect.left) * static_cast<int>(loadProgress) / 100;
    FillSolid(dc, RECT{chartRect.left, chartRect.top, chartRect.left + width, chartRect.top + 18}, TableColor(33));
    ScopedFont font(dc, 16);
    // No SaveDC is used here, so the background mode is kept and put back by hand.
    const int mode = SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, TableColor(1));
    char text[16];
    std::snprintf(text, sizeof text, "%u%%", loadProgress);
    TextOut(dc, chartRect.left + 2, chartRect.top + 3, text, static_cast<int>(std::strlen(text)));
    SetBkMode(dc, mode);
    if (!given)
        ReleaseDC(Handle(), dc);
}

// Lists the overlays with their price difference to the main instrument, from x up to the overlay
// link. That link's rectangle is the one from the last time it was drawn, as PaintTrendChart draws
// the link after this.
void TRendForm::DrawOverlaySpreads(HDC given, int x, int y)
{
    if (!overlaysActive)
        return;
    HDC dc = given ? given : GetDC(Handle());
    const int saved = SaveDC(dc);
    ScopedFont font(dc, 16);
    SetBkMode(dc, TRANSPARENT);
    // The max keeps the rectangle from turning inside out when the link lies left of x or is
    // hidden. A hidden link has left 0, and then no entry fits below either.
    FillSolid(dc, RECT{x, 0, std::max<int>(x, overlayLinkRect.left), TREND_TITLE_STRIP}, TableColor(1));
    const std::string head = u8"叠加"_gbk;
    SetTextColor(dc, TableColor(30));
    TextOut(dc, x, y + 1, head.c_str(), static_cast<int>(head.size()));
    int drawn = TextWidth(dc, 0, head.c_str());
    const NameTableEntry* e = InstrumentEntry(Attr.Instrument);
    const TMarketData* m = MarketOf(Attr.Instrument);
    int i = 0;
    for (COverlappedStock* o = overlays; o && e && m; o = o->next, ++i) {
        x += drawn + 6;
        char probe[64];
        // The width is tested with six dashes in place of the number, so whether an entry fits
        // does not change as its value ticks. The first entry that does not fit ends the list,
        // later ones included.
        std::snprintf(probe, sizeof probe, u8"[%s 价差:------]"_gbk.c_str(), o->instrument ? o->instrument->name : "");
        if (x + TextWidth(dc, 0, probe) > overlayLinkRect.left)
            break;
        char name[48];
        std::snprintf(name, sizeof name, u8"[%s 价差:"_gbk.c_str(), o->instrument ? o->instrument->name : "");
        SetTextColor(dc, TableColor(6 + std::min(i, 6)));
        TextOut(dc, x, y + 1, name, static_cast<int>(std::strlen(name)));
        int w = TextWidth(dc, 0, name) + 1;
        double spread = 0;
        char value[32];
        if (OverlaySpread(*o, i, spread)) {
            char format[16];
            std::snprintf(format, sizeof format, "%%.%df", std::clamp<int>(e->decimals, 0, 8));
            std::snprintf(value, sizeof value, format, spread);
        } else {
            std::snprintf(value, sizeof value, "---");
        }
        // A spread that could not be found is still 0 here, so the dashes get the same colour as a
        // spread that is not positive.
        SetTextColor(dc, TableColor(spread > 0 ? 21 : 19));
        TextOut(dc, x + w, y + 1, value, static_cast<int>(std::strlen(value)));
        w += TextWidth(dc, 0, value);
        SetTextColor(dc, TableColor(6 + std::min(i, 6)));
        TextOut(dc, x + w, y + 1, "]", 1);
        drawn = w + TextWidth(dc, 0, "]");
    }
    RestoreDC(dc, saved);
    if (!given)
        ReleaseDC(Handle(), dc);
}

// Without a cross-hair the difference comes from the latest quotes; with one it comes from the
// plotted points under the pointer. On false the spread is 0 and the caller shows dashes.
bool TRendForm::OverlaySpread(const COverlappedStock& o, int slot, double& spread) const
{
    spread = 0;
    const NameTableEntry* e = InstrumentEntry(Attr.Instrument);
    const TMarketData* m = MarketOf(Attr.Instrument);
    const TMarketData* om = MarketOf(o.stock);
    const NameTableEntry* oe = o.instrument;
    if (!e || !m || !m->quotes || !om || !om->quotes || !oe)
        return false;
    const int32_t ml = m->quotes[Attr.Instrument.index].last, ol = om->quotes[o.stock.index].last;
    // If neither side has traded there is no spread. If one has, the other takes part with its
    // previous price.
    if (ml == 0 && ol == 0)
        return false;
    if (!cursorVisible) {
        // Each price is scaled by its own divisor before the subtraction: 1050 / 100 less 9800 /
        // 1000 is 10.5 - 9.8 = 0.7.
        const double mainPrice = (ml ? ml : GetPrevPrice(e)) / double(std::max<uint32_t>(1, uint32_t(e->priceDivisor)));
        const double other = (ol ? ol : GetPrevPrice(oe)) / double(std::max<uint32_t>(1, uint32_t(oe->priceDivisor)));
        spread = mainPrice - other;
        return true;
    }
    bool history = false;
    const TrendPlotPoint* a = trend.GetPointAtX(mousePoint.x, history);
    const TrendPlotPoint* b = trend.GetOverlayPointAtX(mousePoint.x, slot, history);
    // Both points must be of the same minute. An overlay with a gap at the pointer gives no spread
    // instead of one between different times.
    if (!a || !b || a->hour != b->hour || a->minute != b->minute)
        return false;
    spread = double(a->value) - double(b->value);
    return true;
}

namespace {

COLORREF LinkColour(bool hovered)
{
    if (hovered)
        return RGB(255, 150, 63);
    // The resting colour follows the background, so the link stays readable with a dark and with a
    // light colour table.
    return IsDarkColor(TableColor(1)) ? RGB(127, 191, 255) : RGB(11, 95, 135);
}

}  // namespace

// Draws the link if there is room and records where it stands. The recorded rectangle serves hover
// detection here and as the right limit for DrawOverlaySpreads, so it is emptied whenever the link
// is not drawn.
void TRendForm::DrawOverlayLink(HDC given)
{
    // If calculator 1 is absent or of another type the cast gives null, and optionList alone
    // decides whether there are options.
    OptionsCalculator* calc = dynamic_cast<OptionsCalculator*>(CalcCenter::Instance()->GetCalculator(1));
    const bool hasOptions = !optionList.empty() || (calc && !calc->GetOptionsOfUnderlying(Attr.Instrument).empty());
    const bool narrow = !Panel1->Visible() || Panel1->Align() == alLeft;
    // With options the link stands 60 pixels left of the options link: 200 against 140, or 180
    // against 120. Without them it moves right by 60 into that link's place. A change to one
    // offset needs the matching change in DrawOptionsLink.
    int x = chartRect.right - (narrow ? 200 : 180) + (hasOptions ? 0 : 60);
    if ((Attr.Flags & TREND_TICK) || x < chartRect.left + linkMinOffset + 143) {
        overlayLinkRect = RECT{};
        return;
    }
    HDC dc = given ? given : GetDC(Handle());
    const int saved = SaveDC(dc);
    ScopedFont font(dc, 16, true);
    SetBkMode(dc, TRANSPARENT);
    const std::string text = u8"商品叠加"_gbk;
    // The test uses the rectangle of the previous drawing, because the new one is not measured
    // yet. An emptied rectangle contains no point, so a link that reappears starts unhovered.
    const bool hovered = overlayLinkRect.left <= mousePoint.x && mousePoint.x < overlayLinkRect.right &&
                         overlayLinkRect.top <= mousePoint.y && mousePoint.y < overlayLinkRect.bottom;
    SetTextColor(dc, LinkColour(hovered));
    TextOut(dc, x, 3, text.c_str(), static_cast<int>(text.size()));
    overlayLinkRect = RECT{x, 3, x + TextWidth(dc, 0, text.c_str()), 3 + TextHeight(dc)};
    RestoreDC(dc, saved);
    if (!given)
        ReleaseDC(Handle(), dc);
}

void TRendForm::DrawOptionsLink(HDC given)
{
    // Here optionList alone counts. DrawOverlayLink also leaves this place free when the
    // calculator knows options for the instrument, so the place can stand empty while the list is.
    if (optionList.empty()) {
        optionsLinkRect = RECT{};
        return;
    }
    const bool narrow = !Panel1->Visible() || Panel1->Align() == alLeft;
    const int x = chartRect.right - (narrow ? 140 : 120);
    // Same test as for the overlay link: no drawing left of the quote line's end, and an empty
    // rectangle so that no hover is found there.
    if (x < chartRect.left + linkMinOffset + 143) {
        optionsLinkRect = RECT{};
        return;
    }
    HDC dc = given ? given : GetDC(Handle());
    const int saved = SaveDC(dc);
    ScopedFont font(dc, 16, true);
    SetBkMode(dc, TRANSPARENT);
    const std::string text = u8"查看期权"_gbk;
    const bool hovered = optionsLinkRect.left <= mousePoint.x && mousePoint.x < optionsLinkRect.right &&
                         optionsLinkRect.top <= mousePoint.y && mousePoint.y < optionsLinkRect.bottom;
    SetTextColor(dc, LinkColour(hovered));
    TextOut(dc, x, 3, text.c_str(), static_cast<int>(text.size()));
    // Measured while the link's font is still selected; after RestoreDC the width and height would
    // be those of another font.
    optionsLinkRect = RECT{x, 3, x + TextWidth(dc, 0, text.c_str()), 3 + TextHeight(dc)};
    RestoreDC(dc, saved);
    if (!given)
        ReleaseDC(Handle(), dc);
}
