// The engine on a small market table with an in-process trading library:
// every request the engine makes is answered by events posted to the test
// window, built from the records a test sets up; buffers are counted.
#pragma once

#include "marketdata/MarketFixture.h"
#include "foundation/LogLibrary.h"
#include "marketdata/MarketLookup.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "support/GuiTest.h"
#include "trading/engine/CTradeEngine.h"
#include "trading/RecordingPanel.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tradefake {

// Script and logbook of the fake library in one. A test fills the record lists, flags and result
// codes before a request; the slots set by Install read them through g, answer with posted events,
// and note their calls and the buffers they hand out, so a test can check both the engine's
// requests and its freeing.
struct Library {
    HWND window = nullptr;
    int systemKind = 0;
    std::string loginFlags = "00"; // statement needed, statement confirmed
    std::string loginNotice;       // file of the login notice the answer names
    std::vector<CKestInstrumentField> contracts;
    std::vector<CKestOrderField> orders;
    std::vector<CKestTradeField> trades;
    std::vector<CKestPositionField> positions;
    std::vector<CKestTransferBankField> banks;
    std::map<std::string, std::string> accounts; // bank id -> account
    // A request not listed here answers 0. For the queries, a nonzero code means the request was
    // refused, so no event follows; TradeInitialize posts its answer whatever the code.
    std::map<std::string, int> results;          // request -> result code
    std::map<std::string, int> failingEvents;    // request -> status of its (only) answer
    std::vector<std::string> calls;
    std::vector<int> listFlags; // the flag of every order, trade and position query
    // Buffers posted and not yet given back. TraderDllFree takes them out one by one; what is left
    // when a test ends is released by TearDown.
    std::set<void*> handedOut;
    int freed = 0, freedWrongly = 0, finalized = 0;
    int32_t transferLimit = 5000;

    // Notes the call before looking up its code, so refused requests appear in calls too.
    int Result(const std::string& name)
    {
        calls.push_back(name);
        const auto it = results.find(name);
        return it == results.end() ? 0 : it->second;
    }
    // Returns true when it has already posted the scripted failure, with a null buffer. The caller
    // must then skip its normal answer, or the engine would see two answers to one request.
    bool Fails(const std::string& name, TradeEvent kind)
    {
        const auto it = failingEvents.find(name);
        if (it == failingEvents.end())
            return false;
        Post(kind, it->second, nullptr);
        return true;
    }
    // The event waits in the queue until the test pumps messages, so a slot returns to the engine
    // before its answer is handled. The buffer pointer travels in LPARAM and the receiver has to
    // give it back through TraderDllFree.
    void Post(TradeEvent kind, int status, void* buffer)
    {
        PostMessage(window, WM_TRADE_EVENT, MakeTradeEventWord(int(kind), status), reinterpret_cast<LPARAM>(buffer));
    }
    // Allocates one byte more than asked and sets it to zero, so a record read as text still ends
    // inside the block. Registering the pointer is what lets TraderDllFree tell its own buffers
    // from others.
    void* Buffer(const void* bytes, size_t size)
    {
        void* b = std::malloc(size + 1);
        std::memcpy(b, bytes, size);
        static_cast<char*>(b)[size] = '\0';
        handedOut.insert(b);
        return b;
    }
    void* Text(const std::string& text) { return Buffer(text.c_str(), text.size() + 1); }
    // One event a record, then one with a null buffer that marks the end. Two records give three
    // events, and an empty list still gives the end mark, without which a waiting engine could not
    // tell that the answer is complete.
    template <class T>
    void List(TradeEvent kind, const std::vector<T>& records)
    {
        for (const T& r : records)
            Post(kind, 0, Buffer(&r, sizeof r));
        Post(kind, 0, nullptr);
    }
};

// The slots are lambdas without captures, so they reach the current test's library through this
// pointer. It must be set before a slot is called.
inline Library* g = nullptr;

