/*
 * Holds the trend chart's days and places them side by side on common price, volume and
 * open-interest scales. The class owns the day objects: the live day, if there is one, sits last,
 * and history days are put in at the front. Layout gives each day its rectangle, gathers the
 * extremes of all days, rounds them to whole rows and hands the result back to every day. The
 * pixel queries and the cursor read the rectangles and plot points that Layout leaves, so it has
 * to run again after the days, chart rectangle or share change.
 */
#include "charts/trend/MultiTrend.h"

#include "marketdata/CacheFiles.h"
#include "marketdata/DataAccess.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "pages/ViewAttr.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

TMarketData* MarketOf(STKPTR p) { return p.IsValid() && p.market < MarketCount ? Markets[p.market] : nullptr; }

// Null when the market is unknown, has no quotes, or the index lies past its count; callers must
// test it.
const RealQuoteRecord* QuoteOf(STKPTR p)
{
    TMarketData* m = MarketOf(p);
    return m && m->quotes && p.index < m->count ? &m->quotes[p.index] : nullptr;
}

// Decides whether live points are loaded at all: without a last price both loaders pass a count of
// 0.
bool HasLastPrice(STKPTR p)
{
    const RealQuoteRecord* q = QuoteOf(p);
    return q && q->last != 0;
}

}  // namespace

BarTime TrendDayBarTime(const TMarketData& m, const CTimeFields& tradingDay)
{
    CTimeFields calendar = TradingDayToCalendarDay(&m, tradingDay);
    CTimeFields out;
    CTimeFields::NightToCalendar(out, calendar, m.GetFridayNightEnd());
    // The time of day is dropped before the conversion, so the result names the day alone.
    out.ClearTime();
    BarTime t = 0;
    out.ToBarTime(t);
    return t;
}

CMultiTrend::CMultiTrend()
{
    days_.reserve(16);
    dayRects_.reserve(16);
}

CMultiTrend::~CMultiTrend() { RemoveAllDays(); }

// The view is passed to the days already held; days made later take it from owner_.
void CMultiTrend::SetOwner(TRendForm* view)
{
    owner_ = view;
    for (_TickData* d : days_)
        d->ownerView = view;
}

// Returns the last day whatever its kind, so callers rule out a history day first. Null means
// there is no day and none was asked for, or memory ran out.
_TickData* CMultiTrend::LiveDay(bool create)
{
    if (!days_.empty())
        return days_.back();
    if (!create)
        return nullptr;
    auto* day = new (std::nothrow) _TickData;
    if (!day) {
        ShowBox(nullptr, u8"内存不足，图形无法显示。"_gbk, u8"错误", MB_ICONERROR);
        return nullptr;
    }
    day->ownerView = owner_;
    days_.push_back(day);
    return day;
}

void CMultiTrend::LoadLiveDay(const TrendPoint* points, int n, const VIEW_ATTR_15& attr)
{
    // With a history day last, the points are ignored and the days only learn the instrument.
    if (!days_.empty() && days_.back()->historyDay) {
        for (_TickData* d : days_)
            d->instrument = attr.Instrument;
        return;
    }
    _TickData* day = LiveDay(true);
    if (!day)
        return;
    day->LoadMain(points, HasLastPrice(attr.Instrument) ? n : 0, attr);
    if (TMarketData* m = MarketOf(attr.Instrument))
        day->date = m->GetTradingDay();
}

void CMultiTrend::LoadOverlay(const TrendPoint* points, int n, STKPTR instrument, int slot)
{
    if (slot < 0 || slot >= kTrendMaxOverlays)
        return;
    // History days only record which instrument is overlaid; the points passed in are not used.
    // The count becomes slot + 1, so slots are to be set in ascending order.
    if (!days_.empty() && days_.back()->historyDay) {
        for (auto it = days_.rbegin(); it != days_.rend(); ++it) {
            (*it)->hasOverlays = 1;
            (*it)->overlayCount_ = slot + 1;
            (*it)->overlayInstruments[slot] = instrument;
        }
        return;
    }
    if (_TickData* day = LiveDay(true))
        day->LoadOverlay(points, HasLastPrice(instrument) ? n : 0, instrument, slot);
}

