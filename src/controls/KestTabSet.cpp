/*
 * Lays out, paints and tracks a row of tabs whose drawing is handed to event handlers, and a
 * scroll bar painted the same way. Each owner-drawn paint decides whether the tabs overflow and
 * may move the first shown tab back. Hit testing, hover and scrolling read that state, so they
 * follow the last such paint. Rectangles and hit tests walk the tabs from the same start, with the
 * same widths and limit, which keeps the drawn tab and the clicked tab the same. Without a
 * background handler the base class paints.
 */
#include "controls/KestTabSet.h"

#include "platform/Text.h"

TKestTabSet::TKestTabSet(TComponent* AOwner) : TTabSet(AOwner) {}

TKestTabSet::~TKestTabSet()
{
    if (font_)
        DeleteObject(font_);
}

HFONT TKestTabSet::CaptionFont()
{
    // The handle is kept because every CreateFont result lasts until DeleteObject. The negative
    // height asks for characters 12 units high, not a 12-unit cell.
    if (!font_)
        font_ = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0x20, u8"宋体"_gbk.c_str());
    return font_;
}

bool TKestTabSet::GetItemRect(int index, RECT* rect) const
{
    // Tabs scrolled off at the left have no rectangle. A negative index fails here too, since
    // first_ does not go below 0.
    if (index < first_ || index >= Tabs()->Count())
        return false;
    int x = StartMargin;
    for (int i = first_; i < Tabs()->Count(); ++i) {
        int w = TabWidth(Tabs()->Strings(i));
        // Tabs are shown whole or not at all. With width 200, overflow and no margin, 172 pixels
        // are usable: four 42-pixel tabs end at 168, and the fifth would end at 210 and fails.
        if (x + w > UsableWidth())
            return false;
        if (i == index) {
            *rect = RECT{x, 0, x + w, Height()};
            return true;
        }
        x += w;
    }
    return false;
}

int TKestTabSet::ItemAtPosI(int x, int y, int* offset) const
{
    if (x < StartMargin || y < 0 || y >= Height())
        return kNone;
    int x0 = StartMargin;
    for (int i = first_; i < Tabs()->Count(); ++i) {
        int w = TabWidth(Tabs()->Strings(i));
        // Leaves the loop instead of returning, because the point may still be on a scroll button.
        if (x0 + w > UsableWidth())
            break;
        if (x < x0 + w) {
            // The offset counts back from the tab's right edge, from 1 up to the tab width. For a
            // tab from 42 to 84, x = 50 gives 34.
            if (offset)
                *offset = x0 + w - x;
            return i;
        }
        x0 += w;
    }
    if (!overflow_)
        return kNone;
    // The right button is tested first, since its points also pass the next test. At width 200 it
    // starts at 186, and the left one covers 172 to 185.
    if (x >= Width() - 14)
        return kScrollRight;
    if (x >= Width() - 28)
        return kScrollLeft;
    return kNone;
}

void TKestTabSet::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_PAINT:
        if (OnDrawBackGround) {
            SetTabBarVisible(false);
            PAINTSTRUCT ps;
            // BeginPaint and EndPaint validate the update region. Without them Windows would keep
            // sending WM_PAINT.
            HDC dc = BeginPaint(Handle(), &ps);
            OnPaint(dc);
            EndPaint(Handle(), &ps);
            m.Result = 0;
            return;
        }
        SetTabBarVisible(true);
        break;
    case WM_ERASEBKGND:
        // A nonzero result tells Windows the background is done, so nothing is erased before the
        // paint and the tabs do not flicker.
        m.Result = 1;
        return;
    case WM_MOUSEMOVE: OnMouseMove(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)); break;
    case WM_LBUTTONDOWN:
        // With a handler set the click ends here and the base class does not see it, so choosing a
        // tab is left to the handler.
        if (OnLButtonDown) {
            OnLButtonDownI(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
            m.Result = 0;
            return;
        }
        break;
    case WM_LBUTTONDBLCLK:
        // A double click scrolls like a click; on a tab it does nothing here.
        if (Scroll(ItemAtPosI(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam))))
            RepaintNow(this);
        break;
    case WM_MOUSELEAVE:
        OnMouseLeave();
        m.Result = 0;
        return;
    default:
        break;
    }
    TTabSet::WndProc(m);
}

void TKestTabSet::MouseDown(TMouseButton b, TShiftState s, int x, int y)
{
    if (!OnDrawBackGround) {
        TTabSet::MouseDown(b, s, x, y);
        return;
    }
    // The standard selection, over the tabs as this control lays them out.
    TWinControl::MouseDown(b, s, x, y);
    int i = ItemAtPosI(x, y);
    // The scroll buttons and empty space are negative items, so they choose no tab.
    if (b == mbLeft && i >= 0)
        ChooseTab(i);
}

