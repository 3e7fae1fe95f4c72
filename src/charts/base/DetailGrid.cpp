// The tick detail grid of a chart's side panel: the day's trades, newest at
// the bottom (or on top), filtered to big orders when a threshold is set.
#include "charts/base/DrawView.h"
#include "charts/trend/TickData.h"
#include "charts/trend/TrendPaintSupport.h"

#include "controls/KestTabSet.h"
#include "foundation/EMem.h"
#include "marketdata/DataAccess.h"
#include "foundation/TimeZoneMgr.h"
#include "foundation/UserMessages.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

using namespace trendpaint;

namespace {

// Null when the instrument is invalid or its market is not loaded. Painting and filling both go on
// from that test.
TMarketData* MarketOf(STKPTR p) { return p.IsValid() && p.market < MarketCount ? Markets[p.market] : nullptr; }

}  // namespace

// The agent subscribed for browsing or filtering wins; the one for recent ticks serves as long as
// there is none. With neither, count is 0 and the result null, which callers must expect.
const TickRecord* TDrawView::DetailTicks(int& count) const
{
    count = 0;
    if (const CDataAgent* a = GetDataAgent(tickAgent)) {
        count = a->count;
        return a->Ticks();
    }
    if (const CDataAgent* a = GetDataAgent(recentTickAgent)) {
        const void* data = nullptr;
        a->GetData(data, count);
        return static_cast<const TickRecord*>(data);
    }
    return nullptr;
}

