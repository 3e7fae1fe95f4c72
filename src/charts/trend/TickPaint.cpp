// The tick chart's picture, tick paging, the page headers and the two tables
// of the price-volume page.
#include "charts/trend/RendForm.h"
#include "charts/trend/TrendPaintSupport.h"

#include "foundation/TimeZoneMgr.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace trendpaint;

namespace {

// Gives null both for an invalid handle and for a market number at or past MarketCount, so callers
// need one null test before they read market data.
TMarketData* MarketOf(STKPTR p) { return p.IsValid() && p.market < MarketCount ? Markets[p.market] : nullptr; }

// Fills in a GBK title for an instrument. Both formats are used as snprintf formats: bothFormat
// must hold two %s, name before code, and codeFormat just one. Without a name-table entry or a
// market the result is empty.
std::string TitleOf(STKPTR p, const char8_t* bothFormat, const char8_t* codeFormat)
{
    const NameTableEntry* e = InstrumentEntry(p);
    const TMarketData* m = MarketOf(p);
    if (!e || !m)
        return {};
    // snprintf cuts a longer title to 127 bytes and the terminator.
    char text[128];
    // Option groups and groups of type 211 are titled by their code alone; the name is left out.
    if (m->IsOptionGroup(p.group) || m->IsGroupType211(p.group))
        std::snprintf(text, sizeof text, GbkLiteral(codeFormat).c_str(), e->code);
    else
        std::snprintf(text, sizeof text, GbkLiteral(bothFormat).c_str(), e->name, e->code);
    return text;
}

// Joins n points with a one-pixel line. A null buffer or a count of zero draws nothing, so callers
// pass the layout buffers on without testing them.
void DrawLine(HDC dc, const TrendPlotPoint* p, int n, COLORREF colour)
{
    if (!p || n <= 0)
        return;
    ScopedPen pen(dc, PS_SOLID, 1, colour);
    // A single point has no segment to draw, and LineTo leaves out its end pixel anyway, so the
    // first tick of a chart shows only through SetPixel.
    if (n == 1) {
        SetPixel(dc, p[0].x, p[0].y, colour);
        return;
    }
    MoveToEx(dc, p[0].x, p[0].y, nullptr);
    for (int i = 1; i < n; ++i)
        LineTo(dc, p[i].x, p[i].y);
}

// The length passed to TextOut is in bytes, which for GBK text is two for each Chinese character.
void Put(HDC dc, int x, int y, const std::string& text) { TextOut(dc, x, y, text.c_str(), static_cast<int>(text.size())); }

}  // namespace