// Starts from an empty table: slots not assigned below, such as OrderInsert, stay as the empty
// table has them. A test that needs one sets it after SetUp.
inline void Install()
{
    TradeDll = {};
    TradeDll.GetTraderDllVersion = [] { return kTraderDllVersion; };
    // Erasing the pointer first makes a second return of the same buffer count in freedWrongly
    // instead of freeing it twice. A pointer that was not handed out is counted the same way and
    // left alone.
    TradeDll.TraderDllFree = [](void* b) {
        if (g->handedOut.erase(b)) {
            ++g->freed;
            std::free(b);
        } else {
            ++g->freedWrongly;
        }
    };
    // The answer is a 300-byte block: the two flags in bytes 0 and 1, the notice file from byte
    // 32. With the limit of 260 the text ends at byte 291 at the latest, inside the block; a
    // longer name is cut. loginFlags must hold two characters.
    TradeDll.TradeInitialize = [](HWND, UINT, int, const char*, const char*, const char*, const char*) {
        char answer[300] = {};
        answer[0] = g->loginFlags[0];
        answer[1] = g->loginFlags[1];
        std::snprintf(answer + 32, 260, "%s", g->loginNotice.c_str());
        g->Post(TradeEvent::LoginDone, 0, g->Buffer(answer, sizeof answer));
        return g->Result("TradeInitialize");
    };
    TradeDll.TradeFinalize = [] { ++g->finalized; };
    TradeDll.GetInvestor = [](char* name, char* id, char* password) {
        if (name)
            std::strcpy(name, u8"测试户"_gbk.c_str());
        if (id)
            std::strcpy(id, "8001");
        if (password)
            std::strcpy(password, "pw");
        return 0;
    };
    TradeDll.GetTradeDate = [](char* date) {
        std::strcpy(date, "20240306");
        return 0;
    };
    TradeDll.GetShortNameOfTradeSystem = [](char*) { return g->systemKind; };
    // The text file is written before the event is posted, since the event carries no buffer and
    // merely tells that the file is there. A scripted refusal or failure leaves the file
    // unwritten.
    TradeDll.QueryBrokerNotice = [] {
        const int r = g->Result("QueryBrokerNotice");
        if (r == 0 && !g->Fails("QueryBrokerNotice", TradeEvent::BrokerNotice)) {
            WriteFileAtomic("BrokerNote.txt", u8"系统通知"_gbk);
            g->Post(TradeEvent::BrokerNotice, 0, nullptr);
        }
        return r;
    };
    // Unlike the broker notice, this event carries the path of the file it has just written, as a
    // text buffer that must be given back.
    TradeDll.QuerySettlementInfo = [](const char*, int, int) {
        const int r = g->Result("QuerySettlementInfo");
        if (r == 0 && !g->Fails("QuerySettlementInfo", TradeEvent::SettlementFile)) {
            WriteFileAtomic("..\\user\\8001\\statement.txt", u8"结算单"_gbk);
            g->Post(TradeEvent::SettlementFile, 0, g->Text("..\\user\\8001\\statement.txt"));
        }
        return r;
    };
    TradeDll.SettlementInfoConfirm = [] {
        const int r = g->Result("SettlementInfoConfirm");
        if (r == 0 && !g->Fails("SettlementInfoConfirm", TradeEvent::SettlementConfirmed))
            g->Post(TradeEvent::SettlementConfirmed, 0, nullptr);
        return r;
    };
    TradeDll.QueryContract = [] {
        const int r = g->Result("QueryContract");
        if (r == 0 && !g->Fails("QueryContract", TradeEvent::ContractRecord))
            g->List(TradeEvent::ContractRecord, g->contracts);
        return r;
    };
    // The flag is noted even when the query is refused. Orders, trades and positions share
    // listFlags, so its entries stand in the order of the calls, not by kind.
    TradeDll.QueryOrder = [](int flag) {
        g->listFlags.push_back(flag);
        const int r = g->Result("QueryOrder");
        if (r == 0 && !g->Fails("QueryOrder", TradeEvent::OrderRecord))
            g->List(TradeEvent::OrderRecord, g->orders);
        return r;
    };
    TradeDll.QueryTrade = [](int, int, int flag) {
        g->listFlags.push_back(flag);
        const int r = g->Result("QueryTrade");
        if (r == 0 && !g->Fails("QueryTrade", TradeEvent::TradeRecord))
            g->List(TradeEvent::TradeRecord, g->trades);
        return r;
    };
    TradeDll.QueryInvestorPosition = [](int flag) {
        g->listFlags.push_back(flag);
        const int r = g->Result("QueryInvestorPosition");
        if (r == 0 && !g->Fails("QueryInvestorPosition", TradeEvent::PositionRecord))
            g->List(TradeEvent::PositionRecord, g->positions);
        return r;
    };
    // Only noted, with the code in the entry: no event is posted and the results map is not asked.
    // A test that wants an answer posts it itself.
    TradeDll.QuerySinglePosition = [](const char* code, char, char, int) {
        g->calls.push_back(std::string("QuerySinglePosition ") + code);
        return 0;
    };
    TradeDll.QueryTradingAccount = [](const char*, int) { return g->Result("QueryTradingAccount"); };
    TradeDll.ProcessCloseToday = [](const char* exchange) { return std::strcmp(exchange, "SHFE") == 0 ? 1 : 0; };
    TradeDll.GetExchangeID = [](int index, char* id) {
        std::strcpy(id, index == 1 ? "CFFEX" : "SHFE");
        return 0;
    };
    TradeDll.QueryBank = [] {
        const int r = g->Result("QueryBank");
        if (r == 0)
            g->List(TradeEvent::BankRecord, g->banks);
        return r;
    };
    // The bank id is part of the request name, so one bank can be refused by a results entry such
    // as "QueryBankAccount 1" while others answer. A bank without an entry in accounts gets just
    // the end mark.
    TradeDll.QueryBankAccount = [](const CKestTransferBankField* bank) {
        const std::string id(bank->Bytes);
        const int r = g->Result("QueryBankAccount " + id);
        if (r != 0)
            return r;
        if (const auto it = g->accounts.find(id); it != g->accounts.end()) {
            CKestTransferBankField answer = *bank;
            // Clears from byte 57 to the end before writing the account, so no tail of a longer
            // earlier account stays behind the new one.
            std::memset(answer.Bytes + 57, 0, sizeof answer.Bytes - 57);
            std::strcpy(answer.Bytes + 57, it->second.c_str());
            g->Post(TradeEvent::BankAccount, 0, g->Buffer(&answer, sizeof answer));
        }
        g->Post(TradeEvent::BankAccount, 0, nullptr);
        return 0;
    };
    TradeDll.QueryFutureToBankLimit = [](const CKestTransferBankField*, const char*) {
        const int r = g->Result("QueryFutureToBankLimit");
        if (r == 0)
            g->Post(TradeEvent::TransferLimit, 0, g->Buffer(&g->transferLimit, sizeof g->transferLimit));
        return r;
    };
}

