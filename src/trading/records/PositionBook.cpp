// Positions between two answers: fills move the rows and their averages,
// opening fills get their stops, working closes freeze volume.
#include "trading/engine/CTradeEngine.h"

#include "platform/Ini.h"
#include "platform/Text.h"
#include "trading/events/EventTexts.h"
#include "trading/records/InsertTimes.h"
#include "trading/records/OrderStatus.h"
#include "trading/records/RecordTexts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

char OpeningSide(char rowDirection) { return rowDirection == '2' ? '0' : '1'; }
char ClosingSide(char rowDirection) { return rowDirection == '2' ? '1' : '0'; }

// EqualsNoCase without measuring both codes first: a fill compares its code
// with every position row.
bool SameCodeNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        char x = *a, y = *b;
        if (x != y) {
            x = x >= 'A' && x <= 'Z' ? char(x + 32) : x;
            y = y >= 'A' && y <= 'Z' ? char(y + 32) : y;
            if (x != y)
                return false;
        }
        if (x == '\0')
            return true;
    }
}

bool SamePosition(const InvestorPosition_Lite& row, const char* code, char hedge)
{
    return row.HedgeFlag == hedge && SameCodeNoCase(row.Code, code);
}

// '3' is a plain close where the exchange does not tell today apart; '4' and '2' always.
char MapCloseFlag(const CKestOrderField& o, bool unknownIsPlain)
{
    const char f = o.OffsetFlag;
    if (f == '4' || f == '2')
        return '1';
    if (f == '3') {
        const CContractInfo* k = FindContract(o.Code);
        if (k ? !NeedsCloseToday(k->ExchangeId) : unknownIsPlain)
            return '1';
    }
    return f;
}

// The library's prices per unit: totals and profits become averages. Without
// the contract's multiple a price that needs it is 0; averages stay as sent.
void ConvertPrices(InvestorPosition_Lite& row, const CKestPositionField& r, const CContractInfo* k)
{
    const double units = k ? double(r.Volume) * (k->VolumeMultiple > 0 ? k->VolumeMultiple : 1) : 0;
    if (r.PriceMode == 1) {
        row.OpenAvgPrice = k ? r.OpenPrice / units : 0;
        row.PositionAvgPrice = k ? r.PositionPrice / units : 0;
    } else if (r.PriceMode == 2) {
        const double perUnit = k ? r.PositionPrice / units : 0;
        row.PositionAvgPrice = !k ? 0 : r.Direction == '2' ? r.ReferencePrice - perUnit : r.ReferencePrice + perUnit;
    }
    row.PriorOpenAvgPrice = row.OpenAvgPrice;
    row.PriorPositionAvgPrice = row.PositionAvgPrice;
}

// Where a close takes today's lots before the ones held from before today.
bool ClosesTodayFirst(const char* exchangeId) { return std::strcmp(exchangeId, "CFFEX") == 0; }

double OlderAverage(int total, double average, int todayVolume, double todayPrice)
{
    const int older = total - todayVolume;
    return older > 0 ? (total * average - todayVolume * todayPrice) / older : 0;
}

// A price in thousandths as the marks carry it; 0 when it does not fit.
int32_t Thousandths(double price)
{
    const double v = price * 1000 + 0.1;
    return v > -2147483648.0 && v < 2147483647.0 ? int32_t(v) : 0;
}

// "stop,float distance,profit"; all zero unless both commas are there.
bool ParseAttachedStops(const char* text, AttachedStops& a)
{
    const char* first = std::strchr(text, ',');
    const char* second = first ? std::strchr(first + 1, ',') : nullptr;
    if (!second)
        return false;
    a.stop = std::atof(text);
    a.floatDistance = std::atof(first + 1);
    a.profit = std::atof(second + 1);
    return true;
}

} // namespace

void PositionProfits(const InvestorPosition_Lite& row, double price, int multiple, double taxRate, double& floating,
                     double& position)
{
    const double sign = row.Direction == '3' ? -1.0 : 1.0;
    floating = sign * (price - row.OpenAvgPrice) * row.Volume * multiple * (100 - taxRate) / 100;
    position = sign * (price - row.PositionAvgPrice) * row.Volume * multiple;
}

