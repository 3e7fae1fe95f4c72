// Keys, mouse and scroll bars of the quote table.
#include "views/ColumnSets.h"
#include "views/Report.h"
#include "views/ReportDragDrop.h"

#include "foundation/UserMessages.h"
#include "marketdata/Blocks.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "pages/FrameServices.h"
#include "pages/MultiViewMain.h"
#include "pages/QuoteFunctions.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kPropertyScrollPage = 0x80;
// Without this bit in Attr.Property, PageProduct declines and Page Up and Page Down move by
// screens.
constexpr uint32_t kPropertyScrollProduct = 0x100;
constexpr COLORREF kPendingTabColor = 0x808000;

bool IsMoveKey(DWORD key) { return key == VK_UP || key == VK_DOWN || key == VK_PRIOR || key == VK_NEXT; }

// Takes a column id, not a position on screen. Gaps such as 15 to 19 or 31 to 44 are refused, and
// so is the -1 that TitleOrRowDoubleClick passes for a title beyond the view's columns.
bool SortableTitle(int k)
{
    return (k >= 0 && k <= 14) || k == 20 || k == 21 || (k >= 24 && k <= 30) || k == 45 || (k >= 59 && k <= 87);
}

} // namespace

// Handles the four movement keys; other keys come back unhandled. The row is moved with the grid's
// events detached, then the repaint is done by hand: two rows if the grid did not scroll, the
// whole grid if it did. Resubscribing waits for DrawGrid1KeyUp2, so a key held down does not ask
// for new quotes at every step.
void TReport::DrawGrid1KeyDown2(TObject*, DWORD key, bool* handled)
{
    if (!IsMoveKey(key)) {
        *handled = false;
        return;
    }
    const int oldRow = DrawGrid1->Row(), oldTop = DrawGrid1->TopRow(), oldLeft = DrawGrid1->LeftCol();
    // The grid must not paint or report scrolling while the row moves.
    auto draw = std::move(DrawGrid1->OnDrawCell);
    auto topLeft = std::move(DrawGrid1->OnTopLeftChanged);
    DrawGrid1->OnDrawCell = nullptr;
    DrawGrid1->OnTopLeftChanged = nullptr;
    HoldResubscribe = 1;
    // The arrows wrap round. With 11 grid rows, one of them the title, Down on row 10 gives 11 and
    // lands on row 1; Up on row 1 gives 0 and lands on row 10.
    if (key == VK_UP || key == VK_DOWN) {
        int r = DrawGrid1->Row() + (key == VK_DOWN ? 1 : -1);
        if (r >= DrawGrid1->RowCount())
            r = DrawGrid1->FixedRows();
        else if (r < DrawGrid1->FixedRows())
            r = DrawGrid1->RowCount() - 1;
        // PageProduct returns false before it has moved anything, so PageScreen starts from the
        // unchanged row.
        SelectGridRow(r);
    } else if (!PageProduct(key == VK_NEXT)) {
        PageScreen(key == VK_NEXT);
    }
    if (RowCount > 0 && SelectedDataRow() < RowCount)
        Attr.Instrument = RowInstrument(SelectedDataRow());
    if (IsActivePane())
        SendToOrderEntry(Attr.Instrument);
    // The column position from before the move is put back while OnTopLeftChanged is still
    // detached.
    DrawGrid1->SetLeftCol(oldLeft);
    UpdateVertScrollBar();
    // The handlers must be back before the repaint below, which needs OnDrawCell to draw the
    // cells.
    DrawGrid1->OnDrawCell = std::move(draw);
    DrawGrid1->OnTopLeftChanged = std::move(topLeft);
    if (DrawGrid1->TopRow() == oldTop) {
        RedrawSelectionChange(DrawGrid1->Row(), oldRow);
    } else {
        // The scroll happened with OnTopLeftChanged detached, so its handler is called directly
        // here. HoldResubscribe is still 1, which keeps that call from posting a resubscription.
        DropCellCache();
        DrawGrid1->Invalidate();
        DrawGrid1TopLeftChanged(DrawGrid1);
        DrawGrid1->Update();
    }
    *handled = true;
}

// Ends the hold that DrawGrid1KeyDown2 began and posts the single resubscription for wherever the
// selection has come to rest, unless SuppressResubscribe is set.
void TReport::DrawGrid1KeyUp2(TObject*, DWORD key, bool* handled)
{
    if (!IsMoveKey(key)) {
        *handled = false;
        return;
    }
    HoldResubscribe = 0;
    if (!SuppressResubscribe)
        PostResubscribe();
    *handled = true;
}

