/*
 * Turns a day's trades into pixel positions for a price chart with a volume chart below it.
 * LoadTicks copies the records and SetMargins stores the frame; Layout then derives everything
 * else, so it has to run again after either call or after a change to zoom, share or firstShown.
 * Layout picks the window of trades first, then lays out the price area, which sets the shown
 * count the volume area needs. The conversions and cursor moves work on the grid rows and point
 * buffers the last Layout left. Point buffers are indexed from the first shown trade, while
 * cursorTrade and firstShown count from the start of the day.
 */
#include "charts/trend/Tick.h"

#include "foundation/ConfigureMgr.h"
#include "marketdata/DataAccess.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "options/CalcCenter.h"
#include "options/CommonCalculator.h"
#include "pages/ViewAttr.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// A volume below this counts as none: such a trade gets weight 1 in the running average instead of
// dropping out of it.
constexpr double kTinyVolume = 0.001;

void NoMemory() { ShowBox(nullptr, u8"内存不足，图形无法显示。"_gbk, u8"错误", MB_ICONERROR); }

// Null for an invalid instrument or a market index out of range, so callers test the result before
// using it.
TMarketData* MarketOf(STKPTR p) { return p.IsValid() && p.market < MarketCount ? Markets[p.market] : nullptr; }

int Height(const RECT& r) { return r.bottom - r.top; }
int Width(const RECT& r) { return r.right - r.left; }

// Room for needed records, grown by a third and at least 120.
int GrownCapacity(int needed) { return std::max(needed * 133 / 100, 120); }

uint32_t InterestOf(const TickRecord& t) { return t.extra; }

}  // namespace

float TickZoomOfLevel(int level)
{
    // A negative level counts as 0.
    if (level <= 0)
        return 0.25f;
    if (level == 1)
        return 0.5f;
    return static_cast<float>(level - 1);
}

// The fallback level 5 gives 4 pixels per trade.
_Tick::_Tick() { zoom = TickZoomOfLevel(ConfigureMgr::Instance()->GetInt(5, "Parameter", "TickZoomLevel", 5)); }

_Tick::~_Tick()
{
    delete[] ticks_;
    delete[] plot_;
    delete[] average_;
    delete[] volumeBars_;
    delete[] openInterestLine_;
}

// Copies the records, so the chart can edit its own set later. A negative n counts as 0, and null
// ticks leave an empty day and still return true. Without an instrument entry the former decimals
// and divisor stay.
bool _Tick::LoadTicks(const TickRecord* ticks, int n, const VIEW_ATTR_15& attr)
{
    if (const NameTableEntry* e = InstrumentEntry(attr.Instrument)) {
        decimals_ = std::clamp<int>(e->decimals, 0, 8);
        divisor_ = e->priceDivisor;
    }
    n = std::max(0, n);
    if (!ticks_ || tickCapacity_ < n) {
        delete[] ticks_;
        tickCapacity_ = GrownCapacity(n);
        ticks_ = new (std::nothrow) TickRecord[tickCapacity_]();
        if (!ticks_) {
            // Both counts go to 0 with the null buffer, so no later step reads it and the next
            // load tries to allocate again.
            tickCapacity_ = tickCount_ = 0;
            NoMemory();
            return false;
        }
    }
    if (const TMarketData* m = MarketOf(attr.Instrument))
        minuteCount = m->PointsPerDay(attr.Instrument.group) + 1;
    if (n > 0 && ticks)
        std::memcpy(ticks_, ticks, sizeof(TickRecord) * n);
    tickCount_ = ticks ? n : 0;
    return true;
}

void _Tick::SetMargins(const RECT& rect, int leftAxis, int rightAxis, int titleBand, int timeBand)
{
    chart_ = rect;
    leftAxis_ = leftAxis;
    rightAxis_ = rightAxis;
    titleBand_ = titleBand;
    timeBand_ = timeBand;
}

