// The value axis of an indicator pane (values, reference lines or percent)
// and the pane backgrounds of its DRAWBKBMP and DRAWGBK commands.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "formula/KtIndex.h"
#include "formula/KtIndexPaintTools.h"
#include "formula/KtIndexPane.h"
#include "foundation/ChartHelpers.h"
#include "foundation/EDibBitmap.h"
#include "platform/Text.h"

namespace {

// Turns a pane's value range into labelled grid lines and passes background painting down the
// indicator chain. DrawValueAxis scales the range by factor, maps values to rows through one
// PaneValueMap and takes the first scheme that applies: percent steps around a base, the reference
// lines, steps outward from zero, or a walk from one end of the range. AxisPainter holds the
// surface, rectangles and direction for that one call. Font, text colour and background mode must
// be set in the DC before the first label, because labels are measured and drawn with whatever is
// selected.
constexpr int kMinGridSpacing = 40;
// A formula's number is under 32 characters, so it has at most 30 digits
// after its point; a stored count beyond that is no number's.
constexpr int kMaxLabelDecimals = 30;
// A label walk never takes more steps than a pane has rows to show.
constexpr int kMaxLabels = 4096;

class AxisPainter {
public:
    AxisPainter(EDibBitmap& surface, const RECT& pane, const RECT& strip, const PaneValueMap& map, bool rightAligned,
                bool inverted)
        : s_(surface), dc_(surface.m_dc), pane_(pane), strip_(strip), map_(map), right_(rightAligned), inv_(inverted)
    {
    }

    // Rows outside the pane are dropped here, so callers may pass whatever row the map gives them.
    void Grid(int y, int colorKey)
    {
        if (y >= pane_.top && y <= pane_.bottom)
            s_.DottedHLine(pane_.left + 1, pane_.right, y, SchemeColor(colorKey));
    }
    void Label(const std::string& text, int y)
    {
        SIZE size{};
        GetTextExtentPoint32(dc_, text.c_str(), int(text.size()), &size);
        // The text is centred on its row; at the foot of the strip it is moved up to stay inside,
        // so it can sit a little above its grid line.
        int top = y - size.cy / 2;
        if (top + size.cy >= strip_.bottom)
            top = strip_.bottom - size.cy - 1;
        const int x = right_ ? strip_.right - 4 - size.cx : strip_.left + 4;
        TextOut(dc_, x, top, text.c_str(), int(text.size()));
    }
    // Clear of the edge the walk moves toward: the top edge going up.
    bool ClearOfEdge(int y, bool goingUp) const
    {
        // On an inverted axis larger values lie lower, so a walk going up in value heads for the
        // bottom edge instead.
        return goingUp != inv_ ? y - 20 > pane_.top : y + 20 < pane_.bottom;
    }
    void StepLine(double v, int decimals, bool goingUp, int colorKey = 12)
    {
        int y;
        if (!map_.Y(v, y) || !ClearOfEdge(y, goingUp))
            return;
        Grid(y, colorKey);
        Label(ValueText(v, decimals), y);
    }

    // Large values print in 万 or 亿 by their trailing zeros.
    static std::string ValueText(double v, int decimals)
    {
        decimals = std::clamp(decimals, 0, kMaxLabelDecimals);
        const int zeros = CountDecimals(v);
        char text[96];
        // With no decimals, 120000 has four trailing zeros and prints as 12万, while 123456 has
        // none and prints in full.
        if (zeros <= -8)
            std::snprintf(text, sizeof text, "%.*f%s", decimals, v / 100000000, GbkLiteral(u8"亿").c_str());
        else if (zeros <= -4)
            std::snprintf(text, sizeof text, "%.*f%s", decimals, v / 10000, GbkLiteral(u8"万").c_str());
        else
            std::snprintf(text, sizeof text, "%.*f", decimals, v);
        return text;
    }

private:
    EDibBitmap& s_;
    HDC dc_;
    RECT pane_;
    RECT strip_;
    // Held by reference, so the map must outlive the painter; the rectangles are copies.
    const PaneValueMap& map_;
    bool right_;
    bool inv_;
};

} // namespace

