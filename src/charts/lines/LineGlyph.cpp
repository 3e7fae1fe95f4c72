/*
 * Paints one palette picture on a white box. DrawLineGlyph asks CreateLineObject for the tool's
 * line; when there is none, DrawToolGlyph strokes fixed coordinates instead. Otherwise the line
 * gets a made-up frame of bars, anchors looked up in kGlyphAnchors and the placed state, and is
 * painted through DrawWithoutLabels or, for the kinds that declines, EndEdit. The line painters
 * depend on the global ColorTable, so its entry 0 is swapped while they run and put back
 * afterwards.
 */
#include "charts/lines/LineGlyph.h"

#include "charts/lines/Line.h"
#include "foundation/DisplaySettings.h"

#include <memory>

namespace {

constexpr int kBars = 12;

// Anchor pixels by tool code, counted from the box's top left corner. One-anchor kinds carry 0 in
// x1 and y1, which DrawLineGlyph does not read for them.
struct GlyphAnchors {
    int tool;
    int x0, y0, x1, y1;
};
constexpr GlyphAnchors kGlyphAnchors[] = {
    {LK_LINE, 4, 15, 14, 6},      {LK_SEGMENT, 4, 15, 16, 5},   {LK_PARALLEL, 4, 13, 12, 7},
    {LK_SINE, 10, 10, 13, 4},     {LK_GOLDEN, 10, 3, 10, 8},    {LK_PERCENT, 10, 3, 10, 17},
    {LK_ARC, 5, 17, 13, 10},       {LK_BOX, 4, 5, 16, 15},       {LK_GANN, 3, 17, 9, 11},
    {LK_FIBCYCLE, 2, 10, 0, 0},   {LK_CYCLE, 3, 10, 7, 10},     {LK_SPEEDRES, 3, 17, 12, 9},
    {LK_REGZONE, 2, 12, 18, 8},   {LK_REGCHANNEL, 2, 12, 12, 8}, {LK_TEXT, 5, 2, 0, 0},
    {LK_UPARROW, 10, 12, 0, 0},   {LK_DOWNARROW, 10, 8, 0, 0},  {LK_DOWNRIGHT, 12, 12, 0, 0},
    {LK_DOWNLEFT, 8, 12, 0, 0},   {LK_UPRIGHT, 12, 8, 0, 0},    {LK_UPLEFT, 8, 8, 0, 0},
    {LK_HORIZONTAL, 10, 10, 0, 0}, {LK_VERTICAL, 10, 10, 0, 0}, {LK_BISECTUP, 4, 16, 0, 0},
    {LK_BISECTDOWN, 4, 4, 0, 0},  {LK_COMPLEXPERCENT, 10, 2, 10, 18},
};

// Needs at least one point, because the first is read unconditionally. The pen is deselected
// before it is deleted, since GDI does not delete a pen that is still selected in a context.
void Stroke(HDC dc, std::initializer_list<POINT> points)
{
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    HGDIOBJ old = SelectObject(dc, pen);
    const POINT* p = points.begin();
    MoveToEx(dc, p->x, p->y, nullptr);
    for (++p; p != points.end(); ++p)
        LineTo(dc, p->x, p->y);
    SelectObject(dc, old);
    DeleteObject(pen);
}

void DrawToolGlyph(HDC dc, int tool)
{
    if (tool == kLineToolDeleteOne) {
        Stroke(dc, {{3, 16}, {17, 4}});
        Stroke(dc, {{9, 9}, {16, 16}});
        Stroke(dc, {{16, 9}, {9, 16}});
    } else if (tool == kLineToolDeleteAll) {
        // Three crosses, the last from x = 36 to 45, so this picture needs a wider box than the
        // other two here, which stay within 3 to 17.
        for (int x : {4, 20, 36}) {
            Stroke(dc, {{x, 6}, {x + 9, 15}});
            Stroke(dc, {{x + 9, 6}, {x, 15}});
        }
    } else if (tool == kLineToolSpiral) {
        // A small calendar: a box with a header bar and a grid.
        Stroke(dc, {{3, 3}, {17, 3}, {17, 17}, {3, 17}, {3, 3}});
        Stroke(dc, {{3, 6}, {17, 6}});
        for (int x : {7, 11, 14})
            Stroke(dc, {{x, 6}, {x, 17}});
        for (int y : {10, 14})
            Stroke(dc, {{3, y}, {17, y}});
    }
}

// The labelled kinds show their lines only: labels do not fit a button.
bool DrawWithoutLabels(HDC dc, TLine& line)
{
    const LinePoint a = line.Anchors[0], b = line.Anchors[line.AnchorCount - 1];
    // Numbers of the lines drawn solid, where line i occupies Derived[2i] and Derived[2i + 1].
    // They are the two lines through the anchors: 0 and 1 for the golden set, 0 and 4 for
    // quarters, 0 and 8 for eighths.
    int solid[2] = {0, 1};
    switch (line.Kind) {
    case LK_GOLDEN: line.CalcGoldenLines(a, b); break;
    case LK_PERCENT:
        line.CalcPercentLines(a, b);
        solid[1] = 4;
        break;
    case LK_COMPLEXPERCENT:
        line.CalcComplexPercentLines(a, b);
        solid[1] = 8;
        break;
    case LK_FIBCYCLE: {
        const RECT& r = line.Context.Area;
        const int oldRop = SetROP2(dc, R2_XORPEN);
        for (int n : {0, 1, 2, 3, 5, 8}) {
            LinePoint top, bottom;
            top.x = bottom.x = line.Context.BarCentre(line.Context.RelativeBar(a.x) + n);
            top.y = r.top;
            bottom.y = r.bottom;
            if (n == 0)
                line.DrawSegmentXY(top, bottom, dc, false);
            else
                line.DrawDotSegmentXY(top, bottom, dc, false);
        }
        SetROP2(dc, oldRop);
        return true;
    }
    // Tells the caller that nothing has been drawn and the kind must be painted the usual way.
    default: return false;
    }
    const int oldRop = SetROP2(dc, R2_XORPEN);
    for (int i = 0; i + 1 < line.DerivedCount; i += 2) {
        if (i / 2 == solid[0] || i / 2 == solid[1])
            line.DrawSegment(&line.Derived[i], &line.Derived[i + 1], dc, false);
        else
            line.DrawDotSegment(&line.Derived[i], &line.Derived[i + 1], dc, false);
    }
    SetROP2(dc, oldRop);
    return true;
}

} // namespace

