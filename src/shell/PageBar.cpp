// The frame's side of pages: the 页面 menu and its commands, the user pages
// in the menus, the page bar with its fourteen buttons and the page pop-up.
#include "shell/FrameBars.h"
#include "shell/MFrame.h"

#include "controls/ModalFlags.h"
#include "controls/SkinPaint.h"
#include "foundation/ChartHelpers.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "foundation/UserFolder.h"
#include "pages/MultiViewMain.h"
#include "pages/PageCatalogue.h"
#include "pages/PageMngr.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "controls/XPButton.h"
#include "controls/XPEdit.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

constexpr int kNumberedButtons = 13;
constexpr size_t kPageNameBytes = 28;
constexpr int kArrowWidthHorizontal = 18;
constexpr int kArrowHeightVertical = 24;
constexpr const char* kSystemPageMark = "..\\cfg\\ktpage";

bool FoldEqual(std::string_view a, std::string_view b) { return EqualsNoCase(a, b); }

bool FoldContains(std::string_view text, std::string_view part)
{
    if (part.size() > text.size())
        return false;
    for (size_t i = 0; i + part.size() <= text.size(); ++i)
        if (FoldEqual(text.substr(i, part.size()), part))
            return true;
    return false;
}

bool IsSystemPage(const char* path) { return FoldContains(path, kSystemPageMark); }

// Page-bar buttons in a column are narrower than tall.
bool VerticalButton(const RECT& r) { return r.right - r.left < r.bottom - r.top; }

// LineTo leaves out the end pixel, so callers pass a point one past the last pixel they want.
void SolidLine(HDC dc, int x0, int y0, int x1, int y1)
{
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

void PixelRow(HDC dc, int x0, int x1, int y, COLORREF c)
{
    for (int x = x0; x <= x1; ++x)
        SetPixel(dc, x, y, c);
}

void PixelColumn(HDC dc, int x, int y0, int y1, COLORREF c)
{
    for (int y = y0; y <= y1; ++y)
        SetPixel(dc, x, y, c);
}

}  // namespace

// Needs MenuView and N17 to exist already. N8 gets no handler, since BuildPageMenus fills it as a
// submenu; that method also needs the PopupMenu2 made here.
void TMFrame::BuildPageMenu()
{
    MenuPage = new TMenuItem(this);
    MenuPage->SetCaption(u8"页面(&P)"_gbk);
    MainMenu1->Items()->Insert(MenuView->MenuIndex() + 1, MenuPage);
    N10 = AddMenu(MenuPage, u8"新建页面(&N)");
    N12 = AddMenu(MenuPage, u8"保存页面(&S)");
    N19 = AddMenu(MenuPage, u8"另存页面(&E)");
    AddMenu(MenuPage, u8"-");
    N8 = AddMenu(MenuPage, u8"导入页面(&I)");
    N53 = AddMenu(MenuPage, u8"页面管理(&M)");
    AddMenu(MenuPage, u8"-");
    // The check item belongs with the page commands; its handler toggles it.
    MenuView->Remove(N17);
    // With AutoCheck on, a click would flip the mark as well as N17Click does, and the two would
    // cancel out.
    N17->AutoCheck = false;
    MenuPage->Add(N17);

    N10->OnClick = [this](TObject* s) { N10Click(s); };
    N12->OnClick = [this](TObject* s) { N12Click(s); };
    N19->OnClick = [this](TObject* s) { N19Click(s); };
    N53->OnClick = [this](TObject* s) { N53Click(s); };
    N17->OnClick = [this](TObject* s) { N17Click(s); };
    PopupMenu2 = new TPopupMenu(this);
}

// True means a message was shown and the caller must stop. ViewKind 0 marks a pane with no content
// yet. page_ is used unchecked, so callers test it first.
bool TMFrame::RefuseEmptyPane()
{
    for (int i = page_->Panes.GetSize() - 1; i >= 0; --i)
        if (page_->Panes.GetAt(i)->Attr.ViewKind == 0) {
            ShowBox(Handle(), u8"请先指定空白窗口的内容。  "_gbk, u8"提示", MB_ICONINFORMATION | MB_TOPMOST);
            return true;
        }
    return false;
}

