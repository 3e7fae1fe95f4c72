// A 24-bit off-screen drawing surface with direct access to its pixels, or,
// made with 32 bits a pixel, one that copies to a window without widening,
// or, made for a window, one the window shows without a copy.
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
    // A 32-bit top-down section that window hwnd shows without a copy when
    // it is copied there whole (see CreateWindowDIBSection); its rows run on
    // past the width, and what lies there is the window's.
    void CreateForWindow(HWND hwnd, int width, int height);
    void Release();
    // Selects the bitmap into hdc to draw in it and remembers it; returns what
    // was selected. Its pixels are written through its bits only while so
    // selected: a window showing a section made for it counts on Unselect to
    // learn that they changed. Only to copy from it, select m_bitmap itself.
    HGDIOBJ Select(HDC hdc);
    // Selects previous back into the remembered context.
    void Unselect(HGDIOBJ previous);

    // Row y (from the top) and the step in bytes from a row to the one below.
    BYTE* TopRow() const { return m_topDown ? m_bits : m_bits + static_cast<long long>(m_height - 1) * m_stride; }
    long long DownStep() const { return m_topDown ? m_stride : -static_cast<long long>(m_stride); }

    // y counts from the top; rows are stored bottom-up (top-down when made for a window).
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
    bool m_topDown;    // made for a window

private:
    // Keeps a section just made (nothing when it could not be).
    void Take(HBITMAP bitmap, void* bits, int width, int height, int stride, int pixelBytes, bool topDown);
    // The byte offset of pixel (x, y), or -1 when its bytes are not all in the bits.
    long long Offset(int x, int y) const;
};

// In line: antialiased lines read and write every pixel through these.
inline long long EDibBitmap::Offset(int x, int y) const
{
    // Only the linear offset is checked: an x past the width reaches the next
    // row; a window's section keeps to its width, its rows' ends are the window's.
    if (m_topDown && static_cast<unsigned>(x) >= static_cast<unsigned>(m_width))
        return -1;
    const long long row = m_topDown ? y : m_height - y - 1;
    long long offset = static_cast<long long>(x) * m_pixelBytes + row * m_stride;
    if (!m_bitmap || !m_bits || offset < 0 || offset + m_pixelBytes > m_size)
        return -1;
    return offset;
}

inline void EDibBitmap::SetPixel(int x, int y, COLORREF color)
{
    long long offset = Offset(x, y);
    if (offset < 0)
        return;
    m_bits[offset] = GetBValue(color);
    m_bits[offset + 1] = GetGValue(color);
    m_bits[offset + 2] = GetRValue(color);
    if (m_pixelBytes == 4)
        m_bits[offset + 3] = 0xFF;
}

inline void EDibBitmap::GetPixel(int x, int y, BYTE* red, BYTE* green, BYTE* blue) const
{
    long long offset = Offset(x, y);
    BYTE b = 0, g = 0, r = 0;
    if (offset >= 0) {
        b = m_bits[offset];
        g = m_bits[offset + 1];
        r = m_bits[offset + 2];
    }
    if (red)
        *red = r;
    if (green)
        *green = g;
    if (blue)
        *blue = b;
}