// Paints what the layout of tick has already computed; no positions are laid out again here. The
// steps run from back to front: grids and frame first, then lines and bars, then captions, so that
// later parts cover earlier ones. Without a market or a name-table entry nothing is drawn into the
// bitmap.
void TRendForm::PaintTickChart()
{
    PaintChartBitmap([&](HDC dc) {
        const TMarketData* m = MarketOf(Attr.Instrument);
        const NameTableEntry* e = InstrumentEntry(Attr.Instrument);
        if (m && e) {
            // Conversion changes only the price labels, through this factor and its own number of
            // decimals. The positions of rows and lines come from the layout and stay as they are.
            const double factor = conversionOn ? conversionFactor : 1.0;
            // The limit of 0 to 8 keeps the format string built from it at one digit of precision.
            const int decimals = std::clamp(conversionOn ? conversionDecimals : tick.GetDecimals(), 0, 8);
            const int32_t step = GetDisplayStep(Attr);
            const uint32_t divisor = tick.GetDivisor();
            // Types 1 and 5, less the groups of types 10, 40 and 120, show open interest on the
            // right volume scale, draw its line and name it in the legend. The others show
            // percentages there.
            const bool futuresLike = (m->info.type == 1 || m->info.type == 5) && !m->IsGroupType10_40_120(Attr.Instrument.group);
            int bandTop = 0, bandBottom = 0;
            tick.GetVolumeBand(bandTop, bandBottom);
            // A share above 0.9 leaves out the volume grid, the bars, the open interest and their
            // captions together.
            const bool hasVolume = tick.share <= 0.9f;

            // 1. Price grid.
            {
                ScopedFont font(dc, 6);
                char format[16];
                // With 2 decimals this yields the format %6.2f, used for the price labels below.
                std::snprintf(format, sizeof format, "%%6.%df", decimals);
                const GridRow* rows = tick.GetPriceRows();
                const int count = tick.GetPriceRowCount();
                for (int i = 0; i < count; ++i) {
                    const GridRow& r = rows[i];
                    // The last row is the lower edge of the price grid: a thick line over the
                    // whole chart width, without a label.
                    if (i == count - 1) {
                        ScopedPen thick(dc, PS_SOLID, 2, TableColor(14));
                        MoveToEx(dc, chartRect.left, r.y1, nullptr);
                        LineTo(dc, chartRect.right, r.y1);
                        continue;
                    }
                    ScopedPen pen(dc, PS_SOLID, 1, TableColor(12));
                    MoveToEx(dc, r.x1, r.y1, nullptr);
                    LineTo(dc, r.x2, r.y1);
                    // A second line one pixel higher makes the centre row two pixels thick.
                    if (r.kind == 2) {
                        MoveToEx(dc, r.x1, r.y1 - 1, nullptr);
                        LineTo(dc, r.x2, r.y1 - 1);
                    }
                    SetTextColor(dc, TableColor(r.kind == 1 ? 21 : r.kind == 2 ? 20 : 19));
                    // The row's line is already drawn at this point; only the labels are skipped.
                    // The divisor test also guards the division below.
                    if (!r.labelled || divisor == 0)
                        continue;
                    char label[48];
                    // Row values count display steps, so they go back to raw units before the
                    // division: value 1234, step 10, divisor 1000 and factor 1 give 12.34.
                    std::snprintf(label, sizeof label, format, r.value * factor * step / divisor);
                    const int y = r.y1 - 5;
                    // The price ends one pixel left of the grid, so its width has to be measured
                    // first. The percentage starts two pixels right of the grid and needs no
                    // measuring.
                    TextOut(dc, r.x1 - 1 - TextWidth(dc, 0, label), y, label, static_cast<int>(std::strlen(label)));
                    // The plus flag forces a sign, so 1.5 is shown as +1.50%.
                    std::snprintf(label, sizeof label, "%+-.2f%%", r.percent);
                    TextOut(dc, r.x2 + 2, y, label, static_cast<int>(std::strlen(label)));
                }
            }
            // 2. Frame.
            {
                int left = 0, right = 0, top = 0, bottom = 0;
                tick.GetPlotBounds(left, right, top, bottom);
                ScopedPen frame(dc, PS_SOLID, 1, TableColor(14));
                MoveToEx(dc, left, top, nullptr);
                LineTo(dc, left, bottom);
                MoveToEx(dc, right, top, nullptr);
                LineTo(dc, right, bottom);
                // With Panel1 visible the chart gets an edge line on one side: the left when bit 4
                // of Property is set, otherwise the right. The right one is drawn at right - 1,
                // the last column inside the rectangle.
                if (Panel1->Visible()) {
                    if (Attr.Property & 4) {
                        MoveToEx(dc, chartRect.left, chartRect.top, nullptr);
                        LineTo(dc, chartRect.left, chartRect.bottom);
                    } else {
                        MoveToEx(dc, chartRect.right - 1, chartRect.top, nullptr);
                        LineTo(dc, chartRect.right - 1, chartRect.bottom - 2);
                    }
                }
                const int32_t* rule = tick.GetTopRule();
                MoveToEx(dc, rule[0], rule[1], nullptr);
                LineTo(dc, rule[2], rule[3]);
                ScopedPen thick(dc, PS_SOLID, 2, TableColor(14));
                const RECT& price = tick.GetPriceArea();
                MoveToEx(dc, price.left, price.bottom, nullptr);
                LineTo(dc, price.right, price.bottom);
            }
            // 3. Average, 4. price line with the ten-minute labels.
            const int shown = tick.GetShownCount();
            if (tick.averageOn)
                DrawLine(dc, tick.GetAverageLine(), shown, TableColor(45));
            // Drawn after the average line, so the price stays on top where the two cross.
            DrawLine(dc, tick.GetPlotPoints(), shown, TableColor(44));
            {
                ScopedFont font(dc, 7);
                SetTextColor(dc, TableColor(30));
                const int gap = TextWidth(dc, 0, "00:00");
                // lastX starts left of the chart so that an early label is not held back by the
                // full gap. lastMinute stops the many ticks of one minute from repeating its
                // label.
                int lastX = -10, lastMinute = -1;
                const TickRecord* ticks = tick.GetTicks();
                const RECT band = tick.GetTimeBandRect();
                // Plot point i belongs to tick firstShown + i. The second condition keeps that
                // index inside the loaded ticks even if the shown count reaches further.
                for (int i = 1; i < shown && tick.firstShown + i < tick.GetTickCount(); ++i) {
                    CTimeFields t;
                    t.FromTickTime(ticks[tick.firstShown + i].time);
                    const int x = tick.GetPlotPoints()[i].x;
                    // Only ticks in a minute divisible by ten qualify, and the label must clear
                    // the start of the last one by more than the width of 00:00. If 09:40 is too
                    // close, the next candidate is a later tick that passes all three tests.
                    if (t.minute % 10 != 0 || x - lastX <= gap || t.minute == lastMinute)
                        continue;
                    // The tests above use the market's own time; only the printed text is
                    // converted to the reference time.
                    CTimeFields refer = CReferMgr::Instance().MarketToReferFields(Attr.Instrument.market, t);
                    char text[8];
                    // The remainders hold hour and minute to two digits, which matches the fixed
                    // length of 5 given to TextOut.
                    std::snprintf(text, sizeof text, "%02d:%02d", refer.hour % 24, refer.minute % 60);
                    TextOut(dc, x, band.top + 1, text, 5);
                    lastX = x;
                    lastMinute = t.minute;
                }
            }
            // 5. Volume grid, 6. bars, 7. open interest.
            if (hasVolume) {
                ScopedFont font(dc, 6);
                const GridRow* rows = tick.GetVolumeRows();
                const int count = tick.GetVolumeRowCount();
                // Labels count in volume units: with a unit of 100, a row value of 5000 reads 50.
                // A unit of zero counts as 1 and avoids a division by zero.
                const double volumeDivisor = e->volumeUnit ? e->volumeUnit : 1;
                for (int i = 0; i < count; ++i) {
                    const GridRow& r = rows[i];
                    // The last row closes the volume area as a frame line and carries no label.
                    if (i == count - 1) {
                        ScopedPen frame(dc, PS_SOLID, 1, TableColor(14));
                        MoveToEx(dc, r.x1, r.y1, nullptr);
                        LineTo(dc, r.x2, r.y2);
                        continue;
                    }
                    {
                        ScopedPen pen(dc, PS_SOLID, 1, TableColor(12));
                        MoveToEx(dc, r.x1, r.y1, nullptr);
                        LineTo(dc, r.x2, r.y2);
                    }
                    if (!r.labelled)
                        continue;
                    char label[32];
                    const int y = r.y1 - 5;
                    SetTextColor(dc, TableColor(33));
                    std::snprintf(label, sizeof label, "%-.0f", r.value / volumeDivisor);
                    TextOut(dc, r.x1 - 1 - TextWidth(dc, 0, label), y, label, static_cast<int>(std::strlen(label)));
                    if (!futuresLike) {
                        std::snprintf(label, sizeof label, "%+-d%%", static_cast<int>(r.percent));
                        // Open interest is printed only for rows up to index count / 2, so rows 0
                        // to 4 of 9, unless bit 0x2000 of Property asks for all labelled rows.
                        TextOut(dc, r.x2 + 2, y, label, static_cast<int>(std::strlen(label)));
                    } else if (i <= count / 2 || (Attr.Property & 0x2000)) {
                        SetTextColor(dc, TableColor(51));
                        std::snprintf(label, sizeof label, "%u", r.openInterest);
                        TextOut(dc, r.x2 + 2, y, label, static_cast<int>(std::strlen(label)));
                    }
                }
                const TrendPlotPoint* bars = tick.GetVolumeBars();
                // Bars stand two pixels above the bottom of the band. A bar whose top is not above
                // this base has no height and is skipped.
                const int base = bandBottom - 2;
                for (int i = 0; bars && i < shown; ++i) {
                    if (bars[i].y >= base)
                        continue;
                    // With bit 0x1000 of Property a bar takes one of two colours from its spare
                    // field, which here holds a flag: 1 picks colour 21, anything else 19.
                    // Otherwise all bars share colour 33.
                    const int colour = (Attr.Property & 0x1000) ? (bars[i].spare == 1 ? 21 : 19) : 33;
                    ScopedPen pen(dc, PS_SOLID, 1, TableColor(colour));
                    MoveToEx(dc, bars[i].x, base, nullptr);
                    LineTo(dc, bars[i].x, bars[i].y);
                }
                if (futuresLike)
                    DrawLine(dc, tick.GetOpenInterestLine(), shown, TableColor(51));
            }
            // 8. Title, options link and legend.
            {
                ChartCaption* captions = tick.GetCaptions();
                ScopedFont font(dc, 16);
                SetTextColor(dc, TableColor(30));
                if (captions[0].x != -16)
                    Put(dc, captions[0].x, captions[0].y, TitleOf(Attr.Instrument, u8"%s(%s)", u8"%s"));
                DrawOptionsLink(dc);
                // The width of one Chinese character spaces the legend. The second entry starts
                // after the first caption and one blank: 5 widths for a caption of four
                // characters, 4 for one of three.
                const int w = TextWidth(dc, 0, u8"分"_gbk.c_str());
                if (captions[1].x != -16) {
                    SetTextColor(dc, TableColor(44));
                    Put(dc, captions[1].x, captions[1].y, u8"闪电走势"_gbk);
                    if (tick.averageOn) {
                        SetTextColor(dc, TableColor(45));
                        Put(dc, captions[1].x + 5 * w, captions[1].y, u8"均线"_gbk);
                    }
                }
                if (hasVolume && captions[2].x != -16) {
                    SetTextColor(dc, TableColor(33));
                    Put(dc, captions[2].x, captions[2].y, u8"成交量"_gbk);
                    if (futuresLike) {
                        SetTextColor(dc, TableColor(51));
                        Put(dc, captions[2].x + 4 * w, captions[2].y, m->info.type == 5 ? u8"订货量"_gbk : u8"持仓量"_gbk);
                    }
                }
            }
            // Comes last, so it is drawn over the finished chart.
            DrawQuoteLine(103, dc);
        }
    });
}