void CKtIndex::DrawValueAxis(EDibBitmap& surface, const RECT& pane, const RECT& axisStrip, double minimum,
                             double maximum, double percentBase, int mode, bool rightAligned, bool inverted,
                             double factor) const
{
    const int h = pane.bottom - pane.top - PaneTitleHeight;
    if (h < 1 || !surface.m_dc)
        return;
    // Scaled before the map is built, so everything below works in scaled units. Reference values
    // get the same factor later, while percentBase is used as passed and so must already be in
    // these units.
    minimum *= factor;
    maximum *= factor;
    const PaneValueMap map(pane, inverted, minimum, maximum);
    if (!map.Valid())
        return;
    const double scale = map.Scale();
    HDC dc = surface.m_dc;
    GdiOwned font(CreatePaneFont());
    // Declared after the font and so destroyed before it: the DC gets its old state back before
    // the font's owner goes.
    DcStateSaver saved(dc);
    SelectObject(dc, font.Get());
    SetTextColor(dc, SchemeColor(13));
    SetBkMode(dc, TRANSPARENT);
    AxisPainter axis(surface, pane, axisStrip, map, rightAligned, inverted);
    auto tooClose = [&](double step) { return std::trunc(scale * step) < kMinGridSpacing; };

    if (mode == 1) {
        const double base = percentBase;
        int y;
        if (!map.Y(base, y))
            return;
        axis.Grid(y, 29);
        axis.Label("0%", y);
        // Steps of a base of 0 or below would never leave the range.
        if (!(base > 0))
            return;
        // The floor keeps both ratios above zero when the base lies at or beyond one end of the
        // range.
        const double up = std::max(0.0001, (maximum - base) / base);
        const double down = std::max(0.0001, (base - minimum) / base);
        double su, sd;
        int du, dd;
        if (!GetAxisStep(up, su, du) || !GetAxisStep(down, sd, dd))
            return;
        double s = su >= sd ? su : sd;
        const int d = su >= sd ? du : dd;
        // With 10% on both sides and a step of 0.01 there would be about 20 lines, so the step
        // becomes 0.02.
        if ((up + down) / s >= 10)
            s *= 2;
        // In this order: the product is cut to whole pixels, and s x B first
        // can land on the other side of 40.
        while (std::trunc(scale * s * base) < kMinGridSpacing)
            s *= 2;
        char format[16];
        // The step is a fraction but the label a percentage, which takes two decimals away: a step
        // with 3 decimals prints with 1, as in 0.5%.
        std::snprintf(format, sizeof format, "%%.%df%%%%", d > 2 ? d - 2 : 0);
        for (int dir = 1; dir >= -1; dir -= 2) {
            for (int n = 1; n <= kMaxLabels; ++n) {
                const double v = base + dir * n * s * base;
                if (dir > 0 ? v > maximum : v < minimum)
                    break;
                if (!map.Y(v, y) || !axis.ClearOfEdge(y, dir > 0))
                    continue;
                char text[64];
                std::snprintf(text, sizeof text, format, dir * n * s * 100);
                axis.Grid(y, 12);
                axis.Label(text, y);
            }
        }
        return;
    }

    // Reference lines replace the stepped scale altogether, even when none of them falls on a row.
    if (refLineCount > 0) {
        for (uint32_t i = 0; i < refLineCount && i < uint32_t(kMaxRefLines); ++i) {
            const double r = refLines[i].value * factor;
            int y;
            if (!map.Y(r, y))
                continue;
            axis.Grid(y, 29);
            axis.Label(AxisPainter::ValueText(r, refLines[i].decimals), y);
        }
        return;
    }

    if (minimum < 0 && maximum > 0) {
        int y;
        if (map.Y(0, y)) {
            axis.Grid(y, 29);
            axis.Label("0", y);
        }
        double sn, sp;
        int dn, dp;
        GetAxisStep(std::max(0.0001, -minimum), sn, dn);
        GetAxisStep(std::max(0.0001, maximum), sp, dp);
        double step = sp >= sn ? sp : sn;
        const int d = sp >= sn ? dp : dn;
        // For a range of -30 to 70 and a step of 10 the sum is 7 + 3, so the step becomes 20 and
        // the labels are 20, 40, 60 and -20.
        if (maximum / step + (-minimum) / step >= 10)
            step *= 2;
        while (tooClose(step))
            step *= 2;
        for (int n = 1; n <= kMaxLabels && n * step <= maximum; ++n)
            axis.StepLine(n * step, d, true);
        for (int n = 1; n <= kMaxLabels && -n * step >= minimum; ++n)
            axis.StepLine(-n * step, d, false);
        return;
    }

    double s0, step;
    int d;
    if (!GetAxisStep(maximum - minimum, s0, d))
        return;
    step = s0;
    // Grows by the first step instead of doubling: at 1.5 pixels per unit, 10 becomes 20 and then
    // 30, which covers 45 pixels. It stops early when one more increase would span the plot
    // height.
    while (tooClose(step) && std::trunc(scale * (step + s0)) < h)
        step += s0;
    const bool upward = maximum <= 0;
    // Truncation goes toward zero, so the walk starts on a multiple of the step inside the range:
    // with a step of 5, a maximum of 23.7 starts at 20 going down, and a minimum of -23.7 starts
    // at -20 going up.
    double v = upward ? std::trunc(minimum / step) * step : std::trunc(maximum / step) * step;
    for (int n = 0; n < kMaxLabels && (upward ? v <= maximum : v >= minimum); ++n) {
        axis.StepLine(v, d, upward);
        const double following = upward ? v + step : v - step;
        // The walk ends where the step no longer changes the value.
        if (following == v)
            break;
        v = following;
    }
}

void CKtIndex::DrawBackgrounds(HDC dc, const char* code, uint8_t periodKind, uint32_t periodLength,
                               const NameTableEntry* stock, const KtIndexPane& pane, bool followChain)
{
    if (!pane.Overlaps(calcCount))
        return;
    // The divisor comes from this indicator's own instrument, while the stock passed in goes on to
    // the drawing's evaluation.
    const uint32_t divisor = PriceDivisorOf(instrument);
    for (CKtIndexDraw* d = draws; d; d = d->next)
        d->PaintBitmap(dc, pane, this, code, periodKind, periodLength, stock, divisor);
    // Followed after this indicator's own drawings, so later indicators in the chain paint over
    // earlier ones.
    if (followChain && next)
        next->DrawBackgrounds(dc, code, periodKind, periodLength, stock, pane, followChain);
}
