// Mouse, keys, combo boxes and scroll bars of the option table.
#include "optionviews/ReportTStl.h"

#include "controls/XPComboBox.h"
#include "options/OptionsCalculator.h"
#include "pages/FrameServices.h"
#include "views/ViewServices.h"

#include <algorithm>

void TReportTStl::SelectRow(int row, int side, bool scrollIntoView)
{
    TStlStk* r = RowAt(row);
    if (!r)
        return;
    const int old = CurrentRow;
    CurrentRow = row;
    CurrentSide = side;
    const TStlOpt& o = r->Side(side).present ? r->Side(side) : r->Side(1 - side);
    if (o.present)
        Attr.Instrument = o.Stk();
    const int tall = static_cast<int>(DefaultRowHeight * SelectedRowHeightFactor);
    for (TMsgDrawGrid* g : {DrawGrid1, DrawMidGrid1, DrawGrid2}) {
        if (old > 0 && old < g->RowCount())
            g->SetRowHeights(old, DefaultRowHeight);
        if (row < g->RowCount())
            g->SetRowHeights(row, tall);
    }
    if (scrollIntoView) {
        const int top = DrawGrid1->TopRow(), visible = std::max(DrawGrid1->VisibleRowCount(), 1);
        if (row < top)
            SetTopRow(row);
        else if (row >= top + visible)
            SetTopRow(std::max(row - visible + 1, 1));
    }
    for (TMsgDrawGrid* g : {DrawGrid1, DrawMidGrid1, DrawGrid2})
        g->Invalidate();
}

void TReportTStl::GridMouseDown(TMsgDrawGrid* grid, int x, int y, bool* handled)
{
    ActivatePane();
    grid->SetFocus();
    int col = -1, row = -1;
    grid->MouseToCell(x, y, col, row);
    *handled = true;
    if (col < 0 || row < 0)
        return;
    if (row == 0) {
        const int side = grid == DrawGrid1 ? 0 : grid == DrawGrid2 ? 1 : 2;
        const int id = side == 2 ? SortColumn : col < ColumnCount ? ColumnIds[col] : -1;
        if (id < 0)
            return;
        SortDescending = (side == SortSide && id == SortColumn) ? !SortDescending : 1;
        SortSide = side;
        SortColumn = id;
        SortReason = 2;
        SortRows();
        return;
    }
    SelectRow(row, grid == DrawGrid2 ? 1 : 0, false);
}

void TReportTStl::GridDblClick(TMsgDrawGrid*)
{
    if (CurrentRow >= 1)
        OpenChart(Attr.Instrument);
}

void TReportTStl::GridKeyDown(TObject*, WORD& key, TShiftState)
{
    const int rows = static_cast<int>(RowKeys.size());
    switch (key) {
    case VK_UP:
        if (CurrentRow > 1)
            SelectRow(CurrentRow - 1, CurrentSide, true);
        break;
    case VK_DOWN:
        if (CurrentRow < rows)
            SelectRow(CurrentRow + 1, CurrentSide, true);
        break;
    case VK_LEFT:
    case VK_RIGHT:
        if (CurrentRow >= 1)
            SelectRow(CurrentRow, key == VK_LEFT ? 0 : 1, false);
        break;
    case VK_RETURN:
        if (CurrentRow >= 1)
            OpenChart(Attr.Instrument);
        break;
    default: return;
    }
    key = 0;
}

void TReportTStl::ProductChanged()
{
    XPComboBox1->Items()->Clear();
    if (GetOptionsCalculator() && XPComboBox2->ItemIndex() >= 0)
        for (const std::string& u :
             GetOptionsCalculator()->GetProductUnderlyings(XPComboBox2->Items()->Strings(XPComboBox2->ItemIndex())))
            XPComboBox1->Items()->Add(u);
    XPComboBox1->SetItemIndex(XPComboBox1->Items()->Count() > 0 ? 0 : -1);
    UnderlyingChanged();
}

void TReportTStl::UnderlyingChanged()
{
    SortReason = 1;
    SortSide = SavedSortSide;
    SortColumn = SavedSortColumn;
    SortDescending = SavedSortDescending;
    BuildRows();
    LayoutGrids();
    SortRows();
    RefreshAll();
}

void TReportTStl::ScrollBar1Scroll(TObject*, TScrollCode, int& pos)
{
    int x = 0, c = DrawGrid1->FixedCols();
    while (c < DrawGrid1->ColCount() - 1 && x + DrawGrid1->ColWidths(c) / 2 < pos)
        x += DrawGrid1->ColWidths(c++);
    SetLeftCol(c);
}

void TReportTStl::ScrollBar2Scroll(TObject*, TScrollCode, int& pos)
{
    int y = 0, r = 1;
    while (r < DrawGrid1->RowCount() - 1 && y + DrawGrid1->RowHeights(r) / 2 < pos)
        y += DrawGrid1->RowHeights(r++);
    SetTopRow(r);
    RequestResubscribe();
}

void TReportTStl::UpdateMenuHotkeys() {}
