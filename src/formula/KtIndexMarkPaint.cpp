// Translucent price-volume bands along the pane's right edge, the marks of
// open orders and positions, and the pane font.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "formula/KtIndexPaintTools.h"
#include "formula/KtIndexPainter.h"
#include "marketdata/TradeMarkTexts.h"
#include "platform/Text.h"

HFONT CreatePaneFont()
{
    const FontEntry& f = FontTable[5];
    char face[sizeof f.face + 1] = {};
    std::memcpy(face, f.face, sizeof f.face);
    return CreateFont(-f.height, 0, 0, 0, (f.style & 1) ? FW_BOLD : FW_NORMAL, (f.style & 2) != 0, (f.style & 4) != 0,
                      (f.style & 8) != 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                      DEFAULT_PITCH, face);
}

void KtIndexPainter::PaintBands(const CKtIndexVariable& line)
{
    constexpr int kMaxBands = 128;
    const int h = pane_.PlotHeight();
    const int k = std::clamp(h / 15, 1, kMaxBands);
    const double minimum = map_.Minimum();
    const double dv = (pane_.maximum - minimum) / k;
    if (!(dv > 0) || !std::isfinite(dv))
        return;
    float totals[kMaxBands] = {};
    for (uint32_t i = pane_.first; i < pane_.VisibleEnd(); ++i) {
        const int j = pane_.Match(i, k_.calcCount);
        if (!ElementAt<double>(line, j))
            continue;
        const double v = line.GetValue(uint32_t(j));
        const double volume = pane_.bars[j].volume;
        if (!std::isfinite(v) || !std::isfinite(volume) || v < minimum)
            continue;
        // Each band holds its lower bound and leaves out its upper one; the
        // quotient is only a guess at the band, and may round up past the
        // last one for a value just under its bound.
        const double at = std::floor((v - minimum) / dv);
        int b = at < k ? int(at) : k - 1;
        while (b > 0 && v < minimum + b * dv)
            --b;
        while (b < k && v >= minimum + (b + 1) * dv)
            ++b;
        // The sum rounded to single precision once, not the volume first.
        if (b < k)
            totals[b] = float(totals[b] + volume);
    }
    const float largest = *std::max_element(totals, totals + k);
    if (!(largest > 0.01f))
        return;

    const int width = pane_.rect.right - pane_.rect.left - 1;
    HDC mem = CreateCompatibleDC(dc_);
    GdiOwned bitmap(CreateCompatibleBitmap(dc_, std::max(width, 1), h / k + 2));
    HGDIOBJ old = SelectObject(mem, bitmap.Get());
    {
        GdiOwned fill(CreateSolidBrush(SchemeColor(5)));
        const RECT all{0, 0, std::max(width, 1), h / k + 2};
        FillRect(mem, &all, fill.Brush());
    }
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 72, 0};
    const int x1 = pane_.rect.right - 1;
    for (int b = 0; b < k; ++b) {
        const int x0 = int((pane_.rect.right - 1) - double(pane_.rect.right - pane_.rect.left - 2) / largest * totals[b]);
        const int y0 = pane_.inverted ? pane_.rect.bottom - 6 - 15 * (k - 1 - b)
                                      : pane_.rect.top + PaneTitleHeight + 6 + 15 * (k - 1 - b);
        const int y1 = pane_.inverted ? y0 - 10 : y0 + 10;
        const int w = std::abs(x1 - x0), hh = std::abs(y1 - y0);
        if (w > 0)
            AlphaBlend(dc_, std::min(x0, x1), std::min(y0, y1), w, hh, mem, 0, 0, w, hh, blend);
    }
    SelectObject(mem, old);
    DeleteDC(mem);
}

// ------------------------------------------------------------- trade marks

namespace {

HFONT CreateLabelFont()
{
    return CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                      DEFAULT_QUALITY, DEFAULT_PITCH, "Tahoma");
}

