// Draw grids and string grids: geometry, drawing callbacks, selection,
// scrolling and column sizing and moving.
#include "support/GdiCanvas.h"
#include "support/GuiTest.h"

#include "platform/Text.h"
#include "platform/Vcl.h"

#include <algorithm>
#include <vector>

namespace {

using VclGrids = GuiTest;

void Press(HWND h, int x, int y, WPARAM keys = 0)
{
    SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(x, y));
    SendMessage(h, WM_LBUTTONUP, keys, MAKELPARAM(x, y));
}

void Drag(HWND h, int x1, int y1, int x2, int y2)
{
    SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x1, y1));
    SendMessage(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x2, y2));
    SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(x2, y2));
}

// 10 columns of 50 and 30 rows of 20 (lines of 1) in a 300 x 200 grid.
struct GridFixture {
    TForm form{nullptr};
    TStringGrid* grid;
    GridFixture()
    {
        grid = new TStringGrid(&form);
        grid->SetParent(&form);
        grid->SetBounds(0, 0, 300, 200);
        grid->SetColCount(10);
        grid->SetRowCount(30);
        grid->SetDefaultColWidth(50);
        grid->SetDefaultRowHeight(20);
        form.Show();
    }
};

TEST_F(VclGrids, CellRectAndMouseToCellAgreeAcrossScrolling)
{
    GridFixture f;
    TStringGrid* g = f.grid;
    EXPECT_EQ(g->CellRect(0, 0), (RECT{0, 0, 50, 20}));
    EXPECT_EQ(g->CellRect(2, 3), (RECT{102, 63, 152, 83}));
    int c, r;
    g->MouseToCell(110, 70, c, r);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(r, 3);
    // 200 - 16 (scroll bar) - 21 (fixed row) leaves 7 whole rows of 21.
    EXPECT_EQ(g->VisibleRowCount(), 7);
    g->SetTopRow(10);
    EXPECT_EQ(g->TopRow(), 10);
    EXPECT_EQ(g->CellRect(2, 3), (RECT{0, 0, 0, 0}));  // scrolled away
    EXPECT_EQ(g->CellRect(2, 10), (RECT{102, 21, 152, 41}));
    g->MouseToCell(110, 25, c, r);
    EXPECT_EQ(r, 10);
    g->MouseToCell(110, 10, c, r);
    EXPECT_EQ(r, 0);  // the fixed row stays
    g->SetTopRow(1000);
    EXPECT_EQ(g->TopRow(), 30 - 7);  // no further than the last page
    g->SetLeftCol(3);
    EXPECT_EQ(g->CellRect(3, 0).left, 51);
}

