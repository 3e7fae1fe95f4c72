// Fonts, pens, brushes, canvases and bitmaps over the device contexts.
#include "platform/VclGraphics.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Turns drawing properties into GDI objects and calls on a device context. Fonts, pens and brushes
// hold plain values and make their GDI handle when first asked for it. A canvas selects those
// handles just before drawing, remembers what the context held before, and puts that back when it
// lets go of the context. A bitmap pairs a memory context with a canvas, so drawing on that canvas
// lands in the bitmap's pixels. Handles belong to the object that made them, and a property change
// may delete one, so fetch a handle afresh rather than keeping it.
COLORREF ColorToRGB(TColor color)
{
    // The top bit marks a system colour and the low byte is its index: clWindow is 0x80000005, so
    // this asks for GetSysColor(5).
    if (color & clSystemColor)
        return GetSysColor(color & 0xFF);
    // Neither value is a real colour. The mask below would turn clDefault (0x20000000) into black,
    // so both are answered as white here.
    if (color == clNone || color == clDefault)
        return RGB(255, 255, 255);
    return static_cast<COLORREF>(color) & 0xFFFFFF;
}

void TGraphicsObject::Changed()
{
    if (OnChange)
        OnChange(this);
}

// ---- TFont ------------------------------------------------------------------------

TFont::TFont() : name_(u8"宋体"_gbk) {}

TFont::~TFont()
{
    if (handle_)
        DeleteObject(handle_);
}

// Every setter but SetColor comes through here. The old description is copied first because
// change() overwrites the fields; comparing afterwards decides whether the cached handle still
// fits. OnChange runs even when nothing differs.
void TFont::Set(const std::function<void()>& change)
{
    const AnsiString name = name_;
    const int height = height_;
    const TFontStyles style = style_;
    const BYTE charset = charset_;
    change();
    // A grid assigns its font to the canvas for every cell: the font made
    // for it stays while what it is made of (not its colour) is the same.
    const bool same = name == name_ && height == height_ && style == style_ && charset == charset_;
    if (handle_ && !same) {
        DeleteObject(handle_);
        handle_ = nullptr;
    }
    Changed();
}

// One Set around all five fields gives a single comparison and a single OnChange.
void TFont::Assign(const TFont* o)
{
    Set([&] {
        name_ = o->name_;
        height_ = o->height_;
        color_ = o->color_;
        style_ = o->style_;
        charset_ = o->charset_;
    });
}

void TFont::SetName(const AnsiString& name) { Set([&] { name_ = name; }); }
// The sign flips because a negative height is the character height: the default of -12 gives 12 *
// 72 / 96 = 9 points.
int TFont::Size() const { return static_cast<int>(std::lround(-height_ * 72.0 / 96.0)); }
// Rounds to whole pixels: 10 points are 13.33 pixels, stored as -13, which Size() reads back as
// 9.75, rounded to 10.
void TFont::SetSize(int points) { SetHeight(-static_cast<int>(std::lround(points * 96.0 / 72.0))); }
void TFont::SetHeight(int height) { Set([&] { height_ = height; }); }
void TFont::SetStyle(TFontStyles style) { Set([&] { style_ = style; }); }
void TFont::SetCharset(BYTE charset) { Set([&] { charset_ = charset; }); }

void TFont::SetColor(TColor color)
{
    // The colour is not part of the font object.
    color_ = color;
    // The handle stays valid; TCanvas::Prepare passes the colour to the context separately.
    Changed();
}

LOGFONT TFont::LogFont() const
{
    LOGFONT lf{};
    lf.lfHeight = height_;
    lf.lfWeight = style_.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = style_.Contains(fsItalic);
    lf.lfUnderline = style_.Contains(fsUnderline);
    lf.lfStrikeOut = style_.Contains(fsStrikeOut);
    lf.lfCharSet = charset_;
    // A longer name is cut. The structure starts zeroed and its last byte is never written, so the
    // name stays terminated.
    std::strncpy(lf.lfFaceName, name_.c_str(), LF_FACESIZE - 1);
    return lf;
}

HFONT TFont::Handle()
{
    if (!handle_) {
        LOGFONT lf = LogFont();
        handle_ = CreateFontIndirect(&lf);
    }
    return handle_;
}

// ---- TPen and TBrush ---------------------------------------------------------------

TPen::~TPen() { Reset(); }

// Drops the cached pen so that the next Handle() builds one from the current fields. Setters must
// store the new value and call this before Changed(), or a listener that draws would get the old
// pen.
void TPen::Reset()
{
    if (handle_)
        DeleteObject(handle_);
    handle_ = nullptr;
}

