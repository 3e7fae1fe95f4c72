// Records of the system block files that the start-up downloads leave in
// "..\cfg\Block\": the type list, one index per type and one member file
// per block.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)

// "BlockType.idx": a 4-byte head, then these.
struct BlockTypeRecord {
    uint8_t typeCode;
    char name[36];
};
static_assert(sizeof(BlockTypeRecord) == 37);

// "Block<type code>.idx": a 5-byte head and a uint32 entry count, then these.
struct BlockIndexEntry {
    uint32_t blockNumber; // names the member file "<number>.dat"
    char name[17];
    uint32_t stamp; // changes when the member file does
};
static_assert(sizeof(BlockIndexEntry) == 25);
static_assert(offsetof(BlockIndexEntry, stamp) == 21);

// "<block number>.dat": a byte, the uint32 block number and a uint16 member
// count, then these.
struct BlockMemberEntry {
    uint16_t marketId;
    char code[21];
};
static_assert(sizeof(BlockMemberEntry) == 23);

#pragma pack(pop)

constexpr size_t kBlockTypeHead = 4;
constexpr size_t kBlockIndexHead = 9;
constexpr size_t kBlockMemberHead = 7;
