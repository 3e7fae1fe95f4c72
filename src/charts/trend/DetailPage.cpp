// The trend pane's full-pane trade list: the day's trades in groups of
// columns side by side, newest on the last group unless paged back.
#include "charts/trend/RendForm.h"
#include "charts/trend/TrendPaintSupport.h"

#include "controls/OwnerDrawPanel.h"
#include "foundation/TimeZoneMgr.h"
#include "marketdata/DataAccess.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "marketdata/SeriesSupport.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace trendpaint;

namespace {

// Gives null for an invalid instrument or a market index out of range, and the table entry itself
// may be null too, so callers test the result.
TMarketData* MarketOf(STKPTR p) { return p.IsValid() && p.market < MarketCount ? Markets[p.market] : nullptr; }

}  // namespace

// Derives the whole page grid from the font sizes and the panel size. Painting calls it afresh
// each time, so a resize or font change needs no stored layout to be updated.
TRendForm::DetailLayout TRendForm::MeasureDetailPage()
{
    DetailLayout l;
    SIZE zero{}, wide{};
    MeasureViewFonts(zero, wide);
    const TMarketData* m = MarketOf(Attr.Instrument);
    l.kind = m ? m->info.type : 0;
    // At least 1, because the group width is a multiple of it and later divides the panel width.
    l.digit = std::max<int>(1, zero.cx);
    l.digitHeight = zero.cy;
    l.glyphHeight = wide.cy;
    // With heights of 14 and 16 the row is int(16 * 1.4) = 22 pixels.
    l.rowHeight = std::max(1, static_cast<int>(std::max(zero.cy, wide.cy) * 1.4));
    l.natureWidth = 2 * wide.cx + l.digit;
    // These digit counts must equal the column sums in DetailColumns: 6+8+6+9 = 29 here, 6+8+6+5 =
    // 25 for kind 5, and 35 for kind 1 with its two further columns of 5.
    l.groupWidth = 29 * l.digit;
    if (l.kind == 5)
        l.groupWidth = 25 * l.digit + l.natureWidth;
    else if (l.kind == 1)
        l.groupWidth = 35 * l.digit + l.natureWidth;
    const int width = OwnerDrawPanel1->Width(), height = OwnerDrawPanel1->Height();
    l.groups = std::max(1, width / l.groupWidth);
    // One row is given up to the header: a height of 600 with 22-pixel rows gives 27 - 1 = 26. A
    // panel that is too low still gets one row.
    l.rows = std::max(1, height / l.rowHeight - 1);
    // Width left over is shared out among the groups: 1000 pixels with three groups of 280 leave
    // 160, so each gap is 53.
    l.gap = std::max(0, (width - l.groups * l.groupWidth) / l.groups);
    return l;
}

int TRendForm::FirstDetailTrade(const DetailLayout& l, int trades) const
{
    // A Tag of -1 means follow the newest trades; another value is itself the index of the first
    // trade shown.
    const int first = static_cast<int>(OwnerDrawPanel1->Tag());
    if (first != -1)
        return first;
    // Rounds up to whole groups. With 26 rows, 3 groups and 100 trades there are 4 pages, so the
    // view starts at 26 and the last group holds trades 78 to 99. Starting on a multiple of rows
    // keeps trades in their places until a new group begins.
    const int pages = (trades + l.rows - 1) / l.rows;
    return pages > l.groups ? (pages - l.groups) * l.rows : 0;
}