void DrawLineGlyph(HDC dc, int tool, int w, int h)
{
    RECT box{0, 0, w, h};
    HBRUSH white = CreateSolidBrush(0xFFFFFF);
    FillRect(dc, &box, white);
    DeleteObject(white);
    std::unique_ptr<TLine> line(CreateLineObject(tool));
    if (!line) {
        DrawToolGlyph(dc, tool);
        return;
    }
    BarTime times[kBars];
    KLineBar bars[kBars] = {};
    for (int i = 0; i < kBars; ++i) {
        times[i] = bars[i].time = MakeBarTime(2020, 1, 1 + i);
        // The closes cycle through 8, 10, 12, 9 and 11, which keeps lows at 5 or more and highs at
        // 15 or less.
        bars[i].close = 8 + (i * 7) % 5;
        bars[i].high = bars[i].close + 3;
        bars[i].low = bars[i].close - 3;
    }
    line->SetContext(CLineContext(0, STKPTR(), times, kBars, bars, kBars, 0, kBars, RECT{1, 1, w - 1, h - 1}, 0,
                                  h - 2, 0.8, 0.8));
    for (const GlyphAnchors& g : kGlyphAnchors) {
        if (g.tool != tool)
            continue;
        line->Anchors[0].x = g.x0;
        line->Anchors[0].y = g.y0;
        if (line->AnchorCount > 1) {
            line->Anchors[1].x = g.x1;
            line->Anchors[1].y = g.y1;
        }
    }
    for (int i = 0; i < line->AnchorCount; ++i)
        line->Anchors[i].Set = 1;
    if (tool == LK_TEXT) {
        line->Text[0] = 'A';
        line->FontSize = 16;
        line->FontStyle = 1;
        line->TextSize[0] = 12;
        line->TextSize[1] = 16;
    }
    // Painted black on white: the painters XOR with the background colour.
    const uint32_t background = ColorTable[0];
    ColorTable[0] = 0xFFFFFF;
    // With pen colour 0 and background 0xFFFFFF the XORed pen is 0xFFFFFF, and XORing that onto a
    // white pixel gives 0, black.
    line->Color = 0;
    // A state other than 0 makes TLine::Draw paint the finished figure instead of the rubber band.
    line->State = 1;
    if (!DrawWithoutLabels(dc, *line))
        line->EndEdit(dc);
    ColorTable[0] = background;
}
