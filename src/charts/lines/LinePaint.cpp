// Geometry and painting of the drawn lines, except the fans and regression
// figures (LineFans.cpp).
#include "charts/lines/Line.h"

#include "foundation/DisplaySettings.h"
#include "foundation/FixedText.h"

#include <algorithm>
#include <cmath>
#include <charconv>
#include <cstring>

namespace {

// Order matters: entries 0 and 1 are the anchors' own lines, and CalcGoldenLines copies their rows
// back into the anchors. The indexes also pair with kGoldenLabels. Ratios above 1 put lines beyond
// the second anchor.
constexpr float kGoldenRatios[7] = {0.0f, 1.0f, 0.382f, 0.5f, 0.618f, 1.618f, 2.618f};
// A null label means a solid line without text or price. The texts are padded with blanks to the
// fixed length that PaintKind passes on, here 6 characters, because that length and not the
// terminator ends the output.
const char* const kGoldenLabels[7] = {nullptr, nullptr, "38.2% ", "50%   ", "61.8% ", "161.8%", "261.8%"};
const char* const kPercentLabels[5] = {nullptr, "25%", "50%", "75%", nullptr};
// Entries 0 to 8 are eighths, 9 and 10 are thirds, the order in which CalcComplexPercentLines
// fills its lines. The texts are padded to 5 characters.
const char* const kComplexLabels[11] = {nullptr, "12.5%", "25%  ", "37.5%", "50%  ", "62.5%",
                                        "75%  ", "87.5%", nullptr,  "33.3%", "66.7%"};
// CalcSine truncates its result to whole pixels, so changing the digits here can shift a point of
// the curve by one pixel.
constexpr double kPi = 3.14159;


bool InRange(int v, int low, int high) { return v >= low && v <= high; }

// Sets the position only; calculations that need a Price assign it afterwards.
LinePoint At(int x, int y)
{
    LinePoint p;
    p.x = x;
    p.y = y;
    return p;
}

// Ends of the line through a and b on the area's borders (kinds 1 and 3).
void ExtendedEnds(const RECT& r, const LinePoint& a, const LinePoint& b, LinePoint& leftEnd, LinePoint& rightEnd)
{
    // The flat and the upright case come first because the general formula divides by both
    // differences. Two equal points count as flat.
    if (a.y == b.y) {
        leftEnd = At(r.left, a.y);
        rightEnd = At(r.right, a.y);
        return;
    }
    if (a.x == b.x) {
        leftEnd = At(a.x, r.top);
        rightEnd = At(a.x, r.bottom);
        return;
    }
    // Takes the row where the line meets the left or right edge; if that row is outside the area,
    // it moves to the top or bottom and solves for x instead. In an area of 100 by 50 from the
    // origin, (10, 10) and (20, 20) give row 100 at the right edge, which becomes 50, and x = 20 +
    // 30 = 50.
    auto end = [&](int edge) {
        int y = int(b.y - double(b.y - a.y) * (b.x - edge) / (b.x - a.x));
        if (y >= r.top && y <= r.bottom)
            return At(edge, y);
        y = y > r.bottom ? r.bottom : r.top;
        return At(int(b.x - double(b.x - a.x) * (b.y - y) / (b.y - a.y)), y);
    };
    leftEnd = end(r.left);
    rightEnd = end(r.right);
}

} // namespace

// ---- Primitives -------------------------------------------------------------------------

void TLine::DrawHandle(const LinePoint* p, HDC dc, const RECT* clip)
{
    DrawHandleXY(*p, dc, clip);
}

// XORs a square reaching 3 pixels from p on each side, so a second call with the same point and
// colour removes it. clip must not be null; sides beyond its borders are left out and the others
// shortened to fit.
void TLine::DrawHandleXY(LinePoint p, HDC dc, const RECT* clip)
{
    const int l = p.x - 3, t = p.y - 3, r = p.x + 3, b = p.y + 3;
    // The left and top borders belong to the area, the right and bottom ones do not.
    if (r < clip->left || b < clip->top || l >= clip->right || t >= clip->bottom)
        return;
    const int old = SetROP2(dc, R2_XORPEN);
    HPEN pen = CreatePen(PS_SOLID, 1, GetPenColor(true));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    auto side = [&](int x0, int y0, int x1, int y1) {
        MoveToEx(dc, std::clamp<int>(x0, clip->left, clip->right), std::clamp<int>(y0, clip->top, clip->bottom),
                 nullptr);
        LineTo(dc, std::clamp<int>(x1, clip->left, clip->right), std::clamp<int>(y1, clip->top, clip->bottom));
    };
    // The sides run head to tail round the square. LineTo leaves out its end pixel, so a corner is
    // XORed once; two strokes over the same corner would cancel out.
    if (l >= clip->left)
        side(l, t, l, b);
    if (b < clip->bottom)
        side(l, b, r, b);
    if (r < clip->right)
        side(r, b, r, t);
    if (t >= clip->top)
        side(r, t, l, t);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    SetROP2(dc, old);
}

