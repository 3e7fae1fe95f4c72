// The trading state of one program: the lists of the current login, the
// trade log and the calls that place and cancel orders. Owned by the main
// frame; tests own one directly.
#pragma once

#include "foundation/LogLibrary.h"
#include "marketdata/MarketRecords.h"
#include "platform/Win.h"
#include "trading/library/TradeDll.h"
#include "trading/records/TradeLists.h"
#include "trading/records/TradeSettings.h"

#include <cstdint>
#include <string>

// Trade-log event ids.
enum TradeLogEvent : int {
    kLogMessage = 0,
    kLogDiskSpace = 3001,
    kLogVersion = 3002,
    kLogOrderPrice = 3003,
    kLogTradeParameters = 3004,
    kLogPendingOrders = 3005,
    kLogStopOrders = 3006,
    kLogConditionOrders = 3007,
    kLogKeptOrders = 3008,
    kLogStops = 3009,
    kLogConditions = 3010,
    kLogOrderInsert = 3011,
    kLogOrderResult = 3012,
    kLogCancel = 3013,
    kLogCancelResult = 3014,
    kLogTasks = 3015,
    kLogExchangeState = 3016,
    kLogAutoStops = 3018,
    kLogQuoteLink = 3072,
};

// Whether an account or investor id may name a folder: letters and digits only.
bool IsSafeFolderName(const std::string& name);

class CTradeEngine {
public:
    explicit CTradeEngine(HWND frame = nullptr);
    ~CTradeEngine();
    CTradeEngine(const CTradeEngine&) = delete;
    CTradeEngine& operator=(const CTradeEngine&) = delete;

    HWND Frame() const { return frame_; }

    // "<user folder><investor id>\" of the logged-in investor; empty while
    // the library names none or a name that cannot be a folder.
    std::string InvestorFolder() const;

    // Trade log.
    bool OpenTradeLog(const std::string& name, const std::string& date);
    void CloseTradeLog();
    bool TradeLogOpen() const { return logHandle_ != 0; }
    void WriteTradeLog(int eventId, const std::string& text);
    void WriteTradeLogPair(int eventId, const std::string& first, const std::string& second);
    void LogTradeParameters();
    void LogPendingOrders();
    void LogStopOrders();
    void LogConditionOrders();
    void LogAutoStopSettings();
    void LogAutoStopSetting(const char* productKey, char side, unsigned loss, unsigned profit, unsigned floatTicks);

    // Orders the user places: logged, checked and sent. True when sent.
    bool InsertOrder(const OrderRequest& request, std::string& orderRef);
    bool CancelOrder(const CKestOrderField& order);

    // A record in an event buffer is used only when it is sane; a refused one
    // is logged (and the caller still frees the buffer).
    bool AcceptEventRecord(int kind, void* buffer);

    TradeSettings settings;
    OrderList orders;
    TradeList trades;
    BankEntryList bankEntries;
    TransferDetailList transfers;

private:
    HWND frame_;
    LogHandle logHandle_ = 0;
};

// Deletes the investor's logs dated more than 30 days before the trading date.
void PurgeTradeLogs(CTradeEngine& engine, const std::string& tradingDate);
// Writes the free space of the user folder's drive (event 3001).
void LogDiskSpace(CTradeEngine& engine);
// Writes the quote behind an automatic order's price (event 3003); the text
// is built in buffer.
void LogOrderPriceCalc(CTradeEngine& engine, const char* code, const RealQuoteRecord& quote,
                       const RecentPrices& history, char* buffer, size_t size);
