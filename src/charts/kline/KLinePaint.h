// Small drawing pieces the K-line painters share.
#pragma once

#include "formula/KtIndexPaintTools.h"
#include "foundation/ChartHelpers.h"
#include "foundation/DisplaySettings.h"
#include "platform/Gdi.h"

#include <cstring>

// Selects an object for a scope and puts the previous one back.
class SelectionKeeper {
public:
    SelectionKeeper(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~SelectionKeeper() { SelectObject(dc_, previous_); }
    SelectionKeeper(const SelectionKeeper&) = delete;
    SelectionKeeper& operator=(const SelectionKeeper&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// FONTnn of the scheme.
inline HFONT TableFont(int n, bool underline = false)
{
    const FontEntry& f = FontTable[n - 1];
    char face[sizeof f.face + 1] = {};
    std::memcpy(face, f.face, sizeof f.face);
    return CreateFont(-f.height, 0, 0, 0, (f.style & 1) ? FW_BOLD : FW_NORMAL, (f.style & 2) != 0,
                      underline || (f.style & 4) != 0, (f.style & 8) != 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
}

inline void DrawSegment(HDC dc, int x0, int y0, int x1, int y1)
{
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

inline int TextWidth(HDC dc, const char* text)
{
    SIZE s{};
    GetTextExtentPoint32(dc, text, int(std::strlen(text)), &s);
    return s.cx;
}

inline void DrawTextAt(HDC dc, int x, int y, const char* text) { TextOut(dc, x, y, text, int(std::strlen(text))); }

// The background brightness test of the label boxes and links.
inline bool DarkBackground()
{
    return IsDarkColor(SchemeColor(1));
}