void CTradeEngine::ComputeTodayOpen(const char* code, char rowDirection, char hedge, bool closeTodayMode,
                                    const InvestorPosition_Lite* row, int& volume, double& price) const
{
    volume = 0;
    price = 0;
    const char opening = OpeningSide(rowDirection), closing = ClosingSide(rowDirection);
    // Where a close takes today's lots first, it takes the oldest of those
    // held at that moment; only the rest goes to the lots from before today.
    int opened = 0, closedToday = 0, todayHeld = 0, takenFromToday = 0;
    for (int i = 0; i < trades.GetSize(); ++i) {
        const Trade_Lite& t = trades.GetData()[i];
        if (!EqualsNoCase(t.Code, code) || t.HedgeFlag != hedge)
            continue;
        if (t.OffsetFlag == '0' && t.Direction == opening) {
            opened += t.Volume;
            todayHeld += t.Volume;
        } else if (t.OffsetFlag != '0' && t.Direction == closing) {
            if (t.OffsetFlag == '3')
                closedToday += t.Volume;
            const int taken = std::min(todayHeld, int(t.Volume));
            todayHeld -= taken;
            takenFromToday += taken;
        }
    }
    if (opened == 0)
        return;
    const int held = row ? row->Volume : 0;
    int skip = closeTodayMode ? closedToday : opened - held;
    if (!closeTodayMode) {
        const CContractInfo* k = FindContract(code);
        if (k && ClosesTodayFirst(k->ExchangeId))
            skip = std::max(skip, takenFromToday);
    }
    if (skip < 0)
        skip = 0;
    double amount = 0;
    for (int i = 0; i < trades.GetSize(); ++i) {
        const Trade_Lite& t = trades.GetData()[i];
        if (!EqualsNoCase(t.Code, code) || t.HedgeFlag != hedge || t.OffsetFlag != '0' || t.Direction != opening)
            continue;
        int counted = t.Volume;
        if (skip > 0) {
            const int cut = skip < counted ? skip : counted;
            skip -= cut;
            counted -= cut;
        }
        volume += counted;
        amount += counted * t.Price;
    }
    price = volume > 0 ? amount / volume : 0;
}

bool CTradeEngine::AddPositionRows(const CKestPositionField& record, bool& split, PositionList& into)
{
    InvestorPosition_Lite row(record);
    const CContractInfo* k = FindContract(row.Code);
    ConvertPrices(row, record, k);
    split = k && NeedsCloseToday(k->ExchangeId);
    int todayVolume = 0;
    double todayPrice = 0;
    if (split) {
        // Today's part from today's fills; the rest was held before today.
        ComputeTodayOpen(row.Code, row.Direction, row.HedgeFlag, true, nullptr, todayVolume, todayPrice);
        if (todayVolume > row.Volume)
            todayVolume = row.Volume;
        const int total = row.Volume;
        InvestorPosition_Lite older = row;
        older.Part = 1;
        older.Volume = total - todayVolume;
        older.OpenAvgPrice = older.PriorOpenAvgPrice = OlderAverage(total, row.OpenAvgPrice, todayVolume, todayPrice);
        older.PositionAvgPrice = older.PriorPositionAvgPrice =
            OlderAverage(total, row.PositionAvgPrice, todayVolume, todayPrice);
        InvestorPosition_Lite today = older;
        today.Part = 2;
        today.Volume = todayVolume;
        today.OpenAvgPrice = today.PositionAvgPrice = today.PriorOpenAvgPrice = today.PriorPositionAvgPrice =
            todayPrice;
        if (older.Volume > 0 && into.Add(older) < 0)
            return false;
        return today.Volume <= 0 || into.Add(today) >= 0;
    }
    if (into.Add(row) < 0)
        return false;
    InvestorPosition_Lite& added = into.GetData()[into.GetSize() - 1];
    ComputeTodayOpen(row.Code, row.Direction, row.HedgeFlag, false, &added, todayVolume, todayPrice);
    if (todayVolume < added.Volume) {
        added.PriorOpenAvgPrice = OlderAverage(added.Volume, added.OpenAvgPrice, todayVolume, todayPrice);
        added.PriorPositionAvgPrice = OlderAverage(added.Volume, added.PositionAvgPrice, todayVolume, todayPrice);
    }
    return true;
}

