/*
 * Shows statistics over a stretch of chart bars and lets the user move either end bar by bar.
 * Compute is the centre: it prints the two times, converts them to market time, has FindRange turn
 * them into bar indexes, tells the chart the range found and has FillValues do the sums. The
 * up-down handlers pick a neighbouring bar and go through Restart, which converts back and calls
 * Compute again. FirstIndex and LastIndex carry the range between these steps and are negative
 * when there is none.
 */
#include "charts/dialogs/ZoneStatDlg.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPEdit.h"
#include "controls/XPUpDown.h"
#include "foundation/TimeZoneMgr.h"
#include "foundation/UserMessages.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"

#include <algorithm>
#include <cstdio>
#include <string>

// The dialog constructed last, or null once that one is destroyed.
TZoneStatDlg* OpenZoneStatDlg = nullptr;

namespace {

constexpr int kDayKind = 7;
constexpr int kRowStep = 28;
constexpr const char8_t* kValueLabels[10] = {u8"期初价", u8"最高价", u8"最低价",   u8"期末价",   u8"成交量",
                                          u8"成交额", u8"加权均价", u8"区间涨幅", u8"区间振幅", u8"区间换手"};

std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The largest unit is tested first: 250000000 prints as 2.50亿. Anything below 10000, negative
// amounts included, is printed unscaled.
std::string ScaledAmount(double amount)
{
    if (amount >= 1e12)
        return Format(u8"%.2f万亿"_gbk.c_str(), amount / 1e12);
    if (amount >= 1e8)
        return Format(u8"%.2f亿"_gbk.c_str(), amount / 1e8);
    if (amount >= 10000)
        return Format(u8"%.2f万"_gbk.c_str(), amount / 10000);
    return Format("%8.2f", amount);
}

} // namespace

// The bars and their count stay the caller's: only pointers are kept, so they must outlive the
// dialog. The count is read afresh through its pointer, so bars added later are seen by the next
// search.
TZoneStatDlg::TZoneStatDlg(TComponent* owner, HWND chart, const int* barCount, BarTime endTime, BarTime startTime,
                           const KLineBar* bars, const BarTime* barTimes, int agentKind, STKPTR stock)
    : TForm(owner), BarTimes(barTimes), Chart(chart), Stock(stock), AgentKind(agentKind), StartTime(startTime),
      EndTime(endTime), FoundStart(startTime), FoundEnd(endTime), Bars(bars), BarCount(barCount)
{
    BuildControls();
    XPUpDown1->OnChangingEx = Bind(this, &TZoneStatDlg::XPUpDown1ChangingEx);
    XPUpDown2->OnChangingEx = Bind(this, &TZoneStatDlg::XPUpDown2ChangingEx);
    const NameTableEntry* e = Stock.IsValid() ? GetCodeRecord(Stock) : nullptr;
    SetCaption(std::string(e ? e->name : "") + " " + u8"区间统计"_gbk);
    const TMarketData* m = Stock.IsValid() ? Markets[Stock.market] : nullptr;
    // The turnover pair is hidden on markets without finance data; FillValues tests the same
    // condition before filling it.
    const bool finance = m && m->HasFinance();
    TurnoverLabel->SetVisible(finance);
    Values[kTurnover]->SetVisible(finance);
    OpenZoneStatDlg = this;
    // Comes last because it writes to the controls and reads the fields set above.
    Compute();
}

TZoneStatDlg::~TZoneStatDlg()
{
    // A dialog opened later may have taken the pointer over, and that entry must survive this
    // one's end.
    if (OpenZoneStatDlg == this)
        OpenZoneStatDlg = nullptr;
}