// --- paging -------------------------------------------------------------------------

void TRendForm::TickPageBack()
{
    // A page is capacity ticks. From tick 300 with a capacity of 400 the start stops at 0.
    // Following is turned off before the refresh, so the refresh already sees the new state.
    tick.firstShown = std::max(0, tick.firstShown - tick.capacity);
    tick.following = 0;
    RefreshChart(false);
}

// Moves by half the capacity, rounded down, so half of the ticks stay in view for comparison.
void TRendForm::TickHalfPageBack()
{
    tick.firstShown = std::max(0, tick.firstShown - tick.capacity / 2);
    tick.following = 0;
    RefreshChart(false);
}

// The start may go as far as the last tick: with 1000 ticks and a capacity of 400, going on from
// 700 gives 1100, which becomes 999. With no ticks at all it becomes 0.
void TRendForm::TickPageForward()
{
    tick.firstShown += tick.capacity;
    if (tick.firstShown >= tick.GetTickCount())
        tick.firstShown = std::max(0, tick.GetTickCount() - 1);
    tick.following = 0;
    RefreshChart(false);
}

// Has the same end limit as the full page forward, with half the step.
void TRendForm::TickHalfPageForward()
{
    tick.firstShown += tick.capacity / 2;
    if (tick.firstShown >= tick.GetTickCount())
        tick.firstShown = std::max(0, tick.GetTickCount() - 1);
    tick.following = 0;
    RefreshChart(false);
}

