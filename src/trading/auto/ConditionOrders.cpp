// Condition orders: their file DEALLIST.SET, the firing into a task with its
// copy in Dealed.dat, and the triggers at the opening and at a time of day.
#include "trading/engine/CTradeEngine.h"

#include "trading/auto/AutoOrderTexts.h"
#include "trading/auto/RecordFile.h"

#include "foundation/DateTime.h"
#include "foundation/RecordMerge.h"
#include "marketdata/SeriesSupport.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Time.h"

#include "trading/records/RecordTexts.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

constexpr char kListMagic[6] = {'K', 'T', 'D', 'L', '3', '0'};
constexpr char kFiredMagic[6] = {'K', 'T', 'D', 'D', '1', '3'};
constexpr size_t kRecord = sizeof(ConditionOrder_Save_14);
constexpr int kFiredKept = 100, kFiredCutAt = 151;

bool HasMagic(const std::string& bytes, const char (&magic)[6])
{
    return bytes.size() >= sizeof magic && std::memcmp(bytes.data(), magic, sizeof magic) == 0;
}

// The list's records as this terminal last loaded or saved them (with those
// it dropped at loading), so that a save applies only its own changes to a
// file that another terminal on the same user folder may have written since.
struct OwnList {
    std::string path;
    std::vector<std::string> records;
};
OwnList lastOwnList;

// An order's entry: its code and the moment it was made.
std::string OrderKey(const std::string& record)
{
    const auto* c = reinterpret_cast<const ConditionOrder_Save_14*>(record.data());
    return std::string(c->Code, strnlen(c->Code, sizeof c->Code)) + '\0' +
           std::string(reinterpret_cast<const char*>(c->CreateTime), sizeof c->CreateTime);
}

std::vector<std::string> ListRecords(const std::string& bytes)
{
    std::vector<std::string> records;
    for (size_t at = sizeof kListMagic; at + kRecord <= bytes.size(); at += kRecord)
        records.push_back(bytes.substr(at, kRecord));
    return records;
}

std::vector<std::string> HeldRecords()
{
    std::vector<std::string> records;
    for (int i = 0; i < ConditionOrders.GetSize(); ++i)
        records.emplace_back(reinterpret_cast<const char*>(static_cast<const ConditionOrder_Save_14*>(&ConditionOrders.GetData()[i])),
                             kRecord);
    return records;
}

double TriggerPrice(const ConditionOrder_Save_14& c)
{
    double v;
    std::memcpy(&v, c.TriggerValue, sizeof v);
    return v;
}

CTimeFields TriggerTime(const ConditionOrder_Save_14& c)
{
    CTime32 t;
    std::memcpy(&t.value, c.TriggerValue, sizeof t.value);
    return t.Fields();
}

int TimeNumber(const CTimeFields& f)
{
    return f.hour * 10000 + f.minute * 100 + f.second;
}

const char8_t* FieldName(uint8_t field)
{
    return field == 0 ? u8"最新价" : field == 1 ? u8"买一价" : u8"卖一价";
}

std::string TaskDescription(const ConditionOrder& c)
{
    const int d = DisplayDecimalsOf(c.Stock);
    char format[160], text[256];
    switch (c.TriggerKind) {
    case 0:
    case 1:
        std::snprintf(format, sizeof format, "%s%%s(%%s) %%s %%.%if", u8"条件单: "_gbk.c_str(), d);
        std::snprintf(text, sizeof text, format, c.Code, GbkLiteral(FieldName(c.TriggerField)).c_str(),
                      c.TriggerKind == 0 ? ">=" : "<=", TriggerPrice(c));
        break;
    case 2:
        std::snprintf(text, sizeof text, "%s%s%s", u8"条件单: "_gbk.c_str(), c.Code, u8"(开盘时)"_gbk.c_str());
        break;
    case 3: {
        const CTimeFields t = TriggerTime(c);
        std::snprintf(text, sizeof text, "%s%s(%02u:%02u:%02u)", u8"条件单: "_gbk.c_str(), c.Code, unsigned(t.hour),
                      unsigned(t.minute), unsigned(t.second));
        break;
    }
    default:
        std::snprintf(text, sizeof text, "%s%s%s", u8"条件单: "_gbk.c_str(), c.Code, u8"(预埋)"_gbk.c_str());
        break;
    }
    std::string out = text;
    if (c.StopPrice > 0.0001 || c.ProfitPrice > 0.0001) {
        std::snprintf(format, sizeof format, ", %s %%.%if %s %%.%if %s %%.%if", u8"止损"_gbk.c_str(), d,
                      u8"浮动"_gbk.c_str(), d, u8"止盈"_gbk.c_str(), d);
        std::snprintf(text, sizeof text, format, c.StopPrice, c.FloatDistance, c.ProfitPrice);
        out += text;
    }
    return out;
}

