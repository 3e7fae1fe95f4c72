// Pieces shared by the indicator painters: scheme colours, the pane font and
// GDI objects that are deleted and deselected when they go out of scope.
#pragma once

#include <cstdint>

#include "formula/KtIndex.h"
#include "foundation/ChartHelpers.h"
#include "foundation/DisplaySettings.h"
#include "platform/Gdi.h"

// COLORnn of the current scheme (COLOR01 is the background).
inline COLORREF SchemeColor(int n) { return n >= 1 && n <= kColorCount ? ColorTable[n - 1] & 0xFFFFFF : 0; }
inline COLORREF ContrastColor() { return SchemeColor(1) ^ 0xFFFFFF; }
// Rising bodies are outlines once the chart has read a non-zero KLineMode.
inline bool HollowCandles() { return KLineMode > 0; }

// The colour a line is painted in: a SYSCOLOR line follows the scheme.
inline COLORREF LineColor(const CKtIndexVariable& line)
{
    if (line.flags & LINE_SYSCOLOR)
        return line.color < uint32_t(kColorCount) ? ColorTable[line.color] & 0xFFFFFF : 0;
    return line.color & 0xFFFFFF;
}

inline uint32_t PriceDivisorOf(const NameTableEntry* instrument)
{
    return instrument && instrument->priceDivisor ? instrument->priceDivisor : 1;
}

// Display decimals held to what a price format can take.
inline int PriceDecimalsOf(const NameTableEntry* instrument)
{
    const int d = instrument ? instrument->decimals : 0;
    return d < 0 ? 0 : d > 8 ? 8 : d;
}

// The pane font: the scheme's sixth font.
HFONT CreatePaneFont();

// A pen, brush or font made for one call; deleted when it goes.
class GdiOwned {
public:
    explicit GdiOwned(HGDIOBJ object) : object_(object) {}
    ~GdiOwned()
    {
        if (object_)
            DeleteObject(object_);
    }
    GdiOwned(const GdiOwned&) = delete;
    GdiOwned& operator=(const GdiOwned&) = delete;
    HGDIOBJ Get() const { return object_; }
    HPEN Pen() const { return static_cast<HPEN>(object_); }
    HBRUSH Brush() const { return static_cast<HBRUSH>(object_); }

private:
    HGDIOBJ object_;
};

// Keeps what a context had selected and puts it back at the end of a scope.
class DcStateSaver {
public:
    explicit DcStateSaver(HDC dc)
        : dc_(dc), pen_(GetCurrentObject(dc, OBJ_PEN)), brush_(GetCurrentObject(dc, OBJ_BRUSH)),
          font_(GetCurrentObject(dc, OBJ_FONT)), text_(GetTextColor(dc)), bkMode_(GetBkMode(dc)), rop_(GetROP2(dc))
    {
    }
    ~DcStateSaver()
    {
        SelectObject(dc_, pen_);
        SelectObject(dc_, brush_);
        SelectObject(dc_, font_);
        SetTextColor(dc_, text_);
        SetBkMode(dc_, bkMode_);
        SetROP2(dc_, rop_);
    }
    DcStateSaver(const DcStateSaver&) = delete;
    DcStateSaver& operator=(const DcStateSaver&) = delete;

private:
    HDC dc_;
    HGDIOBJ pen_, brush_, font_;
    COLORREF text_;
    int bkMode_, rop_;
};