// --- the pages ---------------------------------------------------------------------

void TRendForm::SetDetailPageTitle(unsigned progress)
{
    // Without a name-table entry the panel keeps the caption it has.
    if (!InstrumentEntry(Attr.Instrument))
        return;
    char text[160];
    // Below 100 the caption reports loading progress; from 100 on it shows the title and the
    // paging keys. The title goes through %s, so a percent sign in a name is not read as a format.
    if (progress < 100)
        std::snprintf(text, sizeof text, u8" 正在读取数据: %u%%"_gbk.c_str(), progress);
    else
        std::snprintf(text, sizeof text, "%s",
                      TitleOf(Attr.Instrument, u8" 成交明细－%s(%s)    PageUp 上翻、PageDown 下翻",
                              u8" 成交明细－%s    PageUp 上翻、PageDown 下翻")
                          .c_str());
    Panel5->SetCaption(text);
}

// Works like the detail page title, but on Panel4. RefreshPriceVolumePage passes 100 to go
// straight to the finished title.
void TRendForm::SetPriceVolumePageTitle(unsigned progress)
{
    if (!InstrumentEntry(Attr.Instrument))
        return;
    char text[160];
    if (progress < 100)
        std::snprintf(text, sizeof text, u8" 正在读取数据: %u%%"_gbk.c_str(), progress);
    else
        std::snprintf(text, sizeof text, "%s", TitleOf(Attr.Instrument, u8" 价量分布－%s(%s)", u8" 价量分布－%s").c_str());
    Panel4->SetCaption(text);
}

