// Pixel helpers and the fixed skin colours the owner-drawn controls share.
#pragma once

#include "platform/Vcl.h"

#include <functional>

constexpr COLORREF kFlatBorderColor = RGB(127, 157, 185);
constexpr COLORREF kButtonBorderColor = RGB(0, 60, 116);
constexpr COLORREF kCheckBorderColor = RGB(28, 81, 128);
constexpr COLORREF kDisabledCaptionColor = RGB(161, 161, 146);

// Button messages the skinned buttons answer for their own windows.
enum : UINT { BM_GETCHECK = 0x00F0, BM_GETSTATE = 0x00F2 };
constexpr LRESULT BST_CHECKED = 0x0001, BST_PUSHED = 0x0004, BST_FOCUS = 0x0008;

typedef std::function<void(TObject* Sender, HDC hDC, RECT* pRect)> TDrawCaptionEvent;

// Fills the inclusive rectangle x0..x1, y0..y1 (a row, a column or a block).
void SkinRun(HDC dc, int x0, int y0, int x1, int y1, COLORREF color);
void SkinFill(HDC dc, const RECT& r, COLORREF color);
void SkinPixel(HDC dc, int x, int y, COLORREF color);
// One channel of a linear gradient at step k of 0..n; a single step keeps the start.
inline int SkinGrad(int start, int amount, int k, int n) { return n > 0 ? start - amount * k / n : start; }

// The size of a bitmap, 0 x 0 for none.
SIZE SkinBitmapSize(HBITMAP bmp);
// Copies the whole bitmap to (x, y) of dc at its own size; nothing for none.
void SkinPutBitmap(HDC dc, HBITMAP bmp, int x, int y);
// Copies the top-left size.cx x size.cy of the bitmap to (x, y) of dc.
void SkinPutBitmap(HDC dc, HBITMAP bmp, int x, int y, SIZE size);
// A vertical blend from top to bottom over r; one colour when they are equal.
void SkinVerticalBlend(HDC dc, const RECT& r, COLORREF top, COLORREF bottom);
// The skinned bars' join of two end images: for every row 0..rows-1 the
// columns between xl and xr go from the colour at xl to the colour at xr,
// the first taking the left colour and the last the right one.
void SkinBlendGap(HDC dc, int xl, int xr, int rows);

// The brush the parent hands out for a button's background (WM_CTLCOLORBTN),
// or, when it answers none, the parent's colour. Fills (0, 0, w, h) with it.
void FillParentBackground(TWinControl* control, HDC dc, int w, int h);

// Hover tracking: asks for WM_MOUSELEAVE once per entry.
void RequestMouseLeave(HWND hwnd);

// Repaints a control at once, without erasing.
void RepaintNow(TWinControl* control);

// For a control that paints all of its window: WM_PAINT goes to paint(dc)
// and the background is never erased first. True when m was one of the two.
bool PaintsWholeWindow(TWinControl* control, TMessage& m, const std::function<void(HDC)>& paint);

// The hover and pressed flags of the skinned buttons: a first move sets the
// hover (and asks for WM_MOUSELEAVE); dragging out of a held press raises it,
// dragging back in presses it again; leaving clears both. Each returns true
// when the control must repaint.
struct HoverPress {
    int hover = 0;
    int pressed = 0;
    bool Move(HWND hwnd, WPARAM keys, int x, int y, int w, int h);
    bool Leave();
    // Moves, presses, releases and leaving of a control's window message,
    // repainting the control when its look changes.
    void Track(TWinControl* control, const TMessage& m);
};

// A skinned control's image list, followed through a change link: a list
// destroyed while set is dropped and the control repainted, never drawn from
// again; onChange hears changes inside the list.
class SkinImages {
public:
    explicit SkinImages(TWinControl* control, std::function<void(TObject*)> onChange = nullptr);
    ~SkinImages();
    SkinImages(const SkinImages&) = delete;
    SkinImages& operator=(const SkinImages&) = delete;

    // Follows another list and repaints the control; nothing when it is the same.
    void Set(TImageList* list);
    operator TImageList*() const { return list_; }
    TImageList* operator->() const { return list_; }

private:
    TWinControl* control_;
    TImageList* list_ = nullptr;
    TChangeLink* link_;
};

// The flat one-pixel border of the skinned standard controls, drawn round
// the client area; with an inner ring in the control's colour (the edits).
void DrawFlatBorder(TWinControl* control, HDC dc, bool innerRing);
