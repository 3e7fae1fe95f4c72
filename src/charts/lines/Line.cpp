/*
 * Builds chart line objects from a kind code and converts their points between chart terms (bar
 * time and price) and pixels. Both directions rely on the frame in CLineContext: its ascending bar
 * times, first shown bar, bar spacing, price range and pixel area. Going to pixels, a time becomes
 * a bar index and then a column centre. Coming back, the column picks a bar, and the price comes
 * from a nearby high or low, from a line through a second point, or from the click's own height.
 */
#include "charts/lines/Line.h"

#include "charts/lines/LineKinds.h"
#include "foundation/DisplaySettings.h"
#include "marketdata/MarketLookup.h"
#include "foundation/EMem.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr COLORREF kWhite = 0xFFFFFF;
// Pixels, exclusive: a click 9 away from a high or low snaps, one 10 away does not.
constexpr int kSnapReach = 10;

struct KindName {
    const char8_t* display;
    const char8_t* hint;
};
// Indexed by code - 1; 18 and 19 are the delete tools, 28 the spiral calendar.
constexpr KindName kKindNames[kLastLineKind] = {
    {u8"两点直线", u8"两点直线"},     {u8"两点线段", u8"两点线段"},   {u8"平行线", u8"平行线"},
    {u8"正弦线", u8"正弦线"},         {u8"黄金分割线", u8"黄金分割线"}, {u8"百分比线", u8"百分比线"},
    {u8"圆弧", u8"圆弧"},             {u8"股票箱", u8"矩形"},         {u8"甘氏线", u8"甘氏线"},
    {u8"费波拉契周期线", u8"费波拉契周期"}, {u8"周期线", u8"周期线"},   {u8"速阻线", u8"速阻线"},
    {u8"线性回归带", u8"线形回归带"}, {u8"线性回归通道", u8"回归通道"}, {u8"文字", u8"文字"},
    {u8"上箭头", u8"上箭头"},         {u8"下箭头", u8"下箭头"},       {u8"", u8"删除画线"},
    {u8"", u8"全部删除"},             {u8"右下箭头", u8"右下箭头"},   {u8"左下箭头", u8"左下箭头"},
    {u8"右上箭头", u8"右上箭头"},     {u8"左上箭头", u8"左上箭头"},   {u8"横线", u8"水平线"},
    {u8"竖线", u8"垂直线"},           {u8"上45度", u8"上45度"},       {u8"下45度", u8"下45度"},
    {u8"", u8"螺历"},                 {u8"", u8"复杂百分比"},
};

LinePoint* NewPoints(int count)
{
    // Raw memory without LinePoint construction; the owner must release it with EMemFree. A count
    // of zero yields null.
    return count > 0 ? static_cast<LinePoint*>(EMemAlloc(sizeof(LinePoint) * size_t(count))) : nullptr;
}

// Index of the first bar time not earlier than t; the count when t is later
// than every bar, so such a point sits on the next bar position.
int BarIndexOf(const CLineContext& c, BarTime t)
{
    const BarTime* end = c.BarTimes + c.BarTimeCount;
    // The binary search needs BarTimes in ascending order. With times 10, 20, 30, a t of 20 gives
    // 1, 25 gives 2 and 31 gives 3.
    return int(std::lower_bound(c.BarTimes, end, t) - c.BarTimes);
}

} // namespace

// ---- Frame ------------------------------------------------------------------------------

double CLineContext::PriceScale() const
{
    if (!Usable())
        return 0;
    // Pixels per price unit: 400 pixels over prices 10 to 30 give 20. The 0 returned for an
    // unusable frame is what ConvertPixel tests before dividing.
    return double(Area.bottom - Area.top) / (MaxPrice - MinPrice);
}

int CLineContext::BarCentre(int k) const
{
    // A gap precedes each bar. With width 6 and gap 2, bar 3 is centred at 2 + 24 + 3 = 29 from
    // the left edge, and k = -1 lands at -3, outside the area.
    return int(BarGap + k * (BarWidth + BarGap) + BarWidth * 0.5) + Area.left;
}

int CLineContext::RelativeBar(int x) const
{
    const double step = BarWidth + BarGap;
    // Inverse of BarCentre: with a step of 8, offset 29 gives bar 3. The cast truncates toward
    // zero.
    return step > 0 ? int((x - Area.left) / step) : 0;
}

double CLineContext::Divisor() const
{
    const NameTableEntry* e = Instrument.IsValid() ? GetCodeRecord(Instrument) : nullptr;
    // Falls back to 1 for a missing record or a zero divisor, so callers can divide without a
    // check.
    return e && e->priceDivisor ? double(e->priceDivisor) : 1.0;
}

int CLineContext::Decimals(int fallback) const
{
    const NameTableEntry* e = Instrument.IsValid() ? GetCodeRecord(Instrument) : nullptr;
    return std::clamp(e ? int(e->decimals) : fallback, 0, 8);
}

