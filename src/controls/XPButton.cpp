/*
 * Paints a push button and turns mouse, keyboard and focus messages into its look, clicks and
 * enter and exit events. WndProc takes paint, state and activation keys first, passes the rest to
 * TButton and then updates focused_ and mouse_, which Draw reads to choose a look. A look is
 * either an image from images_ or a drawn face, whose layers go border, face, caption, corner
 * pixels. Painting also settles the focus state through the same FocusEnter and FocusExit as the
 * messages, so their guards must hold.
 */
#include "controls/XPButton.h"

#include <algorithm>

namespace {

// Corner pixels of the lit looks; a coordinate below 0 counts from the far
// edge (W + x, H + y); a colour of -1 leaves the pixel as drawn.
struct CornerPixel {
    int x, y;
    // DrawXPButtonFace indexes this directly with XPButtonLook, so the order must follow that
    // enum. The 64-bit type keeps -1 distinct from every COLORREF, which is an unsigned 32-bit
    // value.
    int64_t color[4];  // Normal, Default, Hot, Pressed
};
constexpr int64_t kKeep = -1;
constexpr int64_t All(int r, int g, int b) { return RGB(r, g, b); }

const CornerPixel kCorners[] = {
    {1, 2, {All(121, 149, 167), All(121, 149, 167), All(121, 149, 167), All(121, 149, 167)}},
    {2, 1, {All(121, 149, 167), All(121, 149, 167), All(121, 149, 167), All(121, 149, 167)}},
    {2, 2, {All(85, 125, 162), All(39, 77, 133), All(141, 158, 161), All(70, 109, 142)}},
    {3, 2, {All(192, 207, 221), kKeep, kKeep, All(157, 168, 172)}},
    {2, 3, {All(191, 206, 220), kKeep, kKeep, All(160, 171, 177)}},
    {-2, 2, {All(122, 149, 168), All(122, 149, 168), All(122, 149, 168), All(122, 149, 168)}},
    {-3, 1, {All(102, 135, 159), All(102, 135, 159), All(102, 135, 159), All(102, 135, 159)}},
    {-3, 2, {All(85, 125, 162), All(39, 77, 133), All(141, 158, 161), All(73, 112, 146)}},
    {-4, 2, {All(213, 223, 232), kKeep, kKeep, All(177, 183, 183)}},
    {-3, 3, {All(191, 206, 219), kKeep, kKeep, All(169, 181, 189)}},
    {-2, -3, {All(106, 139, 162), All(106, 139, 162), All(106, 139, 162), All(106, 139, 162)}},
    {-3, -3, {All(72, 110, 144), All(39, 77, 133), All(131, 132, 111), All(79, 119, 155)}},
    {-3, -2, {All(108, 140, 163), All(108, 140, 163), All(108, 140, 163), All(108, 140, 163)}},
    {-3, -4, {All(182, 189, 189), kKeep, kKeep, All(196, 206, 210)}},
    {-4, -3, {All(177, 183, 182), kKeep, kKeep, All(202, 211, 218)}},
    {1, -3, {All(101, 134, 159), All(101, 134, 159), All(101, 134, 159), All(101, 134, 159)}},
    {2, -3, {All(74, 113, 147), All(39, 77, 133), All(132, 134, 113), All(77, 117, 152)}},
    {2, -2, {All(125, 152, 170), All(125, 152, 170), All(125, 152, 170), All(125, 152, 170)}},
    {2, -4, {All(191, 199, 202), kKeep, kKeep, All(188, 197, 199)}},
    {3, -3, {All(163, 174, 180), kKeep, kKeep, All(178, 193, 203)}},
};

// The lines stop short of the corners, which the callers fill in later, and lie one pixel inside
// the edge. On a 75 x 25 button the top line is row 1, columns 3..71, and the right one column 73,
// rows 3..21.
void Border(HDC dc, int w, int h, COLORREF c)
{
    SkinRun(dc, 3, 1, w - 4, 1, c);
    SkinRun(dc, 3, h - 2, w - 4, h - 2, c);
    SkinRun(dc, 1, 3, 1, h - 4, c);
    SkinRun(dc, w - 2, 3, w - 2, h - 4, c);
}

void NormalFace(HDC dc, int w, int h)
{
    SkinRun(dc, 4, h - 3, w - 5, h - 3, RGB(214, 208, 197));
    SkinRun(dc, 3, h - 4, w - 4, h - 4, RGB(226, 223, 214));
    SkinRun(dc, 2, h - 5, w - 5, h - 5, RGB(236, 235, 230));
    // The gradient covers the rows above the three fixed ones: at h = 25, n is 17 and k runs over
    // rows 2..19, with 20, 21 and 22 already drawn. The first two rows start further right to
    // round the corner. A height under 8 makes n negative and skips the loop.
    int n = h - 8;
    for (int k = 0; k <= n; ++k) {
        int rg = SkinGrad(255, 15, k, n);
        SkinRun(dc, k == 0 ? 4 : k == 1 ? 3 : 2, 2 + k, w - 5, 2 + k, RGB(rg, rg, SkinGrad(255, 21, k, n)));
        SkinPixel(dc, w - 4, 3 + k, RGB(SkinGrad(254, 21, k, n), SkinGrad(254, 23, k, n), SkinGrad(253, 29, k, n)));
    }
    n = h - 9;
    for (int k = 0; k <= n; ++k)
        SkinPixel(dc, w - 3, 4 + k, RGB(SkinGrad(246, 19, k, n), SkinGrad(244, 18, k, n), SkinGrad(242, 26, k, n)));
}

void LitFace(HDC dc, int w, int h, bool hot)
{
    SkinRun(dc, 3, 2, w - 4, 2, hot ? RGB(255, 240, 207) : RGB(206, 231, 255));
    SkinRun(dc, 3, h - 3, w - 4, h - 3, hot ? RGB(229, 151, 0) : RGB(105, 130, 238));
    SkinRun(dc, 3, h - 5, w - 4, h - 5, RGB(236, 235, 230));
    // Rows 3..h-4 form a frame: the first and last are full lines, those between only two pixels
    // at each side. At h = 25 that is rows 3..21, and the side pixels overwrite the ends of the
    // line at row 20.
    int n = h - 7;
    for (int k = 0; k <= n; ++k) {
        COLORREF c = hot ? RGB(SkinGrad(253, 5, k, n), SkinGrad(216, 38, k, n), SkinGrad(137, 89, k, n))
                         : RGB(SkinGrad(188, 51, k, n), SkinGrad(212, 39, k, n), SkinGrad(246, 18, k, n));
        if (k == 0 || k == n) {
            SkinRun(dc, 2, 3 + k, w - 3, 3 + k, c);
        } else {
            SkinRun(dc, 2, 3 + k, 3, 3 + k, c);
            SkinRun(dc, w - 4, 3 + k, w - 3, 3 + k, c);
        }
    }
    n = h - 10;
    for (int k = 0; k <= n; ++k) {
        int rg = SkinGrad(252, 12, k, n);
        SkinRun(dc, 4, 4 + k, w - 5, 4 + k, RGB(rg, rg, SkinGrad(251, 17, k, n)));
    }
}

void PressedFace(HDC dc, int w, int h)
{
    SkinRun(dc, 3, h - 3, w - 4, h - 3, RGB(242, 241, 238));
    SkinRun(dc, 3, h - 4, w - 4, h - 4, RGB(234, 233, 227));
    SkinRun(dc, 4, 2, w - 5, 2, RGB(209, 204, 193));
    SkinRun(dc, 3, 3, w - 4, 3, RGB(220, 216, 207));
    int n = h - 9;
    for (int k = 0; k <= n; ++k) {
        SkinRun(dc, 3, 4 + k, w - 4, 4 + k, RGB(SkinGrad(229, 5, k, n), SkinGrad(228, 4, k, n), SkinGrad(221, 6, k, n)));
        SkinPixel(dc, 2, 4 + k, RGB(SkinGrad(218, 4, k, n), SkinGrad(216, 4, k, n), SkinGrad(207, 6, k, n)));
        SkinPixel(dc, w - 3, 4 + k, RGB(SkinGrad(230, 4, k, n), SkinGrad(230, 4, k, n), SkinGrad(225, 7, k, n)));
    }
}

}  // namespace