void TLine::DrawSegment(const LinePoint* a, const LinePoint* b, HDC dc, bool handles)
{
    DrawSegmentXY(*a, *b, dc, handles);
}

void TLine::DrawSegmentXY(LinePoint a, LinePoint b, HDC dc, bool handles)
{
    StrokeSegment(a, b, dc, handles, PS_SOLID);
}

void TLine::DrawDotSegment(const LinePoint* a, const LinePoint* b, HDC dc, bool handles)
{
    DrawDotSegmentXY(*a, *b, dc, handles);
}

void TLine::DrawDotSegmentXY(LinePoint a, LinePoint b, HDC dc, bool handles)
{
    StrokeSegment(a, b, dc, handles, PS_DOT);
}

// Returns a pen owned by the line: slot 0 solid, slot 1 dotted, each made on first use. Both share
// one colour, so a colour change deletes both. Callers must not delete the pen and must deselect
// it before the next call, which may destroy it.
HPEN TLine::StrokePen(int style)
{
    const COLORREF color = GetPenColor(true);
    if (strokeColor_ != color) {
        for (HPEN& pen : strokePens_) {
            if (pen)
                DeleteObject(pen);
            pen = nullptr;
        }
        strokeColor_ = color;
    }
    HPEN& pen = strokePens_[style == PS_DOT ? 1 : 0];
    if (!pen)
        pen = CreatePen(style == PS_DOT ? PS_DOT : PS_SOLID, 1, color);
    return pen;
}

// Leaves the raster operation to the caller: Draw and the glyph painter select XOR beforehand. The
// stroke's pen is deselected before the handles are drawn, which bring a pen of their own.
void TLine::StrokeSegment(const LinePoint& a, const LinePoint& b, HDC dc, bool handles, int style)
{
    HGDIOBJ old = SelectObject(dc, StrokePen(style));
    MoveToEx(dc, a.x, a.y, nullptr);
    LineTo(dc, b.x, b.y);
    SelectObject(dc, old);
    if (handles) {
        DrawHandle(&a, dc, &Context.Area);
        DrawHandle(&b, dc, &Context.Area);
    }
}

// Not a plain query: on a miss it stores the new key, marks the cache valid and empties it, so the
// caller must refill it at once, as PaintSine and PaintArc do. Colour is not in the key because
// StrokeCurve fetches the pen anew. Anything else that comes to shape a curve has to join the key.
bool TLine::CurveIsCurrent()
{
    const RECT& r = Context.Area;
    const int key[8] = {Anchors[0].x, Anchors[0].y, Anchors[1].x, Anchors[1].y,
                        int(r.left), int(r.top), int(r.right), int(r.bottom)};
    if (curve_.valid && std::equal(key, key + 8, curve_.key))
        return true;
    std::copy(key, key + 8, curve_.key);
    curve_.valid = true;
    curve_.points.clear();
    curve_.lengths.clear();
    return false;
}

// Adds one step of a curve, but only if both ends lie between top and bottom, borders included;
// columns are left to the caller. Runs lie end to end in points, with their sizes in lengths.
void TLine::StepPath(int x0, int y0, int x1, int y1)
{
    const RECT& r = Context.Area;
    if (!InRange(y0, r.top, r.bottom) || !InRange(y1, r.top, r.bottom))
        return;
    std::vector<POINT>& points = curve_.points;
    // A step that does not start where the last one ended opens a new run, so a dropped part
    // leaves a gap instead of a bridging line. The steps (0, 5) to (1, 6) and (1, 6) to (2, 7)
    // make one run of 3 points. Testing lengths first keeps back() off an empty vector.
    if (curve_.lengths.empty() || points.back().x != x0 || points.back().y != y0) {
        points.push_back(POINT{x0, y0});
        curve_.lengths.push_back(1);
    }
    points.push_back(POINT{x1, y1});
    ++curve_.lengths.back();
}

void TLine::StrokeCurve(HDC dc)
{
    if (curve_.lengths.empty())
        return;
    HGDIOBJ old = SelectObject(dc, StrokePen(PS_SOLID));
    const POINT* from = curve_.points.data();
    // The run sizes add up to the number of points, so from ends up just past the last one.
    for (int length : curve_.lengths) {
        Polyline(dc, from, length);
        from += length;
    }
    SelectObject(dc, old);
}

// One cached pen for the arrows, kept apart from strokePens_ because its colour is given by the
// caller and not by GetPenColor. A new colour deletes the previous pen, which therefore must no
// longer be selected.
HPEN TLine::ShapePen(COLORREF color)
{
    if (shapePen_ && shapeColor_ == color)
        return shapePen_;
    if (shapePen_)
        DeleteObject(shapePen_);
    shapePen_ = CreatePen(PS_SOLID, 1, color);
    shapeColor_ = color;
    return shapePen_;
}

// Made on first use and kept by the line, so callers select and deselect it but do not delete it.
HFONT TLine::LabelFont()
{
    if (!labelFont_)
        labelFont_ = CreateFont(13, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 32, "Tahoma");
    return labelFont_;
}

