// The queue of automatic-order tasks: each is priced from the live quote when
// its turn comes, sent, followed through its order returns, cancelled when
// not filled in time and possibly sent again. Every step goes to the task
// log and the trade log; the engine never shows a box. GUI thread only.
#pragma once

#include "foundation/EArray.h"
#include "platform/Time.h"
#include "trading/auto/OrderScript.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CTradeEngine;
struct CContractInfo;
struct CKestOrderField;

// The quote fields a task is priced from, in price units; 0 = none.
struct TaskQuote {
    double bid = 0, ask = 0, last = 0, upperLimit = 0, lowerLimit = 0;
};

// The page of the trading panel that shows a run of tasks.
constexpr int kPageOrderTasks = 20;

class OrderTaskEngine {
public:
    explicit OrderTaskEngine(CTradeEngine& engine);

    EArray<OrderScript> queue{32};

    // Starts a run when the queue holds tasks: log cleared, task page shown.
    void Start();
    // Sends every task that may go now.
    void Run();
    // Once a second: cancels orders not filled in time.
    void CheckTimeouts();
    // An order return, after the order list took it.
    void Update(const CKestOrderField& order);
    // A refused cancellation; true when a task took the error.
    bool OnCancelError(const char* orderRef, const char* text);
    // "中止": the queue emptied; orders already sent stay.
    void Abort();
    // The task page's button after a run: log cleared, the page left.
    void Confirm();

    // Task log (XPRichEdit1 of the notice page) and its button (XPButton19).
    std::vector<std::string> log;
    std::string buttonCaption;
    int failures = 0;
    int returnPage = 0;     // Panel7's Tag
    bool panelLocked = false;

    // Seams: the clock and the quote of a contract.
    std::function<uint32_t()> tickCount;
    std::function<SYSTEMTIME()> localTime;
    std::function<bool(const CContractInfo&, TaskQuote&)> quoteOf;
    // Each line as it is added (the panel renders it).
    std::function<void(const std::string&)> onLogLine;

private:
    void AddLine(const std::string& line);
    void Fail(int index, const std::string& line, const std::string& record);
    void Remove(int index, bool succeeded);
    bool Send(int index, bool& keptAsPending);
    bool PriceTask(OrderScript& task, const CContractInfo& contract, double& price);
    bool KeepAsPending(OrderScript& task, const CContractInfo& contract, double price, const std::string& error);
    void Finish(int index);
    int TimeoutSeconds(const OrderScript& task) const;
    int PriceOffsetTicks(const OrderScript& task) const;
    bool ReOrder(const OrderScript& task) const;
    const CKestOrderField* OrderOf(const OrderScript& task) const;
    std::string Stamp() const;
    void TakeTime();

    CTradeEngine& engine_;
    SYSTEMTIME now_{};
};

// "%s" of a task's source and level: the first values of its trade-log records.
std::string TaskRecord(const OrderScript& task, int level);
