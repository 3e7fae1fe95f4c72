// Panels, paint boxes, images and bevels, drawn through their canvases.
#include "platform/VclExtCtrls.h"

void Frame3D(TCanvas* c, RECT& r, TColor topLeft, TColor bottomRight, int width)
{
    for (int i = 0; i < width; ++i) {
        c->Pen()->SetColor(topLeft);
        c->MoveTo(r.left, r.bottom - 1);
        c->LineTo(r.left, r.top);
        c->LineTo(r.right - 1, r.top);
        c->Pen()->SetColor(bottomRight);
        c->LineTo(r.right - 1, r.bottom - 1);
        c->LineTo(r.left - 1, r.bottom - 1);
        r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
}

namespace {

void Bevel(TCanvas* c, RECT& r, TBevelCut cut, int width)
{
    if (cut == bvNone)
        return;
    if (cut == bvSpace) {
        r = RECT{r.left + width, r.top + width, r.right - width, r.bottom - width};
        return;
    }
    bool raised = cut == bvRaised;
    Frame3D(c, r, raised ? clBtnHighlight : clBtnShadow, raised ? clBtnShadow : clBtnHighlight, width);
}

}  // namespace

TPanel::TPanel(TComponent* AOwner) : TCustomControl(AOwner)
{
    SetBounds(0, 0, 185, 41);
}

void TPanel::Paint()
{
    TCanvas* c = Canvas();
    RECT r = ClientRect();
    Bevel(c, r, BevelOuter, BevelWidth);
    r = RECT{r.left + BorderWidth, r.top + BorderWidth, r.right - BorderWidth, r.bottom - BorderWidth};
    Bevel(c, r, BevelInner, BevelWidth);
    c->Brush()->SetColor(Color());
    c->FillRect(r);
    if (Caption().empty())
        return;
    HDC dc = c->Handle();
    SelectObject(dc, Font()->Handle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorToRGB(Font()->Color()));
    UINT flags = DT_SINGLELINE | DT_VCENTER
                 | (Alignment == taCenter ? DT_CENTER : Alignment == taRightJustify ? DT_RIGHT : DT_LEFT);
    DrawText(dc, Caption().c_str(), static_cast<int>(Caption().size()), &r, flags);
}

TPaintBox::TPaintBox(TComponent* AOwner) : TGraphicControl(AOwner)
{
    SetBounds(0, 0, 105, 105);
}

void TPaintBox::Paint()
{
    if (OnPaint)
        OnPaint(this);
}

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), picture_(new TBitmap)
{
    SetBounds(0, 0, 105, 105);
    picture_->OnChange = [this](TObject*) { Invalidate(); };
}

TImage::~TImage() = default;

void TImage::Paint()
{
    if (picture_->Empty())
        return;
    picture_->Transparent = Transparent;
    RECT r{0, 0, picture_->Width(), picture_->Height()};
    if (Stretch)
        r = ClientRect();
    else if (Center)
        r = RECT{(Width() - r.right) / 2, (Height() - r.bottom) / 2, (Width() + r.right) / 2,
                 (Height() + r.bottom) / 2};
    Canvas()->StretchDraw(r, picture_.get());
}

TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner)
{
    SetBounds(0, 0, 50, 50);
}

void TBevel::Paint()
{
    TCanvas* c = Canvas();
    TColor first = Style == bvLowered ? clBtnShadow : clBtnHighlight;
    TColor second = Style == bvLowered ? clBtnHighlight : clBtnShadow;
    int w = Width(), h = Height();
    auto line = [&](TColor color, int x1, int y1, int x2, int y2) {
        c->Pen()->SetColor(color);
        c->MoveTo(x1, y1);
        c->LineTo(x2, y2);
    };
    switch (Shape) {
    case bsTopLine: line(first, 0, 0, w, 0); line(second, 0, 1, w, 1); break;
    case bsBottomLine: line(first, 0, h - 2, w, h - 2); line(second, 0, h - 1, w, h - 1); break;
    case bsLeftLine: line(first, 0, 0, 0, h); line(second, 1, 0, 1, h); break;
    case bsRightLine: line(first, w - 2, 0, w - 2, h); line(second, w - 1, 0, w - 1, h); break;
    case bsFrame: {
        RECT r{0, 0, w - 1, h - 1};
        Frame3D(c, r, first, first, 1);
        r = RECT{1, 1, w, h};
        Frame3D(c, r, second, second, 1);
        break;
    }
    default: {
        RECT r{0, 0, w, h};
        Frame3D(c, r, first, second, 1);
        break;
    }
    }
}
