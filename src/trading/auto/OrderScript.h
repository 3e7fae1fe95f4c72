// One automatic-order task: what to trade and how to price it when its turn
// comes. Writers zero it before filling it.
#pragma once

#include <cstdint>

// How a task's price is formed.
enum OrderPriceKind : uint8_t {
    kPriceCounterTicks = 0, // counterparty price +/- n ticks of the offset setting
    kPriceCounter = 1,      // counterparty price +/- PriceOrOffset
    kPriceFixed = 2,        // PriceOrOffset; 0 is a market order
    kPriceQueue = 3,        // own side's best price -/+ PriceOrOffset
    kPriceLast = 4,         // last price +/- PriceOrOffset
    kPriceUpperLimit = 5,
    kPriceLowerLimit = 6,
};

// Who made a task.
enum OrderTaskSource : uint8_t { kTaskFromPanel = 0, kTaskFromStop = 1, kTaskFromCondition = 2 };

struct OrderScript {
    char Code[32];
    char Description[256];
    char Direction;
    char OffsetFlag;
    char HedgeFlag;
    uint8_t CancelSent;
    char OrderRef[16];
    uint8_t Chained;
    uint8_t PriceKind;
    uint8_t Source;
    uint8_t ReOrder;
    int32_t Volume;
    uint32_t SendTick;     // 0: not sent
    int32_t CancelSeconds; // 0: the time-out setting; negative: never
    double PriceOrOffset;
    double StopPrice;
    double ProfitPrice;
    double FloatDistance;
    // An order return carried the task's reference; the order itself is
    // looked up by OrderRef whenever it is needed, as the list may move.
    uint8_t Linked;
};