// Keeps the font until the size, style or face changes, so repainting does not create one each
// time. As with the pens, the old font must be deselected before a call that replaces it.
HFONT TLine::TextFont()
{
    if (textFont_ && textFontSize_ == FontSize && textFontStyle_ == FontStyle
        && std::strncmp(textFontFace_, FontFace, sizeof FontFace) == 0)
        return textFont_;
    if (textFont_)
        DeleteObject(textFont_);
    // FontStyle is a set of bits: 1 bold, 2 italic, 4 underline, 8 strikeout. A value of 3 gives
    // weight 700 and italic, without underline.
    textFont_ = CreateFont(FontSize, 0, 0, 0, FontStyle & 1 ? 700 : 400, FontStyle >> 1 & 1, FontStyle >> 2 & 1,
                           FontStyle >> 3 & 1, 1, 0, 0, 0, 32, FontFace);
    textFontSize_ = FontSize;
    textFontStyle_ = FontStyle;
    std::memcpy(textFontFace_, FontFace, sizeof FontFace);
    return textFont_;
}

void TLine::PriceLabel(HDC dc, const LinePoint& p)
{
    // As "%-7.kf" writes it: left-aligned in seven columns.
    char text[48];
    FormatFixed(text, double(p.Price), Context.Decimals(2));
    // A text such as 12.50 gets two trailing blanks. They are measured along with the digits, so
    // the padded text as a whole ends at the right border.
    for (size_t n = std::strlen(text); n < 7; ++n)
        text[n] = ' ', text[n + 1] = '\0';
    SIZE size{};
    GetTextExtentPoint32(dc, text, int(std::strlen(text)), &size);
    TextOut(dc, Context.Area.right - size.cx, p.y, text, int(std::strlen(text)));
}

// ---- Draw and derived points ------------------------------------------------------------

void TLine::Draw(HDC dc, bool selected)
{
    // Strokes are XORed, so drawing the same line twice takes it off the screen again. Arrows are
    // the exception: PaintArrow switches to copying.
    const int oldRop = SetROP2(dc, R2_XORPEN);
    if (State == 0) {
        // A one-anchor line has nothing to show until it is placed; a
        // two-anchor one shows its rubber band once the mouse has moved.
        if (AnchorCount == 2 && Anchors[1].Set != 0)
            DrawSegmentXY(Anchors[0], Anchors[1], dc, selected);
    } else {
        PaintKind(dc);
        // Shapes show no handles. The range test depends on the four diagonal arrow codes being
        // consecutive, from LK_DOWNRIGHT to LK_UPLEFT.
        const bool shape = Kind == LK_TEXT || Kind == LK_UPARROW || Kind == LK_DOWNARROW ||
                           (Kind >= LK_DOWNRIGHT && Kind <= LK_UPLEFT);
        if (selected && !shape)
            for (int i = 0; i < AnchorCount; ++i)
                DrawHandle(&Anchors[i], dc, &Context.Area);
    }
    SetROP2(dc, oldRop);
}

void TLine::Redraw(HDC dc, bool selected)
{
    Draw(dc, selected);
}

// Brings a line from its stored anchors to the screen: anchors to pixels, pixels to derived
// points, then Draw. With an unusable context it returns before any of these steps.
void TLine::CalcDerivedPoints(HDC dc, bool selected)
{
    if (!Context.Usable())
        return;
    // A grabbed line and an anchor being dragged follow the mouse in pixels
    // until they are dropped.
    for (int i = 0; i < AnchorCount; ++i)
        if (Anchors[i].Set == 1 && State != 2)
            PointToPixel(Anchors[i], Context);
    if (Kind == LK_SEGMENT) {
        // The copies keep the true ends for the slope while Derived is being clipped. If clipping
        // fails for either end, the segment is not drawn.
        const LinePoint a = Anchors[0], b = Anchors[1];
        Derived[0] = a;
        Derived[1] = b;
        if (!ClipToArea(Derived[0], a, b) || !ClipToArea(Derived[1], a, b))
            return;
    } else {
        CalcKindFromPixels(false);
    }
    Draw(dc, selected);
}

// While the mouse drags a line only the kinds that follow it directly are
// recomputed: parallels and regression figures once grabbed, the labelled
// kinds never (the chart moves those itself).
void TLine::CalcKindFromPixels(bool dragging)
{
    // Kinds with one anchor are painted straight from it, so there is nothing to derive.
    if (AnchorCount < 2)
        return;
    const LinePoint a = Anchors[0], b = Anchors[1];
    const bool placing = dragging && MoveMode == 0;
    switch (Kind) {
    case LK_LINE: CalcExtendedLine(a, b); break;
    case LK_SEGMENT:
        Derived[0] = a;
        Derived[1] = b;
        break;
    case LK_PARALLEL:
        if (!placing)
            CalcParallelLines(a, b);
        break;
    case LK_GOLDEN:
        if (!dragging)
            CalcGoldenLines(a, b);
        break;
    case LK_PERCENT:
        if (!dragging)
            CalcPercentLines(a, b);
        break;
    case LK_COMPLEXPERCENT:
        if (!dragging)
            CalcComplexPercentLines(a, b);
        break;
    case LK_BOX: CalcRectangle(a, b); break;
    case LK_GANN: CalcGannLines(a, b); break;
    case LK_SPEEDRES: CalcSpeedResistanceLines(a, b); break;
    case LK_REGZONE:
        if (!placing)
            CalcRegressionZone(a, b);
        break;
    case LK_REGCHANNEL:
        if (!placing)
            CalcRegressionChannel(a, b);
        break;
    default: break;
    }
}