void TKestTabSet::OnPaint(HDC dc)
{
    int w = Width(), h = Height();
    overflow_ = false;
    int sum = StartMargin;
    for (int i = 0; i < Tabs()->Count(); ++i)
        sum += TabWidth(Tabs()->Strings(i));
    // Measured against the full width, since the buttons take their 28 pixels only after an
    // overflow. Five 42-pixel tabs make 210 and overflow a width of 200.
    overflow_ = sum > w;
    if (!overflow_) {
        first_ = 0;
    } else if (first_ > 0) {
        int used = StartMargin;
        for (int i = first_; i < Tabs()->Count(); ++i)
            used += TabWidth(Tabs()->Strings(i));
        // With width 200, no margin, five 42-pixel tabs and first_ at 3, used is 84. Tabs 2 and 1
        // bring it to 168, tab 0 would make 210 against a limit of 172, so first_ ends at 1.
        if (used <= w - 28)
            // Every remaining tab fits: take earlier ones back while they still fit.
            while (first_ > 0 && used + TabWidth(Tabs()->Strings(first_ - 1)) <= w - 28)
                used += TabWidth(Tabs()->Strings(--first_));
    }
    RECT all{0, 0, w, h};
    // Called without a test because WndProc comes here only when the handler is set.
    OnDrawBackGround(this, dc, &all);
    if (!OnDrawItem)
        return;
    HGDIOBJ oldFont = SelectObject(dc, CaptionFont());
    int oldMode = SetBkMode(dc, TRANSPARENT);
    for (int i = first_; i < Tabs()->Count(); ++i) {
        RECT r;
        // Once one tab does not fit, the later ones do not either.
        if (!GetItemRect(i, &r))
            break;
        OnDrawItem(this, dc, &r, Tabs()->Strings(i), i == TabIndex(), i == hot_);
    }
    if (overflow_) {
        // These are the same two 14-pixel bands ItemAtPosI tests; change them together.
        RECT left{w - 28, 0, w - 14, h}, right{w - 14, 0, w, h};
        OnDrawItem(this, dc, &left, "<", false, hot_ == kScrollLeft);
        OnDrawItem(this, dc, &right, ">", false, hot_ == kScrollRight);
    }
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
}

void TKestTabSet::InvalidateItem(int item)
{
    RECT r;
    if (item >= 0 && GetItemRect(item, &r)) {
        // One column more at the left, so the neighbour's last pixel column is repainted too.
        r.left -= 1;
        InvalidateRect(Handle(), &r, FALSE);
    } else if (item == kScrollLeft || item == kScrollRight) {
        int x = Width() - (item == kScrollLeft ? 28 : 14);
        RECT b{x, 0, x + 14, Height()};
        InvalidateRect(Handle(), &b, FALSE);
    }
}

void TKestTabSet::OnMouseMove(int x, int y)
{
    // A leave request serves for one WM_MOUSELEAVE. OnMouseLeave clears the flag so that the next
    // move asks again.
    if (!tracking_) {
        RequestMouseLeave(Handle());
        tracking_ = true;
    }
    int item = ItemAtPosI(x, y);
    if (item == hot_)
        return;
    InvalidateItem(hot_);
    InvalidateItem(item);
    hot_ = item;
    // Paints at once, so hot_ must already hold the new item.
    UpdateWindow(Handle());
}

void TKestTabSet::OnMouseLeave()
{
    tracking_ = false;
    if (hot_ == kNone)
        return;
    hot_ = kNone;
    RepaintNow(this);
}

bool TKestTabSet::Scroll(int item)
{
    if (item == kScrollLeft && first_ > 0) {
        --first_;
        return true;
    }
    if (item != kScrollRight)
        return false;
    // Moves on only while some tab crosses the usable width. With 172 usable, five 42-pixel tabs
    // reach 210 and first_ becomes 1; the remaining four end at 168, and a further click does
    // nothing.
    int x = StartMargin;
    for (int i = first_; i < Tabs()->Count(); ++i) {
        x += TabWidth(Tabs()->Strings(i));
        if (x > UsableWidth()) {
            ++first_;  // a tab is still hidden at the right
            return true;
        }
    }
    return false;
}

void TKestTabSet::OnLButtonDownI(int x, int y)
{
    int offset = 0;
    int item = ItemAtPosI(x, y, &offset);
    if (item >= 0) {
        // The caller has already checked that the handler is set.
        OnLButtonDown(this, item, offset);
        return;
    }
    if (Scroll(item))
        RepaintNow(this);
}

void TKestScrollBar::WndProc(TMessage& m)
{
    if (m.Msg == WM_PAINT && OnDraw) {
        SetInnerVisible(false);
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(Handle(), &ps);
        RECT r{0, 0, Width(), Height()};
        OnDraw(this, dc, &r);
        EndPaint(Handle(), &ps);
        m.Result = 0;
        return;
    }
    if (m.Msg == WM_ERASEBKGND) {
        m.Result = 1;
        return;
    }
    TScrollBar::WndProc(m);
}