void CMultiTrend::ClearOverlays()
{
    for (_TickData* d : days_) {
        d->hasOverlays = 0;
        d->overlayCount_ = 0;
        for (STKPTR& p : d->overlayInstruments)
            p = STKPTR();
        // The main instrument is cleared too, not only the overlays, so it has to be set again by
        // a later load.
        d->instrument = STKPTR();
    }
}

// Each new day goes to the front, so a caller fills the chart backwards in time, nearest day
// first.
bool CMultiTrend::InsertHistoryDay(const TrendPoint* points, int n, const VIEW_ATTR_15& attr)
{
    auto* day = new (std::nothrow) _TickData;
    // The day joins the list only after its points are stored; on failure the list is unchanged.
    if (!day || !day->SetPoints(points, n, attr)) {
        delete day;
        ShowBox(nullptr, u8"内存不足，无法显示更多数据。"_gbk, u8"提示", MB_ICONERROR);
        return false;
    }
    day->historyDay = 1;
    day->ownerView = owner_;
    days_.insert(days_.begin(), day);
    return true;
}

void CMultiTrend::RemoveAllDays()
{
    for (_TickData* d : days_)
        delete d;
    days_.clear();
    dayRects_.clear();
}

// The rectangles stay as they were until the next layout, unlike in RemoveAllDays.
void CMultiTrend::RemoveFirstDay()
{
    if (days_.empty())
        return;
    delete days_.front();
    days_.erase(days_.begin());
}

void CMultiTrend::KeepLastDay()
{
    if (days_.size() < 2)
        return;
    // Every day but the last is freed before the erase drops its pointer.
    for (size_t i = 0; i + 1 < days_.size(); ++i)
        delete days_[i];
    days_.erase(days_.begin(), days_.end() - 1);
}

bool CMultiTrend::AxisOverflow() const
{
    return std::any_of(days_.begin(), days_.end(), [](const _TickData* d) { return d->AxisOverflow(); });
}

// --- layout ------------------------------------------------------------------------