// Makes room without keeping the old points: the buffer is freed before the new one is allocated,
// so callers must fill all they use. On failure buffer is null and cap is 0, which keeps the two
// in step.
bool _Tick::Grow(TrendPlotPoint*& buffer, int& cap, int needed)
{
    if (buffer && cap >= needed)
        return true;
    delete[] buffer;
    cap = GrownCapacity(needed);
    buffer = new (std::nothrow) TrendPlotPoint[cap]();
    if (buffer)
        return true;
    cap = 0;
    NoMemory();
    return false;
}

// Empties the results but keeps the buffers for reuse. It clears only the points the previous
// layout used, so shownCount_ must still hold the old count here and is reset last. The zeroed
// extremes are also the start values for the next search, as with volumeTop.
void _Tick::ClearDerived()
{
    std::memset(priceRows_, 0, sizeof priceRows_);
    std::memset(volumeRows_, 0, sizeof volumeRows_);
    std::memset(referenceLine_, 0, sizeof referenceLine_);
    for (auto [b, n] : {std::pair{plot_, plotCapacity_}, {average_, averageCapacity_}, {volumeBars_, barsCapacity_},
                        {openInterestLine_, interestCapacity_}})
        if (b)
            std::memset(b, 0, sizeof(TrendPlotPoint) * std::min(n, std::max(shownCount_, 0) + 1));
    priceHigh = priceLow = 0;
    volumeTop = 0;
    openInterestHigh = openInterestLow = 0;
    priceRowCount_ = shownCount_ = volumeRowCount_ = 0;
}

void _Tick::SplitAreas()
{
    const int t = titleBand_, b = timeBand_;
    // The share applies to the height left after two title bands and the time band. With top 0,
    // height 500, both bands 20 and share 0.5 this is 440 * 0.5 + 40, so row 260.
    const int row = static_cast<int>(std::trunc(chart_.top + (Height(chart_) - 2 * t - b) * share + 2 * t));
    priceArea_ = RECT{chart_.left, chart_.top, chart_.right, row};
    volumeArea_ = RECT{chart_.left, row, chart_.right, chart_.bottom};
    boundaryRow = row;
    // Above 0.9 the price area takes all the height down to the time band, and boundaryRow moves
    // off the chart because there is no split to show.
    if (share > 0.9f) {
        priceArea_.bottom = chart_.bottom - b;
        boundaryRow = -10;
    }
    captions_[0] = ChartCaption{chart_.left + 2, chart_.top + 3, {}};
    captions_[1] = ChartCaption{priceArea_.left + leftAxis_ + 3, priceArea_.top + t + 4, {}};
    captions_[2] = ChartCaption{volumeArea_.left + leftAxis_ + 3, volumeArea_.top + 4, {}};
    const int32_t rule[4] = {priceArea_.left, priceArea_.top + t, priceArea_.right, priceArea_.top + t};
    std::memcpy(topRule_, rule, sizeof rule);
}

void _Tick::FillOpenInterestGaps()
{
    // A window that follows the newest trades is placed after this: fill them all.
    const int stop = following || firstShown < 0 ? 0 : firstShown;
    // Runs from the newest trade back, so a run of zeros takes the next later value: 0, 0, 500, 0
    // becomes 500, 500, 500, 0. A zero in the last trade stays, having nothing after it.
    for (int i = tickCount_ - 2; i >= stop; --i)
        if (ticks_[i].extra == 0)
            ticks_[i].extra = ticks_[i + 1].extra;
}

void _Tick::CalcVisibleRange()
{
    // A following window fills nine tenths of the capacity and leaves the rest free at the right.
    // With capacity 200 and 1000 trades it runs from 820 up to, but not including, 1000.
    const double c = 0.9 * capacity;
    int first = firstShown, end;
    if (following) {
        first = std::max(0, static_cast<int>(std::trunc(tickCount_ - c)));
        end = tickCount_;
    } else {
        end = std::min(first + capacity, tickCount_);
    }
    // A window scrolled too near the end is pulled back to keep nine tenths filled: a start of 900
    // in the example above becomes 820. With too few trades it starts at 0.
    if (c > end - first)
        first = std::max(0, static_cast<int>(std::trunc(end - c)));
    firstShown = first;
    endShown = end;
    if (end <= first)
        return;
    priceLow = priceHigh = ticks_[first].price;
    for (int j = first; j < end; ++j) {
        priceLow = std::min(priceLow, int32_t(ticks_[j].price));
        priceHigh = std::max(priceHigh, int32_t(ticks_[j].price));
    }
}