// Moves the top row by one screen and keeps the selection at the same distance from it. With 51
// grid rows, 20 visible and row 5 selected under top row 1, Page Down gives top 21 and row 25,
// then top 31 and row 35. The next one finds 20 + 31 not below 51 and wraps to top 1; Page Up from
// the top wraps to 31.
void TReport::PageScreen(bool down)
{
    TDrawGrid* g = DrawGrid1;
    const int v = VisibleRows();
    const int o = g->Row() - g->TopRow();
    int top = g->TopRow();
    if (!down)
        top = top > g->FixedRows() ? std::max(top - v, g->FixedRows()) : g->RowCount() - v;
    else
        top = v + top < g->RowCount() ? std::min(v + top, g->RowCount() - v) : g->FixedRows();
    // A list shorter than the screen makes RowCount - v too small: 5 grid rows and 20 visible give
    // -15, which is raised to the first body row.
    top = std::max(top, g->FixedRows());
    g->SetTopRow(top);
    SelectGridRow(std::min(std::max(o, 0) + top, g->RowCount() - 1));
}

// Jumps to the next or previous run of adjacent rows whose codes share their first four bytes and
// selects the row with the largest open interest plus volume in it. It applies to a shown block
// whose market has type 1, and when the sort column is 0, 1 or 9. False means that nothing was
// moved and the caller should page by screen.
bool TReport::PageProduct(bool down)
{
    if (!(Attr.Property & kPropertyScrollProduct) || !ShownBlock || DrawGrid1->Row() <= 0 || RowCount <= 0)
        return false;
    TMarketData* market = GetMarket(static_cast<uint8_t>(ShownBlock->marketIndex));
    if (!market || market->info.type != 1)
        return false;
    if (Attr.SortColumn != 0 && Attr.SortColumn != 1 && Attr.SortColumn != 9)
        return false;
    // Stops at four bytes or at the NUL, whichever comes first. Rows without a code record give an
    // empty key, so adjacent ones count as one run.
    auto key = [&](int r) {
        const NameTableEntry* e = GetCodeRecord(RowInstrument(r));
        return e ? std::string(e->code, strnlen(e->code, 4)) : std::string();
    };
    // A row without quotes or code record, or with '2' as the fifth byte of its code, weighs 0. It
    // can still be selected if it is the first row met and no other in its run weighs more.
    auto weight = [&](int r) {
        const STKPTR p = RowInstrument(r);
        TMarketData* m = GetMarket(p.market);
        const NameTableEntry* e = GetCodeRecord(p);
        if (!m || !m->quotes || !e || e->code[4] == '2')
            return 0.0;
        return m->quotes[p.index].openInterest + m->quotes[p.index].volume;
    };
    const int c = std::min(DrawGrid1->Row() - 1, RowCount - 1);
    const std::string own = key(c);
    int taken = 0, first = 0, last = 0;
    // Leaves the current run first, then measures the one after it; running off the end continues
    // at row 0. The comparison is strict, so among equal weights the first row met wins: the upper
    // one going down, the lower one going up.
    if (down) {
        int r = c + 1;
        while (r < RowCount && key(r) == own)
            ++r;
        if (r >= RowCount)
            r = 0;
        first = r;
        const std::string next = key(r);
        taken = r;
        for (; r < RowCount && key(r) == next; ++r)
            if (weight(r) > weight(taken))
                taken = r;
        last = r - 1;
    } else {
        int r = c - 1;
        while (r >= 0 && key(r) == own)
            --r;
        if (r < 0)
            r = RowCount - 1;
        last = r;
        const std::string prev = key(r);
        taken = r;
        for (; r >= 0 && key(r) == prev; --r)
            if (weight(r) > weight(taken))
                taken = r;
        // The loop stopped one row above the run, or at -1, so the run begins at r + 1.
        first = r + 1;
    }
    // Data rows count from 0 and grid rows include the title, hence the fixed offset. With fixed
    // 1, top 11 and 20 visible, data rows 10 to 29 are in view. A run of 28 to 33 is not wholly
    // inside, so if row 30 is taken the top becomes 1 + 30 - 10 = 21, which puts it mid-screen.
    const int v = VisibleRows(), fixed = DrawGrid1->FixedRows(), top = DrawGrid1->TopRow();
    if (first < top - fixed || last >= v + top - fixed)
        DrawGrid1->SetTopRow(fixed + std::max(taken - v / 2, 0));
    SelectGridRow(fixed + taken);
    return true;
}