void CTradeEngine::ApplyTradeToPositions(const Trade_Lite& t)
{
    const CContractInfo* k = FindContract(t.Code);
    if (!k)
        return;
    const bool closeToday = NeedsCloseToday(k->ExchangeId);
    const AttachedStops attached = AttachedStopsOf(t.OrderRef);

    int found = -1;
    bool opening = false;
    for (int i = 0; i < Positions.GetSize() && found < 0; ++i) {
        const InvestorPosition_Lite& r = Positions.GetData()[i];
        if (!SamePosition(r, t.Code, t.HedgeFlag) || !IsPositionDirection(r.Direction))
            continue;
        if (t.Direction == OpeningSide(r.Direction) && t.OffsetFlag == '0' && (r.Part == 0 || r.Part == 2)) {
            found = i;
            opening = true;
        } else if (t.Direction == ClosingSide(r.Direction) &&
                   ((t.OffsetFlag == '1' && (r.Part == 0 || r.Part == 1)) || (t.OffsetFlag == '3' && r.Part == 2) ||
                    t.OffsetFlag == '6')) {
            found = i;
        }
    }

    if (found >= 0 && opening) {
        InvestorPosition_Lite& r = Positions.GetData()[found];
        const double volume = r.Volume + t.Volume;
        r.OpenAvgPrice = (r.Volume * r.OpenAvgPrice + t.Volume * t.Price) / volume;
        r.PositionAvgPrice = (r.Volume * r.PositionAvgPrice + t.Volume * t.Price) / volume;
        r.Volume += t.Volume;
        ApplyOpeningStops(found, t, *k, attached.stop, attached.floatDistance, attached.profit);
        RefreshPositionRow(found);
        return;
    }
    if (found >= 0) {
        InvestorPosition_Lite& r = Positions.GetData()[found];
        r.Volume -= t.Volume;
        if (r.Volume > 0) {
            int todayVolume = 0;
            double todayPrice = 0;
            if (r.Part == 1) {
                r.Changed = 1;
            } else if (r.Part == 2) {
                ComputeTodayOpen(r.Code, r.Direction, r.HedgeFlag, true, &r, todayVolume, todayPrice);
                r.OpenAvgPrice = r.PositionAvgPrice = todayPrice;
            } else {
                ComputeTodayOpen(r.Code, r.Direction, r.HedgeFlag, false, &r, todayVolume, todayPrice);
                r.OpenAvgPrice = ((r.Volume - todayVolume) * r.PriorOpenAvgPrice + todayVolume * todayPrice) / r.Volume;
                r.PositionAvgPrice =
                    ((r.Volume - todayVolume) * r.PriorPositionAvgPrice + todayVolume * todayPrice) / r.Volume;
                if (r.Volume > todayVolume)
                    r.Changed = 1;
            }
            if (r.Stops && r.Stops->FitToVolume(r.Stock, r.Code, r.Direction, r.HedgeFlag))
                SaveStopOrders(&r, false);
            StopDialogPositionChanged(found);
            RefreshPositionRow(found);
            return;
        }
        ReleaseRowStops(found);
        StopDialogPositionChanged(found);
        Positions.RemoveAt(found);
        RepointStopDialog();
        PositionsRebuilt();
        return;
    }
    if (t.OffsetFlag != '0')
        return;
    InvestorPosition_Lite row{};
    std::memcpy(row.Code, t.Code, sizeof row.Code);
    row.Direction = t.Direction == '0' ? '2' : '3';
    row.HedgeFlag = t.HedgeFlag;
    row.Part = closeToday ? 2 : 0;
    row.Volume = t.Volume;
    row.OpenAvgPrice = row.PositionAvgPrice = row.PriorOpenAvgPrice = row.PriorPositionAvgPrice = t.Price;
    // The contract was mapped onto its instrument when it was loaded, by the
    // same rules a position record's code is; mapping it again reads the
    // settings files on every opening fill.
    row.Stock = k->Stock;
    for (int i = 0; i < Positions.GetSize(); ++i) {
        const InvestorPosition_Lite& other = Positions.GetData()[i];
        if (other.Stops && other.Direction == row.Direction && SamePosition(other, row.Code, row.HedgeFlag)) {
            row.Stops = other.Stops;
            row.Stops->AddRef();
            break;
        }
    }
    if (Positions.Add(row) < 0) {
        if (row.Stops && row.Stops->Release())
            delete row.Stops;
        return;
    }
    std::qsort(Positions.GetData(), size_t(Positions.GetSize()), sizeof(InvestorPosition_Lite), ComparePositions);
    for (int i = 0; i < Positions.GetSize(); ++i) {
        const InvestorPosition_Lite& r = Positions.GetData()[i];
        if (r.Part == row.Part && r.Direction == row.Direction && SamePosition(r, row.Code, row.HedgeFlag)) {
            ApplyOpeningStops(i, t, *k, attached.stop, attached.floatDistance, attached.profit);
            break;
        }
    }
    RepointStopDialog();
    PositionsRebuilt();
}

