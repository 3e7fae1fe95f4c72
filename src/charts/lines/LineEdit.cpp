// Hit testing and the click-move-click editing of drawn lines.
#include "charts/lines/Line.h"

#include "charts/lines/LineToolBox.h"
#include "charts/lines/TextLineDlg.h"
#include "controls/FormLayout.h"
#include "foundation/ChartHelpers.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

POINT Pt(const LinePoint& p) { return POINT{p.x, p.y}; }

bool Near(POINT m, const LinePoint& a, const LinePoint& b) { return IsPointNearSegment(m, Pt(a), Pt(b)); }

bool NearXY(POINT m, int x0, int y0, int x1, int y1) { return IsPointNearSegment(m, POINT{x0, y0}, POINT{x1, y1}); }

// Text and arrows: moved whole, hit by their box, painted without handles.
bool IsShapeKind(int kind) { return kind >= LK_TEXT && kind <= LK_UPLEFT; }

// The second anchor of these lands on the line from the first.
bool ReadsOnLine(int kind)
{
    return kind == LK_LINE || kind == LK_SEGMENT || kind == LK_PARALLEL || kind == LK_GANN || kind == LK_SPEEDRES;
}

// Offset of an ellipse with half-axis along (not 0) at distance d from its
// centre, across the other half-axis.
int EllipseOffset(double along, double d, double across)
{
    return int(std::sqrt(std::max(0.0, (along * along - d * d) * across * across / (along * along))));
}

struct BoxReach {
    int kind, left, right, top, bottom;
};
constexpr BoxReach kArrowBoxes[] = {
    {LK_UPARROW, 4, 4, 9, 3},   {LK_DOWNARROW, 4, 4, 3, 9}, {LK_DOWNRIGHT, 6, 4, 6, 4},
    {LK_DOWNLEFT, 4, 6, 6, 4},  {LK_UPRIGHT, 6, 4, 4, 6},   {LK_UPLEFT, 4, 6, 4, 6},
};

bool InBox(POINT m, int left, int top, int right, int bottom)
{
    return m.x >= left && m.x < right && m.y >= top && m.y < bottom;
}

} // namespace

int TLine::HitTest(POINT m)
{
    if (State == 0)
        return kLineMiss;
    const RECT& r = Context.Area;
    const int ax = Anchors[0].x, ay = Anchors[0].y;
    if (Kind == LK_TEXT)
        return InBox(m, ax, ay, ax + TextSize[0], ay + TextSize[1]) ? 0 : kLineMiss;
    for (const BoxReach& b : kArrowBoxes)
        if (b.kind == Kind)
            return InBox(m, ax - b.left, ay - b.top, ax + b.right, ay + b.bottom) ? 0 : kLineMiss;
    // A fan or regression figure drawn leftwards is never painted, so
    // nothing of it can be hit, its anchors included.
    const bool fan = Kind == LK_GANN || Kind == LK_SPEEDRES || Kind == LK_REGZONE || Kind == LK_REGCHANNEL;
    if (fan && Anchors[1].x < Anchors[0].x)
        return kLineMiss;
    for (int i = 0; i < AnchorCount; ++i)
        if (IsNearPoint(m, Pt(Anchors[i])))
            return i;
    bool hit = false;
    switch (Kind) {
    case LK_LINE:
    case LK_SEGMENT: hit = Near(m, Derived[0], Derived[1]); break;
    case LK_PARALLEL:
        hit = Near(m, Derived[4], Derived[5]) || Near(m, Derived[0], Derived[1]) || Near(m, Derived[2], Derived[3]);
        break;
    case LK_SINE: hit = HitSine(m); break;
    case LK_GOLDEN:
    case LK_PERCENT:
    case LK_COMPLEXPERCENT:
        for (int i = 0; i + 1 < DerivedCount && !hit; i += 2)
            hit = Near(m, Derived[i], Derived[i + 1]);
        break;
    case LK_ARC: hit = HitArc(m); break;
    case LK_BOX:
        for (int i = 0; i < 4 && !hit; ++i)
            hit = Near(m, Derived[i], Derived[(i + 1) % 4]);
        break;
    case LK_GANN:
    case LK_SPEEDRES:
        for (int i = 1; i < DerivedCount && !hit; i += 2)
            hit = Near(m, Derived[0], Derived[i]);
        break;
    case LK_FIBCYCLE:
    case LK_CYCLE: return HitCycles(m) ? kLineBody : kLineMiss;
    case LK_REGZONE:
        hit = Near(m, Derived[4], Derived[5]) || Near(m, Derived[0], Derived[1]) || Near(m, Derived[2], Derived[3]);
        break;
    case LK_REGCHANNEL:
        hit = Near(m, Derived[4], Derived[7]) || Near(m, Derived[0], Derived[6]) || Near(m, Derived[2], Derived[8]);
        break;
    case LK_HORIZONTAL: hit = std::abs(m.y - ay) <= 2 && m.x >= r.left && m.x <= r.right; break;
    case LK_VERTICAL: hit = std::abs(m.x - ax) <= 2 && m.y >= r.top && m.y <= r.bottom; break;
    case LK_BISECTUP: hit = NearXY(m, ax, ay, ax + 10000, ay - 10000); break;
    case LK_BISECTDOWN: hit = NearXY(m, ax, ay, ax + 10000, ay + 10000); break;
    default: break;
    }
    return hit ? kLineBody : kLineMiss;
}