// Tells whether the current page may be left. A page without a path brings up the question;
// answering yes while a pane is still empty gives false, so the user stays to fill it. No page at
// all gives true, so callers must still test page_.
bool TMFrame::LeaveUnsavedPage()
{
    if (!page_ || !page_->PagePath.empty())
        return true;
    if (ShowBox(Handle(), u8"是否保存当前页面？  "_gbk, u8"确认", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES)
        return true;
    if (RefuseEmptyPane())
        return false;
    page_->SavePage(SAVE_NORMAL);
    return true;
}

// Rebuilds the buttons and both menus from PageList. current is a page number counted from 1, 0
// for the default page, -1 to look it up from the recorded last path, or -2 for a new page. Tags
// carry the number back to OpenPageClick.
void TMFrame::BuildPageMenus(int current)
{
    for (TMenuItem* item : retiredPageItems)
        delete item;
    retiredPageItems.clear();
    for (TMenuItem* menu : {N8, PopupMenu2->Items()})
        while (menu->Count() > 0) {
            // A removed item is kept until the next rebuild, because this can run inside that
            // item's own OnClick (through OpenPageClick), and deleting it now would destroy the
            // handler while it is running.
            retiredPageItems.push_back(menu->Items(menu->Count() - 1));
            menu->Delete(menu->Count() - 1);
        }
    if (current == -1) {
        const std::string last = LastPagePath();
        current = 0;
        // "Default" has 7 characters and so stays at 0. A longer path found at index 3 gives
        // number 4.
        if (last.size() > 10)
            if (int i = FindPageByPath(last); i >= 0)
                current = i + 1;
    }
    auto addItem = [this](TMenuItem* parent, const char* caption, TNotifyEvent click, int tag, bool checked) {
        auto* item = new TMenuItem(this);
        item->SetCaption(caption);
        item->SetTag(tag);
        item->SetChecked(checked);
        item->OnClick = std::move(click);
        parent->Add(item);
    };
    addItem(PopupMenu2->Items(), u8"新建页面(&N)"_gbk.c_str(), [this](TObject* s) { N10Click(s); }, 0, false);
    addItem(PopupMenu2->Items(), u8"另存页面(&E)"_gbk.c_str(), [this](TObject* s) { N19Click(s); }, 0, false);
    addItem(PopupMenu2->Items(), "-", nullptr, 0, false);

    int used = 0;
    bool systemCurrent = false;
    // An entry with an empty path is skipped but still uses up its number. With a system page at
    // 0, an empty entry at 1 and a user page at 2, the first button gets tag 1 and the menu items
    // tag 3.
    for (int i = 0; i < PageCount; ++i) {
        const CPageData& entry = PageList[i];
        if (!entry.path[0])
            continue;
        const int number = i + 1;
        // Once the 13 buttons are taken, further system pages fall through to the menus like user
        // pages.
        if (used < kNumberedButtons && IsSystemPage(entry.path)) {
            TFrameToolButton* b = PageButtons[1 + used++];
            b->SetCaption(entry.name);
            b->SetTag(number);
            b->SetVisible(true);
            b->SetDown(number == current);
            systemCurrent = systemCurrent || number == current;
            b->Invalidate();
            continue;
        }
        const bool checked = number == current;
        auto open = [this](TObject* s) { OpenPageClick(s); };
        addItem(N8, entry.name, open, number, checked);
        addItem(PopupMenu2->Items(), entry.name, open, number, checked);
        // A page in the menus replaces currentPageName. While a page with a button is shown the
        // earlier name stays, and PageOther offers the way back to it.
        if (checked) {
            // Cut before a double-byte character that does not fit whole.
            const std::string name = CutGbk(std::string_view(entry.name, strnlen(entry.name, sizeof entry.name)),
                                            kPageNameBytes);
            std::memset(currentPageName, 0, sizeof currentPageName);
            std::memcpy(currentPageName, name.data(), name.size());
            Panel3->Repaint();
        }
    }
    for (int i = 1 + used; i <= kNumberedButtons; ++i) {
        // Page numbers are never negative, so a tag of -1 keeps a spare button from matching in
        // OpenPageClick.
        PageButtons[i]->SetTag(-1);
        PageButtons[i]->SetDown(false);
        PageButtons[i]->SetVisible(false);
    }
    if (!systemCurrent)
        PageOther->SetCaption(current == -2 ? u8"我的页面"_gbk : std::string(currentPageName));
    PageOther->SetDown(!systemCurrent);
    // Tag 1 says that PageOther stands for the page now shown, 0 that a numbered button does;
    // SysPageClick chooses between menu and page by it.
    PageOther->SetTag(systemCurrent ? 0 : 1);
    PageBar->ArrangeButtons();
    PageBar->Repaint();
}

// Opens the page whose number is in the sender's tag. A null sender stands for wizardPageChoice,
// an index from 0, so 4 becomes number 5 and PageList[4].
void TMFrame::OpenPageClick(TObject* Sender)
{
    auto* button = dynamic_cast<TToolButton*>(Sender);
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    int number = 0;
    if (button || item)
        number = static_cast<int>(button ? button->Tag() : item->Tag());
    else if (!Sender && wizardPageChoice < 0)
        return;  // the wizard chose no page
    else if (!Sender)
        number = wizardPageChoice + 1;
    if (number < 0 || number > PageCount || !page_)
        return;
    const char* path = number > 0 ? PageList[number - 1].path : "";

    if (number > 0 && FoldEqual(page_->PagePath, path)) {
        // The shown system page is put back as it is stored.
        if (FoldEqual(std::string_view(path).substr(0, 12), std::string_view(kSystemPageMark).substr(0, 12)))
            page_->OpenPage(path, PAGE_OPEN);
        if (!Sender)
            return;
        if (!button) {
            PageOther->SetDown(true);
            PageOther->SetTag(1);
        } else if (!button->Down()) {
            button->SetDown(true);
            PageOther->SetTag(PageOther->Down() ? 1 : 0);
        }
        return;
    }
    if (number == 0 && FoldEqual(page_->PagePath, "Default")) {
        PageOther->SetDown(true);
        PageOther->SetTag(1);
        return;
    }
    // Asked before the buttons are marked anew, so staying on the page leaves their marks alone.
    if (!LeaveUnsavedPage())
        return;

    bool matched = false;
    for (int i = 1; i <= kNumberedButtons; ++i) {
        const bool mine = PageButtons[i]->Tag() == number;
        if (mine)
            PageButtons[i]->SetDown(true);
        matched = matched || mine;
    }
    for (int i = 1; i <= kNumberedButtons; ++i)
        if (PageButtons[i]->Tag() != number)
            PageButtons[i]->SetDown(false);
    PageOther->SetDown(!matched);
    PageOther->SetTag(matched ? 0 : 1);
    PageBar->Repaint();

    if (number == 0) {
        page_->OpenPage(nullptr, PAGE_DEFAULT);
        BuildPageMenus(0);
        WriteLastPagePath("Default");
    } else if (!FileAccess(path, 4)) {
        for (int i = N8->Count() - 1; i >= 0; --i)
            if (N8->Items(i)->Tag() == number)
                N8->Delete(i);
        LoadPageIndex();
        ShowBox(Handle(), u8"指定的页面不存在。  "_gbk, u8"提示", MB_ICONERROR);
        return;
    } else {
        const std::string opened = path;  // the catalogue may be rebuilt under us
        page_->OpenPage(opened.c_str(), PAGE_OPEN);
        BuildPageMenus(number);
        WriteLastPagePath(page_->PagePath);
    }
    bool anyDown = false;
    for (int i = 1; i <= kNumberedButtons; ++i)
        anyDown = anyDown || PageButtons[i]->Down();
    if (!anyDown)
        PageOther->SetCaption(currentPageName);
    PageOther->Repaint();
}

// The numbered buttons open their page directly. On PageOther the arrow opens the page menu, and
// the rest goes back to the user page it names.
void TMFrame::SysPageClick(TObject* Sender)
{
    auto* button = dynamic_cast<TFrameToolButton*>(Sender);
    if (!button)
        return;
    if (button != PageOther) {
        OpenPageClick(button);
        return;
    }
    // The cursor is turned into PageBar coordinates, which Left and Top also use. For a horizontal
    // button from 100 to 180 the arrow covers x 162 to 179.
    POINT cursor{};
    GetCursorPos(&cursor);
    cursor = PageBar->ScreenToClient(cursor);
    const RECT r{button->Left(), button->Top(), button->Left() + button->Width(), button->Top() + button->Height()};
    const bool vertical = VerticalButton(r);
    const bool onArrow = vertical ? cursor.y >= r.bottom - kArrowHeightVertical && cursor.y < r.bottom
                                  : cursor.x >= r.right - kArrowWidthHorizontal && cursor.x < r.right;
    // With tag 1 the named page is already on show, and the caption of a new page is no catalogue
    // name, so then the whole button opens the menu.
    if (onArrow || PageOther->Tag() == 1 || PageOther->Caption() == u8"我的页面"_gbk) {
        HMENU menu = CreatePopupMenu();
        // Ids start at 1 because TrackPopupMenu returns 0 when the menu is dismissed;
        // ClickMenuItemById must get the same base to find the item again.
        BuildPopupFromMenu(menu, PopupMenu2->Items(), 1);
        const POINT at = vertical ? PageBar->ClientToScreen(POINT{r.left + PageBar->Width(), r.top})
                                  : PageBar->ClientToScreen(POINT{r.left, r.bottom});
        const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN, at.x, at.y, 0, Handle(), nullptr);
        DestroyMenu(menu);
        if (chosen > 0) {
            ClickMenuItemById(PopupMenu2->Items(), chosen, 1);
            return;
        }
        PageOther->SetDown(PageOther->Tag() == 1);
        PageBar->Repaint();
        return;
    }
    for (int i = 0; i < PageCount; ++i)
        // The caption holds at most 28 bytes of the name.
        if (!IsSystemPage(PageList[i].path) &&
            FoldEqual(std::string_view(PageList[i].name, strnlen(PageList[i].name, kPageNameBytes)),
                      PageOther->Caption())) {
            // The page is found by name, so of two with the same name the earlier is opened. A
            // null sender makes OpenPageClick read the index from here.
            wizardPageChoice = i;
            OpenPageClick(nullptr);
            return;
        }
}