// Rebuilds the distribution from the loaded ticks and then sizes both grids to it. The cell
// handlers read distribution directly, so it has to be complete before the grids are invalidated
// at the end.
void TRendForm::RefreshPriceVolumePage()
{
    Panel3->SetVisible(true);
    Panel4->SetVisible(true);
    Panel4->SetColor(static_cast<TColor>(TableColor(34)));
    Panel4->Font()->SetColor(static_cast<TColor>(TableColor(22)));
    SetPriceVolumePageTitle(100);
    const TMarketData* m = MarketOf(Attr.Instrument);
    // Without a market, or for type 3, the bars are emptied and the upper table shrinks to its
    // header row.
    if (!m || m->info.type == 3) {
        distribution.bars.clear();
    } else {
        const CDataAgent* ticks = GetDataAgent(tickAgent);
        // A missing agent is passed on as null with a count of 0. Build works on what LoadTicks
        // has taken in, so the order matters.
        distribution.LoadTicks(ticks ? ticks->Ticks() : nullptr, ticks ? ticks->count : 0, Attr);
        distribution.Build(Attr);
    }
    const int width = chartRect.right - chartRect.left;
    const bool futuresLike = m && (m->info.type == 1 || m->info.type == 5) && !m->IsGroupType10_40_120(Attr.Instrument.group);
    for (TDrawGrid* g : {DrawGrid2, DrawGrid3}) {
        g->SetColor(static_cast<TColor>(TableColor(1)));
        g->FixedColor = static_cast<TColor>(TableColor(34));
        g->SetColCount(3);
        g->SetColWidths(0, 50);
        g->SetColWidths(2, 50);
        // The middle column takes what the two side columns and a reserve of 20 pixels leave: a
        // width of 400 gives 280.
        g->SetColWidths(1, std::max(0, width - 100 - 20));
        // In a narrow chart the sides give 30 pixels each to the middle, so the sum stays the
        // same: width 190 first gives 50, 70, 50 and then 20, 130, 20.
        if (g->ColWidths(1) <= 80) {
            g->SetColWidths(0, 20);
            g->SetColWidths(2, 20);
            g->SetColWidths(1, g->ColWidths(1) + 60);
        }
    }
    DrawGrid2->SetRowCount(static_cast<int>(distribution.bars.size()) + 1);
    // A grid needs more rows than fixed rows, so the header is fixed only when at least one price
    // row follows it.
    DrawGrid2->SetFixedRows(DrawGrid2->RowCount() > 1 ? 1 : 0);
    if (futuresLike) {
        // Row 0 stays blank and rows 1 to 8 hold the eight kinds of trade that DrawGrid3DrawCell
        // paints.
        DrawGrid3->SetRowCount(9);
        DrawGrid3->SetHeight(9 * (DrawGrid3->DefaultRowHeight() + 1)); // and the grid lines
        DrawGrid3->SetVisible(true);
    } else {
        DrawGrid3->SetRowCount(1);
        DrawGrid3->SetVisible(false);
    }
    DrawGrid3->SetFixedRows(0);
    // Whole rows are selected: the current column stays the first.
    DrawGrid2->SetCol(0);
    DrawGrid3->SetCol(0);
    // Uses the row count set above. With no bars this is row 0, the header.
    DrawGrid2->SetRow(DrawGrid2->RowCount() - 1);
    DrawGrid3->SetRow(0);
    DrawGrid2->SetLeftCol(0);
    DrawGrid3->SetLeftCol(0);
    DrawGrid2->Invalidate();
    DrawGrid3->Invalidate();
}