void DrawXPButtonFace(HDC dc, int w, int h, XPButtonLook look, const std::function<void()>& caption)
{
    // The edge shades derive from the background, so it must already be in dc. A background of
    // (236, 233, 216) gives (224, 219, 201) for the top and left edges and (250, 249, 245) for the
    // bottom and right; the clamps stop a channel from wrapping round in its byte.
    COLORREF p = GetPixel(dc, 0, 0);
    int r = GetRValue(p), g = GetGValue(p), b = GetBValue(p);
    COLORREF s1 = RGB(std::max(0, r - 12), std::max(0, g - 14), std::max(0, b - 15));
    COLORREF s2 = RGB(std::min(254, r + 14), std::min(254, g + 16), std::min(254, b + 29));
    SkinRun(dc, 1, 0, w - 3, 0, s1);
    SkinRun(dc, 0, 1, 0, h - 3, s1);
    SkinRun(dc, 2, h - 1, w - 2, h - 1, s2);
    SkinRun(dc, w - 1, 2, w - 1, h - 2, s2);
    Border(dc, w, h, kButtonBorderColor);
    switch (look) {
    case xpNormal: NormalFace(dc, w, h); break;
    case xpDefault: LitFace(dc, w, h, false); break;
    case xpHot: LitFace(dc, w, h, true); break;
    case xpPressed: PressedFace(dc, w, h); break;
    }
    caption();
    for (const CornerPixel& c : kCorners)
        if (c.color[look] != kKeep)
            SkinPixel(dc, c.x < 0 ? w + c.x : c.x, c.y < 0 ? h + c.y : c.y, static_cast<COLORREF>(c.color[look]));
    SkinPixel(dc, 1, 1, s1);
    SkinPixel(dc, w - 2, h - 2, s2);
}

