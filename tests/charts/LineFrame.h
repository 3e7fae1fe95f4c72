// A chart area for drawn-line tests: 100 daily bars, 75 of them shown on a
// 600 x 400 area with prices 0 to 100 (4 pixels a price unit, bars 8 pixels
// apart, bar k centred at 55 + 8k), and a black background.
#pragma once

#include "charts/lines/Line.h"
#include "foundation/DisplaySettings.h"

#include <cmath>
#include <memory>
#include <vector>

struct LineFrame {
    static constexpr RECT kArea{50, 20, 650, 420};
    static constexpr COLORREF kBack = 0x000000;
    static constexpr COLORREF kLine = 0x00FFFF;  // COLOR35
    static constexpr COLORREF kRise = 0x0000FF;  // COLOR03
    static constexpr COLORREF kFall = 0x00FF00;  // COLOR02

    std::vector<BarTime> times;
    std::vector<KLineBar> bars;
    CLineContext context;

    explicit LineFrame(int count = 100, int first = 0, int shown = 75, STKPTR instrument = STKPTR())
    {
        ColorTable[0] = kBack;
        ColorTable[34] = kLine;
        ColorTable[2] = kRise;
        ColorTable[1] = kFall;
        BarTime t = MakeBarTime(2024, 1, 1);
        for (int i = 0; i < count; ++i) {
            KLineBar b{};
            b.time = t;
            b.close = 50 + int(20 * std::sin(i / 7.0));
            b.open = b.close - 2;
            b.high = b.close + 5;
            b.low = b.close - 5;
            b.volume = 100 + i;
            times.push_back(t);
            bars.push_back(b);
            t = BarTimeNextDay(t);
        }
        context = CLineContext(0, instrument, times.data(), count, bars.data(), count, first, shown, kArea, 0, 100,
                               6, 2);
    }
    static int Centre(int k) { return 55 + 8 * k; }
    static int Row(double price) { return 420 - int(price * 4 + 0.5); }

    // A placed line with its anchors at these pixels (each on its bar's centre).
    std::unique_ptr<TLine> Placed(int kind, POINT a, POINT b = POINT{0, 0}) const
    {
        std::unique_ptr<TLine> line(CreateLineObject(kind));
        line->SetContext(context);
        const POINT at[2] = {a, b};
        for (int i = 0; i < line->AnchorCount; ++i) {
            LinePoint& p = line->Anchors[i];
            p.x = at[i].x;
            p.y = at[i].y;
            PixelToPoint(p, context, false);
            PointToPixel(p, context);
            p.Set = 1;
        }
        line->State = 1;
        return line;
    }
};
