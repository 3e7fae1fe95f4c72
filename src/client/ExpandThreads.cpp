#include "client/ExpandThreads.h"

#include <libdeflate.h>

#include <cstring>
#include <new>

PayloadExpander::PayloadExpander() : lzw_(new (std::nothrow) LCompressLite), zlib_(libdeflate_alloc_decompressor()) {}

PayloadExpander::~PayloadExpander() { libdeflate_free_decompressor(zlib_); }

bool PayloadExpander::TryLzw(const uint8_t* data, int length, uint8_t* output, int room, int& size)
{
    return lzw_ && lzw_->Decompress(data, length, output, room, &size) == LCompressLite::kOk;
}

bool PayloadExpander::TryZlib(const uint8_t* data, int length, uint8_t* output, int room, int& size)
{
    if (!zlib_ || length < 0)
        return false;
    // Bytes after the stream's end are left alone, as an inflate to its end leaves them.
    size_t used = 0, made = 0;
    if (libdeflate_zlib_decompress_ex(zlib_, data, size_t(length), output, size_t(room), &used, &made) !=
        LIBDEFLATE_SUCCESS)
        return false;
    size = static_cast<int>(made);
    return true;
}

int PayloadExpander::Expand(int choice, const uint8_t* data, int length, uint8_t* output, int room, int& size)
{
    if (FirstTried(choice) == DECODER_ZLIB) {
        if (TryZlib(data, length, output, room, size))
            return DECODER_ZLIB;
        return TryLzw(data, length, output, room, size) ? DECODER_LZW : DECODER_UNDECIDED;
    }
    if (TryLzw(data, length, output, room, size))
        return DECODER_LZW;
    return TryZlib(data, length, output, room, size) ? DECODER_ZLIB : DECODER_UNDECIDED;
}

namespace {

// Waits until ready() holds; it may turn true only with a change of word,
// which is then notified. The other side
// usually answers within the time one payload takes to expand, far sooner
// than a sleeping thread is woken again: spin that long before sleeping.
template <class Ready> void Await(const std::atomic<uint32_t>& word, Ready ready)
{
    for (int spin = 0; spin < 2048; ++spin) {
        if (ready())
            return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    for (;;) {
        const uint32_t seen = word.load(std::memory_order_acquire);
        if (ready())
            return;
        word.wait(seen, std::memory_order_acquire);
    }
}

} // namespace

ExpandThreads::ExpandThreads(int threads) : jobs_(new Job[kSlots])
{
    threads_.reserve(static_cast<size_t>(threads));
    try {
        for (int t = 0; t < threads; ++t)
            threads_.emplace_back(&ExpandThreads::Run, this);
    } catch (...) {
        Stop();
        throw;
    }
}

ExpandThreads::~ExpandThreads() { Stop(); }

void ExpandThreads::Stop()
{
    stopping_.store(true);
    // A sleeping thread wakes only when the count it sleeps on changes.
    submitted_.fetch_add(1);
    submitted_.notify_all();
    for (std::thread& t : threads_)
        t.join();
    threads_.clear();
}

void ExpandThreads::Run()
{
    PayloadExpander expander;
    for (;;) {
        uint32_t seq = 0;
        bool stop = false;
        // Taken is read before submitted, so that seq is a job submitted by
        // then; the flag after submitted, so that a thread woken by Stop's
        // change sees it.
        Await(submitted_, [&] {
            seq = taken_.load();
            const uint32_t submitted = submitted_.load();
            stop = stopping_.load();
            return stop || static_cast<int32_t>(submitted - seq) > 0;
        });
        if (stop)
            return;
        if (!taken_.compare_exchange_weak(seq, seq + 1))
            continue;
        Job& job = jobs_[seq % kSlots];
        Expand(job, expander);
        job.done.store(seq + 1, std::memory_order_release);
        job.done.notify_one();
    }
}

void ExpandThreads::Expand(Job& job, PayloadExpander& expander)
{
    job.decoder = expander.Expand(job.guess, job.input, job.length, job.output, sizeof job.output, job.size);
}

void ExpandThreads::Submit(const FrameHeader& header, const uint8_t* payload, int choice)
{
    const uint32_t seq = submitted_.load(std::memory_order_relaxed);
    Job& job = jobs_[seq % kSlots];
    job.header = header;
    job.guess = choice;
    job.length = header.length;
    std::memcpy(job.input, payload, header.length);
    submitted_.store(seq + 1, std::memory_order_release);
    submitted_.notify_one();
}

ExpandThreads::Job& ExpandThreads::Oldest(PayloadExpander& own)
{
    Job& job = jobs_[released_ % kSlots];
    const uint32_t want = released_ + 1;
    // Rather than wait for the threads (busy, or not given a processor),
    // expand the oldest job none has taken: this one first, if none has.
    while (job.done.load(std::memory_order_acquire) != want) {
        uint32_t next = taken_.load();
        if (next == submitted_.load(std::memory_order_relaxed)) {
            Await(job.done, [&] { return job.done.load(std::memory_order_acquire) == want; });
            break;
        }
        if (taken_.compare_exchange_strong(next, next + 1)) {
            Job& other = jobs_[next % kSlots];
            Expand(other, own);
            other.done.store(next + 1, std::memory_order_release);
        }
    }
    return job;
}

void ExpandThreads::Release() { ++released_; }

void ExpandThreads::Drop()
{
    const uint32_t submitted = submitted_.load(std::memory_order_relaxed);
    // The jobs no thread has taken are taken here, never to be expanded.
    uint32_t taken = taken_.load();
    while (taken != submitted && !taken_.compare_exchange_weak(taken, submitted)) {
    }
    for (; released_ != taken; ++released_) {
        const Job& job = jobs_[released_ % kSlots];
        const uint32_t want = released_ + 1;
        Await(job.done, [&] { return job.done.load(std::memory_order_acquire) == want; });
    }
    released_ = submitted;
}