int _Tick::PlotX(int offset) const
{
    // Truncation lets trades share a column at small zooms: at 0.25 the offsets 0 to 3 all land on
    // the same x.
    return static_cast<int>(std::trunc(offset * zoom)) + leftAxis_ + priceArea_.left + 1;
}

bool _Tick::Layout(const VIEW_ATTR_15& attr)
{
    ClearDerived();
    SplitAreas();
    const int t = titleBand_, b = timeBand_;
    // Trades that fit between the axes: 800 pixels at zoom 4 give 200.
    capacity = zoom > 0 ? static_cast<int>(std::trunc((Width(priceArea_) - leftAxis_ - rightAxis_) / zoom)) : 50;
    const int w = static_cast<int>(std::trunc(0.9 * capacity));
    // A window within one trade of the nine-tenths length is taken as a following one, so it is
    // placed anew and moves along with new trades. Otherwise firstShown stands, and following ends
    // once more trades lie after it than fit.
    if (firstShown >= 0) {
        const int length = endShown - firstShown;
        if (length >= w - 1 && length <= w + 1)
            firstShown = -1;
    }
    if (firstShown < 0)
        following = 1;
    else if (tickCount_ - firstShown > capacity)
        following = 0;
    if (!ticks_ || tickCount_ <= 0) {
        firstShown = -1;
        endShown = 0;
    } else {
        // The gaps must be filled before the open-interest range is taken below, or a zero would
        // become its low end.
        FillOpenInterestGaps();
        CalcVisibleRange();
        // The running average widens the range while it is shown.
        const int32_t S = std::max<int32_t>(1, GetDisplayStep(attr));
        if (averageOn) {
            double a = 0, v = 0;
            // The sum starts at the day's first trade, not at the window, so scrolling does not
            // change the average. Weights must match those in LayoutPriceArea, or the line could
            // leave the range found here. Prices 100 with volume 2 and 130 with volume 1 give 110.
            for (int j = 0; j < endShown; ++j) {
                const double weight = ticks_[j].volume < kTinyVolume ? 1 : ticks_[j].volume;
                a += weight * ticks_[j].price;
                v += weight;
                if (j < firstShown)
                    continue;
                const double average = a / v;
                if (average < priceLow)
                    priceLow = static_cast<int32_t>(std::trunc(average)) - S;
                if (average > priceHigh)
                    priceHigh = static_cast<int32_t>(std::trunc(average)) + S;
            }
        }
        openInterestLow = openInterestHigh = InterestOf(ticks_[firstShown]);
        for (int j = firstShown; j < endShown; ++j) {
            openInterestLow = std::min(openInterestLow, InterestOf(ticks_[j]));
            openInterestHigh = std::max(openInterestHigh, InterestOf(ticks_[j]));
            volumeTop = std::max(volumeTop, double(ticks_[j].volume));
        }
    }

    // The small-window rules of a trend day, with the tick chart's rows.
    const int savedTitle = titleBand_, savedTime = timeBand_;
    bool ok = true;
    const bool priceRoom = Height(priceArea_) > 2 * t + 1;
    const bool volumeRoom = Height(volumeArea_) > t + b + 1;
    if (share > 0.9f || (priceRoom && volumeRoom)) {
        ok = LayoutPriceArea(attr);
        LayoutVolumeArea(attr);
    } else if (priceRoom) {
        // The price area has room and the volume area does not, so the volume area becomes a strip
        // at the bottom. With both bands 20 it is 61 pixels high, or 41 if the price area is too
        // low for that.
        volumeArea_.top = Height(priceArea_) > 4 * t + 1 ? chart_.bottom - b - 2 * t - 1 : chart_.bottom - t - b - 1;
        if (Height(priceArea_) <= 4 * t + 1)
            timeBand_ = 0;
        priceArea_.bottom = volumeArea_.top;
        // The band members are set to 0 for a while because the two area layouts read them as
        // their margins; this gives a low area its few pixels back.
        if (Height(priceArea_) <= 2 * t + 1)
            titleBand_ = 0;
        ok = LayoutPriceArea(attr);
        if (Height(volumeArea_) <= t + b + 1)
            titleBand_ = 0;
        LayoutVolumeArea(attr);
        if (Height(priceArea_) > 2 * t + 1)
            titleBand_ = savedTitle;
    } else {
        priceArea_.bottom = Height(volumeArea_) > 3 * t + b + 1 ? 3 * t + 1 : 2 * t + 1;
        volumeArea_.top = priceArea_.bottom;
        if (Height(priceArea_) <= 2 * t + 1)
            titleBand_ = 0;
        if (Height(volumeArea_) <= t + b + 1)
            timeBand_ = 0;
        ok = LayoutPriceArea(attr);
        if (Height(volumeArea_) > t + b + 1)
            titleBand_ = savedTitle;
        LayoutVolumeArea(attr);
    }
    // The areas have moved since SplitAreas placed the captions, so they are placed again; those
    // of an area that is too low go to -16.
    if (!(share > 0.9f || (priceRoom && volumeRoom))) {
        captions_[1] = ChartCaption{priceArea_.left + leftAxis_ + 3, priceArea_.top + titleBand_ + 4, {}};
        captions_[2] = ChartCaption{volumeArea_.left + leftAxis_ + 3, volumeArea_.top + 4, {}};
        if (Height(priceArea_) <= 2 * t + 1)
            captions_[0].x = captions_[0].y = captions_[1].x = captions_[1].y = -16;
        if (Height(volumeArea_) <= t + b + 1)
            captions_[2].x = captions_[2].y = -16;
    }
    // The rectangle getters and the next Layout need the full bands, so the temporary zeros must
    // not outlast this call.
    titleBand_ = savedTitle;
    timeBand_ = savedTime;
    return ok;
}

