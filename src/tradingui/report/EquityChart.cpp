/*
 * Turns the PriceBegin equity series into a curve on a bitmap. Scale chooses a rounded value axis,
 * ValueLabel and YOf translate values into label texts and pixel rows with that same axis, and
 * Draw puts the labels, grid, ticks and curve on the background and saves it.
 */
#include "tradingui/report/EquityChart.h"

#include "platform/Gdi.h"
#include "platform/Text.h"
#include "platform/VclGraphics.h"
#include "tradingui/report/ReportArrays.h"
#include "tradingui/report/StatementText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A white background when the picture is missing: the plot area and room
// for the last date label.
constexpr int kPlainWidth = 400, kPlainHeight = 220;

double Power10(double v)
{
    // Gives the unit of the second significant digit: 12345 has a truncated logarithm of 4, so the
    // unit is 1000. The argument must not be 0.
    return std::pow(10.0, std::trunc(std::log10(std::fabs(v))) - 1);
}

// Font of the labels: the system font at 13 pixels in 宋体.
HFONT LabelFont()
{
    LOGFONT lf{};
    GetObject(GetStockObject(SYSTEM_FONT), sizeof lf, &lf);
    lf.lfHeight = 13;
    lf.lfWeight = 0;
    PutText(lf.lfFaceName, u8"宋体"_gbk);
    return CreateFontIndirect(&lf);
}

void CentredText(HDC dc, const std::string& text, RECT r)
{
    DrawText(dc, text.c_str(), int(text.size()), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

} // namespace

EquityScale EquityChart::Scale()
{
    if (PriceBegin.IsEmpty())
        return {0, 1};
    // Starting at 0 means a series without positive values reaches the 10000 fallback below.
    double max = 0;
    double min = PriceBegin.GetAt(0).Equity;
    for (int i = 0; i < PriceBegin.GetSize(); ++i) {
        const double v = PriceBegin.GetAt(i).Equity;
        max = v > max ? v : max;
        min = v < min ? v : min;
    }
    if (max < 0.01)
        max = 10000;
    // For values from 98765 to 123456 the axis becomes 98000 to 130000: the maximum is rounded up
    // in steps of 10000, the minimum down in steps of 1000.
    double e = Power10(max);
    max = std::ceil(max / e) * e;
    if (min != 0) {
        e = Power10(min);
        min = min > 0 ? std::trunc(min / e) * e : std::floor(min / e) * e;
    }
    // Keeps the span above zero, since YOf divides by it.
    if (max == min)
        max = min + 1;
    return {min, max};
}

std::string EquityChart::ValueLabel(const EquityScale& s, int j)
{
    char label[32];
    // The five levels lie at 20% steps above the minimum. On an axis from 0 to 50000, level 0
    // reads 1.00 and level 4 reads 5.00.
    std::snprintf(label, sizeof label, "%.2f", (s.min + (s.max - s.min) * 0.2 * (j + 1)) * 0.0001);
    return label;
}

int EquityChart::YOf(double v, const EquityScale& s)
{
    // Bitmap rows grow downwards, so the value is subtracted from the bottom. On an axis from
    // 98000 to 130000, 114000 is halfway: 182 - 78.5, cut to row 103.
    const double y = kBottom - (v - s.min) / (s.max - s.min) * (kBottom - kTop);
    // Far outside the bitmap is as good as its edge; int of NaN is undefined.
    return std::isfinite(y) ? int(std::clamp(y, -10000.0, 10000.0)) : kBottom;
}

bool EquityChart::Draw(const std::string& backgroundPath, const std::string& outputPath)
{
    TBitmap bmp;
    if (!bmp.LoadFromFile(backgroundPath)) {
        std::fprintf(stderr, "report chart: no background %s, drawn on white\n", backgroundPath.c_str());
        bmp.SetSize(kPlainWidth, kPlainHeight);
        bmp.Canvas()->Brush()->SetColor(clWhite);
        bmp.Canvas()->FillRect(RECT{0, 0, kPlainWidth, kPlainHeight});
    }
    HDC dc = bmp.Canvas()->Handle();
    HPEN line = CreatePen(PS_SOLID, 2, RGB(255, 127, 40));
    HPEN grid = CreatePen(PS_SOLID, 1, RGB(219, 217, 218));
    HPEN tick = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
    HFONT font = LabelFont();
    HGDIOBJ oldFont = SelectObject(dc, font);
    HGDIOBJ oldPen = SelectObject(dc, line);
    const int oldMode = SetBkMode(dc, TRANSPARENT);

    const int n = PriceBegin.GetSize();
    if (n > 0) {
        const EquityScale s = Scale();
        for (int j = 0; j < 5; ++j)
            CentredText(dc, ValueLabel(s, j), RECT{0, kTop + 31 * (4 - j), kLeft, 40 + 31 * (4 - j)});
        SIZE date{};
        GetTextExtentPoint32(dc, "20120101", 8, &date);
        const int cx = int(date.cx);
        // One point is drawn alone at the right edge.
        const double step = n > 1 ? double(kRight - kLeft) / (n - 1) : 0;
        // Rightmost x at which the next date may be centred. The points are walked from newest to
        // oldest so that the latest date gets its label first.
        int limit = kRight;
        MoveToEx(dc, kRight, YOf(PriceBegin.GetAt(n - 1).Equity, s), nullptr);
        for (int i = n - 1; i >= 0; --i) {
            const EquityRecord p = PriceBegin.GetAt(i);
            const int x = n > 1 ? int(i * step + kLeft) : kRight;
            const int y = YOf(p.Equity, s);
            LineTo(dc, n > 1 ? x : x - 4, y);
            // The curve segment is already drawn; only the grid line, tick and date are left out
            // where they would crowd the previous label.
            if (x > limit)
                continue;
            SelectObject(dc, grid);
            MoveToEx(dc, x, kBottom - 1, nullptr);
            LineTo(dc, x, kTop);
            SelectObject(dc, tick);
            MoveToEx(dc, x, kBottom, nullptr);
            LineTo(dc, x, kBottom + 3);
            SelectObject(dc, line);
            // Drawing the grid and tick moved the pen position, so it returns to the point from
            // which the next segment starts.
            MoveToEx(dc, x, y, nullptr);
            const std::string_view text = TextOf(p.Date, sizeof p.Date);
            if (!text.empty())
                CentredText(dc, std::string(text), RECT{x - cx / 2, 190, x + cx / 2, 213});
            // Leaves one date width plus 10 pixels between label centres: with a width of 50, a
            // label at 365 allows the next at 305 or less.
            limit = x - cx - 10;
        }
    }

    // The old objects go back into the device context first, because a GDI pen or font must not be
    // deleted while selected.
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    DeleteObject(line);
    DeleteObject(grid);
    DeleteObject(tick);
    return bmp.SaveToFile(outputPath);
}
