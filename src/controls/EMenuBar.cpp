#include "controls/EMenuBar.h"

#include "controls/SkinPaint.h"

#include "foundation/ChartHelpers.h"
#include "foundation/ConfigureMgr.h"
#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "platform/Vcl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

int CurSkinLayout = 1;
int CurSkin = 1;

std::string SkinFolder()
{
    char path[64];
    std::snprintf(path, sizeof path, ".\\skin\\%i\\%i\\", CurSkinLayout, CurSkin);
    return path;
}

std::string SkinFile(const char* name) { return SkinFolder() + name; }

namespace {

// The caption-button zones of the right image reach down this far.
constexpr int kCaptionButtonZone = 16;
// Extra width of an item beyond its text.
constexpr int kItemPadding = 24;
constexpr int kItemTop = 2;

// The bar's items: visible top-level items with a caption.
bool ShownItem(const TMenuItem* item) { return item->Visible && !item->Caption().empty(); }

void FireClick(TMenuItem* item)
{
    if (item->OnClick)
        item->OnClick(item);
}

}  // namespace

EMenuBar::EMenuBar(TMainMenu* menu) : menu_(menu)
{
    rects_.reserve(32);
    std::strcpy(fontName, u8"宋体"_gbk.c_str());
    std::strcpy(captionFontName, u8"隶书"_gbk.c_str());
    CurSkinLayout = ConfigureMgr::Instance()->GetInt(6, "UI", "Layout", 1, false);
    CurSkin = ConfigureMgr::Instance()->GetInt(6, "UI", "Skin", 1, false);
    if (!FileAccess(SkinFile("skin.ini"), 0)) {
        CurSkinLayout = 0;
        CurSkin = 0;
    }
}

EMenuBar::~EMenuBar()
{
    if (background_)
        DeleteObject(background_);
}

void EMenuBar::SetCaption(const char* text)
{
    // At most 63 bytes, never ending in half a double-byte character.
    const std::string kept = CutGbk(text ? text : "", sizeof caption_ - 1);
    std::memset(caption_, 0, sizeof caption_);
    std::memcpy(caption_, kept.data(), kept.size());
    if (m_hWnd)
        Redraw();
}

HFONT EMenuBar::MakeItemFont() const
{
    return CreateFont(fontSize, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, fontName);
}

int EMenuBar::RightEdge() const { return m_clientWidth - SkinBitmapSize(rightImage).cx; }

HWND EMenuBar::Frame() const { return GetParent(GetParent(m_hWnd)); }

void EMenuBar::RecalcItemRects()
{
    hot_ = -1;
    const int margin = GetPrivateProfileInt("UI", "MenuBarMargin", 0, SkinFile("skin.ini").c_str());
    rects_.clear();
    HFONT font = MakeItemFont();
    HDC dc = ::GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    int x = margin;
    TMenuItem* root = menu_->Items();
    for (int i = 0; i < root->Count(); ++i) {
        TMenuItem* item = root->Items(i);
        if (!ShownItem(item))
            continue;
        char text[256] = {};
        std::strncpy(text, item->Caption().c_str(), sizeof text - 1);
        RECT r{0, 0, 0, 0};
        ::DrawText(dc, text, -1, &r, DT_CALCRECT | DT_SINGLELINE);
        const RECT item_rect{x, kItemTop, x + (r.right - r.left) + kItemPadding, m_clientHeight - kItemTop};
        rects_.push_back(item_rect);
        x = item_rect.right;
    }
    SelectObject(dc, old);
    ::ReleaseDC(nullptr, dc);
    DeleteObject(font);
    OnSize(m_clientWidth, m_clientHeight);
}

void EMenuBar::OnSize(int width, int height)
{
    fitting_ = 0;
    const int limit = width - SkinBitmapSize(rightImage).cx;
    for (RECT& r : rects_) {
        r.top = kItemTop;
        r.bottom = height - kItemTop;
        if (r.right < limit)
            ++fitting_;
    }
}

int EMenuBar::ItemFromPoint(int x, int y) const
{
    for (int i = 0; i < fitting_ && i < static_cast<int>(rects_.size()); ++i) {
        const RECT& r = rects_[static_cast<size_t>(i)];
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return i;
    }
    return -1;
}