bool CMultiTrend::Layout(const VIEW_ATTR_15& attr, int a, int r, int t, int timeLabelWidth, int b)
{
    const NameTableEntry* e = InstrumentEntry(attr.Instrument);
    TMarketData* market = MarketOf(attr.Instrument);
    // Nothing has been changed up to here, so a refusal leaves the previous layout's scales in
    // place.
    if (!e || !market || e->priceDivisor == 0)
        return false;
    leftAxis_ = a;
    rightAxis_ = r;
    titleBand_ = t;
    timeLabelWidth_ = timeLabelWidth;
    timeBand_ = b;
    // Zero means "no value yet" in the price and open-interest ranges, which is why zero extremes
    // are skipped below.
    priceLow_ = priceHigh_ = 0;
    volumeTop_ = 0;
    openInterestHigh_ = openInterestLow_ = 0;
    const int n = DayCount();
    // Positions are 1 for a lone day, 2 for the first of several, 3 for the last and 4 for those
    // between.
    if (n > 0)
        days_[0]->dayPosition = n > 1 ? 2 : 1;
    dayRects_.clear();
    // The width shared by the days leaves out both axes; the first day gets the left axis on top
    // of its share and the last day the right one.
    const int W = (chart_.right - chart_.left) - a - r;

    bool priceSeen = false, interestSeen = false;
    for (int i = 0; i < n; ++i) {
        _TickData& day = *days_[i];
        RECT rect{chart_.left, chart_.top, chart_.right, chart_.bottom};
        if (n == 1) {
            day.SetMargins(a, r, t, timeLabelWidth, b);
            rect.left += 1;
        } else if (i == 0) {
            day.SetMargins(a, 0, t, timeLabelWidth, b);
            rect.left = chart_.left + 1;
            rect.right = chart_.left + a + W * 1 / n;
        } else if (i == n - 1) {
            day.SetMargins(0, r, t, timeLabelWidth, b);
            rect.left = chart_.left + a + W * i / n + 1;
            rect.right = chart_.left + a + r + W * (i + 1) / n;
            day.dayPosition = 3;
        } else {
            day.SetMargins(0, 0, t, timeLabelWidth, b);
            // Multiplying before dividing spreads the odd pixels and ends exactly at the right
            // edge. For three days, a chart from 0 to 690 and axes of 50 and 40, the days span
            // 1-250, 251-450 and 451-690.
            rect.left = chart_.left + a + W * i / n + 1;
            rect.right = chart_.left + a + W * (i + 1) / n;
            day.dayPosition = 4;
        }
        dayRects_.push_back(rect);
        day.SetChartRect(rect);
        // Runs before the open-interest extremes are read a few lines below.
        day.FillOpenInterestGaps();

        // A history day is measured against its own stored reference, the live day against the
        // instrument's previous price.
        const int32_t reference = day.historyDay ? day.historyReference : GetPrevPriceOf(attr.Instrument);
        const int32_t low = day.GetMinPrice(reference);
        const int32_t high = day.GetMaxPrice(reference);
        const double volume = day.GetMaxVolume();
        const uint32_t oiLow = day.GetMinOpenInterest();
        const uint32_t oiHigh = day.GetMaxOpenInterest();
        day.dayOpenInterestHigh = oiHigh;
        day.dayOpenInterestLow = oiLow;
        // The low is tested before the high sets priceSeen, so the first day with prices sets both
        // ends and later days only widen them.
        if (low != 0 && (!priceSeen || low < priceLow_))
            priceLow_ = low;
        if (high != 0 && (!priceSeen || high > priceHigh_)) {
            priceHigh_ = high;
            priceSeen = true;
        }
        volumeTop_ = std::max(volumeTop_, volume);
        if (oiLow != 0 && (!interestSeen || oiLow < openInterestLow_))
            openInterestLow_ = oiLow;
        if (oiHigh != 0 && (!interestSeen || oiHigh > openInterestHigh_)) {
            openInterestHigh_ = oiHigh;
            interestSeen = true;
        }
    }

    // The day's own extremes widen the range.
    const RealQuoteRecord* quote = QuoteOf(attr.Instrument);
    // A lone history day takes its extremes from the day K-line of its date; if that can't be
    // read, the points' range stands.
    if (n == 1 && days_[0]->historyDay) {
        KLineBar bars[2] = {};
        if (ReadDayKLineOfDate(attr.Instrument.market, e->code, TrendDayBarTime(*market, days_[0]->date), bars)) {
            priceLow_ = std::min(priceLow_, bars[0].low);
            priceHigh_ = std::max(priceHigh_, bars[0].high);
        }
    } else if (quote && (n > 1 || (n == 1 && days_[0]->hasOverlays))) {
        // Copies: the quote's fields are packed.
        const int32_t low = quote->low, high = quote->high;
        // With several days or overlays the quote may only widen the range, since other prices
        // share the scale.
        if (low != 0 && priceLow_ != 0)
            priceLow_ = std::min(priceLow_, low);
        if (high != 0 && priceHigh_ != 0)
            priceHigh_ = std::max(priceHigh_, high);
    } else if (quote) {
        // A quote without a low or high leaves the range to the points.
        if (quote->low != 0 && (quote->low < priceLow_ || priceLow_ < quote->low / 2))
            priceLow_ = quote->low;
        // For a lone live day the quote also overrules points that lie far off. With a quote high
        // of 100, a points' high of 90 or 250 becomes 100, while 150 stays. The doubling is done
        // in 64 bits so it can't overflow.
        if (quote->high != 0 && (quote->high > priceHigh_ || priceHigh_ > 2 * static_cast<int64_t>(quote->high)))
            priceHigh_ = quote->high;
    }

    // Price rows between 35 and 45 pixels apart, on whole display steps when they can be.
    const int32_t S = std::max<int32_t>(1, GetDisplayStep(attr));
    const int P = static_cast<int>(std::trunc(((chart_.bottom - chart_.top) - 2 * t - b) * share_));
    // Rows are counted for half the price pane, from the reference to one edge. A pane of 320
    // pixels gives 160 / 35, rounded to 5 at most, and 160 / 45, rounded to 4 at least.
    int most = static_cast<int>(std::trunc(P * 0.5 / 35 + 0.5));
    int least = static_cast<int>(std::trunc(P * 0.5 / 45 + 0.5));
    int halfRows = 0;
    int32_t step = 0;
    if (priceLow_ != 0 && priceHigh_ != 0) {
        // This call also rewrites priceLow_ and priceHigh_ around the reference, so the step
        // counts must be taken after it.
        reference_ = CalcReference(attr);
        // The high goes to the nearest step and the low down to a step: with a step of 5, a high
        // of 1003 becomes 1005 and a low of 997 becomes 995.
        const int64_t H = (S * 5 / 10 + static_cast<int64_t>(priceHigh_)) / S;
        const int64_t L = priceLow_ / S;
        const int64_t M = reference_ / S;
        most = std::max(1, most);
        least = std::max(1, least);
        const int64_t D = M - L;
        const int g = std::max(least, std::min(most, 7));
        // A range this small gets one display step per row, even if the rows then reach past the
        // low.
        if (D <= g) {
            halfRows = g;
            step = 1;
        } else {
            // Takes the fewest rows that divide the distance evenly. For 4 to 5 rows, a distance
            // of 20 gives 4 rows of 5 steps, and 10 gives 5 rows of 2. If none fits, both values
            // stay 0.
            for (int j = least; j <= most; ++j)
                if (D % j == 0) {
                    halfRows = j;
                    step = static_cast<int32_t>(D / j);
                    break;
                }
        }
        priceHigh_ = static_cast<int32_t>(H * S);
        priceLow_ = static_cast<int32_t>(L * S);
    } else {
        reference_ = CalcReference(attr);
    }

    // Volume scale: a whole number of rows.
    const int k = 2 * std::max(1, (chart_.bottom - P - b - 3 * t) / 60);
    // A very small volume is raised so that each row stands for at least 1, or 100 for the markets
    // and groups tested here.
    if (k > volumeTop_) {
        const bool hundreds = market->info.type == 0 || market->info.type == 3 ||
                              market->IsGroupType10_40_120(attr.Instrument.group);
        volumeTop_ = hundreds ? k * 100.0 : k;
    }
    // Rounded up so that each row is a whole volume: 1234 over 10 rows becomes 1240.
    volumeTop_ = std::ceil(volumeTop_ / k) * k;

    // Open-interest scale: a whole number of half-scale steps.
    const uint32_t h = static_cast<uint32_t>(k / 2);
    uint32_t& oiHigh = openInterestHigh_;
    uint32_t& oiLow = openInterestLow_;
    if (oiHigh < oiLow)
        oiHigh = oiLow;
    // Equal ends would leave no height to draw in. This also covers a chart without open interest,
    // where both are 0.
    if (oiHigh == oiLow)
        oiHigh += h;
    if (oiHigh - oiLow < h)
        oiHigh = oiHigh > h ? 2 * oiHigh - h : h;
    if (oiHigh < oiLow)
        oiHigh = oiLow + h;
    const uint32_t span = oiHigh - oiLow;
    // The span is rounded up to a multiple of h with the low end fixed: 1000 to 1012 with h = 5
    // becomes 1000 to 1015.
    oiHigh = oiLow + h * (span / h) + (span % h ? h : 0);

    // Every day gets the same scales, so one height means one value across the whole chart. A
    // failing day ends the layout with later days not yet updated.
    for (_TickData* d : days_) {
        d->priceHigh = priceHigh_;
        d->priceLow = priceLow_;
        d->referencePrice = reference_;
        d->volumeTop = volumeTop_;
        d->openInterestHigh = openInterestHigh_;
        d->openInterestLow = openInterestLow_;
        d->rowStep = step;
        if (!d->Layout(attr, share_, halfRows))
            return false;
    }
    for (_TickData* d : days_) {
        TimeGridLine* grid = d->GetTimeGrid();
        const int count = d->GetTimeGridCount();
        // With several days only the first and last line of each are solid, which marks off the
        // days; a lone day has all its lines solid.
        for (int i = 0; i < count; ++i)
            grid[i].solid = n == 1 || i == 0 || i == count - 1;
    }
    return true;
}