// Moves point along the line through first and second to the border it lies beyond: first left or
// right, then top or bottom. In an area of 100 by 100 from the origin, (-20, 10) on the line to
// (80, 60) becomes (0, 60 - 50 * 80 / 100) = (0, 20). False means that an upright or flat line
// runs wholly outside.
bool TLine::ClipToArea(LinePoint& point, LinePoint first, LinePoint second) const
{
    const RECT& r = Context.Area;
    const int x0 = first.x, y0 = first.y, x1 = second.x, y1 = second.y;
    for (int edge : {int(r.left), int(r.right)}) {
        if (edge == r.left ? point.x >= r.left : point.x <= r.right)
            continue;
        if (y0 == y1) {
            point.x = edge;
        } else {
            if (x0 == x1)
                return false;
            point.x = edge;
            point.y = int(y1 - double(y1 - y0) * (x1 - edge) / (x1 - x0));
        }
        break;
    }
    for (int edge : {int(r.top), int(r.bottom)}) {
        if (edge == r.top ? point.y >= r.top : point.y <= r.bottom)
            continue;
        if (y0 == y1)
            return false;
        point.y = edge;
        if (x0 != x1)
            point.x = int(x1 - double(x1 - x0) * (y1 - edge) / (y1 - y0));
        break;
    }
    return true;
}

// ---- Calculations -----------------------------------------------------------------------

void TLine::CalcExtendedLine(LinePoint first, LinePoint second)
{
    ExtendedEnds(Context.Area, first, second, Derived[0], Derived[1]);
}

// Derived 4 and 5 hold the line through the anchors, 0 and 1 the same line shifted by -d, 2 and 3
// the one shifted by +d. Anchors (10, 20) and (20, 30) give d = 10, and at x = 0 the rows are 10,
// 0 and 20.
void TLine::CalcParallelLines(LinePoint first, LinePoint second)
{
    const RECT& r = Context.Area;
    const int x0 = first.x, y0 = first.y, x1 = second.x, y1 = second.y, d = y1 - y0;
    // All three lines coincide here, and the formulas below would divide by zero. PaintKind still
    // strokes three times; as that is an odd number, the XORs leave the line visible.
    if (d == 0 || x0 == x1) {
        for (int i = 0; i < 6; i += 2) {
            Derived[i] = d == 0 ? At(r.left, y0) : At(x0, r.top);
            Derived[i + 1] = d == 0 ? At(r.right, y0) : At(x0, r.bottom);
        }
        return;
    }
    // M through both anchors, U through (x1, y0), L through (x0, y1); each
    // end clamped onto the area along its own line.
    for (int side = 0; side < 2; ++side) {
        const int edge = side == 0 ? r.left : r.right;
        const int y = int(y1 - double(y1 - y0) * (x1 - edge) / (x1 - x0));
        // ey is the row at this edge. When it is outside, it is pulled to the nearer border and
        // xAt solves the same line for x at the new row, so the end does not leave its line.
        auto place = [&](LinePoint& p, int ey, auto xAt) {
            if (ey >= r.top && ey <= r.bottom) {
                p = At(edge, ey);
                return;
            }
            ey = ey > r.bottom ? r.bottom : r.top;
            p = At(xAt(ey), ey);
        };
        const double dx = x1 - x0;
        place(Derived[4 + side], y, [&](int v) { return int(x1 - dx * (y1 - v) / d); });
        place(Derived[0 + side], y - d, [&](int v) { return int(x1 - dx * (y0 - v) / d); });
        place(Derived[2 + side], y + d, [&](int v) { return int(x0 - dx * (y1 - v) / d); });
    }
}

namespace {

// Price of a pixel row of a horizontal-line kind's label; the top price for
// an area without height.
float RowPrice(const CLineContext& c, double y)
{
    const int height = c.Area.bottom - c.Area.top;
    if (height == 0)
        return float(c.MaxPrice);
    // Linear from MaxPrice at the top to MinPrice at the bottom: with prices 20 and 10 over 100
    // rows, row 25 from the top is worth 17.5.
    return float(c.MaxPrice - (y - c.Area.top) * (c.MaxPrice - c.MinPrice) / height);
}

} // namespace

void TLine::CalcGoldenLines(LinePoint first, LinePoint second)
{
    for (int i = 0; i < 7; ++i) {
        const float y = float(first.y) + float(second.y - first.y) * kGoldenRatios[i];
        Derived[2 * i] = At(Context.Area.left, int(y));
        Derived[2 * i + 1] = At(Context.Area.right, int(y));
        Derived[2 * i].Price = Derived[2 * i + 1].Price = RowPrice(Context, y);
    }
    Anchors[0].y = Derived[0].y;
    Anchors[1].y = Derived[2].y;
}

