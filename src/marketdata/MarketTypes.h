// Market and instrument records as they lie in memory, in files and on the
// wire: the instrument handles (STKPTR everywhere, STKMS in the lists handed
// between views and in the real-time subscription) and the name table entry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#pragma pack(push, 1)

// One instrument of a market's name table (file record "nametbl").
struct NameTableEntry {
    uint8_t group;
    uint8_t decimals;       // display decimals of prices
    char code[21];
    char name[21];
    uint32_t priceDivisor;  // every price is an integer to be divided by it
    uint16_t multiplier;    // turnover = price x volume x multiplier
    uint16_t volumeUnit;    // volumes are shown divided by it; 0 counts as 1
    uint8_t market;         // set at load
    uint16_t index;         // set at load
};
static_assert(sizeof(NameTableEntry) == 55);
static_assert(offsetof(NameTableEntry, code) == 2);
static_assert(offsetof(NameTableEntry, name) == 23);
static_assert(offsetof(NameTableEntry, priceDivisor) == 44);
static_assert(offsetof(NameTableEntry, multiplier) == 48);
static_assert(offsetof(NameTableEntry, volumeUnit) == 50);
static_assert(offsetof(NameTableEntry, market) == 52);
static_assert(offsetof(NameTableEntry, index) == 53);

// Instrument handle: market in bits 0-7, group in 8-15, instrument index in
// 16-31; ordered by that value taken as a signed integer.
struct STKPTR {
    uint8_t market = 0;
    uint8_t group = 255; // 255: no such instrument
    uint16_t index = 0;

    STKPTR() = default;
    // These re-derive the group from the market table, so a handle built
    // from numbers alone always tells whether it names a real instrument.
    explicit STKPTR(int32_t packed);
    STKPTR(uint8_t marketIndex, uint8_t anyGroup, uint16_t instrument);
    // Takes the entry's market, group and instrument as they stand.
    explicit STKPTR(const NameTableEntry& entry);

    int32_t ToInt() const
    {
        return static_cast<int32_t>(static_cast<uint32_t>(market) | static_cast<uint32_t>(group) << 8 |
                                    static_cast<uint32_t>(index) << 16);
    }
    bool IsValid() const { return group != 255; }

    friend bool operator==(const STKPTR& a, const STKPTR& b) { return a.ToInt() == b.ToInt(); }
    friend bool operator!=(const STKPTR& a, const STKPTR& b) { return a.ToInt() != b.ToInt(); }
    friend bool operator<(const STKPTR& a, const STKPTR& b) { return a.ToInt() < b.ToInt(); }
    friend bool operator>(const STKPTR& a, const STKPTR& b) { return a.ToInt() > b.ToInt(); }
};
static_assert(sizeof(STKPTR) == 4);
static_assert(offsetof(STKPTR, group) == 1);
static_assert(offsetof(STKPTR, index) == 2);

struct STKMS {
    int16_t market = 0;
    int16_t index = 0;

    STKMS() = default;
    STKMS(int16_t marketIndex, int16_t instrument) : market(marketIndex), index(instrument) {}
    explicit STKMS(const STKPTR& p) : market(p.market), index(static_cast<int16_t>(p.index)) {}

    bool operator==(const STKMS& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
    bool operator!=(const STKMS& o) const { return !(*this == o); }
};
static_assert(sizeof(STKMS) == 4);

// A block member and a quote table row: the instrument's STKPTR fields, its
// position when the block was built and bytes the loaders leave zero.
struct BLKSTKPTR {
    uint16_t market;
    uint8_t group;
    uint16_t index;
    uint16_t order;
    uint8_t reserved[6];

    STKPTR Stk() const
    {
        STKPTR p;
        p.market = static_cast<uint8_t>(market);
        p.group = group;
        p.index = index;
        return p;
    }
    bool Matches(const STKPTR& p) const { return market == p.market && group == p.group && index == p.index; }
};
static_assert(sizeof(BLKSTKPTR) == 13);
static_assert(offsetof(BLKSTKPTR, group) == 2);
static_assert(offsetof(BLKSTKPTR, index) == 3);
static_assert(offsetof(BLKSTKPTR, order) == 5);

#pragma pack(pop)
