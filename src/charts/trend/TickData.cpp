/*
 * Turns one instrument's intraday points, plus optional overlay instruments, into pixel
 * coordinates for a price area above a volume area. Data comes in through LoadMain, LoadOverlay or
 * SetPoints; the caller then sets margins, chart rectangle, price range and volume top, and calls
 * Layout. Layout clears the previous results, splits the chart, lays out the price area and then
 * the volume area, which reuses the x positions just computed. The grid rows built on the way are
 * also the scale for the conversions between values and pixels, so those give useful answers only
 * after a layout.
 */
#include "charts/trend/TickData.h"

#include "foundation/TimeZoneMgr.h"
#include "marketdata/DataAccess.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "pages/ViewAttr.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

// Shared by all charts; LayoutLines reads it on each layout, so a change shows only once the chart
// is laid out again.
TrendAverageSettings TrendAverage;

namespace {

constexpr const char8_t* kNoMemory = u8"内存不足，图形无法显示。";

void NoMemory(const char8_t* text = kNoMemory) { ShowBox(nullptr, GbkLiteral(text), u8"错误", MB_ICONERROR); }

// Gives null for an invalid instrument or a market index outside the table, so callers test the
// pointer instead of the index.
TMarketData* MarketOf(STKPTR p) { return p.IsValid() && p.market < MarketCount ? Markets[p.market] : nullptr; }

// Zero means the instrument has no entry; callers test for it before they divide.
uint32_t DivisorOf(STKPTR p)
{
    const NameTableEntry* e = InstrumentEntry(p);
    return e ? e->priceDivisor : 0;
}

int Height(const RECT& r) { return r.bottom - r.top; }
int Width(const RECT& r) { return r.right - r.left; }

// The trading minutes of the instrument's group, plus one.
int MinutePositions(STKPTR p)
{
    // An instrument without a market has 0 positions, which makes the plain time grid come out
    // empty.
    const TMarketData* m = MarketOf(p);
    return m ? m->PointsPerDay(p.group) + 1 : 0;
}

// Stamps of positions 0..c of a group: a position after a break carries the
// minute that follows the previous session's last position.
int StampOf(const TMarketData& m, int group, int j, int c, int shift)
{
    auto raw = [&](int k) { return m.PointToMinute(static_cast<uint16_t>(k), group) + shift; };
    if (j == 0)
        return raw(0);
    // The last position is compared with raw(c) + 1, so even if raw(c) repeats raw(c - 1) the
    // closing stamp still moves on by one minute.
    const int here = j == c ? raw(c) + 1 : raw(j);
    // Across a break with raw minutes 689 and then 780 this gives min(690, 780) = 690, so the
    // position reads 11:30 and not 13:00. Inside a session both sides agree.
    return std::min(raw(j - 1) + 1, here);
}

// Allocates on first use and keeps the buffer afterwards. The capacity is ignored once a buffer
// exists, so each buffer has to be requested with the same capacity every time.
template <class T>
bool Ensure(T*& buffer, int capacity)
{
    if (buffer)
        return true;
    // The trailing parentheses value-initialise the elements, so a new buffer doesn't start with
    // indeterminate contents; nothrow turns failure into a null pointer that is tested below.
    buffer = new (std::nothrow) T[capacity]();
    return buffer != nullptr;
}

// Resetting the pointer lets Ensure allocate again later and makes a second Free harmless.
template <class T>
void Free(T*& buffer)
{
    delete[] buffer;
    buffer = nullptr;
}

}  // namespace

const NameTableEntry* InstrumentEntry(STKPTR p) { return p.IsValid() ? GetCodeRecord(p) : nullptr; }

// Raw price units per smallest displayed step: the divisor's power of ten less the decimals shown.
// Divisor 1000 with 2 decimals gives digits = 3 and a step of 10, so raw 12340 is shown as 1234
// steps. Returns 0 without an entry, which is why the layout code raises the result to at least 1
// before dividing.
int32_t GetDisplayStep(STKPTR instrument)
{
    const NameTableEntry* e = InstrumentEntry(instrument);
    if (!e)
        return 0;
    int digits = 0;
    for (uint32_t d = e->priceDivisor; d / 10 >= 1; d /= 10)
        ++digits;
    int32_t step = 1;
    for (int i = 0; i < digits - e->decimals; ++i)
        step *= 10;
    return step;
}

int32_t GetDisplayStep(const VIEW_ATTR_15& attr) { return GetDisplayStep(attr.Instrument); }

// Turns running totals of volume and amount into per-minute figures and leaves the other fields as
// copied. The two buffers must not overlap, because they are copied with memcpy.
int ToPerMinuteDeltas(const TrendPoint* points, int n, TrendPoint* out)
{
    if (n < 1 || !points || !out)
        return 0;
    std::memcpy(out, points, sizeof(TrendPoint) * n);
    // Runs backwards so that out[i - 1] still holds its running total when it is subtracted.
    // Totals 100, 250, 240 become 100, 150, 0; a total that falls is held at zero instead of
    // giving a negative minute.
    for (int i = n - 1; i >= 1; --i) {
        out[i].volume = std::max(0.0, out[i].volume - out[i - 1].volume);
        out[i].amount = std::max(0.0, out[i].amount - out[i - 1].amount);
    }
    return n;
}

namespace {
// Orders by hour first and minute second, although the parameters and the TimeKey initialisers put
// the minute first.
bool KeyLess(const TimeKey& k, uint32_t minute, uint32_t hour)
{
    return k.hour < hour || (k.hour == hour && k.minute < minute);
}
}  // namespace

// Exact lookup on top of FindTimeKeySlot: the slot counts as a hit only if its key equals the one
// asked for, otherwise -1.
int FindTimeKey(const TimeKey* keys, int n, uint32_t minute, uint32_t hour)
{
    if (n <= 0 || !keys)
        return -1;
    const int at = FindTimeKeySlot(keys, n, minute, hour);
    return at < n && keys[at].minute == minute && keys[at].hour == hour ? at : -1;
}

