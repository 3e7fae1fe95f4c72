// Mouse, keys, menus, combo boxes and scroll bars of the option table.
#include "optionviews/ReportTStl.h"

#include "controls/XPComboBox.h"
#include "foundation/HotKey.h"
#include "platform/Text.h"
#include "foundation/UserMessages.h"
#include "marketdata/Blocks.h"
#include "options/OptionsCalculator.h"
#include "pages/FrameServices.h"
#include "pages/MultiViewMain.h"
#include "pages/QuoteFunctions.h"
#include "views/Report.h"
#include "views/ViewServices.h"

#include <algorithm>

namespace {

// Height of the title row, or 0 while the grid has no fixed row, which is how LayoutGrids leaves a
// table without strikes.
int FixedHeight(TMsgDrawGrid* g) { return g->FixedRows() ? g->RowHeights(0) : 0; }

} // namespace

// Makes a grid row current: scrolls it into view, settles the side, hands the option to
// MakeRowCurrent, then moves the taller row height from the old row to the new one. Row 0 is the
// title, so valid rows run from 1 to RowCount - 1 and others are ignored.
void TReportTStl::SelectRow(int row, int side, bool scrollIntoView, bool toOrderEntry)
{
    if (row < 1 || row > DrawGrid1->RowCount() - 1 || DrawGrid1->RowCount() <= 1)
        return;
    const int oldRow = CurrentRow, oldTop = DrawGrid1->TopRow();
    CurrentRow = row;
    if (scrollIntoView) {
        if (row >= oldTop) {
            // The smallest top row that shows the row whole; every row
            // takes the grid's line below it as well.
            const int room = DrawGrid1->Height() - FixedHeight(DrawGrid1);
            const int line = DrawGrid1->GridLineWidth;
            const int tall = static_cast<int>(DefaultRowHeight * SelectedRowHeightFactor);
            // Walks upwards from the wanted row while whole rows still fit. With room 100, rows of
            // 20 and a line of 1, row 10 gives sums 21, 42, 63 and 84; 105 is too much, so top
            // ends at 7.
            int sum = tall + line, top = row;
            while (top > 1 && sum + DrawGrid1->RowHeights(top - 1) + line <= room)
                sum += DrawGrid1->RowHeights(--top) + line;
            // A smaller top means the row is already fully visible, so the table stays where it
            // is.
            if (top > oldTop)
                SetTopRow(top);
        } else {
            SetTopRow(row);
        }
    }
    // A click on the strike names no side: the put stays chosen if the old row's put is the
    // current instrument, otherwise the call is taken. This must be settled before MakeRowCurrent
    // overwrites Attr.Instrument.
    if (side == 2) {
        const TStlStk* old = RowAt(oldRow);
        side = old && old->put.present && old->put.Matches(Attr.Instrument) ? 1 : 0;
    }
    MakeRowCurrent(side, row, toOrderEntry);
    // Other rows are visible now, so the quote subscription has to follow them.
    if (DrawGrid1->TopRow() != oldTop)
        RequestResubscribe();
    const int tall = static_cast<int>(DefaultRowHeight * SelectedRowHeightFactor);
    for (TMsgDrawGrid* g : {DrawGrid1, DrawMidGrid1, DrawGrid2}) {
        // The old row may lie past the end if the table has shrunk since it was chosen, hence the
        // check against RowCount.
        if (oldRow != row && oldRow > 0 && oldRow < g->RowCount())
            g->SetRowHeights(oldRow, DefaultRowHeight);
        g->SetRowHeights(row, tall);
    }
    if (oldRow != row && oldRow > 0)
        RedrawRow(oldRow);
    RedrawRow(row);
}

// Turns a row and side into the view's instrument. The side must be 0 or 1 here, because the other
// side is found as 1 - side; SelectRow has already resolved the strike grid's 2.
void TReportTStl::MakeRowCurrent(int side, int row, bool toOrderEntry)
{
    TStlStk* r = RowAt(row);
    if (!r)
        return;
    // The side asked for is kept even if the option comes from the other side, so moving on with
    // the arrow keys stays in the same column block.
    CurrentSide = side;
    // A strike may have only a call or only a put; the one that exists is then used.
    const TStlOpt& o = r->Side(side).present ? r->Side(side) : r->Side(1 - side);
    if (!o.present)
        return;
    Attr.Instrument = o.Stk();
    if (toOrderEntry)
        SendInstrumentToTrade();
}

void TReportTStl::RedrawRow(int row)
{
    // Heights change with the current row: the rows below move, so the grids
    // are repainted whole.
    (void)row;
    for (TMsgDrawGrid* g : {DrawGrid1, DrawMidGrid1, DrawGrid2})
        g->Invalidate();
}

