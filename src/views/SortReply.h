// The records of a sorted-list reply, found by the instrument that each
// record's first four bytes name (market id, instrument index). A block asked
// for by its id is answered with the server's own listing of the block's
// market or group, whose order and members need not be the block's.
#pragma once

#include "marketdata/MarketData.h"

#include <cstdint>
#include <string>
#include <unordered_map>

class SortReplyRecords {
public:
    // The whole records of recordSize bytes from offset first of bytes; the
    // first record naming an instrument counts.
    SortReplyRecords(const std::string& bytes, size_t first, size_t recordSize);
    // The record of p, or null when the reply has none.
    const uint8_t* Find(STKPTR p) const;

private:
    std::unordered_map<uint32_t, const uint8_t*> byInstrument_;
};
