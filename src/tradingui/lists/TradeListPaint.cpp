// Rows of the three lists painted whole by their custom-draw handler:
// alternating backgrounds, the selection and the cell colours.
#include "tradingui/lists/TTradeLists.h"

#include "controls/XPListView.h"

namespace {

constexpr COLORREF kEvenRow = RGB(255, 255, 255), kOddRow = RGB(245, 245, 245);
constexpr int kCellInset = 6;

// The brush lives for one call; without the delete each painted cell would leak a GDI object.
void Fill(HDC dc, const RECT& r, COLORREF color)
{
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

} // namespace

// kPanelDefaultColor means that the cell has no colour of its own, and DrawItem then keeps the
// row's text colour.
COLORREF TTradeLists::CellColor(TXPListView* view, int column, const std::string& text) const
{
    if (view == XPListView3)
        return PositionCellColor(column, text);
    // The trade list's "买卖" and "订转" stand where the order list has them.
    if (column == kOrderSide || column == kOrderOffset)
        return OrderCellColor(column, text);
    return kPanelDefaultColor;
}

// Turns the default drawing off and paints background, cells and focus frame itself. A selected
// row takes the highlight colours while the list has the focus and the button face colour
// otherwise.
void TTradeLists::DrawItem(TXPListView* view, TListItem* item, bool& defaultDraw)
{
    defaultDraw = false;
    HDC dc = view->Canvas()->Handle();
    const int index = item->Index();
    const bool focused = view->Focused();
    const bool selected = item->Selected();
    const COLORREF back = selected ? GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE)
                                   : (index % 2 == 0 ? kEvenRow : kOddRow);
    const COLORREF text = selected ? GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT)
                                   : ColorToRGB(view->Font()->Color());
    const RECT row = item->DisplayRect();
    // The whole row is filled first, so the area outside the columns gets the row's background as
    // well.
    Fill(dc, row, back);

    HGDIOBJ oldFont = SelectObject(dc, view->Font()->Handle());
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor = GetTextColor(dc);
    // The first column's text starts after the image space: with 16 pixel images and the inset of
    // 6 it begins 22 pixels from the cell's left edge.
    const int imageWidth = view->SmallImages ? view->SmallImages->Width() : 0;
    TListColumns* columns = view->Columns();
    for (int c = 0; c < columns->Count(); ++c) {
        RECT cell = view->SubItemRect(index, c);
        // Columns without width have nothing to draw.
        if (cell.right <= cell.left)
            continue;
        Fill(dc, cell, back);
        // Column 0 shows the caption and column c the subitem c - 1. A row with 3 subitems has no
        // text for column 4, which then draws this empty string instead of reading past the end.
        static const std::string kNone;
        const std::string& s = c == 0                              ? item->Caption()
                               : c - 1 < item->SubItems()->Count() ? item->SubItems()->Strings(c - 1)
                                                                   : kNone;
        RECT r = c == 0 ? RECT{cell.left + imageWidth + kCellInset, cell.top, cell.right - kCellInset, cell.bottom}
                        : RECT{cell.left + kCellInset, cell.top, cell.right - kCellInset, cell.bottom};
        COLORREF color = text;
        // Only the focused selection drops the cell colours, so its text stays in the highlight
        // text colour; a selected row in an unfocused list keeps them.
        if (!(selected && focused))
            if (const COLORREF own = CellColor(view, c, s); own != kPanelDefaultColor)
                color = own;
        SetTextColor(dc, color);
        const TAlignment a = columns->Items(c)->Alignment;
        const UINT align = a == taRightJustify ? DT_RIGHT : a == taCenter ? DT_CENTER : DT_LEFT;
        DrawText(dc, s.c_str(), int(s.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | align);
    }
    if (item->Focused())
        DrawFocusRect(dc, &row);
    // The device context belongs to the view's canvas, so colour, mode and font are put back for
    // whatever draws on it next.
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
}