void TRendForm::OwnerDrawPanel1Draw(TObject*, HDC target, RECT* area)
{
    const RECT r = area ? *area : OwnerDrawPanel1->ClientRect();
    const int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0)
        return;
    HDC dc = CreateCompatibleDC(target);
    // The page is painted whole each time, at every frame under a fast push:
    // its bitmap is kept while the size stands rather than made anew.
    if (!detailBitmap || detailSize.cx != width || detailSize.cy != height) {
        if (detailBitmap)
            DeleteObject(detailBitmap);
        detailBitmap = CreateCompatibleBitmap(target, width, height);
        detailSize = {width, height};
    }
    // The kept bitmap is selected into a DC made for this paint and must be taken out again before
    // the end, since it outlives that DC.
    HGDIOBJ oldBitmap = SelectObject(dc, detailBitmap);
    const DetailLayout l = MeasureDetailPage();
    FillSolid(dc, RECT{0, 0, width, height}, TableColor(1));
    SetBkMode(dc, TRANSPARENT);
    {
        ScopedPen pen(dc, PS_SOLID, 1, TableColor(14));
        for (int y : {0, l.rowHeight, height - 1}) {
            MoveToEx(dc, 0, y, nullptr);
            LineTo(dc, width, y);
        }
        MoveToEx(dc, width - 1, 0, nullptr);
        LineTo(dc, width - 1, height);
        for (int g = 0; g < l.groups; ++g) {
            const int x = (l.groupWidth + l.gap) * g;
            MoveToEx(dc, x, 0, nullptr);
            LineTo(dc, x, height);
        }
    }
    const CDataAgent* series = GetDataAgent(tickAgent);
    // With no series the count is 0 and the page shows just its frame and headers.
    const int trades = series ? series->count : 0;
    const TickRecord* ticks = series ? series->Ticks() : nullptr;
    const int first = FirstDetailTrade(l, trades);
    for (int g = 0; g < l.groups; ++g) {
        const int x = (l.groupWidth + l.gap) * g;
        DrawDetailHeader(dc, l, x);
        for (int row = 0; row < l.rows; ++row) {
            // Trades run down a group and then on into the next: with first 26 and 26 rows, row 3
            // of group 1 is trade 55.
            const int k = first + g * l.rows + row;
            if (!ticks || k < 0 || k >= trades)
                break;
            DrawDetailRow(dc, l, x, (row + 1) * l.rowHeight, ticks, k);
        }
    }
    // The page is drawn from 0,0 in the bitmap, and the area's offset enters only in this copy.
    BitBlt(target, r.left, r.top, width, height, dc, 0, 0, SRCCOPY);
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
}

namespace {

// The right edges of a group's columns, in the order of the headers.
int DetailColumns(const TRendForm::DetailLayout& l, int x, int* rights)
{
    // The volume column narrows from 9 digits to 5 for the kinds that have more columns after it.
    const int plainVolume = l.kind == 1 || l.kind == 5 ? 5 : 9;
    const int widths[] = {6, 8, 6, plainVolume, 5, 5};
    // Each edge is the running sum of the widths. For kind 5 with a 7-pixel digit, a 35-pixel
    // nature column and x at 0, the edges are 42, 98, 140, 175 and 210. The count is 7 for kind 1,
    // 5 for kind 5 and 4 otherwise, so rights needs room for 7.
    int n = 0, at = x;
    for (int i = 0; i < 4; ++i)
        rights[n++] = at += widths[i] * l.digit;
    if (l.kind == 1) {
        rights[n++] = at += 5 * l.digit;
        rights[n++] = at += 5 * l.digit;
    }
    if (l.kind == 1 || l.kind == 5)
        rights[n++] = at += l.natureWidth;
    return n;
}

void RightText(HDC dc, int right, int top, const char* text)
{
    // Measured with the font now selected in the DC, so callers select theirs first. One pixel is
    // kept free: a 40-pixel text with its right edge at 98 starts at 57.
    SIZE size{};
    const int n = static_cast<int>(std::strlen(text));
    GetTextExtentPoint32(dc, text, n, &size);
    TextOut(dc, right - size.cx - 1, top, text, n);
}

}  // namespace

void TRendForm::DrawDetailHeader(HDC dc, const DetailLayout& l, int x)
{
    static const char8_t* const kFutures[] = {u8"时间", u8"价格", u8"涨跌", u8"现手", u8"开仓", u8"平仓", u8"性质"};
    static const char8_t* const kOrders[] = {u8"时间", u8"价格", u8"涨跌", u8"现手", u8"性质"};
    int rights[7];
    const int n = DetailColumns(l, x, rights);
    // Kinds other than 1 and 5 have four columns and so use just the first four names of kFutures.
    // Kind 5 needs its own list because the nature follows the volume directly.
    const char8_t* const* names = l.kind == 5 ? kOrders : kFutures;
    HGDIOBJ old = SelectObject(dc, ViewFonts[1]);
    SetTextColor(dc, TableColor(31));
    const int top = (l.rowHeight - l.glyphHeight + 1) / 2;
    for (int i = 0; i < n; ++i)
        RightText(dc, rights[i], top, GbkLiteral(names[i]).c_str());
    SelectObject(dc, old);
}