void TPen::Assign(const TPen* o)
{
    color_ = o->color_;
    width_ = o->width_;
    style_ = o->style_;
    mode_ = o->mode_;
    Reset();
    Changed();
}

void TPen::SetColor(TColor c) { color_ = c; Reset(); Changed(); }
void TPen::SetWidth(int w) { width_ = std::max(w, 0); Reset(); Changed(); }
void TPen::SetStyle(TPenStyle s) { style_ = s; Reset(); Changed(); }
// The mode is no part of the pen object, so the handle is kept; Prepare applies it with SetROP2.
void TPen::SetMode(TPenMode m) { mode_ = m; Changed(); }

HPEN TPen::Handle()
{
    if (!handle_) {
        // Indexed by TPenStyle, so the order must follow that enum: psClear is 5 and picks
        // PS_NULL.
        static const int styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME};
        handle_ = CreatePen(styles[style_], width_, ColorToRGB(color_));
    }
    return handle_;
}

TBrush::~TBrush() { Reset(); }

void TBrush::Reset()
{
    if (handle_)
        DeleteObject(handle_);
    handle_ = nullptr;
}

// Copies the fields directly rather than through SetColor, which would turn a clear brush solid.
void TBrush::Assign(const TBrush* o)
{
    color_ = o->color_;
    style_ = o->style_;
    Reset();
    Changed();
}

void TBrush::SetColor(TColor c)
{
    color_ = c;
    if (style_ == bsClear)
        style_ = bsSolid;  // as the VCL does: a colour makes the brush solid
    Reset();
    Changed();
}

void TBrush::SetStyle(TBrushStyle s) { style_ = s; Reset(); Changed(); }

HBRUSH TBrush::Handle()
{
    if (!handle_) {
        LOGBRUSH lb{BS_SOLID, ColorToRGB(color_), 0};
        if (style_ == bsClear)
            lb.lbStyle = BS_NULL;
        else if (style_ != bsSolid) {
            lb.lbStyle = BS_HATCHED;
            // The hatched styles follow the order of the HS_ constants: bsCross is 6 and
            // bsHorizontal 2, giving 4, which is HS_CROSS.
            lb.lbHatch = static_cast<uintptr_t>(style_ - bsHorizontal);
        }
        handle_ = CreateBrushIndirect(&lb);
    }
    return handle_;
}

// ---- TCanvas ---------------------------------------------------------------------

TCanvas::TCanvas() : pen_(new TPen), brush_(new TBrush), font_(new TFont) {}

TCanvas::~TCanvas() { Release(); }

// Puts back the objects the context came with, so that the canvas's own are no longer selected
// when they are deleted. Clearing the saved handles makes the next Prepare save afresh; dc_ itself
// is left as it is.
void TCanvas::Release()
{
    if (!dc_)
        return;
    if (oldPen_)
        SelectObject(dc_, oldPen_);
    if (oldBrush_)
        SelectObject(dc_, oldBrush_);
    if (oldFont_)
        SelectObject(dc_, oldFont_);
    oldPen_ = oldBrush_ = oldFont_ = nullptr;
}

void TCanvas::SetHandle(HDC dc)
{
    if (dc == dc_)
        return;
    // Must come before dc_ changes, since the saved objects belong to the old context.
    Release();
    dc_ = dc;
}

void TCanvas::Prepare(bool pen, bool brush, bool font)
{
    if (!dc_)
        return;
    // Objects are selected afresh each time: a property may have replaced them.
    if (pen) {
        HGDIOBJ old = SelectObject(dc_, pen_->Handle());
        // Only the first object replaced is the context's own; later calls get back one that this
        // canvas selected.
        if (!oldPen_)
            oldPen_ = old;
        // Indexed by TPenMode and must keep its order: pmCopy is 4, R2_COPYPEN.
        static const int rops[] = {R2_BLACK, R2_WHITE, R2_NOP, R2_NOT, R2_COPYPEN, R2_NOTCOPYPEN,
                                   R2_MERGEPENNOT, R2_MASKPENNOT, R2_MERGENOTPEN, R2_MASKNOTPEN,
                                   R2_MERGEPEN, R2_NOTMERGEPEN, R2_MASKPEN, R2_NOTMASKPEN, R2_XORPEN,
                                   R2_NOTXORPEN};
        SetROP2(dc_, rops[pen_->Mode()]);
    }
    if (brush) {
        HGDIOBJ old = SelectObject(dc_, brush_->Handle());
        if (!oldBrush_)
            oldBrush_ = old;
        // The brush also sets the background behind text; a clear brush makes it transparent, so
        // text leaves the pixels around its strokes alone.
        SetBkColor(dc_, ColorToRGB(brush_->Color()));
        SetBkMode(dc_, brush_->Style() == bsClear ? TRANSPARENT : OPAQUE);
    }
    if (font) {
        HGDIOBJ old = SelectObject(dc_, font_->Handle());
        if (!oldFont_)
            oldFont_ = old;
        SetTextColor(dc_, ColorToRGB(font_->Color()));
    }
}

