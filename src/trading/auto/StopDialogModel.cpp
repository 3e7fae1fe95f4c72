/*
 * Holds the state behind the dialog that edits the stops of one position. It works on its own
 * list, filled from the position at the start, and Rebuild adds blank entries until the held
 * volume is covered. BeginEdit and Commit change one cell at a time, and Save checks the prices
 * before it hands the list back to the position. OnPositionChanged fits the list again when the
 * holding changes meanwhile.
 */
#include "trading/auto/StopDialogModel.h"

#include "foundation/ConfigureMgr.h"
#include "marketdata/SeriesSupport.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "trading/engine/CTradeEngine.h"
#include "trading/auto/AutoOrderTexts.h"
#include "trading/records/RecordTexts.h"
#include "trading/records/TradeLists.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Matches the limit used when quotes are checked: anything up to 0.0001 is an unset price.
bool Priced(double v)
{
    return v > 0.0001;
}

} // namespace

StopDialogModel::StopDialogModel(CTradeEngine& engine, const InvestorPosition_Lite& row, double priceTick,
                                 int defaultVolume)
    : engine_(engine), stock_(row.Stock), direction_(row.Direction), hedge_(row.HedgeFlag),
      tick_(priceTick > 0 ? priceTick : 0), defaultVolume_(defaultVolume)
{
    std::memcpy(code_, row.Code, sizeof code_);
    if (row.Stops)
        working_.Assign(row.Stops);
    Rebuild(false);
}

// Part is not compared, so both parts of a split position belong to the same dialog. Without a
// valid instrument the code decides.
bool StopDialogModel::Edits(const InvestorPosition_Lite& row) const
{
    const bool sameInstrument = stock_.IsValid() ? row.Stock.market == stock_.market && row.Stock.index == stock_.index
                                                 : std::strncmp(row.Code, code_, sizeof code_) == 0;
    return sameInstrument && row.Direction == direction_ && row.HedgeFlag == hedge_;
}

// Returns the first matching row with volume, or null once the position is gone. The pointer leads
// into the position list, so it should not be kept.
InvestorPosition_Lite* StopDialogModel::Position() const
{
    for (int i = 0; i < Positions.GetSize(); ++i)
        if (Edits(Positions.GetData()[i]) && Positions.GetData()[i].Volume > 0)
            return &Positions.GetData()[i];
    return nullptr;
}

// Sums the parts: 3 and 7 give 10, which is the volume the stops may cover.
int StopDialogModel::HeldVolume() const
{
    int held = 0;
    for (int i = 0; i < Positions.GetSize(); ++i)
        if (Edits(Positions.GetData()[i]) && Positions.GetData()[i].Volume > 0)
            held += Positions.GetData()[i].Volume;
    return held;
}

double StopDialogModel::LastPrice() const
{
    return InstrumentLastPrice(stock_);
}

std::string StopDialogModel::PriceText(double v) const
{
    const int d = DisplayDecimalsOf(stock_);
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", d, v);
    return text;
}

std::string StopDialogModel::Title() const
{
    char text[160];
    const char8_t* side = direction_ == '2' ? u8"买入" : u8"卖出";
    if (ConfigureMgr::Instance()->GetInt(7, "Trade", "OnlySpeculation", 0) != 0)
        std::snprintf(text, sizeof text, u8"为 %s （%s）设置止损止盈。"_gbk.c_str(), code_, GbkLiteral(side).c_str());
    else
        std::snprintf(text, sizeof text, u8"为 %s （%s,%s）设置止损止盈。"_gbk.c_str(), code_, GbkLiteral(side).c_str(),
                      HedgeFlagName(hedge_));
    return text;
}

const StopOrder* StopDialogModel::Entry(int index) const
{
    const StopOrder* e = working_.First;
    for (int i = 0; e && i < index; ++i)
        e = e->Next;
    return e;
}

// Fills the gap between held and covered volume with entries without prices. With 10 held and 4
// covered, 6 remain: single lots give six entries, a default volume of 4 gives 4 and 2, and the
// remaining mode gives one of 6.
void StopDialogModel::Rebuild(bool dropBlank)
{
    if (dropBlank)
        working_.RemoveInvalid(-1);
    int uncovered = HeldVolume() - working_.TotalVolume();
    // Without a usable default the first gap found becomes the default and is kept for later
    // calls.
    if (defaultVolume_ < 1 && uncovered > 0)
        defaultVolume_ = uncovered;
    const int tradeDate = std::atoi(TradeGetTradeDate().c_str());
    while (uncovered > 0) {
        int n = mode_ == Mode::OneLot ? 1 : mode_ == Mode::DefaultVolume ? defaultVolume_ : uncovered;
        // The lower bound makes each round reduce the gap, and the upper one stops the last entry
        // from covering more than is held.
        n = std::clamp(n, 1, uncovered);
        // Entries without prices never merge: each stays a row.
        if (!working_.Add(stock_, n, 0, 0, 0, 0, engine_.settings.StopExpiredDefault != 0, tradeDate))
            break;
        uncovered -= n;
    }
}