void TMFrame::N10Click(TObject*)
{
    if (!LeaveUnsavedPage())
        return;
    TMultiViewMain* old = page_;
    // page_ is switched before the old page closes, so code reached through WM_CLOSE does not find
    // the old one there. SendMessage returns once the close is handled, and then the object can
    // go.
    page_ = new TMultiViewMain(this, PAGE_NEW, nullptr);
    page_->FormCreate();
    page_->FormResize();
    if (old) {
        SendMessage(old->Handle(), WM_CLOSE, 0, 0);
        delete old;
    }
    BuildPageMenus(-2);
}

void TMFrame::N12Click(TObject*)
{
    if (!page_ || RefuseEmptyPane())
        return;
    const std::string& path = page_->PagePath;
    // The default page goes by a bare word or by its file path; either way it is saved as another
    // page.
    const bool asNew = path == "Default" || FoldEqual(path, "..\\Cfg\\Default.ppg");
    page_->SavePage(asNew ? SAVE_AS : SAVE_NORMAL);
}

void TMFrame::N19Click(TObject*)
{
    if (!page_ || RefuseEmptyPane())
        return;
    page_->SavePage(SAVE_AS);
}

void TMFrame::N53Click(TObject*)
{
    TPageMngr dialog(this);
    dialog.SetManaging(page_ ? page_->PagePath.substr(0, 259).c_str() : "");
    dialog.Button1->SetLeft(144);
    dialog.Button1->ModalResult = mrNone;
    {
        ModalScope modal(true);
        if (TMultiViewMain::PageManagerHook)
            TMultiViewMain::PageManagerHook(dialog);
        else
            dialog.ShowModal();
    }
    if (!dialog.Changed)
        return;
    SavePageIndex();
    // The dialog may have moved pages to other numbers, so the current one is looked up again by
    // path.
    BuildPageMenus(-1);
}

