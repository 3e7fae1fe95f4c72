// The local-orders page shown after a login that found automatic orders:
// its rows, and deletions that find their entry again by identity.
#include "trading/engine/CTradeEngine.h"

#include "trading/auto/AutoOrderTexts.h"

#include "foundation/DateTime.h"
#include "marketdata/SeriesSupport.h"
#include "platform/Text.h"
#include "trading/records/RecordTexts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr intptr_t kKindUnit = 100000000, kIndexUnit = 10000;

std::string Padded(std::string text, size_t width)
{
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

std::string Priced(const char8_t* label, double value)
{
    char text[64];
    if (value > 0.0001)
        std::snprintf(text, sizeof text, "%s: %.3f", GbkLiteral(label).c_str(), value);
    else
        std::snprintf(text, sizeof text, "%s: ---", GbkLiteral(label).c_str());
    return text;
}

std::string ConditionText(const ConditionOrder& c)
{
    const int d = DisplayDecimalsOf(c.Stock);
    char format[96], text[256];
    std::string out;
    if (c.TriggerKind == 0 || c.TriggerKind == 1) {
        double trigger;
        std::memcpy(&trigger, c.TriggerValue, sizeof trigger);
        const char8_t* field = c.TriggerField == 0 ? u8"最新价" : c.TriggerField == 1 ? u8"买一价" : u8"卖一价";
        std::snprintf(format, sizeof format, "%s %%s%%s%%.%if %s ", GbkLiteral(u8"当").c_str(), d, GbkLiteral(u8"时以").c_str());
        std::snprintf(text, sizeof text, format, GbkLiteral(field).c_str(), c.TriggerKind == 0 ? ">=" : "<=", trigger);
        out = text;
    } else if (c.TriggerKind == 2) {
        out = u8"当开盘时以 "_gbk;
    } else if (c.TriggerKind == 3) {
        CTime32 t;
        std::memcpy(&t.value, c.TriggerValue, sizeof t.value);
        const CTimeFields f = t.Fields();
        std::snprintf(text, sizeof text, "%s %02u:%02u:%02u %s ", GbkLiteral(u8"当时间到达").c_str(), unsigned(f.hour),
                      unsigned(f.minute), unsigned(f.second), GbkLiteral(u8"时以").c_str());
        out = text;
    }
    switch (c.PriceKind) {
    case 2:
        std::snprintf(format, sizeof format, "%%.%if", d);
        std::snprintf(text, sizeof text, format, c.OrderPrice);
        out += text;
        break;
    case 3: out += u8"挂单价"_gbk; break;
    case 5: out += u8"涨停价"_gbk; break;
    case 6: out += u8"跌停价"_gbk; break;
    default:
        if (c.OffsetTicks != 0) {
            std::snprintf(text, sizeof text, "%s %s%i%s", GbkLiteral(u8"对手价").c_str(), GbkLiteral(u8"调整").c_str(),
                          c.OffsetTicks, GbkLiteral(u8"价位").c_str());
            out += text;
        } else {
            out += u8"对手价"_gbk;
        }
    }
    out += " " + (c.Direction == '0' ? u8"买"_gbk : u8"卖"_gbk) + ListOffsetText(c.OffsetFlag);
    return out;
}

bool SameStopList(const InvestorPosition_Lite& a, const InvestorPosition_Lite& b)
{
    return std::strcmp(a.Code, b.Code) == 0 && a.Direction == b.Direction && a.HedgeFlag == b.HedgeFlag;
}

} // namespace

const char* ListOffsetText(char offset)
{
    switch (offset) {
    case '0': return GbkLiteral(u8"订立").c_str();
    case '1': return OffsetFlagName('1');
    case '6': return GbkLiteral(u8"转今优先").c_str();
    case '4': return GbkLiteral(u8"转昨").c_str();
    default: return GbkLiteral(u8"转今").c_str();
    }
}

double TickStep(double v, double tick, bool up)
{
    if (tick <= 0)
        return v;
    v = std::trunc((up ? v + tick : v - tick) / tick + 0.000001) * tick;
    return v < 0 ? 0 : v;
}

int DisplayDecimalsOf(STKPTR instrument)
{
    const NameTableEntry* entry = instrument.IsValid() ? SeriesEntry(instrument) : nullptr;
    return entry ? std::clamp(int(entry->decimals), 0, 8) : 2;
}