// Builds the price grid, then the trade points and the average line, which both need the finished
// rows for PriceToY. Returns false without an instrument entry, with a zero divisor or without
// memory; a day with no trades still gets a grid and returns true.
bool _Tick::LayoutPriceArea(const VIEW_ATTR_15& attr)
{
    const NameTableEntry* e = InstrumentEntry(attr.Instrument);
    if (!e || e->priceDivisor == 0)
        return false;
    decimals_ = std::clamp<int>(e->decimals, 0, 8);
    divisor_ = e->priceDivisor;
    const int64_t D = divisor_;
    const int32_t S = std::max<int32_t>(1, GetDisplayStep(attr));
    const int t = titleBand_;
    int64_t r = GetPrevPriceOf(attr.Instrument);
    if (auto* calc = CalcCenter::Instance()->GetCalculator(0))
        r = calc->ValidPrice(static_cast<int32_t>(r));
    // A day without trades leaves firstShown at -1: nothing is shown then.
    shownCount_ = firstShown < 0 ? 0 : std::max(0, endShown - firstShown);

    int64_t high = priceHigh, low = priceLow;
    if (high == 0 && low == 0) {
        high = r + 2 * D;
        low = r - 2 * D;
    }
    // Without a usable previous price the middle of the range stands in. That can itself be 0, for
    // a range from -2 * D to 2 * D, so the percent below tests r again.
    if (r <= 0) {
        if (high != 0 && low != 0) {
            r = (high + low) / 2;
        } else {
            high = 2 * D;
            low = 0;
            r = D;
        }
    }

    // Five to seven rows on whole display steps.
    const int h = std::max(0, Height(priceArea_) - 2 * t);
    int n = 2 * std::max(1, h / 60) + 1;
    // From here the range is counted in display steps. Equal ends are moved apart, since the row
    // search needs a span above 0.
    int64_t hs = high / S, ls = low / S;
    if (hs == ls) {
        ++hs;
        --ls;
    }
    // Drops rows until the span has enough steps for them. With h 300, S 5 and prices 1000 to
    // 1050, n starts at 11 and the steps run from 200 to 210; 11 is below 1.2 * 10, so it stays.
    while (n >= 1 && n >= 1.2 * double(hs - ls))
        n = static_cast<int>(std::trunc(n * 0.83333));
    // Widens a span with fewer steps than rows; the second line already sees the raised top. In
    // the example hs becomes 210 + 6 = 216 and ls becomes 200 - 3 = 197.
    if (hs - ls < n) {
        hs += n - (hs - ls) / 2;
        ls -= n - (hs - ls) / 2;
    }
    n = std::clamp(n, 4, 6);
    int64_t span = hs - ls;
    if (span < n && span >= 4) {
        n = static_cast<int>(span);
    } else if (span < 4) {
        // A very short span is widened to exactly n steps, split between both ends: span 2 with n
        // 4 gains one step above and one below.
        const int64_t diff = n - span;
        hs += diff / 2;
        ls -= diff - diff / 2;
        span = hs - ls;
    }
    int64_t q = span % n;
    // A small remainder is retried with four intervals. In the example the span is 19 and n is 6,
    // so q is 1; n becomes 4 and q becomes 3.
    if (q < n / 2 && n > 4) {
        n = 4;
        q = span % 4;
    }
    // Makes the span a multiple of n, so each row falls on a whole step. The top is cut if it
    // still covers the highest price, else raised. In the example 210 <= 213, so hs is 213 and the
    // rows are 213, 209, 205, 201 and 197.
    if (q != 0) {
        if (high / S <= hs - q)
            hs -= q;
        else
            hs += n - q;
    }
    // The traded range is replaced by the grid's ends here, and PriceToY relies on these matching
    // the first and last row.
    priceHigh = static_cast<int32_t>(hs * S);
    priceLow = static_cast<int32_t>(ls * S);

    const int64_t m = r / S;
    for (int i = 0; i <= n; ++i) {
        GridRow& row = priceRows_[i];
        row.x1 = priceArea_.left + leftAxis_;
        row.x2 = priceArea_.right - rightAxis_;
        row.y1 = row.y2 = priceArea_.top + 2 * t + h * i / n;
        // Row values are in display steps, not raw prices. Rows below the previous price get kind
        // 3, the others 1.
        row.value = static_cast<float>(std::trunc((priceHigh - double(priceHigh - priceLow) * i / n) / S));
        row.kind = m > row.value ? 3 : 1;
        row.percent = r != 0 ? static_cast<float>((row.value - m) * 100.0 * S / r) : 0.f;
    }
    priceRowCount_ = n + 1;
    const bool labelled = !RowsTooClose(priceRows_, priceRowCount_);
    for (int i = 0; i <= n; ++i)
        priceRows_[i].labelled = labelled;

    // The previous price's line, when it lies on the grid.
    for (int k = 0; k + 1 <= n; ++k) {
        const double vk = priceRows_[k].value, vn = priceRows_[k + 1].value;
        if (vk >= m && m >= vn) {
            const int yk = priceRows_[k].y1, yn = priceRows_[k + 1].y1;
            // Places the previous price between its two rows in proportion. With rows 209 at y 100
            // and 205 at y 175, a price of 206 gives 175 - 18 = 157. Off the grid the line stays
            // all zero.
            const int y = vk == vn ? yn : yn - static_cast<int>(std::trunc((yn - yk) * (m - vn) / (vk - vn)));
            const int32_t line[4] = {priceRows_[k].x1, y, priceRows_[k].x2, y};
            std::memcpy(referenceLine_, line, sizeof line);
            break;
        }
    }

    if (shownCount_ == 0)
        return true;
    if (!Grow(plot_, plotCapacity_, shownCount_ + 1))
        return false;
    for (int j = firstShown; j < endShown; ++j) {
        TrendPlotPoint& p = plot_[j - firstShown];
        p.x = PlotX(j - firstShown);
        // The y position uses the price cut to whole steps, while value keeps the fraction and
        // rawPrice the unscaled number.
        p.y = PriceToY(static_cast<double>(ticks_[j].price / S), S);
        p.value = static_cast<float>(double(ticks_[j].price) / S);
        p.rawPrice = ticks_[j].price;
        p.volume = ticks_[j].volume;
        p.openInterest = InterestOf(ticks_[j]);
    }
    // Looks at the whole day, not just the window. Without volume the average line is freed, so
    // its getter returns null and GetAverageAtX returns 0.
    bool anyVolume = false;
    for (int j = 0; j < tickCount_ && !anyVolume; ++j)
        anyVolume = ticks_[j].volume >= kTinyVolume;
    if (!anyVolume) {
        delete[] average_;
        average_ = nullptr;
        averageCapacity_ = 0;
        return true;
    }
    if (!Grow(average_, averageCapacity_, shownCount_ + 1))
        return false;
    double a = 0, v = 0;
    for (int j = 0; j < endShown; ++j) {
        const double weight = ticks_[j].volume < kTinyVolume ? 1 : ticks_[j].volume;
        a += weight * ticks_[j].price;
        v += weight;
        if (j < firstShown)
            continue;
        TrendPlotPoint& p = average_[j - firstShown];
        p.x = PlotX(j - firstShown);
        // Unlike the points in plot_, value here is a raw price; only the y position is worked out
        // in steps.
        p.value = static_cast<float>(v < kTinyVolume ? a : a / v);
        p.y = PriceToY(v < kTinyVolume ? a / S : a / S / v, S);
    }
    return true;
}

