// The local trading link's records of one position and one working order,
// as the peer sends them and as the charts read them for their trade marks.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct LinkPositionRecord {
    uint16_t setCount;       // records in this set
    uint16_t setIndex;       // 0-based
    uint8_t reserved1[12];
    char code[32];
    char side;               // '0' long, '1' short
    uint8_t part;            // 0 whole, 1 older part, 2 today's part
    uint8_t reserved2[2];
    int32_t volume;          // lots; 0 or less ends a list
    int32_t price;           // opening average price x 1000
    int32_t multiplier;
};

struct LinkOrderRecord {
    uint16_t setCount;
    uint16_t setIndex;
    char exchange[8];
    uint8_t reserved1[4];
    char code[32];
    int32_t reference;       // order reference as a number, the sort key
    char side;               // '0' buy, '1' sell
    char offsetFlag;         // '3' close today, '1' close, otherwise open
    uint8_t reserved2[2];
    int32_t volume;          // lots; 0 or less ends a list
    int32_t traded;
    int32_t price;           // x 1000
};
#pragma pack(pop)

static_assert(sizeof(LinkPositionRecord) == 64);
static_assert(offsetof(LinkPositionRecord, code) == 16);
static_assert(offsetof(LinkPositionRecord, side) == 48);
static_assert(offsetof(LinkPositionRecord, part) == 49);
static_assert(offsetof(LinkPositionRecord, volume) == 52);
static_assert(offsetof(LinkPositionRecord, price) == 56);
static_assert(offsetof(LinkPositionRecord, multiplier) == 60);

static_assert(sizeof(LinkOrderRecord) == 68);
static_assert(offsetof(LinkOrderRecord, exchange) == 4);
static_assert(offsetof(LinkOrderRecord, code) == 16);
static_assert(offsetof(LinkOrderRecord, reference) == 48);
static_assert(offsetof(LinkOrderRecord, side) == 52);
static_assert(offsetof(LinkOrderRecord, offsetFlag) == 53);
static_assert(offsetof(LinkOrderRecord, volume) == 56);
static_assert(offsetof(LinkOrderRecord, traded) == 60);
static_assert(offsetof(LinkOrderRecord, price) == 64);