void TLine::CalcPercentLines(LinePoint first, LinePoint second)
{
    for (int i = 0; i < 5; ++i) {
        // Multiplying before dividing puts the last line exactly on the second anchor. Rows 10 and
        // 20 give 10, 12, 15, 17 and 20.
        const int y = first.y + (i * (second.y - first.y)) / 4;
        Derived[2 * i] = At(Context.Area.left, y);
        Derived[2 * i + 1] = At(Context.Area.right, y);
        Derived[2 * i].Price = Derived[2 * i + 1].Price = RowPrice(Context, y);
    }
    Anchors[0].y = Derived[0].y;
    Anchors[1].y = Derived[8].y;
}

void TLine::CalcComplexPercentLines(LinePoint first, LinePoint second)
{
    auto put = [&](int line, int y) {
        Derived[2 * line] = At(Context.Area.left, y);
        Derived[2 * line + 1] = At(Context.Area.right, y);
        Derived[2 * line].Price = Derived[2 * line + 1].Price = RowPrice(Context, y);
    };
    for (int j = 0; j <= 8; ++j)
        put(j, first.y + (j * (second.y - first.y)) / 8);
    for (int k = 1; k <= 2; ++k)
        put(8 + k, first.y + (k * (second.y - first.y)) / 3);
    Anchors[0].y = Derived[0].y;
    Anchors[1].y = Derived[16].y;
}

void TLine::CalcRectangle(LinePoint first, LinePoint second)
{
    // The corners go round the box, because PaintKind joins each one to the next and the last to
    // the first.
    Derived[0] = At(first.x, first.y);
    Derived[1] = At(second.x, first.y);
    Derived[2] = At(second.x, second.y);
    Derived[3] = At(first.x, second.y);
}

// ---- Painting of each kind --------------------------------------------------------------

void TLine::PaintKind(HDC dc)
{
    // Works from the pixels already in Anchors and Derived, so the calculation for the kind must
    // have run before. Draw has selected XOR by then.
    const RECT& r = Context.Area;
    switch (Kind) {
    case LK_LINE:
    case LK_SEGMENT: DrawSegment(&Derived[0], &Derived[1], dc, false); break;
    case LK_PARALLEL:
        DrawSegment(&Derived[4], &Derived[5], dc, false);
        DrawSegment(&Derived[0], &Derived[1], dc, false);
        DrawSegment(&Derived[2], &Derived[3], dc, false);
        break;
    case LK_SINE: PaintSine(dc); break;
    case LK_GOLDEN: PaintHorizontalSet(dc, 7, kGoldenLabels, 6, false); break;
    case LK_PERCENT: PaintHorizontalSet(dc, 5, kPercentLabels, 3, true); break;
    case LK_COMPLEXPERCENT: PaintHorizontalSet(dc, 11, kComplexLabels, 5, true); break;
    case LK_ARC: PaintArc(dc); break;
    case LK_BOX:
        if (Derived[0].x >= r.left && Derived[1].x < r.right && Derived[0].y >= r.top && Derived[1].y < r.bottom)
            for (int i = 0; i < 4; ++i)
                DrawSegment(&Derived[i], &Derived[(i + 1) % 4], dc, false);
        break;
    case LK_GANN: PaintRays(dc, 9, 4); break;
    case LK_SPEEDRES: PaintRays(dc, 3, 2); break;
    case LK_FIBCYCLE: PaintFibonacciCycle(dc); break;
    case LK_CYCLE: PaintCycle(dc); break;
    case LK_REGZONE:
    case LK_REGCHANNEL: PaintRegression(dc); break;
    case LK_TEXT: DrawTextBox(dc); break;
    case LK_UPARROW: DrawUpArrow(dc); break;
    case LK_DOWNARROW: DrawDownArrow(dc); break;
    case LK_DOWNRIGHT: DrawDownRightArrow(dc); break;
    case LK_DOWNLEFT: DrawDownLeftArrow(dc); break;
    case LK_UPRIGHT: DrawUpRightArrow(dc); break;
    case LK_UPLEFT: DrawUpLeftArrow(dc); break;
    case LK_HORIZONTAL: DrawHorizontal(dc); break;
    case LK_VERTICAL: DrawVertical(dc); break;
    case LK_BISECTUP: DrawBisectorUp(dc); break;
    case LK_BISECTDOWN: DrawBisectorDown(dc); break;
    default: break;
    }
}