// Fits columns and rows to the fonts, counts the ticks or collects the big ones, then scrolls to
// the newest. In browse mode the last step is left out unless forced, so that new trades do not
// pull the reader away.
void TDrawView::FillDetailGrid(bool force)
{
    SIZE digit{}, wide{};
    MeasureViewFonts(digit, wide);
    const int d = digit.cx, c = wide.cx;
    const int visible = std::max(1, StringGrid1->Height() / std::max(1, StringGrid1->DefaultRowHeight()));
    const int rowHeight = std::max<int>(digit.cy, wide.cy) + 6;
    // Only on a change, because Panel1Resize lays out the whole panel to make its height a
    // multiple of the row height.
    if (StringGrid1->DefaultRowHeight() != rowHeight) {
        StringGrid1->SetDefaultRowHeight(rowHeight);
        Panel1Resize(Panel1);
    }
    StringGrid1->Options |= goRowSelect;

    const TMarketData* m = MarketOf(Attr.Instrument);
    const bool indexGroup = m && m->IsGroupType10_40_120(Attr.Instrument.group);
    const bool futures = m && !indexGroup && (m->info.type == 1 || m->info.type == 5);
    if (futures) {
        StringGrid1->SetColCount(5);
        // Wide enough for three wide characters in the header or five digits of time, plus one
        // digit of space: with c = 16 and d = 8 that is max(48, 40) + 8 = 56.
        StringGrid1->SetColWidths(0, std::max(3 * c, 5 * d) + d);
        StringGrid1->SetColWidths(1, std::max(2 * c, 6 * d) + d + 1);
        const int w2 = std::max(2 * c, 5 * d) + d;
        StringGrid1->SetColWidths(2, w2);
        // Type 5 gives this column no width instead of removing it, so the column numbers in
        // StringGrid1DrawCell hold for both types.
        StringGrid1->SetColWidths(3, m->info.type == 5 ? 0 : w2);
        StringGrid1->SetColWidths(4, 2 * c + d);
    } else {
        StringGrid1->SetColCount(3);
        const int w0 = std::max(3 * c, 5 * d) + d;
        StringGrid1->SetColWidths(0, w0);
        // The two columns share what the time leaves: 200 - 56 - 2 gives 71 each. A panel narrower
        // than the time column gives 0 rather than a negative width.
        const int rest = std::max(0, (Panel1->Width() - w0 - 2) / 2);
        StringGrid1->SetColWidths(1, rest);
        StringGrid1->SetColWidths(2, rest);
    }

    int count = 0;
    const TickRecord* ticks = DetailTicks(count);
    // One more for the header row.
    int rows = count + 1;
    if (bigVol >= 2 && bigRows) {
        const NameTableEntry* e = InstrumentEntry(Attr.Instrument);
        // Ticks store the volume in base units while bigVol counts what the grid shows: a
        // threshold of 5 with a unit of 100 keeps ticks from 500 upwards. A unit of zero counts as
        // one.
        const double limit = double(bigVol) * (e && e->volumeUnit ? e->volumeUnit : 1);
        bigRowCount = 0;
        for (int i = 0; i < count; ++i) {
            if (ticks[i].volume < limit)
                continue;
            // True only when an earlier attempt to enlarge the array failed. The list then ends
            // here, and the later big trades are left out instead of being written past the end.
            if (bigRowCount >= static_cast<int>(bigRowCapacity))
                break;
            bigRows[bigRowCount++] = i;
            // Doubled as soon as it is full, so there is room before the next match. When no
            // memory is to be had the old array stays in use.
            if (bigRowCount == static_cast<int>(bigRowCapacity)) {
                int* bigger = static_cast<int*>(EMemAlloc(sizeof(int) * bigRowCapacity * 2));
                if (bigger) {
                    std::memcpy(bigger, bigRows, sizeof(int) * bigRowCapacity);
                    EMemFree(bigRows);
                    bigRows = bigger;
                    bigRowCapacity *= 2;
                }
            }
        }
        rows = bigRowCount + 1;
    }
    StringGrid1->SetRowCount(rows);
    // A header alone is not fixed, as no row would be left to scroll below it.
    StringGrid1->SetFixedRows(rows >= 2 ? 1 : 0);
    StringGrid1->SetFixedCols(0);
    // Whole rows are selected: the grid never scrolls sideways.
    if (StringGrid1->Col() != 0)
        StringGrid1->SetCol(0);
    StringGrid1->SetLeftCol(0);
    if (browseMode && !force)
        return;
    // Setting the top row would call StringGrid1TopLeftChanged, which moves the selection in
    // browse mode. The handler is off for that step and back before the row is selected.
    TNotifyEvent saved = StringGrid1->OnTopLeftChanged;
    StringGrid1->OnTopLeftChanged = nullptr;
    // This bit puts the newest trade on top, so the first data row is the place to show.
    if (Attr.Property & 1) {
        StringGrid1->SetTopRow(StringGrid1->FixedRows());
        StringGrid1->OnTopLeftChanged = saved;
        StringGrid1->SetRow(StringGrid1->FixedRows());
        StringGrid1->Invalidate();
    } else {
        // The number of data rows in view, without the header. With 101 rows and 20 visible it is
        // 19, so the top row becomes 82 and rows 82 to 100 fill the grid.
        const int n = std::min(rows, visible) - (rows >= 2 ? 1 : 0);
        StringGrid1->SetTopRow(std::max(StringGrid1->FixedRows(), rows - n));
        StringGrid1->OnTopLeftChanged = saved;
        StringGrid1->SetRow(rows - 1);
    }
    StringGrid1->Invalidate();
}

