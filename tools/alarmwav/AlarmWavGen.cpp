// Writes the default alarm sound: ".\alarm.wav" beside the program, a short
// two-part tone.
#include "platform/Sound.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.wav>\n", argv[0]);
        return 2;
    }
    // Two notes in one file: the header of the second is dropped and the
    // sizes of the first grow by its samples.
    const std::string high = MakeToneWave(988, 180);
    const std::string low = MakeToneWave(740, 260);
    constexpr size_t kHeader = 44;
    std::string wav = high + low.substr(kHeader);
    auto put32 = [&wav](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            wav[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put32(4, static_cast<uint32_t>(wav.size() - 8));
    put32(40, static_cast<uint32_t>(wav.size() - kHeader));
    FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(wav.data(), 1, wav.size(), f) != wav.size()) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        if (f)
            std::fclose(f);
        return 1;
    }
    return std::fclose(f) == 0 ? 0 : 1;
}