int EMenuBar::MenuIndexFromPoint(int x, int y) const
{
    const int hit = ItemFromPoint(x, y);
    if (hit < 0)
        return -1;
    TMenuItem* root = menu_->Items();
    int shown = 0;
    for (int i = 0; i < root->Count(); ++i) {
        if (!ShownItem(root->Items(i)))
            continue;
        if (shown++ == hit)
            return i;
    }
    return -1;
}

LRESULT EMenuBar::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
    switch (msg) {
    case WM_SIZE:
        OnSize(static_cast<short>(LOWORD(static_cast<uintptr_t>(lParam))), HIWORD(static_cast<uintptr_t>(lParam)));
        return DefWindowProc(msg, wParam, lParam);
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(m_hWnd, &ps);
        Paint(dc);
        EndPaint(m_hWnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEMOVE:
        MouseMove(wParam, x, y);
        return 0;
    case WM_LBUTTONDOWN:
        Press(x, y);
        return 0;
    case WM_LBUTTONUP:
        if (GetCapture() == m_hWnd)
            ReleaseCapture();
        return 0;
    case WM_LBUTTONDBLCLK:
        DoubleClick(x, y);
        return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        return 0;
    case WM_MOUSELEAVE:
        MouseLeave();
        return 0;
    default:
        return EWnd::WindowProc(msg, wParam, lParam);
    }
}

void EMenuBar::InvalidateItem(int index)
{
    if (index >= 0 && index < static_cast<int>(rects_.size()))
        InvalidateRect(m_hWnd, &rects_[static_cast<size_t>(index)], FALSE);
}

void EMenuBar::SetHot(int index)
{
    InvalidateItem(hot_);
    hot_ = index;
    InvalidateItem(hot_);
    UpdateWindow(m_hWnd);
}

void EMenuBar::MouseMove(WPARAM keys, int x, int y)
{
    if (!tracking_) {
        TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, HOVER_DEFAULT};
        TrackMouseEvent(&tme);
        tracking_ = true;
    }
    const int i = ItemFromPoint(x, y);
    if (i != hot_)
        SetHot(i);
    HWND frame = Frame();
    if ((keys & MK_LBUTTON) && GetCapture() == m_hWnd && frame && !IsZoomed(frame)) {
        RECT r;
        GetWindowRect(frame, &r);
        SetWindowPos(frame, nullptr, r.left + x - dragOrigin_.x, r.top + y - dragOrigin_.y, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
    }
}

void EMenuBar::MouseLeave()
{
    if (!tracking_)
        return;
    tracking_ = false;
    if (hot_ != -1)
        SetHot(-1);
}

void EMenuBar::Press(int x, int y)
{
    if (x >= RightEdge() + 6) {
        PressCaptionArea(x, y);
        return;
    }
    const int i = ItemFromPoint(x, y);
    if (i == -1) {
        SetCapture(m_hWnd);
        dragOrigin_ = POINT{x, y};
        return;
    }
    OpenMenus(i, 0);
}

void EMenuBar::OpenMenus(int i, UINT flags)
{
    // Left and Right in an open menu walk the bar's menus, round its ends.
    for (;;) {
        hot_ = i;
        Redraw();
        const RECT& r = rects_[static_cast<size_t>(i)];
        const int index = MenuIndexFromPoint(r.left, r.top);
        if (index < 0)
            break;
        TMenuItem* item = menu_->Items()->Items(index);
        FireClick(item);
        HMENU popup = CreatePopupMenu();
        BuildPopupFromMenu(popup, item, 1);
        POINT at{r.left, r.bottom};
        ClientToScreen(m_hWnd, &at);
        const int command = TrackPopupMenu(popup, TPM_RETURNCMD | TPM_BARMENU | flags, at.x, at.y, 0, m_hWnd, nullptr);
        const int step = MenuBarStep();
        DestroyMenu(popup);
        if (command >= 1) {
            hot_ = -1;
            Redraw();
            ClickMenuItemById(item, command, 1);
            return;
        }
        if (step == 0 || fitting_ <= 0)
            break;
        i = ((i + step) % fitting_ + fitting_) % fitting_;
        flags = TPM_FIRSTITEM;
    }
    hot_ = -1;
    Redraw();
}

