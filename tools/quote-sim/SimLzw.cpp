#include "quote-sim/SimLzw.h"

#include <algorithm>

namespace sim {
namespace {

// Codes of up to 32 bits, the first bit highest; the last byte is padded with zeros.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void Put(uint32_t code, uint32_t width)
    {
        held_ = (held_ << width) | (code & ((uint64_t(1) << width) - 1));
        bits_ += width;
        while (bits_ >= 8) {
            bits_ -= 8;
            out_.push_back(static_cast<uint8_t>(held_ >> bits_));
        }
    }
    void Finish()
    {
        if (bits_ > 0)
            out_.push_back(static_cast<uint8_t>(held_ << (8 - bits_)));
        bits_ = 0;
    }

private:
    std::vector<uint8_t>& out_;
    uint64_t held_ = 0;
    uint32_t bits_ = 0;
};

// The strings met so far, by prefix code and next byte: open addressing,
// as the push thread encodes every frame of every session.
class CodeTable {
public:
    explicit CodeTable(size_t entries)
    {
        size_t slots = 64;
        while (slots < 2 * entries)
            slots *= 2;
        slots_.assign(slots, Slot{});
        mask_ = slots - 1;
    }
    // The code of the key, or 0 (no code is 0: they start at kFirst).
    uint32_t Find(uint32_t key) const
    {
        for (size_t i = Hash(key);; i = (i + 1) & mask_) {
            if (slots_[i].key == key + 1)
                return slots_[i].code;
            if (slots_[i].key == 0)
                return 0;
        }
    }
    void Add(uint32_t key, uint32_t code)
    {
        size_t i = Hash(key);
        while (slots_[i].key != 0)
            i = (i + 1) & mask_;
        slots_[i] = Slot{key + 1, code};
    }
    void Clear() { std::fill(slots_.begin(), slots_.end(), Slot{}); }

private:
    struct Slot {
        uint32_t key = 0;  // key + 1; 0 is empty
        uint32_t code = 0;
    };
    size_t Hash(uint32_t key) const { return (key * 2654435761u) & mask_; }
    std::vector<Slot> slots_;
    size_t mask_ = 0;
};

constexpr uint32_t kEnd = 256, kWiden = 257, kReset = 258, kFirst = 259;

} // namespace

std::vector<uint8_t> PackCodes(const std::vector<std::pair<uint32_t, uint32_t>>& codes)
{
    std::vector<uint8_t> out{'W', 'M', 'C', '1', '5'};
    BitWriter writer(out);
    for (auto [code, width] : codes)
        writer.Put(code, width);
    writer.Finish();
    return out;
}

std::vector<uint8_t> LzwEncode(const uint8_t* data, size_t size, const LzwOptions& options)
{
    std::vector<uint8_t> out{'W', 'M', 'C', '1', '5'};
    BitWriter writer(out);
    uint32_t width = 9;
    auto emit = [&](uint32_t code) {
        while (code >= (1u << width)) {
            writer.Put(kWiden, width);
            ++width;
        }
        writer.Put(code, width);
    };

    uint32_t next = kFirst;
    const uint32_t maxCode = options.maxCode > 32767 ? 32767 : options.maxCode;
    // Key: prefix code << 8 | next byte. A run adds a code a byte at most.
    CodeTable table(std::min<size_t>(size, maxCode >= kFirst ? maxCode - kFirst + 1 : 0) + 1);
    bool haveString = false;
    uint32_t current = 0;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t c = data[i];
        if (!haveString) {
            current = c;
            haveString = true;
            continue;
        }
        if (const uint32_t found = table.Find((current << 8) | c)) {
            current = found;
            continue;
        }
        emit(current);
        table.Add((current << 8) | c, next++);
        current = c;
        if (next > maxCode) {
            // The byte c starts the new run as its first literal.
            writer.Put(kReset, width);
            table.Clear();
            next = kFirst;
            width = 9;
        }
    }
    if (haveString)
        emit(current);
    if (!options.omitEnd)
        emit(kEnd);
    writer.Finish();
    return out;
}

} // namespace sim
