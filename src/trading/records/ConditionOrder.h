// A condition order: the saved part exactly as DEALLIST.SET and Dealed.dat
// hold it, and the instrument it was matched to.
#pragma once

#include "marketdata/MarketTypes.h"

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct ConditionOrder_Save_14 {
    char Code[32];
    char Direction;
    char OffsetFlag;
    char HedgeFlag;
    uint8_t TriggerField;  // 0 last, 1 best bid, 2 best ask
    uint8_t ConfirmTicks;
    uint8_t TriggerKind;   // 0 price >=, 1 price <=, 2 at the opening, 3 time of day, 255 manual
    uint8_t PriceKind;     // 1 opposite, 2 explicit, 3 own side, 5 upper limit, 6 lower limit
    uint8_t Reserved1;
    int32_t Volume;
    int32_t OffsetTicks;
    int32_t CancelSeconds;
    char Reserved2[4];
    uint8_t TriggerValue[8]; // a double for kinds 0 and 1, a CTime32 for kind 3
    double OrderPrice;
    double StopPrice;
    double ProfitPrice;
    double FloatDistance;
    int32_t ExpiryDate;
    char Reserved3[4];
    uint8_t ReOrder;
    uint8_t StateBits;     // 1 paused, 2 fired by the user
    char Reserved4[6];
    uint16_t CreateTime[8]; // year, month, day of week, day, hour, minute, second, milliseconds
};
#pragma pack(pop)
static_assert(sizeof(ConditionOrder_Save_14) == 128);
static_assert(offsetof(ConditionOrder_Save_14, TriggerValue) == 56);
static_assert(offsetof(ConditionOrder_Save_14, ExpiryDate) == 96);
static_assert(offsetof(ConditionOrder_Save_14, ReOrder) == 104);
static_assert(offsetof(ConditionOrder_Save_14, CreateTime) == 112);

struct ConditionOrder : ConditionOrder_Save_14 {
    STKPTR Stock;
};
