#include "trading/auto/OrderTaskEngine.h"

#include "marketdata/SeriesSupport.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "trading/engine/CTradeEngine.h"
#include "trading/events/EventTexts.h"
#include "trading/records/OrderStatus.h"
#include "trading/records/RecordTexts.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// va_start needs a last named parameter that is no reference.
std::string FormatArgs(const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

template <class... Args> std::string Fmt(const std::string& format, Args... args)
{
    return FormatArgs(format.c_str(), args...);
}

// The task's quote from the instrument's snapshot; false without one.
bool SnapshotQuote(const CContractInfo& contract, TaskQuote& q)
{
    if (!contract.Stock.IsValid())
        return false;
    const RealQuoteRecord* quote = SeriesQuote(contract.Stock);
    const NameTableEntry* entry = SeriesEntry(contract.Stock);
    if (!quote || !entry || entry->priceDivisor == 0)
        return false;
    const double d = double(entry->priceDivisor);
    q.bid = ValidPrice(quote->bids[0].price) / d;
    q.ask = ValidPrice(quote->asks[0].price) / d;
    q.last = ValidPrice(quote->last) / d;
    q.upperLimit = ValidPrice(quote->upperLimit) / d;
    q.lowerLimit = ValidPrice(quote->lowerLimit) / d;
    return true;
}

const char8_t* OffsetText(char offset)
{
    switch (offset) {
    case '0': return u8"订立";
    case '3': return u8"转今";
    case '6': return u8"转今优先";
    case '4': return u8"转昨";
    default: return nullptr;
    }
}

// References compared without their padding blanks, case ignored.
bool SameRef(const char* a, const char* b)
{
    while (*a == ' ')
        ++a;
    while (*b == ' ')
        ++b;
    size_t n = std::strlen(a), m = std::strlen(b);
    while (n > 0 && a[n - 1] == ' ')
        --n;
    while (m > 0 && b[m - 1] == ' ')
        --m;
    return n == m && strncasecmp(a, b, n) == 0;
}

bool IsNumericRef(const std::string& ref)
{
    bool digit = false;
    for (char c : ref) {
        if (c >= '0' && c <= '9')
            digit = true;
        else if (c != ' ')
            return false;
    }
    return digit;
}

} // namespace

std::string TaskRecord(const OrderScript& task, int level)
{
    return Fmt("%i|%i|%i|", 0, int(task.Source), level);
}

OrderTaskEngine::OrderTaskEngine(CTradeEngine& engine) : engine_(engine)
{
    tickCount = [] { return GetTickCount(); };
    localTime = [] {
        SYSTEMTIME t{};
        GetLocalTime(&t);
        return t;
    };
    quoteOf = SnapshotQuote;
}

void OrderTaskEngine::TakeTime()
{
    now_ = localTime();
}

std::string OrderTaskEngine::Stamp() const
{
    return Fmt("<%u-%02u-%02u %02u:%02u:%02u.%03u> ", unsigned(now_.wYear), unsigned(now_.wMonth), unsigned(now_.wDay),
               unsigned(now_.wHour), unsigned(now_.wMinute), unsigned(now_.wSecond), unsigned(now_.wMilliseconds));
}

void OrderTaskEngine::AddLine(const std::string& line)
{
    const std::string stamped = line.empty() ? std::string() : Stamp() + line;
    log.push_back(stamped);
    if (onLogLine)
        onLogLine(stamped);
}

int OrderTaskEngine::TimeoutSeconds(const OrderScript& task) const
{
    return task.Source == kTaskFromStop ? engine_.settings.TimeOutS : engine_.settings.TimeOut;
}

int OrderTaskEngine::PriceOffsetTicks(const OrderScript& task) const
{
    return task.Source == kTaskFromStop ? engine_.settings.PriceOffsetS : engine_.settings.PriceOffset;
}

bool OrderTaskEngine::ReOrder(const OrderScript& task) const
{
    if (task.Source == kTaskFromCondition)
        return task.ReOrder != 0;
    return (task.Source == kTaskFromStop ? engine_.settings.ReInputOrderS : engine_.settings.ReInputOrder) != 0;
}

const CKestOrderField* OrderTaskEngine::OrderOf(const OrderScript& task) const
{
    if (!task.Linked)
        return nullptr;
    const int i = engine_.orders.FindByRef(task.OrderRef);
    return i < 0 ? nullptr : &engine_.orders.GetData()[i];
}

