// History recall of the trend pane: two to ten trading days side by side or
// one chosen date, loaded from the history trend store.
#include "charts/trend/RendForm.h"

#include "charts/dialogs/DatePickerDlg.h"
#include "controls/FormLayout.h"
#include "formula/OverlappedStock.h"
#include "marketdata/CacheFiles.h"
#include "marketdata/DataAccess.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "pages/FrameServices.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

namespace {

// A broken calendar without trading days cannot hang the view.
constexpr int kMaxCalendarWalk = 366;

// Gives null for an invalid key or a market number outside the table, so the result must be tested
// before use.
TMarketData* MarketOf(STKPTR p) { return p.IsValid() && p.market < MarketCount ? Markets[p.market] : nullptr; }

// Two calendars meet here: the trading test takes the date as a trading day, while the Friday
// night test needs the calendar day it maps to.
bool IsRecallableDay(const TMarketData& m, const CTimeFields& date)
{
    return m.IsTradingDay(date) && !m.IsInFridayNight(TradingDayToCalendarDay(&m, date));
}

// Takes reference prices from the close, else from the settlement.
bool ClosePricedGroup(int type) { return type < 100 || type >= 200 || type == 130; }

// An unknown market or group gives 0, which ClosePricedGroup counts as priced from the close.
int GroupTypeOf(STKPTR p)
{
    const TMarketData* m = MarketOf(p);
    const MarketGroup* g = m ? m->Group(p.group) : nullptr;
    return g ? g->type : 0;
}

}  // namespace

// Moves date in place until it lands on a recallable day. Without stepFirst the given date may
// itself be the answer: direction -1 from a closed Sunday tests Sunday, Saturday, then Friday.
// With stepFirst the given day is left before the first test. On failure date has still been
// moved, so a caller must not take it for the old value.
bool StepToTradingDay(const TMarketData& m, CTimeFields& date, int direction, bool stepFirst)
{
    if (stepFirst)
        direction > 0 ? date.NextDay() : date.PrevDay();
    for (int walked = 0; walked < kMaxCalendarWalk; ++walked) {
        if (IsRecallableDay(m, date))
            return true;
        direction > 0 ? date.NextDay() : date.PrevDay();
    }
    return false;
}

int TRendForm::RequestTag() const { return Serial + 1; } // tag 0 would ask the server nothing

// --- the menu ---------------------------------------------------------------------------

void TRendForm::HistoryRecall(TObject* sender)
{
    // The menu item's tag holds the choice: 0 to 9 stand for one to ten days, 10 for the date
    // picker. Tag 4 therefore asks for five days.
    const auto* item = dynamic_cast<const TMenuItem*>(sender);
    if (!item || (Attr.Flags & TREND_FLAGS_MODE))
        return;
    const int tag = static_cast<int>(item->Tag());
    if (tag == 10) {
        ChooseRecallDate();
        return;
    }
    TMarketData* m = MarketOf(Attr.Instrument);
    if (!m || tag < 0 || tag > 9)
        return;
    const int wanted = tag + 1;
    const int shown = trend.DayCount();
    // With one day wanted and one shown, the sole purpose left is to return from a recalled date
    // to the current trading day.
    if (wanted == 1 && shown == 1) {
        _TickData* day = trend.Day(0);
        if (day->date.SameDate(m->GetTradingDay()))
            return;
        MakeLiveDay(*day);
        RefreshChart(false);
        return;
    }
    if (shown == 0 || wanted == shown)
        return;
    // Days are taken from the front, so the newest stay: going from five to two removes the three
    // oldest.
    if (wanted < shown) {
        for (int i = 0; i < shown - wanted; ++i)
            trend.RemoveFirstDay();
        RefreshChart(false);
        return;
    }
    // A lone recalled date is turned back into the current day first, so the added days count back
    // from today and not from the chosen date.
    if (shown == 1 && trend.Day(0)->historyDay)
        MakeLiveDay(*trend.Day(0));
    // Read before the inserts, because afterwards index 0 belongs to a new, still undated day.
    CTimeFields date = trend.Day(0)->date;
    int added = 0;
    // An insert may fail part of the way; only the days that were really added are dated and
    // loaded below.
    while (added < wanted - shown && trend.InsertHistoryDay(nullptr, 0, Attr))
        ++added;
    if (added == 0)
        return;
    // Runs from the newest added day to the oldest while date walks backwards. With two days
    // added, Day(1) gets the trading day before the former first one and Day(0) the trading day
    // before that.
    for (int i = added - 1; i >= 0; --i) {
        if (!StepToTradingDay(*m, date, -1, true))
            break;
        FillRecalledDay(*trend.Day(i), date);
    }
    RefreshChart(false);
}

