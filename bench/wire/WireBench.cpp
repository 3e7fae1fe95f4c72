// Decoding speed of quote payloads: the links' LZW decoder beside zlib's
// inflate and libdeflate's (the real-time link's zlib decoder), over the same
// few megabytes of snapshot-like records; and libdeflate over the real-time
// link's own frames.
#include "client/LCompressLite.h"
#include "quote-sim/RealTimeSim.h"
#include "quote-sim/SimLzw.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kPayload = 16000;  // plain bytes per frame, below the 16,384 decode buffer
constexpr int kPayloads = 256;   // about 4 MB in all

// Records shaped like quote snapshots: code, prices near each other, volumes.
std::vector<std::string> PlainPayloads()
{
    // The fixed seed yields the same records on each run, so results can be compared between runs.
    std::mt19937 rng(42);
    std::vector<std::string> out;
    for (int p = 0; p < kPayloads; ++p) {
        std::string s;
        // Appends whole 64-byte records while one still fits: 250 of them fill the 16,000 bytes
        // exactly.
        while (s.size() + 64 <= kPayload) {
            // Layout: code in bytes 0 to 11, ten 4-byte prices from 12 to 51, the volume from 52
            // to 59, then four zero bytes. Zeroing first keeps the unused bytes defined and equal
            // from record to record, which also affects how well they compress.
            char rec[64] = {};
            std::snprintf(rec, 12, "IF24%02u", static_cast<unsigned>(rng() % 12));
            int32_t price = 350000 + static_cast<int32_t>(rng() % 400);
            for (int k = 0; k < 10; ++k) {
                // Ten levels two apart, from price - 10 at k = 0 to price + 8 at k = 9.
                const int32_t level = price + (k - 5) * 2;
                std::memcpy(rec + 12 + 4 * k, &level, 4);
            }
            const double volume = 100000.0 + rng() % 5000;
            // Copied bytewise, since offset 52 is not a multiple of eight and a double could not
            // be stored there directly.
            std::memcpy(rec + 52, &volume, 8);
            s.append(rec, sizeof(rec));
        }
        out.push_back(s);
    }
    return out;
}

struct Corpus {
    std::vector<std::string> plain;
    std::vector<std::vector<uint8_t>> lzw, zlib;
    size_t plainBytes = 0;
};

const Corpus& GetCorpus()
{
    // Encoded once, on the first call. The benchmarks call this ahead of their loops, so
    // compression is never timed, and they decode the same plain bytes.
    static const Corpus corpus = [] {
        Corpus c;
        c.plain = PlainPayloads();
        for (const std::string& p : c.plain) {
            c.plainBytes += p.size();
            c.lzw.push_back(sim::LzwEncode(p));
            // In and out: compress2 reads it as the room available and replaces it with the length
            // produced, to which the buffer is then cut.
            uLongf size = compressBound(p.size());
            std::vector<uint8_t> z(size);
            compress2(z.data(), &size, reinterpret_cast<const Bytef*>(p.data()), p.size(), Z_DEFAULT_COMPRESSION);
            z.resize(size);
            c.zlib.push_back(z);
        }
        return c;
    }();
    return corpus;
}

size_t TotalSize(const std::vector<std::vector<uint8_t>>& v)
{
    size_t n = 0;
    for (const auto& x : v)
        n += x.size();
    return n;
}

