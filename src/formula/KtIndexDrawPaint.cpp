// The drawing commands of a formula painted into a pane: texts, numbers,
// icons and pictures, filled regions, sticks, bars, lines and backgrounds.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "formula/KtIndex.h"
#include "formula/KtIndexPaintTools.h"
#include "formula/KtIndexPane.h"
#include "foundation/EDibBitmap.h"
#include "platform/Text.h"

namespace {

// Paints one drawing command of a formula at one bar, or its pane background. CKtIndexDraw::Paint
// checks that the series are long enough, builds a short-lived CommandPainter and picks its method
// by kind; values become rows through a PaneValueMap and bars become columns through the pane.
// Polylines and paired lines keep their last point in the command itself, so bars must be painted
// in order, and a point left from another pass would be joined to the new one. PaintBitmap works
// apart from this: it evaluates the command's arguments at the last visible bar and fills the plot
// below the title.
constexpr int32_t kNoPoint = 2147483647;
// A DRAWLINE start whose point has no pixel: the pair still closes at the next end bar.
constexpr int32_t kUnplacedStart = INT_MIN;
constexpr int kIconCount = 14;

// Rounds down for negative values too, where plain division would round toward zero: -3 gives -2,
// not -1. Centring therefore does not shift by a pixel when a coordinate goes below zero.
int FloorDiv2(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// A double as a pixel coordinate, truncated; values far outside any surface are held at a bound.
int ToPixel(double v)
{
    if (std::isnan(v))
        return 0;
    // A quarter of the int range leaves room for callers to add a pane offset or sum a few such
    // results, as PriceBar does with x0 + x1, without overflow.
    return int(std::clamp(v, double(-(INT_MAX / 4)), double(INT_MAX / 4)));
}

bool NameEndsWithBmp(const char* name)
{
    const size_t n = strnlen(name, 259);
    return n >= 4 && EqualsNoCase(std::string_view(name + n - 4, 4), ".bmp");
}

// Loads the command's icon or picture once; false when the file cannot be read.
bool LoadPicture(CKtIndexDraw& d)
{
    // The handle stays in the command, so the file is read once; after a failed load it is still
    // null and the next paint tries again.
    if (d.picture)
        return true;
    char path[300];
    if (d.kind == DRAW_ICON) {
        uint32_t n = 0;
        // For an icon the text buffer holds a binary number in its first bytes, not characters; it
        // is held to 1 through 14 to name an existing icon number.
        std::memcpy(&n, d.text, sizeof n);
        n = std::clamp<uint32_t>(n, 1, kIconCount);
        std::snprintf(path, sizeof path, "..\\cfg\\Icon\\Icon%u.bmp", n);
    } else {
        char name[260];
        // Copies a fixed 260 bytes, so the command's text buffer must be at least that long. The
        // last byte is then forced to zero, and the longest path still fits in the 300 bytes.
        std::memcpy(name, d.text, sizeof name);
        name[sizeof name - 1] = 0;
        std::snprintf(path, sizeof path, NameEndsWithBmp(name) ? "..\\cfg\\Bmp\\%s" : "..\\cfg\\Bmp\\%s.bmp", name);
    }
    d.picture = LoadImage(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    return d.picture != nullptr;
}

SIZE PictureSize(void* picture)
{
    // Zeroed first, so a handle that cannot be read gives a size of 0 by 0.
    BITMAP bm{};
    GetObject(static_cast<HGDIOBJ>(picture), sizeof bm, &bm);
    return SIZE{bm.bmWidth, bm.bmHeight};
}

RECT Intersect(const RECT& a, const RECT& b)
{
    // Rectangles that do not meet give one with left >= right or top >= bottom; the caller must
    // test for that before using it.
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

// Painting of one command at one bar.
class CommandPainter {
public:
    CommandPainter(CKtIndexDraw& d, EDibBitmap& surface, const KtIndexPane& pane)
        : d_(d), s_(surface), dc_(surface.m_dc), pane_(pane), map_(pane.rect, pane.inverted, pane.minimum, pane.maximum),
          color_(d.color != 0xFFFFFFFFu ? d.color & 0xFFFFFF : ContrastColor())
    {
    }

    bool Ready() const { return dc_ && map_.Valid(); }
    bool Y(int s, uint32_t i, int& y) const { return map_.Y(d_.Series(s, i), y); }
    double Value(int s, uint32_t i) const { return d_.Series(s, i); }
    bool InPane(int x, int y) const
    {
        return pane_.rect.left <= x && x <= pane_.rect.right && pane_.rect.top <= y && y <= pane_.rect.bottom;
    }

    void Line(int x0, int y0, int x1, int y1, COLORREF c, int width = 1)
    {
        GdiOwned pen(CreatePen(PS_SOLID, width, c));
        HGDIOBJ old = SelectObject(dc_, pen.Get());
        MoveToEx(dc_, x0, y0, nullptr);
        // LineTo leaves out the end pixel of a thin line, so callers pass an end one past the last
        // pixel, or use LineBoth.
        LineTo(dc_, x1, y1);
        // The old pen goes back before the new one is destroyed, since GDI must not delete an
        // object that is still selected.
        SelectObject(dc_, old);
    }
    // Both end points drawn.
    void LineBoth(int x0, int y0, int x1, int y1, COLORREF c)
    {
        Line(x0, y0, x1, y1, c);
        s_.SetPixel(x1, y1, c);
    }
    void Fill(RECT r, COLORREF c, bool frame = false)
    {
        GdiOwned brush(CreateSolidBrush(c));
        if (frame)
            FrameRectNormalized(dc_, r, brush.Brush());
        else
            FillRectNormalized(dc_, r, brush.Brush());
    }
    // The right and bottom edges of a filled rectangle are exclusive, so this is 3 by 3 pixels
    // centred on the point.
    void Square(int x, int y, COLORREF c) { Fill(RECT{x - 1, y - 1, x + 2, y + 2}, c); }

    void Picture(uint32_t bar, uint32_t j);
    void FillRegion(uint32_t bar, uint32_t prevBar, uint32_t j, uint32_t pj);
    void StickLine(uint32_t bar, uint32_t j);
    void PriceBar(uint32_t bar, uint32_t j, bool candle);
    void PartLine(uint32_t bar, int64_t prevBar, uint32_t j, int64_t pj);
    void PolyLine(uint32_t bar, uint32_t j);
    void DrawLine(uint32_t bar, uint32_t j);
    void SlopeLine(uint32_t bar, uint32_t j);
    void VertLine(uint32_t bar);

private:
    // The row where a line of the given slope through (x, y) meets column edgeX.
    static int RowAt(int x, int y, double slope, int edgeX) { return ToPixel(y - (x - edgeX) * slope); }
    // The inverse of RowAt; it divides by the slope, so a flat line must be kept out, as
    // HoldInRows does.
    static int ColumnAt(int x, int y, double slope, int edgeY) { return ToPixel(x - (y - edgeY) / slope); }
    void HoldInRows(int x, int y, double slope, int& px, int& py, int top) const
    {
        // Moves an end that left the rows back along the line to the top or bottom row. Changing
        // py alone would tilt the line, so px is worked out again from the same slope.
        if (slope == 0 || (py >= top && py <= pane_.rect.bottom))
            return;
        py = py < top ? top : int(pane_.rect.bottom);
        px = ColumnAt(x, y, slope, py);
    }

    // The painter lives for one bar, so whatever must last from bar to bar (the pending point, the
    // loaded picture) is written to the command through this reference.
    CKtIndexDraw& d_;
    EDibBitmap& s_;
    HDC dc_;
    const KtIndexPane& pane_;
    PaneValueMap map_;
    COLORREF color_;
};

void CommandPainter::Picture(uint32_t bar, uint32_t j)
{
    const bool isText = d_.kind == DRAW_TEXT || d_.kind == DRAW_NUMBER;
    if (d_.kind == DRAW_NUMBER) {
        const double decimals = Value(2, j);
        // Decimals past the text's length would be cut off anyway.
        const double most = double(sizeof d_.text - 1);
        const int places = std::isfinite(decimals) ? int(std::clamp(std::trunc(decimals), 0.0, most)) : 0;
        // A number is formatted into the command's own text buffer at each bar, replacing the last
        // one, so that the code below can treat it like any text.
        std::snprintf(d_.text, sizeof d_.text, "%.*f", places, Value(1, j));
    }
    int ay;
    if (!Y(0, j, ay))
        return;
    const int ax = pane_.XCentre(bar);
    HFONT made = nullptr;
    SIZE size{};
    const int length = int(strnlen(d_.text, sizeof d_.text - 1));
    HGDIOBJ oldFont = nullptr;
    if (isText) {
        if (d_.fontSize) {
            LOGFONT lf{};
            GetObject(GetCurrentObject(dc_, OBJ_FONT), sizeof lf, &lf);
            // Points to pixels: 12 points at 96 dots per inch give 96 * 12 / 72 = 16. The negative
            // sign asks for character height, and the other font properties are taken from the
            // font now selected.
            lf.lfHeight = -(GetDeviceCaps(dc_, LOGPIXELSY) * d_.fontSize / 72);
            made = CreateFontIndirect(&lf);
            oldFont = SelectObject(dc_, made);
        }
        GetTextExtentPoint32(dc_, d_.text, length, &size);
    } else {
        // No font has been made on this path, so returning here leaves nothing selected or
        // undeleted.
        if (!LoadPicture(d_))
            return;
        size = PictureSize(d_.picture);
    }
    const int nearGap = isText ? 3 : 0, farGap = isText ? 2 : 0;
    const int bw = size.cx, bh = size.cy;
    // Align 0 starts right of the bar's centre and 2 ends left of it; other values centre on it.
    // Text keeps a small gap from the anchor, pictures none.
    const int left = d_.align == 0 ? ax + nearGap : d_.align == 2 ? ax - bw - farGap : ax - FloorDiv2(bw);
    const int plotTop = pane_.rect.top + PaneTitleHeight;
    int top;
    switch (d_.valign) {
    case 0: top = ay + nearGap; break;
    case 2: top = ay - bh - farGap; break;
    case 3:
        // Centres the item between the anchor and whichever plot edge is farther. With a plot from
        // 20 to 220 and an anchor at 180, the top is 160 away and the bottom 40, so the centre is
        // row 100.
        top = (ay - plotTop > pane_.rect.bottom - ay ? FloorDiv2(ay + plotTop) : FloorDiv2(ay + int(pane_.rect.bottom)))
              - FloorDiv2(bh);
        break;
    default: top = ay - FloorDiv2(bh); break;
    }
    const RECT clip = Intersect(RECT{left, top, left + bw, top + bh}, pane_.rect);
    if (clip.left < clip.right && clip.top < clip.bottom) {
        if (isText) {
            // The narrower clip must not outlast this text, or later drawing on the same DC would
            // be cut to it; RestoreDC also undoes the colour and mode.
            const int saved = SaveDC(dc_);
            IntersectClipRect(dc_, clip.left, clip.top, clip.right, clip.bottom);
            SetTextColor(dc_, color_);
            SetBkMode(dc_, TRANSPARENT);
            TextOut(dc_, left, top, d_.text, length);
            RestoreDC(dc_, saved);
        } else {
            HDC mem = CreateCompatibleDC(dc_);
            HGDIOBJ old = SelectObject(mem, static_cast<HGDIOBJ>(d_.picture));
            const int w = clip.right - clip.left, h = clip.bottom - clip.top;
            // Clipping is done by copying part of the picture: the source offset is how far the
            // clip starts inside it. Magenta pixels of an icon are left transparent, while a
            // picture is copied whole.
            if (d_.kind == DRAW_ICON)
                TransparentBlt(dc_, clip.left, clip.top, w, h, mem, clip.left - left, clip.top - top, w, h,
                               RGB(255, 0, 255));
            else
                BitBlt(dc_, clip.left, clip.top, w, h, mem, clip.left - left, clip.top - top, SRCCOPY);
            SelectObject(mem, old);
            DeleteDC(mem);
        }
    }
    if (made) {
        // The made font was already selected at SaveDC, so RestoreDC leaves it in place; it must
        // be swapped out here before it can be deleted.
        SelectObject(dc_, oldFont);
        DeleteObject(made);
    }
    // The anchor is marked even when the text itself is clipped away completely.
    if (d_.kind == DRAW_TEXT)
        Square(ax, ay, color_);
}

// Rounds up for n >= 0 and d > 0, which is what SegmentColumns passes; large negative values would
// not round correctly.
int64_t CeilDiv(int64_t n, int64_t d) { return (n + d - 1) / d; }

// The rows Bresenham's walk from (x0, y0) to (x1, y1) lights in each column
// from `from` to `to`, worked out column by column, so that an end far
// outside the pane costs no longer walk. Steps count from the first end.
template <class Out>
void SegmentColumns(int x0, int y0, int x1, int y1, int from, int to, Out out)
{
    // Widened to 64 bits before subtracting, because the distance between two int coordinates may
    // not fit in an int.
    const int64_t a = std::abs(int64_t(x1) - x0), b = std::abs(int64_t(y1) - y0);
    const int64_t sx = x0 <= x1 ? 1 : -1, sy = y0 <= y1 ? 1 : -1;
    for (int x = std::max(from, std::min(x0, x1)), last = std::min(to, std::max(x0, x1)); x <= last; ++x) {
        const int64_t nx = (x - int64_t(x0)) * sx;
        int64_t enter, leave;   // the first and last row step the walk spends in this column
        // A steep segment lights several rows per column. From (0, 0) to (2, 6) the columns get
        // rows 0-1, 2-4 and 5-6: each run ends just before the next begins, and the end columns
        // stop at the end points. A vertical segment has one column, where both special cases
        // apply and nothing is divided by zero.
        if (b >= a) {
            enter = nx == 0 ? 0 : CeilDiv(b * (2 * nx - 1), 2 * a);
            leave = nx == a ? b : CeilDiv(b * (2 * nx + 1), 2 * a) - 1;
        } else {
            // A shallow segment lights one row per column, the nearest one: from (0, 0) to (4, 2)
            // the rows are 0, 1, 1, 2, 2.
            enter = leave = (2 * b * nx + a) / (2 * a);
        }
        const int64_t ya = y0 + sy * enter, yb = y0 + sy * leave;
        out(x, std::min(ya, yb), std::max(ya, yb));
    }
}

void CommandPainter::FillRegion(uint32_t bar, uint32_t prevBar, uint32_t j, uint32_t pj)
{
    const int x0 = pane_.XCentre(prevBar), x1 = pane_.XCentre(bar);
    int a0, a1, b0, b1;
    // All four corners are needed; if one value has no row, this stretch between the two bars
    // stays unfilled.
    if (!Y(0, pj, a0) || !Y(0, j, a1) || !Y(1, pj, b0) || !Y(1, j, b1))
        return;
    // One column entry for each x between the two bar centres.
    constexpr int kColumns = 1024;
    // The last limit keeps each index x - from inside the fixed arrays. Both bar centres are
    // included, so neighbouring stretches share a column and leave no gap.
    const int from = std::max(x0, int(pane_.rect.left)), to = std::min({x1, int(pane_.rect.right), from + kColumns - 1});
    if (from > to)
        return;
    int64_t low[kColumns], high[kColumns];
    // Starting with low above high marks a column as untouched, and the first widen replaces both.
    // After both edges are walked, a column spans from the highest to the lowest row either one
    // lit, even where the edges cross.
    std::fill(low, low + (to - from + 1), INT64_MAX);
    std::fill(high, high + (to - from + 1), INT64_MIN);
    auto widen = [&](int x, int64_t lo, int64_t hi) {
        low[x - from] = std::min(low[x - from], lo);
        high[x - from] = std::max(high[x - from], hi);
    };
    SegmentColumns(x0, a0, x1, a1, from, to, widen);
    SegmentColumns(x0, b0, x1, b1, from, to, widen);
    // Rows off the surface are held just beyond it, where drawing them changes nothing.
    const int64_t above = -1, below = s_.m_height;
    GdiOwned pen(CreatePen(PS_SOLID, 1, color_));
    HGDIOBJ old = SelectObject(dc_, pen.Get());
    for (int x = from; x <= to; ++x) {
        if (low[x - from] > high[x - from])
            continue;
        MoveToEx(dc_, x, int(std::clamp(low[x - from], above, below)), nullptr);
        // The extra 1 makes up for the end pixel LineTo leaves out, so a column of one row still
        // shows.
        LineTo(dc_, x, int(std::clamp(high[x - from], above, below)) + 1);
    }
    SelectObject(dc_, old);
}

void CommandPainter::StickLine(uint32_t bar, uint32_t j)
{
    const double width = Value(2, j), empty = Value(3, j);
    int y1, y2;
    if (!std::isfinite(width) || !Y(0, j, y1) || !Y(1, j, y2))
        return;
    // The width counts quarters of a bar and the stick is centred: with bars 8 pixels wide, a
    // width of 2 starts 2 pixels in and is 4 wide, while 4 covers the whole bar.
    const int x0 = ToPixel(pane_.BarLeft(bar) + (1 - width * 0.25) * pane_.barWidth * 0.5) + pane_.rect.left;
    const int x1 = x0 + ToPixel(width * 0.25 * pane_.barWidth);
    const int top = std::min(y1, y2), bottom = std::max(y1, y2);
    // A stick with no height or no width would vanish as a filled rectangle, so those cases become
    // a pixel or a line.
    if (top == bottom) {
        if (x0 == x1)
            s_.SetPixel(x0, top, color_);
        else
            Line(x0, top, x1, top, color_);
    } else if (x0 == x1) {
        LineBoth(x0, top, x0, bottom, color_);
    } else {
        // A nonzero fourth series draws the frame alone. The bottom row is included by the + 1.
        Fill(RECT{x0, top, x1, bottom + 1}, color_, empty != 0);
    }
}

void CommandPainter::PriceBar(uint32_t bar, uint32_t j, bool candle)
{
    // The series come in the order high, open, low, close; a bar lacking a row for one of them is
    // not drawn at all.
    int yH, yO, yL, yC;
    if (!Y(0, j, yH) || !Y(1, j, yO) || !Y(2, j, yL) || !Y(3, j, yC))
        return;
    const double open = Value(1, j), close = Value(3, j);
    const bool own = d_.color != 0xFFFFFFFFu;
    const COLORREF rising = own ? color_ : SchemeColor(3), falling = own ? color_ : SchemeColor(2);
    // Colours follow the values, not the rows, so a small fall whose open and close share a row is
    // still drawn as falling. Equal prices take the contrast colour unless the command has its
    // own.
    const COLORREF pen = own ? color_ : open > close ? falling : open == close ? ContrastColor() : rising;
    const int x0 = ToPixel(pane_.BarLeft(bar)) + pane_.rect.left, x1 = x0 + ToPixel(pane_.barWidth);
    const int cx = FloorDiv2(x0 + x1);
    const int top = std::min(yO, yC), bottom = std::max(yO, yC);
    // From here the cases go from the most collapsed shape to the full one, since bars thinner
    // than a pixel or bodies without height cannot be filled.
    if (top == bottom && x0 == x1) {
        s_.SetPixel(x0, top, open > close ? falling : rising);
    } else if (top == bottom) {
        // Open and close share a row, so the two ticks of a bar merge into one line from the left
        // tick to x1; a candle uses its full width.
        Line(candle ? x0 : cx - (cx - x0) * 3 / 5, top, x1, top, pen);
    } else if (x0 == x1) {
        LineBoth(x0, top, x0, bottom, pen);
    } else if (!candle) {
        // The open tick on the left is 3/5 of the half width, 3 pixels of 5, while the close tick
        // runs to the right edge.
        const int tick = (cx - x0) * 3 / 5;
        Line(cx - tick, yO, cx, yO, pen);
        Line(cx, yC, x1, yC, pen);
    } else if (open > close) {
        Fill(RECT{x0, top, x1, bottom + 1}, falling);
    } else {
        Fill(RECT{x0, top, x1, bottom + 1}, rising, HollowCandles());
    }
    if (!candle) {
        LineBoth(cx, yH, cx, yL, pen);
        return;
    }
    // The wicks stop at the body instead of running through it, which keeps a hollow candle empty
    // inside.
    if (yH != top)
        LineBoth(cx, yH, cx, top, pen);
    if (bottom != yL)
        LineBoth(cx, bottom, cx, yL, pen);
}

void CommandPainter::PartLine(uint32_t bar, int64_t prevBar, uint32_t j, int64_t pj)
{
    int y;
    if (!Y(0, j, y))
        return;
    const int x = pane_.XCentre(bar);
    const int t = d_.thickness;
    // The dot styles mark this bar alone and need no previous one; the default style joins it to
    // the previous bar.
    switch (d_.dotStyle) {
    case STYLE_CIRCLEDOT:
        // The lines stop one short of their end, so the four together make a ring 5 pixels across
        // with open corners.
        Line(x - 1, y - 2, x + 2, y - 2, color_);
        Line(x - 1, y + 2, x + 2, y + 2, color_);
        Line(x - 2, y - 1, x - 2, y + 2, color_);
        Line(x + 2, y - 1, x + 2, y + 2, color_);
        return;
    case STYLE_CROSSDOT:
        // Both diagonals aim one pixel past the corner, for the end pixel LineTo drops; the result
        // is a 5 by 5 cross.
        Line(x - 2, y - 2, x + 3, y + 3, color_);
        Line(x - 2, y + 2, x + 3, y - 3, color_);
        return;
    case STYLE_POINTDOT:
        // A square exactly t pixels wide: for t = 3 it covers x - 1 to x + 1.
        if (t > 0)
            Fill(RECT{x - t / 2, y - t / 2, x - t / 2 + t, y - t / 2 + t}, color_);
        return;
    default: {
        int py;
        // A negative previous bar or index means there is none, so the first point draws nothing
        // by itself.
        if (prevBar < 0 || pj < 0 || !Y(0, uint32_t(pj), py))
            return;
        Line(pane_.XCentre(uint32_t(prevBar)), py, x, y, color_, t);
        return;
    }
    }
}

void CommandPainter::PolyLine(uint32_t bar, uint32_t j)
{
    int y;
    if (!Y(0, j, y)) {
        // A value without a row breaks the line: the next good point starts afresh instead of
        // bridging the gap.
        d_.pendingX = d_.pendingY = kNoPoint;
        return;
    }
    const int x = pane_.XCentre(bar);
    if (d_.pendingX != kNoPoint && InPane(x, y)) {
        int px = d_.pendingX, py = d_.pendingY;
        // The previous point lies left of the pane. It is moved along the line to the left edge,
        // and then into the plot rows if that edge is met above or below them, so the visible part
        // keeps its slope.
        if (px < pane_.rect.left && x != px) {
            const double slope = double(y - py) / (x - px);
            px = pane_.rect.left;
            py = RowAt(x, y, slope, px);
            HoldInRows(x, y, slope, px, py, pane_.rect.top + PaneTitleHeight);
        }
        Line(px, py, x, y, color_, d_.thickness);
    }
    // Stored even when the point is outside the pane, so that a line entering from there can still
    // be drawn at the next bar.
    d_.pendingX = x;
    d_.pendingY = y;
}

void CommandPainter::DrawLine(uint32_t bar, uint32_t j)
{
    const int x = pane_.XCentre(bar);
    // Calls alternate: with nothing pending this bar is a start, otherwise it closes the pair.
    // Which bars arrive here is up to the caller.
    if (d_.pendingX == kNoPoint) {
        int y;
        const bool placed = Y(0, j, y);
        d_.pendingX = placed ? x : kUnplacedStart;
        d_.pendingY = placed ? y : kUnplacedStart;
        return;
    }
    int px = d_.pendingX, py = d_.pendingY, y;
    // Cleared before the checks below, so a pair whose end cannot be shown is dropped and the next
    // call begins a new one.
    d_.pendingX = d_.pendingY = kNoPoint;
    if (px == kUnplacedStart || !Y(2, j, y) || !InPane(x, y))
        return;
    // Bars narrower than a pixel can put both ends in one column: the pair is
    // still drawn, but a vertical line has no slope to extend it by.
    const bool extend = Value(3, j) != 0 && x != px;
    const double slope = x != px ? double(y - py) / (x - px) : 0;
    const int plotTop = pane_.rect.top + PaneTitleHeight;
    int fx = x, fy = y;
    if (extend) {
        // The extension runs to the right edge, or to the plot's top or bottom row if the line
        // gets there first.
        fx = pane_.rect.right;
        fy = RowAt(x, y, slope, fx);
        HoldInRows(x, y, slope, fx, fy, plotTop);
    }
    bool moved = false;
    // The end bar is inside the pane here, so a start left of it is in another column and the
    // slope is a real one.
    if (px < pane_.rect.left) {
        px = pane_.rect.left;
        py = RowAt(x, y, slope, px);
        HoldInRows(x, y, slope, px, py, pane_.rect.top);
        moved = true;
    }
    // A start moved to the edge is not the real start point, so it gets no mark.
    if (!moved)
        Square(px, py, color_);
    Square(x, y, color_);
    Line(px, py, fx, fy, color_, d_.thickness);
}

void CommandPainter::SlopeLine(uint32_t bar, uint32_t j)
{
    const double p = Value(0, j), slope = Value(1, j), length = Value(2, j), direction = Value(3, j);
    int y;
    if (!std::isfinite(slope) || !std::isfinite(length) || !map_.Y(p, y))
        return;
    const int x = pane_.XCentre(bar);
    if (!InPane(x, y))
        return;
    Square(x, y, color_);
    // A length counts whole bars. One below 1, or one reaching past the given limit, runs to the
    // edge of the visible bars instead.
    auto limit = [&](double n) { return length >= 1 && length < n ? std::trunc(length) : n; };
    auto segmentTo = [&](double n, int sign) {
        // Cuts the run where the line would leave the pane's values: from 10 with a slope of 2 per
        // bar and a maximum of 20, 8 bars would reach 26, so n becomes (20 - 10) / 2 = 5.
        double v = p + sign * slope * n;
        if (v > pane_.maximum)
            n = sign * (pane_.maximum - p) / slope;
        else if (v < pane_.minimum)
            n = sign * (pane_.minimum - p) / slope;
        v = p + sign * slope * n;
        int ey;
        // A flat line outside the value range divides by zero above; its infinite n is dropped
        // here.
        if (!std::isfinite(n) || !map_.Y(v, ey))
            return;
        const double position = double(bar) + sign * n - pane_.first;
        // The cut can fall between two bars, so the column is worked out from a fractional
        // position and not from a bar number.
        const int ex = ToPixel(pane_.barGap + (pane_.barGap + pane_.barWidth) * position + pane_.barWidth * 0.5)
                       + pane_.rect.left;
        Line(x, y, ex, ey, color_, d_.thickness);
    };
    // Direction 1 runs back only, 2 runs both ways, and other values run forward only. With 100
    // visible bars and this one 30 after the first, 69 remain ahead.
    if (direction != 1)
        segmentTo(limit(double(pane_.visibleCount) - (double(bar) - pane_.first) - 1), 1);
    if (direction == 1 || direction == 2)
        segmentTo(limit(double(bar) - pane_.first), -1);
}

void CommandPainter::VertLine(uint32_t bar)
{
    const int x = pane_.XCentre(bar);
    int top, bottom;
    if (x < pane_.rect.left || x > pane_.rect.right || !map_.Y(pane_.maximum, top) || !map_.Y(pane_.minimum, bottom))
        return;
    Line(x, top, x, bottom, color_, d_.thickness);
}

} // namespace

void CKtIndexDraw::Paint(EDibBitmap& surface, const KtIndexPane& pane, uint32_t bar, int64_t previousBar,
                         uint32_t seriesIndex, int64_t previousSeriesIndex)
{
    // Backgrounds are painted by PaintBitmap, once per pane and not per bar.
    if (kind == DRAW_BKBMP || kind == DRAW_GBK)
        return;
    // The previous index may be -1, so the larger is taken in signed 64 bits before adding 1. The
    // painter methods index the series without a length check of their own and rely on this one.
    const uint32_t needed = uint32_t(std::max<int64_t>(seriesIndex, previousSeriesIndex)) + 1;
    if (UsesMask(kind) && !HasMaskFor(needed))
        return;
    for (int s = 0; s < 4; ++s)
        if (UsesSeries(kind, s) && !HasSeriesFor(s, needed))
            return;
    CommandPainter p(*this, surface, pane);
    if (!p.Ready())
        return;
    switch (kind) {
    case DRAW_TEXT:
    case DRAW_NUMBER:
    case DRAW_ICON:
    case DRAW_BMP: p.Picture(bar, seriesIndex); break;
    case DRAW_FILLRGN:
        if (previousBar >= 0 && previousSeriesIndex >= 0)
            p.FillRegion(bar, uint32_t(previousBar), seriesIndex, uint32_t(previousSeriesIndex));
        break;
    case DRAW_STICKLINE: p.StickLine(bar, seriesIndex); break;
    case DRAW_KLINE: p.PriceBar(bar, seriesIndex, true); break;
    case DRAW_BARLINE: p.PriceBar(bar, seriesIndex, false); break;
    case DRAW_PARTLINE: p.PartLine(bar, previousBar, seriesIndex, previousSeriesIndex); break;
    case DRAW_POLYLINE: p.PolyLine(bar, seriesIndex); break;
    case DRAW_LINE: p.DrawLine(bar, seriesIndex); break;
    case DRAW_SL: p.SlopeLine(bar, seriesIndex); break;
    case DRAW_VERTLINE: p.VertLine(bar); break;
    default: break;
    }
}

// ------------------------------------------------------------- backgrounds

namespace {

// Rounds to the nearest whole number and keeps the low 24 bits; a NaN or infinite argument gives
// black.
COLORREF ColorArgument(double v) { return std::isfinite(v) ? COLORREF(int64_t(v + 0.5)) & 0xFFFFFF : 0; }

// Linear between a at t = 0 and b at t = 1, truncated: from 100 to 200, t = 0.25 gives 125.
int Channel(int a, int b, double t) { return int(a + (b - a) * t); }

COLORREF Between(COLORREF a, COLORREF b, double t)
{
    return RGB(Channel(GetRValue(a), GetRValue(b), t), Channel(GetGValue(a), GetGValue(b), t),
               Channel(GetBValue(a), GetBValue(b), t));
}

void PenLine(HDC dc, int x0, int y0, int x1, int y1, COLORREF c)
{
    GdiOwned pen(CreatePen(PS_SOLID, 1, c));
    HGDIOBJ old = SelectObject(dc, pen.Get());
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
}

} // namespace

void CKtIndexDraw::PaintBitmap(HDC dc, const KtIndexPane& pane, CKtIndex* indicator, const char* code,
                               uint8_t periodKind, uint32_t periodLength, const NameTableEntry* instrument,
                               uint32_t priceDivisor)
{
    // Besides the missing data, this rules out an empty visible stretch, so that taking 1 from its
    // end below cannot wrap around.
    if ((kind != DRAW_BKBMP && kind != DRAW_GBK) || !dc || !args[0] || !pane.barTimes || !pane.bars
        || !pane.barCount || !pane.chartBarCount || !pane.visibleCount || pane.first >= pane.chartBarCount)
        return;
    // The background follows COND at the last visible bar.
    const uint32_t last = pane.VisibleEnd() - 1;
    const uint32_t time = pane.barTimes[last];
    // The chart's bars and the indicator's bars may differ, so the last visible bar is looked up
    // by its time. Nothing is painted when no bar is that old, or when the indicator's bars end
    // before the first visible one.
    const int found = FindBarAtOrBefore(pane.bars, pane.barCount, time);
    if (found < 0 || pane.bars[pane.barCount - 1].time < pane.barTimes[pane.first])
        return;
    CKtIndexCalcContext ctx{};
    ctx.periodKind = periodKind;
    ctx.periodLength = periodLength;
    // The context starts zeroed and at most size - 1 characters are copied, so the code stays
    // terminated.
    if (code)
        std::memcpy(ctx.code, code, strnlen(code, sizeof ctx.code - 1));
    ctx.instrument = instrument;
    ctx.bars = pane.bars;
    ctx.barCount = pane.barCount;
    ctx.barIndex = uint32_t(found);
    ctx.priceDivisor = priceDivisor;
    ctx.indicator = indicator;
    ctx.passSerial = TakePassSerial();
    // The same context serves the colour and direction arguments further down, so all of them are
    // read at the same bar.
    if (args[0]->Evaluate(&ctx) == 0)
        return;

    const RECT& r = pane.rect;
    const int x0 = r.left + 1, y0 = r.top + PaneTitleHeight;
    if (kind == DRAW_BKBMP) {
        if (!LoadPicture(*this))
            return;
        const SIZE size = PictureSize(picture);
        // The picture is cropped to the plot, not scaled; a pane too small to show any of it is
        // left alone.
        const int width = std::min<int>(size.cx, r.right - x0) - 1, height = std::min<int>(size.cy, r.bottom - y0);
        if (width <= 0 || height <= 0)
            return;
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, static_cast<HGDIOBJ>(picture));
        BitBlt(dc, x0, y0, width, height, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
        return;
    }
    if (!args[1] || !args[2] || !args[3])
        return;
    const COLORREF c1 = ColorArgument(args[1]->Evaluate(&ctx));
    const COLORREF c2 = ColorArgument(args[2]->Evaluate(&ctx));
    const double direction = args[3]->Evaluate(&ctx);
    // The clamp keeps the conversion to int in range; a direction that is not finite becomes -1,
    // which matches neither case below and paints nothing.
    const int d = std::isfinite(direction) ? int(std::clamp(direction + 0.5, -2.0, 2.0)) : -1;
    // Direction 0 blends from left to right in one-pixel columns, and 1 from top to bottom in
    // rows. The divisor cannot be zero, since the loop would not run in an empty plot.
    if (d == 0) {
        for (int x = x0; x <= r.right - 2; ++x)
            PenLine(dc, x, y0, x, r.bottom, Between(c1, c2, double(x - x0) / (r.right - x0)));
    } else if (d == 1) {
        for (int y = y0; y <= r.bottom - 1; ++y)
            PenLine(dc, x0, y, r.right - 1, y, Between(c1, c2, double(y - y0) / (r.bottom - y0)));
    }
}