void OrderTaskEngine::Start()
{
    if (queue.IsEmpty())
        return;
    log.clear();
    buttonCaption = u8"中止"_gbk;
    failures = 0;
    if (!panelLocked) {
        returnPage = engine_.page;
        engine_.page = kPageOrderTasks;
        if (TradingPanel* panel = engine_.Panel())
            panel->ShowPage(kPageOrderTasks);
    }
    Run();
}

void OrderTaskEngine::Confirm()
{
    log.clear();
    buttonCaption.clear();
    if (engine_.page != kPageOrderTasks)
        return;
    engine_.page = returnPage;
    if (TradingPanel* panel = engine_.Panel())
        panel->ShowPage(returnPage);
}

void OrderTaskEngine::Abort()
{
    queue.RemoveAll();
    engine_.WriteTradeLog(kLogTasks, u8"0||1|用户中止了所有任务"_gbk);
}

// Removes a task; a failed one takes its chained follower with it, a
// finished one releases it.
void OrderTaskEngine::Remove(int index, bool succeeded)
{
    queue.RemoveAt(index);
    if (index >= queue.GetSize() || !queue.GetData()[index].Chained)
        return;
    OrderScript& next = queue.GetData()[index];
    if (succeeded) {
        next.Chained = 0;
        return;
    }
    AddLine(Fmt(u8"由于前一任务未能完成，[%s]已被撤销。"_gbk, next.Description));
    engine_.WriteTradeLog(kLogTasks, TaskRecord(next, 0) + next.Description);
    engine_.WriteTradeLog(kLogTasks, TaskRecord(next, 2) + u8"因前置任务未完成而撤销"_gbk);
    queue.RemoveAt(index);
}

void OrderTaskEngine::Fail(int index, const std::string& line, const std::string& record)
{
    AddLine(line);
    if (!record.empty())
        engine_.WriteTradeLog(kLogTasks, record);
    ++failures;
    Remove(index, false);
}

bool OrderTaskEngine::PriceTask(OrderScript& task, const CContractInfo& contract, double& price)
{
    TaskQuote q;
    quoteOf(contract, q);
    const bool buy = task.Direction == '0';
    const bool limitSide = task.Source == kTaskFromStop ? engine_.settings.ActionOnLimitS : engine_.settings.ActionOnLimit;
    if (limitSide) {
        if (!buy && q.bid == 0 && q.ask != 0) {
            AddLine(u8"警告: 没有买盘，可能为跌停状态。使用卖一价下单（可能无法成交）。"_gbk);
            engine_.WriteTradeLog(kLogTasks, TaskRecord(task, 1) + u8"跌停状态，使用跌停价下单"_gbk);
            task.PriceKind = kPriceFixed;
            task.CancelSeconds = -1;
            task.PriceOrOffset = q.ask;
        } else if (buy && q.ask == 0 && q.bid != 0) {
            AddLine(u8"警告: 没有卖盘，可能为涨停状态。使用买一价下单（可能无法成交）。"_gbk);
            engine_.WriteTradeLog(kLogTasks, TaskRecord(task, 1) + u8"涨停状态，使用涨停价下单"_gbk);
            task.PriceKind = kPriceFixed;
            task.CancelSeconds = -1;
            task.PriceOrOffset = q.bid;
        }
    }
    const int kind = task.PriceKind;
    if (kind == kPriceFixed) {
        price = task.PriceOrOffset;
        return true;
    }
    const bool needBid = ((kind == 0 || kind == 1) && !buy) || (kind == 3 && buy);
    const bool needAsk = ((kind == 0 || kind == 1) && buy) || (kind == 3 && !buy);
    if (needBid && q.bid == 0) {
        AddLine(u8"错误: 没有买盘，任务无法完成。"_gbk);
        engine_.WriteTradeLogPair(kLogTasks, TaskRecord(task, 2), u8"没有买盘，任务无法完成"_gbk);
        return false;
    }
    if (needAsk && q.ask == 0) {
        AddLine(u8"错误: 没有卖盘，任务无法完成。"_gbk);
        engine_.WriteTradeLogPair(kLogTasks, TaskRecord(task, 2), u8"没有卖盘，任务无法完成"_gbk);
        return false;
    }
    struct Missing { int kind; double value; const char8_t* line; const char8_t* name; };
    const Missing checks[] = {
        {4, q.last, u8"错误: 最新价为 0，任务无法完成。", u8"价位"},
        {5, q.upperLimit, u8"错误: 涨停价为 0，任务无法完成。", u8"涨停价"},
        {6, q.lowerLimit, u8"错误: 跌停价为 0，任务无法完成。", u8"跌停价"},
    };
    for (const Missing& m : checks) {
        if (kind == m.kind && m.value == 0) {
            AddLine(GbkLiteral(m.line));
            engine_.WriteTradeLog(kLogTasks, TaskRecord(task, 2) + Fmt(u8"%s为0，任务无法完成"_gbk, GbkLiteral(m.name).c_str()));
            return false;
        }
    }
    const double tick = contract.PriceTick > 0 ? contract.PriceTick : 0;
    const double ticks = PriceOffsetTicks(task) * tick;
    const double sign = buy ? 1 : -1;
    switch (kind) {
    case kPriceCounterTicks: price = (buy ? q.ask : q.bid) + sign * ticks; break;
    case kPriceCounter: price = (buy ? q.ask : q.bid) + sign * task.PriceOrOffset; break;
    case kPriceQueue: price = (buy ? q.bid : q.ask) - sign * task.PriceOrOffset; break;
    case kPriceLast: price = q.last + sign * task.PriceOrOffset; break;
    case kPriceUpperLimit: price = q.upperLimit; break;
    case kPriceLowerLimit: price = q.lowerLimit; break;
    default: price = q.last + sign * ticks; break;
    }
    // Only an explicit price of 0 means a market order; a computed one is no price.
    if (price <= 0) {
        AddLine(u8"错误: 计算所得价格无效，任务无法完成。"_gbk);
        engine_.WriteTradeLog(kLogTasks, TaskRecord(task, 2) + u8"价格无效，任务无法完成"_gbk);
        return false;
    }
    return true;
}

