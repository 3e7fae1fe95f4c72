// The records of one trading login: orders, trades, positions, contracts,
// shortcuts and bank entries. Records that cross the trading library or a
// file are packed little-endian images whose sizes and offsets are fixed.
#pragma once

#include "marketdata/MarketTypes.h"
#include "trading/records/StopOrder.h"

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// One order; also the trading library's order record and the Pending.dat image.
struct CKestOrderField {
    char ExchangeId[8];
    char Code[32];
    char LibraryText8[8];   // the library's, carried unchanged
    char LibraryText16[16]; // the library's, carried unchanged
    char Remark[64];
    char OrderRef[13];      // numeric text; the key of returns, trades and tasks
    char Direction;         // '0' buy, '1' sell
    char OffsetFlag;        // '0' open, '1' close, '2' forced, '3' today, '4' yesterday, '5'..'7'
    char HedgeFlag;         // '1' speculation, '2' arbitrage, '3' hedge
    char OrderNumber[21];
    char SubmitStatus;      // '0'..'6'
    char Status;            // '0'..'5', 'a', 'p'
    char PriceType;         // '1' market, '2' limit, '3' best price
    double Price;
    int32_t Volume;
    int32_t TradedVolume;
    int32_t RemainVolume;   // 0 in every stored record
    int32_t AcceptTick;     // 0 = not set
    int32_t LibraryInt;     // the library's, carried unchanged
    char InsertTime[9];     // HH:MM:SS
    char CancelTime[9];
    char TradeNumber[21];
    char Reserved[5];
};
static_assert(sizeof(CKestOrderField) == 240);
static_assert(offsetof(CKestOrderField, OrderRef) == 128);
static_assert(offsetof(CKestOrderField, Price) == 168);
static_assert(offsetof(CKestOrderField, InsertTime) == 196);
static_assert(offsetof(CKestOrderField, TradeNumber) == 214);

struct Trade_Lite {
    char Code[32];
    char Direction;
    char OffsetFlag;
    char HedgeFlag;
    char OrderRef[13];
    char OrderNumber[21];
    char TradeId[21];
    char TradeTime[9];
    double Price;
    int32_t Volume;
};

// The library's trade record (trade list answers and trade returns).
struct CKestTradeField {
    char Code[32];
    char OrderRef[13];
    char TradeId[21];
    char Direction;
    char OrderNumber[21];
    char OffsetFlag;
    char HedgeFlag;
    char Unused1[6];
    double Price;
    int32_t Volume;
    char TradeTime[9];
    char Unused2[3];
};
static_assert(sizeof(CKestTradeField) == 120);
static_assert(offsetof(CKestTradeField, TradeId) == 45);
static_assert(offsetof(CKestTradeField, OrderNumber) == 67);
static_assert(offsetof(CKestTradeField, OffsetFlag) == 88);
static_assert(offsetof(CKestTradeField, Price) == 96);
static_assert(offsetof(CKestTradeField, TradeTime) == 108);

// The library's position record (position answers, single-position answers).
struct CKestPositionField {
    char Code[32];
    char Direction;   // '2' long, '3' short
    char HedgeFlag;
    uint8_t PriceMode; // 1 totals, 2 second price is the profit, else averages
    char Unused1;
    int32_t Volume;
    double OpenPrice;
    double PositionPrice;
    double ReferencePrice;
};
static_assert(sizeof(CKestPositionField) == 64);
static_assert(offsetof(CKestPositionField, Volume) == 36);
static_assert(offsetof(CKestPositionField, OpenPrice) == 40);

// The library's instrument record (contract answers).
struct CKestInstrumentField {
    char Code[32];
    char ExchangeId[8];
    char Name[32];      // the library's; carried
    int32_t VolumeMultiple;
    char Unused1[4];
    double PriceTick;
    int32_t Tradable;   // 0: skipped
    char Unused2[4];
};
static_assert(sizeof(CKestInstrumentField) == 96);
static_assert(offsetof(CKestInstrumentField, VolumeMultiple) == 72);
static_assert(offsetof(CKestInstrumentField, PriceTick) == 80);
static_assert(offsetof(CKestInstrumentField, Tradable) == 88);

