// Small drawing helpers the trend pane's painters share: colours and fonts
// by their table keys, pens and fonts restored when they go out of scope.
#pragma once

#include "foundation/ChartHelpers.h"
#include "foundation/DisplaySettings.h"
#include "platform/Gdi.h"

#include <cstring>

namespace trendpaint {

// COLORnn of the colour table.
inline COLORREF TableColor(int key) { return ColorTable[(key >= 1 && key <= kColorCount ? key : 1) - 1]; }

inline HFONT CreateTableFont(int key, bool underline = false)
{
    const FontEntry& f = FontTable[(key >= 1 && key <= kFontCount ? key : 1) - 1];
    return CreateFont(-f.height, 0, 0, 0, (f.style & 1) ? 700 : 400, (f.style & 2) != 0, underline || (f.style & 4),
                      (f.style & 8) != 0, DEFAULT_CHARSET, 0, 0, 0, 0, f.face);
}

class ScopedPen {
public:
    ScopedPen(HDC dc, int style, int width, COLORREF colour) : dc_(dc), pen_(CreatePen(style, width, colour))
    {
        old_ = SelectObject(dc_, pen_);
    }
    ~ScopedPen()
    {
        SelectObject(dc_, old_);
        DeleteObject(pen_);
    }
    ScopedPen(const ScopedPen&) = delete;
    ScopedPen& operator=(const ScopedPen&) = delete;

private:
    HDC dc_;
    HPEN pen_;
    HGDIOBJ old_;
};

class ScopedFont {
public:
    ScopedFont(HDC dc, int key, bool underline = false) : dc_(dc), font_(CreateTableFont(key, underline))
    {
        old_ = SelectObject(dc_, font_);
    }
    ScopedFont(HDC dc, const char* face, int height)
        : dc_(dc), font_(CreateFont(-height, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face))
    {
        old_ = SelectObject(dc_, font_);
    }
    ~ScopedFont()
    {
        SelectObject(dc_, old_);
        DeleteObject(font_);
    }
    ScopedFont(const ScopedFont&) = delete;
    ScopedFont& operator=(const ScopedFont&) = delete;

private:
    HDC dc_;
    HFONT font_;
    HGDIOBJ old_;
};

// The width of text in the font of table key (0: the DC's current font).
inline int TextWidth(HDC dc, int key, const char* text, int* height = nullptr)
{
    HFONT font = key ? CreateTableFont(key) : nullptr;
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SIZE size{};
    GetTextExtentPoint32(dc, text, static_cast<int>(std::strlen(text)), &size);
    if (font) {
        SelectObject(dc, old);
        DeleteObject(font);
    }
    if (height)
        *height = size.cy;
    return size.cx;
}

inline int TextHeight(HDC dc)
{
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    return tm.tmHeight;
}

}  // namespace trendpaint