bool OrderTaskEngine::KeepAsPending(OrderScript& task, const CContractInfo& contract, double price,
                                    const std::string& error)
{
    const std::string ref = engine_.KeepOrderForOpening(contract.ExchangeId, contract.Code, task.Direction,
                                                        task.OffsetFlag, task.HedgeFlag, price, task.Volume, now_, true);
    if (ref.empty())
        return false;
    if (task.PriceKind == kPriceFixed)
        AddLine(Fmt(u8"下单出错，已添加为开盘触发单。%s"_gbk, error.c_str()));
    else
        AddLine(Fmt(u8"下单出错，已添加为开盘触发单 %s。%s"_gbk, ref.c_str(), error.c_str()));
    return true;
}

// Sends the task at index; false when it left the queue (sent without
// waiting, failed or kept as an open-trigger order).
bool OrderTaskEngine::Send(int index, bool& keptAsPending)
{
    OrderScript& task = queue.GetData()[index];
    const CContractInfo* contract = FindContract(task.Code);
    if (!contract) {
        engine_.WriteTradeLog(kLogTasks, TaskRecord(task, 0) + task.Description);
        Fail(index, Fmt(u8"错误: 商品不可交易，[%s]无法完成。"_gbk, task.Description),
             TaskRecord(task, 2) + u8"因商品不可交易而撤销"_gbk);
        return false;
    }
    AddLine("");
    AddLine(Fmt(u8"%s。"_gbk, task.Description));
    engine_.WriteTradeLog(kLogTasks, TaskRecord(task, 0) + task.Description);

    double price = 0;
    if (!PriceTask(task, *contract, price)) {
        ++failures;
        Remove(index, false);
        return false;
    }
    const char8_t* offset = OffsetText(task.OffsetFlag);
    AddLine(Fmt(u8"自动下单: %s %s %s %i手 价格: %.3f。"_gbk, contract->Code, task.Direction == '0' ? u8"买入"_gbk.c_str() : u8"卖出"_gbk.c_str(),
                offset ? GbkLiteral(offset).c_str() : OffsetFlagName('1'), task.Volume, price));
    engine_.WriteTradeLog(kLogOrderInsert,
                          Fmt(u8"%s|%c|%c|%c|%.3f|%i|自动|%d|%.3f"_gbk, contract->Code, task.Direction, task.OffsetFlag,
                              task.HedgeFlag, price, task.Volume, int(task.PriceKind),
                              task.PriceOrOffset));

    OrderRequest request;
    request.code = contract->Code;
    request.exchangeId = std::string(contract->ExchangeId, strnlen(contract->ExchangeId, sizeof contract->ExchangeId));
    request.price = price;
    request.volume = task.Volume;
    request.direction = task.Direction;
    request.offset = task.OffsetFlag;
    request.hedge = task.HedgeFlag;
    request.priceType = price == 0.0 ? '1' : '2';
    request.origin = task.Description;
    std::string ref, error;
    const int result = TradeOrderInsert(request, ref, error);
    const uint32_t tick = tickCount();
    task.SendTick = tick ? tick : 1;
    TakeTime();

    if (result == 0 && !IsNumericRef(ref)) {
        // Sent, but nothing to follow it by: it must not go again.
        engine_.WriteTradeLogPair(kLogOrderResult, "1||", u8"委托号无效"_gbk);
        Fail(index, Fmt(u8"错误: 下单后未得到有效委托号，[%s]无法跟踪。"_gbk, task.Description),
             TaskRecord(task, 2) + u8"委托号无效，任务失败"_gbk);
        return false;
    }
    if (result == 0) {
        std::snprintf(task.OrderRef, sizeof task.OrderRef, "%s", ref.c_str());
        if (task.OffsetFlag == '0' && (task.StopPrice > 0.0001 || task.ProfitPrice > 0.0001)) {
            engine_.AttachStops(task.OrderRef, {task.StopPrice, task.FloatDistance, task.ProfitPrice});
        }
        engine_.WriteTradeLogPair(kLogOrderResult, "0|", task.OrderRef);
        const int timeout = TimeoutSeconds(task);
        // Leaving here releases no follower: one that now stands first goes
        // in this pass, one behind another task waits for it.
        if (task.PriceKind == kPriceFixed) {
            AddLine(Fmt(u8"完成: 下单完毕，委托号-%s。"_gbk, task.OrderRef));
            queue.RemoveAt(index);
            return false;
        }
        if (task.CancelSeconds < 0 || (task.CancelSeconds == 0 && timeout <= 0)) {
            AddLine(Fmt(u8"完成: 下单完毕（不保证成交），委托号-%s。"_gbk, task.OrderRef));
            queue.RemoveAt(index);
            return false;
        }
        AddLine(Fmt(u8"下单完毕，委托号-%s。"_gbk, task.OrderRef));
        return true;
    }

    error = CutServerMessage(error);
    engine_.WriteTradeLogPair(kLogOrderResult, "1||", error);
    const int systemKind = TradeDll.GetShortNameOfTradeSystem ? TradeDll.GetShortNameOfTradeSystem(nullptr) : 0;
    if ((task.Source == kTaskFromStop || task.Source == kTaskFromCondition) && systemKind <= 1 &&
        IsMarketClosedError(error)) {
        if (KeepAsPending(task, *contract, price, error)) {
            keptAsPending = true;
            queue.RemoveAt(index);
            return false;
        }
        engine_.WriteTradeLog(kLogMessage, u8"2|内存不足，添加开盘触发单失败"_gbk);
        Fail(index, Fmt(u8"错误: 下单出错。内存不足，添加开盘触发单失败。%s"_gbk, error.c_str()), {});
        return false;
    }
    engine_.WriteTradeLogPair(kLogTasks, TaskRecord(task, 2), error);
    Fail(index,
         task.PriceKind == kPriceFixed ? Fmt(u8"错误: 下单出错，任务无法完成。%s"_gbk, error.c_str())
                                       : Fmt(u8"错误: 任务无法完成。%s"_gbk, error.c_str()),
         {});
    return false;
}

