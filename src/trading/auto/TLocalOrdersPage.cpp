/*
 * Lists the engine's localOrderRows and lets the user delete them one by one or all together. A
 * row's Data holds an order number, and the same number is used to delete the order and to find
 * its instrument. The list is painted entirely by DrawItem, which also draws the "删除" link in the
 * last column, and ListMouseDown turns a click in that column into a call of DeleteRow. After a
 * single deletion the rows are loaded again with the view kept near its old place.
 */
#include "trading/auto/TLocalOrdersPage.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPListView.h"
#include "platform/Gdi.h"
#include "trading/engine/CTradeEngine.h"
#include "trading/engine/PanelRowItems.h"

#include <algorithm>

namespace {

// These are positions in the constructor's column table; moving a column there means changing them
// here, since painting, sizing and click handling depend on them.
constexpr int kConditionColumn = 3, kActionColumn = 4;
constexpr int kConditionMax = 360, kScrollRoom = 20;
constexpr int kMargin = 6;
constexpr COLORREF kLinkBlue = RGB(0, 0, 255), kOddRow = RGB(245, 245, 245);
// The ids start at 1 because TrackPopupMenu returns 0 when the menu is dismissed.
enum : UINT { kCmdDelete = 1, kCmdDeleteAll = 2 };

// Zero stands for no order, so a null item and a row without a number are treated alike by the
// callers.
intptr_t NumberOf(const TListItem* item)
{
    return item ? reinterpret_cast<intptr_t>(item->Data) : 0;
}

// One underlined character of the "删除" link.
void LinkChar(HDC dc, int x, int y, const char8_t* text)
{
    // The text starts with an ampersand, which DrawText takes as a prefix mark and does not print.
    // The width is therefore measured from the second byte on, and the line drawn below is exactly
    // as wide as the visible character.
    const std::string gbk = GbkLiteral(text);
    RECT r{x, y, x + 40, y + 20};
    DrawText(dc, gbk.c_str(), int(gbk.size()), &r, DT_SINGLELINE | DT_NOCLIP);
    SIZE size{};
    GetTextExtentPoint32(dc, gbk.c_str() + 1, int(gbk.size()) - 1, &size);
    HPEN pen = CreatePen(PS_SOLID, 1, GetTextColor(dc));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x, y + size.cy, nullptr);
    LineTo(dc, x + size.cx, y + size.cy);
    // The pen must leave the device context before it is deleted, as GDI does not allow a selected
    // pen to be destroyed.
    SelectObject(dc, old);
    DeleteObject(pen);
}

} // namespace

TLocalOrdersPage::TLocalOrdersPage(TWinControl* page, CTradeEngine& engine) : engine_(engine)
{
    XPListView5 = Make<TXPListView>(page, 8, 26, 560, 202);
    XPListView5->ViewStyle = vsReport;
    XPListView5->RowSelect = true;
    XPListView5->HideSelection = false;
    XPListView5->ReadOnly = true;
    // The trading lists' one-pixel images: rows of 20 pixels.
    ImageList3 = new TImageList(XPListView5);
    ImageList3->SetSize(1, 19);
    XPListView5->SmallImages = ImageList3;
    // 商品 is as wide as the trading lists' code column: at the list's default
    // width our font cuts a futures code ("cu24...").
    const struct { const char8_t* title; int width; } columns[] = {
        {u8"类型", 66}, {u8"商品", 64}, {u8"数量", 37}, {u8"触发条件", 284}, {u8"操作", 48}};
    for (const auto& c : columns) {
        TListColumn* column = XPListView5->Columns()->Add();
        column->Caption = GbkLiteral(c.title);
        column->Width = c.width;
    }
    XPListView5->Columns()->Items(kActionColumn)->Alignment = taCenter;
    XPButton51 = Make<TXPButton>(page, 8, 228, 75, 24, u8"全部删除");

    XPListView5->OnCustomDrawItem = [this](TCustomListView* list, TListItem* item, TCustomDrawState state, bool& d) {
        DrawItem(list, item, state, d);
    };
    XPListView5->OnMouseDown = Bind(this, &TLocalOrdersPage::ListMouseDown);
    XPListView5->OnSelectItem = Bind(this, &TLocalOrdersPage::SelectItem);
    XPButton51->OnClick = Bind(this, &TLocalOrdersPage::DeleteAllClick);
}

