/*
 * Shared painting helpers for the skinned controls: fills, borders, colour blends, bitmap copies,
 * whole-window painting, hover and press tracking, and an image list link. Message helpers report
 * whether they handled a message or changed state, and a state change leads to an immediate
 * repaint. The drawing helpers work on the caller's DC and release the GDI objects they create.
 */
#include "controls/SkinPaint.h"

#include <algorithm>

void SkinRun(HDC dc, int x0, int y0, int x1, int y1, COLORREF color)
{
    // Both ends are inclusive, so equal coordinates still draw one pixel and only reversed ones
    // draw nothing.
    if (x1 < x0 || y1 < y0)
        return;
    // FillRect leaves out the right and bottom edges, hence the 1 added to each. From (2, 5) to
    // (4, 5) it fills 3 pixels in one row.
    SkinFill(dc, RECT{x0, y0, x1 + 1, y1 + 1}, color);
}

void SkinFill(HDC dc, const RECT& r, COLORREF color)
{
    HBRUSH b = CreateSolidBrush(color);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void SkinPixel(HDC dc, int x, int y, COLORREF color) { SetPixelV(dc, x, y, color); }

void FillParentBackground(TWinControl* control, HDC dc, int w, int h)
{
    RECT r{0, 0, w, h};
    TWinControl* parent = control->Parent();
    HBRUSH brush = nullptr;
    // Asks the parent as a button would, so the control takes on whatever background the parent
    // gives its buttons. The brush stays the parent's and is not deleted here.
    if (parent && parent->HandleAllocated())
        brush = reinterpret_cast<HBRUSH>(SendMessage(parent->Handle(), WM_CTLCOLORBTN,
                                                     reinterpret_cast<WPARAM>(dc),
                                                     reinterpret_cast<LPARAM>(control->Handle())));
    if (brush) {
        FillRect(dc, &r, brush);
        return;
    }
    // No brush came back: use the parent's plain colour, or the control's own when it has no
    // parent.
    SkinFill(dc, r, ColorToRGB(parent ? parent->Color() : control->Color()));
}

void RequestMouseLeave(HWND hwnd)
{
    // The request is used up by one WM_MOUSELEAVE and has to be made again after the mouse
    // returns.
    TRACKMOUSEEVENT t{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, HOVER_DEFAULT};
    TrackMouseEvent(&t);
}

void RepaintNow(TWinControl* control)
{
    // Reading Handle() would create the window, so a control that has none yet is left alone.
    if (!control->HandleAllocated())
        return;
    InvalidateRect(control->Handle(), nullptr, FALSE);
    // Sends WM_PAINT now instead of waiting for the message queue to empty.
    UpdateWindow(control->Handle());
}

bool PaintsWholeWindow(TWinControl* control, TMessage& m, const std::function<void(HDC)>& paint)
{
    if (m.Msg == WM_ERASEBKGND) {
        // Claims the erase, since paint is to cover the whole window itself.
        m.Result = 1;
        return true;
    }
    if (m.Msg != WM_PAINT)
        return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(control->Handle(), &ps);
    paint(dc);
    EndPaint(control->Handle(), &ps);
    m.Result = 0;
    return true;
}

bool HoverPress::Move(HWND hwnd, WPARAM keys, int x, int y, int w, int h)
{
    bool inside = x >= 0 && y >= 0 && x < w && y < h;
    // The first move after entering takes the press state from the mouse button, so a drag into
    // the control shows as pressed. It also asks for the leave message that ends the hover.
    if (!hover) {
        hover = 1;
        pressed = (keys & MK_LBUTTON) ? 1 : 0;
        RequestMouseLeave(hwnd);
        return true;
    }
    // Dragging outside drops the press but keeps the hover until Leave. While still inside nothing
    // changes and no repaint is needed.
    if (pressed) {
        if (inside)
            return false;
        pressed = 0;
        return true;
    }
    // The button is still held and the pointer has come back inside, so the press is shown again.
    if ((keys & MK_LBUTTON) && inside) {
        pressed = 1;
        return true;
    }
    return false;
}

bool HoverPress::Leave()
{
    if (!hover)
        return false;
    hover = 0;
    pressed = 0;
    return true;
}

void HoverPress::Track(TWinControl* control, const TMessage& m)
{
    bool changed = false;
    switch (m.Msg) {
    case WM_MOUSEMOVE:
        changed = Move(control->Handle(), m.WParam, GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam), control->Width(),
                       control->Height());
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        pressed = m.Msg == WM_LBUTTONDOWN ? 1 : 0;
        changed = true;
        break;
    case WM_MOUSELEAVE: changed = Leave(); break;
    default: break;
    }
    if (changed)
        RepaintNow(control);
}