// The maximum-volume answer.
struct CKestMaxVolumeField {
    char Code[32];
    char Direction;
    char OffsetFlag;
    char HedgeFlag;
    char Unused1;
    int32_t Volume;
};
static_assert(sizeof(CKestMaxVolumeField) == 40);

// One tradable contract; also the Contract.dat image.
struct CContractInfo {
    char Code[32];
    char ExchangeId[8];
    int32_t VolumeMultiple;
    int32_t DefVol;
    int32_t DefCloseVol;
    int32_t DefaultHeage;
    double PriceTick;
    uint32_t BuyStopLossTicks, SellStopLossTicks;
    uint32_t BuyTakeProfitTicks, SellTakeProfitTicks;
    uint32_t BuyFloatTicks, SellFloatTicks;
    STKPTR Stock;
    char Reserved[4];
};
static_assert(sizeof(CContractInfo) == 96);
static_assert(offsetof(CContractInfo, PriceTick) == 56);
static_assert(offsetof(CContractInfo, Stock) == 88);

struct ContractNameList {
    char Name[32];
    int32_t First;
    int32_t Last;
};

struct ShortContractName {
    char Code[8];
    char Name[32];
};

struct OptionShortcut {
    uint8_t Key;
    char Mode;
    int32_t Value;
};

// Bank records, kept as the library delivers them.
struct CKestTransferBankField {
    char Bytes[89];
    const char* BankName() const { return Bytes + 9; }
    const char* BankAccount() const { return Bytes + 57; }
};
static_assert(sizeof(CKestTransferBankField) == 89);

struct CKestTransferDetailField {
    char Bytes[164];
    const char* SortKey() const { return Bytes + 112; }
};
static_assert(sizeof(CKestTransferDetailField) == 164);

#pragma pack(pop)

struct InvestorPosition_Lite {
    char Code[32];
    char Direction;  // '2' long, '3' short
    char HedgeFlag;
    uint8_t Part;    // 0 whole, 1 held before today, 2 today's
    uint8_t Changed;
    int32_t Volume;
    int32_t FrozenVolume;
    int32_t PendingCloseVolume;
    double OpenAvgPrice;
    double PositionAvgPrice;
    double PriorOpenAvgPrice;
    double PriorPositionAvgPrice;
    StopOrderPointer* Stops; // owned by the holder's reference count
    STKPTR Stock;

    InvestorPosition_Lite() = default;
    explicit InvestorPosition_Lite(const CKestPositionField& record);
};

// Copies a fixed-width library text into a record field, cut to the field's
// width and always NUL-terminated.
void CopyField(char* to, size_t width, const char* from, size_t fromWidth);
template <size_t N, size_t M>
void CopyField(char (&to)[N], const char (&from)[M])
{
    CopyField(to, N, from, M);
}
// A text from a library or a file, terminated within its width.
template <size_t N>
void TerminateField(char (&field)[N])
{
    field[N - 1] = '\0';
}

void MakeTradeLite(Trade_Lite& out, const CKestTradeField& record);

// No order, trade, position or stop of a real account comes near this many
// lots: a record beyond it is refused, so sums of volumes stay in 32 bits.
constexpr int32_t kMaxLots = 1000000;
inline bool IsLots(int32_t v) { return v >= 0 && v <= kMaxLots; }

// A record from the library is applied only when its codes are in their sets
// and its numbers are finite; texts are terminated in place.
bool IsSaneOrder(CKestOrderField& order);
bool IsSaneTrade(CKestTradeField& trade);
bool IsSanePosition(CKestPositionField& position);
bool IsSaneInstrument(CKestInstrumentField& instrument);

bool IsDirection(char c);
bool IsPositionDirection(char c);
bool IsOffsetFlag(char c);
bool IsHedgeFlag(char c);
bool IsPriceType(char c);
