// One drawn line on a K-line chart area: its anchors in chart coordinates,
// the points derived from them, its editing state and its look. Every kind
// shares this class; a kind only sets its code and its point counts
// (LineKinds.h). Painting is XOR, so painting a line twice erases it.
#pragma once

#include "charts/lines/LineContext.h"
#include "foundation/ChartHelpers.h"
#include "platform/Gdi.h"

#include <cstdint>
#include <vector>

// Kind codes. 18, 19 and 28 are palette tools, not kinds.
enum LineKind : uint16_t {
    LK_LINE = 1, LK_SEGMENT = 2, LK_PARALLEL = 3, LK_SINE = 4, LK_GOLDEN = 5, LK_PERCENT = 6, LK_ARC = 7,
    LK_BOX = 8, LK_GANN = 9, LK_FIBCYCLE = 10, LK_CYCLE = 11, LK_SPEEDRES = 12, LK_REGZONE = 13,
    LK_REGCHANNEL = 14, LK_TEXT = 15, LK_UPARROW = 16, LK_DOWNARROW = 17, LK_DOWNRIGHT = 20, LK_DOWNLEFT = 21,
    LK_UPRIGHT = 22, LK_UPLEFT = 23, LK_HORIZONTAL = 24, LK_VERTICAL = 25, LK_BISECTUP = 26,
    LK_BISECTDOWN = 27, LK_COMPLEXPERCENT = 29,
};
constexpr int kLineToolDeleteOne = 18;
constexpr int kLineToolDeleteAll = 19;
constexpr int kLineToolSpiral = 28;
constexpr int kLastLineKind = 29;
// HitTest's answer for the body; also ActiveAnchor while the body is grabbed.
constexpr int kLineBody = 256;
constexpr int kLineMiss = -1;

class TLine {
public:
    TLine();
    virtual ~TLine();
    TLine(const TLine&) = delete;
    TLine& operator=(const TLine&) = delete;

    // ---- Painting (LinePaint.cpp) -------------------------------------------
    virtual void DrawHandle(const LinePoint* p, HDC dc, const RECT* clip);
    virtual void DrawHandleXY(LinePoint p, HDC dc, const RECT* clip);
    virtual void DrawSegment(const LinePoint* a, const LinePoint* b, HDC dc, bool handles);
    virtual void DrawSegmentXY(LinePoint a, LinePoint b, HDC dc, bool handles);
    virtual void DrawDotSegment(const LinePoint* a, const LinePoint* b, HDC dc, bool handles);
    virtual void DrawDotSegmentXY(LinePoint a, LinePoint b, HDC dc, bool handles);
    // Paints from the current pixels.
    virtual void Draw(HDC dc, bool selected);
    // Pixels from times and prices, derived points, then Draw.
    virtual void CalcDerivedPoints(HDC dc, bool selected);
    // Draw again: erases what the same call painted before.
    virtual void Redraw(HDC dc, bool selected);

    // ---- Hit testing and editing (LineEdit.cpp) ------------------------------
    // kLineMiss, an anchor index or kLineBody.
    virtual int HitTest(POINT mouse);
    virtual bool ResetActiveAnchor();
    // False only when a new text line's dialog was cancelled.
    bool Click(int x, int y, HDC dc);
    void Drag(int x, int y, HDC dc);
    void EndEdit(HDC dc);
    void MoveBy(int x, int y);

    // Pen colour: the plain colour for texts, XORed with the background for
    // R2_XORPEN pens; too close to the background it becomes white or black.
    COLORREF GetPenColor(bool xorWithBackground) const;
    void SetContext(const CLineContext& context) { Context = context; }

    // ---- Geometry of single kinds (LinePaint.cpp, LineFans.cpp) ---------------
    void CalcExtendedLine(LinePoint first, LinePoint second);
    void CalcParallelLines(LinePoint first, LinePoint second);
    void CalcGoldenLines(LinePoint first, LinePoint second);
    void CalcPercentLines(LinePoint first, LinePoint second);
    void CalcRectangle(LinePoint first, LinePoint second);
    void CalcComplexPercentLines(LinePoint first, LinePoint second);
    void CalcGannLines(LinePoint first, LinePoint second);
    void CalcSpeedResistanceLines(LinePoint first, LinePoint second);
    void CalcRegressionZone(LinePoint first, LinePoint second);
    void CalcRegressionChannel(LinePoint first, LinePoint second);
    // Moves point onto the area along the line first-second; false when the
    // line never reaches the area.
    bool ClipToArea(LinePoint& point, LinePoint first, LinePoint second) const;