POINT TCanvas::PenPos() const
{
    POINT p{0, 0};
    if (dc_)
        GetCurrentPositionEx(dc_, &p);
    return p;
}

TColor TCanvas::Pixels(int x, int y) const
{
    return dc_ ? static_cast<TColor>(GetPixel(dc_, x, y)) : clBlack;
}

void TCanvas::SetPixels(int x, int y, TColor c)
{
    if (dc_)
        SetPixel(dc_, x, y, ColorToRGB(c));
}

void TCanvas::MoveTo(int x, int y)
{
    if (dc_)
        MoveToEx(dc_, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y)
{
    Prepare(true, false, false);
    if (dc_)
        ::LineTo(dc_, x, y);
}

void TCanvas::Polyline(const POINT* points, int count)
{
    Prepare(true, false, false);
    if (dc_)
        ::Polyline(dc_, points, count);
}

void TCanvas::Polygon(const POINT* points, int count)
{
    Prepare(true, true, false);
    if (dc_)
        ::Polygon(dc_, points, count);
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    Prepare(true, true, false);
    if (dc_)
        ::Rectangle(dc_, x1, y1, x2, y2);
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int w, int h)
{
    Prepare(true, true, false);
    if (dc_)
        ::RoundRect(dc_, x1, y1, x2, y2, w, h);
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    Prepare(true, true, false);
    if (dc_)
        ::Ellipse(dc_, x1, y1, x2, y2);
}

void TCanvas::FillRect(const RECT& r)
{
    Prepare(false, true, false);
    if (dc_ && brush_->Style() != bsClear)
        ::FillRect(dc_, &r, brush_->Handle());
}

// The border is drawn with the brush; the pen plays no part.
void TCanvas::FrameRect(const RECT& r)
{
    Prepare(false, true, false);
    if (dc_)
        ::FrameRect(dc_, &r, brush_->Handle());
}

void TCanvas::DrawFocusRect(const RECT& r)
{
    if (dc_)
        ::DrawFocusRect(dc_, &r);
}

void TCanvas::TextOut(int x, int y, const AnsiString& text)
{
    Prepare(false, true, true);
    if (dc_)
        ::TextOut(dc_, x, y, text.c_str(), static_cast<int>(text.size()));
}

void TCanvas::TextRect(const RECT& r, int x, int y, const AnsiString& text)
{
    Prepare(false, true, true);
    if (!dc_)
        return;
    UINT options = ETO_CLIPPED | (brush_->Style() == bsClear ? 0u : static_cast<UINT>(ETO_OPAQUE));
    ExtTextOut(dc_, x, y, options, &r, text.c_str(), static_cast<UINT>(text.size()), nullptr);
}

SIZE TCanvas::TextExtent(const AnsiString& text)
{
    SIZE s{0, 0};
    if (dc_) {
        Prepare(false, false, true);
        GetTextExtentPoint32(dc_, text.c_str(), static_cast<int>(text.size()), &s);
        return s;
    }
    // No context yet: measure with a scratch one.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font_->Handle());
    GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &s);
    // The font must leave the scratch context before that is deleted, because the TFont keeps the
    // handle for later use.
    SelectObject(dc, old);
    DeleteDC(dc);
    return s;
}

void TCanvas::Draw(int x, int y, TBitmap* bitmap)
{
    if (!bitmap || bitmap->Empty())
        return;
    // The target has the bitmap's own size, so StretchDraw copies it unscaled.
    RECT r{x, y, x + bitmap->Width(), y + bitmap->Height()};
    StretchDraw(r, bitmap);
}

void TCanvas::StretchDraw(const RECT& r, TBitmap* bitmap)
{
    if (!dc_ || !bitmap || bitmap->Empty())
        return;
    HDC src = bitmap->Canvas()->Handle();
    int w = r.right - r.left, h = r.bottom - r.top;
    // Pixels of the transparent colour are skipped; otherwise the whole rectangle is overwritten.
    if (bitmap->Transparent)
        TransparentBlt(dc_, r.left, r.top, w, h, src, 0, 0, bitmap->Width(), bitmap->Height(),
                       ColorToRGB(bitmap->EffectiveTransparentColor()));
    else
        StretchBlt(dc_, r.left, r.top, w, h, src, 0, 0, bitmap->Width(), bitmap->Height(), SRCCOPY);
}