void TLocalOrdersPage::Fill()
{
    ShowPanelRows(XPListView5->Items(), engine_.localOrderRows);
}

void TLocalOrdersPage::Layout(int w, int h)
{
    const bool wide = w >= 842; // the notice above fits on one line
    // The lower edge is the same in both cases: with h = 300 the list covers 26 to 266 when wide
    // and 38 to 266 when narrow, and the button starts at 270.
    XPListView5->SetBounds(8, wide ? 26 : 38, std::max(0, w - 16), std::max(0, h - 72 + (wide ? 12 : 0)));
    // 触发条件 takes the room the other columns and the scroll bar leave, up to
    // what a stop entry's three prices need.
    TListColumns* columns = XPListView5->Columns();
    int others = kScrollRoom;
    for (int i = 0; i < columns->Count(); ++i)
        others += i == kConditionColumn ? 0 : columns->Items(i)->Width;
    // With the constructor's widths the other columns and the scroll room take 66 + 64 + 37 + 48 +
    // 20 = 235. A list 560 wide leaves 325 for this column; one 884 wide would leave 649 and is
    // held at 360.
    columns->Items(kConditionColumn)->Width = std::max(0, std::min(kConditionMax, XPListView5->Width() - others));
    XPButton51->SetBounds(8, h - 30, XPButton51->Width(), XPButton51->Height());
    XPListView5->Show();
    XPButton51->Show();
}

// Paints the whole row itself, so anything the control would normally draw, such as selection
// colours and the focus frame, has to be done here. A row with an empty caption is a separator: it
// gets a background and no text, and never looks selected.
void TLocalOrdersPage::DrawItem(TCustomListView* list, TListItem* item, TCustomDrawState state, bool& defaultDraw)
{
    defaultDraw = false;
    TCanvas* canvas = list->Canvas();
    HDC dc = canvas->Handle();
    const int index = list->Items()->IndexOf(item);
    const bool focused = list->Focused();
    const bool separator = item->Caption().empty();
    const bool selected = state.Contains(cdsSelected) && !separator;
    RECT row = list->SubItemRect(index, 0);
    row.right = list->SubItemRect(index, list->Columns()->Count() - 1).right;
    const COLORREF back = selected ? GetSysColor(focused ? COLOR_HIGHLIGHT : COLOR_BTNFACE)
                                   : (index % 2 == 0 ? RGB(255, 255, 255) : kOddRow);
    HBRUSH brush = CreateSolidBrush(back);
    FillRect(dc, &row, brush);
    DeleteObject(brush);
    if (separator)
        return;
    const COLORREF text = selected ? GetSysColor(focused ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT)
                                   : ColorToRGB(list->Font()->Color());
    HGDIOBJ oldFont = SelectObject(dc, list->Font()->Handle());
    SetBkMode(dc, TRANSPARENT);
    for (int col = 0; col < list->Columns()->Count(); ++col) {
        RECT cell = list->SubItemRect(index, col);
        // The caption is column 0 and the sub-items start at column 1, hence col - 1; a missing
        // sub-item is drawn as empty text.
        const std::string s = col == 0 ? item->Caption()
                                       : (col - 1 < item->SubItems()->Count() ? item->SubItems()->Strings(col - 1) : "");
        const bool action = col == kActionColumn;
        SetTextColor(dc, action && !(selected && focused) ? kLinkBlue : text);
        // A "-" in the action column is the sign for a deletable row and is replaced by the two
        // link characters, 12 pixels apart.
        if (action && s == "-") {
            LinkChar(dc, cell.left + kMargin, cell.top + 4, u8"&删");
            LinkChar(dc, cell.left + kMargin + 12, cell.top + 4, u8"&除");
            continue;
        }
        // The first column keeps room for the small image that sets the row height.
        if (col == 0 && list->SmallImages)
            cell.left += list->SmallImages->Width();
        RECT inner{cell.left + kMargin, cell.top, cell.right - kMargin, cell.bottom};
        const TAlignment align = list->Columns()->Items(col)->Alignment;
        // DT_NOPREFIX prints an ampersand in the data as it is, unlike LinkChar, which relies on
        // the prefix.
        const UINT how = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX |
                         (align == taCenter ? DT_CENTER : align == taRightJustify ? DT_RIGHT : DT_LEFT);
        DrawText(dc, s.c_str(), int(s.size()), &inner, how);
    }
    SelectObject(dc, oldFont);
    if (state.Contains(cdsFocused))
        canvas->DrawFocusRect(list->SubItemRect(index, 0));
}