// Builds the volume grid, the bars and, for some markets, the open-interest line. It runs after
// LayoutPriceArea, which sets shownCount_. With no height left it adds nothing, and the row count
// stays 0.
void _Tick::LayoutVolumeArea(const VIEW_ATTR_15& attr)
{
    const int t = titleBand_, b = timeBand_;
    const int innerTop = volumeArea_.top + t;
    const int h = Height(volumeArea_) - t - b;
    if (h <= 0)
        return;
    const int base = volumeArea_.bottom - b;
    // An even number of intervals, at most one less than the row array holds, since c intervals
    // need c + 1 rows.
    const int c = std::min(2 * std::max(1, h / 60), kTrendMaxRows - 1);
    // At least c, so the divisions by volumeTop and the row unit never meet 0 on a day without
    // volume. Rounding up to a multiple of c gives whole row values: 103 with c 4 becomes 104, in
    // units of 26.
    volumeTop = std::max(volumeTop, double(c));
    volumeTop = std::ceil(std::trunc(volumeTop) / c) * c;
    const double unit = volumeTop / c;
    const uint32_t g = static_cast<uint32_t>(c / 2);
    if (openInterestHigh < openInterestLow)
        openInterestHigh = openInterestLow;
    if (openInterestHigh - openInterestLow < g)
        openInterestHigh = openInterestHigh > g ? 2 * openInterestHigh - g + 1 : g - 1;
    if (openInterestHigh < openInterestLow)
        openInterestHigh = openInterestLow + g;
    const uint32_t span = openInterestHigh - openInterestLow;
    // Rounds the span up to a multiple of g: low 1000, high 1205 and g 2 give a span of 206, so
    // the top becomes 1206.
    if (g > 0 && span % g)
        openInterestHigh = openInterestLow + (span / g + 1) * g;

    const TMarketData* m = MarketOf(attr.Instrument);
    const bool futures = m && (m->info.type == 1 || m->info.type == 5) && !m->IsGroupType10_40_120(attr.Instrument.group);
    // Open interest is labelled from row 0, the high, down to row l, the low: over the full height
    // if the property bit is set, else over the upper half.
    const int l = (attr.Property & 0x2000) ? c : c / 2;
    for (int i = 0; i <= c; ++i) {
        GridRow& row = volumeRows_[i];
        row.x1 = volumeArea_.left + leftAxis_;
        row.x2 = volumeArea_.right - rightAxis_;
        // The bottom row is drawn across the whole width, under both axes too.
        if (i == c) {
            row.x1 = volumeArea_.left;
            row.x2 = volumeArea_.right;
        }
        row.y1 = row.y2 = innerTop + h * i / c;
        row.percent = static_cast<float>(100 - (100 / c) * i);
        row.value = static_cast<float>(volumeTop - i * unit);
        if (futures && i <= l && l > 0)
            row.openInterest = openInterestLow +
                               static_cast<uint32_t>(uint64_t(l - i) * (openInterestHigh - openInterestLow) / l);
    }
    volumeRowCount_ = c + 1;
    const bool labelled = !RowsTooClose(volumeRows_, volumeRowCount_);
    for (int i = 0; i <= c; ++i)
        volumeRows_[i].labelled = labelled;

    if (shownCount_ == 0 || !Grow(volumeBars_, barsCapacity_, shownCount_ + 1))
        return;
    // Pixels per unit of volume. The tallest bar stops two pixels short of the full height, and
    // below three pixels of height all bars lie flat on the base line.
    const double f = h < 3 ? 0 : (h - 2) / volumeTop;
    for (int j = firstShown; j < endShown; ++j) {
        TrendPlotPoint& p = volumeBars_[j - firstShown];
        p.x = PlotX(j - firstShown);
        p.y = static_cast<int32_t>(std::trunc(base - ticks_[j].volume * f));
        p.spare = ticks_[j].side;
    }
    if (!futures || !Grow(openInterestLine_, interestCapacity_, shownCount_ + 1))
        return;
    for (int j = firstShown; j < endShown; ++j) {
        TrendPlotPoint& p = openInterestLine_[j - firstShown];
        p.x = PlotX(j - firstShown);
        // OpenInterestToY reads the volume rows, so these must be filled first. A range without
        // any span has no scale, and the line then lies on the base.
        p.y = openInterestHigh == openInterestLow ? base : OpenInterestToY(InterestOf(ticks_[j]));
    }
}

