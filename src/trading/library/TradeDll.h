// Binding of the broker's trading library "SfitTrader.dll", loaded at run
// time after "PtKernel.dll" and bound by the names of its exports. Called on
// the GUI thread; its own threads only post WM_USER+1542.
#pragma once

#include "platform/Win.h"
#include "trading/records/TradeRecords.h"

#include <cstdint>
#include <string>

constexpr int kTraderDllVersion = 27;
constexpr UINT WM_TRADE_EVENT = WM_USER + 1542;
constexpr UINT kTradeEventMessageId = 2566;  // what TradeInitialize is told to post
constexpr size_t kOrderRefBuffer = 16;
constexpr size_t kRemarkBuffer = 1024;

// The kinds of the library's events (WM_TRADE_EVENT).
enum class TradeEvent : int {
    LinkState = 2, ServerIndex = 3, SettlementFile = 4, SettlementConfirmed = 5, InsertError = 6, CancelError = 7,
    ContractRecord = 8, LoginDone = 9, FundsFile = 10, PositionRecord = 11, TradeRecord = 12, OrderRecord = 13,
    PasswordChanged = 14, MaxVolume = 15, SinglePosition = 16, OrderReturn = 21, TradeReturn = 22, BankRecord = 23,
    BankBalance = 24, BankTransferRecord = 25, BankToFuture = 26, FutureToBank = 27, BrokerNotice = 28,
    SystemMessage = 29, ExchangeState = 30, CfmmcLogin = 35, TransferLimit = 36, BankAccount = 37,
    BankAccountNotice = 38,
};

// The event word: kind in the low 16 bits, status in the high 16 bits.
inline int TradeEventKind(WPARAM w) { return static_cast<int>(w & 0xFFFF); }
inline int TradeEventStatus(WPARAM w) { return static_cast<int>((w >> 16) & 0xFFFF); }
inline WPARAM MakeTradeEventWord(int kind, int status)
{
    return static_cast<WPARAM>((static_cast<uint32_t>(status) << 16) | (static_cast<uint32_t>(kind) & 0xFFFF));
}

extern "C" {
using GetTraderDllVersionProc = int (*)();
using TradeInitializeProc = int (*)(HWND window, UINT message, int serverIndex, const char* account,
                                    const char* password, const char* verifyCode, const char* consignIni);
using TradeFinalizeProc = void (*)();
using GetServerCountProc = int (*)();
using GetServerNameProc = int (*)(int index, char* buffer, int size);
using GetInvestorProc = int (*)(char* name, char* id, char* password);
using TextOutProc = int (*)(char* buffer);
using QueryProc = int (*)();
using QueryFlagProc = int (*)(int flag);
using QuerySettlementInfoProc = int (*)(const char* date, int kind, int atLogin);
using QueryTradeProc = int (*)(int, int, int flag);
using QueryTradingAccountProc = int (*)(const char* date, int flag);
using QuerySinglePositionProc = int (*)(const char* position, char direction, char hedge, int one);
using QueryMaxOrderVolumeProc = int (*)(const char* code, const char* exchangeId, double price, char direction,
                                        char offset, char hedge);
using OrderInsertProc = int (*)(const char* code, const char* exchangeId, double price, int volume, char direction,
                                char offset, char hedge, char priceType, char* orderRef, char* remark);
using OrderActionProc = int (*)(const CKestOrderField* order, char* remark);
using QuerySingleOrderProc = int (*)(const CKestOrderField* order);
using ProcessCloseTodayProc = int (*)(const char* exchangeId);
using GetExchangeIDProc = int (*)(int index, char* buffer);
using ChangePasswordProc = int (*)(int kind, const char* oldPassword, const char* newPassword);
using QueryDatesProc = int (*)(const char* from, const char* to);
using QueryBankAccountProc = int (*)(const CKestTransferBankField* bank);
using QueryFutureToBankLimitProc = int (*)(const CKestTransferBankField* bank, const char* entryAt4);
using QueryBankBalanceProc = int (*)(const CKestTransferBankField* bank, const char* account, const char* fundPassword,
                                     const char* bankPassword);
using QueryBankTransferDetailProc = int (*)(const CKestTransferBankField* bank, const char* account);
using TransferProc = int (*)(const CKestTransferBankField* bank, const char* account, const char* fundPassword,
                             const char* bankPassword, double amount);
using TraderDllFreeProc = void (*)(void* buffer);
}