// Left and Right move just the highlight on the tab bar; the block is loaded when Return or End
// confirms it. Until then the highlighted tab differs from ShownTabIndex, and any other key first
// drops that choice and returns to the shown tab.
void TReport::DrawGrid1KeyDown(TObject*, WORD& key, TShiftState shift)
{
    const bool pending = Tabs->TabIndex() != ShownTabIndex;
    if (key != VK_LEFT && key != VK_RIGHT && key != VK_RETURN && key != VK_END && pending) {
        SetTabIndexQuiet(ShownTabIndex);
        PendingTabColor = 0;
        Tabs->Invalidate();
    }
    bool consumed = true;
    switch (key) {
    case VK_RETURN:
        if (pending)
            SelectTab(Tabs->TabIndex());
        else if (SelectedDataRow() >= 0 && RowCount > 0)
            OpenChart();
        break;
    case VK_END:
        if (pending)
            SelectTab(Tabs->TabIndex());
        else
            consumed = false;
        break;
    case 'Z':
    case 'z':
        if (!shift.Contains(ssAlt)) {
            consumed = false;
            break;
        }
        // With no row selected the index is negative, and the first row is taken instead.
        if (RowCount >= 1)
            AddInstrumentToChosenBlock(this, RowInstrument(std::max(SelectedDataRow(), 0)));
        break;
    case VK_ESCAPE: PostMessage(Page->Handle(), WM_PANE_BACK, 0, reinterpret_cast<LPARAM>(this)); break;
    case VK_LEFT:
    case VK_RIGHT: {
        const int i = Tabs->TabIndex();
        if (key == VK_LEFT && i > 0)
            SetTabIndexQuiet(i - 1);
        else if (key == VK_RIGHT && i < TabCount - 1)
            SetTabIndexQuiet(i + 1);
        // Coming back to the shown tab leaves nothing to confirm, so the colour goes back to 0.
        PendingTabColor = Tabs->TabIndex() == ShownTabIndex ? 0 : kPendingTabColor;
        Tabs->Invalidate();
        break;
    }
    case VK_DELETE: N9Click(nullptr); break;
    // Consumed without action, because DrawGrid1KeyDown2 does the moving.
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: break;
    default: consumed = false; break;
    }
    if (!consumed)
        return;
    // Zeroing the key tells the grid that it has been dealt with, so its default handling does not
    // run as well.
    key = 0;
    DrawGrid1->Invalidate();
}

// Builds a chart record for the selected row, carrying the row list so that the chart knows its
// neighbours. The caller must make sure that there is a selected row. The record is not freed
// here: it goes out with PostViewRecord.
void TReport::OpenChart()
{
    Attr.Instrument = RowInstrument(SelectedDataRow());
    auto* record = new VIEW_ATTR_15;
    MakeDefaultViewAttr(Frame()->TrendChartFirst() ? VIEW_TREND : VIEW_KLINE, record);
    record->Instrument = Attr.Instrument;
    record->CurrentBlock = Attr.CurrentBlock;
    int position = 0;
    STKLIST* list = BuildRowList(position);
    // The hold is taken before the pointer goes into the record, which outlives this call. The
    // list may be null.
    if (list)
        HoldStkList(list);
    record->List = list;
    record->ListIndex = DrawGrid1->Row() - 1;
    PostViewRecord(record);
}

// Records in the grid's Tag where the press fell, for the mouse handlers that follow: -1 outside
// the cells, 0 on the title row, 1 on a body row. A title press is left unhandled so that the
// grid's own column work can go on.
void TReport::DrawGrid1LButtonDown(TObject*, int x, int y, bool* handled)
{
    DrawGrid1->SetFocus();
    int col = -1, row = -1;
    DrawGrid1->MouseToCell(x, y, col, row);
    if (col < 0 || row < 0) {
        DrawGrid1->SetTag(-1);
        *handled = true;
        return;
    }
    if (row == 0) {
        DrawGrid1->SetTag(0);
        DrawGrid1->SetCursor(crSizeWE);
        *handled = false;
        return;
    }
    DrawGrid1->SetTag(1);
    // A click on the row already selected changes no selection but still sends the instrument to
    // order entry. The test below it keeps out the blank body row that an empty table shows.
    if (row == DrawGrid1->Row()) {
        SendToOrderEntry(Attr.Instrument);
    } else if (row - 1 < RowCount) {
        ClickRow(row);
    }
    ActivatePane();
    *handled = true;
}