// Takes count lines from the pairs in Derived. Lines outside the area are skipped together with
// their labels; strictInside also drops those exactly on the top or bottom border, as for both
// percent sets.
void TLine::PaintHorizontalSet(HDC dc, int count, const char* const* labels, int labelChars, bool strictInside)
{
    const RECT& r = Context.Area;
    HGDIOBJ oldFont = SelectObject(dc, LabelFont());
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor = SetTextColor(dc, GetPenColor(false));
    for (int i = 0; i < count; ++i) {
        const LinePoint& a = Derived[2 * i];
        const bool inside = strictInside ? a.y > r.top && a.y < r.bottom : a.y >= r.top && a.y <= r.bottom;
        if (!inside)
            continue;
        if (!labels[i]) {
            DrawSegment(&Derived[2 * i], &Derived[2 * i + 1], dc, false);
            continue;
        }
        DrawDotSegment(&Derived[2 * i], &Derived[2 * i + 1], dc, false);
        TextOut(dc, r.left + 4, a.y, labels[i], labelChars);
        PriceLabel(dc, a);
    }
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
}

// Equal columns would make CalcSine divide by zero, so they give an upright line around the first
// anchor instead: row 50 with amplitude 10 spans 60 to 40. Otherwise the curve is recalculated
// only when the anchors or the area have changed.
void TLine::PaintSine(HDC dc)
{
    const int x0 = Anchors[0].x, y0 = Anchors[0].y, x1 = Anchors[1].x, amplitude = Anchors[1].y - y0;
    if (x1 == x0) {
        DrawSegmentXY(At(x0, y0 + std::abs(amplitude)), At(x0, y0 - std::abs(amplitude)), dc, false);
        return;
    }
    if (!CurveIsCurrent())
        CalcSine();
    StrokeCurve(dc);
}

// The first anchor is a zero crossing and the second lies a quarter period on, at a peak or
// trough. With x0 = 10, x1 = 20 and amplitude 30, column 15 is an eighth of a period on: 0.707 *
// 30 = 21.2, cut to y0 + 21.
void TLine::CalcSine()
{
    const RECT& r = Context.Area;
    const int x0 = Anchors[0].x, y0 = Anchors[0].y, x1 = Anchors[1].x, amplitude = Anchors[1].y - y0;
    auto curve = [&](int x) { return int(std::sin((x - x0) * kPi / (2.0 * (x1 - x0))) * amplitude) + y0; };
    int px = x0, py = y0;
    for (int x = x0 - 1; x >= r.left; --x) {
        const int y = curve(x);
        StepPath(px, py, x, y);
        px = x;
        py = y;
    }
    // Back to the anchor for the right half. If the left walk ended elsewhere, StepPath sees the
    // jump and opens a second run.
    px = x0;
    py = y0;
    for (int x = x0 + 1; x <= r.right - 1; ++x) {
        const int y = curve(x);
        StepPath(px, py, x, y);
        px = x;
        py = y;
    }
}

namespace {

// Offset of an ellipse with half-axes (along, across) at step i of 2 x along.
int HalfEllipse(double along, double across, double i)
{
    // along must not be 0. The offset grows from 0 to across at the middle step and falls back:
    // half-axes 10 and 5 at step 4 give sqrt((100 - 36) * 25 / 100) = 4. The max keeps a negative
    // value out of the square root.
    return int(std::sqrt(std::max(0.0, (along * along - (along - i) * (along - i)) * across * across /
                                           (along * along))));
}

} // namespace

void TLine::PaintArc(HDC dc)
{
    if (!CurveIsCurrent())
        CalcArc();
    StrokeCurve(dc);
}

// Builds half an ellipse that has one end at the first anchor and its vertex at the second. The
// four cases pick the side it bulges to: down, right, left or up. Anchors (10, 10) and (20, 15)
// take the first case with a = 10 and b = 5, passing (14, 14) and (20, 15) and ending at (30, 10).
void TLine::CalcArc()
{
    const RECT& r = Context.Area;
    const int x0 = Anchors[0].x, y0 = Anchors[0].y, x1 = Anchors[1].x, y1 = Anchors[1].y;
    const int a = std::abs(x1 - x0), b = std::abs(y1 - y0);
    int px = x0, py = y0;
    // Remembers the point even when StepPath drops it, so the next step starts from its true
    // neighbour.
    auto step = [&](int x, int y) {
        StepPath(px, py, x, y);
        px = x;
        py = y;
    };
    if (x0 < x1 && y0 < y1) {
        for (int i = 1; i <= 2 * a; ++i) {
            const int x = x0 + i;
            if (x > r.right)
                break;
            step(x, y0 + HalfEllipse(a, b, i));
        }
    } else if (x0 < x1) {
        if (b == 0)
            return;
        for (int i = 1; i <= 2 * b; ++i) {
            const int y = y0 - i;
            if (y < r.top)
                break;
            step(x0 + HalfEllipse(b, a, i), y);
        }
    } else if (y0 < y1) {
        for (int i = 1; i <= 2 * b; ++i) {
            const int y = y0 + i;
            if (y > r.bottom)
                break;
            step(x0 - HalfEllipse(b, a, i), y);
        }
    } else {
        // Without this return, an anchor left of the area would reach HalfEllipse below with a
        // zero axis.
        if (a == 0)
            return;
        px = x1 - a;
        py = y0;
        // Starts at the area's left border instead of the arc's own end. With anchors (20, 20) and
        // (10, 15) and a left border of 4, the start is step 4, at (4, 16), and the loop goes on
        // with step 5.
        if (x1 - a < r.left) {
            px = r.left;
            py = y0 - HalfEllipse(a, b, double(a) - (x1 - r.left));
        }
        for (int i = px - (x1 - a) + 1; i <= 2 * a; ++i)
            step(x1 + i - a, y0 - HalfEllipse(a, b, i));
    }
}