inline CKestInstrumentField Instrument(const char* code, const char* exchange, int multiple, double tick,
                                       int tradable = 1)
{
    CKestInstrumentField f{};
    std::strcpy(f.Code, code);
    std::strcpy(f.ExchangeId, exchange);
    f.VolumeMultiple = multiple;
    f.PriceTick = tick;
    f.Tradable = tradable;
    return f;
}

// The texts sit at fixed offsets: id at 0, name at 9, account at 57. That leaves room for 8
// characters of id and 47 of name, each with its closing zero; a longer one would run into its
// neighbour.
inline CKestTransferBankField Bank(const char* id, const char* name, const char* account = "")
{
    CKestTransferBankField b{};
    std::strcpy(b.Bytes, id);
    std::strcpy(b.Bytes + 9, name);
    std::strcpy(b.Bytes + 57, account);
    return b;
}

inline CKestPositionField Position(const char* code, char direction, int volume, double open, double position,
                                   uint8_t mode = 0)
{
    CKestPositionField p{};
    std::strcpy(p.Code, code);
    p.Direction = direction;
    p.HedgeFlag = '1';
    p.PriceMode = mode;
    p.Volume = volume;
    p.OpenPrice = open;
    p.PositionPrice = position;
    return p;
}

inline CKestTradeField Trade(const char* code, const char* ref, const char* id, char direction, char offset,
                             double price, int volume, const char* time = "09:31:00")
{
    CKestTradeField t{};
    std::strcpy(t.Code, code);
    std::strcpy(t.OrderRef, ref);
    std::strcpy(t.TradeId, id);
    t.Direction = direction;
    t.OffsetFlag = offset;
    t.HedgeFlag = '1';
    t.Price = price;
    t.Volume = volume;
    std::strcpy(t.TradeTime, time);
    return t;
}

// The exchange is SHFE whatever the code, so a test of another exchange must overwrite it. volume
// is the whole order and traded the part already filled.
inline CKestOrderField Order(const char* code, const char* ref, char direction, char offset, double price, int volume,
                             int traded, char status)
{
    CKestOrderField o{};
    std::strcpy(o.Code, code);
    std::strcpy(o.OrderRef, ref);
    std::strcpy(o.ExchangeId, "SHFE");
    o.Direction = direction;
    o.OffsetFlag = offset;
    o.HedgeFlag = '1';
    o.PriceType = '2';
    o.Price = price;
    o.Volume = volume;
    o.TradedVolume = traded;
    o.Status = status;
    o.SubmitStatus = '3';
    std::strcpy(o.InsertTime, "09:30:00");
    return o;
}

} // namespace tradefake

// Fixture that ties the fake library, a test window and the engine together. Events go from the
// library to the window's queue, and the window handler passes them to the engine when a test
// pumps, so nothing the library answers takes effect before that.
class TradeEngineTest : public OfflineMarketTest {
protected:
    static void SetUpTestSuite() { PlatformInit(0, nullptr); }