void CTradeEngine::LoadAttachedStops()
{
    attachedStops_.clear();
    const std::vector<char> lines = ProfileSectionLines("Order", InvestorFile("scriptorder.ini"));
    for (const char* line = lines.data(); *line; line += std::strlen(line) + 1) {
        const std::string_view entry(line);
        const size_t eq = std::min(ProfileKeyEnd(entry), entry.size());
        AttachedStops a;
        if (eq < entry.size())
            ParseAttachedStops(line + eq + 1, a);
        attachedStops_.emplace(ProfileKey(entry.substr(0, eq)), a); // the first of a repeated key counts
    }
}

AttachedStops CTradeEngine::AttachedStopsOf(const char* orderRef) const
{
    const auto it = attachedStops_.find(ProfileKey(StripBlanks(orderRef)));
    return it == attachedStops_.end() ? AttachedStops{} : it->second;
}

bool CTradeEngine::AttachStops(const char* orderRef, const AttachedStops& stops)
{
    const char* key = StripBlanks(orderRef);
    char value[128];
    std::snprintf(value, sizeof value, "%.3f,%.3f,%.3f", stops.stop, stops.floatDistance, stops.profit);
    if (!WritePrivateProfileString("Order", key, value, InvestorFile("scriptorder.ini").c_str()))
        return false;
    AttachedStops written;
    ParseAttachedStops(value, written); // as a later read of the file would see it
    attachedStops_[ProfileKey(key)] = written;
    return true;
}

void CTradeEngine::PositionsRebuilt()
{
    Ui().RefillList(PanelList::Positions);
    if (subscribeQuotes)
        subscribeQuotes(1);
}

void CTradeEngine::ApplyOpeningStops(int at, const Trade_Lite& t, const CContractInfo& k, double stop,
                                     double floatDistance, double profit)
{
    const bool expiry = settings.StopExpiredDefault == 1;
    const int date = std::atoi(TradeGetTradeDate().c_str());
    InvestorPosition_Lite& r = Positions.GetData()[at];
    const bool buy = t.Direction == '0';
    const unsigned loss = buy ? k.BuyStopLossTicks : k.SellStopLossTicks;
    const unsigned gain = buy ? k.BuyTakeProfitTicks : k.SellTakeProfitTicks;
    const unsigned trail = buy ? k.BuyFloatTicks : k.SellFloatTicks;
    const double side = buy ? 1.0 : -1.0;
    StopAddition a{int(t.Volume), 0, 0, 0, 0, expiry, date};
    bool added = false;
    if (stop > 0.0001 || profit > 0.0001) {
        WriteTradeLog(kLogStops, u8"0|条件单"_gbk);
        a.stop = stop > 0.0001 ? stop : 0;
        a.floatDistance = floatDistance > 0.0001 && stop > 0.0001 ? floatDistance : 0;
        a.profit = profit > 0.0001 ? profit : 0;
        a.reference = t.Price;
        added = true;
    } else if (stopOrderRight && loss != 0) {
        WriteTradeLog(kLogStops, u8"0|自动"_gbk);
        a.stop = t.Price - side * loss * k.PriceTick;
        a.floatDistance = trail * k.PriceTick;
        a.profit = gain ? t.Price + side * gain * k.PriceTick : 0;
        a.reference = t.Price;
        added = true;
    } else if (stopOrderRight && gain != 0) {
        WriteTradeLog(kLogStops, u8"0|自动"_gbk);
        a.profit = t.Price + side * gain * k.PriceTick;
        added = true;
    }
    if (added)
        added = AddPositionStop(r, a.volume, a.stop, a.floatDistance, a.profit, a.reference, a.expiryToday,
                                a.tradeDate);
    if (added || r.Stops)
        FitAndSaveStops(at, added, added ? &a : nullptr);
}

