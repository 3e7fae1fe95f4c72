// Market and instrument records as they lie in memory, in files and on the wire.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// Instrument handle: ordered by its 32-bit value taken as a signed integer
// (market in bits 0-7, group in 8-15, instrument index in 16-31).
struct STKPTR {
    uint8_t market;
    uint8_t group;   // 255: invalid
    uint16_t index;
};
static_assert(sizeof(STKPTR) == 4);
static_assert(offsetof(STKPTR, group) == 1);
static_assert(offsetof(STKPTR, index) == 2);

// One instrument of a market's name table (file record "nametbl").
struct NameTableEntry {
    uint8_t group;
    uint8_t decimals;
    char code[21];
    char name[21];
    uint32_t priceDivisor;
    uint16_t multiplier;
    uint16_t volumeUnit;
    uint8_t market;
    uint16_t index;
};
static_assert(sizeof(NameTableEntry) == 55);
static_assert(offsetof(NameTableEntry, code) == 2);
static_assert(offsetof(NameTableEntry, name) == 23);
static_assert(offsetof(NameTableEntry, priceDivisor) == 44);
static_assert(offsetof(NameTableEntry, multiplier) == 48);
static_assert(offsetof(NameTableEntry, volumeUnit) == 50);
static_assert(offsetof(NameTableEntry, market) == 52);
static_assert(offsetof(NameTableEntry, index) == 53);

#pragma pack(pop)