// --- rectangles and conversions -------------------------------------------------------

RECT _Tick::GetPlotRect() const
{
    return RECT{chart_.left + leftAxis_, chart_.top + 2 * titleBand_, chart_.right - rightAxis_, chart_.bottom - timeBand_};
}

// The top here lies one title band below the chart's edge, while GetPlotRect starts two bands
// below it.
void _Tick::GetPlotBounds(int& left, int& right, int& top, int& bottom) const
{
    left = chart_.left + leftAxis_;
    right = chart_.right - rightAxis_;
    top = chart_.top + titleBand_;
    bottom = chart_.bottom - timeBand_;
}

RECT _Tick::GetVolumeRect() const
{
    return RECT{volumeArea_.left + leftAxis_, volumeArea_.top, volumeArea_.right - rightAxis_, volumeArea_.bottom - timeBand_};
}

RECT _Tick::GetTimeBandRect() const
{
    return RECT{volumeArea_.left, volumeArea_.bottom - timeBand_, volumeArea_.right, volumeArea_.bottom};
}

void _Tick::GetVolumeBand(int& top, int& bottom) const
{
    top = volumeArea_.top + titleBand_;
    bottom = volumeArea_.bottom - timeBand_;
}

// Takes x in display steps, the unit of the row values, and step must be the one used in the
// layout. Prices at or beyond the grid's ends stay just inside the outer rows. Without rows the
// result is 0.
int _Tick::PriceToY(double x, int32_t step) const
{
    const int n = priceRowCount_;
    if (n <= 0)
        return 0;
    step = std::max<int32_t>(1, step);
    for (int i = 0; i + 1 < n; ++i) {
        if (x >= priceHigh / step)
            return priceRows_[0].y1 + 1;
        if (x <= priceLow / step)
            return priceRows_[n - 1].y1 - 2;
        const double hi = priceRows_[i].value, lo = priceRows_[i + 1].value;
        if (hi >= x && x >= lo) {
            const int yi = priceRows_[i].y1, yn = priceRows_[i + 1].y1;
            // Height above the lower row. With rows 213 at y 100 and 209 at y 175, x 211 gives j
            // 37 and the result 137. The corrections below keep points off the grid's outer lines.
            int j = hi == lo ? 0 : static_cast<int>(std::trunc((yn - yi) * (x - lo) / (hi - lo)));
            if (j == 0 && i + 1 == n - 1)
                j = 2;
            else if (j == yn - yi && i == 0)
                j -= 2;
            return yn - j - 1;
        }
    }
    return priceRows_[n - 1].y1 - 2;
}

