// The simulator's own "WMC15" LZW encoder: 9-bit codes to start, a widen code
// (257) whenever a code no longer fits, a reset code (258) when the table is
// full, 256 at the end. Bits are packed most significant first, unaligned.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

struct LzwOptions {
    // Largest code the table may assign before it is reset; at most 32767.
    uint32_t maxCode = 32767;
    // Leave out the end code (the decoder accepts a stream that just stops).
    bool omitEnd = false;
};

std::vector<uint8_t> LzwEncode(const uint8_t* data, size_t size, const LzwOptions& options = {});
inline std::vector<uint8_t> LzwEncode(const std::string& data, const LzwOptions& options = {})
{
    return LzwEncode(reinterpret_cast<const uint8_t*>(data.data()), data.size(), options);
}

// Packs codes most significant bit first after "WMC15"; a test tool for
// hand-made streams. Each pair is (code, width).
std::vector<uint8_t> PackCodes(const std::vector<std::pair<uint32_t, uint32_t>>& codes);

} // namespace sim
