// The LZW decoder of compressed payloads.
#include "FuzzSupport.h"

#include "client/LCompressLite.h"
#include "quote-sim/SimLzw.h"

#include <memory>

// Each input goes straight into the decoder as a packed stream, with no frame around it. The seeds
// are packed by the simulator's encoder from a short repeating text, a long run of one letter and
// a few control bytes.
std::vector<std::string> FuzzSeeds()
{
    std::vector<std::string> seeds;
    for (const std::string& plain : {std::string("abababababababab"), std::string(3000, 'x'), std::string("&\x08\x01")}) {
        const std::vector<uint8_t> packed = sim::LzwEncode(plain);
        seeds.emplace_back(packed.begin(), packed.end());
    }
    return seeds;
}

void FuzzSetUp() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static auto decoder = std::make_unique<LCompressLite>();
    // This size is passed as the limit for the expanded data, whatever the input's length.
    static uint8_t out[16384];
    int count = 0;
    decoder->Decompress(data, int(size), out, int(sizeof out), &count);
    return 0;
}