TEST_F(VclGrids, ClicksAndKeysMoveTheSelectionAndScroll)
{
    GridFixture f;
    TStringGrid* g = f.grid;
    std::vector<std::pair<int, int>> asked;
    g->OnSelectCell = [&](TObject*, int c, int r, bool& can) {
        asked.push_back({c, r});
        can = r != 5;
    };
    int clicks = 0, topLefts = 0;
    g->OnClick = [&](TObject*) { ++clicks; };
    g->OnTopLeftChanged = [&](TObject*) { ++topLefts; };
    Press(g->Handle(), 110, 70);
    EXPECT_EQ(g->Col(), 2);
    EXPECT_EQ(g->Row(), 3);
    SendMessage(g->Handle(), WM_KEYDOWN, VK_DOWN, 0);
    SendMessage(g->Handle(), WM_KEYDOWN, VK_DOWN, 0);  // row 5 refused
    EXPECT_EQ(g->Row(), 4);
    EXPECT_EQ(clicks, 2);
    SendMessage(g->Handle(), WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(g->Row(), 29);
    EXPECT_EQ(g->TopRow(), 23);
    EXPECT_EQ(topLefts, 1);
    ASSERT_GE(asked.size(), 3u);
    EXPECT_EQ(asked[2], (std::pair<int, int>{2, 5}));

    g->Options |= goRowSelect;
    Press(g->Handle(), 60, 30);
    Press(g->Handle(), 60, 70, MK_SHIFT);
    TGridRect s = g->Selection();
    EXPECT_EQ(s.Left, 1);
    EXPECT_EQ(s.Right, 9);
    EXPECT_EQ(s.Bottom - s.Top, 2);
}

TEST_F(VclGrids, DrawCellGetsEveryVisibleCellWithItsState)
{
    GridFixture f;
    TStringGrid* g = f.grid;
    g->SetCells(1, 1, "3856");
    g->SetRow(2);
    g->SetCol(1);
    struct Call {
        int c, r;
        RECT rect;
        TGridDrawState state;
    };
    std::vector<Call> calls;
    g->OnDrawCell = [&](TObject*, int c, int r, RECT rect, TGridDrawState state) {
        calls.push_back({c, r, rect, state});
    };
    g->Repaint();
    auto find = [&](int c, int r) -> const Call* {
        for (const Call& call : calls)
            if (call.c == c && call.r == r)
                return &call;
        return nullptr;
    };
    ASSERT_TRUE(find(0, 0));
    EXPECT_TRUE(find(0, 0)->state.Contains(gdFixed));
    ASSERT_TRUE(find(1, 2));
    EXPECT_TRUE(find(1, 2)->state.Contains(gdFocused));
    EXPECT_EQ(find(1, 2)->rect, g->CellRect(1, 2));
    EXPECT_FALSE(find(2, 9));  // below the client area
    EXPECT_TRUE(find(5, 8));  // partly visible cells are drawn too

    // Default drawing put the text in before the callback.
    HDC dc = GetDC(g->Handle());
    RECT r = g->CellRect(1, 1);
    int ink = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            ink += GetPixel(dc, x, y) != ColorToRGB(clWindow);
    EXPECT_GT(ink, 10);
    ReleaseDC(g->Handle(), dc);
}

TEST_F(VclGrids, ColumnsSizeAndMoveByDraggingTheFixedRow)
{
    GridFixture f;
    TStringGrid* g = f.grid;
    g->Options |= goColSizing | goColMoving;
    g->SetCells(1, 1, "a");
    g->SetCells(3, 1, "c");
    int sized = 0;
    g->OnColWidthsChanged = [&](TObject*) { ++sized; };
    std::vector<std::pair<int, int>> moves;
    g->OnColumnMoved = [&](TObject*, int from, int to) { moves.push_back({from, to}); };
    Drag(g->Handle(), 101, 10, 121, 10);  // the right edge of column 1
    EXPECT_EQ(g->ColWidths(1), 70);
    EXPECT_EQ(sized, 1);
    Drag(g->Handle(), 90, 10, 160, 10);  // column 1's header onto column 2
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], (std::pair<int, int>{1, 2}));
    EXPECT_EQ(g->Cells(2, 1), "a");
    EXPECT_EQ(g->Cells(3, 1), "c");
    EXPECT_EQ(g->ColWidths(2), 70);  // the width went with it
}