// ---- Object -----------------------------------------------------------------------------

TLine::TLine()
{
    std::strcpy(FontFace, "Tahoma");
    Color = ColorTable[34] ^ ColorTable[0];
}

TLine::~TLine()
{
    // The object owns both point arrays and its GDI handles; a copy sharing them would release
    // them twice.
    EMemFree(Anchors);
    EMemFree(Derived);
    for (HPEN pen : strokePens_)
        if (pen)
            DeleteObject(pen);
    if (shapePen_)
        DeleteObject(shapePen_);
    if (labelFont_)
        DeleteObject(labelFont_);
    if (textFont_)
        DeleteObject(textFont_);
}

void TLine::InitKind(uint16_t kind, uint16_t anchors, uint16_t derived)
{
    Kind = kind;
    AnchorCount = anchors;
    DerivedCount = derived;
    // Overwrites the pointers without releasing earlier arrays, so call this once per object.
    Anchors = NewPoints(anchors);
    Derived = NewPoints(derived);
    Selected = 0;
    // These two kinds need a derived count of at least 3, since the third point is written here.
    if ((kind == LK_LINE || kind == LK_SEGMENT) && Derived)
        Derived[2].x = -1;
}

COLORREF TLine::GetPenColor(bool xorWithBackground) const
{
    const COLORREF background = ColorTable[0];
    COLORREF c = Color;
    const int backLum = ColorLuminance(background);
    // A colour too close to the background gives way to white on dark or black on light.
    // Luminances 40000 and 20000 differ by less than 24000, so that line turns white.
    if (std::abs(ColorLuminance(c) - backLum) < 24000)
        c = backLum < 128000 ? kWhite : 0;
    // XOR drawing over the background then shows c, because (c ^ background) ^ background is c,
    // and drawing again restores the background.
    return xorWithBackground ? (c ^ background) & 0xFFFFFF : c;
}

// ---- Factory ----------------------------------------------------------------------------

TLine* CreateLineObject(int kind)
{
    // The caller owns the new object and must expect null for codes without a case.
    switch (kind) {
    case LK_LINE: return new DrawDDLINE;
    case LK_SEGMENT: return new DrawDOT_DOT;
    case LK_PARALLEL: return new DrawPLINE;
    case LK_SINE: return new DrawSINLINE;
    case LK_GOLDEN: return new DrawGOLDLINE;
    case LK_PERCENT: return new DrawPERLINE;
    case LK_ARC: return new DrawARCLINE;
    case LK_BOX: return new DrawRECTANGLE;
    case LK_GANN: return new DrawGUNSLINE;
    case LK_FIBCYCLE: return new DrawFABCYCLELINE;
    case LK_CYCLE: return new DrawCYCLELINE;
    case LK_SPEEDRES: return new DrawSRLINE;
    case LK_REGZONE: return new DrawLRZONE;
    case LK_REGCHANNEL: return new DrawLRCHANNEL;
    case LK_TEXT: return new DrawTEXT;
    case LK_UPARROW: return new DrawUPARROW;
    case LK_DOWNARROW: return new DrawDOWNARROW;
    // For the diagonal arrows the kind gives a direction and the class name the opposite corner,
    // so the pairs look crossed but match.
    case LK_DOWNRIGHT: return new DrawTopLeftArrow;
    case LK_DOWNLEFT: return new DrawTopRightArrow;
    case LK_UPRIGHT: return new DrawBottomLeftArrow;
    case LK_UPLEFT: return new DrawBottomRightArrow;
    case LK_HORIZONTAL: return new HorizontalLine;
    case LK_VERTICAL: return new VerticalLine;
    case LK_BISECTUP: return new AngularBisectorUp;
    case LK_BISECTDOWN: return new AngularBisectorDown;
    case LK_COMPLEXPERCENT: return new DrawCOMPLEXPERLINE;
    default: return nullptr;
    }
}

const char8_t* LineDisplayName(int kind)
{
    // Kind 29 shows no tooltip.
    return kind >= 1 && kind < kLastLineKind ? kKindNames[kind - 1].display : u8"";
}

const char8_t* LineToolHint(int tool)
{
    return tool >= 1 && tool <= kLastLineKind ? kKindNames[tool - 1].hint : u8"";
}

// ---- Conversions ------------------------------------------------------------------------

