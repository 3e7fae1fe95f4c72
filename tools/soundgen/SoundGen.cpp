// Writes the deal sound, a short two-note chime, as a 16-bit mono PCM WAV
// file: soundgen <path>.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// One rate serves both the note lengths and the header fields, so pitch and duration stay right if
// it changes.
constexpr int kRate = 22050;

void PutU32(std::string& out, uint32_t v)
{
    // Lowest byte first, as WAV needs on any host: 22050 (0x5622) goes out as 22 56 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}

void PutU16(std::string& out, uint16_t v)
{
    out.push_back(char(v & 0xFF));
    out.push_back(char(v >> 8));
}

// A note that fades out, so it ends without a click.
void AddNote(std::vector<int16_t>& samples, double frequency, double seconds)
{
    // The fraction is dropped: 0.25 s gives int(5512.5) = 5512 samples.
    const int n = int(seconds * kRate);
    const double pi = std::acos(-1.0);
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / kRate;
        // Rises from 0 to 1 over the first 5 ms, about 110 samples, so the note starts without a
        // click.
        const double attack = std::min(1.0, i / (0.005 * kRate));
        // The decay depends on t / seconds, so a note of any length ends near exp(-6), about
        // 0.0025 of its peak.
        const double envelope = attack * std::exp(-6.0 * t / seconds);
        samples.push_back(int16_t(12000 * envelope * std::sin(2 * pi * frequency * t)));
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: soundgen <file.wav>\n");
        return 2;
    }
    std::vector<int16_t> samples;
    AddNote(samples, 1046.5, 0.12);
    AddNote(samples, 1568.0, 0.25);
    const uint32_t bytes = uint32_t(samples.size() * sizeof(int16_t));
    std::string wav = "RIFF";
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the fmt chunk and 8 for the
    // data header make 36.
    PutU32(wav, 36 + bytes);
    wav += "WAVEfmt ";
    PutU32(wav, 16);
    PutU16(wav, 1); // PCM
    PutU16(wav, 1); // mono
    PutU32(wav, kRate);
    // Bytes per second, then bytes per sample frame: one channel of 2 bytes.
    PutU32(wav, kRate * 2);
    PutU16(wav, 2);
    PutU16(wav, 16);
    wav += "data";
    PutU32(wav, bytes);
    for (int16_t s : samples)
        PutU16(wav, uint16_t(s));
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f || std::fwrite(wav.data(), 1, wav.size(), f) != wav.size()) {
        std::fprintf(stderr, "soundgen: cannot write %s\n", argv[1]);
        if (f)
            std::fclose(f);
        return 1;
    }
    // Buffered bytes may reach the disk only here, so a failed close counts as a failed write.
    return std::fclose(f) == 0 ? 0 : 1;
}
