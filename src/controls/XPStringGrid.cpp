/*
 * Paints a string grid in full: background, fixed bands, grid lines, cells and border. WndProc
 * offers each message to PaintsWholeWindow, which gets OnPaint as its painter, and passes on to
 * the base grid what that does not take. OnPaint first measures how many scrolled rows and columns
 * it needs, and the bands, lines and cells then share those limits. They must all add up sizes
 * alike: a scrolled row or column takes one pixel more than its size, for its line, and a fixed
 * one does not.
 */
#include "controls/XPStringGrid.h"

void TXPStringGrid::WndProc(TMessage& m)
{
    if (!PaintsWholeWindow(this, m, [this](HDC dc) { OnPaint(dc); }))
        TStringGrid::WndProc(m);
}

void TXPStringGrid::OnPaint(HDC dc)
{
    int cw = ClientWidth(), ch = ClientHeight();
    SkinFill(dc, RECT{0, 0, cw, ch}, ColorToRGB(Color()));
    // The used area: fixed rows and columns, then whole visible ones with their lines.
    int fixedH = 0, fixedW = 0;
    for (int r = 0; r < FixedRows(); ++r)
        fixedH += RowHeights(r);
    for (int c = 0; c < FixedCols(); ++c)
        fixedW += ColWidths(c);
    int lastRow = TopRow(), lastCol = LeftCol();
    int usedH = fixedH, usedW = fixedW;
    // Stops after the first row that reaches the client's bottom, so a row cut off there is still
    // drawn. With ch 100, a fixed row of 20 and rows of 18, usedH goes 20, 39, 58, 77, 96, 115:
    // five rows, and lastRow is one past the fifth.
    for (; lastRow < RowCount() && usedH < ch; ++lastRow)
        usedH += RowHeights(lastRow) + 1;
    for (; lastCol < ColCount() && usedW < cw; ++lastCol)
        usedW += ColWidths(lastCol) + 1;
    COLORREF fixed = ColorToRGB(FixedColor);
    if (FixedRows() > 0)
        SkinFill(dc, RECT{0, 0, usedW, fixedH}, fixed);
    if (FixedCols() > 0)
        SkinFill(dc, RECT{0, 0, fixedW, usedH}, fixed);

    HPEN pen = CreatePen(PS_SOLID, 1, 0xC0C0C0);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // LineTo leaves out its end point, so the + 1 is what paints column usedW, where the last
    // vertical line stands.
    auto hline = [&](int y) { MoveToEx(dc, 0, y, nullptr); LineTo(dc, usedW + 1, y); };
    auto vline = [&](int x) { MoveToEx(dc, x, 0, nullptr); LineTo(dc, x, usedH); };
    int y = 0;
    for (int r = 0; r < FixedRows(); ++r)
        hline(y += RowHeights(r));
    for (int r = TopRow(); r < lastRow; ++r)
        hline(y += RowHeights(r) + 1);
    int x = 0;
    for (int c = 0; c < FixedCols(); ++c)
        vline(x += ColWidths(c));
    for (int c = LeftCol(); c < lastCol; ++c)
        vline(x += ColWidths(c) + 1);
    SelectObject(dc, oldPen);
    DeleteObject(pen);

    int saved = SaveDC(dc);
    SelectObject(dc, Font()->Handle());
    SetBkMode(dc, TRANSPARENT);
    COLORREF text = ColorToRGB(Font()->Color());
    auto rowCells = [&](int r, int top, bool scrolledRow) {
        int left = 0;
        auto cell = [&](int c, bool scrolledCol) {
            int w = ColWidths(c), h = RowHeights(r);
            bool current = scrolledRow && scrolledCol && r == Row() && ((Options & goRowSelect) || c == Col());
            if (current) {
                // The lines closing the row above and the column before lie on top and left, so
                // the fill starts one pixel in to keep them.
                SkinFill(dc, RECT{left + 1, top + 1, left + w + 1, top + h + 1}, GetSysColor(COLOR_HIGHLIGHT));
                SetTextColor(dc, RGB(255, 255, 255));
            } else {
                SetTextColor(dc, text);
            }
            AnsiString s = Cells(c, r);
            if (!s.empty()) {
                RECT tr{left + 3, top, left + w - 3, top + h};
                DrawText(dc, s.c_str(), static_cast<int>(s.size()), &tr, DT_SINGLELINE | DT_VCENTER);
            }
            left += scrolledCol ? w + 1 : w;
        };
        for (int c = 0; c < FixedCols(); ++c)
            cell(c, false);
        for (int c = LeftCol(); c < lastCol; ++c)
            cell(c, true);
    };
    int top = 0;
    for (int r = 0; r < FixedRows(); ++r) {
        rowCells(r, top, false);
        top += RowHeights(r);
    }
    for (int r = TopRow(); r < lastRow; ++r) {
        rowCells(r, top, true);
        top += RowHeights(r) + 1;
    }
    RestoreDC(dc, saved);
    HBRUSH border = CreateSolidBrush(kGridBorderColor);
    RECT all{0, 0, Width(), Height()};
    FrameRect(dc, &all, border);
    DeleteObject(border);
}
