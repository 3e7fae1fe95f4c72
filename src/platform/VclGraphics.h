// Colours, fonts, pens, brushes, canvases and bitmaps, VCL-shaped, over the
// device contexts of platform/Gdi.h. GUI thread only.
#pragma once

#include "platform/Gdi.h"
#include "platform/VclClasses.h"

#include <memory>

// A TColor is a COLORREF, or a system colour (0x80000000 | COLOR_xxx).
typedef int32_t TColor;
constexpr TColor clSystemColor = static_cast<TColor>(0x80000000);
enum : TColor {
    clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080,
    clNavy = 0x800000, clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080,
    clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00, clYellow = 0x00FFFF,
    clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00, clWhite = 0xFFFFFF,
    clMoneyGreen = 0xC0DCC0, clSkyBlue = 0xF0CAA6, clCream = 0xF0FBFF, clMedGray = 0xA4A0A0,
    clNone = 0x1FFFFFFF, clDefault = 0x20000000,
    clScrollBar = clSystemColor | COLOR_SCROLLBAR, clBackground = clSystemColor | COLOR_BACKGROUND,
    clActiveCaption = clSystemColor | COLOR_ACTIVECAPTION, clMenu = clSystemColor | COLOR_MENU,
    clWindow = clSystemColor | COLOR_WINDOW, clWindowFrame = clSystemColor | COLOR_WINDOWFRAME,
    clMenuText = clSystemColor | COLOR_MENUTEXT, clWindowText = clSystemColor | COLOR_WINDOWTEXT,
    clCaptionText = clSystemColor | COLOR_CAPTIONTEXT, clAppWorkSpace = clSystemColor | COLOR_APPWORKSPACE,
    clHighlight = clSystemColor | COLOR_HIGHLIGHT, clHighlightText = clSystemColor | COLOR_HIGHLIGHTTEXT,
    clBtnFace = clSystemColor | COLOR_BTNFACE, clBtnShadow = clSystemColor | COLOR_BTNSHADOW,
    clGrayText = clSystemColor | COLOR_GRAYTEXT, clBtnText = clSystemColor | COLOR_BTNTEXT,
    clBtnHighlight = clSystemColor | COLOR_BTNHIGHLIGHT, cl3DDkShadow = clSystemColor | COLOR_3DDKSHADOW,
    cl3DLight = clSystemColor | COLOR_3DLIGHT, clInfoText = clSystemColor | COLOR_INFOTEXT,
    clInfoBk = clSystemColor | COLOR_INFOBK, clHotLight = clSystemColor | COLOR_HOTLIGHT,
};
// The COLORREF a TColor stands for.
COLORREF ColorToRGB(TColor color);

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
struct TFontStyles {
    unsigned bits = 0;
    TFontStyles() = default;
    TFontStyles(TFontStyle s) : bits(s) {}
    bool Contains(TFontStyle s) const { return (bits & s) != 0; }
    TFontStyles& operator<<(TFontStyle s) { bits |= s; return *this; }
    TFontStyles& operator>>(TFontStyle s) { bits &= ~static_cast<unsigned>(s); return *this; }
    bool operator==(const TFontStyles& o) const { return bits == o.bits; }
};

// Drawing objects tell their users when they change.
class TGraphicsObject : public TObject {
public:
    TNotifyEvent OnChange;

protected:
    void Changed();
};

class TFont : public TGraphicsObject {
public:
    TFont();
    ~TFont() override;
    void Assign(const TFont* other);

    const AnsiString& Name() const { return name_; }  // GBK face name
    void SetName(const AnsiString& name);
    // Points (at 96 dpi) and pixels; a negative Height is the character height.
    int Size() const;
    void SetSize(int points);
    int Height() const { return height_; }
    void SetHeight(int height);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);
    BYTE Charset() const { return charset_; }
    void SetCharset(BYTE charset);

    // A font object for this description; the font keeps it.
    HFONT Handle();
    LOGFONT LogFont() const;

private:
    void Set(const std::function<void()>& change);
    AnsiString name_;
    int height_ = -12;
    TColor color_ = clWindowText;
    TFontStyles style_;
    BYTE charset_ = DEFAULT_CHARSET;
    HFONT handle_ = nullptr;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode { pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
                pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor };

class TPen : public TGraphicsObject {
public:
    ~TPen() override;
    void Assign(const TPen* other);
    TColor Color() const { return color_; }
    void SetColor(TColor c);
    int Width() const { return width_; }
    void SetWidth(int w);
    TPenStyle Style() const { return style_; }
    void SetStyle(TPenStyle s);
    TPenMode Mode() const { return mode_; }
    void SetMode(TPenMode m);
    HPEN Handle();

private:
    void Reset();
    TColor color_ = clBlack;
    int width_ = 1;
    TPenStyle style_ = psSolid;
    TPenMode mode_ = pmCopy;
    HPEN handle_ = nullptr;
};

enum TBrushStyle { bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross,
                   bsDiagCross };

class TBrush : public TGraphicsObject {
public:
    ~TBrush() override;
    void Assign(const TBrush* other);
    TColor Color() const { return color_; }
    void SetColor(TColor c);
    TBrushStyle Style() const { return style_; }
    void SetStyle(TBrushStyle s);
    HBRUSH Handle();

private:
    void Reset();
    TColor color_ = clWhite;
    TBrushStyle style_ = bsSolid;
    HBRUSH handle_ = nullptr;
};

// A canvas draws through a device context with its pen, brush and font.
// A control's canvas has a context only while it paints (or, for the
// Win32-minded, after GetDC); a bitmap's canvas always has one.
class TCanvas : public TObject {
public:
    TCanvas();
    ~TCanvas() override;

    HDC Handle() const { return dc_; }
    void SetHandle(HDC dc);
    TPen* Pen() const { return pen_.get(); }
    TBrush* Brush() const { return brush_.get(); }
    TFont* Font() const { return font_.get(); }
    POINT PenPos() const;
    void SetPenPos(POINT p) { MoveTo(p.x, p.y); }
    TColor Pixels(int x, int y) const;
    void SetPixels(int x, int y, TColor c);

    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    void Polyline(const POINT* points, int count);
    void Polygon(const POINT* points, int count);
    void Rectangle(int x1, int y1, int x2, int y2);
    void Rectangle(const RECT& r) { Rectangle(r.left, r.top, r.right, r.bottom); }
    void RoundRect(int x1, int y1, int x2, int y2, int w, int h);
    void Ellipse(int x1, int y1, int x2, int y2);
    void FillRect(const RECT& r);
    void FrameRect(const RECT& r);
    void DrawFocusRect(const RECT& r);
    void TextOut(int x, int y, const AnsiString& text);
    // Text clipped to r, drawn at (x, y); the brush fills r unless clear.
    void TextRect(const RECT& r, int x, int y, const AnsiString& text);
    SIZE TextExtent(const AnsiString& text);
    int TextWidth(const AnsiString& text) { return TextExtent(text).cx; }
    int TextHeight(const AnsiString& text) { return TextExtent(text).cy; }
    void Draw(int x, int y, class TBitmap* bitmap);
    void StretchDraw(const RECT& r, class TBitmap* bitmap);
    void CopyRect(const RECT& dest, TCanvas* source, const RECT& src);

    TNotifyEvent OnChange;

protected:
    // Selects the pen, brush and font into the context before drawing.
    void Prepare(bool pen, bool brush, bool font);

private:
    void Release();
    HDC dc_ = nullptr;
    HGDIOBJ oldPen_ = nullptr, oldBrush_ = nullptr, oldFont_ = nullptr;
    std::unique_ptr<TPen> pen_;
    std::unique_ptr<TBrush> brush_;
    std::unique_ptr<TFont> font_;
};

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };

// An off-screen image with a canvas of its own.
class TBitmap : public TObject {
public:
    TBitmap();
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetWidth(int w) { SetSize(w, height_); }
    void SetHeight(int h) { SetSize(width_, h); }
    // Keeps what is drawn where the sizes overlap.
    void SetSize(int w, int h);
    bool Empty() const { return width_ == 0 || height_ == 0; }
    TCanvas* Canvas() const { return canvas_.get(); }
    HBITMAP Handle() const { return bitmap_; }
    TPixelFormat PixelFormat = pf24bit;
    bool Transparent = false;
    // clDefault: the bottom-left pixel, as the VCL takes it.
    TColor TransparentColor = clDefault;
    TColor EffectiveTransparentColor() const;

    void Assign(const TBitmap* other);
    // BMP, PNG or JPG by what the file holds; the name is GBK.
    bool LoadFromFile(const AnsiString& fileName);
    bool SaveToFile(const AnsiString& fileName) const;
    // Takes a bitmap object over (the TBitmap then owns and deletes it).
    void SetHandle(HBITMAP bmp);

    TNotifyEvent OnChange;

private:
    void Replace(HBITMAP bmp, int w, int h);
    std::unique_ptr<TCanvas> canvas_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    int width_ = 0, height_ = 0;
};

typedef TBitmap TGraphic;