// Holds no text of its own: each paint works out again which tick belongs to the row and formats
// it. Column numbers follow the layout set in FillDetailGrid.
void TDrawView::StringGrid1DrawCell(TObject*, int col, int row, RECT rect, TGridDrawState)
{
    HDC dc = StringGrid1->Canvas()->Handle();
    FillSolid(dc, RECT{rect.left, rect.top, rect.right + 1, rect.bottom}, TableColor(1));
    SetBkMode(dc, TRANSPARENT);
    // With the panel no taller than the quote page there is no room for trades, so only the
    // background is painted.
    if (Panel1->Height() <= quotePageHeight)
        return;
    const TMarketData* m = MarketOf(Attr.Instrument);
    const NameTableEntry* e = InstrumentEntry(Attr.Instrument);
    if (!m || !e)
        return;
    const bool indexGroup = m->IsGroupType10_40_120(Attr.Instrument.group);
    const int rows = StringGrid1->RowCount();
    char text[48] = {};
    int align = 2;
    HGDIOBJ oldFont = SelectObject(dc, ViewFonts[2]);
    if (row == 0) {
        SelectObject(dc, ViewFonts[1]);
        SetTextColor(dc, TableColor(55));
        switch (col) {
        case 0: {
            CReferMgr& refer = CReferMgr::Instance();
            const std::string zone = refer.GetCount() > 0 ? refer.GetName(refer.GetSelected()) : std::string();
            if (zone == u8"交易所"_gbk)
                refer.GetMarketZoneName(Attr.Instrument.market, text, 64);
            else
                std::snprintf(text, sizeof text, "%s", zone.c_str());
            align = 5;
            break;
        }
        case 1: std::snprintf(text, sizeof text, "%s", u8"价格"_gbk.c_str()); break;
        case 2:
            // The check mark in the header shows that the big-order filter is on. Index groups
            // have no volume column, so their header stays blank.
            if (!indexGroup)
                std::snprintf(text, sizeof text, "%s",
                              bigVol >= 2 ? u8"√大单"_gbk.c_str() : m->info.type == 5 ? u8"现量"_gbk.c_str() : u8"现手"_gbk.c_str());
            break;
        case 3: std::snprintf(text, sizeof text, "%s", m->info.type == 5 ? u8"订差"_gbk.c_str() : u8"仓差"_gbk.c_str()); break;
        case 4: std::snprintf(text, sizeof text, "%s", u8"性质"_gbk.c_str()); break;
        default: break;
        }
        DrawCellText(dc, rect, text, align);
        SelectObject(dc, oldFont);
        return;
    }
    int count = 0;
    const TickRecord* ticks = DetailTicks(count);
    // From the grid row to the place in the list. With 101 rows, row 1 is entry 99 when the newest
    // is on top and entry 0 otherwise.
    int k = (Attr.Property & 1) ? rows - row - 1 : row - 1;
    const bool filtered = bigVol >= 2 && bigRows;
    // With the filter on, that place counts among the big trades, and bigRows gives the tick it
    // stands for. -1 leaves the cell empty.
    if (filtered)
        k = k >= 0 && k < bigRowCount ? bigRows[k] : -1;
    // The ticks are fetched anew at each paint and may be fewer than when the rows were counted,
    // so the index is tested against the present count.
    if (!ticks || k < 0 || k >= count) {
        SelectObject(dc, oldFont);
        return;
    }
    const TickRecord& t = ticks[k];
    const double unit = e->volumeUnit ? e->volumeUnit : 1;
    const int directionColour = t.side == 1 ? 21 : t.side == 2 ? 19 : 20;
    // The change is taken against the tick just before in the full list, even when the filter
    // hides that one. The first tick of the day compares with the previous day's open interest, or
    // with 0 when there are no quotes.
    const int64_t previousInterest =
        k > 0 ? ticks[k - 1].extra : (m->quotes ? m->quotes[Attr.Instrument.index].prevOpenInterest : 0);
    const int64_t change = int64_t(t.extra) - previousInterest;
    switch (col) {
    case 0: {
        CTimeFields f;
        f.FromTickTime(t.time);
        // Both hours are folded into one day: a tick at hour 25 is converted as hour 1, and a sum
        // past midnight starts again at 0.
        std::snprintf(text, sizeof text, "%02d:%02d",
                      CReferMgr::Instance().MarketToReferHour(Attr.Instrument.market, f.hour % 24) % 24, f.minute % 60);
        SetTextColor(dc, TableColor(31));
        align = 5;
        break;
    }
    case 1: {
        const double factor = conversionOn ? conversionFactor : 1.0;
        // The limits keep the format string valid and within its 16 bytes whatever the table or
        // the conversion supplies.
        const int decimals = std::clamp<int>(conversionOn ? conversionDecimals : e->decimals, 0, 8);
        char format[16];
        std::snprintf(format, sizeof format, "%%.%df", decimals);
        // Prices are stored as whole numbers: 39000 with a divisor of 10 and one decimal prints
        // 3900.0. A divisor of zero counts as one.
        std::snprintf(text, sizeof text, format, t.price * factor / std::max<uint32_t>(1, uint32_t(e->priceDivisor)));
        SetTextColor(dc, TableColor(PriceColorIndex(t.price, GetPrevPrice(e)) + 1));
        break;
    }
    case 2:
        if (!indexGroup) {
            std::snprintf(text, sizeof text, "%.0f", t.volume / unit);
            SetTextColor(dc, TableColor(directionColour));
        }
        break;
    case 3:
        std::snprintf(text, sizeof text, "%+.0f", static_cast<double>(change));
        SetTextColor(dc, TableColor(33));
        break;
    case 4: {
        SelectObject(dc, ViewFonts[1]);
        // The volume is brought to the displayed unit first, because TradeNature compares it
        // directly with the change in open interest.
        const char8_t* nature = TradeNature(change, static_cast<int64_t>(t.volume / unit), t.side, m->info.type == 5);
        std::snprintf(text, sizeof text, "%s", GbkLiteral(nature).c_str());
        SetTextColor(dc, TableColor(directionColour));
        break;
    }
    default: break;
    }
    DrawCellText(dc, rect, text, align);
    // Drawn last, so that neither background nor text covers the frame. Each cell of the selected
    // row adds its own part.
    if (browseMode && rows > 1 && row == StringGrid1->Row())
        DrawBrowseFrame(dc, rect, col, StringGrid1->ColCount());
    SelectObject(dc, oldFont);
}

