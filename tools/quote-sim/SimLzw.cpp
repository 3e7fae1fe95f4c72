#include "quote-sim/SimLzw.h"

#include <unordered_map>

namespace sim {
namespace {

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void Put(uint32_t code, uint32_t width)
    {
        for (uint32_t i = width; i > 0; --i) {
            if (bits_ == 0)
                out_.push_back(0);
            if ((code >> (i - 1)) & 1u)
                out_.back() |= static_cast<uint8_t>(0x80u >> bits_);
            bits_ = (bits_ + 1) % 8;
        }
    }

private:
    std::vector<uint8_t>& out_;
    uint32_t bits_ = 0;
};

constexpr uint32_t kEnd = 256, kWiden = 257, kReset = 258, kFirst = 259;

} // namespace

std::vector<uint8_t> PackCodes(const std::vector<std::pair<uint32_t, uint32_t>>& codes)
{
    std::vector<uint8_t> out{'W', 'M', 'C', '1', '5'};
    BitWriter writer(out);
    for (auto [code, width] : codes)
        writer.Put(code, width);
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

    // Key: prefix code << 8 | next byte.
    std::unordered_map<uint32_t, uint32_t> table;
    uint32_t next = kFirst;
    const uint32_t maxCode = options.maxCode > 32767 ? 32767 : options.maxCode;
    bool haveString = false;
    uint32_t current = 0;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t c = data[i];
        if (!haveString) {
            current = c;
            haveString = true;
            continue;
        }
        auto found = table.find((current << 8) | c);
        if (found != table.end()) {
            current = found->second;
            continue;
        }
        emit(current);
        table.emplace((current << 8) | c, next++);
        current = c;
        if (next > maxCode) {
            // The byte c starts the new run as its first literal.
            writer.Put(kReset, width);
            table.clear();
            next = kFirst;
            width = 9;
        }
    }
    if (haveString)
        emit(current);
    if (!options.omitEnd)
        emit(kEnd);
    return out;
}

} // namespace sim