OrderScript TaskOf(const ConditionOrder& c, const CContractInfo& contract)
{
    OrderScript t{};
    CopyField(t.Code, c.Code);
    std::snprintf(t.Description, sizeof t.Description, "%s", TaskDescription(c).c_str());
    t.Direction = c.Direction;
    t.OffsetFlag = c.OffsetFlag;
    t.HedgeFlag = c.HedgeFlag;
    t.Source = kTaskFromCondition;
    t.Volume = c.Volume;
    t.PriceKind = c.PriceKind;
    t.CancelSeconds = c.CancelSeconds == 0 ? -1 : c.CancelSeconds;
    if (c.PriceKind == kPriceFixed || c.PriceKind == kPriceUpperLimit || c.PriceKind == kPriceLowerLimit)
        t.CancelSeconds = -1;
    if (c.PriceKind == kPriceCounter || c.PriceKind == kPriceQueue)
        t.PriceOrOffset = c.OffsetTicks * (contract.PriceTick > 0 ? contract.PriceTick : 0);
    else if (c.PriceKind == kPriceFixed)
        t.PriceOrOffset = c.OrderPrice;
    if (c.OffsetFlag == '0') {
        t.StopPrice = c.StopPrice;
        t.ProfitPrice = c.ProfitPrice;
        t.FloatDistance = c.FloatDistance;
    }
    t.ReOrder = c.ReOrder;
    return t;
}

std::string FiringRecord(const ConditionOrder& c, bool manual)
{
    const bool priced = c.TriggerKind == 0 || c.TriggerKind == 1;
    const bool offsetKind = c.PriceKind == kPriceCounter || c.PriceKind == kPriceQueue;
    char text[512];
    std::snprintf(text, sizeof text,
                  "7|%s|%s|%i|%i|%i|%.3f|%i|%i|%i|%.3f|%c|%c|%i|%i|%i|%.3f|%.3f|%.3f|%i|%i|%i|%u|%u|%u|%u|%u|%u",
                  manual ? u8"手动"_gbk.c_str() : u8"自动"_gbk.c_str(), c.Code, int(c.TriggerKind),
                  priced ? int(c.TriggerField) : 0, priced ? int(c.ConfirmTicks) : 0, priced ? TriggerPrice(c) : 0.0,
                  c.TriggerKind == 3 ? TimeNumber(TriggerTime(c)) : 0, int(c.PriceKind),
                  c.PriceKind == kPriceCounter ? c.OffsetTicks : 0, c.PriceKind == kPriceFixed ? c.OrderPrice : 0.0,
                  c.Direction, c.OffsetFlag, c.Volume, c.ExpiryDate, 0, c.StopPrice, c.FloatDistance, c.ProfitPrice,
                  offsetKind ? c.CancelSeconds : 0, offsetKind && c.ReOrder ? 1 : 0, 0, unsigned(c.CreateTime[0]),
                  unsigned(c.CreateTime[1]), unsigned(c.CreateTime[3]), unsigned(c.CreateTime[4]),
                  unsigned(c.CreateTime[5]), unsigned(c.CreateTime[6]));
    return text;
}