void OrderTaskEngine::Run()
{
    TakeTime();
    bool keptAsPending = false;
    for (int i = 0; i < queue.GetSize();) {
        const OrderScript& task = queue.GetData()[i];
        if (task.OrderRef[0] != '\0' || task.SendTick != 0 || (task.Chained && i > 0)) {
            ++i;
            continue;
        }
        if (Send(i, keptAsPending))
            ++i;
    }
    if (keptAsPending) {
        engine_.orders.SortByRef();
        engine_.SavePendingOrders();
        if (TradingPanel* panel = engine_.Panel())
            panel->RefillList(PanelList::Orders);
    }
    if (!queue.IsEmpty())
        return;
    if (failures > 0) {
        buttonCaption = u8"确定"_gbk; // before the lines: the page shows it with them
        AddLine("");
        AddLine(Fmt(u8"所有任务均已结束，其中 %i 个任务失败。"_gbk, failures));
        engine_.WriteTradeLog(kLogTasks, Fmt(u8"0||1|所有任务均已结束，其中%i个任务失败"_gbk, failures));
        failures = 0;
        return;
    }
    engine_.WriteTradeLog(kLogTasks, u8"0||0|所有任务均已结束"_gbk);
    Confirm();
}

void OrderTaskEngine::CheckTimeouts()
{
    const uint32_t tick = tickCount();
    TakeTime();
    enum { None, Release, Ended } outcome = None;
    const auto ended = [&] {
        if (outcome == None)
            outcome = Ended;
    };
    for (int i = 0; i < queue.GetSize();) {
        OrderScript& task = queue.GetData()[i];
        const CKestOrderField* order = OrderOf(task);
        if (!order || task.CancelSent) {
            ++i;
            continue;
        }
        if (task.SendTick == 0)
            task.SendTick = 1;
        const int timeout = TimeoutSeconds(task);
        if (task.CancelSeconds < 0 || (task.CancelSeconds == 0 && timeout <= 0)) {
            AddLine(Fmt(u8"完成: [%s]下单完毕（不保证成交），委托号-%s。"_gbk, task.Description, task.OrderRef));
            engine_.WriteTradeLog(kLogTasks, TaskRecord(task, 0) + u8"下单完毕（不保证成交）"_gbk);
            queue.RemoveAt(i);
            if (i < queue.GetSize() && queue.GetData()[i].Chained) {
                queue.GetData()[i].Chained = 0;
                outcome = Release;
            } else {
                ended();
            }
            continue;
        }
        const int s = task.CancelSeconds > 0 ? task.CancelSeconds : timeout;
        const uint32_t elapsed = tick - task.SendTick;
        if (elapsed < uint32_t(s) * 1000u) {
            ++i;
            continue;
        }
        const int failAfter = std::max(s, 20);
        const bool overdue = elapsed >= 20000u;
        // An order the exchange has not numbered, or one past cancelling,
        // is warned about until 20 s after sending, then the task fails.
        const bool unnumbered = order->OrderNumber[0] == '\0';
        if (unnumbered || !IsOrderCancellable(*order)) {
            if (overdue) {
                Fail(i,
                     Fmt(unnumbered ? u8"错误: 由于委托号为空，%i 秒内未能撤单。[%s]无法完成。"_gbk
                                    : u8"错误: %i 秒内未能撤单。[%s]无法完成。"_gbk,
                         failAfter, task.Description),
                     TaskRecord(task, 2) + Fmt(unnumbered ? u8"委托号为空，%i秒内未能撤单，任务失败"_gbk
                                                          : u8"%i秒内未能撤单，任务失败"_gbk,
                                               failAfter));
                ended();
                continue;
            }
            AddLine(Fmt(unnumbered ? u8"异常: %d 秒内未全部成交，但委托号为空，无法撤单。"_gbk
                                   : u8"异常: %d 秒内未全部成交，但委托不可撤销。"_gbk,
                        s));
            engine_.WriteTradeLog(kLogTasks, TaskRecord(task, 1) +
                                                 Fmt(unnumbered ? u8"%i秒内未全部成交，但委托号为空，无法撤单"_gbk
                                                                : u8"%i秒内未全部成交，但委托不可撤销"_gbk,
                                                     s));
            ++i;
            continue;
        }
        AddLine(Fmt(u8"%d 秒内未全部成交，撤单。"_gbk, s));
        engine_.WriteTradeLog(kLogTasks, TaskRecord(task, 0) + Fmt(u8"%d秒内未全部成交，撤单"_gbk, s));
        engine_.WriteTradeLog(kLogCancel, Fmt(u8"%s|自动"_gbk, order->OrderRef));
        std::string error;
        const CKestOrderField copy = *order;
        const int result = TradeOrderAction(copy, error);
        task.CancelSent = 1;
        if (result != 0) {
            engine_.WriteTradeLog(kLogCancelResult, Fmt("1|%i", result));
            Fail(i, Fmt(u8"错误: 撤单出错 (%i)，[%s]无法完成。"_gbk, result, task.Description),
                 TaskRecord(task, 2) + Fmt(u8"撤单出错，%i"_gbk, result));
            ended();
            continue;
        }
        ++i;
    }
    if (outcome == Release || (outcome == Ended && queue.IsEmpty()))
        Run();
}