// Names a trade by how open interest moved. For a volume of 10, a change of 10 means both sides
// opened, -10 both closed and 0 that the position changed hands. In between the side decides: with
// side 1, +4 is a long opening and -4 a short closing; any other side gives the opposite pair.
const char8_t* TDrawView::TradeNature(int64_t change, int64_t volume, int side, bool orders)
{
    if (change == 0)
        return side == 1 ? u8"多换" : u8"空换";
    if (change == volume)
        return orders ? u8"双订" : u8"双开";
    if (change == -volume)
        return orders ? u8"双转" : u8"双平";
    if (side == 1)
        return change > 0 ? (orders ? u8"多订" : u8"多开") : (orders ? u8"空转" : u8"空平");
    return change > 0 ? (orders ? u8"空订" : u8"空开") : (orders ? u8"多转" : u8"多平");
}

// Switches browse mode. Leaving it goes back to the newest trade; entering it stops FillDetailGrid
// from scrolling and makes sure the ticks are subscribed.
void TDrawView::StringGrid1DblClick(TObject*)
{
    browseMode = !browseMode;
    if (!browseMode) {
        const int rows = StringGrid1->RowCount();
        if (Attr.Property & 1) {
            StringGrid1->SetTopRow(StringGrid1->FixedRows());
            StringGrid1->SetRow(StringGrid1->FixedRows());
        } else {
            const int n = std::min(std::max(1, StringGrid1->Height() / std::max(1, StringGrid1->DefaultRowHeight())), rows);
            // n includes the header here, hence the added fixed row: 101 + 1 - 20 = 82, the same
            // top row that FillDetailGrid sets.
            StringGrid1->SetTopRow(std::max(StringGrid1->FixedRows(), rows + StringGrid1->FixedRows() - n));
            StringGrid1->SetRow(rows - 1);
        }
    } else if (tickAgent == -1) {
        // Browsing needs the tick agent. The fill is forced because browse mode is already on and
        // would otherwise leave the grid where it was.
        tickAgent = SubscribeDataAgent(Attr.Instrument, AGENT_TICKS, 0, reinterpret_cast<intptr_t>(Handle()), 0);
        FillDetailGrid(true);
    }
    StringGrid1->Invalidate();
}

void TDrawView::StringGrid1SelectCell(TObject*, int, int row, bool& canSelect)
{
    // Remembered at every selection, so that StringGrid1TopLeftChanged can put the selection back
    // at the same height after scrolling.
    KeepRowOffset(StringGrid1, row);
    canSelect = true;
}

// Each cell draws two lines at its top and bottom, and only the first and last column add the
// sides. Together they form one frame around the whole row.
void TDrawView::DrawBrowseFrame(HDC dc, const RECT& rect, int col, int colCount)
{
    ScopedPen pen(dc, PS_SOLID, 1, TableColor(33));
    const int left = col == 0 ? rect.left + 1 : rect.left;
    for (int y : {static_cast<int>(rect.top), static_cast<int>(rect.top + 1), static_cast<int>(rect.bottom - 1),
                  static_cast<int>(rect.bottom - 2)}) {
        MoveToEx(dc, left, y, nullptr);
        LineTo(dc, rect.right, y);
    }
    auto side = [&](int x) {
        MoveToEx(dc, x, rect.top, nullptr);
        LineTo(dc, x, rect.bottom);
    };
    if (col == 0) {
        side(rect.left + 1);
        side(rect.left + 2);
    }
    if (col == colCount - 1) {
        side(rect.right - 1);
        side(rect.right - 2);
    }
}