// Picks the reference price and then moves priceLow_ or priceHigh_ so that it lies midway between
// them. It reads the range gathered by Layout and overwrites it, so it is more than a query.
int32_t CMultiTrend::CalcReference(const VIEW_ATTR_15& attr)
{
    const NameTableEntry* e = InstrumentEntry(attr.Instrument);
    TMarketData* market = MarketOf(attr.Instrument);
    if (!e || !market)
        return 0;
    const int64_t D = e->priceDivisor;
    int64_t low = priceLow_, high = priceHigh_;
    int64_t v;
    // A lone history day uses the previous settlement or close from its file header, then its
    // first point's price, then the middle of the range.
    if (DayCount() == 1 && days_[0]->historyDay) {
        TrendFileHeader header{};
        if (ReadTrendHeaderOfDate(attr.Instrument.market, e->code, TrendDayBarTime(*market, days_[0]->date), &header))
            v = IsSettlementPriced(e) ? header.prevSettlement : header.prevClose;
        else if (days_[0]->GetPointCount() > 0)
            v = days_[0]->GetPoints()[0].price;
        else
            v = (low + high) / 2;
    } else {
        v = GetPrevPrice(e);
    }
    // With no price at all, the reference is 100 times the price divisor. With a range, a missing
    // reference or property bit 0x08 selects its middle.
    if (v == 0 && low == 0 && high == 0)
        v = D * 100;
    else if (v == 0 || (attr.Property & 0x08))
        v = (low + high) / 2;
    const int32_t S = GetDisplayStep(attr);
    // Half a step or more rounds up: with a step of 5, 1003 becomes 1005. A smaller remainder such
    // as 1001 is left alone.
    if (S > 1 && v % S >= S * 5 / 10)
        v += S - v % S;
    // No traded range yet, so 10% either way is shown: 900 to 1100 around 1000.
    if (low == 0 && high == 0) {
        high = static_cast<int64_t>(std::trunc(v + v * 0.1));
        low = static_cast<int64_t>(std::trunc(v - v * 0.1));
    }
    // A reference of zero or less can't serve the percentage checks below, so the middle of the
    // range replaces it, or the divisor with a range from 0 to twice that.
    if (v <= 0) {
        if (low != 0 && high != 0) {
            v = (low + high) / 2;
        } else {
            high = 2 * D;
            low = 0;
            v = D;
        }
    }
    // A flat range at the reference would have no height, so it is opened by 10% each way.
    if (v == high && v == low) {
        high = static_cast<int64_t>(std::trunc(v + v * 0.1));
        low = static_cast<int64_t>(std::trunc(v - v * 0.1));
    } else if (v >= high) {
        high = 2 * v - low;
    } else if (low < v && high - v < v - low) {
        // The nearer end is moved out to match the farther one: 980 to 1010 around 1000 becomes
        // 980 to 1020, while 995 to 1010 becomes 990 to 1010 in the last branch.
        high = 2 * v - low;
    } else {
        low = 2 * v - high;
    }
    // Keeps each half at 0.01% of the reference or more: around 1000000, a half of 50 grows to
    // 100.
    if (v != 0 && static_cast<double>(high - v) / v < 0.0001) {
        high = static_cast<int64_t>(std::trunc(v + v * 0.0001));
        low = static_cast<int64_t>(std::trunc(v - v * 0.0001));
    }
    priceLow_ = static_cast<int32_t>(low);
    priceHigh_ = static_cast<int32_t>(high);
    return static_cast<int32_t>(v);
}