// Whether the stop attached to an opening order is already passed.
bool StopPassed(const ConditionOrder& c, const TradeSettings& s, bool profit)
{
    const RealQuoteRecord* quote = c.Stock.IsValid() ? SeriesQuote(c.Stock) : nullptr;
    const NameTableEntry* entry = c.Stock.IsValid() ? SeriesEntry(c.Stock) : nullptr;
    double last = 0, bid = 0, ask = 0;
    if (quote && entry && entry->priceDivisor) {
        const double d = entry->priceDivisor;
        last = ValidPrice(quote->last) / d;
        bid = ValidPrice(quote->bids[0].price) / d;
        ask = ValidPrice(quote->asks[0].price) / d;
    }
    const bool buy = c.Direction == '0';
    const bool counter = (profit ? s.StopTriggerMethodP : s.StopTriggerMethodL) == 1;
    const double price = counter ? (buy ? bid : ask) : last;
    const double limit = profit ? c.ProfitPrice : c.StopPrice;
    if (profit)
        return buy ? price >= limit : price <= limit;
    return buy ? price <= limit : price >= limit;
}

} // namespace

void CTradeEngine::LoadConditionOrders(const std::string& tradeDate)
{
    ConditionOrders.RemoveAll();
    const std::string path = InvestorFile("DEALLIST.SET");
    lastOwnList = OwnList{path, {}};
    std::string bytes;
    if (path.empty() || !ReadFileWhole(path, bytes))
        return;
    if (!HasMagic(bytes, kListMagic)) {
        KeepForeignFileAside(path, "DEALLIST.SET");
        SaveConditionOrders();
        return;
    }
    const int date = std::atoi(tradeDate.c_str());
    // Expired orders and orders of unknown contracts are dropped here and
    // leave the file at the next save.
    std::vector<std::string> dropped;
    for (const std::string& record : ListRecords(bytes)) {
        ConditionOrder c{};
        std::memcpy(static_cast<ConditionOrder_Save_14*>(&c), record.data(), kRecord);
        TerminateField(c.Code);
        const CContractInfo* contract = c.ExpiryDate != 0 && c.ExpiryDate < date ? nullptr : FindContract(c.Code);
        if (!contract) {
            dropped.push_back(record);
            continue;
        }
        c.Stock = contract->Stock;
        if (ConditionOrders.Add(c) < 0) {
            ShowBox(frame_, u8"内存不足，部分条件单未能读入。  "_gbk, u8"错误", MB_ICONWARNING | MB_TOPMOST);
            break;
        }
    }
    lastOwnList.records = HeldRecords();
    lastOwnList.records.insert(lastOwnList.records.end(), dropped.begin(), dropped.end());
}

void CTradeEngine::SaveConditionOrders()
{
    // A list loaded without contracts must not overwrite the file.
    if (ContractCount == 0)
        return;
    const std::string path = InvestorFile("DEALLIST.SET");
    if (path.empty())
        return;
    // Another terminal on this user folder may have saved its orders since
    // this one loaded: only this terminal's own changes are applied.
    FolderLock lock(path);
    std::string held;
    std::vector<std::string> now;
    if (ReadFileWhole(path, held) && HasMagic(held, kListMagic))
        now = ListRecords(held);
    std::vector<std::string> mine = HeldRecords();
    const std::vector<std::string> merged =
        MergeOwnChanges(now, lastOwnList.path == path ? lastOwnList.records : std::vector<std::string>{}, mine, OrderKey);
    const RecordFileWrite result = WriteRecordFile(path, kListMagic, sizeof kListMagic, [&merged](const auto& put) {
        for (const std::string& record : merged)
            if (!put(record.data(), kRecord))
                return false;
        return true;
    });
    if (result == RecordFileWrite::Written)
        lastOwnList = OwnList{path, std::move(mine)};
    else if (result == RecordFileWrite::MagicFailed)
        ShowBox(frame_, u8"写文件失败，条件单无法保存。  "_gbk, u8"错误", MB_ICONWARNING | MB_TOPMOST);
    else if (result == RecordFileWrite::RecordFailed)
        ShowBox(frame_, u8"写文件失败，条件单未能全部保存。  "_gbk, u8"错误", MB_ICONWARNING | MB_TOPMOST);
    LogConditionOrders();
}