void CTradeEngine::FitAndSaveStops(int at, bool log, const StopAddition* added)
{
    InvestorPosition_Lite& r = Positions.GetData()[at];
    if (!r.Stops)
        return;
    r.Stops->Sort(r.Direction);
    r.Stops->FitToVolume(r.Stock, r.Code, r.Direction, r.HedgeFlag);
    SaveStopOrders(&r, log);
    StopDialogPositionChanged(at, added);
}

void CTradeEngine::ReleaseRowStops(int at)
{
    InvestorPosition_Lite& r = Positions.GetData()[at];
    StopOrderPointer* holder = r.Stops;
    const bool hadEntries = holder && holder->First;
    r.Volume = 0;
    if (!holder) {
        SaveStopOrders(&r, false);
        return;
    }
    if (holder->Release()) {
        delete holder;
        r.Stops = nullptr;
        SaveStopOrders(&r, hadEntries);
        return;
    }
    // The other rows of the position keep the list, fitted to what they hold.
    holder->FitToVolume(r.Stock, r.Code, r.Direction, r.HedgeFlag);
    SaveStopOrders(&r, hadEntries);
    r.Stops = nullptr;
}

void CTradeEngine::OnSinglePosition(const CKestPositionField& record)
{
    int sum = 0;
    for (int i = 0; i < Positions.GetSize(); ++i) {
        const InvestorPosition_Lite& r = Positions.GetData()[i];
        if (r.Direction == record.Direction && SamePosition(r, record.Code, record.HedgeFlag))
            sum += r.Volume;
    }
    const CContractInfo* k = FindContract(record.Code);
    if (sum != record.Volume || !k)
        return;
    InvestorPosition_Lite answer(record);
    ConvertPrices(answer, record, k);
    const bool split = NeedsCloseToday(k->ExchangeId);
    int todayVolume = 0;
    double todayPrice = 0;
    for (int i = 0; i < Positions.GetSize(); ++i) {
        InvestorPosition_Lite& r = Positions.GetData()[i];
        if (r.Direction != record.Direction || !SamePosition(r, record.Code, record.HedgeFlag))
            continue;
        if (split && r.Part == 1) {
            ComputeTodayOpen(r.Code, r.Direction, r.HedgeFlag, true, &r, todayVolume, todayPrice);
            const int older = record.Volume - todayVolume;
            if (older < 1)
                return;
            r.OpenAvgPrice = r.PriorOpenAvgPrice = OlderAverage(record.Volume, answer.OpenAvgPrice, todayVolume, todayPrice);
            r.PositionAvgPrice = r.PriorPositionAvgPrice =
                OlderAverage(record.Volume, answer.PositionAvgPrice, todayVolume, todayPrice);
            r.Changed = 0;
            RefreshPositionRow(i);
            return;
        }
        if (!split && r.Part == 0) {
            ComputeTodayOpen(r.Code, r.Direction, r.HedgeFlag, false, &r, todayVolume, todayPrice);
            r.OpenAvgPrice = answer.OpenAvgPrice;
            r.PositionAvgPrice = answer.PositionAvgPrice;
            if (todayVolume < record.Volume) {
                r.PriorOpenAvgPrice = OlderAverage(record.Volume, answer.OpenAvgPrice, todayVolume, todayPrice);
                r.PriorPositionAvgPrice = OlderAverage(record.Volume, answer.PositionAvgPrice, todayVolume, todayPrice);
            } else {
                r.PriorOpenAvgPrice = answer.OpenAvgPrice;
                r.PriorPositionAvgPrice = answer.PositionAvgPrice;
            }
            r.Changed = 0;
            RefreshPositionRow(i);
            return;
        }
    }
}