int _Tick::YToPrice(int y, bool useCursor) const
{
    // With useCursor y is ignored and the raw price of the cursor's trade is returned, or 0 if it
    // has none; the grid's values are in display steps instead.
    if (useCursor)
        return ticks_ && cursorTrade >= 0 && cursorTrade < tickCount_ ? ticks_[cursorTrade].price : 0;
    return GridValueAtRow(priceRows_, priceRowCount_, y);
}

int _Tick::YToVolume(int y) const { return GridValueAtRow(volumeRows_, volumeRowCount_, y); }

int _Tick::OpenInterestToY(uint32_t x) const { return GridOpenInterestToY(volumeRows_, volumeRowCount_, x); }

int _Tick::GetAverageAtX(int x) const
{
    if (!average_)
        return 0;
    // Between two points the right-hand one counts. The result is a raw price cut to a whole
    // number, or 0 outside the line or with fewer than two points.
    for (int j = 0; j + 1 < shownCount_; ++j) {
        if (average_[j].x == x)
            return static_cast<int>(average_[j].value);
        if (average_[j].x < x && x <= average_[j + 1].x)
            return static_cast<int>(average_[j + 1].value);
    }
    return 0;
}

// --- cursor -------------------------------------------------------------------------

const TrendPlotPoint* _Tick::SetCursorX(int x)
{
    if (!ticks_ || !plot_)
        return nullptr;
    // Takes the trade at x or else the next one to its right; where trades share a column, the
    // first of them. Without a match the cursor stays as it was. The returned point belongs to
    // plot_ and holds only until the next layout.
    for (int j = firstShown; j >= 0 && j + 1 < endShown; ++j) {
        const TrendPlotPoint& p = plot_[j - firstShown];
        if (p.x == x || (p.x < x && plot_[j + 1 - firstShown].x >= x)) {
            cursorTrade = p.x == x ? j : j + 1;
            cursorX = x;
            return &plot_[cursorTrade - firstShown];
        }
    }
    return nullptr;
}