void BM_LzwDecode(benchmark::State& state)
{
    const Corpus& c = GetCorpus();
    auto decoder = std::make_unique<LCompressLite>();
    // Larger than the 16,000 plain bytes of a payload, so a whole frame fits in one call.
    std::vector<uint8_t> out(16384);
    for (auto _ : state) {
        for (const auto& payload : c.lzw) {
            int count = 0;
            if (decoder->Decompress(payload.data(), static_cast<int>(payload.size()), out.data(), 16384, &count) != 0) {
                state.SkipWithError("LZW decoding failed");
                return;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.plainBytes));
    // Compressed size over plain size, so smaller is better: 1,024,000 bytes for the 4,096,000
    // plain ones would give 0.25.
    state.counters["ratio"] = static_cast<double>(TotalSize(c.lzw)) / c.plainBytes;
}

void BM_ZlibInflate(benchmark::State& state)
{
    const Corpus& c = GetCorpus();
    std::vector<uint8_t> out(16384);
    for (auto _ : state) {
        for (const auto& payload : c.zlib) {
            // Set anew for each payload, because uncompress overwrites it with the decoded length;
            // otherwise the next call would take that length for the buffer's capacity.
            uLongf size = out.size();
            if (uncompress(out.data(), &size, payload.data(), payload.size()) != Z_OK) {
                state.SkipWithError("inflate failed");
                return;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.plainBytes));
    state.counters["ratio"] = static_cast<double>(TotalSize(c.zlib)) / c.plainBytes;
}

void BM_LibdeflateZlib(benchmark::State& state)
{
    const Corpus& c = GetCorpus();
    std::vector<uint8_t> out(16384);
    // A C object without a destructor, so the error branch breaks out to reach the free below,
    // where the other benchmarks return. One decompressor serves all payloads, which keeps its
    // allocation out of the timing.
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    for (auto _ : state) {
        for (const auto& payload : c.zlib) {
            size_t used = 0, made = 0;
            // Passing made lets a payload come out shorter than the buffer, 16,000 bytes into
            // 16,384. With a null pointer there, libdeflate would report short output as an error.
            if (libdeflate_zlib_decompress_ex(d, payload.data(), payload.size(), out.data(), out.size(), &used, &made) !=
                LIBDEFLATE_SUCCESS) {
                state.SkipWithError("libdeflate failed");
                break;
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    libdeflate_free_decompressor(d);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.plainBytes));
    state.counters["ratio"] = static_cast<double>(TotalSize(c.zlib)) / c.plainBytes;
}

// The zlib payloads of the real-time link as quote-sim sends them: every
// instrument's pushes, about 8,000 plain bytes a frame, compressed at level 1.
const std::vector<std::vector<uint8_t>>& PushPayloads()
{
    static const std::vector<std::vector<uint8_t>> payloads = [] {
        const sim::SimMarket market;
        const sim::RealTimeSim source(market);
        std::vector<std::vector<uint8_t>> out;
        std::string records;
        // Turns the gathered records into one frame and empties the buffer for the next.
        auto pack = [&] {
            uLongf size = compressBound(records.size());
            std::vector<uint8_t> z(size);
            compress2(z.data(), &size, reinterpret_cast<const Bytef*>(records.data()), records.size(), Z_BEST_SPEED);
            z.resize(size);
            out.push_back(z);
            records.clear();
        };
        for (int step = 1; step <= 4; ++step)
            for (size_t m = 0; m < market.Markets().size(); ++m)
                for (size_t i = 0; i < market.Markets()[m].instruments.size(); ++i) {
                    const std::string one = source.InstrumentPushes(static_cast<int>(m), static_cast<int>(i), step);
                    // Packs before appending, so one instrument's pushes for a step are never
                    // split between frames. With 7,900 bytes held and 200 more to come, the 7,900
                    // go out and the 200 start the next frame.
                    if (records.size() + one.size() > 8000)
                        pack();
                    records += one;
                }
        // The last frame, which no further record would push out.
        pack();
        return out;
    }();
    return payloads;
}

void BM_LibdeflatePushFrames(benchmark::State& state)
{
    const auto& payloads = PushPayloads();
    // Well above 8,000, since a frame is not cut when a single instrument's pushes are longer than
    // that.
    std::vector<uint8_t> out(65536);
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    size_t plain = 0;
    for (auto _ : state) {
        // Restarted on each pass, so that after the loop it holds the bytes of one pass. The total
        // below multiplies by the iterations; a running sum would count them twice over.
        plain = 0;
        for (const auto& payload : payloads) {
            size_t used = 0, made = 0;
            if (libdeflate_zlib_decompress_ex(d, payload.data(), payload.size(), out.data(), out.size(), &used, &made) !=
                LIBDEFLATE_SUCCESS) {
                state.SkipWithError("libdeflate failed");
                break;
            }
            plain += made;
            benchmark::DoNotOptimize(out.data());
        }
    }
    libdeflate_free_decompressor(d);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * plain));
    state.counters["frames"] = static_cast<double>(payloads.size());
}

} // namespace

// One iteration decodes the whole set of payloads, so the milliseconds are per pass, and the byte
// rate is the figure to compare between decoders.
BENCHMARK(BM_LzwDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibdeflateZlib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibdeflatePushFrames)->Unit(benchmark::kMillisecond);