// Draws trade k with its top at y. The caller must keep k within the series, as the record is read
// without a check, and so is the one before it when k is above 0.
void TRendForm::DrawDetailRow(HDC dc, const DetailLayout& l, int x, int y, const TickRecord* ticks, int k)
{
    const NameTableEntry* e = InstrumentEntry(Attr.Instrument);
    const TMarketData* m = MarketOf(Attr.Instrument);
    if (!e || !m)
        return;
    const TickRecord& t = ticks[k];
    int rights[7];
    DetailColumns(l, x, rights);
    // A volume unit of 0 counts as 1 so that the division below is defined; the price divisor is
    // held to at least 1 likewise.
    const double unit = e->volumeUnit ? e->volumeUnit : 1;
    const double divisor = std::max<uint32_t>(1, uint32_t(e->priceDivisor));
    const int32_t previous = ValidPrice(GetPrevPrice(e));
    // The first trade has no predecessor, so its change is taken against the quote's previous open
    // interest, or against 0 without quotes.
    const double interestBefore =
        k > 0 ? ticks[k - 1].extra : (m->quotes ? m->quotes[Attr.Instrument.index].prevOpenInterest : 0);
    // Computed in double so that a fall comes out negative.
    const double Q = double(t.extra) - interestBefore;
    const double V = t.volume / unit;
    // Sides 1 and 2 take the colours used below for a rise and a fall in open interest; other
    // sides take the neutral one.
    const int direction = t.side == 1 ? 21 : t.side == 2 ? 19 : 20;
    const int numberTop = y + (l.rowHeight - l.digitHeight + 1) / 2;
    char text[64], format[16];
    HGDIOBJ old = SelectObject(dc, ViewFonts[2]);

    CTimeFields f;
    f.FromTickTime(t.time);
    // Only the hour is converted to the reference zone; the minutes stay as the market gives them.
    std::snprintf(text, sizeof text, "%02d:%02d",
                  CReferMgr::Instance().MarketToReferHour(Attr.Instrument.market, f.hour % 24) % 24, f.minute % 60);
    SetTextColor(dc, TableColor(31));
    RightText(dc, rights[0], numberTop, text);

    SetTextColor(dc, TableColor(PriceColorIndex(t.price, previous) + 1));
    std::snprintf(format, sizeof format, "%%8.%df", e->decimals);
    std::snprintf(text, sizeof text, format, t.price / divisor);
    RightText(dc, rights[1], numberTop, text);
    // Without a reference price a change would repeat the price.
    std::snprintf(format, sizeof format, "%%.%df", e->decimals);
    // With a divisor of 100 and 2 decimals, 12345 against 12300 shows 0.45.
    if (previous != 0)
        std::snprintf(text, sizeof text, format, (t.price - previous) / divisor);
    else
        std::snprintf(text, sizeof text, "---");
    RightText(dc, rights[2], numberTop, text);

    SetTextColor(dc, TableColor(direction));
    std::snprintf(text, sizeof text, "%.0f", V);
    RightText(dc, rights[3], numberTop, text);
    // The nature's column index: it stays 4 for kind 5 and reaches 6 for kind 1, after the open
    // and close columns.
    int column = 4;
    if (l.kind == 1) {
        // These two exchanges count both sides of a trade in its volume.
        const bool bothSides = m->marketId == 2300 || m->marketId == 21004;
        // For V = 10 and Q = 4 the halved form gives 7 and 3, which add up to V; the other form
        // gives 14 and 6.
        const double open = bothSides ? V + Q : (V + Q) / 2, close = bothSides ? V - Q : (V - Q) / 2;
        const int64_t q = static_cast<int64_t>(Q);
        SetTextColor(dc, TableColor(q > 0 ? 21 : q < 0 ? 19 : 20));
        std::snprintf(text, sizeof text, "%.0f", open);
        RightText(dc, rights[column++], numberTop, text);
        std::snprintf(text, sizeof text, "%.0f", close);
        RightText(dc, rights[column++], numberTop, text);
    }
    if (l.kind == 1 || l.kind == 5) {
        // The nature is words rather than digits, so it takes the header's font and is centred by
        // glyphHeight.
        SelectObject(dc, ViewFonts[1]);
        SetTextColor(dc, TableColor(direction));
        const char8_t* nature =
            TradeNature(static_cast<int64_t>(Q), static_cast<int64_t>(V), t.side, l.kind == 5);
        RightText(dc, rights[column], y + (l.rowHeight - l.glyphHeight + 1) / 2, GbkLiteral(nature).c_str());
    }
    // Restores the font from before the first SelectObject; the switch for the nature column
    // deliberately saves nothing.
    SelectObject(dc, old);
}

void TRendForm::OwnerDrawPanel1MouseDown(TObject* sender, TMouseButton button, TShiftState, int x, int y)
{
    // Any button activates the pane, but only the right one goes on to open the menu.
    ActivatePane();
    if (button != mbRight)
        return;
    auto* control = dynamic_cast<TControl*>(sender);
    // The mouse position is relative to the sender, while the menu opens at screen coordinates.
    const POINT p = control ? control->ClientToScreen(POINT{x, y}) : POINT{x, y};
    PopupMenu1->Popup(p.x, p.y);
}
