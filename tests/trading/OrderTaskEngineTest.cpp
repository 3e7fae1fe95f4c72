// The task queue of automatic orders against a scripted trading library:
// pricing, sending, time-outs, re-orders, chained tasks and orders kept
// until the exchange opens.
#include "foundation/UserFolder.h"
#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "support/TempFolder.h"
#include "trading/engine/CTradeEngine.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <deque>
#include <string>
#include <vector>

namespace {

// One insert call as the library saw it. The tests index these records by send order, so sent[1]
// is the second attempt.
struct Sent {
    std::string code;
    double price;
    int volume;
    char direction, offset, priceType;
};

// A library that answers inserts from a script and numbers them.
struct ScriptedLibrary {
    // The library's slots take plain function pointers, so the script has to live in statics. They
    // outlast a test, which is why SetUp resets them.
    static inline std::vector<Sent> sent;
    static inline std::vector<std::string> cancelled;
    static inline std::deque<std::string> refusals; // "" sends
    static inline int nextRef = 1;
    static inline int systemKind = 0;
    static inline int actionResult = 0;
    // Empty lets the library number its orders, "-" makes it return a blank reference, and other
    // text is returned as it stands.
    static inline std::string forcedRef;

    static int OrderInsert(const char* code, const char*, double price, int volume, char direction, char offset,
                           char, char priceType, char* ref, char* remark)
    {
        // Recorded before the script is consulted, so a refused attempt counts in sent too. Tests
        // that expect refusals include them in their totals.
        sent.push_back({code, price, volume, direction, offset, priceType});
        if (!refusals.empty()) {
            const std::string r = refusals.front();
            refusals.pop_front();
            // A non-empty entry refuses this call: the text goes out through remark and the result
            // is 1. An empty entry is used up and the order is accepted, which lets a script
            // refuse a later call only.
            if (!r.empty()) {
                std::strcpy(remark, r.c_str());
                return 1;
            }
        }
        if (!forcedRef.empty())
            std::strcpy(ref, forcedRef == "-" ? "" : forcedRef.c_str());
        else
            std::snprintf(ref, 13, "%12d", nextRef++);
        return 0;
    }
    static int OrderAction(const CKestOrderField* order, char*)
    {
        // The request is recorded whatever actionResult says, so cancelled counts requests, not
        // successful cancels.
        cancelled.push_back(order->OrderRef);
        return actionResult;
    }
    static int GetInvestor(char*, char* id, char*)
    {
        // This id names the folder user/8001, where the tests look for the pending orders and
        // their counter.
        std::strcpy(id, "8001");
        return 0;
    }
    static int SystemKind(char*) { return systemKind; }
};

// Runs a real engine against the scripted library with a clock and a quote the test controls. A
// typical test adds tasks to the queue, calls Start, plays the library's answers through Return,
// and moves tick before calling TradeTimerTick. Results are read from the library's records, the
// queue, the log lines and the captured message boxes.
class OrderTasks : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        UserFolder = "user\\";
        CreateDirectory("user");
        CreateDirectory("user/8001");
        // The slots are global, so the old ones are kept for TearDown. Clearing them first leaves
        // only the four functions set below in place.
        saved_ = TradeDll;
        TradeDll = {};
        TradeDll.OrderInsert = &ScriptedLibrary::OrderInsert;
        TradeDll.OrderAction = &ScriptedLibrary::OrderAction;
        TradeDll.GetInvestor = &ScriptedLibrary::GetInvestor;
        TradeDll.GetShortNameOfTradeSystem = &ScriptedLibrary::SystemKind;
        ScriptedLibrary::sent.clear();
        ScriptedLibrary::cancelled.clear();
        ScriptedLibrary::refusals.clear();
        ScriptedLibrary::nextRef = 1;
        ScriptedLibrary::systemKind = 0;
        ScriptedLibrary::actionResult = 0;
        ScriptedLibrary::forcedRef.clear();
        // Captures the text of a message box and answers 1 at once, so no test waits for a user.
        previousHook_ = SetMessageBoxHook([this](const MessageBoxCall& call) {
            boxes.push_back(call.text);
            return 1;
        });

