#include "foundation/EMem.h"
#include "foundation/EMemLimit.h"

#include "platform/Memory.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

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

bool Refused(size_t n)
{
    const size_t limit = refuseFrom.load(std::memory_order_relaxed);
    return limit != 0 && n >= limit;
}

// Blocks in huge pages are areas of their own, not the heap's: the heap
// writes its header on the first page before advice can be given, that page
// kept the first huge page from forming, and forming it afterwards stopped
// every processor. Their bases, on a huge-page boundary, with their lengths.
std::mutex hugeLock;
std::map<uintptr_t, size_t>& HugeBlocks()
{
    static std::map<uintptr_t, size_t> blocks;
    return blocks;
}

// The length of the area of the block at base, or 0 for a heap block.
size_t HugeLength(const unsigned char* base)
{
    const size_t huge = HugePageSize();
    if (huge == 0 || reinterpret_cast<uintptr_t>(base) % huge != 0)
        return 0;
    std::lock_guard<std::mutex> hold(hugeLock);
    const auto it = HugeBlocks().find(reinterpret_cast<uintptr_t>(base));
    return it == HugeBlocks().end() ? 0 : it->second;
}

size_t HugeLengthFor(size_t n)
{
    const size_t huge = HugePageSize();
    return (n + kOverhead + huge - 1) / huge * huge;
}

// Resizes the area of a block in huge pages to hold n bytes; the guard
// follows them.
void* ResizeHugeBlock(unsigned char* base, size_t length, size_t n)
{
    const size_t to = HugeLengthFor(n);
    auto* moved = static_cast<unsigned char*>(ResizeHugePages(base, length, to));
    if (moved == nullptr)
        return nullptr;
    {
        std::lock_guard<std::mutex> hold(hugeLock);
        HugeBlocks().erase(reinterpret_cast<uintptr_t>(base));
        HugeBlocks()[reinterpret_cast<uintptr_t>(moved)] = to;
    }
    std::memcpy(moved + kHead + n, "$$$$", kGuard);
    return moved + kHead;
}

}  // namespace

void* EMemAlloc(size_t n)
{
    if (n > kMaxBlock)
        return nullptr;
    if (Refused(n))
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
    if (Refused(n))
        return nullptr;
    if (const size_t length = HugeLength(BaseOf(p)))
        return ResizeHugeBlock(BaseOf(p), length, n);
    auto* base = static_cast<unsigned char*>(std::realloc(BaseOf(p), n + kOverhead));
    if (base == nullptr)
        return nullptr;
    std::memcpy(base + kHead + n, "$$$$", kGuard);
    return base + kHead;
}

void* EMemResizeInHugePages(void* p, size_t& n)
{
    const size_t huge = HugePageSize();
    if (huge == 0 || n > kMaxBlock || HugeLengthFor(n) - kOverhead > kMaxBlock)
        return EMemResize(p, n);
    if (Refused(n))
        return nullptr;
    const size_t usable = HugeLengthFor(n) - kOverhead;
    if (p != nullptr) {
        if (const size_t length = HugeLength(BaseOf(p))) {
            void* block = ResizeHugeBlock(BaseOf(p), length, usable);
            if (block != nullptr)
                n = usable;
            return block;
        }
    }
    // A heap block is copied into an area advised before its first touch,
    // which the system then fills 2 MiB per fault.
    auto* base = static_cast<unsigned char*>(MapHugePages(usable + kOverhead));
    if (base == nullptr)
        return nullptr;
    {
        std::lock_guard<std::mutex> hold(hugeLock);
        HugeBlocks()[reinterpret_cast<uintptr_t>(base)] = usable + kOverhead;
    }
    std::memcpy(base + kHead - kGuard, "$$$$", kGuard);
    std::memcpy(base + kHead + usable, "$$$$", kGuard);
    if (p != nullptr) {
        std::memcpy(base + kHead, p, std::min(EMemSize(p), usable));
        EMemFree(p);
    }
    n = usable;
    return base + kHead;
}

void EMemFree(void* p)
{
    if (p == nullptr)
        return;
    if (const size_t length = HugeLength(BaseOf(p))) {
        {
            std::lock_guard<std::mutex> hold(hugeLock);
            HugeBlocks().erase(reinterpret_cast<uintptr_t>(BaseOf(p)));
        }
        UnmapHugePages(BaseOf(p), length);
        return;
    }
    std::free(BaseOf(p));
}

size_t EMemSize(const void* p)
{
    if (p == nullptr)
        return 0;
    if (const size_t length = HugeLength(BaseOf(p)))
        return length - kOverhead;
    return HeapBlockSize(BaseOf(p)) - kOverhead;
}

void EMemRefuseFrom(size_t n) { refuseFrom.store(n, std::memory_order_relaxed); }