    // ---- Fields ---------------------------------------------------------------------
    char Text[256] = {};
    int32_t TextSize[2] = {0, 0};   // cx, cy of Text in the line's font
    LinePoint* Anchors = nullptr;   // AnchorCount, owned
    LinePoint* Derived = nullptr;   // DerivedCount, owned; null when 0
    int32_t GrabX = 0, GrabY = 0;   // mouse at the last step of a move
    uint16_t Kind = 0;
    uint16_t AnchorCount = 0;
    uint16_t DerivedCount = 0;
    int16_t State = 0;              // 0 placing, 1 placed, 2 grabbed
    int16_t MoveMode = 0;           // 0 none, 1 one anchor, 2 whole line
    uint8_t Selected = 0;           // mouse over the line: painted with handles
    uint32_t ActiveAnchor = 0;      // kLineBody while the body is grabbed
    CLineContext Context;
    int32_t FontSize = 15;
    uint32_t FontStyle = 0;         // bit 0 bold, 1 italic, 2 underline, 3 strikeout
    uint32_t Color = 0;             // COLORREF
    char FontFace[32] = {};
    // Kinds 1 and 2: the chart's index of a partner line that follows this
    // one's anchors (-1 none).
    int32_t PartnerIndex[2] = {-1, -1};

protected:
    // What a kind's constructor does after the base's.
    void InitKind(uint16_t kind, uint16_t anchors, uint16_t derived);

private:
    void PaintKind(HDC dc);
    // Kinds 5, 6, 29: a null label marks a solid line without labels.
    void PaintHorizontalSet(HDC dc, int count, const char* const* labels, int labelChars, bool strictInside);
    void PaintSine(HDC dc);
    void PaintArc(HDC dc);
    void CalcSine();
    void CalcArc();
    void PaintFibonacciCycle(HDC dc);
    void PaintCycle(HDC dc);
    void PaintRays(HDC dc, int rays, int solidRay);
    void PaintRegression(HDC dc);
    void PriceLabel(HDC dc, const LinePoint& p);
    void CalcKindFromPixels(bool dragging);
    void CalcRegression(LinePoint first, LinePoint second, bool channel);
    void StrokeSegment(const LinePoint& a, const LinePoint& b, HDC dc, bool handles, int style);
    void PlaceAnchor(int index, int x, int y, bool onLine, bool snap);
    bool HitSine(POINT m) const;
    bool HitArc(POINT m) const;
    bool HitCycles(POINT m) const;
    // A sine's or an arc's one-pixel steps inside the area, as polylines:
    // each step that continues the one before extends the last polyline
    // (the same pixels as a segment a step, at a call per polyline).
    struct CurvePaths {
        bool valid = false;
        int key[8] = {};            // what the curve was computed from
        std::vector<POINT> points;
        std::vector<int> lengths;   // points of each polyline, in order
    };
    // The curve is a function of the anchors' pixels and the area alone:
    // true when it was computed for these, so a repaint need not take a sine
    // or a square root a column again.
    bool CurveIsCurrent();
    void StepPath(int x0, int y0, int x1, int y1);
    void StrokeCurve(HDC dc);
    // PS_SOLID or PS_DOT in the line's colour.
    HPEN StrokePen(int style);
    // The solid and the dotted pen of stroked segments: a sine or an arc
    // strokes hundreds of one-pixel steps, fans and labelled levels switch
    // between the two.
    HPEN strokePens_[2] = {};
    COLORREF strokeColor_ = 0;
    CurvePaths curve_;
    // An arrow's pen in its fixed colour, made again when the colour changes.
    HPEN ShapePen(COLORREF color);
    void DrawArrow(HDC dc, int shape);  // index into the arrow shapes, in the order of the Draw*Arrow below
    HPEN shapePen_ = nullptr;
    COLORREF shapeColor_ = 0;
    // The labels' font, made on first use: a repaint draws dozens of labels.
    HFONT LabelFont();
    HFONT labelFont_ = nullptr;
    // The text kind's font, made again when its size, style or face change.
    HFONT TextFont();
    HFONT textFont_ = nullptr;
    int32_t textFontSize_ = 0;
    uint32_t textFontStyle_ = 0;
    char textFontFace_[32] = {};

public:
    void DrawTextBox(HDC dc);
    void DrawUpArrow(HDC dc);
    void DrawDownArrow(HDC dc);
    void DrawDownRightArrow(HDC dc);
    void DrawDownLeftArrow(HDC dc);
    void DrawUpRightArrow(HDC dc);
    void DrawUpLeftArrow(HDC dc);
    void DrawHorizontal(HDC dc);
    void DrawVertical(HDC dc);
    void DrawBisectorUp(HDC dc);
    void DrawBisectorDown(HDC dc);
};

// A new line of that kind; null for 0, 18, 19, 28 and codes above 29.
TLine* CreateLineObject(int kind);
// The chart's tooltip name of a kind and the palette's hint for its tool
// (UTF-8 source text; empty for codes without one).
const char8_t* LineDisplayName(int kind);
const char8_t* LineToolHint(int tool);

// Pixels from time and price; false with x = y = -1 when the frame is not usable.
bool PointToPixel(LinePoint& p, const CLineContext& c);
// Time and price from the pixels, snapped to a bar's high or low when asked.
bool PixelToPoint(LinePoint& p, const CLineContext& c, bool snap);
// As PixelToPoint, the price read where the line from other through p
// crosses the centre of p's bar.
bool PixelToPointOnLine(LinePoint& p, const CLineContext& c, const LinePoint& other, bool snap);
// True when the point lies outside the area (or right of the last shown
// bar's centre); with apply it is moved inside.
bool ClampToArea(const TLine& line, POINT& p, bool apply);
inline bool IsNearCoord(int a, int b) { return a - b <= 3 && b - a <= 3; }
inline bool IsNearPoint(POINT a, POINT b) { return IsNearCoord(a.x, b.x) && IsNearCoord(a.y, b.y); }