bool PointToPixel(LinePoint& p, const CLineContext& c)
{
    if (!c.Usable()) {
        p.x = p.y = -1;
        return false;
    }
    // Before the first bar the index is -1, left of the area.
    int index = BarIndexOf(c, p.Time);
    // The search returns 0 both for the first bar's own time and for anything earlier; only the
    // comparison tells them apart.
    if (index == 0 && CompareBarTime(p.Time, c.BarTimes[0]) < 0)
        index = -1;
    // NaN would pass through the clamp below, and casting it to int is undefined.
    if (!std::isfinite(p.Price)) {
        p.x = p.y = -1;
        return false;
    }
    p.x = c.BarCentre(index - c.FirstBar);
    // A price far off the shown range stays far off, within what the int
    // arithmetic of painting and hit testing can carry.
    constexpr double kFarOff = 1000000;
    const double perPrice = double(c.Area.bottom - c.Area.top) / (c.MaxPrice - c.MinPrice);
    // Adding 0.5 rounds to the nearest pixel. With 20 pixels per unit, a minimum of 10 and bottom
    // 400, price 25 rises 300 and lands at y 100.
    const double rise = std::clamp(perPrice * (double(p.Price) - c.MinPrice) + 0.5, -kFarOff, kFarOff);
    p.y = c.Area.bottom - int(rise);
    return true;
}

namespace {

// Steps 1 and 2 of both pixel conversions: the bar index and whether the
// click lay beside the shown bars (then it never snaps).
bool BarOfPixel(const LinePoint& p, const CLineContext& c, int& index, bool& beside)
{
    const int k = c.RelativeBar(p.x);
    beside = k < 0 || k > c.ShownBars - 1;
    // Clicks beside the bars take the nearest shown one: with FirstBar 100 and 50 shown, k = -2
    // gives 100 and k = 60 gives 149.
    index = k < 0 ? c.FirstBar : k > c.ShownBars - 1 ? c.FirstBar + c.ShownBars - 1 : c.FirstBar + k;
    return index >= 0 && index < c.BarTimeCount && c.Usable();
}

bool SnapToBar(LinePoint& p, const CLineContext& c, double scale)
{
    // Bars and BarTimes have separate counts, so the bar is looked up by time instead of reusing
    // the index.
    const int bar = FindBarByTime(c.Bars, c.BarCount, p.Time);
    if (bar < 0)
        return false;
    const double divisor = c.Divisor();
    // The high is tried first and wins when both are in reach: with the high at y 100 and the low
    // at 108, a click at 107 takes the high.
    for (int32_t raw : {c.Bars[bar].high, c.Bars[bar].low}) {
        const double price = raw / divisor;
        if (std::abs(p.y - int(c.Area.bottom - (price - c.MinPrice) * scale)) < kSnapReach) {
            p.Price = float(price);
            return true;
        }
    }
    return false;
}

} // namespace

namespace {

// Both pixel conversions; with other, an unsnapped price is read on the line
// from other through p at the centre of p's bar.
bool ConvertPixel(LinePoint& p, const CLineContext& c, const LinePoint* other, bool snap)
{
    int index;
    bool beside;
    if (!BarOfPixel(p, c, index, beside))
        return false;
    // Must precede SnapToBar, which finds its bar through p.Time.
    p.Time = c.BarTimes[index];
    const double scale = c.PriceScale();
    if (snap && !beside && SnapToBar(p, c, scale))
        return true;
    // Both points on one column: the line has no slope to read, keep the click's y.
    double y = p.y;
    if (other && p.x != other->x) {
        const int centre = c.BarCentre(index - c.FirstBar);
        // The point will be drawn at its bar's centre, so the price is read there to keep the
        // slope. From (20,100) through (40,140) with centre 37, y becomes 2 * 17 + 100 = 134.
        y = double(p.y - other->y) / (p.x - other->x) * (centre - other->x) + other->y;
    }
    // A negative scale is an upside-down area (MinPrice at the top).
    p.Price = scale != 0 ? float((c.Area.bottom - y) / scale + c.MinPrice) : 0.0f;
    return true;
}

} // namespace

bool PixelToPoint(LinePoint& p, const CLineContext& c, bool snap)
{
    return ConvertPixel(p, c, nullptr, snap);
}

// The other point must already hold current pixel coordinates; its time and price are not read.
bool PixelToPointOnLine(LinePoint& p, const CLineContext& c, const LinePoint& other, bool snap)
{
    return ConvertPixel(p, c, &other, snap);
}

bool ClampToArea(const TLine& line, POINT& p, bool apply)
{
    const CLineContext& c = line.Context;
    // The right limit is the centre of the last shown bar, not the edge of the area.
    const int right = c.BarCentre(c.ShownBars - 1);
    // std::max keeps the upper bound from falling below the lower one, which std::clamp does not
    // allow; with no bars shown, right can lie left of the area.
    const int x = std::clamp<int>(p.x, c.Area.left, std::max<int>(c.Area.left, right));
    const int y = std::clamp<int>(p.y, c.Area.top, std::max<int>(c.Area.top, c.Area.bottom));
    const bool outside = x != p.x || y != p.y;
    // Without apply this is a pure test. The result tells whether the point was outside on entry,
    // even after it has been moved in.
    if (apply) {
        p.x = x;
        p.y = y;
    }
    return outside;
}
