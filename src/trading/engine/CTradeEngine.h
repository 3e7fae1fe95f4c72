// The trading state of one program: the lists of the current login, the
// trade log and the calls that place and cancel orders. Owned by the main
// frame; tests own one directly.
#pragma once

#include "foundation/LogLibrary.h"
#include "marketdata/LinkRecords.h"
#include "marketdata/MarketRecords.h"
#include "platform/Win.h"
#include "trading/library/TradeDll.h"
#include "trading/records/InsertTimes.h"
#include "trading/records/TradeLists.h"
#include "trading/records/Shortcuts.h"
#include "trading/records/TradeCodeIndex.h"
#include "trading/records/TradeSettings.h"
#include "trading/engine/TradeRows.h"
#include "trading/engine/TradingPanel.h"
#include "trading/auto/OrderTaskEngine.h"
#include "trading/auto/StopDialogModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

constexpr UINT WM_TRADE_LISTS_CHANGED = WM_USER + 1541;
constexpr UINT WM_REPORT_ERROR = WM_USER + 2501;

// Pages of the trading panel that are states of the login chain.
enum TradePage : int {
    kPageLogin = -1, kPageWaiting = 0, kPageStatement = 1, kPageLoginNotice = 2, kPageOrders = 3, kPageTrades = 4,
    kPagePositions = 5, kPageBrokerNotice = 7, kPageSystemNotice = 8, kPageAutoOrders = 9, kPageTrading = 12,
    kPageOrderList = 13, kPageTradeList = 14, kPagePositionList = 15, kPageQuery = 16,
};

// The investor's order and stop defaults of one product (Consign.ini).
struct ProductDefaults {
    int32_t defVol = 1, defCloseVol = 0, defaultHedge = 0;
    uint32_t buy[3] = {}, sell[3] = {}; // stop-loss, take-profit, trailing ticks
};