// Selects the row under a click. Clicks on the title row are passed on with handled set to false,
// so that the grid itself can size or move columns.
void TReportTStl::GridMouseDown(TMsgDrawGrid* grid, int x, int y, bool* handled)
{
    ActivatePane();
    grid->SetFocus();
    // The double-click event carries no position, so OnGridDblClick finds its cell from this
    // point.
    lastDown_ = POINT{x, y};
    int col = -1, row = -1;
    grid->MouseToCell(x, y, col, row);
    const int side = grid == DrawGrid1 ? 0 : grid == DrawGrid2 ? 1 : 2;
    if (col < 0) {
        // Right of the call columns: the row drawn beside the click.
        if (grid != DrawGrid1 || x <= 0 || x > grid->Width() || y < FixedHeight(grid) || y > grid->Height())
            return;
        int bottom = FixedHeight(grid);
        // Adds up row heights and lines until the click is passed. With a title of 20, rows of 20
        // and a line of 1, the bottoms are 41 and 62, so y = 50 picks the second visible row. A
        // click below the last row selects nothing.
        for (int r = grid->TopRow(); r < grid->RowCount(); ++r) {
            bottom += grid->RowHeights(r) + grid->GridLineWidth;
            if (bottom >= y) {
                SelectRow(r, 0, true);
                break;
            }
        }
        return;
    }
    if (row == 0) {
        grid->SetCursor(crSizeWE);
        *handled = false;
        return;
    }
    if (row > 0)
        SelectRow(row, side, true);
    *handled = true;
}

// Below the title a double click opens the chart of the current instrument; on the title it sorts
// by that column, or by strike in the middle grid.
void TReportTStl::OnGridDblClick(TMsgDrawGrid* grid, int side)
{
    int col = -1, row = -1;
    grid->MouseToCell(lastDown_.x, lastDown_.y, col, row);
    if (row != 0) {
        OpenChart(Attr.Instrument);
        return;
    }
    // The order turns only if the table is already sorted by strike; coming from another column,
    // the direction stays as it is.
    if (side == 2) {
        if (SavedSortSide == 2)
            SortDescending = !SavedSortDescending;
    } else {
        if (col < 0 || col >= ColumnCount)
            return;
        // The column id alone decides whether the order turns.
        if (ColumnIds[col] == SavedSortColumn)
            SortDescending = !SavedSortDescending;
        SortColumn = ColumnIds[col];
    }
    // The SortSide, SortColumn and SortDescending fields hold the request, the SavedSort fields
    // the order compared with above; SortRows works from the request.
    SortSide = side;
    SortReason = 2;
    SortRows();
}

// Keys that are dealt with are set to 0 at the end. Escape and unknown keys return earlier and
// keep their value.
void TReportTStl::GridKeyDown(TObject*, WORD& key, TShiftState)
{
    const int rows = static_cast<int>(RowKeys.size());
    switch (key) {
    case VK_RETURN:
        OpenChart(Attr.Instrument);
        break;
    // Up and down wrap around: up from row 1 goes to the last row, down from the last to row 1.
    // Without a current row (-1) they do nothing.
    case VK_UP:
        if (CurrentRow >= 1)
            SelectRow(CurrentRow > 1 ? CurrentRow - 1 : rows, CurrentSide, true);
        break;
    case VK_DOWN:
        if (CurrentRow >= 1)
            SelectRow(CurrentRow < rows ? CurrentRow + 1 : 1, CurrentSide, true);
        break;
    case VK_LEFT:
    case VK_RIGHT:
        (key == VK_LEFT ? DrawGrid1 : DrawGrid2)->SetFocus();
        // Only the side changes, so the row needs no scrolling or new height and SelectRow is not
        // used. Without a current row MakeRowCurrent returns at once.
        MakeRowCurrent(key == VK_LEFT ? 0 : 1, CurrentRow);
        RedrawRow(CurrentRow);
        break;
    case VK_ESCAPE:
        if (Page)
            PostMessage(Page->Handle(), WM_PANE_BACK, 0, reinterpret_cast<LPARAM>(this));
        return;
    default: return;
    }
    key = 0;
}

// Takes over a column drag from either grid by shifting the columns in between. Moving 0 to 2
// turns A B C D into B C A D; moving 2 to 0 turns it into C A B D.
void TReportTStl::MoveColumn(int from, int to)
{
    if (from < 0 || to < 0 || from >= ColumnCount || to >= ColumnCount || from == to)
        return;
    auto move = [&](auto* a) {
        const auto v = a[from];
        if (from < to)
            std::copy(a + from + 1, a + to + 1, a + from);
        else
            std::copy_backward(a + to, a + from, a + from + 1);
        a[to] = v;
    };
    move(ColumnIds);
    move(ColumnWidths);
    // Attr.Columns has its own limit, kMaxViewColumns, so it is shifted only when both positions
    // lie within it.
    if (to < kMaxViewColumns && from < kMaxViewColumns)
        move(Attr.Columns);
    // The shared set must have the new order before the grids are laid out, or the next read from
    // it would undo the move.
    SyncColumnSet(1);
    LayoutGrids();
    RefreshAll();
}

