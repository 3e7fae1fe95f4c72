/*
 * Indexes a reply's fixed-size records by market id and instrument index in one pass, so that a
 * lookup is a single hash probe. The map points into the caller's bytes, so that string must
 * outlive the object unchanged.
 */
#include "views/SortReply.h"

#include "marketdata/MarketLookup.h"

#include <cstring>

namespace {

// Market 2300 with index 5 gives 2300 * 65536 + 5 = 150732805.
uint32_t Key(uint16_t marketId, uint16_t index) { return static_cast<uint32_t>(marketId) << 16 | index; }

} // namespace

SortReplyRecords::SortReplyRecords(const std::string& bytes, size_t first, size_t recordSize)
{
    if (recordSize < 4 || first > bytes.size())
        return;
    // The division drops an incomplete record at the end: 105 bytes of 20-byte records give 5.
    const size_t count = (bytes.size() - first) / recordSize;
    byInstrument_.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const auto* rec = reinterpret_cast<const uint8_t*>(bytes.data() + first + i * recordSize);
        uint16_t id, index;
        std::memcpy(&id, rec, 2);
        std::memcpy(&index, rec + 2, 2);
        byInstrument_.emplace(Key(id, index), rec);
    }
}

const uint8_t* SortReplyRecords::Find(STKPTR p) const
{
    const auto it = byInstrument_.find(Key(GetMarketId(p.market), p.index));
    return it == byInstrument_.end() ? nullptr : it->second;
}