void StopDialogModel::SetMode(Mode mode)
{
    mode_ = mode;
    // Rebuild may remove the entry being edited, so the pointer is dropped first.
    editing_ = nullptr;
    Rebuild(true);
}

std::vector<std::vector<std::string>> StopDialogModel::Rows() const
{
    std::vector<std::vector<std::string>> rows;
    for (const StopOrder* e = working_.First; e; e = e->Next) {
        const CTimeFields t = e->SetTime.Fields();
        char when[32];
        std::snprintf(when, sizeof when, "%u-%02u-%02u %02u:%02u", unsigned(t.year), unsigned(t.month), unsigned(t.day),
                      unsigned(t.hour), unsigned(t.minute));
        // Unset prices show as empty cells, and a trailing distance appears only beside a stop
        // price, without which it has no effect.
        rows.push_back({when, std::to_string(e->Volume), Priced(e->StopPrice) ? PriceText(e->StopPrice) : "",
                        Priced(e->StopPrice) && Priced(e->FloatDistance) ? PriceText(e->FloatDistance) : "",
                        Priced(e->ProfitPrice) ? PriceText(e->ProfitPrice) : "", e->ExpiryDate ? u8"当日"_gbk : u8"永久"_gbk});
    }
    return rows;
}

// An unknown row or a column outside the editable range leaves no edit open, so the pointer and
// the column are both set or both cleared.
bool StopDialogModel::BeginEdit(int index, int column)
{
    editing_ = Entry(index);
    editColumn_ = editing_ && column >= kVolume && column <= kExpiry ? column : -1;
    if (editColumn_ < 0)
        editing_ = nullptr;
    return editing_ != nullptr;
}

int StopDialogModel::VolumeLimit() const
{
    if (!editing_)
        return 0;
    const bool priced = Priced(editing_->StopPrice) || Priced(editing_->ProfitPrice);
    // With 10 held and 6 priced, an edited priced entry of 2 may grow to 2 + 10 - 6 = 6. An entry
    // without prices is not part of the 6, so its limit is 4.
    return (priced ? editing_->Volume : 0) + HeldVolume() - working_.PricedVolume();
}

// Stores the typed text in the entry and ends the edit. Returns 0 when accepted; 1 and 2 refuse a
// stop for long and short, 3 and 4 a profit price, and 5 a distance without a last price.
int StopDialogModel::Commit(const std::string& text)
{
    // The entry may have gone meanwhile (a fill trimmed the copy).
    StopOrder* e = nullptr;
    int index = 0;
    // The stored pointer is only compared, not followed, until it is found in the list.
    for (StopOrder* p = working_.First; p; p = p->Next, ++index)
        if (p == editing_)
            e = p;
    const int column = editColumn_;
    editing_ = nullptr;
    editColumn_ = -1;
    if (!e)
        return 0;
    const double v = std::atof(text.c_str());
    const double last = LastPrice();
    const bool isLong = direction_ == '2';
    switch (column) {
    case kVolume: {
        e->Volume = std::atoi(text.c_str());
        int at = 0;
        for (StopOrder* p = working_.First; p && p != e; p = p->Next)
            ++at;
        // e is not touched after this, since the removal may take it out; Rebuild then covers
        // whatever volume became free.
        working_.RemoveInvalid(e->Volume >= 1 ? at : -1);
        Rebuild(false);
        return 0;
    }
    case kStop: {
        // For a long position with a last price of 100, a stop of 101 would be hit at once, so it
        // is refused and set to 0. Without a last price there is no test.
        const int refused = Priced(v) && last != 0 ? (isLong && v >= last ? 1 : !isLong && v <= last ? 2 : 0) : 0;
        e->StopPrice = refused ? 0 : v;
        return refused;
    }
    case kFloat:
        if (Priced(v) && last == 0) {
            e->FloatDistance = 0;
            return 5;
        }
        if (Priced(v))
            e->FloatReference = last;
        e->FloatDistance = v;
        return 0;
    case kProfit: {
        const int refused = Priced(v) && last != 0 ? (isLong && v <= last ? 3 : !isLong && v >= last ? 4 : 0) : 0;
        e->ProfitPrice = refused ? 0 : v;
        return refused;
    }
    case kExpiry:
        // The trade date limits the entry to that day; 0 means it does not expire.
        e->ExpiryDate = text == u8"当日"_gbk ? std::atoi(TradeGetTradeDate().c_str()) : 0;
        return 0;
    default:
        return 0;
    }
}