// The process-wide table; empty (GetTraderDllVersion null) when nothing trades.
struct TradeDllSlots {
    GetTraderDllVersionProc GetTraderDllVersion = nullptr;
    TradeInitializeProc TradeInitialize = nullptr;
    TradeFinalizeProc TradeFinalize = nullptr;
    GetServerCountProc GetServerCount = nullptr;
    GetServerNameProc GetServerName = nullptr;
    GetInvestorProc GetInvestor = nullptr;
    TextOutProc GetTradeDate = nullptr;
    TextOutProc GetNameOfTradeSystem = nullptr;
    TextOutProc GetShortNameOfTradeSystem = nullptr;
    QueryProc QueryBrokerNotice = nullptr;
    QuerySettlementInfoProc QuerySettlementInfo = nullptr;
    QueryProc SettlementInfoConfirm = nullptr;
    QueryProc QueryContract = nullptr;
    QueryFlagProc QueryOrder = nullptr;
    QueryTradeProc QueryTrade = nullptr;
    QueryFlagProc QueryInvestorPosition = nullptr;
    QueryTradingAccountProc QueryTradingAccount = nullptr;
    QuerySinglePositionProc QuerySinglePosition = nullptr;
    QueryMaxOrderVolumeProc QueryMaxOrderVolume = nullptr;
    OrderInsertProc OrderInsert = nullptr;
    OrderActionProc OrderAction = nullptr;
    QuerySingleOrderProc QuerySingleOrder = nullptr;
    ProcessCloseTodayProc ProcessCloseToday = nullptr;
    ChangePasswordProc ChangePassword = nullptr;
    QueryDatesProc QueryMoneyHistory = nullptr;
    QueryDatesProc QueryTradeStatistics = nullptr;
    QueryProc QueryInvestorPositionDetail = nullptr;
    TraderDllFreeProc TraderDllFree = nullptr;
    // Optional: a missing one hides its function.
    GetExchangeIDProc GetExchangeID = nullptr;
    QueryProc QueryCFMMC = nullptr;
    QueryProc QueryBank = nullptr;
    QueryBankAccountProc QueryBankAccount = nullptr;
    QueryBankBalanceProc QueryBankBalance = nullptr;
    QueryBankTransferDetailProc QueryBankTransferDetail = nullptr;
    QueryFutureToBankLimitProc QueryFutureToBankLimit = nullptr;
    TransferProc TransferBankToFuture = nullptr;
    TransferProc TransferFutureToBank = nullptr;
};
extern TradeDllSlots TradeDll;

constexpr const char kTradeDllName[] = "SfitTrader.dll";
constexpr const char kTradeKernelName[] = "PtKernel.dll";

// Loads and binds the library; true when trading is possible. No library:
// false, silently. A missing required export or another version: the table
// is emptied and a box tells the user.
bool BindTradeDll(const char* name = kTradeDllName);
// Empties the table and unloads the library (after the last logout).
void UnbindTradeDll();
bool TradeDllBound();

// The calls as the engine makes them. Buffers are zeroed before the call and
// texts terminated after it; an unbound call fails with kTradeNotBound.
constexpr int kTradeNotBound = -1;
constexpr int kTradeBadRequest = -2;

struct OrderRequest {
    std::string code;
    std::string exchangeId;
    double price = 0;
    int volume = 0;
    char direction = '0';
    char offset = '0';
    char hedge = '1';
    char priceType = '2';
    std::string origin; // the remark passed in
};
// Why a request cannot go to the library, or empty when it can.
std::string CheckOrderRequest(const OrderRequest& request);
// 0 when sent (orderRef set); else the library's code and errorText, or
// kTradeBadRequest / kTradeNotBound with errorText saying why.
int TradeOrderInsert(const OrderRequest& request, std::string& orderRef, std::string& errorText);
int TradeOrderAction(const CKestOrderField& order, std::string& errorText);
std::string TradeGetInvestorId();
std::string TradeGetTradeDate();
std::string TradeGetServerName(int index);
int TradeProcessCloseToday(const char* exchangeId);
// Gives an event's buffer back; null is ignored.
void TradeFreeBuffer(void* buffer);