// Turns a dragged pixel width back into a character count, the unit in which ColumnWidths and the
// shared set keep widths.
void TReportTStl::ColWidthsChanged(TMsgDrawGrid* grid)
{
    // FitColumnWidths sets Tag to 1 while it changes widths itself; without this check its own
    // changes would come back here as drags.
    if (DrawGrid1->Tag() == 1)
        return;
    // The pixel widths the character counts give now.
    std::vector<int> fitted(static_cast<size_t>(ColumnCount));
    for (int c = 0; c < ColumnCount && c < grid->ColCount(); ++c)
        fitted[static_cast<size_t>(c)] = grid->ColWidths(c);
    const std::vector<int> dragged = fitted;
    // Puts the widths back to what the character counts give, so the dragged widths can be
    // compared with them.
    FitColumnWidths();
    for (int c = 0; c < ColumnCount && c < grid->ColCount(); ++c)
        fitted[static_cast<size_t>(c)] = grid->ColWidths(c);
    for (int c = 0; c < ColumnCount; ++c) {
        const int w = dragged[static_cast<size_t>(c)], f = fitted[static_cast<size_t>(c)];
        if (w == f || f <= 0)
            continue;
        // Scales the count by dragged over fitted width and rounds up. A count of 8 fitted to 70
        // pixels and dragged to 90 gives 720 / 70 = 10, remainder 20, so 11.
        const int product = w * ColumnWidths[c];
        ColumnWidths[c] = product / f + (product % f ? 1 : 0);
    }
    SyncColumnSet(1);
    LayoutGrids();
    RefreshAll();
}

// Rebuilds the submenu of user blocks on every popup, so added, renamed or removed blocks show up.
void TReportTStl::PopupMenu1Popup(TObject*)
{
    A1->Clear();
    for (int i = 0; i < BlockCount; ++i) {
        const BlockRecord& b = BlockTable[i];
        if (b.kind != BLOCK_USER || !b.inUse)
            continue;
        auto* sub = new TMenuItem(PopupMenu1);
        sub->SetCaption(b.name);
        sub->SetTag(b.id);
        // Only the block's id is kept in the item; AddToBlock looks the record up again when it is
        // clicked.
        sub->OnClick = [this](TObject* s) { AddToBlock(static_cast<int>(static_cast<TMenuItem*>(s)->Tag())); };
        A1->Add(sub);
    }
    NSync->SetChecked(Linked);
}

void TReportTStl::AddToBlock(int id)
{
    BlockRecord* b = TBlockGroup::GetBlock(id);
    if (!b || !b->members)
        return;
    const STKPTR p = Attr.Instrument;
    // Market and index identify a member; the group is stored but not compared.
    const bool member = std::any_of(b->members, b->members + b->memberCount,
                                    [&](const BLKSTKPTR& m) { return m.market == p.market && m.index == p.index; });
    if (!member && b->memberCount < kMaxBlockMembers) {
        BLKSTKPTR& m = b->members[b->memberCount];
        m = BLKSTKPTR{};
        m.market = p.market;
        m.group = p.group;
        m.index = p.index;
        // The count before the increment is both the slot and the order: in a block of 5 the new
        // member gets slot 5 and order 5.
        m.order = b->memberCount;
        ++b->memberCount;
        TBlockGroup::SaveUserBlocks();
    }
    Frame()->NotifyViews(NOTIFY_BLOCK_CHANGED, p, id, 0);
}

// Fills the underlyings of the chosen product and takes the first one. Without a calculator or
// underlyings the box stays empty with index -1, and UnderlyingChanged still runs so that the rows
// follow.
void TReportTStl::ProductChanged()
{
    if (XPComboBox2->ItemIndex() < 0)
        return;
    XPComboBox1->Items()->Clear();
    if (GetOptionsCalculator())
        for (const std::string& u :
             GetOptionsCalculator()->GetProductUnderlyings(XPComboBox2->Items()->Strings(XPComboBox2->ItemIndex())))
            XPComboBox1->Items()->Add(u);
    XPComboBox1->SetItemIndex(XPComboBox1->Items()->Count() > 0 ? 0 : -1);
    UnderlyingChanged();
}