void TRendForm::ChooseRecallDate()
{
    TDatePickerDlg picker(this);
    if (RunModal(picker) != mrOk)
        return;
    int year = 0, month = 0, day = 0;
    DecodeDate(picker.MonthCalendar1->Date(), year, month, day);
    BarTime t = 0;
    CTimeFields(year, month, day).ToBarTime(t);
    RecallDay(t);
}

// --- one date ------------------------------------------------------------------------------

void TRendForm::RecallDay(BarTime when)
{
    TMarketData* m = MarketOf(Attr.Instrument);
    if (!m)
        return;
    CTimeFields date;
    date.FromBarTime(when);
    date.ClearTime();
    const CTimeFields today = m->GetTradingDay();
    // A date in the future is cut back to the current trading day.
    if (date > today)
        date = today;
    // Searches backwards and accepts the date itself, so a closed day leads to the last recallable
    // day before it.
    StepToTradingDay(*m, date, -1, false);
    // Must be read before KeepLastDay. If several days shrink to one, the pane has to be redrawn
    // even when the remaining day already has the wanted date.
    const bool dropped = trend.DayCount() > 1;
    trend.KeepLastDay();
    if (trend.DayCount() == 0) {
        if (!trend.InsertHistoryDay(nullptr, 0, Attr)) {
            ShowBox(Handle(), u8"内存不足，图形无法显示。"_gbk, u8"错误", MB_ICONERROR | MB_TOPMOST);
            return;
        }
        trend.Day(0)->historyDay = 0;
    } else if (trend.Day(0)->date.SameDate(date) && !dropped) {
        return;
    }
    _TickData* day = trend.Day(0);
    day->date = date;
    // This flag picks the source: a history day is read from the store, the current day from the
    // live agents.
    day->historyDay = date.SameDate(today) ? 0 : 1;
    if (day->historyDay) {
        CopyOverlaySlots(*day);
        LoadHistoryInto(*day);
    } else {
        MakeLiveDay(*day);
    }
    RefreshChart(false);
}

// --- days and their points ------------------------------------------------------------------

void TRendForm::MakeLiveDay(_TickData& day)
{
    // Date and flag are set even when no agent answers; the points are then left as they were.
    if (TMarketData* m = MarketOf(Attr.Instrument))
        day.date = m->GetTradingDay();
    day.historyDay = 0;
    if (const CDataAgent* a = GetDataAgent(trendAgent))
        trend.LoadLiveDay(a->Points(), a->count, Attr);
    // The slot advances for overlays without an agent too, so each overlay keeps the slot of its
    // place in the list.
    int slot = 0;
    for (COverlappedStock* o = overlays; o; o = o->next, ++slot)
        if (const CDataAgent* a = GetDataAgent(o->trendHandle))
            trend.LoadOverlay(a->Points(), a->count, o->stock, slot);
}

void TRendForm::FillRecalledDay(_TickData& day, const CTimeFields& date)
{
    // The date has to be in place before loading, because ReadHistoryPoints takes the day to ask
    // for from it.
    day.date = date;
    day.date.ClearTime();
    day.historyDay = 1;
    CopyOverlaySlots(day);
    LoadHistoryInto(day);
}

void TRendForm::CopyOverlaySlots(_TickData& day) const
{
    // Slots follow the order of the overlay list; overlays beyond kTrendMaxOverlays get no slot
    // and are not counted.
    day.instrument = Attr.Instrument;
    int slot = 0;
    for (const COverlappedStock* o = overlays; o && slot < kTrendMaxOverlays; o = o->next, ++slot)
        day.overlayInstruments[slot] = o->stock;
    day.overlayCount_ = slot;
    day.hasOverlays = slot > 0;
}

void TRendForm::LoadHistoryInto(_TickData& day)
{
    // Emptied first, so a missing buffer or a failed read (-1, stored as 0) leaves an empty day
    // and not the points of the date shown before.
    day.SetPointCount(0);
    if (day.GetPoints()) {
        const int n = LoadHistoryDay(day, RequestTag());
        day.SetPointCount(std::max(0, n));
    }
    int slot = 0;
    for (const COverlappedStock* o = overlays; o && slot < kTrendMaxOverlays; o = o->next, ++slot)
        LoadOverlayHistoryInto(day, slot, o->stock);
}