bool TLine::HitSine(POINT m) const
{
    const int x0 = Anchors[0].x, y0 = Anchors[0].y, x1 = Anchors[1].x, amplitude = Anchors[1].y - y0;
    if (std::abs(m.y - y0) > std::abs(amplitude))
        return false;
    if (x1 == x0)
        return NearXY(m, x0, y0 + std::abs(amplitude), x0, y0 - std::abs(amplitude));
    auto curve = [&](int x) {
        return POINT{x, int(std::sin((x - x0) * 3.14159 / (2.0 * (x1 - x0))) * amplitude) + y0};
    };
    const POINT before = curve(m.x - 1), at = curve(m.x), after = curve(m.x + 1);
    return IsPointNearSegment(m, after, before) || IsNearPoint(m, at) || IsPointNearSegment(m, at, after) ||
           IsPointNearSegment(m, at, before);
}

bool TLine::HitArc(POINT m) const
{
    const int x0 = Anchors[0].x, y0 = Anchors[0].y, x1 = Anchors[1].x, y1 = Anchors[1].y;
    const int a = std::abs(x1 - x0), b = std::abs(y1 - y0);
    // The painted half: lower or upper halves lie along x, left and right along y.
    const bool horizontalHalf = (x0 < x1) == (y0 < y1);
    const int cx = horizontalHalf ? x1 : x0;
    const int cy = horizontalHalf ? y0 : y1;
    if ((horizontalHalf ? a : b) == 0)
        return false;
    if (std::abs(m.x - cx) > a || std::abs(m.y - cy) > b)
        return false;
    if (horizontalHalf) {
        const int h = EllipseOffset(a, m.x - cx, b);
        const bool lower = y0 < y1;
        if (std::abs(m.y - (lower ? cy + h : cy - h)) <= 3)
            return true;
        if (b == 0)
            return false;
        const int w = EllipseOffset(b, m.y - cy, a);
        return std::abs(m.x - (cx + w)) <= 3 || std::abs(m.x - (cx - w)) <= 3;
    }
    const int h = EllipseOffset(b, m.y - cy, a);
    const bool right = x0 < x1;
    if (std::abs(m.x - (right ? cx + h : cx - h)) <= 3)
        return true;
    if (a == 0)
        return false;
    const int w = EllipseOffset(a, m.x - cx, b);
    return std::abs(m.y - (cy + w)) <= 3 || std::abs(m.y - (cy - w)) <= 3;
}

bool TLine::HitCycles(POINT m) const
{
    const RECT& r = Context.Area;
    const int k0 = Context.RelativeBar(Anchors[0].x);
    if (k0 < 0 || k0 >= Context.ShownBars)
        return false;
    auto nearColumn = [&](int k, bool& stop) {
        const int x = Context.BarCentre(k);
        stop = x < r.left || x >= r.right;
        return !stop && NearXY(m, x, r.top, x, r.bottom);
    };
    bool stop = false;
    if (Kind == LK_FIBCYCLE) {
        for (int n = 0, next = 1, after = 2; n <= Context.ShownBars + 1;) {
            if (nearColumn(k0 + n, stop))
                return true;
            if (stop)
                return false;
            n = next;
            next = after;
            after = n + next;
        }
        return false;
    }
    const int k1 = Context.RelativeBar(Anchors[1].x);
    if (k1 < 0 || k1 >= Context.ShownBars)
        return false;
    const int step = k1 - k0;
    if (step == 0)
        return nearColumn(k0, stop);
    for (int i = 0; i <= Context.ShownBars + 1; ++i) {
        if (nearColumn(k0 + i * step, stop))
            return true;
        if (stop)
            return false;
    }
    return false;
}