const TrendPlotPoint* _Tick::CursorNext(int& x, int& y)
{
    if (!ticks_ || !plot_ || shownCount_ == 0) {
        x = cursorX;
        y = cursorY;
        return nullptr;
    }
    // A cursor left outside by scrolling is brought into the window before the step: 500 with a
    // window from 820 goes to 820, then 821. At the last shown trade it stays. The test for an
    // empty window above keeps the clamp bounds in order.
    cursorTrade = std::clamp(cursorTrade, firstShown, endShown - 1);
    if (cursorTrade < endShown - 1)
        ++cursorTrade;
    const TrendPlotPoint& p = plot_[cursorTrade - firstShown];
    x = cursorX = p.x;
    y = cursorY = p.y;
    return &p;
}

const TrendPlotPoint* _Tick::CursorPrev(int& x, int& y)
{
    if (!ticks_ || !plot_ || shownCount_ == 0) {
        x = cursorX;
        y = cursorY;
        return nullptr;
    }
    // Capping at endShown before the step brings a cursor beyond the window to its last trade:
    // 1500 with an end of 1000 gives 999. At or before the first shown trade it stays on that one.
    cursorTrade = cursorTrade > firstShown ? std::min(cursorTrade, endShown) - 1 : firstShown;
    const TrendPlotPoint& p = plot_[cursorTrade - firstShown];
    x = cursorX = p.x;
    y = cursorY = p.y;
    return &p;
}