namespace {

// The volume column: a number ending before 10 eights, then bars, then a share
// in the number's colour.
void DrawBarCell(HDC target, const RECT& rect, COLORREF numberColour, uint64_t number, const std::pair<double, COLORREF>* bars,
                 int barCount, double share)
{
    // The cell is composed in a memory bitmap and copied in one go, so the background fill never
    // shows as flicker.
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    HDC dc = CreateCompatibleDC(target);
    // Made from the target and not from dc, because a new memory DC holds a monochrome bitmap and
    // would give a colourless one. The minimum of 1 covers an empty cell.
    HBITMAP bmp = CreateCompatibleBitmap(target, std::max(1, w), std::max(1, h));
    HGDIOBJ old = SelectObject(dc, bmp);
    FillSolid(dc, RECT{0, 0, w, h}, TableColor(1));
    SetBkMode(dc, TRANSPARENT);
    {
        // The inner block ends the font's scope before dc is deleted below.
        ScopedFont font(dc, 16);
        const int w8 = TextWidth(dc, 0, "8");
        char text[32];
        std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(number));
        SetTextColor(dc, numberColour);
        TextOut(dc, 10 * w8 - 2 - TextWidth(dc, 0, text), 0, text, static_cast<int>(std::strlen(text)));
        int x = 10 * w8;
        for (int i = 0; i < barCount; ++i) {
            // 120 pixels of the cell are kept back for the number and the share. In a cell 320
            // wide a fraction of 0.5 gives 100 pixels; in one narrower than 120 the length is held
            // at 0.
            const int length = std::max(0, static_cast<int>(bars[i].first * (w - 120)));
            FillSolid(dc, RECT{x, 0, x + length, std::max(0, h - 4)}, bars[i].second);
            // The two-pixel gap is added even after a bar of length 0.
            x += length + 2;
        }
        std::snprintf(text, sizeof text, "%.02f%%", share);
        TextOut(dc, x + 3, 0, text, static_cast<int>(std::strlen(text)));
    }
    BitBlt(target, rect.left, rect.top, w, h, dc, 0, 0, SRCCOPY);
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
}

}  // namespace

// Row 0 is the header and row r shows distribution.bars[r - 1]: price, volume with bars, and the
// buying share.
void TRendForm::DrawGrid2DrawCell(TObject*, int col, int row, RECT rect, TGridDrawState)
{
    HDC dc = DrawGrid2->Canvas()->Handle();
    FillSolid(dc, rect, TableColor(1));
    SetBkMode(dc, TRANSPARENT);
    ScopedFont font(dc, 16);
    if (row == 0) {
        FillSolid(dc, rect, TableColor(34));
        SetTextColor(dc, TableColor(22));
        if (col == 0)
            Put(dc, rect.left + 2, rect.top, u8"成交价"_gbk);
        else if (col == 1) {
            Put(dc, rect.left + 2, rect.top, u8"成交量--占比"_gbk);
            SetTextColor(dc, TableColor(38));
            // Placed where the bars of a full-length row end in DrawBarCell. Its colour 38 is the
            // one the largest volume gets in the rows below, so the word doubles as a legend.
            Put(dc, rect.right - 120 + 10 * TextWidth(dc, 0, "8"), rect.top, u8"最活跃"_gbk);
        } else
            Put(dc, rect.left + 2, rect.top, u8"竞买率"_gbk);
        return;
    }
    // A repaint may ask for a row the distribution does not hold; such a cell is left with its
    // background.
    if (row - 1 >= static_cast<int>(distribution.bars.size()))
        return;
    const PriceBar& bar = distribution.bars[row - 1];
    // Widened before the addition, so the sum is formed in 64 bits.
    const uint64_t volume = uint64_t(bar.sell) + bar.buy;
    if (col == 0) {
        SetTextColor(dc, TableColor(bar.relation == 1 ? 21 : bar.relation == 2 ? 20 : 19));
        char format[16], text[32];
        std::snprintf(format, sizeof format, "%%6.%df", std::clamp(distribution.decimals, 0, 8));
        std::snprintf(text, sizeof text, format, bar.price / distribution.divisor);
        Put(dc, rect.left + 2, rect.top, text);
    } else if (col == 1) {
        const NameTableEntry* e = InstrumentEntry(Attr.Instrument);
        const uint64_t unit = e && e->volumeUnit ? e->volumeUnit : 1;
        const double largest = distribution.largestBar;
        // Both parts are scaled to the largest bar: with 800 as the largest, 200 sold and 600
        // bought give 0.25 and 0.75, the full length together.
        const std::pair<double, COLORREF> bars[] = {{largest ? bar.sell / largest : 0, TableColor(19)},
                                                    {largest ? bar.buy / largest : 0, TableColor(21)}};
        // The printed share refers to the whole volume, not to the largest bar: 800 of 4000 is
        // 20.00%.
        const double share = distribution.totalVolume ? volume * 100.0 / distribution.totalVolume : 0;
        DrawBarCell(dc, rect, TableColor(volume == distribution.largestBar ? 38 : 48), volume / unit, bars, 2, share);
    } else {
        SetTextColor(dc, TableColor(31));
        char text[32];
        // Keeps a price without volume from dividing by zero. Otherwise 600 bought of 800 shows
        // 75.00%.
        if (volume == 0)
            std::snprintf(text, sizeof text, "0.00%%");
        else
            std::snprintf(text, sizeof text, "%.2f%%", bar.buy * 100.0 / volume);
        Put(dc, rect.left + 2, rect.top, text);
    }
}

