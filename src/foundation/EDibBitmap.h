// A 24-bit off-screen drawing surface with direct access to its pixels, or,
// made with 32 bits a pixel, one that copies to a window without widening.
#pragma once

#include "platform/Gdi.h"

class EDibBitmap {
public:
    EDibBitmap();
    ~EDibBitmap();
    EDibBitmap(const EDibBitmap&) = delete;
    EDibBitmap& operator=(const EDibBitmap&) = delete;

    // Makes a width x height section (at least 1 x 1) of 24 or 32 bits a
    // pixel, unless one of that size and depth exists.
    void Create(HDC hdc, int width, int height, int bitCount = 24);
    void Release();
    // Selects the bitmap into hdc and remembers it; returns what was selected.
    HGDIOBJ Select(HDC hdc);
    // Selects previous back into the remembered context.
    void Unselect(HGDIOBJ previous);

    // y counts from the top; rows are stored bottom-up.
    void SetPixel(int x, int y, COLORREF color);
    void GetPixel(int x, int y, BYTE* red, BYTE* green, BYTE* blue) const;
    // Sets every odd x from x0 up to x1 - 1 on row y.
    void DottedHLine(int x0, int x1, int y, COLORREF color);

    HBITMAP m_bitmap;
    BYTE* m_bits;
    HDC m_dc;
    int m_width;
    int m_height;
    int m_stride;
    int m_size;
    int m_pixelBytes;  // 3 or 4

private:
    // The byte offset of pixel (x, y), or -1 when its bytes are not all in the bits.
    long long Offset(int x, int y) const;
};