void TLine::PaintFibonacciCycle(HDC dc)
{
    const RECT& r = Context.Area;
    const int k0 = Context.RelativeBar(Anchors[0].x);
    if (k0 < 0 || k0 >= Context.ShownBars)
        return;
    HGDIOBJ oldFont = SelectObject(dc, LabelFont());
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF oldColor = SetTextColor(dc, GetPenColor(false));
    // 0, 1, 2, 3, 5, 8, ...: the 1 only once. The count bound keeps a frame
    // without bar width from looping.
    for (int n = 0, next = 1, after = 2; n <= Context.ShownBars + 1;) {
        const int x = Context.BarCentre(k0 + n);
        if (x < r.left || x >= r.right)
            break;
        if (n == 0)
            DrawSegmentXY(At(x, r.top), At(x, r.bottom), dc, false);
        else
            DrawDotSegmentXY(At(x, r.top), At(x, r.bottom), dc, false);
        char text[16];
        *std::to_chars(text, text + sizeof text - 1, n).ptr = '\0';
        TextOut(dc, x + 2, r.top, text, int(std::strlen(text)));
        // Moves one place along the sequence: n, next and after go from 0, 1, 2 to 1, 2, 3 and
        // then to 2, 3, 5.
        n = next;
        next = after;
        after = n + next;
    }
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
}

void TLine::PaintCycle(HDC dc)
{
    const RECT& r = Context.Area;
    const int k0 = Context.RelativeBar(Anchors[0].x), k1 = Context.RelativeBar(Anchors[1].x);
    if (k0 < 0 || k0 >= Context.ShownBars || k1 < 0 || k1 >= Context.ShownBars)
        return;
    // Negative when the second anchor's bar comes before the first's; the bar numbers then count
    // down, as in 7, 3 for anchors on bars 7 and 3.
    const int step = k1 - k0;
    // With a step of 0 the loop would stroke the same column again and again, and XORed strokes
    // cancel in pairs.
    if (step == 0) {
        const int x = Context.BarCentre(k0);
        if (x >= r.left && x < r.right)
            DrawSegmentXY(At(x, r.top), At(x, r.bottom), dc, false);
        return;
    }
    for (int m = 0; m <= Context.ShownBars + 1; ++m) {
        const int x = Context.BarCentre(k0 + m * step);
        if (x < r.left || x >= r.right)
            break;
        if (m == 0)
            DrawSegmentXY(At(x, r.top), At(x, r.bottom), dc, false);
        else
            DrawDotSegmentXY(At(x, r.top), At(x, r.bottom), dc, false);
    }
}

// ---- Shapes -----------------------------------------------------------------------------

void TLine::DrawTextBox(HDC dc)
{
    const RECT& r = Context.Area;
    const int length = int(strnlen(Text, sizeof Text - 1));
    HGDIOBJ oldFont = SelectObject(dc, TextFont());
    SIZE size{};
    GetTextExtentPoint32(dc, Text, length, &size);
    // Slanted letters can reach past the measured width, so the box grows by half the font size:
    // 16 adds 8. The abs covers negative sizes, which GDI accepts as heights.
    if (FontStyle & 2)
        size.cx += std::abs(FontSize) / 2;
    const int x0 = Anchors[0].x, y0 = Anchors[0].y;
    // The overlap of text and area serves only as the clip box. The text still starts at the
    // anchor, so at a border it is cut off and not moved.
    const int left = std::max<int>(x0, r.left), top = std::max<int>(y0, r.top);
    const int right = std::min<int>(x0 + size.cx, r.right), bottom = std::min<int>(y0 + size.cy, r.bottom);
    if (length > 0 && right > left && bottom > top) {
        // Clipped to the box, so the text stays inside the area.
        const RECT box{left, top, right, bottom};
        const int oldMode = SetBkMode(dc, TRANSPARENT);
        const COLORREF oldColor = SetTextColor(dc, GetPenColor(false));
        // ExtTextOut reads its point according to the context's alignment, so the anchor is the
        // top left corner only with this setting.
        const UINT oldAlign = SetTextAlign(dc, TA_LEFT | TA_TOP);
        ExtTextOut(dc, x0, y0, ETO_CLIPPED, &box, Text, UINT(length), nullptr);
        SetTextAlign(dc, oldAlign);
        SetTextColor(dc, oldColor);
        SetBkMode(dc, oldMode);
    }
    SelectObject(dc, oldFont);
}