void TMFrame::N17Click(TObject*)
{
    N17->SetChecked(!N17->Checked());
    ConfigureMgr::Instance()->WriteInt(4, "Parameter", "AutoSavePage", N17->Checked() ? 1 : 0);
}

void TMFrame::ToolButton4Click(TObject*)
{
    if (!LeaveUnsavedPage() || !page_)
        return;
    std::string path = LastPagePath();
    if (path.empty())
        path = SystemPagePath(0);
    // Mode 1: the page being left is not saved again.
    page_->OpenPage(path.c_str(), PAGE_NEW);
    // Recorded, so that the bar below marks the page now shown.
    WriteLastPagePath(page_->PagePath);
    BuildPageMenus(-1);
}

// ---- painting ------------------------------------------------------------------------

void TMFrame::DrawVerticalText(HDC dc, const char* text, int length, const RECT& r)
{
    // In a column one Chinese character wide such characters stand one below another, while two
    // digits may share a line. length is an upper limit: a NUL ends the text sooner, and a
    // negative length counts as 0.
    const std::string_view all(text, strnlen(text, static_cast<size_t>(std::max(length, 0))));
    int x = r.left, y = r.top;
    bool lineEmpty = true;
    size_t at = 0;
    for (int count = 0; at < all.size() && count < 64; ++count) {
        // A GBK character is two bytes when its first byte is above 0x80.
        const size_t bytes = static_cast<unsigned char>(all[at]) > 0x80 && at + 1 < all.size() ? 2 : 1;
        SIZE size{};
        GetTextExtentPoint32(dc, all.data() + at, static_cast<int>(bytes), &size);
        // lineEmpty lets a character wider than the column be drawn on a line of its own; without
        // it a row would be skipped first and leave a gap.
        if (x + size.cx > r.right && !lineEmpty) {
            x = r.left;
            y += size.cy;
            lineEmpty = true;
        }
        if (y + size.cy > r.bottom)
            return;
        TextOut(dc, x, y, all.data() + at, static_cast<int>(bytes));
        x += size.cx;
        lineEmpty = false;
        at += bytes;
    }
}

