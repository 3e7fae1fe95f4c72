// An off-screen 24-bit surface, a pane over synthetic bars and indicators
// compiled from formula text, for the painting tests.
#pragma once

#include <filesystem>

#include "formula/KtIndexPane.h"
#include "foundation/ChartHelpers.h"
#include "foundation/EDibBitmap.h"
#include "formula/FormulaFixture.h"
#include "platform/App.h"
#include "support/TempFolder.h"

// Paints into a bitmap held in a memory device context and reads the pixels back. A test first
// sets bars, then calls Compute to compile and calculate a formula over them, and builds a Pane
// that points into the same bars. The constructor saves the drawing modes and the working
// directory, and the destructor puts them back.
class PaintTest : public FormulaTest {
protected:
    // Runs once before the first fixture of the suite is built, since the constructor already
    // creates a device context.
    static void SetUpTestSuite() { PlatformInit(0, nullptr); }

    PaintTest()
    {
        savedMode_ = KLineMode;
        savedAntiAlias_ = AntiAlias;
        KLineMode = 0;
        AntiAlias = 0;
        // A background and price colours a reader can tell apart.
        ColorTable[0] = RGB(0, 0, 0);
        ColorTable[1] = RGB(0, 200, 0);    // falling
        ColorTable[2] = RGB(230, 40, 40);  // rising
        ColorTable[4] = RGB(0, 0, 200);    // bands
        ColorTable[11] = RGB(128, 0, 0);   // step grid
        ColorTable[12] = RGB(192, 192, 192);
        ColorTable[28] = RGB(128, 128, 128);
        ColorTable[42] = RGB(255, 255, 0);
        ColorTable[43] = RGB(255, 255, 255);
        ColorTable[44] = RGB(255, 255, 0);
        FontTable[5] = FontEntry{0, "Arial", 12};
        // A new memory context holds only a one-pixel monochrome bitmap, so Surface must select a
        // real one before anything is painted.
        dc_ = CreateCompatibleDC(nullptr);
        Surface(320, 240);
        instrument.decimals = 2;
        oldCwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir.Bin());
    }
    ~PaintTest() override
    {
        // Members are destroyed after this body, so by then dir is no longer the current
        // directory.
        std::filesystem::current_path(oldCwd_);
        // GDI does not delete a bitmap while it is selected, so the original goes back in before
        // the context and the bitmap go.
        dib.Unselect(oldBitmap_);
        DeleteDC(dc_);
        KLineMode = savedMode_;
        AntiAlias = savedAntiAlias_;
    }

    void Surface(int w, int h)
    {
        // On a repeated call the earlier bitmap must leave the context before Create replaces it.
        // Select then hands back the original again for the destructor.
        if (dib.m_dc)
            dib.Unselect(oldBitmap_);
        dib.Create(dc_, w, h);
        oldBitmap_ = dib.Select(dc_);
        Clear();
    }
    void Clear(COLORREF c = RGB(0, 0, 0))
    {
        HBRUSH b = CreateSolidBrush(c);
        // FillRect leaves out the right and bottom edges, so width and height as limits cover
        // exactly the whole bitmap.
        RECT all{0, 0, dib.m_width, dib.m_height};
        FillRect(dc_, &all, b);
        DeleteObject(b);
    }
    COLORREF Px(int x, int y) const
    {
        BYTE r, g, b;
        dib.GetPixel(x, y, &r, &g, &b);
        return RGB(r, g, b);
    }
    struct PixelAt {
        int x, y;
        COLORREF color;
    };
    void ExpectPixels(std::initializer_list<PixelAt> pixels) const
    {
        for (const PixelAt& p : pixels)
            EXPECT_EQ(Px(p.x, p.y), p.color) << "at " << p.x << "," << p.y;
    }
    // The right and bottom edges of r are outside, as in GDI, so rectangles that share an edge
    // count no pixel twice.
    int Count(COLORREF c, RECT r) const
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += Px(x, y) == c;
        return n;
    }
    int Count(COLORREF c) const { return Count(c, RECT{0, 0, dib.m_width, dib.m_height}); }
    // Pixels that are not the background, as a bounding box.
    RECT Ink(RECT r, COLORREF background = RGB(0, 0, 0)) const
    {
        // Starts inside out so that the first inked pixel sets all four edges: a lone pixel at 3,4
        // gives {3,4,4,5}. Without ink the box comes back with left beyond right.
        RECT box{r.right, r.bottom, r.left, r.top};
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (Px(x, y) != background) {
                    box.left = std::min<LONG>(box.left, x);
                    box.top = std::min<LONG>(box.top, y);
                    box.right = std::max<LONG>(box.right, x + 1);
                    box.bottom = std::max<LONG>(box.bottom, y + 1);
                }
        return box;
    }
    std::vector<COLORREF> Pixels() const
    {
        // Row by row from the top: pixel x,y is at index y * width + x.
        std::vector<COLORREF> out;
        for (int y = 0; y < dib.m_height; ++y)
            for (int x = 0; x < dib.m_width; ++x)
                out.push_back(Px(x, y));
        return out;
    }

    // Bars of the given OHLC values (close, open, high, low), daily times.
    void SetBars(const std::vector<std::array<int32_t, 4>>& ohlc, double volume = 100)
    {
        bars.clear();
        times.clear();
        for (size_t i = 0; i < ohlc.size(); ++i) {
            // Months of 28 days keep each date valid: bar 30 is February 3. After 336 bars month
            // and day start over, and the amount added above bit 20 keeps the times from
            // repeating.
            const uint32_t t = PackBarTime(2024, 1 + int(i / 28) % 12, 1 + int(i % 28)) + (uint32_t(i / 336) << 20);
            bars.push_back(MakeBar(t, ohlc[i][0], ohlc[i][1], ohlc[i][2], ohlc[i][3], volume));
            times.push_back(t);
        }
    }
    void SetCloses(const std::vector<int32_t>& closes, double volume = 100)
    {
        std::vector<std::array<int32_t, 4>> ohlc;
        // One figure for all four prices gives bars without a body or a range.
        for (int32_t c : closes)
            ohlc.push_back({c, c, c, c});
        SetBars(ohlc, volume);
    }
    // A pane over all bars: w pixels a body, g before it.
    KtIndexPane Pane(RECT r, double minimum, double maximum, double w = 5, double g = 1, uint32_t first = 0,
                     uint32_t visible = 0)
    {
        KtIndexPane p;
        p.rect = r;
        p.first = first;
        // 0 stands for the length of the whole series, even when first is above 0.
        p.visibleCount = visible ? visible : uint32_t(times.size());
        // The pane borrows the storage of times and bars. Setting bars again can move it, so a
        // pane has to be built after the last SetBars.
        p.barTimes = times.data();
        p.chartBarCount = uint32_t(times.size());
        p.bars = bars.data();
        p.barCount = uint32_t(bars.size());
        p.barWidth = w;
        p.barGap = g;
        p.minimum = minimum;
        p.maximum = maximum;
        return p;
    }
    // Works on the bars held at the time of the call, so they must be set before it, and set again
    // means computed again.
    void Compute(CKtIndex& k, const std::string& formula)
    {
        CompileOk(k, formula);
        k.AssignDefaultColors(3);
        Calc(k, bars);
    }

    TempFolder dir;
    EDibBitmap dib;
    // bars and times run in parallel: entry i of both belongs to the same bar.
    std::vector<KLineBar> bars;
    std::vector<uint32_t> times;

private:
    HDC dc_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr;
    int32_t savedMode_ = -1;
    int32_t savedAntiAlias_ = 0;
    std::filesystem::path oldCwd_;
};