namespace {

// Outline points are pixel offsets from the anchor. The eighth repeats the first, because Polyline
// does not close a figure.
struct ArrowShape {
    POINT outline[8];
    int left, right, top, bottom; // reach from the anchor that must stay inside
    int colorIndex;               // 2 COLOR03 (up), 1 COLOR02 (down)
};

// In the order down-right, down-left, up-right, up-left after up and down.
constexpr ArrowShape kArrows[6] = {
    {{{0, -9}, {-4, -5}, {-2, -5}, {-2, 3}, {2, 3}, {2, -5}, {4, -5}, {0, -9}}, 4, 4, 9, 3, 2},
    {{{0, 9}, {-4, 5}, {-2, 5}, {-2, -3}, {2, -3}, {2, 5}, {4, 5}, {0, 9}}, 4, 4, 3, 9, 1},
    {{{4, 4}, {4, -3}, {2, -1}, {-5, -8}, {-8, -5}, {-1, 2}, {-3, 4}, {4, 4}}, 6, 4, 6, 4, 1},
    {{{-4, 4}, {-4, -3}, {-2, -1}, {5, -8}, {8, -5}, {1, 2}, {3, 4}, {-4, 4}}, 4, 6, 6, 4, 1},
    {{{4, -4}, {4, 3}, {2, 1}, {-5, 8}, {-8, 5}, {-1, -2}, {-3, -4}, {4, -4}}, 6, 4, 4, 6, 2},
    {{{-4, -4}, {-4, 3}, {-2, 1}, {5, 8}, {8, 5}, {1, -2}, {3, -4}, {-4, -4}}, 4, 6, 4, 6, 2},
};

// An arrow whose reach passes the left or top border, or touches the right or bottom one, is left
// out as a whole. The pen remains the caller's.
void PaintArrow(HDC dc, const TLine& line, const ArrowShape& shape, HPEN pen)
{
    const RECT& r = line.Context.Area;
    const int x = line.Anchors[0].x, y = line.Anchors[0].y;
    if (x - shape.left < r.left || x + shape.right >= r.right || y - shape.top < r.top ||
        y + shape.bottom >= r.bottom)
        return;
    POINT pts[8];
    for (int i = 0; i < 8; ++i)
        pts[i] = POINT{x + shape.outline[i].x, y + shape.outline[i].y};
    // Arrows keep their fixed colours: copied, not XORed.
    const int oldRop = SetROP2(dc, R2_COPYPEN);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    Polyline(dc, pts, 8);
    SelectObject(dc, oldPen);
    SetROP2(dc, oldRop);
}

} // namespace

// shape is an index into kArrows, 0 to 5. The colour is looked up at each painting, so a changed
// table entry takes effect here by making ShapePen build a new pen.
void TLine::DrawArrow(HDC dc, int shape)
{
    PaintArrow(dc, *this, kArrows[shape], ShapePen(ColorTable[kArrows[shape].colorIndex]));
}

// The numbers are positions in kArrows, so reordering that table means changing them here too.
void TLine::DrawUpArrow(HDC dc) { DrawArrow(dc, 0); }
void TLine::DrawDownArrow(HDC dc) { DrawArrow(dc, 1); }
void TLine::DrawDownRightArrow(HDC dc) { DrawArrow(dc, 2); }
void TLine::DrawDownLeftArrow(HDC dc) { DrawArrow(dc, 3); }
void TLine::DrawUpRightArrow(HDC dc) { DrawArrow(dc, 4); }
void TLine::DrawUpLeftArrow(HDC dc) { DrawArrow(dc, 5); }

// A row on the bottom border counts as outside, just as DrawVertical treats the right border.
void TLine::DrawHorizontal(HDC dc)
{
    const RECT& r = Context.Area;
    const int y = Anchors[0].y;
    if (y >= r.top && y < r.bottom)
        DrawSegmentXY(At(r.left, y), At(r.right, y), dc, false);
}

void TLine::DrawVertical(HDC dc)
{
    const RECT& r = Context.Area;
    const int x = Anchors[0].x;
    if (x >= r.left && x < r.right)
        DrawSegmentXY(At(x, r.top), At(x, r.bottom), dc, false);
}

void TLine::DrawBisectorUp(HDC dc)
{
    const RECT& r = Context.Area;
    const int x = Anchors[0].x, y = Anchors[0].y;
    if (x < r.left || x >= r.right || y < r.top || y >= r.bottom)
        return;
    // The smaller distance to the right or top border is used both ways, which gives 45 degrees
    // and an end on the border. In an area of 100 by 100 from the origin, (70, 40) gives min(30,
    // 40) = 30 and ends at (100, 10).
    const int m = std::min<int>(r.right - x, y - r.top);
    DrawSegmentXY(At(x, y), At(x + m, y - m), dc, false);
}

void TLine::DrawBisectorDown(HDC dc)
{
    const RECT& r = Context.Area;
    const int x = Anchors[0].x, y = Anchors[0].y;
    if (x < r.left || x >= r.right || y < r.top || y >= r.bottom)
        return;
    // The same with the distance to the bottom: (70, 40) gives min(30, 60) = 30 and ends at (100,
    // 70).
    const int m = std::min<int>(r.right - x, r.bottom - y);
    DrawSegmentXY(At(x, y), At(x + m, y + m), dc, false);
}