void TMFrame::DrawPageButton(HDC dc, TFrameToolButton* button, bool hot)
{
    const RECT r = button->ClientRect();
    const int L = r.left, T = r.top, R = r.right, B = r.bottom;
    const bool vertical = VerticalButton(r);
    // The bar's own blend shows round a tab and behind a normal button.
    RECT bar{0, -button->Top(), R, PageBar->Height() - button->Top()};
    // The rectangle is the whole bar height seen from the button: for Top 2 and a bar 26 high it
    // runs from -2 to 24, so the blend lines up with the bar's.
    SkinVerticalBlend(dc, bar, pageBarTop, pageBarBottom);
    if (!vertical) {
        if (hot)
            SkinVerticalBlend(dc, r, pageBarSelectedTop, pageBarSelectedBottom);
    } else {
        const COLORREF fill = hot ? pageBarSelectedBottom : pageBarNormalTop;
        HBRUSH brush = CreateSolidBrush(fill);
        // The pen has the fill colour, so Polygon shows no outline; the border is added afterwards
        // and leaves the right side open.
        HPEN none = CreatePen(PS_SOLID, 1, fill);
        HGDIOBJ ob = SelectObject(dc, brush), op = SelectObject(dc, none);
        const POINT tab[] = {{L + 4, T}, {R, T}, {R, B}, {L + 2, B - 11}, {L + 2, T + 2}};
        Polygon(dc, tab, 5);
        HPEN border = CreatePen(PS_SOLID, 1, ctrlBorder);
        SelectObject(dc, border);
        SolidLine(dc, L + 4, T, R, T);
        SetPixel(dc, L + 3, T + 1, ctrlBorder);
        SolidLine(dc, L + 2, T + 2, L + 2, B - 10);
        // A selected GDI object must not be deleted, so the dc's own come back first. op is from
        // the first pen selection and so serves for both pens.
        SelectObject(dc, ob);
        SelectObject(dc, op);
        DeleteObject(border);
        DeleteObject(none);
        DeleteObject(brush);
        DrawAntialiasedLine(dc, L + 2, B - 11, R + 1, B, ctrlBorder);
    }

    const COLORREF textColor = hot ? pageBarHotText : pageBarText;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, textColor);
    HGDIOBJ of = SelectObject(dc, button->Font()->Handle());
    std::string caption = button->Caption().substr(0, 61);
    SIZE one{};
    // One double-byte character gives the column width. With it 14 wide and a button 24 wide, the
    // column runs from L + 7 to L + 21.
    GetTextExtentPoint32(dc, u8"沪"_gbk.c_str(), 2, &one);
    const int columnLeft = L + ((R - L - one.cx - 2) / 2) + 3;
    const int columnRight = columnLeft + one.cx;
    if (button == PageOther && !vertical) {
        caption += ' ';
        // The box ends at R - 14 and the arrow begins at R - 13, so a long caption stops short of
        // it.
        RECT box{L, T, R - kArrowWidthHorizontal + 4, B};
        DrawText(dc, caption.c_str(), -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
        const int m = (T + B) / 2 + 1, c = R - 10;
        // Rows of 7, 5, 3 and 1 pixels make a triangle pointing down, to where the menu opens.
        PixelRow(dc, c - 3, c + 3, m - 2, textColor);
        PixelRow(dc, c - 2, c + 2, m - 1, textColor);
        PixelRow(dc, c - 1, c + 1, m, textColor);
        SetPixel(dc, c, m + 1, textColor);
    } else if (button == PageOther) {
        DrawVerticalText(dc, caption.c_str(), static_cast<int>(caption.size()),
                         RECT{columnLeft, T + 10, columnRight, B - 19});
        const int x = (columnLeft + columnRight + 1) / 2, b = B - 19;
        // The same triangle turned to point right, as the menu of a vertical bar opens beside it.
        PixelColumn(dc, x - 2, b - 1, b + 5, textColor);
        PixelColumn(dc, x - 1, b, b + 4, textColor);
        PixelColumn(dc, x, b + 1, b + 3, textColor);
        SetPixel(dc, x + 1, b + 2, textColor);
    } else if (!vertical) {
        RECT box = r;
        DrawText(dc, caption.c_str(), -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    } else {
        DrawVerticalText(dc, caption.c_str(), static_cast<int>(caption.size()),
                         RECT{columnLeft, T + 14, columnRight, B - 11});
    }
    SelectObject(dc, of);
}

void TMFrame::Panel3Draw(HDC dc, const RECT& r)
{
    SkinFill(dc, r, ColorTable[53]);
    HFONT font = CreateFont(14, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
    HGDIOBJ of = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorTable[51]);
    // TextOut takes a length, so strnlen stops at the name's end or after 28 bytes, whichever
    // comes first.
    TextOut(dc, 2, -1, currentPageName, static_cast<int>(strnlen(currentPageName, kPageNameBytes)));
    SelectObject(dc, of);
    DeleteObject(font);
}

void TMFrame::Panel3Click(TObject*)
{
    const POINT at = Panel3->ClientToScreen(POINT{Panel3->Width(), 0});
    PopupMenu2->Popup(at.x, at.y);
}