void TZoneStatDlg::BuildControls()
{
    SetCaption(u8"区间统计"_gbk);
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    Font()->SetName(u8"宋体"_gbk);
    Font()->SetHeight(-12);
    SetClientWidth(360);
    SetClientHeight(270);
    Make<TLabel>(this, 12, 12, 60, 14, u8"起始时间");
    StartEdit = Make<TXPEdit>(this, 76, 8, 150, 22);
    XPUpDown1 = Make<TXPUpDown>(this, 226, 8, 17, 22);
    Make<TLabel>(this, 12, 42, 60, 14, u8"结束时间");
    EndEdit = Make<TXPEdit>(this, 76, 38, 150, 22);
    XPUpDown2 = Make<TXPUpDown>(this, 226, 38, 17, 22);
    // The up-downs have no associated edit and their handlers refuse every change, so they serve
    // only as a pair of arrow buttons.
    for (TXPUpDown* u : {XPUpDown1, XPUpDown2}) {
        u->Min = -32768;
        u->Max = 32767;
    }
    CycleLabel = Make<TLabel>(this, 12, 72, 60, 14, u8"分析周期");
    CountLabel = Make<TLabel>(this, 76, 72, 150, 14, u8"共0个");
    TLabel* labels[10];
    // Two columns, filled row by row: index 5 lands at x = 186, y = 100 + 2 x 28 = 156. A label
    // and its value share the index, so kValueLabels must follow the order of the constants that
    // index Values.
    for (int i = 0; i < 10; ++i) {
        const int x = i % 2 ? 186 : 12, y = 100 + i / 2 * kRowStep;
        labels[i] = Make<TLabel>(this, x, y + 4, 60, 14, kValueLabels[i]);
        Values[i] = Make<TXPEdit>(this, x + 64, y, 100, 22);
    }
    for (TXPEdit* e : {StartEdit, EndEdit})
        e->SetReadOnly(true);
    for (TXPEdit* e : Values)
        e->SetReadOnly(true);
    // These two labels are kept because FillValues changes the first one's caption by market type
    // and the constructor may hide the second.
    AmountLabel = labels[kAmount];
    TurnoverLabel = labels[kTurnover];
    CloseButton = Make<TXPButton>(this, 273, 238, 75, 24, u8"关闭");
    CloseButton->Cancel = true;
    CloseButton->ModalResult = mrCancel;
}

namespace {

// One minute or one day later or earlier; false when the value cannot step.
bool StepTime(BarTime& t, bool minutes, bool later)
{
    const BarTime before = t;
    if (!minutes) {
        later ? MinuteTimeAddDay(t) : MinuteTimeSubDay(t);
        // A day step that left the value as it was counts as failed, which is what ends the loops
        // in FindRange.
        return t != before;
    }
    int minute = BarTimeMinute(t), hour = BarTimeHour(t);
    // The date is held apart from the time, so that the day helpers are needed only when the hour
    // wraps: 23:59 stepped later becomes 00:00 of the next day, and 00:00 stepped earlier becomes
    // 23:59 of the day before.
    BarTime day = MakeBarTime(BarTimeYear(t), BarTimeMonth(t), BarTimeDay(t));
    // Short-circuiting keeps the two directions apart: the minute is incremented only when later
    // is set and decremented only when it is not.
    if (later && ++minute > 59) {
        minute = 0;
        if (++hour > 23) {
            hour = 0;
            MinuteTimeAddDay(day);
        }
    } else if (!later && --minute < 0) {
        minute = 59;
        if (--hour < 0) {
            hour = 23;
            MinuteTimeSubDay(day);
        }
    }
    t = MakeBarTime(BarTimeYear(day), BarTimeMonth(day), BarTimeDay(day), hour, minute);
    return t != before && MinuteTimeIsValid(t);
}

std::string TimeText(BarTime t, bool minutes)
{
    char text[32];
    if (minutes)
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", BarTimeYear(t), BarTimeMonth(t), BarTimeDay(t),
                      BarTimeHour(t), BarTimeMinute(t));
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", BarTimeYear(t), BarTimeMonth(t), BarTimeDay(t));
    return text;
}

} // namespace