void TReportTStl::UnderlyingChanged()
{
    // The sort request goes back to the saved order, so the new series opens sorted like the last
    // one.
    SortReason = 1;
    SortSide = SavedSortSide;
    SortColumn = SavedSortColumn;
    SortDescending = SavedSortDescending;
    // The rows come first, because LayoutGrids takes the grids' row count from RowKeys.
    BuildRows();
    LayoutGrids();
    SortRows();
    RefreshAll();
}

void TReportTStl::ScrollBar1Scroll(TObject*, TScrollCode code, int& pos)
{
    // The call and put columns move by whole columns: the bar's position is
    // snapped to the left edge of the column shown first.
    const int limit = std::max(ScrollBar1->Max() - ScrollBar1->PageSize(), 0);
    pos = std::clamp(pos, 0, limit);
    if (pos == LastHScrollPos)
        return;
    TMsgDrawGrid* g = DrawGrid1;
    const int left = g->LeftCol(), last = g->ColCount() - 1;
    int n = left;
    switch (code) {
    case scLineUp: n = std::max(left - 1, FixedCols); break;
    case scLineDown: n = std::min(left + 1, last); break;
    // Goes back by as many columns as fit the grid's width. With columns of 100, a width of 250
    // and column 5 at the left, 4 and 3 fit and 2 does not, so column 3 comes first.
    case scPageUp: {
        n = FixedCols;
        for (int c = left - 1, sum = 0; c >= FixedCols; --c)
            if ((sum += g->ColWidths(c)) > g->Width()) {
                n = c + 1;
                break;
            }
        break;
    }
    // The first column that is not wholly visible becomes the left one.
    case scPageDown: {
        n = last;
        for (int c = left, sum = 0; c <= last; ++c)
            if ((sum += g->ColWidths(c)) > g->Width()) {
                n = c;
                break;
            }
        break;
    }
    // Thumb positions take the first column whose left edge is at or past pos: with columns of 80,
    // pos 100 gives the third scrolling column, at 160.
    default: {
        n = last;
        for (int c = FixedCols, sum = 0; c <= last; sum += g->ColWidths(c++))
            if (sum >= pos) {
                n = c;
                break;
            }
        if (n == left)
            return;
    }
    }
    // Works out the left edge of column n, stopping at a passed column that starts beyond the
    // bar's limit. With columns of 80 and limit 200, a target five columns on stops at the fourth,
    // at 240, and x becomes 200.
    int x = 0;
    for (int c = FixedCols; c < n; x += g->ColWidths(c++))
        if (x > limit) {
            x = limit;
            n = c;
            break;
        }
    // A dragged thumb stays under the mouse; the other codes snap it.
    LastHScrollPos = x;
    if (code != scTrack)
        pos = x;
    SetLeftCol(n);
    RefreshAll();
}

void TReportTStl::ScrollBar2Scroll(TObject*, TScrollCode code, int& pos)
{
    // A thumb drag holds the shared scroll flag and subscribes once, when let go.
    if (code == scEndScroll) {
        if (HoldResubscribe) {
            HoldResubscribe = 0;
            RequestResubscribe();
        }
        return;
    }
    if (code == scTrack)
        HoldResubscribe = 1;
    const int limit = std::max(ScrollBar2->Max() - ScrollBar2->PageSize(), 0);
    pos = std::clamp(pos, 0, limit);
    // Finds the first row whose top edge is at or past pos. With rows of 20 and one title row, pos
    // 50 stops at y = 60, which is row 4.
    int y = 0, r = DrawGrid1->FixedRows();
    while (r < DrawGrid1->RowCount() - 1 && y < pos)
        y += DrawGrid1->RowHeights(r++);
    const int before = DrawGrid1->TopRow();
    SetTopRow(std::max(r, 1));
    if (!HoldResubscribe && DrawGrid1->TopRow() != before)
        RequestResubscribe();
}

// Writes the current hotkeys into the menu captions. The command name finds the key, the pattern
// is the text before it; only the alert item has a separate caption for when no key is assigned.
void TReportTStl::UpdateMenuHotkeys()
{
    struct Caption {
        TMenuItem* item;
        const char8_t* command;
        const char8_t* pattern;
        const char8_t* empty;
    };
    const Caption captions[] = {{N6, u8"新闻资讯", u8"新闻资讯      ", nullptr},
                                {A1, u8"加入自选", u8"加入自选      ", nullptr},
                                {N8, u8"预警设置", u8"加入预警      ", u8"加入预警(&A)"}};
    for (const Caption& c : captions) {
        char key[32] = {};
        if (const HotKeyEntry* e = FindHotKeyByName(GbkLiteral(c.command).c_str()))
            FormatHotkeyText(*e, key, sizeof key);
        c.item->SetCaption(!key[0] && c.empty ? GbkLiteral(c.empty) : GbkLiteral(c.pattern) + key);
    }
    TChildView::UpdateMenuHotkeys();
}