std::string StopDialogModel::Step(const std::string& text, bool up) const
{
    double v = std::atof(text.c_str());
    // Without a price step nothing can be stepped.
    if (tick_ <= 0)
        return text;
    if (editColumn_ != kFloat && v < 0.01) {
        const double last = LastPrice();
        // An empty price cell starts from the last price, set one step back: with 100 and a step
        // of 0.5, going up starts at 99.5 so that the step arrives at 100.
        v = last == 0 ? 0 : up ? last - tick_ : last + tick_;
    }
    return PriceText(TickStep(v, tick_, up) + 0.00001);
}

// Returns true once the stops are with the position. The refusal text is set only for wrong
// prices; if the position is gone or cannot hold stops, the result is false without a text.
bool StopDialogModel::Save(std::string& refusal)
{
    working_.RemoveInvalid(-1);
    const double last = LastPrice();
    const bool isLong = direction_ == '2';
    bool failed = false;
    if (last != 0) {
        for (StopOrder* e = working_.First; e; e = e->Next) {
            const bool stopBad = Priced(e->StopPrice) && (isLong ? e->StopPrice >= last : e->StopPrice <= last);
            const bool profitBad = !stopBad && Priced(e->ProfitPrice) &&
                                   (isLong ? e->ProfitPrice <= last : e->ProfitPrice >= last);
            failed |= stopBad || profitBad;
            // Trailing starts anew from the last price on saving. A distance without a stop price
            // is cleared.
            if (Priced(e->FloatDistance)) {
                if (Priced(e->StopPrice))
                    e->FloatReference = last;
                else
                    e->FloatDistance = 0;
            }
        }
    }
    if (failed) {
        refusal = isLong ? u8"止损止盈设置有误：\n\n止损价必须低于该商品的最新价，止盈价必须高于该商品的最新价。  "_gbk
                         : u8"止损止盈设置有误：\n\n止损价必须高于该商品的最新价，止盈价必须低于该商品的最新价。  "_gbk;
        // Blank entries were removed at the start, so they are put back for the dialog, which
        // stays in use.
        Rebuild(false);
        return false;
    }
    InvestorPosition_Lite* row = Position();
    if (!row)
        return false;
    // A position may have no holder yet, so this has to succeed before Stops is used.
    if (!engine_.EnsurePositionStops(*row))
        return false;
    row->Stops->Assign(&working_);
    working_.Clear();
    engine_.WriteTradeLog(kLogStops, "1|");
    row->Stops->Sort(row->Direction);
    // The holding may have changed since the edit began, so the list is fitted to it before it is
    // saved.
    row->Stops->FitToVolume(row->Stock, row->Code, row->Direction, row->HedgeFlag);
    engine_.SaveStopOrders(row, true);
    return true;
}

void StopDialogModel::DeleteAll()
{
    working_.Clear();
    editing_ = nullptr;
    Rebuild(false);
}

// Called when a position changes, with the stop added to it, if any. The result tells the dialog
// what to refresh or that it should close.
int StopDialogModel::OnPositionChanged(const InvestorPosition_Lite& row, const StopAddition* added)
{
    if (!Edits(row))
        return kNone;
    if (working_.FitToVolume(stock_, code_, direction_, hedge_)) {
        // Fitting may have removed the edited entry, so the edit ends before the rows are rebuilt.
        editing_ = nullptr;
        if (!working_.First || HeldVolume() <= 0)
            return kClose;
        Rebuild(true);
        return 6;
    }
    const int held = HeldVolume();
    if (held <= 0)
        return kClose;
    // Blank entries can still cover more than is held after a partial close, so they are dropped
    // and filled again to the new volume.
    if (working_.TotalVolume() > held) {
        editing_ = nullptr;
        Rebuild(true);
        return kRebuilt;
    }
    if (added && added->volume >= 1) {
        editing_ = nullptr;
        // Saving assigns the copy to the position: without it the new entry would be lost.
        working_.Add(stock_, added->volume, added->stop, added->floatDistance, added->profit, added->reference,
                     added->expiryToday, added->tradeDate);
        working_.Sort(direction_);
        // The added stop may bring the list above the held volume, so it is fitted again before
        // the blanks are renewed.
        working_.FitToVolume(stock_, code_, direction_, hedge_);
        Rebuild(true);
        return 8;
    }
    // The rows stand: a cell being typed in stays open.
    return kVolumeLimit;
}