void CTradeEngine::ComputeFrozenVolumes()
{
    for (int i = 0; i < Positions.GetSize(); ++i)
        Positions.GetData()[i].FrozenVolume = 0;
    for (int j = 0; j < orders.GetSize(); ++j) {
        const CKestOrderField& o = orders.GetData()[j];
        if (!OrderList::IsWorking(o))
            continue;
        const char flag = MapCloseFlag(o, false);
        const int open = o.Volume - o.TradedVolume;
        if (flag == '1' || flag == '3' || flag == '6') {
            for (int i = 0; i < Positions.GetSize(); ++i) {
                InvestorPosition_Lite& r = Positions.GetData()[i];
                if (!SamePosition(r, o.Code, o.HedgeFlag) || ClosingSide(r.Direction) != o.Direction)
                    continue;
                if ((r.Part == 2 && flag == '3') || (r.Part != 2 && flag == '1') || flag == '6')
                    r.FrozenVolume += open;
            }
        } else if (flag == '5') {
            int rest = open;
            for (int pass = 0; pass < 2 && rest > 0; ++pass)
                for (int i = 0; i < Positions.GetSize(); ++i) {
                    InvestorPosition_Lite& r = Positions.GetData()[i];
                    if (!SamePosition(r, o.Code, o.HedgeFlag) || ClosingSide(r.Direction) != o.Direction ||
                        (r.Part == 2) != (pass == 1))
                        continue;
                    int room = r.Volume - r.FrozenVolume;
                    room = room < 0 ? 0 : room;
                    const int take = rest < room ? rest : room;
                    r.FrozenVolume += take;
                    rest -= take;
                    break;
                }
        }
    }
    if (Ui().RowCount(PanelList::Positions) == Positions.GetSize())
        for (int i = 0; i < Positions.GetSize(); ++i) {
            const InvestorPosition_Lite& r = Positions.GetData()[i];
            Ui().SetPositionCell(i, PositionColumn::Available, std::to_string(r.Volume - r.FrozenVolume));
        }
}

void CTradeEngine::ComputeFrozenVolumesForOrder(const CKestOrderField& order)
{
    const char flag = MapCloseFlag(order, true);
    if (flag != '1' && flag != '3' && flag != '6' && flag != '7')
        return;
    for (int i = 0; i < Positions.GetSize(); ++i) {
        InvestorPosition_Lite& r = Positions.GetData()[i];
        if (SamePosition(r, order.Code, order.HedgeFlag) && ClosingSide(r.Direction) == order.Direction)
            r.FrozenVolume = 0;
    }
    for (const int j : orders.WorkingOrdersOf(order.Code)) {
        const CKestOrderField& o = orders.GetData()[j];
        if (o.Direction != order.Direction || o.HedgeFlag != order.HedgeFlag)
            continue;
        const char f = MapCloseFlag(o, true);
        if (f != '1' && f != '3' && f != '6' && f != '7')
            continue;
        for (int i = 0; i < Positions.GetSize(); ++i) {
            InvestorPosition_Lite& r = Positions.GetData()[i];
            if (!SamePosition(r, o.Code, o.HedgeFlag) || ClosingSide(r.Direction) != o.Direction)
                continue;
            if ((f == '3') == (r.Part == 2))
                r.FrozenVolume += o.Volume - o.TradedVolume;
        }
    }
    for (int i = 0; i < Positions.GetSize(); ++i) {
        const InvestorPosition_Lite& r = Positions.GetData()[i];
        if (SamePosition(r, order.Code, order.HedgeFlag) && ClosingSide(r.Direction) == order.Direction &&
            i < Ui().RowCount(PanelList::Positions))
            Ui().SetPositionCell(i, PositionColumn::Available, std::to_string(r.Volume - r.FrozenVolume));
    }
    Ui().ShowClosableVolume();
}