void EMenuBar::PressCaptionArea(int x, int y)
{
    const int w = m_clientWidth, r = RightEdge();
    const int closeW = SkinBitmapSize(closeImage).cx, maxW = SkinBitmapSize(maxImage).cx, minW = SkinBitmapSize(minImage).cx;
    HWND frame = Frame();
    if (x >= w - 2 - closeW) {
        if (y < kCaptionButtonZone)
            PostMessage(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else if (x >= w - 2 - closeW - maxW) {
        if (y < kCaptionButtonZone)
            PostMessage(frame, WM_SYSCOMMAND, IsZoomed(frame) ? SC_RESTORE : SC_MAXIMIZE, 0);
    } else if (x >= w - 2 - closeW - maxW - minW) {
        if (y < kCaptionButtonZone)
            PostMessage(frame, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (x >= r + 83 && x < r + 156) {
        PostMessage(frame, WM_USER_FRAME_SERVICE, 0, 0);
    } else if (x < r + 79) {
        PostMessage(frame, WM_USER_FRAME_SERVICE, 1, 0);
    }
}

void EMenuBar::DoubleClick(int x, int y)
{
    HWND frame = Frame();
    if (x >= 1 && x < 20 && y >= 1 && y < m_clientHeight) {
        PostMessage(frame, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    }
    if (x < RightEdge() + 7 && ItemFromPoint(x, y) == -1)
        PostMessage(frame, WM_SYSCOMMAND, IsZoomed(frame) ? SC_RESTORE : SC_MAXIMIZE, 0);
}

void EMenuBar::ResetBackground()
{
    contentWidth_ = 0;
    contentHeight_ = 0;
    if (m_hWnd)
        InvalidateRect(m_hWnd, nullptr, FALSE);
}

void EMenuBar::Paint(HDC dc)
{
    const int w = m_clientWidth, h = m_clientHeight;
    PaintBackground(dc, w, h);
    PaintCaptionButtons(dc, w, h);
    const int itemsEnd = PaintItems(dc);
    PaintCaption(dc, itemsEnd, w, h);
}

void EMenuBar::PaintBackground(HDC dc, int w, int h)
{
    const bool current = contentWidth_ == w && contentHeight_ == h && background_;
    if (!current && (!background_ || w > backWidth_ || h > backHeight_)) {
        if (background_)
            DeleteObject(background_);
        backWidth_ = std::max(backWidth_, w);
        backHeight_ = std::max(backHeight_, h);
        background_ = CreateCompatibleBitmap(dc, std::max(backWidth_, 1), std::max(backHeight_, 1));
    }
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, background_);
    if (!current) {
        contentWidth_ = w;
        contentHeight_ = h;
        const SIZE left = SkinBitmapSize(leftImage), right = SkinBitmapSize(rightImage);
        const int r = w - right.cx;
        SkinPutBitmap(mem, leftImage, 0, 0);
        SkinPutBitmap(mem, rightImage, r, 0);
        // The gap between the two images: a blend from the left image's last
        // column to the right image's first one.
        SkinBlendGap(mem, left.cx - 1, r, left.cy);
    }
    BitBlt(dc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
}

void EMenuBar::PaintCaptionButtons(HDC dc, int w, int h)
{
    const SIZE minS = SkinBitmapSize(minImage), maxS = SkinBitmapSize(maxImage), closeS = SkinBitmapSize(closeImage);
    const bool zoomed = Frame() && IsZoomed(Frame());
    // The restore image takes the maximize image's place and size.
    HBITMAP middle = zoomed ? restoreImage : maxImage;
    SkinPutBitmap(dc, minImage, w - 2 - minS.cx - maxS.cx - closeS.cx, (h - minS.cy) >> 1);
    SkinPutBitmap(dc, middle, w - 2 - maxS.cx - closeS.cx, (h - maxS.cy) >> 1, maxS);
    SkinPutBitmap(dc, closeImage, w - 2 - closeS.cx, (h - closeS.cy) >> 1);
}

int EMenuBar::PaintItems(HDC dc)
{
    SetBkMode(dc, TRANSPARENT);
    HFONT font = MakeItemFont();
    HGDIOBJ oldFont = SelectObject(dc, font);
    int end = 0, drawn = 0, shown = 0;
    TMenuItem* root = menu_->Items();
    const std::string special = u8"特色功能"_gbk;
    for (int i = 0; i < root->Count() && drawn < fitting_; ++i) {
        TMenuItem* item = root->Items(i);
        if (!ShownItem(item))
            continue;
        const int index = shown++;
        const RECT& r = rects_[static_cast<size_t>(index)];
        char text[128] = {};
        std::strncpy(text, item->Caption().c_str(), sizeof text - 1);
        if (index == hot_) {
            HBRUSH brush = CreateSolidBrush(hotBackColor);
            HPEN pen = CreatePen(PS_SOLID, 1, hotBorderColor);
            HGDIOBJ ob = SelectObject(dc, brush), op = SelectObject(dc, pen);
            RoundRect(dc, r.left, r.top, r.right, r.bottom, 5, 5);
            SelectObject(dc, ob);
            SelectObject(dc, op);
            DeleteObject(brush);
            DeleteObject(pen);
        }
        SetTextColor(dc, special == text ? specialColor : index == hot_ ? hotBorderColor : textColor);
        RECT box{r.left, r.top + 1, r.right, r.bottom};
        if (box.bottom - box.top >= 32)
            box.bottom = box.top + (box.bottom - box.top) * 7 / 9;
        ::DrawText(dc, text, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        end = r.right;
        ++drawn;
    }
    SelectObject(dc, oldFont);
    DeleteObject(font);
    return end;
}

void EMenuBar::PaintCaption(HDC dc, int itemsEnd, int w, int h)
{
    if (!caption_[0])
        return;
    HFONT font = CreateFont(captionFontSize, 0, 0, 0, captionFontStyle & 1 ? FW_BOLD : FW_NORMAL,
                            captionFontStyle & 2 ? TRUE : FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, captionFontName);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE s{};
    GetTextExtentPoint32(dc, caption_, static_cast<int>(std::strlen(caption_)), &s);
    const int room = RightEdge() - itemsEnd;
    if (s.cx <= room) {
        SetTextColor(dc, captionColor);
        SetBkMode(dc, TRANSPARENT);
        TextOutAntialiased(dc, itemsEnd + ((room - s.cx) >> 1), (h - s.cy) >> 1, caption_,
                static_cast<int>(std::strlen(caption_)));
    }
    SelectObject(dc, old);
    DeleteObject(font);
}

int BuildPopupFromMenu(HMENU popup, TMenuItem* parent, int id)
{
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* child = parent->Items(i);
        if (!child->Visible)
            continue;
        HMENU sub = nullptr;
        if (child->Count() > 0) {
            FireClick(child);  // handlers that fill their sub-menu on opening
            sub = CreatePopupMenu();
            id = BuildPopupFromMenu(sub, child, id);
        }
        char text[128] = {};
        std::strncpy(text, child->Caption().c_str(), sizeof text - 1);
        MENUITEMINFO info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_DATA | MIIM_STRING | MIIM_FTYPE;
        info.fType = (child->IsLine() ? MFT_SEPARATOR : 0u) | (child->Break ? MFT_MENUBARBREAK : 0u)
                     | (child->RadioItem ? MFT_RADIOCHECK : 0u);
        info.fState = (child->Checked() ? MFS_CHECKED : 0u) | (child->Default ? MFS_DEFAULT : 0u)
                      | (child->Enabled ? 0u : MFS_DISABLED | MFS_GRAYED);
        info.wID = static_cast<UINT>(id);
        info.hSubMenu = sub;
        info.dwItemData = static_cast<UINT_PTR>(child->Tag());
        info.dwTypeData = text;
        InsertMenuItem(popup, static_cast<UINT>(GetMenuItemCount(popup)), TRUE, &info);
        ++id;
    }
    return id;
}

int ClickMenuItemById(TMenuItem* parent, int id, int counter)
{
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* child = parent->Items(i);
        if (!child->Visible)
            continue;
        if (child->Count() > 0) {
            counter = ClickMenuItemById(child, id, counter);
            if (counter == 0)
                return 0;
        }
        if (counter == id) {
            FireClick(child);
            return 0;
        }
        ++counter;
    }
    return counter;
}