void CTradeEngine::ListAutoOrders()
{
    localOrderRows.clear();
    localOrderKeys_.clear();
    const auto add = [&](std::vector<std::string> texts, intptr_t number, LocalOrderKey key) {
        PanelRow row;
        row.texts = std::move(texts);
        row.data = number;
        localOrderRows.push_back(std::move(row));
        localOrderKeys_.push_back(std::move(key));
    };
    const auto separator = [&] { add({"", "", "", "", ""}, 0, {}); };

    bool kept = false;
    for (int i = 0; i < orders.GetSize(); ++i) {
        const CKestOrderField& o = orders.GetData()[i];
        if (o.Status != 'p')
            continue;
        char condition[160];
        std::snprintf(condition, sizeof condition, "%s %.3f %s%s", GbkLiteral(u8"开盘后, 以价格").c_str(), o.Price,
                      o.Direction == '0' ? GbkLiteral(u8"买").c_str() : GbkLiteral(u8"卖").c_str(),
                      ListOffsetText(o.OffsetFlag));
        LocalOrderKey key;
        key.orderRef = o.OrderRef;
        add({u8"开盘触发"_gbk, o.Code, std::to_string(o.Volume), condition, "-"}, kKindUnit + i * kIndexUnit, key);
        kept = true;
    }
    bool stops = false;
    for (int i = 0; i < Positions.GetSize(); ++i) {
        const InvestorPosition_Lite& row = Positions.GetData()[i];
        if ((i > 0 && SameStopList(row, Positions.GetData()[i - 1])) || !row.Stops)
            continue;
        int entry = 0;
        for (const StopOrder* e = row.Stops->First; e; e = e->Next, ++entry) {
            if (kept && !stops)
                separator();
            stops = true;
            const std::string prices = Padded(Priced(u8"止损", e->StopPrice), 16) +
                                       Padded(Priced(u8"浮动止损", e->FloatDistance), 20) +
                                       Padded(Priced(u8"止盈", e->ProfitPrice), 16);
            LocalOrderKey key;
            key.stop = e;
            add({u8"止损止盈"_gbk, row.Code, std::to_string(e->Volume), prices, "-"},
                2 * kKindUnit + i * kIndexUnit + entry, key);
        }
    }
    bool separated = false;
    for (int i = ConditionOrders.GetSize() - 1; i >= 0; --i) {
        const ConditionOrder& c = ConditionOrders.GetData()[i];
        if (c.TriggerKind == 255 || (c.StateBits & 1))
            continue;
        if (stops && !separated) {
            separator();
            separated = true;
        }
        const char8_t* type = c.TriggerKind <= 1 ? u8"价格触发" : c.TriggerKind == 2 ? u8"开盘触发" : c.TriggerKind == 3 ? u8"时间触发" : u8"未知";
        LocalOrderKey key;
        key.condition = c;
        add({GbkLiteral(type), c.Code, std::to_string(c.Volume), ConditionText(c), "-"}, 3 * kKindUnit + i * kIndexUnit,
            key);
    }
}

bool CTradeEngine::DeleteLocalOrder(intptr_t number)
{
    if (number < kKindUnit || number >= 4 * kKindUnit)
        return false;
    const auto row = std::find_if(localOrderRows.begin(), localOrderRows.end(),
                                  [&](const PanelRow& r) { return r.data == number; });
    if (row == localOrderRows.end())
        return false;
    const LocalOrderKey& key = localOrderKeys_[size_t(row - localOrderRows.begin())];
    const int kind = int(number / kKindUnit);
    const int index = int(number % kKindUnit / kIndexUnit);
    const int entry = int(number % kIndexUnit);
    bool deleted = false;
    if (kind == 1) {
        // Order returns may have re-sorted the list since the page was filled.
        for (int i = 0; i < orders.GetSize() && !deleted; ++i) {
            const CKestOrderField& o = orders.GetData()[i];
            if (o.Status != 'p' || key.orderRef != o.OrderRef)
                continue;
            WriteTradeLog(kLogKeptOrders, u8"2|登录前|"_gbk + o.OrderRef);
            orders.RemoveAt(i);
            SavePendingOrders();
            Ui().RefillList(PanelList::Orders);
            deleted = true;
        }
    } else if (kind == 2 && index < Positions.GetSize() && Positions.GetData()[index].Stops) {
        InvestorPosition_Lite& row = Positions.GetData()[index];
        for (StopOrder** link = &row.Stops->First; *link; link = &(*link)->Next) {
            if (*link != key.stop)
                continue;
            StopOrder* gone = *link;
            *link = gone->Next;
            delete gone;
            WriteTradeLog(kLogStops, u8"2|登录前"_gbk);
            SaveStopOrders(&row, true);
            deleted = true;
            break;
        }
        (void)entry;
    } else if (kind == 3 && index < ConditionOrders.GetSize() &&
               std::memcmp(static_cast<const ConditionOrder_Save_14*>(&ConditionOrders.GetData()[index]),
                           &key.condition, sizeof key.condition) == 0) {
        ConditionOrders.RemoveAt(index);
        WriteTradeLog(kLogConditions, u8"2|登录前"_gbk);
        SaveConditionOrders();
        deleted = true;
    }
    ListAutoOrders();
    return deleted;
}

STKPTR CTradeEngine::LocalOrderInstrument(intptr_t number) const
{
    const STKPTR none; // invalid
    const auto row = std::find_if(localOrderRows.begin(), localOrderRows.end(),
                                  [&](const PanelRow& r) { return r.data == number; });
    if (number < kKindUnit || number >= 4 * kKindUnit || row == localOrderRows.end())
        return none;
    const int kind = int(number / kKindUnit);
    const int index = int(number % kKindUnit / kIndexUnit);
    if (kind == 1) {
        const CContractInfo* contract = row->texts.size() > 1 ? FindContract(row->texts[1].c_str()) : nullptr;
        return contract ? contract->Stock : none;
    }
    if (kind == 2)
        return index < Positions.GetSize() ? Positions.GetData()[index].Stock : none;
    const int i = FindConditionOrder(localOrderKeys_[size_t(row - localOrderRows.begin())].condition);
    return i >= 0 ? ConditionOrders.GetData()[i].Stock : none;
}

void CTradeEngine::DeleteAllLocalOrders()
{
    WriteTradeLog(kLogKeptOrders, u8"2|登录前|"_gbk);
    for (int i = orders.GetSize() - 1; i >= 0; --i)
        if (orders.GetData()[i].Status == 'p')
            orders.RemoveAt(i);
    SavePendingOrders();
    Ui().RefillList(PanelList::Orders);
    WriteTradeLog(kLogStops, u8"2|登录前"_gbk);
    for (int i = 0; i < Positions.GetSize(); ++i)
        if (Positions.GetData()[i].Stops)
            Positions.GetData()[i].Stops->Clear();
    SaveStopOrders(nullptr, true);
    WriteTradeLog(kLogConditions, u8"2|登录前"_gbk);
    ConditionOrders.RemoveAll();
    SaveConditionOrders();
    localOrderRows.clear();
    localOrderKeys_.clear();
}