// Takes a grid row; the caller has checked that row - 1 is a data row. The old row and top are
// read first, because SelectGridRow changes both.
void TReport::ClickRow(int row)
{
    const int old = DrawGrid1->Row(), oldTop = DrawGrid1->TopRow(), oldLeft = DrawGrid1->LeftCol();
    SelectGridRow(row);
    DrawGrid1->SetLeftCol(oldLeft);
    Attr.Instrument = RowInstrument(row - 1);
    if (IsActivePane())
        SendToOrderEntry(Attr.Instrument);
    RedrawSelectionChange(row, old);
    if (DrawGrid1->TopRow() != oldTop)
        DrawGrid1TopLeftChanged(DrawGrid1);
}

void TReport::DrawGrid1LButtonUp(TObject*, int, int, bool* handled)
{
    if (DrawGrid1->Tag() != 0) {
        DrawGrid1->SetTag(0);
        *handled = true;
        return;
    }
    *handled = false;
    // The press was on the title row, so column widths may have changed: the scroll range and the
    // cached cells are renewed.
    DrawGrid1->SetCursor(crDefault);
    UpdateHorzScrollBar();
    DropCellCache();
    DrawGrid1->Invalidate();
}

// Selects the row under the pointer before a menu can open, since menu commands such as N9Click
// and H1Click act on the selected row. The event stays unhandled so that the grid goes on with it.
void TReport::DrawGrid1RButtonDown(TObject*, int x, int y, bool* handled)
{
    *handled = false;
    int col = -1, row = -1;
    DrawGrid1->MouseToCell(x, y, col, row);
    if (col < 0 || row <= 0)
        return;
    if (row != DrawGrid1->Row() && row - 1 < RowCount)
        ClickRow(row);
    ActivatePane();
}

void TReport::DrawGrid1MouseMove(TObject*, TShiftState shift, int, int)
{
    if (!shift.Contains(ssLeft) || DrawGrid1->Tag() != 1)
        return;
    StartInstrumentDrag(this, Attr.Instrument);
    // Clearing the Tag means that one press starts one drag, however far the mouse moves on.
    DrawGrid1->SetTag(0);
}

// The event brings no coordinates, so the cell is worked out from the cursor position.
void TReport::DrawGrid1DblClick(TObject*)
{
    POINT at{};
    GetCursorPos(&at);
    at = DrawGrid1->ScreenToClient(at);
    int col = -1, row = -1;
    DrawGrid1->MouseToCell(at.x, at.y, col, row);
    TitleOrRowDoubleClick(col, row);
}

void TReport::TitleOrRowDoubleClick(int col, int row)
{
    if (row == 0 && col >= 0 && Tabs->TabIndex() >= 0) {
        const int k = col < Attr.ColumnCount ? Attr.Columns[col] : -1;
        // Column 2 can be sorted only if the selected row's market, or the first row's when none
        // is selected, has type 1 or 5.
        if (k == 2 && RowCount > 0) {
            TMarketData* m = GetMarket(RowInstrument(std::max(SelectedDataRow(), 0)).market);
            if (!m || (m->info.type != 1 && m->info.type != 5))
                return;
        }
        if (!SortableTitle(k))
            return;
        SortResetPending = 1;
        // The same title again flips the direction; another title keeps the direction in force.
        if (k == Attr.SortColumn)
            SortDescending = SortDescending ? 0 : 1;
        else
            Attr.SortColumn = k;
        ++RequestSerial;
        SortByColumn(true);
        return;
    }
    if (row > 0 && RowCount > 0) {
        // Return opens the chart by way of DrawGrid1KeyDown. The Control key goes first because
        // that handler drops an unconfirmed tab choice on it; otherwise Return would confirm the
        // tab instead.
        PostMessage(DrawGrid1->Handle(), WM_KEYDOWN, VK_CONTROL, 0);
        PostMessage(DrawGrid1->Handle(), WM_KEYDOWN, VK_RETURN, 0);
    }
}