// Binary search for the first key not less than the given time; returns n when all keys are
// earlier. The keys must be in ascending order. For a missing key the result is the place where
// InsertKey has to put it.
int FindTimeKeySlot(const TimeKey* keys, int n, uint32_t minute, uint32_t hour)
{
    int lo = 0, hi = n;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (KeyLess(keys[mid], minute, hour))
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// --- construction and loading ----------------------------------------------

_TickData::_TickData() = default;

_TickData::~_TickData()
{
    Free(points_);
    for (int s = 0; s < kTrendMaxOverlays; ++s) {
        Free(overlayPoints_[s]);
        Free(overlayPlot_[s]);
    }
    Free(keys_);
    Free(plot_);
    Free(volumeBars_);
    Free(average_);
    Free(breadth_);
    Free(openInterestLine_);
}

// Reports a failed allocation to the user itself, so callers only have to pass the failure on.
// Point buffers share one capacity, as Ensure requires.
bool _TickData::EnsurePoints(TrendPoint*& buffer)
{
    if (Ensure(buffer, kTrendMaxPoints))
        return true;
    NoMemory();
    return false;
}

bool _TickData::EnsurePlot(TrendPlotPoint*& buffer, int capacity, const char8_t* text)
{
    if (Ensure(buffer, capacity))
        return true;
    NoMemory(text);
    return false;
}

// Stores the main instrument's points as per-minute deltas. Null or empty input still succeeds:
// the count becomes 0 and the previous instrument stays set.
bool _TickData::LoadMain(const TrendPoint* points, int n, const VIEW_ATTR_15& attr)
{
    pointCount_ = 0;
    if (!EnsurePoints(points_))
        return false;
    if (points && n > 0) {
        // Points beyond kTrendMaxPoints are dropped, since that is the size of the buffer.
        pointCount_ = ToPerMinuteDeltas(points, std::min(n, kTrendMaxPoints), points_);
        instrument = attr.Instrument;
    }
    return true;
}

// The overlay counterpart of LoadMain. Empty input clears the slot's point count but leaves the
// number of overlays and the slot's instrument as they were.
bool _TickData::LoadOverlay(const TrendPoint* points, int n, STKPTR overlay, int slot)
{
    if (!InSlot(slot))
        return false;
    overlayPointCount_[slot] = 0;
    if (!EnsurePoints(overlayPoints_[slot]))
        return false;
    if (points && n > 0) {
        overlayPointCount_[slot] = ToPerMinuteDeltas(points, std::min(n, kTrendMaxPoints), overlayPoints_[slot]);
        hasOverlays = 1;
        // The count follows the slot loaded last, so slots are to be filled in ascending order:
        // loading slot 0 after slot 1 would bring the count back to 1 and leave slot 1 out of the
        // layout.
        overlayCount_ = slot + 1;
        overlayInstruments[slot] = overlay;
    }
    return true;
}

// Unlike LoadMain this copies the points unchanged, without forming deltas. It also takes over the
// instrument even when there are no points, empties the overlays' point counts and makes all point
// buffers available.
bool _TickData::SetPoints(const TrendPoint* points, int n, const VIEW_ATTR_15& attr)
{
    instrument = attr.Instrument;
    if (const NameTableEntry* e = InstrumentEntry(instrument)) {
        decimals_ = e->decimals;
        divisor_ = e->priceDivisor;
    }
    minuteCount_ = MinutePositions(instrument);
    pointCount_ = 0;
    if (!EnsurePoints(points_))
        return false;
    for (int s = 0; s < kTrendMaxOverlays; ++s) {
        overlayPointCount_[s] = 0;
        if (!EnsurePoints(overlayPoints_[s]))
            return false;
    }
    if (points && n > 0) {
        pointCount_ = std::min(n, kTrendMaxPoints);
        std::memcpy(points_, points, sizeof(TrendPoint) * pointCount_);
    }
    return true;
}

// The count can never exceed the buffer, and stays 0 while no buffer exists, so loops up to
// pointCount_ don't touch a null pointer.
void _TickData::SetPointCount(int n) { pointCount_ = std::clamp(n, 0, points_ ? kTrendMaxPoints : 0); }

void _TickData::SetOverlayPointCount(int slot, int n)
{
    if (InSlot(slot))
        overlayPointCount_[slot] = std::clamp(n, 0, overlayPoints_[slot] ? kTrendMaxPoints : 0);
}

// Reports 0 until a layout has created the slot's plot buffer, so a caller never gets a count
// without points to go with it.
int _TickData::GetOverlayPointCount(int slot) const
{
    if (!InSlot(slot) || slot >= overlayCount_ || !overlayPlot_[slot])
        return 0;
    return overlayPointCount_[slot];
}

const TrendPlotPoint* _TickData::GetOverlayPlotPoints(int slot) const
{
    return InSlot(slot) && slot < overlayCount_ ? overlayPlot_[slot] : nullptr;
}

// --- extremes ------------------------------------------------------------------

void _TickData::SetMargins(int leftAxis, int rightAxis, int titleBand, int timeLabelWidth, int timeBand)
{
    leftAxis_ = leftAxis;
    rightAxis_ = rightAxis;
    titleBand_ = titleBand;
    timeLabelWidth_ = timeLabelWidth;
    timeBand_ = timeBand;
}

void _TickData::SetChartRect(const RECT& rect) { chart_ = rect; }

// Fills zeros from the next later point. Working backwards lets one value spread over a whole run:
// 0, 0, 500, 0 becomes 500, 500, 500, 0. Zeros at the end have nothing after them and remain.
void _TickData::FillOpenInterestGaps()
{
    for (int i = pointCount_ - 2; i >= 0; --i)
        if (points_[i].openInterest == 0)
            points_[i].openInterest = points_[i + 1].openInterest;
}

namespace {

// The extreme price of a day's points, with the reference moved by each
// point's unweighted change (which keeps the reference inside the range).
template <class Better>
double ExtremeOf(const TrendPoint* p, int n, int32_t reference, Better better)
{
    // Needs at least one point; DayExtreme returns before calling this when the count is 0.
    double v = p[0].price;
    for (int i = 1; i < n; ++i) {
        v = better(v, static_cast<double>(p[i].price));
        // secondValue counts hundredths of a percent, so with a reference of 10000 a value of 100
        // stands for about 10100. A zero reference switches this part off.
        if (reference != 0)
            v = better(v, std::trunc(reference * (1 + p[i].secondValue * 0.0001)));
    }
    return v;
}

}  // namespace

namespace {

// The day's highest (or lowest) price in the main instrument's raw units; the
// overlays' extremes count in their own divisors.
template <class Better>
int32_t DayExtreme(const TrendPoint* points, int count, int32_t reference, STKPTR instrument, bool overlaid, int slots,
                   const STKPTR* overlays, const TrendPoint* const* overlayPoints, const int* overlayCounts, Better better)
{
    if (count <= 0)
        return 0;
    const uint32_t d = DivisorOf(instrument);
    const double v = ExtremeOf(points, count, reference, better);
    // Without a divisor the prices can't be brought to a common scale, so the raw extreme is
    // returned and overlays are left out.
    if (d == 0)
        return static_cast<int32_t>(v);
    // The comparison is made in real prices. With divisor 100 a main high of 1250 is 12.50; an
    // overlay high of 13000 with divisor 1000 is 13.00, wins, and goes back to the main units as
    // 1300.
    double m = v / d;
    for (int s = 0; overlaid && s < slots && s < kTrendMaxOverlays; ++s) {
        const uint32_t sd = DivisorOf(overlays[s]);
        // Overlays without points or without a divisor are skipped; the first would read a point
        // that isn't there, the second would divide by zero.
        if (overlayCounts[s] <= 0 || sd == 0)
            continue;
        double extreme = overlayPoints[s][0].price;
        for (int i = 1; i < overlayCounts[s]; ++i)
            extreme = better(extreme, static_cast<double>(overlayPoints[s][i].price));
        m = better(m, extreme / sd);
    }
    return static_cast<int32_t>(std::trunc(d * m));
}

}  // namespace

int32_t _TickData::GetMaxPrice(int32_t reference) const
{
    return DayExtreme(points_, pointCount_, reference, instrument, hasOverlays != 0, overlayCount_, overlayInstruments,
                      overlayPoints_, overlayPointCount_, [](double a, double b) { return std::max(a, b); });
}

int32_t _TickData::GetMinPrice(int32_t reference) const
{
    return DayExtreme(points_, pointCount_, reference, instrument, hasOverlays != 0, overlayCount_, overlayInstruments,
                      overlayPoints_, overlayPointCount_, [](double a, double b) { return std::min(a, b); });
}

double _TickData::GetMaxVolume() const
{
    double v = 0;
    for (int i = 0; i < pointCount_; ++i)
        v = std::max(v, static_cast<double>(points_[i].volume)); // a copy: the field is packed
    return v;
}

uint32_t _TickData::GetMaxOpenInterest() const
{
    uint32_t v = 0;
    for (int i = 0; i < pointCount_; ++i)
        v = std::max(v, static_cast<uint32_t>(points_[i].openInterest));
    return v;
}

// Starts from the first point, as starting from 0 would always yield 0. Zero readings count too,
// so a gap pulls the minimum down to 0 unless FillOpenInterestGaps has run first.
uint32_t _TickData::GetMinOpenInterest() const
{
    if (pointCount_ <= 0)
        return 0;
    uint32_t v = static_cast<uint32_t>(points_[0].openInterest);
    for (int i = 1; i < pointCount_; ++i)
        v = std::min(v, static_cast<uint32_t>(points_[i].openInterest));
    return v;
}

// --- the merged time axis ------------------------------------------------------

int _TickData::FindIndexOverlay(const VIEW_ATTR_15& attr) const
{
    const STKPTR p = attr.Instrument;
    if (!p.IsValid() || p.group != 0)
        return -1;
    const uint16_t id = GetMarketId(p.market);
    if (id != 2300 && id != 21004)
        return -1;
    const uint8_t index = FindMarketIndex(1000);
    const NameTableEntry* csi = index == 255 ? nullptr : FindCodeInMarket("000300", index);
    if (!csi)
        return -1;
    // Market and index are compared and the group is not, so the overlay matches whichever group
    // it was loaded with.
    for (int s = 0; s < overlayCount_ && s < kTrendMaxOverlays; ++s)
        if (overlayInstruments[s].market == index && overlayInstruments[s].index == csi->index)
            return s;
    return -1;
}

// Adds one time to the sorted key list and keeps it free of duplicates; a time already present
// counts as success. False means the list has reached kTrendMaxPoints, recorded in axisOverflow_,
// or that memory ran out.
bool _TickData::InsertKey(uint32_t minute, uint32_t hour)
{
    const int at = FindTimeKeySlot(keys_, keyCount_, minute, hour);
    if (at > kTrendMaxPoints - 1 || keyCount_ > kTrendMaxPoints - 1) {
        axisOverflow_ = true;
        return false;
    }
    if (at < keyCount_ && keys_[at].minute == minute && keys_[at].hour == hour)
        return true;
    if (keyCount_ == keyCapacity_) {
        // Doubling keeps the number of copies low while overlay times are merged; the floor of 16
        // lets the list grow from an empty buffer.
        const int grown = std::max(2 * keyCapacity_, 16);
        auto* bigger = new (std::nothrow) TimeKey[grown]();
        if (!bigger) {
            // After a failed allocation the whole axis is discarded, and count and capacity go to
            // 0 together with the pointer so the three still agree.
            keyCount_ = 0;
            keyCapacity_ = 0;
            Free(keys_);
            NoMemory(u8"内存不足，图形无法显示。  ");
            return false;
        }
        if (keyCount_)
            std::memcpy(bigger, keys_, sizeof(TimeKey) * keyCount_);
        delete[] keys_;
        keys_ = bigger;
        keyCapacity_ = grown;
    }
    // Source and target overlap, so memmove is required. Inserting 9:31 between 9:30 and 9:32
    // moves one key up; appending moves none.
    std::memmove(keys_ + at + 1, keys_ + at, sizeof(TimeKey) * (keyCount_ - at));
    keys_[at] = TimeKey{minute, hour};
    ++keyCount_;
    return true;
}

// Builds one time axis for the main instrument and its overlays, and stamps each plot point with
// its hour and minute. LayoutPriceArea later looks these stamps up to find the x position, so the
// plot buffers must already exist and must not be cleared in between.
bool _TickData::BuildTimeKeys(STKPTR main)
{
    TMarketData* mm = MarketOf(main);
    if (!mm)
        return false;
    bool night = mm->HasNightSession();
    nightFromOverlay = 0;
    if (!night)
        for (int s = 0; s < overlayCount_ && s < kTrendMaxOverlays; ++s)
            if (TMarketData* om = MarketOf(overlayInstruments[s]); om && om->HasNightSession()) {
                night = true;
                nightFromOverlay = -1;
                break;
            }
    // As soon as one market has a night session, markets without one are moved on by a whole day,
    // so that their daytime falls after the night trading. Hours above 23 are therefore normal in
    // the keys.
    auto shiftOf = [&](const TMarketData& m) { return night && !m.HasNightSession() ? kMinutesPerDay : 0; };

    const int c = mm->PointsPerDay(main.group);
    // The buffer is reused only when its size fits the main instrument exactly; one that InsertKey
    // has enlarged is replaced here by one of the basic size.
    if (keyCapacity_ != c + 1) {
        Free(keys_);
        keys_ = new (std::nothrow) TimeKey[c + 1]();
        if (!keys_) {
            keyCapacity_ = keyCount_ = 0;
            NoMemory();
            return false;
        }
        keyCapacity_ = c + 1;
    } else {
        std::memset(keys_, 0, sizeof(TimeKey) * keyCapacity_);
    }
    keyCount_ = 0;
    const int mainShift = shiftOf(*mm);
    for (int j = 0; j <= c; ++j) {
        const int stamp = StampOf(*mm, main.group, j, c, mainShift);
        // The main keys are written straight into the buffer without a search. This relies on the
        // stamps rising from position to position, as the binary search needs sorted keys.
        keys_[keyCount_++] = TimeKey{static_cast<uint32_t>(stamp % 60), static_cast<uint32_t>(stamp / 60)};
        if (j < pointCount_ && plot_) {
            plot_[j].hour = stamp / 60;
            plot_[j].minute = stamp % 60;
        }
    }
    for (int s = 0; s < overlayCount_ && s < kTrendMaxOverlays; ++s) {
        TMarketData* om = MarketOf(overlayInstruments[s]);
        if (!om || overlayPointCount_[s] <= 0)
            continue;
        const int oc = om->PointsPerDay(overlayInstruments[s].group);
        // Converts overlay times to the main market's clock. With the overlay in zone 9 and the
        // main market in zone 8 the difference is 1, so 9:30 at the overlay becomes 8:30 on the
        // axis. Hours that would fall below 0 are held at 0.
        const int zoneHours = om->info.timeZone - mm->info.timeZone;
        for (int j = 0; j <= oc; ++j) {
            const int stamp = StampOf(*om, overlayInstruments[s].group, j, oc, shiftOf(*om));
            const int hour = std::max(0, stamp / 60 - zoneHours);
            const int minute = stamp % 60;
            if (j < overlayPointCount_[s] && overlayPlot_[s]) {
                overlayPlot_[s][j].hour = hour;
                overlayPlot_[s][j].minute = minute;
            }
            // Times shared with the main instrument add nothing; the others widen the axis, so
            // minuteCount_ can end up above the main instrument's own number of positions.
            if (!InsertKey(static_cast<uint32_t>(minute), static_cast<uint32_t>(hour)))
                return false;
        }
    }
    minuteCount_ = keyCount_;
    return true;
}

// --- layout --------------------------------------------------------------------

void _TickData::ClearDerived()
{
    std::memset(priceRows_, 0, sizeof priceRows_);
    std::memset(volumeRows_, 0, sizeof volumeRows_);
    std::memset(timeGrid_, 0, sizeof timeGrid_);
    std::memset(timeLabels_, 0, sizeof timeLabels_);
    // Only what the last layout wrote: a layout must cost what the day holds.
    const int used = std::min(derivedUsed_, kTrendPlotCapacity);
    auto clear = [](TrendPlotPoint* b, int n) {
        if (b && n > 0)
            std::memset(b, 0, sizeof(TrendPlotPoint) * n);
    };
    clear(plot_, used);
    for (auto* b : overlayPlot_)
        clear(b, used);
    clear(volumeBars_, used);
    clear(average_, used);
    // One element more than the others, because breadth_ keeps an extra leading point and stores
    // point q at q + 1.
    clear(breadth_, std::min(used + 1, kTrendPlotCapacity + 1));
    clear(openInterestLine_, used);
    // Remembers the largest count of this layout as the extent the next call has to clear.
    derivedUsed_ = pointCount_;
    for (int n : overlayPointCount_)
        derivedUsed_ = std::max(derivedUsed_, n);
}

// Returns whether the price area could be laid out; the volume area is handled in either case.
// titleBand_ and timeBand_ may be set to 0 here when space is short, so the margins have to be set
// again before a later layout that should use the full bands.
bool _TickData::Layout(const VIEW_ATTR_15& attr, float newShare, int halfRows)
{
    share = newShare;
    axisOverflow_ = false;
    if (points_)
        std::snprintf(dateText_, sizeof dateText_, "%02d/%02d", date.month % 100, date.day % 100);
    ClearDerived();
    priceRowCount_ = volumeRowCount_ = timeGridCount_ = timeLabelCount_ = 0;

    const int t = titleBand_, b = timeBand_;
    const int chartHeight = Height(chart_);
    // Only the height left after two title bands and the time band is shared out; the price area
    // then gets its two title bands on top. Height 500, bands of 20 and a share of 0.6 give 440 *
    // 0.6 + 40 = 304, leaving 196 for the volume area.
    priceArea_ = RECT{chart_.left, chart_.top, chart_.right,
                      static_cast<LONG>(std::trunc(chart_.top + (chartHeight - 2 * t - b) * share + 2 * t))};
    volumeArea_ = RECT{chart_.left, priceArea_.bottom, chart_.right, chart_.bottom};

    // Above this share the price area takes nearly everything, so the tests for room are skipped.
    if (share > 0.9f) {
        const bool ok = LayoutPriceArea(attr, halfRows);
        LayoutVolumeArea(attr);
        return ok;
    }
    const bool priceRoom = Height(priceArea_) > 2 * t + 1;
    if (priceRoom && Height(volumeArea_) > t + b + 1) {
        const bool ok = LayoutPriceArea(attr, halfRows);
        LayoutVolumeArea(attr);
        return ok;
    }
    bool ok;
    if (priceRoom) {
        // Too little room for the volume area: it takes what it needs from below.
        volumeArea_ = RECT{chart_.left, 0, chart_.right, chart_.bottom};
        // With both bands at 20, the roomier case reserves 61 pixels at the bottom for the volume
        // area; the tighter one reserves 41 and gives up the time labels.
        if (Height(priceArea_) > 4 * t + 1) {
            volumeArea_.top = chart_.bottom - b - 2 * t - 1;
        } else {
            volumeArea_.top = chart_.bottom - t - b - 1;
            timeBand_ = 0;
        }
        priceArea_.bottom = volumeArea_.top;
        if (Height(priceArea_) <= 2 * t + 1)
            titleBand_ = 0;
        ok = LayoutPriceArea(attr, halfRows);
        // Measured against the bands the chart asked for: a volume area that
        // small shows bars only, as its hidden legend says.
        if (Height(volumeArea_) <= t + b + 1)
            titleBand_ = 0;
        LayoutVolumeArea(attr);
    } else {
        priceArea_ = RECT{chart_.left, chart_.top, chart_.right, priceArea_.bottom};
        if (Height(volumeArea_) > 3 * t + b + 1)
            priceArea_.bottom = 3 * t + 1;
        volumeArea_.top = priceArea_.bottom;
        if (Height(priceArea_) <= 2 * t + 1)
            titleBand_ = 0;
        if (Height(volumeArea_) <= t + b + 1)
            timeBand_ = 0;
        ok = LayoutPriceArea(attr, halfRows);
        // Both layout methods read titleBand_, so it is set for each area just before the call: it
        // may have been 0 for the price area while the volume area still has room for its title.
        if (Height(volumeArea_) > t + b + 1)
            titleBand_ = t;
        LayoutVolumeArea(attr);
    }
    // Must follow the layout calls, since they place the captions; negative coordinates then move
    // those of an area that is too small out of view.
    if (Height(priceArea_) <= 2 * t + 1) {
        captions_[0].x = captions_[0].y = -16;
        captions_[1].x = captions_[1].y = -16;
    }
    if (Height(volumeArea_) <= t + b + 1)
        captions_[2].x = captions_[2].y = -16;
    return ok;
}

// Spreads n positions over n - 1 equal gaps between the two axes: index 120 of 241 over 480 pixels
// lies 240 pixels in. A single position sits at the left edge. With limit set, the last position
// stays one pixel inside the right axis.
int _TickData::PlotX(int xIndex, int n, bool limit) const
{
    const int w = Width(priceArea_) - leftAxis_ - rightAxis_;
    int x = priceArea_.left + leftAxis_;
    if (n > 1)
        x += static_cast<int>(std::trunc(static_cast<double>(xIndex) * w / (n - 1)));
    if (limit && x >= priceArea_.right - rightAxis_)
        x = priceArea_.right - rightAxis_ - 1;
    return x;
}

// Adds a vertical line and its label at the same index of two arrays, so both counters move
// together. Lines beyond kTrendMaxTimeLines are dropped silently.
void _TickData::AddTimeLine(const VIEW_ATTR_15& attr, int xIndex, int n, int hour, int minute, bool first)
{
    if (timeGridCount_ >= kTrendMaxTimeLines)
        return;
    TimeGridLine& line = timeGrid_[timeGridCount_];
    line.x1 = line.x2 = PlotX(xIndex, n, false);
    line.yTop = priceArea_.top + 2 * titleBand_;
    if (first && (dayPosition == 1 || dayPosition == 2))
        line.yTop = priceArea_.top + titleBand_;
    line.yBottom = priceArea_.bottom;
    // The time as hundredths of an hour, so 9:30 becomes 950.
    line.timeValue = hour * 100 + minute * 100 / 60;
    TimeLabel& label = timeLabels_[timeGridCount_];
    label.x = line.x1 - timeLabelWidth_ / 2;
    label.y = volumeArea_.bottom - timeBand_ + 2;
    label.minute = minute;
    // Times past midnight on the merged axis carry hours of 24 and more; they are brought back to
    // clock hours before conversion to the reference time zone.
    const int shownHour = CReferMgr::Instance().MarketToReferHour(attr.Instrument.market, hour > 23 ? hour - 24 : hour);
    // The double remainder keeps the hour non-negative and within two digits whatever the
    // conversion returns.
    std::snprintf(label.text, sizeof label.text, "%02d:%02d", ((shownHour % 100) + 100) % 100, minute % 60);
    ++timeGridCount_;
    ++timeLabelCount_;
}

// Time grid for a chart without overlays, where a point's position is simply its index. It also
// stamps the plot points, which BuildTimeKeys does when there are overlays.
void _TickData::LayoutPlainTimeGrid(const VIEW_ATTR_15& attr, int n)
{
    const TMarketData* m = MarketOf(attr.Instrument);
    if (!m || n <= 0)
        return;
    const int group = attr.Instrument.group;
    int running = m->PointToMinute(0, group);
    int xIndex = 0;
    for (int j = 0; j < n; ++j) {
        const int minute = m->PointToMinute(static_cast<uint16_t>(j), group);
        if (j < pointCount_ && plot_) {
            // Same rule as StampOf, with running holding the previous position's raw minute: after
            // a break the stamp is one past the old session's end.
            const int stamp = j == n - 1 ? std::min(running + 1, minute + 1) : std::min(running + 1, minute);
            plot_[j].hour = stamp / 60;
            plot_[j].minute = stamp % 60;
            running = minute;
        }
        // A line marks the end of its minute: raw minute 599 at position 29 is labelled 10:00 and
        // drawn at position 30. Position n - 2 isn't advanced, so it doesn't claim the label that
        // position n - 1 draws.
        const int labelMinute = minute + (j != 0 && j != n - 2 ? 1 : 0);
        if (j > 0 && j < n - 2)
            xIndex = j + 1;
        else if (j == n - 1)
            xIndex = n - 1;
        if (labelMinute % 30 == 0 || j == 0 || j == n - 1)
            AddTimeLine(attr, xIndex, n, labelMinute / 60, labelMinute % 60, timeGridCount_ == 0);
    }
}

// Finds the smallest step between shown labels that leaves at least the label width plus 5 pixels,
// starting over with a larger step at the first pair that is too close. Labels at 0, 30, 60, 90,
// 120 with width 40 need 45, so the step becomes 2 and labels 0, 2 and 4 stay.
void _TickData::SpaceTimeLabels()
{
    const int count = timeLabelCount_;
    int s = 1;
    for (int k = 1; k < count;) {
        if (timeLabels_[k].x - timeLabels_[k - s].x < timeLabelWidth_ + 5) {
            ++s;
            k = s;
        } else {
            k += s;
        }
    }
    // Favours labels that share the first one's minute: for 9:30, 10:00, 10:30 and so on, a step
    // of 3 would mix half and full hours, so it becomes 4.
    if (s > 1 && s < count && timeLabels_[s].minute != timeLabels_[0].minute)
        ++s;
    for (int k = 0; k < count; ++k)
        timeLabels_[k].shown = k % s == 0;
}

// Computes rows, time grid and plot points in that order: PriceToY interpolates between the
// finished rows, and the overlay lookup needs the finished time keys. Prices are counted in
// display steps of S raw units throughout.
bool _TickData::LayoutPriceArea(const VIEW_ATTR_15& attr, int halfRows)
{
    const NameTableEntry* e = InstrumentEntry(attr.Instrument);
    if (!e || e->priceDivisor == 0)
        return false;
    decimals_ = std::clamp<int>(e->decimals, 0, 8);
    divisor_ = e->priceDivisor;
    const double D = divisor_;
    const int32_t S = std::max<int32_t>(1, GetDisplayStep(attr));
    const int32_t R = referencePrice, H = priceHigh, L = priceLow, K = rowStep;
    const RECT& P = priceArea_;
    const int a = leftAxis_, r = rightAxis_, t = titleBand_;

    // The plot buffers come first because the code that writes time stamps skips a buffer that
    // doesn't exist yet.
    if (!EnsurePlot(plot_, kTrendPlotCapacity, kNoMemory))
        return false;
    for (auto*& b : overlayPlot_)
        if (!EnsurePlot(b, kTrendPlotCapacity, kNoMemory))
            return false;
    const bool overlaid = hasOverlays && overlayCount_ > 0;
    int n = MinutePositions(attr.Instrument);
    if (overlaid) {
        if (!BuildTimeKeys(attr.Instrument))
            return false;
        n = minuteCount_;
    } else {
        minuteCount_ = n;
    }

    captions_[0].x = chart_.left + 2;
    captions_[0].y = chart_.top + 2;
    captions_[1].x = P.left + a + 2;
    captions_[1].y = chart_.top + t + 4;
    const int32_t top[4] = {P.left - 1, P.top + t, P.right + 1, P.top + t};
    const int32_t bottom[4] = {P.left - 1, P.bottom, P.right + 1, P.bottom};
    std::memcpy(topRule_, top, sizeof top);
    std::memcpy(bottomRule_, bottom, sizeof bottom);
    boundaryRow_ = share > 0.9f ? -10 : P.bottom;

    // Price rows.
    int rows = 2 * halfRows + 1;
    // Without a requested number, each half gets one row per 60 pixels and at least one. A height
    // of 304 with a title band of 20 leaves 264, so 4 per half and 9 rows in all.
    if (halfRows == 0)
        rows = 2 * std::max(1, (Height(P) - 2 * t) / 60) + 1;
    rows = std::clamp(rows, 1, kTrendMaxRows);
    const int u = rows / 2;
    const int32_t centre = R / S;
    for (int v = 0; v < rows; ++v) {
        GridRow& row = priceRows_[v];
        row.x1 = P.left + a;
        row.x2 = P.right - r;
        // Rows are spread evenly from below the two title bands to the bottom edge; a single row
        // is handled apart to avoid dividing by zero.
        row.y1 = row.y2 = rows == 1 ? P.top : P.top + 2 * t + (Height(P) - 2 * t) * v / (rows - 1);
        double value;
        if (v == u) {
            row.kind = 2;
            value = centre;
        } else if (v > u) {
            row.kind = 3;
            // A non-zero K gives rows a fixed distance in display steps. Otherwise the stretch
            // from the reference to the low is divided evenly over the lower half, and the one to
            // the high over the upper half. With reference 1000, high 1080, S = 1 and u = 4 the
            // upper rows read 1080, 1060, 1040, 1020.
            value = K != 0 ? centre - (v - u) * K : static_cast<double>(R) / S - std::trunc(double(R - L) * (v - u) / u / S);
        } else {
            row.kind = 1;
            value = K != 0 ? centre + (u - v) * K : (R + std::trunc(double(H - R) * (u - v) / u)) / S;
        }
        row.value = static_cast<float>(value);
        row.percent = centre != 0 ? static_cast<float>((value - centre) * 100 / centre) : 0.f;
    }
    priceRowCount_ = rows;
    const bool labelled = !RowsTooClose(priceRows_, rows);
    for (int v = 0; v < rows; ++v)
        priceRows_[v].labelled = labelled;

    // Time grid.
    if (overlaid) {
        // On the merged axis lines fall on full and half hours, and on both ends whatever their
        // time.
        for (int k = 0; k < keyCount_; ++k)
            if (keys_[k].minute == 0 || keys_[k].minute == 30 || k == 0 || k == keyCount_ - 1)
                AddTimeLine(attr, k, n, static_cast<int>(keys_[k].hour), static_cast<int>(keys_[k].minute), k == 0);
    } else {
        LayoutPlainTimeGrid(attr, n);
    }
    SpaceTimeLabels();
    if (timeGridCount_ > 0) {
        timeGrid_[0].x1 -= 1;
        timeGrid_[0].x2 -= 1;
        timeLabels_[0].x -= 1;
        if (dayPosition == 1 || dayPosition == 3)
            timeGrid_[timeGridCount_ - 1].yTop = P.top + t;
    }

    // Main plot points.
    for (int q = 0; q < pointCount_ && q < kTrendPlotCapacity; ++q) {
        const TrendPoint& pt = points_[q];
        TrendPlotPoint& pp = plot_[q];
        int xIndex = q;
        if (overlaid)
            xIndex = FindTimeKey(keys_, keyCount_, static_cast<uint32_t>(pp.minute), static_cast<uint32_t>(pp.hour));
        // A time not found gives -1, which is drawn at the left edge instead of left of the axis.
        pp.x = PlotX(std::max(0, xIndex), n, true);
        // Rounds to the nearest display step in whole numbers: with S = 10, raw 12345 becomes (5 +
        // 12345) / 10 = 1235, the scale the row values use.
        pp.y = PriceToY(static_cast<double>((S * 5 / 10 + static_cast<int64_t>(pt.price)) / S));
        pp.value = static_cast<float>(pt.price / D);
        pp.rawPrice = pt.price;
        pp.volume = pt.volume;
        pp.openInterest = static_cast<uint32_t>(pt.openInterest);
        pp.amount = pt.amount;
    }
    // Overlays share the main price axis, converted to its units.
    for (int s = 0; overlaid && s < overlayCount_ && s < kTrendMaxOverlays; ++s) {
        const uint32_t sd = DivisorOf(overlayInstruments[s]);
        if (sd == 0 || overlayPointCount_[s] <= 0)
            continue;
        for (int q = 0; q < overlayPointCount_[s] && q < kTrendPlotCapacity; ++q) {
            const TrendPoint& pt = overlayPoints_[s][q];
            TrendPlotPoint& pp = overlayPlot_[s][q];
            // Goes through the real price: raw 13000 with divisor 1000 becomes 1300 for a main
            // divisor of 100.
            const double inMain = static_cast<double>(pt.price) * D / sd;
            const int xIndex = FindTimeKey(keys_, keyCount_, static_cast<uint32_t>(pp.minute), static_cast<uint32_t>(pp.hour));
            pp.x = PlotX(std::max(0, xIndex), n, true);
            pp.y = PriceToY((inMain + 0.5 * S) / S);
            pp.value = static_cast<float>(static_cast<double>(pt.price) / sd);
            // The product is formed in 64 bits, as price times divisor can exceed 32 bits before
            // the division.
            pp.rawPrice = static_cast<int32_t>(static_cast<int64_t>(pt.price) * divisor_ / sd);
            pp.volume = pt.volume;
            pp.openInterest = static_cast<uint32_t>(pt.openInterest);
            pp.amount = pt.amount;
        }
    }
    return LayoutLines(attr);
}

// Lays out the average and breadth lines in one of three ways: breadth from an index overlay, both
// lines for a main stock index, or a running average price for other instruments. It needs the
// rows and x positions from LayoutPriceArea.
bool _TickData::LayoutLines(const VIEW_ATTR_15& attr)
{
    if (!EnsurePlot(average_, kTrendPlotCapacity, kNoMemory))
        return false;
    if (!EnsurePlot(breadth_, kTrendPlotCapacity + 1, u8"内存不足, 图形无法显示。"))
        return false;
    const STKPTR p = attr.Instrument;
    TMarketData* m = MarketOf(p);
    const NameTableEntry* e = InstrumentEntry(p);
    const MarketGroup* g = m ? m->Group(p.group) : nullptr;
    const int type = g ? g->type : 0;
    // The entry can be used without a test because LayoutPriceArea, the caller, has already
    // returned if it is missing.
    const bool mainIndex = IsMainStockIndex(p.market, e->code);
    const int csi = FindIndexOverlay(attr);
    if (type == 205 || (type == 10 && !mainIndex) || (m && m->IsGroupType211(p.group)) || pointCount_ == 0) {
        // For these instruments the lines are given up altogether, so a null buffer means there is
        // nothing to draw; a later layout allocates them again when needed.
        Free(average_);
        Free(breadth_);
        return true;
    }
    const double D = divisor_;
    const int32_t S = std::max<int32_t>(1, GetDisplayStep(attr));
    const double R = referencePrice, spread = double(priceHigh) - priceLow;
    // Places the difference of the two counts around the reference, scaled to the price range.
    // With reference 3000, a spread of 60 and a difference of 50 the value is 3000 + 0.2 * 50 =
    // 3010.
    auto breadthValue = [&](const TrendPoint& pt) { return R + spread / 300 * (int(pt.counts[0]) - int(pt.counts[1])); };
    const int n = minuteCount_;
    const int limit = priceArea_.right - rightAxis_;
    auto limited = [&](int x) { return x >= limit ? limit - 1 : x; };

    if (!mainIndex && csi != -1) {
        for (int q = 0; q < overlayPointCount_[csi] && q < kTrendPlotCapacity; ++q) {
            const double v = breadthValue(overlayPoints_[csi][q]);
            breadth_[q + 1] = TrendPlotPoint{};
            breadth_[q + 1].x = limited(overlayPlot_[csi][q].x);
            breadth_[q + 1].y = PriceToY(v / S);
            breadth_[q + 1].value = static_cast<float>(v);
        }
        // The leading point sits at the reference, so the breadth line starts from there.
        breadth_[0].y = PriceToY(referencePrice / S);
        return true;
    }
    if (mainIndex) {
        // secondValue is a relative change, so it needs a base price: the previous close, or the
        // stored reference when a past day is shown.
        double base = m ? m->quotes[p.index].prevClose : 0;
        if (historyDay && historyReference != 0)
            base = historyReference;
        for (int q = 0; q < pointCount_ && q < kTrendPlotCapacity; ++q) {
            const double v = (1 + points_[q].secondValue * 0.0001) * base;
            average_[q].x = plot_[q].x;
            average_[q].y = PriceToY(v / S);
            average_[q].value = static_cast<float>(v);
            const double w = breadthValue(points_[q]);
            breadth_[q + 1].x = plot_[q].x;
            breadth_[q + 1].y = PriceToY(w / S);
            breadth_[q + 1].value = static_cast<float>(w);
        }
        breadth_[0].y = PriceToY(referencePrice / S);
        return true;
    }
    const double U = e->multiplier;
    // The sums run on from minute to minute, so each point's average covers the day up to that
    // point. Mode 1 divides amount by volume, mode 2 weights prices by volume, and any other mode
    // takes the plain mean of the prices.
    double sumA = 0, sumV = 0;
    for (int q = 0; q < pointCount_ && q < kTrendPlotCapacity; ++q) {
        const TrendPoint& pt = points_[q];
        double v;
        if (TrendAverage.serverFirst) {
            v = pt.averagePrice;
        } else {
            if (TrendAverage.mode == 1) {
                sumA += pt.amount;
                sumV += pt.volume;
            } else if (TrendAverage.mode == 2) {
                sumA += pt.price * pt.volume * U / D;
                sumV += pt.volume;
            } else {
                sumA += pt.price * U / D;
                sumV += 1;
            }
            // Dividing by the multiplier and applying the divisor returns to raw price units. In
            // mode 2 with D = 100 and U = 10, 3 lots at 1000 and 1 at 1100 give sumA = 410 and
            // sumV = 4, so 100 * 410 / 40 = 1025. While no volume has traded the price itself is
            // used.
            v = sumV * U > 0 ? D * sumA / (sumV * U) : pt.price;
        }
        average_[q].x = limited(plot_[q].x);
        average_[q].y = PriceToY(v / S);
        average_[q].value = static_cast<float>(v);
    }
    (void)n;
    return true;
}

// Decides whether the volume area also gets an open interest scale and line.
bool _TickData::IsFutures(STKPTR p) const
{
    const TMarketData* m = MarketOf(p);
    return m && (m->info.type == 1 || m->info.type == 5) && !m->IsGroupType10_40_120(p.group);
}

// Builds the volume rows, then the bars, then the open interest line. It must follow
// LayoutPriceArea because x positions are taken from plot_; if that buffer is missing, only the
// rows are made.
void _TickData::LayoutVolumeArea(const VIEW_ATTR_15& attr)
{
    const RECT& Q = volumeArea_;
    const RECT& P = priceArea_;
    const int t = titleBand_, b = timeBand_, a = leftAxis_, r = rightAxis_;
    const int h = Height(Q) - t - b;
    if (h <= 0) {
        // With no rows, YToVolume answers -1 and OpenInterestToY answers 0.
        volumeRowCount_ = 0;
        return;
    }
    captions_[2].x = P.left + a + 2;
    captions_[2].y = Q.top + 4;
    const int count = std::min(2 * std::max(1, h / 60) + 1, kTrendMaxRows);
    const int k = count - 1;
    const double V = volumeTop;
    const bool futures = IsFutures(attr.Instrument);
    // The row at which the open interest scale reaches its low: the bottom row if the property bit
    // is set, otherwise the middle one. Rows below it keep the 0 left by ClearDerived.
    const int l = (attr.Property & 0x2000) ? k : k / 2;
    for (int i = 0; i <= k; ++i) {
        GridRow& row = volumeRows_[i];
        row.x1 = Q.left + a;
        row.x2 = P.right - r;
        if (i == k) {
            row.x1 = P.left;
            row.x2 = P.right;
        }
        row.y1 = row.y2 = Q.top + t + h * i / k;
        row.percent = static_cast<float>(100 - 100.0 / k * i);
        // Without a volume top the rows simply count down to 0, so the scale still falls from top
        // to bottom.
        row.value = static_cast<float>(V != 0 ? V - V / k * i : k - i);
        if (futures && i <= l && l > 0)
            row.openInterest = openInterestLow +
                               static_cast<uint32_t>(uint64_t(openInterestHigh - openInterestLow) * (l - i) / l);
    }
    volumeRowCount_ = count;
    const bool labelled = !RowsTooClose(volumeRows_, count);
    for (int i = 0; i < count; ++i)
        volumeRows_[i].labelled = labelled;

    if (!points_ || !plot_)
        return;
    if (!EnsurePlot(volumeBars_, kTrendPlotCapacity, kNoMemory))
        return;
    // The tallest bar stays 2 pixels short of the full height: V = 1000 and h = 102 give 0.1
    // pixels per unit, so 100 pixels at most. With no volume top or hardly any height the bars lie
    // flat on the base line.
    const double f = V == 0 || h < 3 ? 0 : (h - 2) / V;
    for (int q = 0; q < pointCount_ && q < kTrendPlotCapacity; ++q) {
        volumeBars_[q].x = plot_[q].x;
        volumeBars_[q].y = static_cast<int32_t>(std::trunc(Q.bottom - b - points_[q].volume * f));
    }
    if (!futures || !EnsurePlot(openInterestLine_, kTrendPlotCapacity, kNoMemory))
        return;
    for (int q = 0; q < pointCount_ && q < kTrendPlotCapacity; ++q) {
        int x = plot_[q].x;
        if (x >= Q.right - r)
            x = Q.right - r - 1;
        openInterestLine_[q].x = x;
        openInterestLine_[q].y = OpenInterestToY(static_cast<uint32_t>(points_[q].openInterest));
    }
}

RECT _TickData::GetVolumeRect() const
{
    RECT r = volumeArea_;
    r.bottom -= timeBand_;
    return r;
}

// Both values are -1 when the price share is above 0.9, which tells the caller that there is no
// volume band.
void _TickData::GetVolumeBand(int& top, int& bottom) const
{
    if (share > 0.9f) {
        top = bottom = -1;
        return;
    }
    top = volumeArea_.top + titleBand_;
    bottom = volumeArea_.bottom - timeBand_;
}

// --- conversions -----------------------------------------------------------------

int _TickData::PriceToY(double x) const
{
    const int n = priceRowCount_;
    if (n <= 0)
        return 0;
    for (int i = 0; i + 1 < n; ++i) {
        const double hi = priceRows_[i].value, lo = priceRows_[i + 1].value;
        if (!(hi >= x && x >= lo))
            continue;
        const int yi = priceRows_[i].y1, yn = priceRows_[i + 1].y1;
        int e = hi == lo ? 0 : static_cast<int>(std::trunc((yn - yi) * (x - lo) / (hi - lo)));
        // Keeps the curve off the frame: a price on the top row is drawn one pixel below it, and
        // one that would touch the bottom row two pixels above it.
        if (i == 0 && e == yn - yi)
            --e;
        if (i + 1 == n - 1 && e == 0)
            e = 2;
        return yn - e;
    }
    // Prices outside the rows are held at the same inset positions, so they stay inside the grid.
    if (x > priceRows_[0].value)
        return priceRows_[0].y1 + 1;
    return priceRows_[n - 1].y1 - 2;
}

// Only the first gap is measured, which is enough because the rows are evenly spaced; below 18
// pixels the row labels are dropped.
bool RowsTooClose(const GridRow* rows, int count) { return count > 1 && rows[1].y1 - rows[0].y1 < 18; }

// The way back from a pixel to a value, for price and volume rows alike; -1 if y lies outside the
// rows. Whole-number division makes it approximate: with 1080 at y 40 and 1060 at y 73, y 57 gives
// 1060 + 16 * 20 / 33 = 1069.
int GridValueAtRow(const GridRow* rows, int n, int y)
{
    for (int i = 0; i + 1 < n; ++i) {
        const int yi = rows[i].y1, yn = rows[i + 1].y1;
        if (yi <= y && y <= yn) {
            const int64_t lower = static_cast<int64_t>(rows[i + 1].value);
            // Two rows on the same pixel would lead to a division by zero, so the lower row's
            // value is returned.
            if (yn == yi)
                return static_cast<int>(lower);
            const int64_t span = static_cast<int64_t>(std::trunc(rows[i].value - rows[i + 1].value));
            return static_cast<int>(lower + (yn - y) * span / (yn - yi));
        }
    }
    return -1;
}


int _TickData::YToPrice(int y) const { return GridValueAtRow(priceRows_, priceRowCount_, y); }

int _TickData::YToVolume(int y) const { return GridValueAtRow(volumeRows_, volumeRowCount_, y); }

// Like PriceToY but on the rows' open interest, in unsigned arithmetic and without the inset at
// the bottom. A value that no pair of rows encloses gets the last row's position.
int GridOpenInterestToY(const GridRow* rows, int n, uint32_t x)
{
    if (n <= 0)
        return 0;
    for (int i = 0; i + 1 < n; ++i) {
        const uint32_t hi = rows[i].openInterest, lo = rows[i + 1].openInterest;
        if (!(hi >= x && x >= lo))
            continue;
        const int yi = rows[i].y1, yn = rows[i + 1].y1;
        // x is at least lo here, so the unsigned subtraction can't wrap around; the 64-bit product
        // leaves room for large differences.
        int e = hi == lo ? 0 : static_cast<int>(uint64_t(x - lo) * (yn - yi) / (hi - lo));
        if (i == 0 && e == yn - yi)
            --e;
        return yn - e;
    }
    return rows[n - 1].y1;
}

int _TickData::OpenInterestToY(uint32_t x) const { return GridOpenInterestToY(volumeRows_, volumeRowCount_, x); }