bool CTradeEngine::FireConditionOrder(int index, const CContractInfo* contract)
{
    if (index < 0 || index >= ConditionOrders.GetSize())
        return true;
    const ConditionOrder c = ConditionOrders.GetData()[index];
    const bool manual = contract == nullptr;
    if (manual) {
        contract = FindContract(c.Code);
        if (!contract) {
            WriteTradeLog(kLogMessage, u8"2|商品"_gbk + c.Code + u8"不可交易"_gbk);
            ConditionOrders.RemoveAt(index);
            SaveConditionOrders();
            ShowBox(frame_, u8"商品 "_gbk + c.Code + u8" 不可交易。  "_gbk, u8"提示", MB_ICONERROR | MB_TOPMOST);
            return true;
        }
        if (c.OffsetFlag == '0' && c.StopPrice > 0.0001 && StopPassed(c, settings, false)) {
            WriteTradeLog(kLogMessage, u8"2|最新价已超过条件单的止损价"_gbk);
            ShowBox(frame_, u8"最新价已达到或超过止损价，请先修改止损价。  "_gbk, u8"提示", MB_ICONERROR | MB_TOPMOST);
            return false;
        }
        if (c.OffsetFlag == '0' && c.ProfitPrice > 0.0001 && StopPassed(c, settings, true)) {
            WriteTradeLog(kLogMessage, u8"2|最新价已超过条件单的止盈价"_gbk);
            ShowBox(frame_, u8"最新价已达到或超过止盈价，请先修改止盈价。  "_gbk, u8"提示", MB_ICONERROR | MB_TOPMOST);
            return false;
        }
    }
    WriteTradeLog(kLogConditions, FiringRecord(c, manual));
    tasks.queue.Add(TaskOf(c, *contract));

    ConditionOrder_Save_14 fired = c;
    if (manual)
        fired.StateBits |= 2;
    SYSTEMTIME now = tasks.localTime();
    const uint16_t when[8] = {now.wYear, now.wMonth, now.wDayOfWeek, now.wDay, now.wHour, now.wMinute, now.wSecond,
                              now.wMilliseconds};
    std::memcpy(fired.CreateTime, when, sizeof when);
    const std::string path = InvestorFile("Dealed.dat");
    if (!path.empty()) {
        std::string bytes;
        if (ReadFileWhole(path, bytes) && !HasMagic(bytes, kFiredMagic)) {
            KeepForeignFileAside(path, "Dealed.dat");
            bytes.clear();
        }
        if (!HasMagic(bytes, kFiredMagic))
            bytes.assign(kFiredMagic, sizeof kFiredMagic);
        else
            bytes.resize(sizeof kFiredMagic + (bytes.size() - sizeof kFiredMagic) / kRecord * kRecord);
        bytes.append(reinterpret_cast<const char*>(&fired), kRecord);
        WriteFileAtomic(path, bytes);
    }
    ConditionOrders.RemoveAt(index);
    SaveConditionOrders();
    return true;
}

std::vector<ConditionOrder_Save_14> CTradeEngine::ReadFiredConditionOrders()
{
    std::vector<ConditionOrder_Save_14> out;
    const std::string path = InvestorFile("Dealed.dat");
    std::string bytes;
    if (path.empty() || !ReadFileWhole(path, bytes) || !HasMagic(bytes, kFiredMagic))
        return out;
    const size_t n = (bytes.size() - sizeof kFiredMagic) / kRecord;
    const size_t first = n > size_t(kFiredKept) ? n - kFiredKept : 0;
    for (size_t k = first; k < n; ++k) {
        ConditionOrder_Save_14 r;
        std::memcpy(&r, bytes.data() + sizeof kFiredMagic + k * kRecord, kRecord);
        TerminateField(r.Code);
        out.push_back(r);
    }
    if (n >= size_t(kFiredCutAt)) {
        std::string cut(kFiredMagic, sizeof kFiredMagic);
        cut.append(bytes, sizeof kFiredMagic + first * kRecord, (n - first) * kRecord);
        WriteFileAtomic(path, cut);
    }
    return out;
}

void CTradeEngine::RunAutoOrderTasks(bool wasEmpty)
{
    if (tasks.queue.IsEmpty())
        return;
    if (wasEmpty)
        tasks.Start();
    else
        tasks.Run();
}