// Keeps in the grid's Tag how far the row lies below the top one. With 20 rows visible, one of
// them fixed, and top row 82, row 90 gives 8, while row 101 lies below the view and is limited to
// 18. A row above the top gives 0.
void TDrawView::KeepRowOffset(TStringGrid* grid, int row)
{
    const int rows = grid->RowCount();
    const int n =
        std::min(std::max(1, grid->Height() / std::max(1, grid->DefaultRowHeight())), rows) - grid->FixedRows();
    int offset = row - grid->TopRow();
    if (grid->TopRow() + n - 1 < row)
        offset = n - 1;
    grid->SetTag(std::max(0, offset));
}

void TDrawView::StringGrid1TopLeftChanged(TObject*)
{
    // Scrolling carries the selection along: top row 50 with an offset of 8 selects row 58, or the
    // last row if there are fewer.
    if (browseMode)
        StringGrid1->SetRow(std::min(StringGrid1->TopRow() + static_cast<int>(StringGrid1->Tag()), StringGrid1->RowCount() - 1));
}

void TDrawView::StringGrid1MouseDown(TObject*, TMouseButton button, TShiftState, int x, int y)
{
    ActivatePane();
    if (button == mbRight) {
        // The menu is placed in screen coordinates, while the mouse position is relative to the
        // grid.
        const POINT p = StringGrid1->ClientToScreen(POINT{x, y});
        ShowContextMenu(p.x, p.y);
        return;
    }
    int col = -1, row = -1;
    // Both start at -1, so they match no header cell unless MouseToCell sets them.
    StringGrid1->MouseToCell(x, y, col, row);
    const TMarketData* m = MarketOf(Attr.Instrument);
    // The header of the volume column opens the big-order filter.
    if (button == mbLeft && row == 0 && col == 2 && m && !m->IsGroupType10_40_120(Attr.Instrument.group))
        dadantiquClick(nullptr);
}

void TDrawView::MoveDetailRow(WORD key)
{
    const int rows = StringGrid1->RowCount();
    // A header and at most one trade: there is nowhere to move.
    if (rows < 3)
        return;
    // The fixed rows are the upper limit, so the selection never enters the header.
    if (key == VK_UP && StringGrid1->Row() > StringGrid1->FixedRows())
        StringGrid1->SetRow(StringGrid1->Row() - 1);
    else if (key == VK_DOWN && StringGrid1->Row() < rows - 1)
        StringGrid1->SetRow(StringGrid1->Row() + 1);
}

void TDrawView::Panel1Resize(TObject*)
{
    const int rowHeight = std::max(1, StringGrid1->DefaultRowHeight());
    // Only whole rows count. A panel 500 high with a page of 30, visible tabs of 25 and rows of 20
    // leaves 445, so 22 rows and a grid 440 high. When nothing is left the height becomes 0.
    const int n = (Panel1->Height() - MsgPage->Height() - (TabChooser->Visible() ? TabChooser->Height() : 0)) / rowHeight;
    const int h = std::max(0, n * rowHeight);
    // Ten pixels wider than the panel, so the right edge of this grid falls outside it. The second
    // grid and the paint box take the same place at the panel's own width.
    StringGrid1->SetBounds(0, MsgPage->Height(), Panel1->Width() + 10, h);
    StringGrid2->SetBounds(0, MsgPage->Height(), Panel1->Width(), h);
    ArrangeOptionGrid();
    PaintBox1->SetBounds(0, MsgPage->Height(), Panel1->Width(), h);
    // Posted rather than sent, so it is handled after the new layout is complete.
    PostMessage(Handle(), WM_USER_SIDE_PANEL_SCROLL, 0, 0);
}