void TZoneStatDlg::Compute()
{
    // The edits show the times as they were handed in, so this must come before the conversion to
    // market time below.
    StartEdit->SetText(TimeText(StartTime, MinuteBars()));
    EndEdit->SetText(TimeText(EndTime, MinuteBars()));
    if (const TMarketData* m = Stock.IsValid() ? Markets[Stock.market] : nullptr) {
        auto toMarket = [&](BarTime t) {
            CTimeFields refer;
            refer.FromBarTime(t);
            CTimeFields calendar;
            CTimeFields::NightToCalendar(calendar, CReferMgr::Instance().ReferToMarketFields(Stock.market, refer),
                                         m->GetFridayNightEnd());
            BarTime out = t;
            calendar.ToBarTime(out);
            return out;
        };
        // From here on both fields hold market time, the form in which the bars are searched.
        StartTime = toMarket(StartTime);
        EndTime = toMarket(EndTime);
    }
    FindRange();
    // With no range the old figures are cleared and the chart gets no message.
    if (FirstIndex < 0 || LastIndex < 0) {
        CountLabel->SetCaption(u8"共0个"_gbk);
        for (TXPEdit* e : Values)
            e->SetText("");
        return;
    }
    // Posted, not sent, so the chart handles it after this call has returned. The times travel by
    // value and need no storage here.
    PostMessage(Chart, WM_USER_ZONE_STATISTICS, WPARAM(FoundStart), LPARAM(FoundEnd));
    FillValues();
}

// Each end moves towards the other, a minute or a day at a time, until it
// meets a bar; a value that cannot step ends the search.
void TZoneStatDlg::FindRange()
{
    const int count = *BarCount;
    // The search moves copies, so StartTime and EndTime keep what was asked for. With daily bars
    // on 5 and 8 January, a start of 6 January steps through the 7th and settles on the 8th,
    // provided the end is no earlier.
    BarTime start = StartTime, end = EndTime;
    FirstIndex = FindBarByTime(Bars, count, start);
    while (FirstIndex < 0 && CompareBarTime(start, end) < 0 && StepTime(start, MinuteBars(), true))
        FirstIndex = FindBarByTime(Bars, count, start);
    LastIndex = FindBarByTime(Bars, count, end);
    // The lower bound is the start as already moved, so the two ends cannot pass each other while
    // searching.
    while (LastIndex < 0 && CompareBarTime(start, end) < 0 && StepTime(end, MinuteBars(), false))
        LastIndex = FindBarByTime(Bars, count, end);
    FoundStart = start;
    FoundEnd = end;
    // Also catches a start that was found without an end, as any index exceeds a negative one.
    // Afterwards a FirstIndex of 0 or more guarantees a LastIndex at least as large.
    if (FirstIndex > LastIndex)
        FirstIndex = LastIndex = -1;
}