// --- queries by pixel -------------------------------------------------------------

void CMultiTrend::GetPlotRect(RECT& out) const
{
    out = RECT{chart_.left + leftAxis_, chart_.top + 2 * titleBand_, chart_.right - rightAxis_, chart_.bottom - timeBand_};
}

int CMultiTrend::DayAtX(int x) const
{
    // Bounded by both lists, because days can be added or removed after the rectangles were made.
    // Both edges of a rectangle count as inside.
    for (size_t i = 0; i < dayRects_.size() && i < days_.size(); ++i)
        if (dayRects_[i].left <= x && x <= dayRects_[i].right)
            return static_cast<int>(i);
    return -1;
}

// Expects points in ascending x. A pixel between two points takes the right one: for points at 10
// and 14, x = 10 gives 0 and 11 to 14 give 1. Fewer than two points, or an x outside them, gives
// -1.
int CMultiTrend::PointIndexAtX(const TrendPlotPoint* points, int n, int x)
{
    if (!points || n < 2)
        return -1;
    for (int j = 0; j < n - 1; ++j) {
        if (points[j].x == x)
            return j;
        if (points[j].x < x && x <= points[j + 1].x)
            return j + 1;
    }
    return -1;
}

const TrendPlotPoint* CMultiTrend::GetPointAtX(int x, bool& history) const
{
    const int d = DayAtX(x);
    if (d < 0)
        return nullptr;
    const _TickData& day = *days_[d];
    const int j = PointIndexAtX(day.GetPlotPoints(), day.GetPointCount(), x);
    // Set even when no point is found, but left untouched when x lies in no day.
    history = day.historyDay != 0;
    return j < 0 ? nullptr : &day.GetPlotPoints()[j];
}

