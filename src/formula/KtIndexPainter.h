// One Draw or HitTest of an indicator in a pane: the pane, its value map and
// the per-style painters that walk the visible bars.
#pragma once

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "formula/KtIndex.h"
#include "formula/KtIndexPane.h"
#include "foundation/ChartHelpers.h"
#include "foundation/EDibBitmap.h"
#include "marketdata/LinkRecords.h"

// Element j of a line's series, or none when the series does not hold it.
template <class T> const T* ElementAt(const CKtIndexVariable& line, int j)
{
    if (j < 0 || (size_t(j) + 1) * sizeof(T) > line.values.Size())
        return nullptr;
    return line.values.As<T>() + j;
}

class KtIndexPainter {
public:
    KtIndexPainter(const CKtIndex& indicator, const KtIndexPane& pane, const PaneValueMap& map)
        : k_(indicator), pane_(pane), map_(map), divisor_(PriceDivisor(indicator))
    {
    }
    ~KtIndexPainter();
    KtIndexPainter(const KtIndexPainter&) = delete;
    KtIndexPainter& operator=(const KtIndexPainter&) = delete;

    // Painting, with the surface selected into its context.
    void BeginPaint(EDibBitmap& surface, double priceFactor, bool antialiasAllowed);
    void FindExtremes();
    void PaintLine(const CKtIndexVariable& line);
    void PaintCommands(CKtIndexDraw* draws, bool bitmapsOnly);
    void PaintOrders(const LinkOrderRecord* orders, uint32_t count);
    void PaintPositions(const LinkPositionRecord* positions, uint32_t count, double lastPrice);

    bool HitLine(const CKtIndexVariable& line, POINT p) const;

private:
    static uint32_t PriceDivisor(const CKtIndex& k);
    double Price(int32_t stored) const { return double(stored) / divisor_; }
    bool PriceY(int32_t stored, int& y) const { return map_.Y(Price(stored), y); }

    // Selection marks along one line: at most one every 70 pixels.
    class Marks {
    public:
        Marks(KtIndexPainter& p) : p_(p) {}
        // True when a mark was painted (the caller's pen is then deselected).
        // In line: asked at every bar, and only a selected indicator has marks.
        bool At(int x, int y) { return p_.markPen_ && Place(x, y); }

    private:
        bool Place(int x, int y);
        KtIndexPainter& p_;
        int lastX_ = INT_MIN;
    };

    // One-pixel-wide runs of a column (sticks, wicks, thin candle bodies),
    // kept while the bars share the column: at the narrowest zoom several
    // do and their runs overlap, so the column's rows are written once, in
    // the colour of the last run over each. Neighbouring columns are kept
    // together, bands of them written a row at a time into a 32-bit bitmap.
    // Kept only where the context draws exactly as the bitmap's own pixel
    // writes do (no clip, no origin, copied pens) and no selection marks come
    // between; else drawn at once.
    class ColumnRuns {
    public:
        explicit ColumnRuns(KtIndexPainter& p);
        ~ColumnRuns();
        ColumnRuns(const ColumnRuns&) = delete;
        ColumnRuns& operator=(const ColumnRuns&) = delete;
        // The painter's Segment from (x, y0) to (x, y1), y1 left out; the
        // selected pen is a solid one of colour c.
        // In line, as Keep: asked for every bar of a stick or thin candle.
        [[gnu::always_inline]] void Segment(int x, int y0, int y1, COLORREF c)
        {
            if (!keep_) {
                p_.Segment(x, y0, x, y1);
                return;
            }
            // A segment off the bitmap's columns draws nothing.
            if (y0 == y1 || x < 0 || x >= p_.surface_->m_width)
                return;
            if (y0 < y1)
                Keep(x, y0, y1 - 1, c);
            else
                Keep(x, y1 + 1, y0, c);
        }
        // Rows top to bottom of column x, both drawn, in colour c; only
        // while Keeping. A column off the bitmap draws nothing.
        [[gnu::always_inline]] void Rows(int x, int top, int bottom, COLORREF c)
        {
            if (x >= 0 && x < p_.surface_->m_width)
                Keep(x, top, bottom, c);
        }
        // The painter's Pixel.
        void Pixel(int x, int y, COLORREF c);
        // Draws what is kept; before anything else draws.
        void Flush();
        // Runs are kept, not drawn with the context's pen.
        bool Keeping() const { return keep_; }