        auto* table = new CContractInfo[1]{};
        std::strcpy(table[0].Code, "cu2405");
        std::strcpy(table[0].ExchangeId, "SHFE");
        table[0].VolumeMultiple = 5;
        // With a tick of 10, an offset of one tick moves a price by 10, whereas an offset given as
        // a price moves it by its own value.
        table[0].PriceTick = 10;
        ReplaceContractTable(table, 1);

        // Time moves only when a test changes tick, so time-outs can be checked to the
        // millisecond.
        engine.tasks.tickCount = [this] { return tick; };
        engine.tasks.localTime = [] {
            SYSTEMTIME t{};
            t.wYear = 2024, t.wMonth = 3, t.wDay = 6, t.wHour = 9, t.wMinute = 30, t.wSecond = 5;
            return t;
        };
        engine.tasks.onLogLine = [this](const std::string& line) { lines.push_back(line); };
        engine.tasks.quoteOf = [this](const CContractInfo&, TaskQuote& q) {
            q = quote;
            return true;
        };
        // Five seconds, which is 5000 on the millisecond tick. The price offset on the next line
        // counts in ticks of the contract.
        engine.settings.TimeOut = 5;
        engine.settings.PriceOffset = 1;
    }
    void TearDown() override
    {
        SetMessageBoxHook(previousHook_);
        TradeDll = saved_;
        ReplaceContractTable(nullptr, 0);
        engine.orders.RemoveAll();
        ProgramFolderTest::TearDown();
    }

    OrderScript Task(char direction, char offset, uint8_t kind, double value = 0, uint8_t source = kTaskFromPanel)
    {
        OrderScript t{};
        // Upper case on purpose useful: the contract table holds cu2405, so a task is priced only
        // if the lookup ignores case.
        std::strcpy(t.Code, "CU2405");
        std::snprintf(t.Description, sizeof t.Description, "task %c%c", direction, offset);
        t.Direction = direction;
        t.OffsetFlag = offset;
        t.HedgeFlag = '1';
        t.PriceKind = kind;
        t.PriceOrOffset = value;
        t.Source = source;
        t.Volume = 3;
        return t;
    }
    // The library's return for the n-th sent order.
    void Return(int ref, char status, int traded = 0, const char* number = "  777")
    {
        CKestOrderField o{};
        std::strcpy(o.Code, "cu2405");
        std::snprintf(o.OrderRef, sizeof o.OrderRef, "%12d", ref);
        std::strcpy(o.OrderNumber, number);
        o.Status = status;
        o.SubmitStatus = '3';
        o.Volume = 3;
        o.TradedVolume = traded;
        // The first return for a reference adds the order and later ones overwrite it in place, so
        // a reference stays unique in the list.
        const int at = engine.orders.FindByRef(o.OrderRef);
        if (at < 0)
            engine.orders.AddOrder(o);
        else
            engine.orders.Change(at, [&o](CKestOrderField& stored) { stored = o; });
        // The engine is given the stored record, looked up again because adding may have changed
        // where it lies.
        engine.UpdateOrderTasks(engine.orders.GetData()[engine.orders.FindByRef(o.OrderRef)]);
    }
    // The log is in GBK, so the wanted text is converted first. The search covers all lines since
    // the test began, including those of earlier rounds in a loop.
    bool LogHas(const std::string& utf8) const
    {
        const std::string text = Utf8ToGbk(utf8);
        for (const std::string& line : lines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    CTradeEngine engine;
    // Bid, ask, last, upper limit and lower limit, in that order. Bid and ask are one tick apart,
    // so a price taken from the wrong side shows up.
    TaskQuote quote{4000, 4010, 4005, 4400, 3600};
    uint32_t tick = 1000;
    std::vector<std::string> boxes;
    std::vector<std::string> lines; // every task-log line, also those a finished run cleared

private:
    TradeDllSlots saved_;
    MessageBoxHook previousHook_;
};

// A buy starts from the ask and adds, a sell starts from the bid and subtracts: 4010 + 1 * 10 =
// 4020 and 4000 - 10 = 3990. Queueing works from the own side and away from the market: a buy
// gives 4000 - 2 = 3998, a sell 4010 + 2 = 4012. The unknown kind 9 gives 4015, which is the last
// price 4005 plus one tick.
TEST_F(OrderTasks, PricesEveryKindFromTheQuote)
{
    struct Case {
        char direction;
        uint8_t kind;
        double value, price;
    } cases[] = {
        {'0', kPriceCounterTicks, 0, 4020}, {'1', kPriceCounterTicks, 0, 3990}, {'0', kPriceCounter, 5, 4015},
        {'1', kPriceCounter, 5, 3995},      {'0', kPriceFixed, 4002, 4002},    {'0', kPriceQueue, 2, 3998},
        {'1', kPriceQueue, 2, 4012},        {'0', kPriceLast, 3, 4008},        {'1', kPriceLast, 3, 4002},
        {'0', kPriceUpperLimit, 0, 4400},   {'1', kPriceLowerLimit, 0, 3600},  {'0', 9, 0, 4015},
    };
    for (const Case& c : cases) {
        ScriptedLibrary::sent.clear();
        engine.tasks.queue.RemoveAll();
        OrderScript t = Task(c.direction, '0', c.kind, c.value);
        // With no time-out to follow, the task leaves the queue as soon as it is sent. That is why
        // the queue is empty below without a fill.
        t.CancelSeconds = -1;
        engine.tasks.queue.Add(t);
        engine.tasks.Start();
        ASSERT_EQ(ScriptedLibrary::sent.size(), 1u) << int(c.kind);
        EXPECT_DOUBLE_EQ(ScriptedLibrary::sent[0].price, c.price) << int(c.kind) << c.direction;
        EXPECT_EQ(ScriptedLibrary::sent[0].priceType, '2');
        EXPECT_TRUE(engine.tasks.queue.IsEmpty());
    }
}

// A sell needs a bid and a buy needs an ask; a zero in the quote means that side or price is
// absent. In the last row the price exists but is too small: 2 - 3 = -1.
TEST_F(OrderTasks, MissingQuoteSidesAndBadPricesFailWithoutSending)
{
    struct Case {
        char direction;
        uint8_t kind;
        TaskQuote q;
        const char* line;
    } cases[] = {
        {'1', kPriceCounterTicks, {0, 4010, 4005, 4400, 3600}, "没有买盘，任务无法完成"},
        {'0', kPriceCounter, {4000, 0, 4005, 4400, 3600}, "没有卖盘，任务无法完成"},
        {'0', kPriceLast, {4000, 4010, 0, 4400, 3600}, "最新价为 0"},
        {'0', kPriceUpperLimit, {4000, 4010, 4005, 0, 3600}, "涨停价为 0"},
        {'1', kPriceLowerLimit, {4000, 4010, 4005, 4400, 0}, "跌停价为 0"},
        {'1', kPriceLast, {4000, 4010, 2, 4400, 3600}, "计算所得价格无效"},
    };
    for (const Case& c : cases) {
        quote = c.q;
        engine.tasks.queue.Add(Task(c.direction, '1', c.kind, 3));
        engine.tasks.Start();
        EXPECT_TRUE(ScriptedLibrary::sent.empty()) << c.line;
        EXPECT_TRUE(LogHas(c.line)) << c.line;
        EXPECT_TRUE(LogHas("其中 1 个任务失败"));
        EXPECT_EQ(engine.tasks.buttonCaption, u8"确定"_gbk);
    }
}

TEST_F(OrderTasks, OnlyAnExplicitZeroPriceIsAMarketOrder)
{
    engine.tasks.queue.Add(Task('0', '0', kPriceFixed, 0));
    engine.tasks.Start();
    ASSERT_EQ(ScriptedLibrary::sent.size(), 1u);
    // Price type '1' marks the market order, while the priced orders above carry '2'. A zero that
    // comes from the quote fails the task instead, so a missing price cannot turn into a market
    // order.
    EXPECT_EQ(ScriptedLibrary::sent[0].priceType, '1');
    EXPECT_EQ(ScriptedLibrary::sent[0].price, 0.0);
}

TEST_F(OrderTasks, AtALimitTheOnlySideIsUsedWithoutCancel)
{
    engine.settings.ActionOnLimit = 1;
    // No bid, and the ask stands at the lower limit of 3600. The sell takes that ask unchanged,
    // without the usual one-tick offset, which would have gone below the limit.
    quote = {0, 3600, 3600, 4400, 3600};
    engine.tasks.queue.Add(Task('1', '1', kPriceCounterTicks));
    engine.tasks.Start();
    ASSERT_EQ(ScriptedLibrary::sent.size(), 1u);
    EXPECT_DOUBLE_EQ(ScriptedLibrary::sent[0].price, 3600);
    EXPECT_TRUE(LogHas("没有买盘，可能为跌停状态"));
    EXPECT_TRUE(engine.tasks.queue.IsEmpty()); // sent as a fixed price: not followed
}

TEST_F(OrderTasks, ChainedReverseWaitsForTheFillAndDiesWithARefusal)
{
    OrderScript close = Task('1', '1', kPriceCounterTicks);
    OrderScript open = Task('1', '0', kPriceCounterTicks);
    open.Chained = 1;
    engine.tasks.queue.Add(close);
    engine.tasks.queue.Add(open);
    engine.tasks.Start();
    ASSERT_EQ(ScriptedLibrary::sent.size(), 1u);
    // Status '3' means the order is still waiting, so the follower must not go yet. Only the
    // complete fill, '0' with all 3 traded, releases it.
    Return(1, '3');
    EXPECT_EQ(ScriptedLibrary::sent.size(), 1u);
    Return(1, '0', 3);
    ASSERT_EQ(ScriptedLibrary::sent.size(), 2u);
    EXPECT_EQ(ScriptedLibrary::sent[1].offset, '0');

    // The second order was sent but never filled, so its task is still queued and would disturb
    // the next round.
    engine.tasks.queue.RemoveAll();
    ScriptedLibrary::refusals = {u8"资金不足"_gbk};
    engine.tasks.queue.Add(close);
    engine.tasks.queue.Add(open);
    engine.tasks.Start();
    // Two orders from the first round plus the refused close. The open was dropped unsent, and the
    // log counts only the close as failed.
    EXPECT_EQ(ScriptedLibrary::sent.size(), 3u);
    EXPECT_TRUE(engine.tasks.queue.IsEmpty());
    EXPECT_TRUE(LogHas("由于前一任务未能完成，[task 10]已被撤销。"));
    EXPECT_TRUE(LogHas("其中 1 个任务失败"));
}

TEST_F(OrderTasks, AChainedTaskBehindAFixedPriceGoesInTheSamePass)
{
    OrderScript second = Task('0', '0', kPriceCounterTicks);
    second.Chained = 1;
    engine.tasks.queue.Add(Task('1', '1', kPriceFixed, 4000));
    engine.tasks.queue.Add(second);
    // A fixed-price task is finished once it is sent, so nothing holds back its follower and one
    // Start sends both.
    engine.tasks.Start();
    EXPECT_EQ(ScriptedLibrary::sent.size(), 2u);
}

TEST_F(OrderTasks, AFollowerWhoseLeaderLeftAtOnceStillWaitsForTheTaskBeforeIt)
{
    OrderScript third = Task('0', '0', kPriceCounterTicks);
    third.Chained = 1;
    engine.tasks.queue.Add(Task('1', '1', kPriceCounterTicks)); // waits for its fill
    engine.tasks.queue.Add(Task('1', '1', kPriceFixed, 4000));  // leaves once sent
    engine.tasks.queue.Add(third);
    engine.tasks.Start();
    ASSERT_EQ(ScriptedLibrary::sent.size(), 2u);
    // The fixed-price task is gone, leaving the first task and the third. The third keeps its
    // Chained mark and now depends on the task that moved up in front of it, so it waits for the
    // first order's fill.
    ASSERT_EQ(engine.tasks.queue.GetSize(), 2);
    EXPECT_EQ(engine.tasks.queue.GetData()[1].Chained, 1);
    Return(1, '0', 3);
    ASSERT_EQ(ScriptedLibrary::sent.size(), 3u);
    EXPECT_EQ(ScriptedLibrary::sent[2].offset, '0');
}

TEST_F(OrderTasks, CancelsOnTimeOutAndSendsTheRestOnce)
{
    engine.tasks.queue.Add(Task('0', '0', kPriceCounterTicks));
    engine.tasks.Start();
    Return(1, '3');
    // One millisecond short of the 5000 limit; the next step reaches it exactly, and that is
    // enough to cancel.
    tick += 4999;
    engine.TradeTimerTick();
    EXPECT_TRUE(ScriptedLibrary::cancelled.empty());
    tick += 1;
    engine.TradeTimerTick();
    ASSERT_EQ(ScriptedLibrary::cancelled.size(), 1u);
    engine.TradeTimerTick(); // a cancel already asked for is not asked again
    EXPECT_EQ(ScriptedLibrary::cancelled.size(), 1u);
    // One of the 3 lots was traded before the cancel, so the new order asks for 3 - 1 = 2.
    Return(1, '5', 1);
    EXPECT_TRUE(LogHas("撤单成功。"));
    ASSERT_EQ(ScriptedLibrary::sent.size(), 2u);
    EXPECT_EQ(ScriptedLibrary::sent[1].volume, 2);
    // A stale return of the first order does not send a third.
    Return(1, '5', 1);
    EXPECT_EQ(ScriptedLibrary::sent.size(), 2u);
    // The task now follows the second reference, so it is this order's fill that ends it.
    Return(2, '0', 2);
    EXPECT_TRUE(engine.tasks.queue.IsEmpty());
}

TEST_F(OrderTasks, WithoutReOrderTheCancelEndsTheTask)
{
    engine.settings.ReInputOrder = 0;
    engine.tasks.queue.Add(Task('0', '0', kPriceCounterTicks));
    engine.tasks.Start();
    Return(1, '3');
    tick += 5000;
    engine.TradeTimerTick();
    // The same return that leads to a new order in the test above. With ReInputOrder at 0, the two
    // untraded lots are given up and the task counts as done.
    Return(1, '5', 1);
    EXPECT_TRUE(LogHas("撤单成功，任务完成。"));
    EXPECT_EQ(ScriptedLibrary::sent.size(), 1u);
    EXPECT_TRUE(engine.tasks.queue.IsEmpty());
}

TEST_F(OrderTasks, AnUnnumberedOrderWarnsUntilTwentySecondsThenFails)
{
    engine.tasks.queue.Add(Task('0', '0', kPriceCounterTicks));
    engine.tasks.Start();
    // The empty order number is the point here: without one the engine does not send a cancel,
    // however late the order is.
    Return(1, '3', 0, "");
    // 19 seconds pass: the time-out of 5 is long over and the warning is logged, but the task
    // stays. The 20th second removes it as failed.
    for (int s = 0; s < 19; ++s) {
        tick += 1000;
        engine.TradeTimerTick();
    }
    EXPECT_TRUE(LogHas("但委托号为空，无法撤单"));
    EXPECT_EQ(engine.tasks.queue.GetSize(), 1);
    tick += 1000;
    engine.TradeTimerTick();
    EXPECT_TRUE(engine.tasks.queue.IsEmpty());
    EXPECT_TRUE(LogHas("由于委托号为空，20 秒内未能撤单"));
    EXPECT_TRUE(ScriptedLibrary::cancelled.empty());
}

TEST_F(OrderTasks, TheTickWrapDoesNotCancelEarly)
{
    // The clock starts 4096 ms before it wraps, so start plus 5000 comes out as 904. Comparing the
    // clock with that sum would cancel at once; subtracting the start from the clock in unsigned
    // arithmetic gives the true 4000 and then 5000.
    tick = 0xFFFFF000u;
    engine.tasks.queue.Add(Task('0', '0', kPriceCounterTicks));
    engine.tasks.Start();
    Return(1, '3');
    tick += 4000; // wraps past zero
    engine.TradeTimerTick();
    EXPECT_TRUE(ScriptedLibrary::cancelled.empty());
    tick += 1000;
    engine.TradeTimerTick();
    EXPECT_EQ(ScriptedLibrary::cancelled.size(), 1u);
}

TEST_F(OrderTasks, SystemCancelAndSuspensionFailTheTask)
{
    for (char status : {'5', '4'}) {
        // Each round starts numbering at 1 again with an empty order list, so that Return(1) meets
        // the new order and not the one left by the round before.
        ScriptedLibrary::nextRef = 1;
        engine.orders.RemoveAll();
        engine.tasks.queue.Add(Task('0', '0', kPriceCounterTicks));
        engine.tasks.Start();
        // No cancel was asked for, so '5' is taken as the system's doing and fails the task,
        // unlike the cancel after a time-out.
        Return(1, status);
        EXPECT_TRUE(engine.tasks.queue.IsEmpty()) << status;
        EXPECT_TRUE(LogHas(status == '5' ? "被系统撤销" : "被系统挂起"));
    }
}

TEST_F(OrderTasks, RefusedCancelsFailUnlessTheOrderIsFilled)
{
    engine.tasks.queue.Add(Task('0', '0', kPriceCounterTicks));
    engine.tasks.Start();
    Return(1, '3');
    // An error for a reference that no task follows is not claimed, and the queue is left alone.
    EXPECT_FALSE(engine.ClaimCancelError("99", "x"));
    // A cancel refused because the order is filled is no failure: the task stays to wait for the
    // fill's return. Other refusals, as below, end it. The reference matches with or without its
    // leading blanks.
    EXPECT_TRUE(engine.ClaimCancelError("           1", u8"委托已全部成交，不可撤单"_gbk.c_str()));
    EXPECT_EQ(engine.tasks.queue.GetSize(), 1);
    EXPECT_TRUE(engine.ClaimCancelError("1", u8"席位忙"_gbk.c_str()));
    EXPECT_TRUE(engine.tasks.queue.IsEmpty());
    EXPECT_TRUE(LogHas("撤单出错，席位忙"));
}

TEST_F(OrderTasks, ASentOrderWithoutAReferenceIsNeverSentAgain)
{
    // The insert succeeds but hands back a blank reference, so later returns could not be matched
    // to the task. The order may be live, so sending again could double the position; the task is
    // dropped and the extra Run proves it.
    ScriptedLibrary::forcedRef = "-";
    engine.tasks.queue.Add(Task('0', '0', kPriceCounterTicks));
    engine.tasks.Start();
    engine.tasks.Run();
    EXPECT_EQ(ScriptedLibrary::sent.size(), 1u);
    EXPECT_TRUE(engine.tasks.queue.IsEmpty());
    EXPECT_TRUE(LogHas("未得到有效委托号"));
}

TEST_F(OrderTasks, StopTasksRefusedAtAClosedMarketAreKeptAndSentAtTheOpening)
{
    // One refusal for each task. The first carries the server's mark, and the log line expected
    // below ends before it.
    ScriptedLibrary::refusals = {u8"不是交易时间 Server message: 12"_gbk, u8"不是交易时间"_gbk};
    engine.tasks.queue.Add(Task('1', '3', kPriceCounterTicks, 0, kTaskFromStop));
    engine.tasks.queue.Add(Task('1', '3', kPriceCounterTicks, 0, kTaskFromPanel));
    engine.tasks.Start();
    ASSERT_EQ(engine.orders.GetSize(), 1);
    const CKestOrderField kept = engine.orders.GetData()[0];
    EXPECT_EQ(kept.Status, 'p');
    // Kept orders get numbers of their own, starting at 10000001. The next free one is stored in
    // Consign.ini, so numbering goes on after a restart.
    EXPECT_STREQ(kept.OrderRef, "10000001");
    EXPECT_EQ(kept.OffsetFlag, '3');
    EXPECT_DOUBLE_EQ(kept.Price, 4000); // stop tasks use their own offset setting (0)
    EXPECT_TRUE(LogHas("下单出错，已添加为开盘触发单 10000001。不是交易时间 "));
    EXPECT_TRUE(LogHas("其中 1 个任务失败")); // the panel's task fails
    EXPECT_EQ(GetPrivateProfileInt("Config", "Pending", 0, "user/8001/Consign.ini"), 10000002);

    // A library order with the same reference never takes the kept one's place.
    EXPECT_EQ(engine.orders.FindByRef("10000001"), -1);

    // Emptying the list first proves that the order comes back from Pending.dat and not from
    // memory.
    engine.orders.RemoveAll();
    engine.LoadPendingOrders();
    ASSERT_EQ(engine.orders.GetSize(), 1);
    EXPECT_TRUE(engine.HasPendingOrders());
    engine.SubmitPendingOrders("SHFE"); // not confirmed yet
    // Still the two refused attempts from Start; nothing was sent while tradingReady was off.
    EXPECT_EQ(ScriptedLibrary::sent.size(), 2u);
    engine.tradingReady = true;
    engine.SubmitPendingOrders("DCE");
    EXPECT_EQ(engine.orders.GetSize(), 1);
    // The exchange is matched without regard to case. The order leaves the list once the library
    // accepts it, and the file shrinks to its six-byte header.
    engine.SubmitPendingOrders("shfe");
    ASSERT_EQ(ScriptedLibrary::sent.size(), 3u);
    EXPECT_EQ(ScriptedLibrary::sent[2].offset, '3');
    EXPECT_EQ(engine.orders.GetSize(), 0);
    std::string bytes;
    ASSERT_TRUE(ReadFileWhole("user/8001/Pending.dat", bytes));
    EXPECT_EQ(bytes, "KTPO03");
    EXPECT_TRUE(boxes.empty());
}

// The seat's state is looked for in the library's whole text, also where it
// stands after the server's mark; any other refusal drops the order and says so.
TEST_F(OrderTasks, AtTheOpeningASeatStillClosedKeepsTheOrderWhereverTheLibraryWritesIt)
{
    struct Case {
        const char8_t* refusal;
        bool kept;
    } cases[] = {{u8"下单失败 Server message: 未处于开盘状态", true},
                 {u8"交易状态是 2 Server message: 7", true},
                 {u8"资金不足 Server message: 12", false}};
    for (const Case& c : cases) {
        engine.orders.RemoveAll();
        boxes.clear();
        // Built by hand as a kept order, status 'p', so the test reaches the opening step without
        // passing through the task queue.
        CKestOrderField o{};
        std::strcpy(o.Code, "cu2405");
        std::strcpy(o.ExchangeId, "SHFE");
        std::strcpy(o.OrderRef, "10000001");
        o.Direction = '0', o.OffsetFlag = '0', o.HedgeFlag = '1', o.Status = 'p', o.SubmitStatus = '0', o.PriceType = '2';
        o.Price = 4000;
        o.Volume = 1;
        engine.orders.AddOrder(o);
        engine.tradingReady = true;
        ScriptedLibrary::refusals = {GbkLiteral(c.refusal)};
        engine.SubmitPendingOrders("SHFE");
        // A kept order stays pending without a message, ready for another attempt. A dropped one
        // costs exactly one box.
        EXPECT_EQ(engine.HasPendingOrders(), c.kept) << &c - cases;
        EXPECT_EQ(boxes.size(), c.kept ? 0u : 1u) << &c - cases;
    }
}

TEST_F(OrderTasks, PendingFilesLoadWholeRecordsAndKeepForeignOnesAside)
{
    CKestOrderField o{};
    std::strcpy(o.Code, "cu2405");
    std::strcpy(o.ExchangeId, "SHFE");
    o.Direction = '0', o.OffsetFlag = '0', o.HedgeFlag = '1', o.Status = 'p', o.SubmitStatus = '0', o.PriceType = '2';
    o.Price = 4000;
    o.Volume = 1;
    // The file is a six-byte header followed by raw order records, so changing the layout of
    // CKestOrderField changes the format too.
    std::string bytes = "KTPO03";
    for (int k = 0; k < 3; ++k) {
        std::snprintf(o.OrderRef, sizeof o.OrderRef, "%d", 10000001 + k);
        bytes.append(reinterpret_cast<const char*>(&o), sizeof o);
    }
    // Less than one record. The tail is ignored and the three whole records still load, without a
    // message box.
    bytes.append(100, 'x');
    ASSERT_TRUE(WriteFileAtomic("user/8001/Pending.dat", bytes));
    engine.LoadPendingOrders();
    EXPECT_EQ(engine.orders.GetSize(), 3);

    // Only the header differs. The whole file is set aside under .bad, an empty one takes its
    // place, and the three orders loaded before are cleared, since loading replaces the kept
    // orders rather than adding to them.
    ASSERT_TRUE(WriteFileAtomic("user/8001/Pending.dat", "KTPO02" + bytes.substr(6)));
    engine.LoadPendingOrders();
    EXPECT_EQ(engine.orders.GetSize(), 0);
    std::string aside, fresh;
    EXPECT_TRUE(ReadFileWhole("user/8001/Pending.dat.bad", aside));
    EXPECT_EQ(aside.size(), bytes.size());
    ASSERT_TRUE(ReadFileWhole("user/8001/Pending.dat", fresh));
    EXPECT_EQ(fresh, "KTPO03");
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(OrderTasks, APendingFileThatCannotBeWrittenWholeSaysHowFarItGotAndKeepsTheOldOne)
{
    CKestOrderField o{};
    std::strcpy(o.Code, "cu2405");
    std::strcpy(o.OrderRef, "10000001");
    o.Status = 'p';
    engine.orders.AddOrder(o);
    engine.SavePendingOrders();
    std::string whole;
    ASSERT_TRUE(ReadFileWhole("user/8001/Pending.dat", whole));
    ASSERT_GT(whole.size(), 6u);
    // A second order makes the new contents differ from the old, so an unchanged file later shows
    // that the failed save did not touch it.
    std::strcpy(o.OrderRef, "10000002");
    engine.orders.AddOrder(o);
    struct Case {
        // 3 bytes stop the write inside the header; 6 + 10 let the header through and stop inside
        // the first record. The two cases give different messages.
        rlim_t limit; // bytes a file may grow to
        const char8_t* box;
    } cases[] = {{3, u8"写文件失败，开盘触发单无法保存。  "}, {6 + 10, u8"写文件失败，开盘触发单未能全部保存。  "}};
    struct rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Passing the size limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
    // the write fail with an error that the engine can report.
    auto oldSignal = signal(SIGXFSZ, SIG_IGN);
    for (const Case& c : cases) {
        boxes.clear();
        struct rlimit limit = saved;
        // Only the soft limit is lowered. The hard limit stays, so an ordinary user can raise the
        // soft one again.
        limit.rlim_cur = c.limit;
        setrlimit(RLIMIT_FSIZE, &limit);
        engine.SavePendingOrders();
        // Restored before the checks, because a failing ASSERT leaves the test at once and the
        // limit applies to the whole process.
        setrlimit(RLIMIT_FSIZE, &saved);
        ASSERT_EQ(boxes.size(), 1u) << c.limit;
        EXPECT_EQ(boxes[0], GbkLiteral(c.box));
        std::string now;
        ASSERT_TRUE(ReadFileWhole("user/8001/Pending.dat", now));
        EXPECT_EQ(now, whole);
    }
    signal(SIGXFSZ, oldSignal);
    // The file cannot be made: nothing is said.
    boxes.clear();
    // A folder under the name of the temporary file keeps that file from being created. It is
    // removed again right after the save.
    CreateDirectory("user/8001/Pending.dat.new");
    engine.SavePendingOrders();
    RemoveDirectory("user/8001/Pending.dat.new");
    EXPECT_TRUE(boxes.empty());
}

} // namespace
