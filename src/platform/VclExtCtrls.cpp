// Panels, paint boxes, images and bevels, drawn through their canvases.
#include "platform/VclExtCtrls.h"

#include <algorithm>

// Draws panels, images, bevels, splitters and speed buttons on their canvases and handles the
// mouse for the last two. Frame3D draws one-pixel rings and moves the caller's rectangle in past
// each one, so a 10 by 10 rectangle with width 2 comes back as 2, 2, 8, 8; TPanel relies on this
// to nest its bevels, border and fill. A splitter looks up its neighbour again at each mouse step
// and resizes it while dragging. Speed buttons have no group object: they search their parent's
// controls for others with the same GroupIndex.
void Frame3D(TCanvas* c, RECT& r, TColor topLeft, TColor bottomRight, int width)
{
    for (int i = 0; i < width; ++i) {
        c->Pen()->SetColor(topLeft);
        c->MoveTo(r.left, r.bottom - 1);
        c->LineTo(r.left, r.top);
        c->LineTo(r.right - 1, r.top);
        c->Pen()->SetColor(bottomRight);
        c->LineTo(r.right - 1, r.bottom - 1);
        // LineTo leaves out its end point, so the last stroke aims one pixel past the left edge to
        // cover the corner.
        c->LineTo(r.left - 1, r.bottom - 1);
        r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    }
}

namespace {

// Leaves r as the area inside the bevel, so that a second call nests within the first. bvNone
// takes no room, while bvSpace takes the width without drawing anything.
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
    // Bevel has already moved r in: a client area of 185 by 41 with a one-pixel outer bevel is 1,
    // 1, 184, 40 here, and a BorderWidth of 2 makes it 3, 3, 182, 38.
    r = RECT{r.left + BorderWidth, r.top + BorderWidth, r.right - BorderWidth, r.bottom - BorderWidth};
    Bevel(c, r, BevelInner, BevelWidth);
    c->Brush()->SetColor(Color());
    c->FillRect(r);
    if (Caption().empty())
        return;
    HDC dc = c->Handle();
    // The caption goes straight to the device context, so font, colour and mode must be set on it
    // here. TRANSPARENT keeps the text from painting a box over the fill.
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
    // The handler holds a bare this, which works because picture_ is owned here and goes with the
    // control.
    picture_->OnChange = [this](TObject*) { Invalidate(); };
}

TImage::~TImage() = default;

