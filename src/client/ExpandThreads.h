// Expansion of the real-time link's compressed payloads: the two decoders
// in the order the link tries them, and the threads that expand a burst's
// payloads while the link's own thread dispatches the ones before them.
#pragma once

#include "client/LCompressLite.h"
#include "client/WireProtocol.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

struct libdeflate_decompressor;

// Which decoder expanded the last compressed payload; shared by all links.
enum DecompressorChoice : int { DECODER_UNDECIDED = 0, DECODER_LZW = 1, DECODER_ZLIB = 2 };

// The decoder a choice tries first.
constexpr int FirstTried(int choice) { return choice == DECODER_ZLIB ? DECODER_ZLIB : DECODER_LZW; }

// Both decoders with their state; one per thread that expands.
class PayloadExpander {
public:
    PayloadExpander();
    ~PayloadExpander();
    PayloadExpander(const PayloadExpander&) = delete;
    PayloadExpander& operator=(const PayloadExpander&) = delete;

    // Tries the decoder the choice names first, then the other: the one that
    // expanded the payload (its bytes in output, their count in size), or
    // DECODER_UNDECIDED when neither could. A zlib payload is one whole
    // stream; bytes after its end are left alone.
    int Expand(int choice, const uint8_t* data, int length, uint8_t* output, int room, int& size);

private:
    bool TryLzw(const uint8_t* data, int length, uint8_t* output, int room, int& size);
    bool TryZlib(const uint8_t* data, int length, uint8_t* output, int room, int& size);

    std::unique_ptr<LCompressLite> lzw_;
    libdeflate_decompressor* zlib_ = nullptr;
};

// A ring of payloads handed to threads that expand them: each thread takes
// the oldest job nobody has taken. The link's thread submits them and takes
// them back in the same order; a job belongs to the thread that took it from
// then until it is expanded, and to the link's thread from then until
// Release. Nothing is allocated after the constructor.
class ExpandThreads {
public:
    static constexpr int kSlots = 8;

    struct Job {
        FrameHeader header{};
        // The choice when submitted: the thread tries its decoders in its order.
        int guess = DECODER_UNDECIDED;
        int length = 0;
        // What PayloadExpander::Expand returned, and the bytes it made.
        int decoder = DECODER_UNDECIDED;
        int size = 0;
        uint8_t input[kMaxFramePayload];
        uint8_t output[kDecodeBufferSize];
        // The job's sequence number + 1 once expanded.
        std::atomic<uint32_t> done{0};
    };

    // Starts the threads; throws what std::thread throws when one cannot start.
    explicit ExpandThreads(int threads);
    // Stops and joins the threads; jobs still pending are dropped.
    ~ExpandThreads();
    ExpandThreads(const ExpandThreads&) = delete;
    ExpandThreads& operator=(const ExpandThreads&) = delete;

    int Pending() const { return static_cast<int>(submitted_.load(std::memory_order_relaxed) - released_); }
    bool Full() const { return Pending() == kSlots; }
    // Copies a payload of header.length bytes into the next job; needs a free slot.
    void Submit(const FrameHeader& header, const uint8_t* payload, int choice);
    // The oldest pending job, once expanded; meanwhile own expands the
    // jobs no thread has taken yet.
    Job& Oldest(PayloadExpander& own);
    // Frees the oldest job's slot.
    void Release();
    // Frees every pending job's slot once no thread works on it.
    void Drop();

private:
    void Run();
    void Stop();
    static void Expand(Job& job, PayloadExpander& expander);

    std::unique_ptr<Job[]> jobs_;
    std::atomic<uint32_t> submitted_{0};
    // Jobs taken by a thread.
    std::atomic<uint32_t> taken_{0};
    // Read and written by the link's thread only.
    uint32_t released_ = 0;
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> threads_;
};