// Fires, in list order, every active order of trigger kind whose contract
// passes the test; then the page's list and the queue follow.
void CTradeEngine::FireConditionOrdersWhere(uint8_t kind, const std::function<bool(const ConditionOrder&,
                                                                                  const CContractInfo&)>& due)
{
    const bool wasEmpty = tasks.queue.IsEmpty();
    if (!tradingReady || !conditionOrderRight)
        return;
    bool fired = false;
    for (int i = 0; i < ConditionOrders.GetSize();) {
        const ConditionOrder& c = ConditionOrders.GetData()[i];
        const CContractInfo* contract = c.TriggerKind == kind && !(c.StateBits & 1) ? FindContract(c.Code) : nullptr;
        if (!contract || !due(c, *contract)) {
            ++i;
            continue;
        }
        FireConditionOrder(i, contract);
        fired = true;
    }
    if (fired && conditionListChanged)
        conditionListChanged();
    RunAutoOrderTasks(wasEmpty);
}

void CTradeEngine::FireOpenConditionOrders(const char* exchangeId)
{
    if (!exchangeId)
        return;
    FireConditionOrdersWhere(2, [exchangeId](const ConditionOrder&, const CContractInfo& contract) {
        return strncasecmp(contract.ExchangeId, exchangeId, sizeof contract.ExchangeId) == 0;
    });
}

void CTradeEngine::RunTimedConditionOrders()
{
    CTime32 now(tasks.localTime());
    const int hi = TimeNumber(now.Fields());
    now.PrevMinute();
    int lo = TimeNumber(now.Fields());
    if (lo > hi)
        lo = -1; // the first minute after midnight
    FireConditionOrdersWhere(3, [lo, hi](const ConditionOrder& c, const CContractInfo&) {
        const int t = TimeNumber(TriggerTime(c));
        return t > lo && t <= hi;
    });
}

namespace {

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Columns 1 to 6 of a row, prices with d decimals.
std::vector<std::string> ConditionColumns(const ConditionOrder_Save_14& c, int d)
{
    std::vector<std::string> out;
    if (c.TriggerKind == 0 || c.TriggerKind == 1) {
        const std::string ticks = c.ConfirmTicks > 1 ? Printf(" %s%i%s ", GbkLiteral(u8"连续").c_str(), int(c.ConfirmTicks),
                                                              GbkLiteral(u8"笔").c_str())
                                                     : std::string();
        out.push_back(Printf("%s %s%s%s %.*f", c.Code, GbkLiteral(FieldName(c.TriggerField)).c_str(), ticks.c_str(),
                             c.TriggerKind == 0 ? ">=" : "<=", d, TriggerPrice(c)));
    } else if (c.TriggerKind == 2) {
        out.push_back(Printf("%s %s", c.Code, GbkLiteral(u8"开盘时").c_str()));
    } else if (c.TriggerKind == 3) {
        const CTimeFields t = TriggerTime(c);
        out.push_back(Printf("%s %s %02u:%02u:%02u", c.Code, GbkLiteral(u8"时间到达").c_str(), unsigned(t.hour),
                             unsigned(t.minute), unsigned(t.second)));
    } else {
        out.push_back(Printf("%s %s", c.Code, GbkLiteral(u8"预埋").c_str()));
    }
    switch (c.PriceKind) {
    case 2: out.push_back(Printf("%.*f", d, c.OrderPrice)); break;
    case 3: out.push_back(u8"挂单价"_gbk); break;
    case 5: out.push_back(u8"涨停价"_gbk); break;
    case 6: out.push_back(u8"跌停价"_gbk); break;
    default:
        out.push_back(c.OffsetTicks != 0 ? Printf("%s %s%s%i%s", GbkLiteral(u8"对手价").c_str(),
                                                  GbkLiteral(c.Direction == '0' ? u8"向上" : u8"向下").c_str(),
                                                  GbkLiteral(u8"调整").c_str(), c.OffsetTicks, GbkLiteral(u8"个价位").c_str())
                                         : u8"对手价"_gbk);
    }
    out.push_back(Printf("%s%s %i%s", GbkLiteral(c.Direction == '0' ? u8"买" : u8"卖").c_str(), ListOffsetText(c.OffsetFlag),
                         c.Volume, GbkLiteral(u8"手").c_str()));
    out.push_back(c.StopPrice > 0.0001 || c.ProfitPrice > 0.0001
                      ? Printf("%.*f / %.*f / %.*f", d, c.StopPrice, d, c.FloatDistance, d, c.ProfitPrice)
                      : std::string());
    const bool cancels = c.CancelSeconds >= 1;
    out.push_back(cancels ? Printf("%i%s", c.CancelSeconds, GbkLiteral(u8"秒").c_str()) : std::string());
    out.push_back(cancels ? GbkLiteral(c.ReOrder ? u8"√" : u8"×") : std::string());
    return out;
}

} // namespace