void TReport::DrawGrid1ColumnMoved(TObject*, int from, int to)
{
    // Nothing may be read from a missing block: without one, the move stays in this grid.
    if (!ShownBlock || !ColumnSetTable || from == to)
        return;
    const int n = ColumnSetOfBlock(*ShownBlock);
    // Lifts one element out and closes the gap. Moving 1 to 3 in a b c d shifts c and d left and
    // puts b last: a c d b.
    auto move = [&](auto* a) {
        const auto taken = a[from];
        if (from < to)
            std::memmove(&a[from], &a[from + 1], sizeof(a[0]) * static_cast<size_t>(to - from));
        else
            std::memmove(&a[to + 1], &a[to], sizeof(a[0]) * static_cast<size_t>(from - to));
        a[to] = taken;
    };
    if (from < kMaxSetColumns && to < kMaxSetColumns) {
        // These three arrays run in parallel and must move together, or a width would end up with
        // another column. The last two belong to the column set, not to this view alone.
        move(Attr.Columns);
        move(ColumnSetTable->ids[n]);
        move(ColumnSetTable->widths[n]);
    }
    DropCellCache();
    DrawGrid1->Invalidate();
    UpdateHorzScrollBar();
}

void TReport::DrawGrid1TopLeftChanged(TObject*)
{
    DropCellCache();
    UpdateVertScrollBar();
    UpdateHorzScrollBar();
    if (!HoldResubscribe)
        PostResubscribe();
}

// The bar's position is in pixels, the sum of the widths of the columns scrolled out, while the
// grid scrolls by whole columns. Line and page steps both move one column.
void TReport::ScrollBar1Scroll(TObject*, TScrollCode code, int& pos)
{
    TDrawGrid* g = DrawGrid1;
    const int fixed = g->FixedCols();
    switch (code) {
    case scLineDown:
    case scPageDown:
        if (g->VisibleColCount() + g->LeftCol() < g->ColCount())
            g->SetLeftCol(g->LeftCol() + 1);
        break;
    case scPosition:
    case scTrack: {
        int before = 0;
        for (int i = fixed; i < g->ColCount() - 1; ++i) {
            // A column becomes the left one until the thumb passes its middle. With widths 60, 80
            // and 100 and pos 75, the first fails (30), the second passes (60 + 40), and pos
            // settles at 60.
            if (before + g->ColWidths(i) / 2 >= pos) {
                if (i != g->LeftCol())
                    g->SetLeftCol(i);
                break;
            }
            before += g->ColWidths(i);
        }
        break;
    }
    case scLineUp:
    case scPageUp:
        if (g->LeftCol() > fixed)
            g->SetLeftCol(g->LeftCol() - 1);
        break;
    default: return;
    }
    DropCellCache();
    // While the thumb is being dragged pos is left alone; it snaps to a column edge once the drag
    // ends.
    if (code == scTrack)
        return;
    int left = 0;
    for (int c = fixed; c < g->LeftCol(); ++c)
        left += g->ColWidths(c);
    pos = left;
    g->SetFocus();
    ActivatePane();
}

void TReport::ScrollBar2Scroll(TObject*, TScrollCode code, int& pos)
{
    TDrawGrid* g = DrawGrid1;
    // The height is at least 1, as the thumb position is divided by it.
    const int v = VisibleRows(), h = std::max(g->DefaultRowHeight(), 1), fixed = g->FixedRows();
    int top = g->TopRow();
    switch (code) {
    case scLineUp: top = top - 1 >= fixed ? top - 1 : top; break;
    case scLineDown: top = v + top < g->RowCount() ? top + 1 : top; break;
    case scPageUp: top = std::max(top - v, fixed); break;
    case scPageDown: top = std::max(std::min(top + v, g->RowCount() - v), fixed); break;
    case scTrack:
    // Rounds to the nearest row: at height 20 with one fixed row, pos 50 gives 60 / 20 + 1 = row
    // 4, and pos then becomes 60.
    case scPosition: top = std::min((pos + h / 2) / h + fixed, g->RowCount() - 1); break;
    default: return;
    }
    if (top != g->TopRow()) {
        g->SetTopRow(top);
        DropCellCache();
    }
    if (code == scTrack)
        return;
    // The top row is read back from the grid, so the thumb shows where the grid really stands.
    pos = (g->TopRow() - fixed) * h;
    g->SetFocus();
    ActivatePane();
}
