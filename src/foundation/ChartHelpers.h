// Small helpers shared by everything that draws charts: value-axis steps,
// decimals of a value, a segment hit test, the program's own antialiased
// line, antialiased text and the conversion of saved bitmaps.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Gdi.h"

class EDibBitmap;

// The brightness of a colour as the program judges contrast: 299 R + 587 G
// + 114 B (0 to 255000); a background up to 127000 counts as dark.
int ColorLuminance(COLORREF c);
inline bool IsDarkColor(COLORREF c) { return ColorLuminance(c) <= 127000; }

// The band at the top of every indicator pane that holds its title line.
constexpr int PaneTitleHeight = 17;

// The K-line chart's switches from clrfont.ini [Parameter]: KLineMode is -1
// until the chart has read it, non-zero draws rising bodies as outlines;
// AntiAlias non-zero draws 1-pixel lines antialiased.
extern int32_t KLineMode;
extern int32_t AntiAlias;

// The step and label decimals of a value axis over span. A span that is not
// a positive finite number gets step 1 and 0 decimals and the result false.
bool GetAxisStep(double span, double& step, int& decimals);
// 0 below 1e-7; 1 for one decimal; 5 for two or more; for a whole number 0
// or minus its trailing zeros (down to -8).
int CountDecimals(double value);
// True when p lies within 3 pixels of the segment a-b.
bool IsPointNearSegment(POINT p, POINT a, POINT b);

// Antialiased text and image conversion come from the platform layer, so the
// binding always succeeds; the functions keep the shape their callers use.
using DrawLineAntialiasingFn = BOOL (*)(HDC, int, int, int, int, COLORREF);
using TextOutAntialiasingFn = BOOL (*)(HDC, int, int, LPCSTR, int);
using ConvertBitmapFn = int (*)(LPCSTR, LPCSTR);
extern DrawLineAntialiasingFn DrawLineAntialiasing;
extern TextOutAntialiasingFn TextOutAntialiasing;
extern ConvertBitmapFn ConvertBitmap;

void LoadAntialiasLibrary();
bool IsAntialiasBound();
BOOL TextOutAntialiased(HDC hdc, int x, int y, LPCSTR text, int length);
// Writes the bitmap file source as the image format that target's extension
// names (.png, .jpg, .bmp); false when either step fails.
bool ConvertBitmapFile(LPCSTR source, LPCSTR target);

// A solid fill through the context's own brush (DC_BRUSH): a brush made and
// deleted for each of a repaint's many fills costs a locked handle-table
// update, and a deleted handle makes later handle checks look the table up.
void FillSolid(HDC dc, const RECT& r, COLORREF c);

// A 1-pixel antialiased line, blended with the pixels beneath it; both end
// points are drawn.
void DrawAntialiasedLine(HDC hdc, int x0, int y0, int x1, int y1, COLORREF color);
void DrawAntialiasedLineDib(EDibBitmap& dib, int x0, int y0, int x1, int y1, COLORREF color);

constexpr int kColumnBand = 8;
// The runs of rows of eight neighbouring one-pixel columns, kept as layers:
// a column's k-th run lies in layer k, so the layers painted in turn keep
// each column's order, a later run over an earlier one. A run of the colour
// of the column's last one that touches or overlaps it is joined to it (the
// pixels are the same), so a candle's body and wicks, or two candles of a
// colour, take one layer instead of three or six.
struct ColumnBand {
    static constexpr int kLayers = 8;
    // Lane c of layer k: the row above the run, the row below it, its pixel
    // as a 32-bit bitmap holds it. Only the first count[c] layers of a lane
    // hold runs.
    alignas(32) int32_t above[kLayers][kColumnBand];
    alignas(32) int32_t below[kLayers][kColumnBand];
    alignas(32) uint32_t pixel[kLayers][kColumnBand];
    alignas(32) int32_t count[kColumnBand] = {};
    int layers = 0;        // the most any column holds
    int top = INT32_MAX;   // the rows the runs cover, not cut to a bitmap
    int bottom = INT32_MIN;

