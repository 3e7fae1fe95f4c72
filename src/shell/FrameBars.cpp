/*
 * Paints the frame's tool bars, tool buttons and status panels with colours and bitmaps read from
 * the frame at each paint, so a changed skin shows at the next repaint. A button's Paint leaves
 * separators to the base class and sends the rest to the page-button or tool-button routine. Hover
 * state lives in the button and is changed by its mouse events, which only invalidate; the drawing
 * itself happens in Paint.
 */
#include "shell/FrameBars.h"

#include "controls/SkinPaint.h"
#include "shell/MFrame.h"

TFrameToolBar::TFrameToolBar(TMFrame* frame, bool pageBar) : TToolBar(frame), frame_(frame), pageBar_(pageBar) {}

void TFrameToolBar::Paint()
{
    const RECT r = ClientRect();
    if (pageBar_)
        SkinVerticalBlend(Canvas()->Handle(), r, frame_->pageBarTop, frame_->pageBarBottom);
    else
        ToolBarBlend(Canvas()->Handle(), r, frame_->toolBarTop, frame_->toolBarBottom);
}

void ToolBarBlend(HDC dc, const RECT& r, COLORREF top, COLORREF bottom)
{
    // The last row takes the bottom colour itself.
    const int last = r.bottom - r.top - 1;
    // With five rows, last is 4 and a channel going from 200 to 100 takes 200, 175, 150, 125, 100.
    // A single row has last 0 and takes the top colour, which avoids dividing by zero; an empty
    // rectangle skips the loop.
    for (int k = 0; k <= last; ++k) {
        auto channel = [&](int t, int b) { return last > 0 ? t - (t - b) * k / last : t; };
        SkinRun(dc, r.left, r.top + k, r.right - 1, r.top + k,
                RGB(channel(GetRValue(top), GetRValue(bottom)), channel(GetGValue(top), GetGValue(bottom)),
                    channel(GetBValue(top), GetBValue(bottom))));
    }
}

TFrameToolButton::TFrameToolButton(TMFrame* frame, bool pageButton)
    : TToolButton(frame), frame_(frame), pageButton_(pageButton)
{
    // Constructing the button takes both mouse events; assigning either one elsewhere would stop
    // hot_ from following the mouse.
    OnMouseEnter = [this](TObject*) {
        hot_ = true;
        Invalidate();
    };
    OnMouseLeave = [this](TObject*) {
        hot_ = false;
        Invalidate();
    };
}

void TFrameToolButton::Paint()
{
    const RECT r = ClientRect();
    if (Style == tbsSeparator || Style == tbsDivider) {
        TToolButton::Paint(); // the bar's own line, never lit
        return;
    }
    if (pageButton_)
        PaintPageButton(Canvas()->Handle(), r);
    else
        PaintToolButton(Canvas()->Handle(), r);
}

bool TFrameToolButton::ShownPressed() const
{
    // A check button that is down counts as checked, not pressed.
    return Pressed() || (Down() && Style != tbsCheck);
}

void TFrameToolButton::PaintToolButton(HDC dc, const RECT& r)
{
    // A button cut by the bar's right edge is left undrawn.
    if (Parent() && Left() + Width() > Parent()->ClientWidth())
        return;
    // A checked tbsCheck button is lit through Down() but not pressed: it gets the highlight
    // without the shifted content.
    const bool pressed = ShownPressed(), lit = pressed || Down() || hot_;
    if (lit) {
        HBRUSH brush = CreateSolidBrush(frame_->hotBackground);
        HPEN pen = CreatePen(PS_SOLID, 1, frame_->ctrlBorder);
        HGDIOBJ ob = SelectObject(dc, brush), op = SelectObject(dc, pen);
        RoundRect(dc, r.left, r.top, r.right, r.bottom, 5, 5);
        // The previous brush and pen go back before the deletes, because a GDI object must not be
        // deleted while it is selected into a DC.
        SelectObject(dc, ob);
        SelectObject(dc, op);
        DeleteObject(brush);
        DeleteObject(pen);
    }
    if (ImageIndex < 0) {
        // The period buttons carry their name instead of a picture.
        const std::string& text = Caption();
        HGDIOBJ of = SelectObject(dc, frame_->ToolBar1->Font()->Handle());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, lit ? frame_->pageBarHotText : frame_->pageBarText);
        RECT box = r;
        if (pressed) {
            ++box.left;
            ++box.top;
        }
        DrawText(dc, text.c_str(), static_cast<int>(text.size()), &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(dc, of);
        return;
    }
    if (!frame_->toolBarImage)
        return;
    const int w = frame_->toolBarImageWidth, h = frame_->toolBarImageHeight;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, frame_->toolBarImage);
    const POINT at = ToolImageOrigin(r, w, h, pressed);
    // The bitmap is a horizontal strip of equal cells: with w 24, ImageIndex 3 copies from x 72.
    // Pixels of the toolBarMask colour are left out, so the highlight drawn above shows through.
    TransparentBlt(dc, at.x, at.y, w, h, mem, ImageIndex * w, 0, w, h, frame_->toolBarMask);
    SelectObject(mem, old);
    DeleteDC(mem);
}

POINT ToolImageOrigin(const RECT& r, int w, int h, bool down)
{
    const int shift = down ? 1 : 0;
    // The + 1 rounds the vertical position up: a 24-pixel image in 29 rows starts at row 3, or at
    // row 4 when down.
    return POINT{(r.left + r.right - w) / 2 + shift, (r.top + r.bottom - h + 1) / 2 + shift};
}

void TFrameToolButton::PaintPageButton(HDC dc, const RECT&)
{
    frame_->DrawPageButton(dc, this, hot_ || Down());
}

TStatusPanel::TStatusPanel(TMFrame* frame) : TPanel(frame), frame_(frame)
{
    BevelOuter = bvNone;
}

void TStatusPanel::Paint()
{
    HDC dc = Canvas()->Handle();
    const RECT r = ClientRect();
    if (HBITMAP back = frame_->StatusBackground()) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, back);
        // The cached bitmap is addressed in the bar's coordinates, so taking Left() as the source
        // x makes neighbouring panels join without a seam.
        BitBlt(dc, 0, 0, r.right, r.bottom, mem, Left(), 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
    } else {
        SkinFill(dc, r, frame_->toolBarBottom);
    }
    HPEN pen = CreatePen(PS_SOLID, 1, frame_->statusCol);
    HGDIOBJ op = SelectObject(dc, pen);
    MoveToEx(dc, r.right - 1, r.top + 3, nullptr);
    LineTo(dc, r.right - 1, r.bottom - 3);
    SelectObject(dc, op);
    DeleteObject(pen);
    // Called last, so the content lies over both the background and the dividing line.
    if (OnDrawText)
        OnDrawText(this, dc, r);
}

TPageLeftPanel::TPageLeftPanel(TMFrame* frame) : TPanel(frame), frame_(frame)
{
    BevelOuter = bvNone;
}

void TPageLeftPanel::Paint()
{
    const RECT r = ClientRect();
    // Both ends of the blend are the same colour, which gives a flat fill.
    SkinVerticalBlend(Canvas()->Handle(), r, frame_->toolBarTop, frame_->toolBarTop);
}