void DrawXPButtonDisabled(HDC dc, int w, int h, const std::function<void()>& caption)
{
    // SkinRun includes its end column and row, so this fill also covers the right and bottom
    // border lines and has to come before Border.
    SkinRun(dc, 2, 2, w - 2, h - 2, RGB(245, 244, 234));
    Border(dc, w, h, RGB(201, 199, 186));
    caption();
    const COLORREF outside = RGB(216, 213, 199), diagonal = RGB(216, 214, 202), inner = RGB(234, 233, 222);
    // Each corner as (x, y) of the diagonal pixel and the directions into the face.
    const struct { int x, y, dx, dy; } corners[] = {
        {2, 2, 1, 1}, {w - 3, 2, -1, 1}, {w - 3, h - 3, -1, -1}, {2, h - 3, 1, -1}};
    // For the first corner, (2, 2) with directions (1, 1), the outside pixels are (1, 2) and (2,
    // 1), the diagonal (2, 2), and the inner ones (3, 2) and (2, 3).
    for (auto c : corners) {
        SkinPixel(dc, c.x - c.dx, c.y, outside);
        SkinPixel(dc, c.x, c.y - c.dy, outside);
        SkinPixel(dc, c.x, c.y, diagonal);
        SkinPixel(dc, c.x + c.dx, c.y, inner);
        SkinPixel(dc, c.x, c.y + c.dy, inner);
    }
}

void DrawXPButtonCaption(TWinControl* button, HDC dc, const TDrawCaptionEvent& onDraw)
{
    RECT r{4, 4, button->Width() - 4, button->Height() - 4};
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    if (onDraw) {
        onDraw(button, dc, &r);
        return;
    }
    // The old font, mode and colour go back at the end because dc belongs to the caller, who goes
    // on painting with it.
    HGDIOBJ oldFont = SelectObject(dc, button->Font()->Handle());
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColor = SetTextColor(dc, button->Enabled() ? ColorToRGB(button->Font()->Color()) : kDisabledCaptionColor);
    const AnsiString& text = button->Caption();
    DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
}

// ---- TXPButton -------------------------------------------------------------------------

TXPButton::TXPButton(TComponent* AOwner) : TButton(AOwner) {}

void TXPButton::SetImages(TImageList* list) { images_.Set(list); }

void TXPButton::SetIndex(int& field, int value)
{
    field = value;
    RepaintNow(this);
}

void TXPButton::EnabledChanged()
{
    TButton::EnabledChanged();
    if (HandleAllocated())
        InvalidateRect(Handle(), nullptr, FALSE);
}

void TXPButton::TextChanged()
{
    TButton::TextChanged();
    if (HandleAllocated())
        InvalidateRect(Handle(), nullptr, FALSE);
}

LRESULT TXPButton::ButtonState() const
{
    LRESULT s = keyDown_ ? BST_PUSHED : 0;
    if (HandleAllocated() && GetFocus() == const_cast<TXPButton*>(this)->Handle())
        s |= BST_FOCUS;
    return s;
}