bool TLine::ResetActiveAnchor()
{
    if (ActiveAnchor < AnchorCount) {
        if (State == 0)
            Anchors[ActiveAnchor].Set = 0;
        else if (State == 2)
            PointToPixel(Anchors[ActiveAnchor], Context);
    }
    return true;
}

void TLine::PlaceAnchor(int index, int x, int y, bool onLine, bool snap)
{
    LinePoint& p = Anchors[index];
    p.x = x;
    p.y = y;
    if (onLine)
        PixelToPointOnLine(p, Context, Anchors[index == 0 ? 1 : index - 1], snap);
    else
        PixelToPoint(p, Context, snap);
    PointToPixel(p, Context);
    p.Set = 1;
}

bool TLine::Click(int x, int y, HDC dc)
{
    if (!Context.Usable())
        return true;
    const bool snap = LineSnapEnabled();
    if (State == 0) {
        if (ActiveAnchor >= AnchorCount)
            return true;
        if (ActiveAnchor > 0)
            Redraw(dc, false);
        const int index = int(ActiveAnchor);
        PlaceAnchor(index, x, y, index > 0 && index == AnchorCount - 1 && ReadsOnLine(Kind), snap);
        ++ActiveAnchor;
        if (ActiveAnchor < AnchorCount)
            return true;
        if (Kind == LK_GOLDEN)
            std::swap(Anchors[0], Anchors[1]);
        if (Kind == LK_TEXT) {
            TTextLineDlg dialog(nullptr, Text, FontFace, &Color, &FontStyle, &FontSize, TextSize);
            if (RunModal(dialog, true) != mrOk)
                return false;
        }
        EndEdit(dc);
        ActiveAnchor = 0;
        return true;
    }
    if (State == 1) {
        if (ActiveAnchor < kLineBody) {
            if (ActiveAnchor >= AnchorCount)
                return true;
            if (IsShapeKind(Kind)) {
                GrabX = x;
                GrabY = y;
            }
            Anchors[ActiveAnchor].Set = 2;
            MoveMode = 1;
        } else {
            GrabX = x;
            GrabY = y;
            MoveMode = 2;
        }
        State = 2;
        Redraw(dc, Selected != 0);
        Draw(dc, false);
        return true;
    }
    Redraw(dc, false);
    if (MoveMode == 2 || IsShapeKind(Kind)) {
        MoveBy(x, y);
        for (int i = 0; i < AnchorCount; ++i) {
            PixelToPoint(Anchors[i], Context, snap);
            PointToPixel(Anchors[i], Context);
            Anchors[i].Set = 1;
        }
    } else if (MoveMode == 1 && ActiveAnchor < AnchorCount) {
        PlaceAnchor(int(ActiveAnchor), x, y, AnchorCount == 2 && ReadsOnLine(Kind), snap);
    }
    EndEdit(dc);
    ActiveAnchor = 0;
    MoveMode = 0;
    return true;
}

void TLine::Drag(int x, int y, HDC dc)
{
    if (!Context.Usable())
        return;
    if (State == 2 && MoveMode == 2) {
        Redraw(dc, false);
        MoveBy(x, y);
    } else if (State == 0 || (State == 2 && MoveMode == 1)) {
        if (ActiveAnchor >= AnchorCount)
            return;
        LinePoint& p = Anchors[ActiveAnchor];
        if (p.Set == 2)
            Redraw(dc, false);
        p.Set = 2;
        p.x = x;
        p.y = y;
    } else {
        return;
    }
    CalcKindFromPixels(true);
    Draw(dc, false);
}

void TLine::EndEdit(HDC dc)
{
    CalcKindFromPixels(false);
    State = 1;
    Draw(dc, Selected != 0);
}

void TLine::MoveBy(int x, int y)
{
    for (int i = 0; i < AnchorCount; ++i) {
        Anchors[i].x += x - GrabX;
        Anchors[i].y += y - GrabY;
    }
    GrabX = x;
    GrabY = y;
}
