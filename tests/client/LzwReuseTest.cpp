// One decoder serves a link for its whole life: a damaged payload decodes the
// same whatever the decoder expanded before.
#include "client/LCompressLite.h"
#include "quote-sim/SimLzw.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

TEST(LzwReuse, ADamagedStreamDecodesAlikeOnAUsedAndAFreshDecoder)
{
    // Codes past the next free one refer to entries no stream defined.
    const std::vector<uint8_t> damaged = sim::PackCodes({{'A', 9}, {300, 9}, {301, 9}, {'B', 9}, {256, 9}});
    auto decode = [&](LCompressLite& d, std::string& out) {
        std::vector<uint8_t> buffer(16384);
        int count = 0;
        const int result = d.Decompress(damaged.data(), static_cast<int>(damaged.size()), buffer.data(), 16384, &count);
        out.assign(reinterpret_cast<char*>(buffer.data()), result == 0 ? static_cast<size_t>(count) : 0);
        return result;
    };

    auto used = std::make_unique<LCompressLite>();
    std::string text;
    for (int i = 0; text.size() < 12000; ++i)
        text += "IF2612 " + std::to_string(390000 + i * 7 % 1000) + ";";
    const std::vector<uint8_t> packed = sim::LzwEncode(text);
    std::vector<uint8_t> buffer(16384);
    int count = 0;
    ASSERT_EQ(used->Decompress(packed.data(), static_cast<int>(packed.size()), buffer.data(), 16384, &count), 0);
    ASSERT_EQ(std::string(reinterpret_cast<char*>(buffer.data()), count), text);

    auto fresh = std::make_unique<LCompressLite>();
    std::string fromUsed, fromFresh;
    const int usedResult = decode(*used, fromUsed);
    EXPECT_EQ(usedResult, decode(*fresh, fromFresh));
    EXPECT_EQ(fromUsed, fromFresh);
}