bool CTradeEngine::GetOrderNumberByRef(const char* orderRef, char* out, size_t size) const
{
    const int i = orders.FindByRef(orderRef);
    if (i < 0 || size == 0)
        return false;
    CopyField(out, size, orders.GetData()[i].OrderNumber, sizeof orders.GetData()[i].OrderNumber);
    return true;
}

void CTradeEngine::RefreshPositionRow(int at)
{
    if (at < 0 || at >= Positions.GetSize() || at >= Ui().RowCount(PanelList::Positions))
        return;
    const InvestorPosition_Lite& r = Positions.GetData()[at];
    Ui().SetPositionCell(at, PositionColumn::Volume, std::to_string(r.Volume));
    Ui().SetPositionCell(at, PositionColumn::Available, std::to_string(r.Volume - r.FrozenVolume));
    std::string open, position, floating, held;
    if (r.Volume > 0) {
        // As the list's own rows show them: at the instrument's decimals.
        open = PriceTextOf(r.OpenAvgPrice, r.Code);
        position = r.PositionAvgPrice != 0 ? PriceTextOf(r.PositionAvgPrice, r.Code) : std::string();
        const CContractInfo* k = FindContract(r.Code);
        const double price = InstrumentMarkPrice(r.Stock);
        if (k && price > 0) {
            double f = 0, p = 0;
            PositionProfits(r, price, k->VolumeMultiple, ReadTaxRate(), f, p);
            floating = MoneyText(f);
            held = r.PositionAvgPrice != 0 ? MoneyText(p) : std::string();
        }
    }
    Ui().SetPositionCell(at, PositionColumn::OpenAvg, open);
    Ui().SetPositionCell(at, PositionColumn::PositionAvg, position);
    Ui().SetPositionCell(at, PositionColumn::FloatProfit, floating);
    Ui().SetPositionCell(at, PositionColumn::PositionProfit, held);
    Ui().RefreshPositionStops(at);
}

int CTradeEngine::GetInstrumentTradeMarks(const char* code, const char* alternative, LinkPositionRecord* positions,
                                          int positionRoom, int& positionCount, LinkOrderRecord* orderMarks,
                                          int orderRoom, int& orderCount, STKPTR instrument) const
{
    positionCount = orderCount = 0;
    // Without a trading login the local trading-client link gives the marks.
    if (page <= 0)
        return 0;
    const CContractInfo* k = FindContract(code);
    if (!k && alternative && alternative[0])
        k = FindContract(alternative);
    if (!k || k->Stock != instrument)
        return 0;
    for (int i = 0; i < Positions.GetSize() && positionCount < positionRoom; ++i) {
        const InvestorPosition_Lite& r = Positions.GetData()[i];
        if (r.Stock != instrument)
            continue;
        LinkPositionRecord& mark = positions[positionCount++];
        mark = LinkPositionRecord{};
        CopyField(mark.code, r.Code);
        mark.side = r.Direction == '2' ? '0' : '1';
        mark.part = r.Part;
        mark.volume = r.Volume;
        mark.price = Thousandths(r.OpenAvgPrice);
        mark.multiplier = k->VolumeMultiple;
    }
    for (int i = 0; i < orders.GetSize() && orderCount < orderRoom; ++i) {
        const CKestOrderField& o = orders.GetData()[i];
        const bool ours = EqualsNoCase(o.Code, code) || (alternative && alternative[0] && EqualsNoCase(o.Code, alternative));
        if (!ours || !IsOrderCancellable(o))
            continue;
        LinkOrderRecord& mark = orderMarks[orderCount++];
        mark = LinkOrderRecord{};
        CopyField(mark.exchange, o.ExchangeId);
        CopyField(mark.code, o.Code);
        mark.reference = int32_t(std::atol(o.OrderRef));
        mark.side = o.Direction;
        mark.offsetFlag = o.OffsetFlag;
        mark.volume = o.Volume;
        mark.traded = o.TradedVolume;
        mark.price = Thousandths(o.Price);
    }
    return positionCount + orderCount;
}