// Needs both indexes valid and in order; Compute calls it only after checking them.
void TZoneStatDlg::FillValues()
{
    const TMarketData* m = Stock.IsValid() ? Markets[Stock.market] : nullptr;
    const NameTableEntry* e = Stock.IsValid() ? GetCodeRecord(Stock) : nullptr;
    const int type = m ? m->info.type : 0;
    // Bar prices are divided by D for display. The fallback of 1 avoids dividing by zero when the
    // record or its divisor is missing.
    const double D = e && e->priceDivisor ? e->priceDivisor : 1.0;
    char priceFormat[16];
    // Builds the format from the number of decimals: 2 gives "%.2f". The clamp keeps the precision
    // to one digit.
    std::snprintf(priceFormat, sizeof priceFormat, "%%.%df", std::clamp(e ? int(e->decimals) : 2, 0, 8));
    const KLineBar& F = Bars[FirstIndex];
    const KLineBar& L = Bars[LastIndex];
    int32_t high = F.high, low = F.low;
    double volume = 0, amount = 0, weighted = 0;
    for (int i = FirstIndex; i <= LastIndex; ++i) {
        const KLineBar& b = Bars[i];
        high = std::max(high, b.high);
        low = std::min(low, b.low);
        volume += b.volume;
        amount += b.amount;
        // Each close counts by its volume: closes of 10 and 11 with volumes 100 and 300 give 4300
        // / 400 = 10.75.
        weighted += b.close / D * b.volume;
    }
    char count[32];
    std::snprintf(count, sizeof count, u8"共%u个"_gbk.c_str(), unsigned(LastIndex - FirstIndex + 1));
    CountLabel->SetCaption(count);
    Values[kOpen]->SetText(Format(priceFormat, F.open / D));
    Values[kClose]->SetText(Format(priceFormat, L.close / D));
    Values[kHigh]->SetText(Format(priceFormat, high / D));
    Values[kLow]->SetText(Format(priceFormat, low / D));
    // Type 2 leaves volume, amount and average blank.
    Values[kVolume]->SetText(type == 2 ? "" : Format("%.0f", volume));
    AmountLabel->SetCaption(GbkLiteral(type == 1 || type == 4 ? u8"仓差" : u8"成交额"));
    // Types 1 and 4 show the change in open interest from the first bar to the last instead of a
    // sum. Converting before subtracting lets a fall come out negative.
    if (type == 1 || type == 4)
        Values[kAmount]->SetText(Format("%.0f", double(L.openInterest) - double(F.openInterest)));
    else if (type == 5)
        Values[kAmount]->SetText(Format("%.0f", amount));
    else
        Values[kAmount]->SetText(type == 2 ? "" : ScaledAmount(amount));
    // A range without volume stays blank, as the average would divide by zero.
    Values[kAverage]->SetText(type == 2 || volume == 0 ? "" : Format(priceFormat, weighted / volume));
    // The reference is the first bar's settle on day bars of types 1 and 5 if it is set, otherwise
    // that bar's close. With R = 1000, a last close of 1050 reads +5.00%, and a high of 1100 with
    // a low of 980 reads 12.00%.
    const double R = (type == 1 || type == 5) && AgentKind == kDayKind && F.settle != 0 ? F.settle : F.close;
    // Without a reference price both percentages read 0.
    Values[kChange]->SetText(Format("%+.2f%%", R == 0 ? 0.0 : (L.close - R) * 100 / R));
    Values[kAmplitude]->SetText(Format("%.2f%%", R == 0 ? 0.0 : (double(high) - low) * 100 / R));
    if (m && m->HasFinance() && e) {
        const float base = m->finance[Stock.index].tradableShares;
        if (base != 0)
            Values[kTurnover]->SetText(Format("%.2f%%", volume / base));
    }
}

// Takes market times, as bars and the two fields hold them, and converts them to reference time
// because Compute converts the other way. Passing them to Compute directly would apply the shift
// twice.
void TZoneStatDlg::Restart(BarTime start, BarTime end)
{
    if (Stock.IsValid() && Markets[Stock.market]) {
        const CReferMgr& z = CReferMgr::Instance();
        start = z.MarketToReferTime(Stock.market, start);
        end = z.MarketToReferTime(Stock.market, end);
    }
    StartTime = start;
    EndTime = end;
    Compute();
}

void TZoneStatDlg::XPUpDown1ChangingEx(TObject*, bool& allowChange, short, TUpDownDirection direction)
{
    // The control's own position never moves; the click is used only for its direction.
    allowChange = false;
    if (FirstIndex < 0)
        return;
    int next = -1;
    // The start stays below the end: with bars 4 to 6 it can go up to 5 but not to 6. Downwards it
    // stops at bar 0.
    if (direction == updUp && FirstIndex + 1 < LastIndex)
        next = FirstIndex + 1;
    else if (direction == updDown && FirstIndex > 0)
        next = FirstIndex - 1;
    if (next >= 0)
        Restart(Bars[next].time, EndTime);
}

void TZoneStatDlg::XPUpDown2ChangingEx(TObject*, bool& allowChange, short, TUpDownDirection direction)
{
    allowChange = false;
    // Testing FirstIndex is enough, because FindRange leaves no valid start without a valid end.
    if (FirstIndex < 0)
        return;
    int next = -1;
    // The end may advance to the newest bar, *BarCount - 1, and retreat only while it stays above
    // the start.
    if (direction == updUp && LastIndex + 1 < *BarCount)
        next = LastIndex + 1;
    else if (direction == updDown && FirstIndex < LastIndex - 1)
        next = LastIndex - 1;
    if (next >= 0)
        Restart(StartTime, Bars[next].time);
}