    bool Empty() const { return layers == 0; }
    void Clear()
    {
        for (int32_t& n : count)
            n = 0;
        layers = 0;
        top = INT32_MAX;
        bottom = INT32_MIN;
    }
    // Rows top to bottom of column c, both drawn, over what the column holds;
    // false, and nothing kept, when the run needs a layer and none is left.
    // In line: asked for every stick, wick and thin body at narrow zooms.
    [[gnu::always_inline]] bool Add(int c, int first, int last, uint32_t p)
    {
        const int n = count[c];
        if (n && pixel[n - 1][c] == p && first <= below[n - 1][c] && last >= above[n - 1][c]) {
            above[n - 1][c] = std::min(above[n - 1][c], first - 1);
            below[n - 1][c] = std::max(below[n - 1][c], last + 1);
        } else {
            if (n == kLayers)
                return false;
            above[n][c] = first - 1;
            below[n][c] = last + 1;
            pixel[n][c] = p;
            count[c] = n + 1;
            layers = std::max(layers, n + 1);
        }
        top = std::min(top, first);
        bottom = std::max(bottom, last);
        return true;
    }
};
// Paints a band's runs into columns x0 .. x0 + 7 of a 24- or 32-bit bitmap,
// rows and columns off the bitmap left out. Eight columns inside a 32-bit
// bitmap are written a row of the band at a time: neighbouring one-pixel
// columns share their rows' memory, a column alone takes a row's cache line
// for each of its pixels.
void PaintColumnBand(EDibBitmap& dib, int x0, const ColumnBand& band);

struct LineInk;

// The segments of one antialiased line drawn in turn into a bitmap, each
// exactly as DrawAntialiasedLineDib draws it, with the colour's forms and the
// bitmap's layout worked out once: a chart line at its narrowest zoom is
// thousands of segments of a few pixels. Segments inside the bitmap may be
// kept and drawn a batch at a time, in their order: Flush before anything
// else draws into the bitmap (the destructor flushes too).
class AntialiasedPolyline {
public:
    AntialiasedPolyline(EDibBitmap& dib, COLORREF color);
    ~AntialiasedPolyline();
    AntialiasedPolyline(const AntialiasedPolyline&) = delete;
    AntialiasedPolyline& operator=(const AntialiasedPolyline&) = delete;
    void Segment(int x0, int y0, int x1, int y1)
    {
        // The same test as DrawAntialiasedLineDib's for its inside walk, which
        // such a segment would take: 1 <= x <= width - 2, 0 <= y <= height - 2.
        if (batch_ && unsigned(x0 - 1) < xSpan_ && unsigned(x1 - 1) < xSpan_ && unsigned(y0) < ySpan_ &&
            unsigned(y1) < ySpan_) {
            int* ends = kept_ + 4 * keptCount_++;
            ends[0] = x0, ends[1] = y0, ends[2] = x1, ends[3] = y1;
            if (keptCount_ == kKept)
                Flush();
            return;
        }
        SegmentNow(x0, y0, x1, y1);
    }
    // Where a walk over points stands between calls of Points.
    struct Walk {
        bool open = false;  // the last point had a value
        POINT last{};
        bool started = false;  // some point began a run: start is the last one
        POINT start{};
    };
    // Points k < n that have[k] joined in turn, from where walk stands; a
    // point after one without (or the first) begins anew with a pixel of
    // its own in the line's colour.
    void Points(const int* xs, const int* ys, const bool* have, uint32_t n, Walk& walk);
    void Flush();

private:
    void SegmentNow(int x0, int y0, int x1, int y1);

    // A batch's calls and set-up are shared by its segments, and the walk
    // keeps the line's constants in registers from one to the next.
    static constexpr int kKept = 64;

    EDibBitmap& dib_;
    std::unique_ptr<LineInk> ink_;
    BYTE* topRow_ = nullptr;  // a 32-bit bitmap's row 0; null for any other
    long long down_ = 0;
    unsigned xSpan_ = 0, ySpan_ = 0;
    bool batch_ = false;
    int keptCount_ = 0;
    int kept_[4 * kKept];  // each kept segment's x0, y0, x1, y1
};