// A grid whose cells paint themselves whole gives the pixels of one that
// first fills its whole area: with and without lines and fixed cells,
// scrolled or not, with cells short of the grid's edges or beyond them.
// A cell's text is what its box shows while it is edited, before the box is
// left; Esc gives the cell back its old text, Enter keeps the new one.
TEST_F(VclGrids, AnEditedCellReadsAsTypedBeforeTheBoxIsLeft)
{
    GridFixture f;
    TStringGrid* g = f.grid;
    g->Options = g->Options | goEditing;
    g->SetCells(1, 1, "7");
    g->SetCol(1);
    g->SetRow(1);
    g->SetFocus();
    for (char c : std::string("200"))
        SendMessage(GetFocus(), WM_CHAR, WPARAM(c), 1);
    ASSERT_NE(GetFocus(), g->Handle()) << "the first character opened the box";
    EXPECT_EQ(g->Cells(1, 1), "200");
    EXPECT_EQ(g->Cells(2, 1), "");
    SendMessage(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_EQ(g->Cells(1, 1), "7");
    SendMessage(g->Handle(), WM_CHAR, WPARAM('5'), 1);
    SendMessage(GetFocus(), WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_EQ(g->Cells(1, 1), "5");
}

// With goTabs, Tab keeps the cell typed in its box and steps to the next
// cell, round to the next row; without it, Tab leaves the grid.
TEST_F(VclGrids, TabStepsTheCellsOfATabbingGrid)
{
    GridFixture f;
    TStringGrid* g = f.grid;
    auto* after = new TEdit(&f.form);
    after->SetParent(&f.form);
    after->SetBounds(0, 210, 100, 21);
    g->SetFixedCols(1);
    g->SetFixedRows(1);
    g->Options = g->Options | goEditing | goTabs;
    g->SetCol(1);
    g->SetRow(1);
    g->SetFocus();
    for (const char* text : {"3", "50", "10"}) {
        for (const char* c = text; *c; ++c)
            SendMessage(GetFocus(), WM_CHAR, WPARAM(*c), 1);
        SendMessage(GetFocus(), WM_KEYDOWN, VK_TAB, 1);
    }
    EXPECT_EQ(g->Cells(1, 1), "3");
    EXPECT_EQ(g->Cells(2, 1), "50");
    EXPECT_EQ(g->Cells(3, 1), "10");
    EXPECT_EQ(g->Col(), 4);
    EXPECT_EQ(GetFocus(), g->Handle());
    g->SetCol(9);
    SendMessage(g->Handle(), WM_KEYDOWN, VK_TAB, 1);
    EXPECT_EQ(g->Col(), 1);
    EXPECT_EQ(g->Row(), 2);

    g->Options = g->Options & ~goTabs;
    SendMessage(g->Handle(), WM_KEYDOWN, VK_TAB, 1);
    EXPECT_EQ(GetFocus(), after->Handle());
    EXPECT_EQ(g->Col(), 1);
}

TEST_F(VclGrids, CellsThatFillThemselvesLeaveTheSamePixels)
{
    struct Case {
        int cols, rows, fixed, line, scroll;
        int tallRow = -1, narrowCol = -1;
    };
    const Case cases[] = {
        {3, 4, 1, 1, 0},         {3, 4, 0, 0, 0},         {10, 30, 1, 1, 0},        {10, 30, 1, 1, 3},
        {10, 30, 0, 0, 2},       {10, 30, 2, 2, 1},       {10, 30, 1, 1, 0, 2, 3},  {10, 30, 1, 2, 2, 4, 4},
        {3, 4, 0, 1, 0, 3, 0},
    };
    auto paint = [](const Case& c, bool themselves) {
        TForm form(nullptr);
        auto* g = new TDrawGrid(&form);
        g->SetParent(&form);
        g->SetBounds(0, 0, 300, 200);
        g->ScrollBars = ssNone;
        g->DefaultDrawing = false;
        g->GridLineWidth = c.line;
        g->SetColCount(c.cols);
        g->SetRowCount(c.rows);
        g->SetFixedCols(c.fixed);
        g->SetFixedRows(c.fixed);
        g->SetDefaultColWidth(47);
        g->SetDefaultRowHeight(19);
        if (c.tallRow >= 0)
            g->SetRowHeights(c.tallRow, 40);
        if (c.narrowCol >= 0)
            g->SetColWidths(c.narrowCol, 0);
        g->SetColor(clNavy);
        g->CellsFillThemselves = themselves;
        g->OnDrawCell = [g](TObject*, int col, int row, RECT rect, TGridDrawState) {
            rect.right += 1;  // a cell may reach into the line after it
            HBRUSH brush = CreateSolidBrush(RGB(col * 20, row * 8, 90));
            FillRect(g->Canvas()->Handle(), &rect, brush);
            DeleteObject(brush);
        };
        form.Show();
        if (c.scroll) {
            g->SetTopRow(c.fixed + c.scroll);
            g->SetLeftCol(c.fixed + c.scroll);
        }
        g->Repaint();
        std::vector<COLORREF> pixels;
        HDC dc = GetDC(g->Handle());
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
                pixels.push_back(GetPixel(dc, x, y));
        ReleaseDC(g->Handle(), dc);
        return pixels;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cols << "x" << c.rows << " fixed " << c.fixed << " line " << c.line
                                        << " scroll " << c.scroll << " tall " << c.tallRow << " narrow "
                                        << c.narrowCol);
        const auto whole = paint(c, false);
        EXPECT_EQ(paint(c, true), whole);
        if (c.cols == 3)  // the grid's colour shows beside and below the cells
            EXPECT_GT(std::count(whole.begin(), whole.end(), ColorToRGB(clNavy)), 300 * 200 / 2);
    }
}

}  // namespace