    private:
        static uint32_t PixelOf(COLORREF c)
        {
            return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
        }
        [[gnu::always_inline]] void Keep(int x, int top, int bottom, COLORREF c)
        {
            if (!kept_ || x < x0_ || x >= x0_ + kKept)
                Start(x);
            const int d = x - x0_;
            ColumnBand& band = bands_[d / kColumnBand];
            if (!band.Add(d % kColumnBand, top, bottom, PixelOf(c))) {
                // A column with a run in every layer: what it holds goes
                // first, so the run still comes out over it.
                Draw(d / kColumnBand);
                band.Add(d % kColumnBand, top, bottom, PixelOf(c));
            }
        }
        // Draws what is kept and keeps the bands that hold column x.
        void Start(int x);
        // Draws band b's runs and empties it.
        void Draw(int b);

        KtIndexPainter& p_;
        bool keep_ = false;
        bool kept_ = false;
        // Two bands: a cache line holds sixteen pixels of a row.
        static constexpr int kKept = 2 * kColumnBand;
        int x0_ = 0;  // the first band's first column
        ColumnBand bands_[2];
    };

    // A line's values over a stretch of chart bars and their rows, worked
    // out in one pass before the painter walks them.
    struct Stretch {
        static constexpr uint32_t kBars = 256;
        const double* value;  // NaN where the bar has none: the series' own run, or own
        int jFrom;            // when not -1, bar k shows element jFrom + k where it has a row
        int j[kBars];         // else the element shown, or -1
        double own[kBars];
        int y[kBars];
        bool has[kBars];      // a value with a row
        int J(uint32_t k) const { return jFrom >= 0 ? jFrom + int(k) : j[k]; }
    };
    void MapStretch(const CKtIndexVariable& line, uint32_t from, uint32_t n, Stretch& s) const;
    // Each shown bar in order, a stretch mapped at a time: visit(s, k, x)
    // with the bar's place k in the stretch s and its column x (its centre,
    // or with lefts its left edge); bars without a row are visited too.
    template <class Visit>
    void ForEachShownBar(const CKtIndexVariable& line, bool lefts, Visit&& visit)
    {
        ForEachStretch(line, lefts, [&](const Stretch& s, uint32_t n, const int* xs) {
            for (uint32_t k = 0; k < n; ++k)
                visit(s, k, xs[k]);
        });
    }
    // The same a stretch at a time: visit(s, n, xs) with the columns of its
    // n bars.
    template <class Visit>
    void ForEachStretch(const CKtIndexVariable& line, bool lefts, Visit&& visit)
    {
        Stretch s;
        int xs[Stretch::kBars];
        const uint32_t end = pane_.VisibleEnd();
        for (uint32_t from = pane_.first; from < end; from += Stretch::kBars) {
            const uint32_t n = std::min(Stretch::kBars, end - from);
            MapStretch(line, from, n, s);
            if (lefts)
                pane_.XLefts(from, n, xs);
            else
                pane_.XCentres(from, n, xs);
            visit(s, n, static_cast<const int*>(xs));
        }
    }
    void PaintSticks(const CKtIndexVariable& line, Marks& marks);
    void PaintVolSticks(const CKtIndexVariable& line, Marks& marks);
    void PaintDots(const CKtIndexVariable& line, Marks& marks);
    void PaintPlainLine(const CKtIndexVariable& line, Marks& marks);
    void PaintCandles(const CKtIndexVariable& line, Marks& marks);
    void PaintBars(const CKtIndexVariable& line, Marks& marks);
    void PaintTowers(const CKtIndexVariable& line, Marks& marks);
    void PaintPointFigure(const CKtIndexVariable& line);
    void PaintBands(const CKtIndexVariable& line);
    void Annotate(int xm, int y, int32_t stored, bool high);
    void Pixel(int x, int y, COLORREF c) { surface_->SetPixel(x, y, c); }
    void Segment(int x0, int y0, int x1, int y1);
    int Baseline() const;

    const CKtIndex& k_;
    const KtIndexPane& pane_;
    const PaneValueMap& map_;
    uint32_t divisor_;
    EDibBitmap* surface_ = nullptr;
    HPEN markPen_ = nullptr;   // white, for the XOR selection marks
    HDC dc_ = nullptr;
    double priceFactor_ = 1;
    bool antialias_ = false;
    bool haveExtremes_ = false;
    int32_t highest_ = 0;
    int32_t lowest_ = 0;
};