void TLocalOrdersPage::DeleteRow(TListItem* item)
{
    const intptr_t number = NumberOf(item);
    // Accepts the nine-digit numbers that start with 1, 2 or 3; a separator's 0 or a number such
    // as 400000000 leaves everything unchanged.
    if (number < 100000000 || number > 399999999)
        return;
    engine_.DeleteLocalOrder(number);
    RefillKeepingBottomRow();
}

// The row that was at the bottom of the view stays in sight after a refill.
void TLocalOrdersPage::RefillKeepingBottomRow()
{
    // Position and page size are read before Fill replaces the rows. With row 10 on top and 8 rows
    // visible the target is 17; if just 15 rows remain, it is cut to the last one, 14.
    TListItems* items = XPListView5->Items();
    const int top = XPListView5->TopItem() ? items->IndexOf(XPListView5->TopItem()) : 0;
    const int bottom = std::max(0, top + XPListView5->VisibleRowCount() - 1);
    Fill();
    if (items->Count() > 0)
        XPListView5->EnsureVisible(std::min(bottom, items->Count() - 1));
}

void TLocalOrdersPage::ListMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y)
{
    TListItem* item = XPListView5->GetItemAt(x, y);
    if (button == mbRight) {
        // The list's own menu never shows; ours only on the selected row.
        if (!item || !item->Selected() || NumberOf(item) == 0)
            return;
        HMENU menu = CreatePopupMenu();
        AppendMenu(menu, MF_STRING, kCmdDelete, u8"删除    (&D)"_gbk.c_str());
        AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenu(menu, MF_STRING, kCmdDeleteAll, u8"全部删除(&A)"_gbk.c_str());
        const POINT at = XPListView5->ClientToScreen(POINT{x, y});
        // TPM_RETURNCMD makes the call wait and return the chosen id instead of posting a command
        // message to the list.
        const UINT chosen = UINT(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_VCENTERALIGN, at.x, at.y, 0,
                                                XPListView5->Handle(), nullptr));
        DestroyMenu(menu);
        // The menu runs its own message loop, so the selected row is asked for again instead of
        // using the item found before the menu opened.
        if (chosen == kCmdDelete)
            DeleteRow(XPListView5->Selected());
        else if (chosen == kCmdDeleteAll)
            DeleteAllClick(nullptr);
        return;
    }
    // The header cell gives the horizontal extent of the link column even when the list is
    // scrolled sideways; the whole cell width counts as the link, the right edge excluded.
    const RECT link = XPListView5->HeaderItemRect(kActionColumn);
    if (button != mbLeft || !item || x < link.left || x >= link.right)
        return;
    DeleteRow(item);
}

void TLocalOrdersPage::SelectItem(TObject*, TListItem* item, bool selected)
{
    if (!selected || !engine_.settings.SyncContract || !showInstrument)
        return;
    // Runs only for a row being selected, with the contract sync setting on and a receiver
    // attached. A row without an instrument gives an invalid pointer and leaves the pane alone.
    const STKPTR instrument = engine_.LocalOrderInstrument(NumberOf(item));
    if (instrument.IsValid())
        showInstrument(instrument);
}

void TLocalOrdersPage::DeleteAllClick(TObject*)
{
    engine_.DeleteAllLocalOrders();
    XPListView5->Items()->Clear();
}