void TCanvas::CopyRect(const RECT& d, TCanvas* source, const RECT& s)
{
    if (!dc_ || !source || !source->dc_)
        return;
    StretchBlt(dc_, d.left, d.top, d.right - d.left, d.bottom - d.top, source->dc_, s.left, s.top,
               s.right - s.left, s.bottom - s.top, SRCCOPY);
}

// ---- TBitmap ---------------------------------------------------------------------

TBitmap::TBitmap() : canvas_(new TCanvas)
{
    dc_ = CreateCompatibleDC(nullptr);
    canvas_->SetHandle(dc_);
}

TBitmap::~TBitmap()
{
    // Order matters: the canvas takes its objects out of the context, the original bitmap goes
    // back in, and only then can the owned bitmap and the context be deleted. The canvas,
    // destroyed last, then has no context to touch.
    canvas_->SetHandle(nullptr);
    if (oldBitmap_)
        SelectObject(dc_, oldBitmap_);
    if (bitmap_)
        DeleteObject(bitmap_);
    DeleteDC(dc_);
}

// Takes ownership of bmp. Selecting it first pushes the previous bitmap out of the context, so
// that one can be deleted.
void TBitmap::Replace(HBITMAP bmp, int w, int h)
{
    canvas_->SetHandle(nullptr);  // lets go of the objects it selected
    HGDIOBJ old = SelectObject(dc_, bmp);
    // Saved once only: this is the bitmap the context was created with, which the destructor
    // needs.
    if (!oldBitmap_)
        oldBitmap_ = old;
    if (bitmap_)
        DeleteObject(bitmap_);
    bitmap_ = bmp;
    width_ = w;
    height_ = h;
    canvas_->SetHandle(dc_);
    if (OnChange)
        OnChange(this);
}

void TBitmap::SetSize(int w, int h)
{
    w = std::max(w, 0);
    h = std::max(h, 0);
    if (w == width_ && h == height_)
        return;
    // A zero side still gets one pixel, while width_ and height_ record the zero, so Empty()
    // holds: 0 by 20 is stored as 1 by 20.
    HBITMAP bmp = CreateCompatibleBitmap(nullptr, std::max(w, 1), std::max(h, 1));
    HDC tmp = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(tmp, bmp);
    RECT all{0, 0, std::max(w, 1), std::max(h, 1)};
    ::FillRect(tmp, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // Area beyond the old image stays white. Going from 10 by 5 to 6 by 8 copies 6 by 5 and leaves
    // the last three rows white.
    if (bitmap_)
        BitBlt(tmp, 0, 0, std::min(w, width_), std::min(h, height_), dc_, 0, 0, SRCCOPY);
    // A bitmap can be selected into only one context at a time, so it must leave this one before
    // Replace selects it.
    SelectObject(tmp, old);
    DeleteDC(tmp);
    Replace(bmp, w, h);
}

TColor TBitmap::EffectiveTransparentColor() const
{
    // An empty bitmap has no corner pixel to read, so the property is returned as it stands, even
    // clDefault.
    if (TransparentColor != clDefault || Empty())
        return TransparentColor;
    return static_cast<TColor>(GetPixel(dc_, 0, height_ - 1));
}

void TBitmap::Assign(const TBitmap* other)
{
    // Assigning to itself must stop here, since the resize to zero below would discard the image.
    if (!other || other == this)
        return;
    // Leaves no old pixels for the second SetSize to carry over.
    SetSize(0, 0);
    SetSize(other->width_, other->height_);
    if (!other->Empty())
        BitBlt(dc_, 0, 0, width_, height_, other->dc_, 0, 0, SRCCOPY);
    Transparent = other->Transparent;
    TransparentColor = other->TransparentColor;
    PixelFormat = other->PixelFormat;
}

// The size is read from the object itself. A null handle, or one GetObject can't describe, leaves
// the current image in place and is not taken over.
void TBitmap::SetHandle(HBITMAP bmp)
{
    BITMAP info{};
    if (!bmp || !GetObject(bmp, sizeof info, &info))
        return;
    Replace(bmp, info.bmWidth, info.bmHeight);
}

bool TBitmap::LoadFromFile(const AnsiString& fileName)
{
    HBITMAP bmp = LoadBitmapFile(fileName.c_str());
    if (!bmp)
        return false;
    SetHandle(bmp);
    return true;
}

bool TBitmap::SaveToFile(const AnsiString& fileName) const
{
    return bitmap_ && SaveBitmapFile(bitmap_, fileName.c_str());
}