void TXPButton::WndProc(TMessage& m)
{
    if (m.Msg == WM_LBUTTONDBLCLK)
        m.Msg = WM_LBUTTONDOWN;  // a double click is a second press
    if (PaintsWholeWindow(this, m, [this](HDC dc) { OnPaint(dc); }))
        return;
    switch (m.Msg) {
    case BM_GETSTATE:
        m.Result = ButtonState();
        return;
    case WM_KEYDOWN:
        // The button's own keyboard activation: Space presses, its release clicks.
        if (m.WParam == VK_SPACE) {
            keyDown_ = true;
            RepaintNow(this);
            return;
        }
        if (m.WParam == VK_RETURN && Enabled()) {
            Click();
            return;
        }
        break;
    case WM_KEYUP:
        // Without keyDown_, a Space pressed elsewhere and released here would click. The flag is
        // cleared before Click so that a handler asking for the state finds the button released.
        if (m.WParam == VK_SPACE && keyDown_) {
            keyDown_ = false;
            RepaintNow(this);
            if (Enabled())
                Click();
            return;
        }
        break;
    default:
        break;
    }
    TButton::WndProc(m);
    switch (m.Msg) {
    case WM_SETFOCUS: OnFocusChange(true); break;
    case WM_KILLFOCUS:
        // Losing the focus abandons a held Space, so its later release does not click.
        keyDown_ = false;
        OnFocusChange(false);
        break;
    default: break;
    }
    mouse_.Track(this, m);
}

// The guard raises OnEnter once until FocusExit, although WM_SETFOCUS and Draw both come here.
// Draw passes false, since invalidating from inside a paint would start another.
void TXPButton::FocusEnter(bool invalidate)
{
    if (focused_)
        return;
    // Set before OnEnter runs, so a handler that causes a repaint does not raise the event again
    // from Draw.
    focused_ = 1;
    if (OnEnter)
        OnEnter(this);
    if (invalidate)
        Invalidate();
}

void TXPButton::FocusExit(bool invalidate)
{
    if (!focused_)
        return;
    focused_ = 0;
    if (OnExit)
        OnExit(this);
    if (invalidate)
        Invalidate();
}

void TXPButton::OnFocusChange(bool entered)
{
    if (entered)
        FocusEnter(true);
    else
        FocusExit(true);
}

// Composes the picture in a memory bitmap and copies it in one go to avoid flicker. If the device
// context or the bitmap can't be created, it draws straight to dc.
void TXPButton::OnPaint(HDC dc)
{
    int w = Width(), h = Height();
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bmp = mem ? CreateCompatibleBitmap(dc, w, h) : nullptr;
    if (bmp) {
        HGDIOBJ old = SelectObject(mem, bmp);
        Draw(mem, true);
        BitBlt(dc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteObject(bmp);
    } else {
        Draw(dc, false);
    }
    if (mem)
        DeleteDC(mem);
}

void TXPButton::Draw(HDC dc, bool memory)
{
    int w = Width(), h = Height();
    FillParentBackground(this, dc, w, h);
    auto caption = [&] { DrawCaption(dc); };
    // An image replaces the drawn face but not the caption, which the face functions draw
    // themselves through the callback.
    auto withImage = [&](int index, const std::function<void()>& drawn) {
        if (images_) {
            DrawImage(dc, index);
            caption();
        } else {
            drawn();
        }
    };
    // The order sets priority: disabled beats pressed, pressed beats hover. A focused button
    // without hover takes imageHover_ when it has a list and draws through memory; without a list
    // it keeps the normal or default face and gets a focus rectangle.
    if (!Enabled())
        withImage(imageDisable_, [&] { DrawXPButtonDisabled(dc, w, h, caption); });
    else if (mouse_.pressed)
        withImage(imageDown_, [&] { DrawXPButtonFace(dc, w, h, xpPressed, caption); });
    else if (mouse_.hover || (memory && images_ && focused_))
        withImage(imageHover_, [&] { DrawXPButtonFace(dc, w, h, xpHot, caption); });
    else
        withImage(imageNormal_, [&] { DrawXPButtonFace(dc, w, h, Default ? xpDefault : xpNormal, caption); });

    LRESULT state = SendMessage(Handle(), BM_GETSTATE, 0, 0);
    // A mouse press counts as focus here, so OnEnter can come from a paint.
    if (mouse_.pressed || (state & BST_FOCUS)) {
        FocusEnter(false);
        if (!images_) {
            RECT r{3, 3, w - 3, h - 3};
            DrawFocusRect(dc, &r);
        }
    } else {
        FocusExit(false);
    }
}

void TXPButton::DrawImage(HDC dc, int index)
{
    if (!images_)
        return;
    TCanvas canvas;
    canvas.SetHandle(dc);
    images_->Draw(&canvas, 0, 0, index, true);
    // Detaches the borrowed dc before the canvas is destroyed; the caller still needs it.
    canvas.SetHandle(nullptr);
}

void TXPButton::DrawCaption(HDC dc) { DrawXPButtonCaption(this, dc, OnDrawCaption); }