void TRendForm::LoadOverlayHistoryInto(_TickData& day, int slot, STKPTR instrument)
{
    day.SetOverlayPointCount(slot, 0);
    // Noted even if the read below fails. ShareOverlaysWithOlderDays then takes the slot as held
    // and does not ask again; HistoryDayArrived fills it once the data is there.
    day.overlayHistoryOf[slot] = instrument;
    if (day.GetOverlayPointsBuffer(slot))
        day.SetOverlayPointCount(slot, std::max(0, LoadHistoryOverlay(day, RequestTag(), instrument, slot)));
}

// The older days show the overlays of the newest one, each from its own
// date's history; a day reads that history only when its slots do not hold
// it yet, so that a quote does not send a history request every time.
void TRendForm::ShareOverlaysWithOlderDays()
{
    const int n = trend.DayCount();
    if (n < 2)
        return;
    const _TickData& newest = *trend.Day(n - 1);
    for (int i = n - 2; i >= 0; --i) {
        _TickData& day = *trend.Day(i);
        day.instrument = Attr.Instrument;
        day.hasOverlays = newest.hasOverlays;
        day.overlayCount_ = newest.overlayCount_;
        bool held = true;
        // Copies each slot but compares only those in use. A new overlay in slot 1 makes that slot
        // differ and the day is read again; dropping the last overlay only lowers the count and
        // reads nothing.
        for (int s = 0; s < kTrendMaxOverlays; ++s) {
            day.overlayInstruments[s] = newest.overlayInstruments[s];
            if (s < day.overlayCount_ && !(day.overlayHistoryOf[s] == day.overlayInstruments[s]))
                held = false;
        }
        if (held)
            continue;
        for (int s = 0; s < day.overlayCount_; ++s)
            LoadOverlayHistoryInto(day, s, day.overlayInstruments[s]);
    }
}

void TRendForm::ReloadShownHistory()
{
    // A lone recalled day is reloaded itself. Otherwise the loop below starts at n - 2 and leaves
    // out the newest day; with one live day or none it does not run.
    const int n = trend.DayCount();
    if (n == 1 && trend.Day(0)->historyDay) {
        CopyOverlaySlots(*trend.Day(0));
        LoadHistoryInto(*trend.Day(0));
        return;
    }
    for (int i = n - 2; i >= 0; --i) {
        CopyOverlaySlots(*trend.Day(i));
        LoadHistoryInto(*trend.Day(i));
    }
}

bool TRendForm::HistoryDayArrived(BarTime when)
{
    const TMarketData* m = MarketOf(Attr.Instrument);
    if (!m)
        return false;
    CTimeFields arrived;
    arrived.FromBarTime(when);
    for (int i = 0; i < trend.DayCount(); ++i) {
        _TickData* day = trend.Day(i);
        if (!day->historyDay)
            continue;
        // The arriving time is compared with the result of TrendDayBarTime, the same conversion
        // ReadHistoryPoints uses for its request, and not with the trading day itself.
        CTimeFields calendar;
        calendar.FromBarTime(TrendDayBarTime(*m, day->date));
        if (!calendar.SameDate(arrived))
            continue;
        LoadHistoryInto(*day);
        RefreshChart(false);
        return true;
    }
    return false;
}

int TRendForm::LoadHistoryDay(_TickData& day, int requestId)
{
    const int n = ReadHistoryPoints(day, requestId, Attr.Instrument, day.GetPoints(), &day.historyReference);
    return n;
}

int TRendForm::LoadHistoryOverlay(_TickData& day, int requestId, STKPTR instrument, int slot)
{
    // Passes no place for the reference price, so an overlay cannot overwrite the one of the day's
    // main instrument.
    return ReadHistoryPoints(day, requestId, instrument, day.GetOverlayPointsBuffer(slot), nullptr);
}