    void SetUp() override
    {
        OfflineMarketTest::SetUp();
        fixture::WriteStandardNameTables(dir);
        dir.Write("user/8001/.keep", "");
        Load();
        ClearContractMapList();
        AddContractMapMarket(fixture::kFinancial);
        AddContractMapMarket(fixture::kFutures);
        tradefake::g = &library;
        tradefake::Install();
        library.contracts = {tradefake::Instrument("IF1406", "CFFEX", 300, 0.2),
                             tradefake::Instrument("cu2405", "SHFE", 5, 10),
                             tradefake::Instrument("SR1409", "CZCE", 10, 1),
                             tradefake::Instrument("IF1405", "CFFEX", 300, 0.2),
                             tradefake::Instrument("zz9999", "DCE", 10, 1),
                             tradefake::Instrument("SR1405", "CZCE", 10, 1, 0)};
        boxes.clear();
        previousHook_ = SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back(c);
            return 1;
        });
        // The engine is looked up when a message arrives, not when the handler is set. This allows
        // the window to be created first, which is needed because the engine's constructor takes
        // its handle.
        window.handler = [this](HWND, UINT msg, WPARAM w, LPARAM l, LRESULT*) {
            if (msg == WM_TRADE_EVENT)
                engine->OnTradeEvent(w, l);
            return false;
        };
        ASSERT_NE(window.Create(WS_POPUP), nullptr);
        // Must precede the first request: PostMessage with a null window would put the event in
        // the thread's queue, where this handler does not see it.
        library.window = window.hwnd;
        engine = std::make_unique<CTradeEngine>(window.hwnd);
        panel = std::make_unique<RecordingPanel>(*engine);
        engine->SetPanel(panel.get());
        ASSERT_TRUE(BindLoggerDll());
    }

    void TearDown() override
    {
        // The stops go while the engine and the position rows still exist, before RemoveAll drops
        // the rows that lead to them.
        engine->ReleaseAllPositionStops();
        Positions.RemoveAll();
        ReplaceContractTable(nullptr, 0);
        ContractGroups.RemoveAll();
        // The engine goes before the table is emptied and g is cleared, so its destructor still
        // finds the library it worked with.
        engine.reset();
        TradeDll = {};
        tradefake::g = nullptr;
        for (void* b : library.handedOut)
            std::free(b);
        SetMessageBoxHook(previousHook_);
        ClearContractMapList();
        OfflineMarketTest::TearDown();
    }

    // The fake library's answers are posted on this thread: they, and what the
    // engine posted on them, have been handled once nothing posted waits.
    void Pump() { GuiTest::PumpPosted(); }
    bool PumpUntil(const std::function<bool()>& done) { return GuiTest::PumpUntil(done, 3000); }

    // Logs in and waits until the chain rests on a page the user confirms or past it.
    void LoginTo(int page)
    {
        TradeDll.TradeInitialize(window.hwnd, kTradeEventMessageId, 0, "8001", "pw", "", "");
        // The outcome of the wait is not checked here; a test has to check engine->page itself.
        // The chain rests on a notice page until ConfirmPage is called, so a page behind one is
        // not reached by this alone.
        PumpUntil([&] { return engine->page == page; });
        Pump();
    }

    // Walks the chain, confirming every page that waits for the user, to the trading page, the
    // login page of a refused login, or the automatic orders the login found.
    void LoginToTrading()
    {
        TradeDll.TradeInitialize(window.hwnd, kTradeEventMessageId, 0, "8001", "pw", "", "");
        // The chain starts with the login answer; a refused login ends at once.
        GuiTest::PumpUntil([&] { return engine->page != kPageLogin || panel->logouts > 0; }, 5000);
        // Each round lets the posted answers take effect, then confirms the page if it is one that
        // waits. The bound of 20 rounds ends the walk when the chain is stuck on some other page.
        for (int i = 0; i < 20 && engine->page != kPageTrading && engine->page != kPageLogin; ++i) {
            Pump();
            const int p = engine->page;
            if (p == kPageLoginNotice || p == kPageBrokerNotice || p == kPageSystemNotice || p == kPageStatement)
                engine->ConfirmPage();
        }
        PumpUntil([&] {
            return engine->page == kPageTrading || engine->page == kPageLogin || engine->page == kPageAutoOrders;
        });
    }

    std::vector<std::string> LogRecords()
    {
        // Closing comes first so that the file can be read complete. Records the engine writes
        // after this call are not in the result.
        engine->CloseTradeLog();
        std::vector<std::string> out;
        const std::string text = dir.Read("user/8001/tradelog/20240306.phl");
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find('\n', at);
            // Drops the 24 characters of time stamp before the event number. On a last line
            // without a line break, end is npos and the oversized count makes substr take the rest
            // of the text.
            out.push_back(text.substr(at + 24, end - at - 24));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return out;
    }

    tradefake::Library library;
    TestWindow window;
    std::unique_ptr<CTradeEngine> engine;
    std::unique_ptr<RecordingPanel> panel;
    std::vector<MessageBoxCall> boxes;

private:
    MessageBoxHook previousHook_;
};