// A task that ended well leaves; its follower goes next, or the run closes.
void OrderTaskEngine::Finish(int index)
{
    const bool follower = index + 1 < queue.GetSize() && queue.GetData()[index + 1].Chained;
    Remove(index, true);
    if (follower || queue.IsEmpty())
        Run();
}

void OrderTaskEngine::Update(const CKestOrderField& order)
{
    if (queue.IsEmpty() || order.Status == 'p')
        return;
    int index = -1;
    for (int i = 0; i < queue.GetSize() && index < 0; ++i)
        if (queue.GetData()[i].OrderRef[0] != '\0' && SameRef(queue.GetData()[i].OrderRef, order.OrderRef))
            index = i;
    if (index < 0)
        return;
    OrderScript& task = queue.GetData()[index];
    task.Linked = 1;
    TakeTime();
    const auto filled = [&] {
        AddLine(Fmt(u8"委托 %s 已全部成交。"_gbk, task.OrderRef));
        engine_.WriteTradeLog(kLogTasks, TaskRecord(task, 0) + u8"全部成交"_gbk);
        Finish(index);
    };
    const auto failed = [&](const std::string& line, const std::string& record) {
        Fail(index, line, record);
        if (queue.IsEmpty())
            Run();
    };
    switch (order.Status) {
    case '0':
        filled();
        return;
    case '5':
        if (!task.CancelSent) {
            AddLine(order.Remark);
            engine_.WriteTradeLog(kLogTasks, TaskRecord(task, 2) + order.Remark);
            failed(Fmt(u8"错误: 委托 %s 被系统撤销，[%s]无法完成。"_gbk, task.OrderRef, task.Description),
                   TaskRecord(task, 2) + u8"委托被系统撤销，任务失败"_gbk);
            return;
        }
        {
            char ref[sizeof task.OrderRef];
            std::memcpy(ref, task.OrderRef, sizeof ref);
            task.Volume = std::max(0, task.Volume - order.TradedVolume);
            task.OrderRef[0] = '\0';
            task.Linked = 0;
            task.SendTick = 0;
            task.CancelSent = 0;
            if (task.Volume == 0) {
                AddLine(Fmt(u8"委托 %s 已全部成交。"_gbk, ref));
                engine_.WriteTradeLog(kLogTasks, TaskRecord(task, 0) + u8"全部成交"_gbk);
                Finish(index);
                return;
            }
            const bool again = ReOrder(task);
            AddLine(Fmt(u8"委托 %s 撤单成功%s。"_gbk, ref, again ? "" : u8"，任务完成"_gbk.c_str()));
            engine_.WriteTradeLog(kLogTasks, TaskRecord(task, 0) + u8"撤单成功"_gbk);
            if (again)
                Run();
            else
                Finish(index);
        }
        return;
    case '4':
    case '2':
        failed(Fmt(u8"错误: 委托 %s 被系统挂起，[%s]无法完成。"_gbk, task.OrderRef, task.Description),
               TaskRecord(task, 2) + u8"委托被系统挂起，任务失败"_gbk);
        return;
    default:
        return;
    }
}

bool OrderTaskEngine::OnCancelError(const char* orderRef, const char* text)
{
    if (!orderRef || queue.IsEmpty())
        return false;
    int index = -1;
    for (int i = 0; i < queue.GetSize() && index < 0; ++i) {
        const CKestOrderField* order = OrderOf(queue.GetData()[i]);
        if (order && SameRef(order->OrderRef, orderRef))
            index = i;
    }
    if (index < 0)
        return false;
    const std::string error = text ? text : "";
    if (error.find(u8"不允许撤销全部成交状态的委托单"_gbk) != std::string::npos ||
        error.find(u8"委托已全部成交，不可撤单"_gbk) != std::string::npos)
        return true;
    TakeTime();
    OrderScript& task = queue.GetData()[index];
    engine_.WriteTradeLog(kLogCancelResult, "1|" + error);
    Fail(index, Fmt(u8"错误: 撤单出错，%s，[%s]无法完成。"_gbk, error.c_str(), task.Description),
         TaskRecord(task, 2) + u8"撤单出错，"_gbk + error);
    if (queue.IsEmpty())
        Run();
    return true;
}
