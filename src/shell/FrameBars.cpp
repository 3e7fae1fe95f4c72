#include "shell/FrameBars.h"

#include "shell/MFrame.h"

namespace {

void FillSolid(HDC dc, const RECT& r, COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

}  // namespace

void FillVerticalBlend(HDC dc, const RECT& r, COLORREF top, COLORREF bottom)
{
    if (top == bottom) {
        FillSolid(dc, r, top);
        return;
    }
    auto vertex = [](LONG x, LONG y, COLORREF c) {
        return TRIVERTEX{x, y, static_cast<COLOR16>(GetRValue(c) << 8), static_cast<COLOR16>(GetGValue(c) << 8),
                         static_cast<COLOR16>(GetBValue(c) << 8), 0};
    };
    const TRIVERTEX v[2] = {vertex(r.left, r.top, top), vertex(r.right, r.bottom, bottom)};
    GRADIENT_RECT mesh{0, 1};
    GradientFill(dc, v, 2, &mesh, 1, GRADIENT_FILL_RECT_V);
}

TFrameToolBar::TFrameToolBar(TMFrame* frame, bool pageBar) : TToolBar(frame), frame_(frame), pageBar_(pageBar) {}

void TFrameToolBar::Paint()
{
    const RECT r = ClientRect();
    if (pageBar_)
        FillVerticalBlend(Canvas()->Handle(), r, frame_->pageBarTop, frame_->pageBarBottom);
    else
        FillVerticalBlend(Canvas()->Handle(), r, frame_->toolBarTop, frame_->toolBarBottom);
}

TFrameToolButton::TFrameToolButton(TMFrame* frame, bool pageButton)
    : TToolButton(frame), frame_(frame), pageButton_(pageButton)
{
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
    if (pageButton_)
        PaintPageButton(Canvas()->Handle(), r);
    else
        PaintToolButton(Canvas()->Handle(), r);
}

void TFrameToolButton::PaintToolButton(HDC dc, const RECT& r)
{
    if (hot_ || Down()) {
        HBRUSH brush = CreateSolidBrush(frame_->hotBackground);
        HPEN pen = CreatePen(PS_SOLID, 1, frame_->ctrlBorder);
        HGDIOBJ ob = SelectObject(dc, brush), op = SelectObject(dc, pen);
        Rectangle(dc, r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
        SelectObject(dc, ob);
        SelectObject(dc, op);
        DeleteObject(brush);
        DeleteObject(pen);
    }
    if (!frame_->toolBarImage || ImageIndex < 0)
        return;
    const int w = frame_->toolBarImageWidth, h = frame_->toolBarImageHeight;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, frame_->toolBarImage);
    const int shift = Down() ? 1 : 0;
    TransparentBlt(dc, (r.right - r.left - w) / 2 + shift, (r.bottom - r.top - h) / 2 + shift, w, h, mem,
                   ImageIndex * w, 0, w, h, frame_->toolBarMask);
    SelectObject(mem, old);
    DeleteDC(mem);
}

void TFrameToolButton::PaintPageButton(HDC dc, const RECT& r)
{
    const bool selected = hot_ || Down();
    if (selected)
        FillVerticalBlend(dc, r, frame_->pageBarSelectedTop, frame_->pageBarSelectedBottom);
    else
        FillVerticalBlend(dc, r, frame_->pageBarNormalTop, frame_->pageBarBottom);
    HPEN pen = CreatePen(PS_SOLID, 1, frame_->statusCol);
    HGDIOBJ op = SelectObject(dc, pen);
    MoveToEx(dc, r.right - 1, r.top + 3, nullptr);
    LineTo(dc, r.right - 1, r.bottom - 3);
    SelectObject(dc, op);
    DeleteObject(pen);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, selected ? frame_->pageBarHotText : frame_->pageBarText);
    HGDIOBJ of = SelectObject(dc, Font()->Handle());
    RECT box = r;
    const bool vertical = r.bottom - r.top > r.right - r.left;
    const std::string& text = Caption();
    if (vertical) {
        // One character per line down a narrow button.
        box.left += 2;
        box.right -= 2;
        box.top += 4;
        DrawText(dc, text.c_str(), -1, &box, DT_CENTER | DT_WORDBREAK | DT_EDITCONTROL);
    } else {
        DrawText(dc, text.c_str(), -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    SelectObject(dc, of);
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
        BitBlt(dc, 0, 0, r.right, r.bottom, mem, Left(), 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
    } else {
        FillSolid(dc, r, frame_->toolBarBottom);
    }
    HPEN pen = CreatePen(PS_SOLID, 1, frame_->statusCol);
    HGDIOBJ op = SelectObject(dc, pen);
    MoveToEx(dc, r.right - 1, r.top + 3, nullptr);
    LineTo(dc, r.right - 1, r.bottom - 3);
    SelectObject(dc, op);
    DeleteObject(pen);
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
    FillVerticalBlend(Canvas()->Handle(), r, frame_->toolBarTop, frame_->toolBarTop);
}