// Column 0 names a kind of trade and column 1 shows its volume through DrawBarCell. Row 0 and
// column 2 are only cleared.
void TRendForm::DrawGrid3DrawCell(TObject*, int col, int row, RECT rect, TGridDrawState)
{
    HDC dc = DrawGrid3->Canvas()->Handle();
    FillSolid(dc, rect, TableColor(1));
    if (row < 1 || row > 8 || col == 2)
        return;
    SetBkMode(dc, TRANSPARENT);
    ScopedFont font(dc, 16);
    const TMarketData* m = MarketOf(Attr.Instrument);
    const bool orders = m && m->info.type == 5;
    // The order is tied to distribution.natures: name i labels entry i. The second set is used for
    // markets of type 5.
    static const char8_t* const kNames[2][8] = {{u8"多换", u8"空换", u8"双开", u8"双平", u8"多开", u8"空开", u8"空平", u8"多平"},
                                             {u8"多换", u8"空换", u8"双订", u8"双转", u8"多订", u8"空订", u8"空转", u8"多转"}};
    if (col == 0) {
        SetTextColor(dc, TableColor(48));
        const std::string name = GbkLiteral(kNames[orders ? 1 : 0][row - 1]);
        Put(dc, rect.left + ((rect.right - rect.left) - TextWidth(dc, 0, name.c_str())) / 2, rect.top, name);
        return;
    }
    const uint64_t count = distribution.natures[row - 1];
    const double total = static_cast<double>(distribution.totalVolume);
    // These rows get colour 21 and rows 2, 6 and 8 get 19. A change in the order of the names has
    // to be carried over here.
    const bool rise = row == 1 || row == 3 || row == 4 || row == 5 || row == 7;
    // Unlike the price table, the bar is scaled to the total, so length and percentage agree: 250
    // of 1000 in a cell 320 wide is 50 pixels and 25.00%.
    const std::pair<double, COLORREF> bar[] = {{total ? count / total : 0, TableColor(rise ? 21 : 19)}};
    DrawBarCell(dc, rect, TableColor(48), count, bar, 1, total ? count * 100.0 / total : 0);
    if (row >= 5 && total) {
        // The rest of kinds 5 to 8 marks the first part of the bar.
        const int w8 = TextWidth(dc, 0, "8");
        // Rows 5 to 8 read entries 8 to 11 here. The start at 10 eights, the 120 pixels and the
        // height less 4 repeat the geometry of DrawBarCell and must change with it.
        const int part = static_cast<int>(distribution.natures[row - 1 + 4] / total * ((rect.right - rect.left) - 120));
        const int h = std::max(0, static_cast<int>(rect.bottom - rect.top) - 4);
        // Runs after DrawBarCell, whose copy covers the whole cell. The part is first cleared and
        // then filled two pixels shorter, which leaves a gap before the rest: a part of 30 shows
        // 28 coloured pixels and 2 blank ones.
        FillSolid(dc, RECT{rect.left + 10 * w8, rect.top, rect.left + 10 * w8 + part, rect.top + h}, TableColor(1));
        FillSolid(dc, RECT{rect.left + 10 * w8, rect.top, rect.left + 10 * w8 + std::max(0, part - 2), rect.top + h}, TableColor(48));
    }
}