SkinImages::SkinImages(TWinControl* control, std::function<void(TObject*)> onChange)
    : control_(control), link_(new TChangeLink)
{
    // The list is going away: forgetting it here keeps Set and the destructor from unregistering
    // with a list that no longer exists.
    link_->OnFree = [this](TObject*) {
        list_ = nullptr;
        control_->Invalidate();
    };
    // An empty function is replaced by one that does nothing, so the link holds a handler that can
    // be called.
    link_->OnChange = onChange ? std::move(onChange) : [](TObject*) {};
}

SkinImages::~SkinImages()
{
    // Unregister before the delete, or the list would keep a pointer to a dead link.
    if (list_)
        list_->UnRegisterChanges(link_);
    delete link_;
}

void SkinImages::Set(TImageList* list)
{
    // Setting the same list again must not register the link twice.
    if (list == list_)
        return;
    if (list_)
        list_->UnRegisterChanges(link_);
    list_ = list;
    if (list_)
        list_->RegisterChanges(link_);
    control_->Invalidate();
}

void DrawFlatBorder(TWinControl* control, HDC dc, bool innerRing)
{
    RECT r{0, 0, control->Width(), control->Height()};
    HBRUSH flat = CreateSolidBrush(kFlatBorderColor);
    FrameRect(dc, &r, flat);
    DeleteObject(flat);
    if (!innerRing)
        return;
    // One pixel further in on every side, directly inside the outer frame.
    RECT in{1, 1, r.right - 1, r.bottom - 1};
    HBRUSH ring = CreateSolidBrush(ColorToRGB(control->Color()));
    FrameRect(dc, &in, ring);
    DeleteObject(ring);
}