std::vector<PanelRow> CTradeEngine::ConditionOrderRows(int tab)
{
    std::vector<PanelRow> rows;
    if (tab == 0) {
        for (int i = ConditionOrders.GetSize() - 1; i >= 0; --i) {
            const ConditionOrder& c = ConditionOrders.GetData()[i];
            PanelRow row;
            row.texts.push_back((c.StateBits & 1) ? u8"暂停"_gbk : u8"正常"_gbk);
            for (std::string& t : ConditionColumns(c, DisplayDecimalsOf(c.Stock)))
                row.texts.push_back(std::move(t));
            row.texts.push_back(c.ExpiryDate ? u8"当日"_gbk : u8"永久"_gbk);
            row.data = i;
            rows.push_back(std::move(row));
        }
        return rows;
    }
    const std::vector<ConditionOrder_Save_14> fired = ReadFiredConditionOrders();
    for (auto it = fired.rbegin(); it != fired.rend(); ++it) {
        PanelRow row;
        row.texts.push_back(Printf("%u-%02u-%02u %02u:%02u:%02u", unsigned(it->CreateTime[0]),
                                   unsigned(it->CreateTime[1]), unsigned(it->CreateTime[3]),
                                   unsigned(it->CreateTime[4]), unsigned(it->CreateTime[5]),
                                   unsigned(it->CreateTime[6])));
        for (std::string& t : ConditionColumns(*it, 2))
            row.texts.push_back(std::move(t));
        row.texts.push_back((it->StateBits & 2) ? u8"手动"_gbk : u8"自动"_gbk);
        row.data = -1;
        rows.push_back(std::move(row));
    }
    return rows;
}

int CTradeEngine::FindConditionOrder(const ConditionOrder_Save_14& order) const
{
    for (int i = 0; i < ConditionOrders.GetSize(); ++i) {
        ConditionOrder_Save_14 a = ConditionOrders.GetData()[i], b = order;
        a.StateBits &= ~1; // pausing does not change which order it is
        b.StateBits &= ~1;
        if (std::memcmp(&a, &b, sizeof a) == 0)
            return i;
    }
    return -1;
}

void CTradeEngine::PauseConditionOrders(const std::vector<ConditionOrder_Save_14>& which, bool pause)
{
    for (const ConditionOrder_Save_14& c : which) {
        const int i = FindConditionOrder(c);
        if (i < 0)
            continue;
        uint8_t& bits = ConditionOrders.GetData()[i].StateBits;
        bits = pause ? (bits | 1) : (bits & ~1);
    }
    WriteTradeLog(kLogConditions, pause ? "5|" : "6|");
    SaveConditionOrders();
}

void CTradeEngine::DeleteConditionOrders(const std::vector<ConditionOrder_Save_14>& which)
{
    for (const ConditionOrder_Save_14& c : which) {
        const int i = FindConditionOrder(c);
        if (i >= 0)
            ConditionOrders.RemoveAt(i);
    }
    WriteTradeLog(kLogConditions, u8"2|手动"_gbk);
    SaveConditionOrders();
}

void CTradeEngine::FireConditionOrdersByHand(const std::vector<ConditionOrder_Save_14>& which)
{
    const bool wasEmpty = tasks.queue.IsEmpty();
    for (const ConditionOrder_Save_14& c : which) {
        const int i = FindConditionOrder(c);
        if (i >= 0)
            FireConditionOrder(i, nullptr);
    }
    // A run in progress goes on: starting it afresh would clear its log and
    // failure count, and its summary would leave out the tasks that failed.
    RunAutoOrderTasks(wasEmpty);
}
