#include "foundation/EMem.h"
#include "foundation/EMemLimit.h"

#include "platform/Memory.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The caller's bytes start after a 16-byte head so that they keep the heap's
// alignment for doubles and pointers; the leading guard is the head's last
// four bytes, the trailing guard follows the caller's bytes.
constexpr size_t kHead = 16;
constexpr size_t kGuard = 4;
constexpr size_t kOverhead = kHead + kGuard;
constexpr size_t kMaxBlock = INT32_MAX - kOverhead;

unsigned char* BaseOf(const void* p)
{
    return const_cast<unsigned char*>(static_cast<const unsigned char*>(p)) - kHead;
}

std::atomic<size_t> refuseFrom{0};

}  // namespace

void* EMemAlloc(size_t n)
{
    if (n > kMaxBlock)
        return nullptr;
    if (size_t limit = refuseFrom.load(std::memory_order_relaxed); limit != 0 && n >= limit)
        return nullptr;
    auto* base = static_cast<unsigned char*>(std::calloc(1, n + kOverhead));
    if (base == nullptr)
        return nullptr;
    std::memcpy(base + kHead - kGuard, "$$$$", kGuard);
    std::memcpy(base + kHead + n, "$$$$", kGuard);
    return base + kHead;
}

void* EMemResize(void* p, size_t n)
{
    if (p == nullptr)
        return EMemAlloc(n);
    if (n > kMaxBlock)
        return nullptr;
    if (size_t limit = refuseFrom.load(std::memory_order_relaxed); limit != 0 && n >= limit)
        return nullptr;
    auto* base = static_cast<unsigned char*>(std::realloc(BaseOf(p), n + kOverhead));
    if (base == nullptr)
        return nullptr;
    std::memcpy(base + kHead + n, "$$$$", kGuard);
    return base + kHead;
}

void* EMemResizeInHugePages(void* p, size_t& n)
{
    const size_t huge = HugePageSize();
    if (huge == 0 || n > kMaxBlock)
        return EMemResize(p, n);
    size_t mapping = (n + kOverhead + huge - 1) / huge * huge;
    if (HeapRequestForMapping(mapping) < n + kOverhead)
        mapping += huge;
    const size_t usable = HeapRequestForMapping(mapping) - kOverhead;
    if (usable > kMaxBlock)
        return EMemResize(p, n);
    void* block = nullptr;
    const size_t was = EMemSize(p);
    if (was >= HeapRequestForMapping(huge) - kOverhead) {
        // Grows where its pages are, huge ones moved whole.
        block = EMemResize(p, usable);
        if (block == nullptr)
            return nullptr;
    } else {
        // All a smaller block holds is on small pages, which would keep the
        // first huge page from forming: copied instead, after the fresh block
        // has its huge pages.
        block = EMemAlloc(usable);
        if (block == nullptr)
            return nullptr;
        UseHugePages(BaseOf(block), usable + kOverhead);
        if (p != nullptr) {
            std::memcpy(block, p, was);
            EMemFree(p);
        }
    }
    n = usable;
    return block;
}

void EMemFree(void* p)
{
    if (p != nullptr)
        std::free(BaseOf(p));
}

size_t EMemSize(const void* p)
{
    return p != nullptr ? HeapBlockSize(BaseOf(p)) - kOverhead : 0;
}

void EMemRefuseFrom(size_t n) { refuseFrom.store(n, std::memory_order_relaxed); }