// The stops an opening order's fills attach to its position.
struct AttachedStops {
    double stop = 0, floatDistance = 0, profit = 0;
};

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

    // WM_USER+1542 from the main frame; returns 0.
    LRESULT OnTradeEvent(WPARAM wParam, LPARAM lParam);
    // The panel's confirm button of the notice pages (XPButton19).
    void ConfirmPage();
    // The local-orders page's confirm (XPButton50): the trading pages.
    void EnterTrading();
    // Logout after a failure of the chain: the panel's login page shows why.
    void FailLogin(const std::string& text);
    // The logout of the panel (its question already answered).
    void LogoutByUser();
    // The refresh buttons: empty the list and ask; 0 when asked.
    int RefreshOrders();
    int RefreshTrades();
    int RefreshPositions();
    // Every second from the main frame's timer: task time-outs, single-position
    // queries of changed rows every third second, timed condition orders.
    void TradeTimerTick();
    void RequeryMarkedPositions();
    // Fills, cancels, new orders and transfers change the available funds:
    // what the order entry shows of them is asked again at the next second,
    // once for a burst.
    void MarkFundsStale();
    void RefreshStaleFunds();

    void SetPanel(TradingPanel* panel) { panel_ = panel; }
    // The main frame's renewal of the quote subscription (the positions'
    // instruments among them); unset: nothing to renew.
    std::function<void(int)> subscribeQuotes;
    TradingPanel* Panel() const { return panel_; }

    // Positions (rows of Positions).
    void ApplyTradeToPositions(const Trade_Lite& trade);
    // Stores the stops the fills of an order sent now attach (scriptorder.ini,
    // section "Order"); false when the file cannot be written.
    bool AttachStops(const char* orderRef, const AttachedStops& stops);
    void OnSinglePosition(const CKestPositionField& record);
    // row: the position row whose volume the other mode keeps (null: none).
    void ComputeTodayOpen(const char* code, char rowDirection, char hedge, bool closeTodayMode,
                          const InvestorPosition_Lite* row, int& volume, double& price) const;
    void ComputeFrozenVolumes();
    void ComputeFrozenVolumesForOrder(const CKestOrderField& order);
    bool GetOrderNumberByRef(const char* orderRef, char* out, size_t size) const;
    // Rows of one library position record appended; false when an append failed.
    bool AddPositionRows(const CKestPositionField& record, bool& split, PositionList& into = Positions);
    void RefreshPositionRow(int row);
    // The chart's marks of one instrument: its position rows and working orders.
    int GetInstrumentTradeMarks(const char* code, const char* alternative, LinkPositionRecord* positions,
                                int positionRoom, int& positionCount, LinkOrderRecord* orders, int orderRoom,
                                int& orderCount, STKPTR instrument) const;

    // Stops.
    bool AddPositionStop(InvestorPosition_Lite& row, int volume, double stop, double floatDistance, double profit,
                         double reference, bool expiryToday, int tradeDate);
    // Gives the row a stop holder, shared with its position's other rows;
    // false when memory runs out.
    bool EnsurePositionStops(InvestorPosition_Lite& row);
    void SummarizePositionStops(const InvestorPosition_Lite& row, double& stop, int& stopVolume, double& profit,
                                int& profitVolume) const;
    int LoadStopOrders(int today);
    int SaveStopOrders(const InvestorPosition_Lite* row, bool log);
    // The stop dialog of a position row, and the position list's stop button
    // (the selected row, or -1).
    void EditPositionStops(int row);
    void OnPositionStopsButton(int selected);
    // Before the positions are asked for again and when the panel resets.
    void ReleaseAllPositionStops();
    std::string StopFilePath(const InvestorPosition_Lite& row) const;

    // Calls into the automatic orders, filled by their own part.
    void UpdateOrderTasks(const CKestOrderField& order);
    bool ClaimCancelError(const char* orderRef, const char* text);
    void LoadPendingOrders();
    void LoadConditionOrders(const std::string& tradeDate);
    void SubmitPendingOrders(const char* exchangeId);
    void FireOpenConditionOrders(const char* exchangeId);
    bool HasAutoOrders();
    bool HasPendingOrders();
    void ListAutoOrders();
    // added: the entry an opening fill gave the position (the dialog takes it too).
    void StopDialogPositionChanged(int row, const StopAddition* added = nullptr);
    void RepointStopDialog();
    void RunStopDialog(int row, double priceTick, int defCloseVol);
    void RunOrderTaskTimeouts();
    void RunTimedConditionOrders();

    // Open-trigger orders: orders kept locally until their exchange opens.
    uint32_t NextPendingOrderRef();
    // Keeps an order the closed exchange refused as an open-trigger order:
    // appended to the order list (unsorted, unsaved) and logged as kept by
    // hand or by a task. The new reference, or empty when the list is full.
    std::string KeepOrderForOpening(const char* exchangeId, const char* code, char direction, char offset,
                                    char hedge, double price, int volume, const SYSTEMTIME& now, bool byTask);
    void SavePendingOrders();
    void PurgeCancelledPendingOrders();

    // Condition orders: DEALLIST.SET, the firing into a task and Dealed.dat.
    void SaveConditionOrders();
    // Manual firing: no contract. False when a manual firing was refused.
    bool FireConditionOrder(int index, const CContractInfo* contract);
    // The fired orders, newest last; Dealed.dat is cut to its last 100 once it holds 151.
    std::vector<ConditionOrder_Save_14> ReadFiredConditionOrders();
    // Rows of the condition-order page: tab 0 the active orders (newest on
    // top, data = index), tab 1 the fired ones (data -1).
    std::vector<PanelRow> ConditionOrderRows(int tab);
    // The page's commands on the orders its rows showed, each found again by
    // its content (a trigger may have fired others meanwhile).
    int FindConditionOrder(const ConditionOrder_Save_14& order) const;
    void PauseConditionOrders(const std::vector<ConditionOrder_Save_14>& which, bool pause);
    void DeleteConditionOrders(const std::vector<ConditionOrder_Save_14>& which);
    void FireConditionOrdersByHand(const std::vector<ConditionOrder_Save_14>& which);
    // Runs the queue after automatic firings: a new run or the current one.
    void RunAutoOrderTasks(bool wasEmpty);
    // The condition-order page's list needs filling again (it shows active orders).
    std::function<void()> conditionListChanged;
    // Stops and condition orders on every quote push of an instrument.
    void CheckAutoOrdersOnQuote(STKPTR instrument, const RealQuoteRecord& quote, const NameTableEntry* entry);
    // The stop dialog while it is open (the monitor leaves its position
    // alone), the dialog that shows it modally, and where fills tell it to
    // warn (6, 8) or close (-1).
    std::unique_ptr<StopDialogModel> stopDialog;
    std::function<void(StopDialogModel&)> showStopDialog;
    std::function<void(int)> stopDialogNotice;

    // The local-orders page after a login (ListAutoOrders fills it): one row
    // per open-trigger order, stop entry and condition order; data is
    // kind * 100000000 + index * 10000 + entry, 0 for a separator.
    std::vector<PanelRow> localOrderRows;
    // Deletes the entry of a row, when it is still the one the row shows.
    bool DeleteLocalOrder(intptr_t number);
    // The instrument of a row's entry; invalid when the entry is gone.
    STKPTR LocalOrderInstrument(intptr_t number) const;
    // "全部删除": every kept order, stop entry and condition order.
    void DeleteAllLocalOrders();

    // The queue of automatic-order tasks.
    OrderTaskEngine tasks{*this};

    // State the panel's Tags held.
    int page = kPageLogin;        // TradePanelPage
    bool reLogin = false;         // automatic re-login running
    bool tradingReady = false;
    bool chainedRefresh = false;  // XPButton4's Tag
    intptr_t linkState = 0;       // Splitter2's Tag
    uint32_t statementFlags = 0;  // XPRichEdit1's Tag
    int32_t withdrawalFloor = 0;  // PanelBank's Tag
    // Tick of the last manual query (LastQueryTick), the one rate limit of
    // the list refreshes and the account queries; 0 none since the link came back.
    uint32_t lastOrderQuery = 0;
    // The pause those queries and the maximum-volume query keep, in
    // milliseconds: the site's [UI] QueryInterval as the login page read it.
    uint32_t MaxVolumeQueryInterval = 10000;
    bool orderStoreFailed = false, tradeStoreFailed = false, positionStoreFailed = false;
    bool reportDialogOpen = false;
    bool stopOrderRight = false;  // bit 2 of the quote login's rights
    bool conditionOrderRight = false; // bit 3 of the quote login's rights
    bool quoteLinkUp = false;     // the real-time quote link exists
    int timerSeconds = 0;
    bool fundsStale = false, staleFundsShown = false;
    uint32_t programVersion = 50000022; // v / 10000000 . (v mod 10000000) / 10000 . v mod 10000
    char lastMaxDirection = 0, lastMaxOffset = 0;
    // After the markets were loaded again: the contracts of the last load
    // mapped anew, sorted and grouped.
    void RebuildContractTable();
    // Instruments of the current and the collecting contract load.
    std::vector<CKestInstrumentField> instruments, collecting;

    TradeSettings settings;
    OrderList orders;
    TradeList trades;
    BankEntryList bankEntries;
    TransferDetailList transfers;

