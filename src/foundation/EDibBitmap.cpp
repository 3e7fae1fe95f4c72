/*
 * Makes and frees the DIB section behind an off-screen surface and lends it to a device context
 * for drawing. Both ways of making one end in Take, which fills the fields that the inline pixel
 * methods compute addresses from. Drawing belongs between Select and Unselect; while no section is
 * held, pixel writes do nothing.
 */
#include "foundation/EDibBitmap.h"

#include <algorithm>

EDibBitmap::EDibBitmap()
    : m_bitmap(nullptr), m_bits(nullptr), m_dc(nullptr), m_width(0), m_height(0), m_stride(0), m_size(0), m_pixelBytes(3), m_topDown(false)
{
}

EDibBitmap::~EDibBitmap() { Release(); }

void EDibBitmap::Create(HDC hdc, int width, int height, int bitCount)
{
    bitCount = bitCount == 32 ? 32 : 24;
    if (width < 1)
        width = 1;
    if (height < 1)
        height = 1;
    // A matching section is kept with its old pixels, so a caller cannot count on a cleared
    // surface. One made for a window is replaced, as its rows run the other way.
    if (m_bitmap && width == m_width && height == m_height && bitCount == m_pixelBytes * 8 && !m_topDown)
        return;
    Release();
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = 40;
    bmi.bmiHeader.biWidth = width;
    bmi.bmiHeader.biHeight = height;  // positive: rows bottom-up
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = WORD(bitCount);
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(hdc, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4, times 4 =
    // 16 bytes.
    Take(bitmap, bits, width, height, ((width * bitCount + 31) / 32) * 4, bitCount / 8, false);
}

void EDibBitmap::CreateForWindow(HWND hwnd, int width, int height)
{
    width = std::max(width, 1);
    height = std::max(height, 1);
    Release();
    void* bits = nullptr;
    int rowBytes = 0;
    HBITMAP bitmap = CreateWindowDIBSection(hwnd, width, height, &bits, &rowBytes, true);
    Take(bitmap, bits, width, height, rowBytes, 4, true);
}

void EDibBitmap::Take(HBITMAP bitmap, void* bits, int width, int height, int stride, int pixelBytes, bool topDown)
{
    // Both callers have released the old section, so after a failure m_bitmap stays null.
    if (!bitmap)
        return;
    m_bitmap = bitmap;
    m_bits = static_cast<BYTE*>(bits);
    m_width = width;
    m_height = height;
    m_stride = stride;
    m_pixelBytes = pixelBytes;
    m_topDown = topDown;
    m_size = height * stride;
}

void EDibBitmap::Release()
{
    if (!m_bitmap)
        return;
    DeleteObject(m_bitmap);
    m_bitmap = nullptr;
    m_bits = nullptr;
}

HGDIOBJ EDibBitmap::Select(HDC hdc)
{
    m_dc = hdc;
    return SelectObject(hdc, m_bitmap);
}

void EDibBitmap::Unselect(HGDIOBJ previous)
{
    if (m_dc)
        SelectObject(m_dc, previous);
    m_dc = nullptr;
    if (m_bitmap)
        MarkSectionWritten(m_bitmap);
}

void EDibBitmap::DottedHLine(int x0, int x1, int y, COLORREF color)
{
    if (!m_bitmap)
        return;
    // A grid line inside the rows and columns is written along its row; one
    // reaching past them keeps SetPixel's wrapping to the neighbouring row.
    if (m_bits && m_pixelBytes == 4 && x0 >= 0 && x1 <= m_width && y >= 0 && y < m_height) {
        // Stored lowest byte first, this is blue, green, red, 0xFF, the same bytes SetPixel
        // writes.
        const uint32_t v = 0xFF000000u | (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
        uint32_t* row = reinterpret_cast<uint32_t*>(TopRow() + y * DownStep());
        // x0 | 1 is the first odd column from x0 on: 4 gives 5, and 5 stays 5.
        for (int x = x0 | 1; x < x1; x += 2)
            row[x] = v;
        return;
    }
    for (int x = x0; x < x1; ++x)
        if (x & 1)
            SetPixel(x, y, color);
}