int TRendForm::ReadHistoryPoints(const _TickData& day, int requestId, STKPTR instrument, TrendPoint* out,
                                 int32_t* reference)
{
    // Returns the number of points written to out, or -1 if nothing could be read; the callers
    // turn -1 into an empty day.
    const TMarketData* m = MarketOf(instrument);
    const NameTableEntry* e = InstrumentEntry(instrument);
    if (!out || !m || !e)
        return -1;
    std::unique_ptr<HistTrendPoint[]> history(new (std::nothrow) HistTrendPoint[kTrendMaxPoints]());
    std::unique_ptr<TrendPoint[]> points(new (std::nothrow) TrendPoint[kTrendMaxPoints]());
    if (!history || !points) {
        ShowBox(Handle(), u8"内存不足，无法显示更多历史回忆。  "_gbk, u8"提示", MB_ICONERROR | MB_TOPMOST);
        return -1;
    }
    const BarTime date = TrendDayBarTime(*m, day.date);
    int count = 0;
    int32_t historyReference = 0;
    if (!ReadHistoryTrend(instrument, date, history.get(), count, historyReference, requestId, nullptr))
        return -1;
    // Both buffers hold kTrendMaxPoints entries, so the reported count is bounded before it is
    // used as an index limit.
    count = std::clamp(count, 0, kTrendMaxPoints);
    if (reference)
        *reference = historyReference;
    for (int i = 0; i < count; ++i) {
        const HistTrendPoint& h = history[i];
        TrendPoint& p = points[i];
        p.price = h.price;
        p.volume = h.volume;
        p.openInterest = h.openInterest;
        p.amount = h.amount;
        p.secondValue = h.secondValue;
        p.counts[0] = h.counts[0];
        p.counts[1] = h.counts[1];
        // The history record carries the average price in its sent field.
        p.averagePrice = h.sent;
    }
    // Without a header of that date the zero header stands in, and gaps at the opening then get
    // price 0.
    TrendFileHeader header{};
    if (!ReadTrendHeaderOfDate(instrument.market, e->code, date, &header))
        header = TrendFileHeader{};
    // The repair must precede the deltas: volumes are running totals, and 100, 0, 150 would give a
    // fall. Repaired to 100, 100, 150 they step by 0 and 50.
    FixHistoryPoints(points.get(), count, header, GroupTypeOf(instrument));
    return ToPerMinuteDeltas(points.get(), count, out);
}

int TRendForm::FixHistoryPoints(TrendPoint* points, int n, const TrendFileHeader& header, int groupType)
{
    for (int i = 0; i < n; ++i) {
        TrendPoint& p = points[i];
        const TrendPoint* before = i > 0 ? &points[i - 1] : nullptr;
        // Price 0 marks a minute without data. Points are repaired in order, so a run of gaps
        // carries the last good point along; prices 0, 0, 52 after a previous close of 50 become
        // 50, 50, 52.
        if (p.price == 0) {
            if (before) {
                p.price = before->price;
                p.volume = before->volume;
                p.openInterest = before->openInterest;
                p.amount = before->amount;
                p.counts[0] = before->counts[0];
                p.counts[1] = before->counts[1];
                p.secondValue = before->secondValue;
                p.averagePrice = before->averagePrice;
            } else {
                // The settlement falls back to the close when it is zero. Volume and amount of an
                // opening gap start at zero.
                const int32_t settlement = header.prevSettlement != 0 ? header.prevSettlement : header.prevClose;
                p = TrendPoint{};
                p.price = ClosePricedGroup(groupType) ? header.prevClose : settlement;
                p.openInterest = header.prevOpenInterest;
            }
        }
        // A running total cannot fall: 900 after 1000 becomes 1000.
        if (before && p.volume < before->volume)
            p.volume = before->volume;
        // Comes before the comparison below, because a NaN compares false and would slip through
        // it.
        if (!std::isfinite(p.amount))
            p.amount = before ? before->amount : 0;
        if (before && p.amount < before->amount)
            p.amount = before->amount;
        if (p.averagePrice == 0)
            p.averagePrice = before ? before->averagePrice : p.price;
    }
    return n;
}

// --- Up and Down in the trend ----------------------------------------------------------------

void TRendForm::ChangeDays(bool more)
{
    TMarketData* m = MarketOf(Attr.Instrument);
    const int shown = trend.DayCount();
    if (!m || shown == 0)
        return;
    // A single recalled day is paged to the next or previous trading day instead of gaining
    // neighbours.
    _TickData* only = shown == 1 ? trend.Day(0) : nullptr;
    if (only && only->historyDay) {
        CTimeFields date = only->date;
        if (!StepToTradingDay(*m, date, more ? 1 : -1, true))
            return;
        const CTimeFields today = m->GetTradingDay();
        // Paging forward onto or past the current trading day ends the recall and shows live data.
        if (more && date >= today) {
            MakeLiveDay(*only);
        } else {
            only->date = date;
            CopyOverlaySlots(*only);
            LoadHistoryInto(*only);
        }
        RefreshChart(false);
        return;
    }
    if (!more) {
        if (shown >= 2) {
            trend.RemoveFirstDay();
            RefreshChart(false);
        }
        return;
    }
    // Ten is also the largest choice of the recall menu.
    if (shown >= 10)
        return;
    CTimeFields date = trend.Day(0)->date;
    if (!trend.InsertHistoryDay(nullptr, 0, Attr))
        return;
    StepToTradingDay(*m, date, -1, true);
    FillRecalledDay(*trend.Day(0), date);
    RefreshChart(false);
}