private:
    // A list answer is collected aside and replaces its list at its last
    // record; a failed answer leaves the list (and the positions' stops) as
    // they were.
    OrderAnswer answerOrders_;
    EArray<Trade_Lite> answerTrades_{256};
    PositionList answerPositions_;
    bool collectingOrders_ = false, collectingTrades_ = false, collectingPositions_ = false;
    void StartAnswer(PanelList list);
    void DropAnswer(PanelList list);
    // One query of the chained refresh (orders, then trades, then positions):
    // its progress, or its refusal shown where the user is.
    void ChainStep(PanelList list);

    void OnLinkState(intptr_t state);
    void OnServerIndex(int index);
    void OnSettlementFile(int status, char* buffer);
    void OnSettlementConfirmed(int status, char* buffer);
    void OnLoginDone(int status, char* buffer);
    void OnPasswordChanged(int status, LPARAM lParam);
    void OnBrokerNotice(int status, char* buffer);
    void OnSystemMessage(int status, char* buffer);
    void OnExchangeState(LPARAM lParam);
    void OnCfmmcLogin(int status, char* buffer);
    void OnTransferLimit(int status, char* buffer);
    void OnContractRecord(int status, CKestInstrumentField* record);
    void FinishContractLoad();
    void OnInsertError(int status, char* buffer);
    void OnCancelError(int status, char* buffer);
    void OnOrderRecord(int status, CKestOrderField* record);
    void OnTradeRecord(int status, CKestTradeField* record);
    void OnPositionRecord(int status, CKestPositionField* record);
    void OnFundsFile(int status, char* buffer);
    void OnMaxVolume(int status, CKestMaxVolumeField* record);
    void OnOrderReturn(CKestOrderField* order);
    void OnTradeReturn(int status, CKestTradeField* record);
    void OnBankRecord(int status, char* buffer);
    void OnBankAccount(int status, char* buffer);
    void OnBankAccountNotice(int status, char* buffer);
    void OnBankBalance(int status, char* buffer);
    void OnBankTransferRecord(int status, char* buffer);
    void OnTransfer(bool intoFutures, int status, char* buffer);
    bool AskNextBankAccount();
    void AskTransferLimit();
    void PostSelf(TradeEvent kind, int status);
    void PostListsChanged();
    void StartRelogin();
    void ApplyOpeningStops(int row, const Trade_Lite& trade, const CContractInfo& contract, double stop,
                           double floatDistance, double profit);
    void FitAndSaveStops(int row, bool log, const StopAddition* added = nullptr);
    // The position list rebuilt and the quotes of its instruments asked for.
    void PositionsRebuilt();
    void FireConditionOrdersWhere(uint8_t kind,
                                  const std::function<bool(const ConditionOrder&, const CContractInfo&)>& due);
    // A per-investor file of another version is renamed "<name>.bad" and said.
    void KeepForeignFileAside(const std::string& path, const char* fileName);
    void CheckStopsOnQuote(STKPTR instrument, const RealQuoteRecord& quote, const void* prices);
    void CheckConditionsOnQuote(STKPTR instrument, const RealQuoteRecord& quote, const void* prices);
    void RefreshProfitColumns(STKPTR instrument, const RealQuoteRecord& quote, double divisor);
    OrderScript StopTask(const InvestorPosition_Lite& row, const StopOrder& e, const CContractInfo& contract, bool loss,
                         int volume) const;
    void ReleaseRowStops(int row);
    void WriteOrderRow(int row, int index);
    std::string InvestorFile(const char* name) const;
    // scriptorder.ini's "Order" section, read at login and kept as written:
    // a fill must not wait for the disk.
    void LoadAttachedStops();
    AttachedStops AttachedStopsOf(const char* orderRef) const;
    std::unordered_map<std::string, AttachedStops> attachedStops_;
    // ordrtime.ini of the investor now logged in, opened at the first use.
    InsertTimes& OrderTimes();
    void StoreInsertTime(const char* orderRef, const char* time);
    void StoreQueuedInsertTimes(InsertTimes& times);
    // The order's stored insert time into its 9-byte field ("" when none).
    void StoredInsertTime(const char* orderRef, char (&time)[9]);
    InsertTimes insertTimes_;
    // What insertTimes_'s path was last built from, and the path.
    std::string timesInvestor_, timesFolder_, timesPath_;
    TradingPanel& Ui();

    HWND frame_;
    LogHandle logHandle_ = 0;
    TradingPanel* panel_ = nullptr;
    int contractFile_ = -1;
    int contractLoadCount_ = 0; // contracts written to the temporary file
    std::string contractPending_; // contracts not yet written, written in blocks
    bool FlushContracts();
    bool contractLoadRunning_ = false; // from the contract request to its end
    // What each local-order row showed, to find it again at a deletion.
    struct LocalOrderKey {
        std::string orderRef;
        const StopOrder* stop = nullptr;
        ConditionOrder_Save_14 condition{};
    };
    std::vector<LocalOrderKey> localOrderKeys_;
    TradeCodeIndex codeIndex_;  // built at the first record of a contract load
    std::unordered_map<std::string, ProductDefaults> productDefaults_; // of the load, by product key
    bool contractWriteFailed_ = false;
};

// All but the last four characters of an account as '*'.
std::string MaskAccount(const char* account);
// The floating and the position profit of a row at a price.
void PositionProfits(const InvestorPosition_Lite& row, double price, int multiple, double taxRate,
                     double& floating, double& position);

// Deletes the investor's logs dated more than 30 days before the trading date.
void PurgeTradeLogs(CTradeEngine& engine, const std::string& tradingDate);
// Writes the free space of the user folder's drive (event 3001).
void LogDiskSpace(CTradeEngine& engine);
// Writes the quote behind an automatic order's price (event 3003); the text
// is built in buffer.
void LogOrderPriceCalc(CTradeEngine& engine, const char* code, const RealQuoteRecord& quote,
                       const RecentPrices& history, char* buffer, size_t size);