int TextWidth(HDC dc, const std::string& text)
{
    SIZE size{};
    GetTextExtentPoint32(dc, text.c_str(), int(text.size()), &size);
    return size.cx;
}

} // namespace

// The label box above the mark's row, or below it close under the title band.
static void LabelBox(HDC dc, const RECT& pane, int y, int width, int& textY)
{
    RECT box;
    if (y - pane.top - PaneTitleHeight < 16) {
        box = RECT{pane.left, y, pane.left + width, y + 16};
        textY = y;
    } else {
        box = RECT{pane.left, y - 16, pane.left + width, y + 1};
        textY = y - 15;
    }
    Rectangle(dc, box.left, box.top, box.right, box.bottom);
}

void KtIndexPainter::PaintOrders(const LinkOrderRecord* orders, uint32_t count)
{
    if (!orders || !count)
        return;
    GdiOwned dotted(CreatePen(PS_DOT, 1, SchemeColor(44))), solid(CreatePen(PS_SOLID, 1, SchemeColor(44)));
    GdiOwned background(CreateSolidBrush(SchemeColor(1))), font(CreateLabelFont());
    DcStateSaver saved(dc_);
    SelectObject(dc_, font.Get());
    SelectObject(dc_, background.Get());
    SetBkMode(dc_, TRANSPARENT);
    const int decimals = PriceDecimalsOf(k_.instrument);
    for (uint32_t n = 0; n < count && orders[n].volume > 0; ++n) {
        const LinkOrderRecord& o = orders[n];
        const double price = o.price * 0.001;
        int y;
        if (!map_.ClampedY(price, y))
            continue;
        SelectObject(dc_, dotted.Get());
        Segment(pane_.rect.left, y, pane_.rect.right, y);
        const std::string label = OrderMarkText(o, decimals);
        SelectObject(dc_, solid.Get());
        int textY;
        LabelBox(dc_, pane_.rect, y, TextWidth(dc_, label) + 8, textY);
        TextOut(dc_, pane_.rect.left + 4, textY, label.c_str(), int(label.size()));
    }
}

void KtIndexPainter::PaintPositions(const LinkPositionRecord* positions, uint32_t count, double lastPrice)
{
    if (!positions || !count)
        return;
    GdiOwned wide(CreatePen(PS_SOLID, 2, SchemeColor(45))), solid(CreatePen(PS_SOLID, 1, SchemeColor(45)));
    GdiOwned background(CreateSolidBrush(SchemeColor(1))), font(CreateLabelFont());
    DcStateSaver saved(dc_);
    SelectObject(dc_, font.Get());
    SelectObject(dc_, background.Get());
    SetBkMode(dc_, TRANSPARENT);
    const int decimals = PriceDecimalsOf(k_.instrument);
    for (uint32_t n = 0; n < count && positions[n].volume > 0; ++n) {
        const LinkPositionRecord& p = positions[n];
        const double price = p.price * 0.001;
        int y;
        if (!map_.ClampedY(price, y))
            continue;
        SelectObject(dc_, wide.Get());
        Segment(pane_.rect.left, y, pane_.rect.right, y);
        const double profit =
            lastPrice == 0 ? 0.0 : double(p.multiplier) * p.volume * (p.side == '0' ? 1 : -1) * (lastPrice - price);
        const std::string label = PositionMarkText(p, decimals);
        const std::string result = MarkResultText(profit);
        const int c1 = TextWidth(dc_, label), c2 = TextWidth(dc_, result);
        SelectObject(dc_, solid.Get());
        int textY;
        LabelBox(dc_, pane_.rect, y, c1 + c2 + 8, textY);
        SetTextColor(dc_, SchemeColor(45));
        TextOut(dc_, pane_.rect.left + 4, textY, label.c_str(), int(label.size()));
        SetTextColor(dc_, profit < 0 ? SchemeColor(2) : SchemeColor(3));
        TextOut(dc_, pane_.rect.left + c1 + 4, textY, result.c_str(), int(result.size()));
    }
}