void TImage::Paint()
{
    if (picture_->Empty())
        return;
    picture_->Transparent = Transparent;
    RECT r{0, 0, picture_->Width(), picture_->Height()};
    // Stretch wins over Center. Centred, a picture 45 wide in a control 105 wide runs from 30 to
    // 75.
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
    // The first colour goes to the line nearer the top left, the second to the one beside it;
    // swapping them turns a groove into a ridge.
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
        // Two frames of one colour each, the second a pixel further right and down, make an etched
        // line. At 50 by 50 they are 0, 0, 49, 49 and 1, 1, 50, 50; the second is drawn last and
        // wins where they cross.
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

// ---- TSplitter ----------------------------------------------------------------------------

TSplitter::TSplitter(TComponent* AOwner) : TGraphicControl(AOwner)
{
    SetBounds(0, 0, 3, 100);
    SetAlign(alLeft);
    SetCursor(crHSplit);
}

TControl* TSplitter::Neighbour() const
{
    // The control aligned the same way that ends where the splitter starts.
    TWinControl* p = Parent();
    if (!p)
        return nullptr;
    for (int i = 0; i < p->ControlCount(); ++i) {
        TControl* c = p->Controls(i);
        if (c == this || c->Align() != Align() || !c->Visible())
            continue;
        RECT r = c->BoundsRect();
        // The edges must meet exactly: a left-aligned splitter at 150 takes a control whose right
        // edge is 150. The first match in the parent's order is returned.
        bool touches = (Align() == alLeft && r.right == Left()) || (Align() == alRight && r.left == Left() + Width())
                       || (Align() == alTop && r.bottom == Top()) || (Align() == alBottom && r.top == Top() + Height());
        if (touches)
            return c;
    }
    return nullptr;
}

void TSplitter::MouseDown(TMouseButton b, TShiftState s, int x, int y)
{
    TGraphicControl::MouseDown(b, s, x, y);
    TControl* n = Neighbour();
    if (b != mbLeft || !n)
        return;
    dragging_ = true;
    // Kept in screen coordinates, because the splitter may move along with the neighbour's edge,
    // which would shift client coordinates under the mouse.
    start_ = ClientToScreen(POINT{x, y});
    startSize_ = Align() == alLeft || Align() == alRight ? n->Width() : n->Height();
}

void TSplitter::MouseMove(TShiftState s, int x, int y)
{
    TGraphicControl::MouseMove(s, x, y);
    TControl* n = dragging_ ? Neighbour() : nullptr;
    if (!n)
        return;
    POINT now = ClientToScreen(POINT{x, y});
    // On the right and at the bottom the neighbour lies on the far side, so the sign turns:
    // dragging 10 pixels left makes a right-aligned neighbour 10 wider.
    int delta = Align() == alLeft ? now.x - start_.x : Align() == alRight ? start_.x - now.x
              : Align() == alTop ? now.y - start_.y : start_.y - now.y;
    // Counts from the size at the press, not from the last size, so the edge stays with the mouse
    // after hitting the limit. From 100, a move of -80 is held at 30, and coming back to -60 gives
    // 40.
    int size = std::max(startSize_ + delta, MinSize);
    if (Align() == alLeft || Align() == alRight)
        n->SetWidth(size);
    else
        n->SetHeight(size);
}

void TSplitter::MouseUp(TMouseButton b, TShiftState s, int x, int y)
{
    bool was = dragging_;
    // A last move while dragging_ is still set applies the release position; the flag is cleared
    // before OnMoved runs.
    if (was)
        MouseMove(s, x, y);
    dragging_ = false;
    TGraphicControl::MouseUp(b, s, x, y);
    if (was && OnMoved)
        OnMoved(this);
}

void TSplitter::Paint()
{
    Canvas()->Brush()->SetColor(Color());
    Canvas()->FillRect(ClientRect());
}

// ---- TSpeedButton -----------------------------------------------------------------------------

TSpeedButton::TSpeedButton(TComponent* AOwner) : TGraphicControl(AOwner), glyph_(new TBitmap)
{
    SetBounds(0, 0, 23, 22);
    glyph_->OnChange = [this](TObject*) { Invalidate(); };
}

TSpeedButton::~TSpeedButton() = default;

void TSpeedButton::SetDown(bool d)
{
    if (GroupIndex == 0)
        d = false;  // only grouped buttons stay down
    if (d == down_)
        return;
    if (!d && !AllowAllUp && GroupIndex != 0) {
        // The last one down of its group stays down, unless another goes down.
        bool other = false;
        if (Parent())
            for (int i = 0; i < Parent()->ControlCount(); ++i)
                if (auto* s = dynamic_cast<TSpeedButton*>(Parent()->Controls(i)); s && s != this && s->GroupIndex == GroupIndex && s->down_)
                    other = true;
        if (!other)
            return;
    }
    down_ = d;
    if (d && Parent())
        for (int i = 0; i < Parent()->ControlCount(); ++i)
            if (auto* s = dynamic_cast<TSpeedButton*>(Parent()->Controls(i)); s && s != this && s->GroupIndex == GroupIndex && s->down_) {
                // Cleared directly rather than through SetDown, so the rule about the last button
                // down is not asked again for each sibling.
                s->down_ = false;
                s->Invalidate();
            }
    Invalidate();
}

void TSpeedButton::Click()
{
    // The state changes before the base Click, so whatever that runs sees the new Down. Without
    // AllowAllUp, clicking a button that is down leaves it down.
    if (GroupIndex != 0)
        SetDown(AllowAllUp ? !down_ : true);
    TGraphicControl::Click();
}

void TSpeedButton::MouseDown(TMouseButton b, TShiftState s, int x, int y)
{
    pressed_ = b == mbLeft;
    Invalidate();
    TGraphicControl::MouseDown(b, s, x, y);
}

void TSpeedButton::MouseUp(TMouseButton b, TShiftState s, int x, int y)
{
    pressed_ = false;
    Invalidate();
    TGraphicControl::MouseUp(b, s, x, y);
}

void TSpeedButton::Paint()
{
    TCanvas* c = Canvas();
    RECT r = ClientRect();
    bool sunk = down_ || pressed_;
    c->Brush()->SetColor(down_ && !pressed_ ? cl3DLight : clBtnFace);
    c->FillRect(r);
    if (sunk || !Flat) {
        RECT edge = r;
        Frame3D(c, edge, sunk ? clBtnShadow : clBtnHighlight, sunk ? clBtnHighlight : clBtnShadow, 1);
    }
    int offset = sunk ? 1 : 0;
    // The glyph bitmap holds NumGlyphs images side by side: 32 pixels with 2 glyphs gives 16 each.
    // The max keeps a count of 0 from dividing by zero.
    int gw = glyph_->Empty() ? 0 : glyph_->Width() / std::max(NumGlyphs, 1);
    int gh = glyph_->Empty() ? 0 : glyph_->Height();
    int tw = Caption().empty() ? 0 : c->TextWidth(Caption());
    int th = c->TextHeight("0");
    bool horizontal = Layout == blGlyphLeft || Layout == blGlyphRight;
    // Spacing counts only between a glyph and a caption. A glyph of 16, a gap of 4 and text of 30
    // make 50; in a button 80 wide the block starts at 15, and with the glyph on the left the text
    // starts at 15 + 50 - 30 = 35.
    int total = horizontal ? gw + (gw && tw ? Spacing : 0) + tw : gh + (gh && tw ? Spacing : 0) + th;
    int x = horizontal ? (Width() - total) / 2 : (Width() - gw) / 2;
    int y = horizontal ? (Height() - gh) / 2 : (Height() - total) / 2;
    if (gw) {
        int gx = Layout == blGlyphRight ? x + total - gw : x;
        int gy = Layout == blGlyphBottom ? y + total - gh : y;
        // With several glyphs, the second is the disabled look.
        int index = !Enabled() && NumGlyphs > 1 ? 1 : 0;
        // Draw takes a whole bitmap, so the wanted image is first copied to one of its own; with
        // 16-pixel images, index 1 copies columns 16 to 31.
        TBitmap one;
        one.SetSize(gw, gh);
        one.Canvas()->CopyRect(RECT{0, 0, gw, gh}, glyph_->Canvas(), RECT{index * gw, 0, index * gw + gw, gh});
        one.Transparent = true;
        c->Draw(gx + offset, gy + offset, &one);
    }
    if (tw) {
        int tx = horizontal ? (Layout == blGlyphLeft ? x + total - tw : x) : (Width() - tw) / 2;
        int ty = horizontal ? (Height() - th) / 2 : (Layout == blGlyphTop ? y + total - th : y);
        c->Font()->SetColor(Enabled() ? Font()->Color() : clGrayText);
        // A clear brush keeps TextOut from filling a box behind the letters.
        c->Brush()->SetStyle(bsClear);
        c->TextOut(tx + offset, ty + offset, Caption());
    }
}
