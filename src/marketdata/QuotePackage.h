// The quote package: what the push dispatch tells the main frame and the data
// series about one changed instrument.
#pragma once

#include "marketdata/MarketTypes.h"

#include <cstdint>

#pragma pack(push, 1)
// One entry of the ring: the instrument and what changed in its snapshot.
struct KTMSGPKG {
    STKPTR stock;
    int32_t flags;
};
#pragma pack(pop)
static_assert(sizeof(KTMSGPKG) == 8);

// Change flags of a quote package.
enum : int32_t {
    CHG_LAST = 0x1,
    CHG_LAST_VOLUME = 0x2,
    CHG_BID1 = 0x8,
    CHG_ASK1 = 0x10,
    CHG_BID1_VOLUME = 0x20,
    CHG_ASK1_VOLUME = 0x40,
    CHG_VOLUME = 0x80,
    CHG_TRADE = 0x100,
    CHG_BUY = 0x200,
    CHG_SELL = 0x400,
    CHG_REFERENCE = 0x800,
    CHG_DEEP_BID = 0x1000,
    CHG_DEEP_ASK = 0x2000,
    CHG_DEEP_BID_VOLUME = 0x4000,
    CHG_DEEP_ASK_VOLUME = 0x8000,
    CHG_OPTION = 0x10000,
};