const TrendPlotPoint* CMultiTrend::GetOverlayPointAtX(int x, int slot, bool& history) const
{
    const int d = DayAtX(x);
    if (d < 0)
        return nullptr;
    const _TickData& day = *days_[d];
    const TrendPlotPoint* points = day.GetOverlayPlotPoints(slot);
    const int j = PointIndexAtX(points, day.GetOverlayPointCount(slot), x);
    history = day.historyDay != 0;
    return j < 0 ? nullptr : &points[j];
}

// Returns 0 both outside the days and where the average line has no point.
float CMultiTrend::GetAverageAtX(int x) const
{
    const int d = DayAtX(x);
    if (d < 0)
        return 0;
    const _TickData& day = *days_[d];
    const int j = PointIndexAtX(day.GetAverageLine(), day.GetPointCount(), x);
    return j < 0 ? 0 : day.GetAverageLine()[j].value;
}

// --- cursor -----------------------------------------------------------------------

void CMultiTrend::SetCursorX(int x)
{
    const int d = DayAtX(x);
    if (d < 0)
        return;
    const _TickData& day = *days_[d];
    const int j = PointIndexAtX(day.GetPlotPoints(), day.GetPointCount(), x);
    // A pixel without a point leaves the whole cursor as it was, so day, point and x always change
    // together here.
    if (j < 0)
        return;
    cursorDay_ = d;
    cursorPoint_ = j;
    cursorX_ = x;
}

const TrendPlotPoint* CMultiTrend::CursorNext(int& x)
{
    // The stored day can be out of range after days have been removed.
    if (cursorDay_ < 0 || cursorDay_ >= DayCount())
        return nullptr;
    const _TickData* day = days_[cursorDay_];
    if (cursorPoint_ < day->GetPointCount() - 1) {
        ++cursorPoint_;
    } else if (cursorDay_ + 1 < DayCount()) {
        // Past a day's last point the cursor goes to the next day's first. At the very end neither
        // branch applies, and the same point is returned again.
        ++cursorDay_;
        cursorPoint_ = 0;
        day = days_[cursorDay_];
    }
    const TrendPlotPoint* points = day->GetPlotPoints();
    // The cursor may already stand on an empty day; another call then moves on to the day after
    // it, if there is one.
    if (!points || day->GetPointCount() == 0)
        return nullptr;
    cursorX_ = x = points[cursorPoint_].x;
    return &points[cursorPoint_];
}

const TrendPlotPoint* CMultiTrend::CursorPrev(int& x)
{
    if (days_.empty() || cursorDay_ < 0 || cursorDay_ >= DayCount())
        return nullptr;
    const _TickData* day = days_[cursorDay_];
    if (cursorPoint_ > 0) {
        --cursorPoint_;
    } else if (cursorDay_ > 0) {
        --cursorDay_;
        day = days_[cursorDay_];
        // Stepping back enters the earlier day at its last point; the test keeps the index at 0
        // for an empty day.
        cursorPoint_ = day->GetPointCount() < 2 ? 0 : day->GetPointCount() - 1;
    }
    const TrendPlotPoint* points = day->GetPlotPoints();
    if (!points || day->GetPointCount() == 0)
        return nullptr;
    // The caller's x and cursorX_ are both taken from the point itself, so the cross-hair lands on
    // it exactly.
    cursorX_ = x = points[cursorPoint_].x;
    return &points[cursorPoint_];
}