void SkinVerticalBlend(HDC dc, const RECT& r, COLORREF top, COLORREF bottom)
{
    if (top == bottom) {
        SkinFill(dc, r, top);
        return;
    }
    const int span = r.bottom - r.top;
    if (span <= 0 || r.right <= r.left) {
        auto vertex = [](LONG x, LONG y, COLORREF c) {
            // Gradient vertices hold 16-bit channels, so each 8-bit value goes into the high byte.
            return TRIVERTEX{x, y, static_cast<COLOR16>(GetRValue(c) << 8), static_cast<COLOR16>(GetGValue(c) << 8),
                             static_cast<COLOR16>(GetBValue(c) << 8), 0};
        };
        const TRIVERTEX v[2] = {vertex(r.left, r.top, top), vertex(r.right, r.bottom, bottom)};
        GRADIENT_RECT mesh{0, 1};
        if (!GradientFill(dc, v, 2, &mesh, 1, GRADIENT_FILL_RECT_V))
            SkinFill(dc, r, top);
        return;
    }
    // Each row is one colour, the one GradientFill gives it; rows of the same
    // colour go in one fill.
    auto rowColour = [&](int k) {
        // Row k lies k / span of the way down, so the bottom colour itself is not reached: from 0
        // to 200 over 4 rows gives 0, 50, 100 and 150. It uses the full span, so a partly clipped
        // repaint gets the same colours.
        auto channel = [&](int c0, int c1) { return (c0 + (c1 - c0) * k / span) & 0xFF; };
        return RGB(channel(GetRValue(top), GetRValue(bottom)), channel(GetGValue(top), GetGValue(bottom)),
                   channel(GetBValue(top), GetBValue(bottom)));
    };
    // Only the rows the clip lets through: a page button blends the whole
    // bar's height for the colours, and shows a few dozen of its rows.
    int first = 0, last = span;
    if (RECT clip{}; GetClipBox(dc, &clip) != ERROR) {
        // Turns the clip into row numbers. With r.top at 10, a span of 100 and a clip from 30 to
        // 60, rows 20 up to but not including 50 are drawn.
        first = std::clamp(static_cast<int>(clip.top - r.top), 0, span);
        // The lower bound is first, so a clip outside the rectangle gives an empty range, not a
        // reversed one.
        last = std::clamp(static_cast<int>(clip.bottom - r.top), first, span);
    }
    if (first == last)
        return;
    int from = first;
    COLORREF colour = rowColour(first);
    for (int k = first + 1; k <= last; ++k) {
        // Past the last row a value different from colour forces the final run out. For rows A, A,
        // B the fills are rows 0 to 1 at k = 2 and row 2 at k = 3.
        const COLORREF next = k < last ? rowColour(k) : colour + 1;
        if (next == colour)
            continue;
        SkinFill(dc, RECT{r.left, r.top + from, r.right, r.top + k}, colour);
        from = k;
        colour = next;
    }
}

void SkinBlendGap(HDC dc, int xl, int xr, int rows)
{
    if (xl < 0)
        return;
    // Steps between the first and last pixel of the gap. For xl = 10 and xr = 14, pixels 11, 12
    // and 13 get t = 0, 0.5 and 1, so the outer two repeat the edge colours. A one-pixel gap makes
    // this 0 and takes the left colour.
    const int divisor = xr - xl - 2;
    for (int y = 0; y < rows; ++y) {
        // The edge colours are read back from the DC, so both neighbours must be drawn before this
        // runs.
        const COLORREF cl = GetPixel(dc, xl, y), cr = GetPixel(dc, xr, y);
        for (int x = xl + 1; x < xr; ++x) {
            const double t = divisor > 0 ? double(x - xl - 1) / divisor : 0.0;
            // The cast truncates the change: from 200 to 101 at t = 0.5 it is 49, which gives 151.
            auto channel = [t](int a, int b) { return a - static_cast<int>(t * (a - b)); };
            SetPixelV(dc, x, y,
                      RGB(channel(GetRValue(cl), GetRValue(cr)), channel(GetGValue(cl), GetGValue(cr)),
                          channel(GetBValue(cl), GetBValue(cr))));
        }
    }
}

SIZE SkinBitmapSize(HBITMAP bmp)
{
    BITMAP b{};
    // A null or unreadable bitmap counts as 0 by 0, so nothing is copied for it.
    if (!bmp || !GetObject(bmp, sizeof b, &b))
        return SIZE{0, 0};
    return SIZE{b.bmWidth, b.bmHeight};
}

void SkinPutBitmap(HDC dc, HBITMAP bmp, int x, int y)
{
    if (bmp)
        SkinPutBitmap(dc, bmp, x, y, SkinBitmapSize(bmp));
}

// Takes the size from the caller, which saves a GetObject call per draw when the size is already
// known.
void SkinPutBitmap(HDC dc, HBITMAP bmp, int x, int y, SIZE size)
{
    if (!bmp)
        return;
    HDC img = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(img, bmp);
    BitBlt(dc, x, y, size.cx, size.cy, img, 0, 0, SRCCOPY);
    // Takes bmp out of the DC again, as a bitmap can be selected into only one at a time. The
    // caller still owns it.
    SelectObject(img, old);
    DeleteDC(img);
}
