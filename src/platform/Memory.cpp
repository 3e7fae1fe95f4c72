#include "platform/Memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <mutex>

namespace {

size_t PageSize()
{
    static const size_t size = size_t(sysconf(_SC_PAGESIZE));
    return size;
}

uintptr_t RoundUp(uintptr_t n, size_t unit) { return (n + unit - 1) / unit * unit; }

// mmap needs the length again to release; Windows callers pass 0 there, so
// the reservations are remembered by their base address.
std::mutex reservationsLock;
std::map<uintptr_t, size_t>& Reservations()
{
    static std::map<uintptr_t, size_t> reservations;
    return reservations;
}

bool ToProt(uint32_t protect, int& prot)
{
    switch (protect) {
    case PAGE_NOACCESS: prot = PROT_NONE; return true;
    case PAGE_READONLY: prot = PROT_READ; return true;
    case PAGE_READWRITE: prot = PROT_READ | PROT_WRITE; return true;
    default: return false;
    }
}

// Rounds [address, address + size) out to whole pages; false on overflow.
bool PageSpan(void* address, size_t size, uintptr_t& begin, size_t& length)
{
    const size_t page = PageSize();
    const uintptr_t start = reinterpret_cast<uintptr_t>(address);
    if (size == 0 || start + size < start || start + size > UINTPTR_MAX - page)
        return false;
    begin = start & ~(page - 1);
    length = ((start + size + page - 1) & ~(page - 1)) - begin;
    return true;
}

// True when [begin, begin + length) lies inside one reservation.
bool IsReserved(uintptr_t begin, size_t length)
{
    std::lock_guard<std::mutex> hold(reservationsLock);
    auto& all = Reservations();
    auto it = all.upper_bound(begin);
    if (it == all.begin())
        return false;
    --it;
    return begin + length <= it->first + it->second;
}

}  // namespace

void GetSystemInfo(SYSTEM_INFO* info)
{
    if (info == nullptr)
        return;
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    *info = SYSTEM_INFO{};
    info->dwPageSize = uint32_t(PageSize());
    info->dwAllocationGranularity = uint32_t(PageSize());
    info->dwNumberOfProcessors = processors > 0 ? uint32_t(processors) : 1;
}

void* VirtualAlloc(void* address, size_t size, uint32_t allocationType, uint32_t protect)
{
    int prot = 0;
    uintptr_t begin = 0;
    size_t length = 0;
    if (!ToProt(protect, prot) || !PageSpan(address, size, begin, length))
        return nullptr;
    const bool reserve = (allocationType & MEM_RESERVE) != 0 || address == nullptr;
    const bool commit = (allocationType & MEM_COMMIT) != 0;
    if (!reserve && !commit)
        return nullptr;

    if (reserve) {
        // Fixed placement of a new range is not offered: the system chooses.
        if (address != nullptr)
            return nullptr;
        const int flags = MAP_PRIVATE | MAP_ANONYMOUS | (commit ? 0 : MAP_NORESERVE);
        void* p = mmap(nullptr, length, commit ? prot : PROT_NONE, flags, -1, 0);
        if (p == MAP_FAILED)
            return nullptr;
        std::lock_guard<std::mutex> hold(reservationsLock);
        Reservations()[reinterpret_cast<uintptr_t>(p)] = length;
        return p;
    }

    if (!IsReserved(begin, length) || mprotect(reinterpret_cast<void*>(begin), length, prot) != 0)
        return nullptr;
    return reinterpret_cast<void*>(begin);
}

int VirtualFree(void* address, size_t size, uint32_t freeType)
{
    if (address == nullptr)
        return 0;
    if (freeType == MEM_RELEASE) {
        if (size != 0)
            return 0;
        size_t length = 0;
        {
            std::lock_guard<std::mutex> hold(reservationsLock);
            auto it = Reservations().find(reinterpret_cast<uintptr_t>(address));
            if (it == Reservations().end())
                return 0;
            length = it->second;
            Reservations().erase(it);
        }
        return munmap(address, length) == 0;
    }
    if (freeType == MEM_DECOMMIT) {
        uintptr_t begin = 0;
        size_t length = 0;
        if (!PageSpan(address, size, begin, length) || !IsReserved(begin, length))
            return 0;
        void* p = reinterpret_cast<void*>(begin);
        // Dropped pages read as zero when they are committed again.
        return madvise(p, length, MADV_DONTNEED) == 0 && mprotect(p, length, PROT_NONE) == 0;
    }
    return 0;
}

void SetProgramHeapBounds()
{
    // Blocks from 128 KiB up (window images, per-market arrays) get pages of
    // their own, given back when freed. Left to itself the C library raises
    // this bound after the first such block is freed and puts later window
    // images in the heap, whose freed middle stays resident; calloc there also
    // clears, so touches, the whole of a per-market array sized for capacity.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

size_t HugePageSize()
{
    static const size_t size = [] {
        size_t bytes = 0;
        if (FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", "r")) {
            if (std::fscanf(f, "%zu", &bytes) != 1)
                bytes = 0;
            std::fclose(f);
        }
        // A huge page is a whole number of pages.
        return bytes >= PageSize() && bytes % PageSize() == 0 ? bytes : 0;
    }();
    return size;
}

void* MapHugePages(size_t bytes)
{
    const size_t huge = HugePageSize();
    if (huge == 0 || bytes == 0)
        return nullptr;
    // A range one huge page longer than asked, cut to start on a huge page's
    // boundary, and advised before its first touch.
    const size_t length = RoundUp(bytes, huge);
    void* area = mmap(nullptr, length + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(area);
    const uintptr_t aligned = RoundUp(start, huge);
    if (aligned > start)
        munmap(area, aligned - start);
    if (const size_t tail = start + length + huge - (aligned + length))
        munmap(reinterpret_cast<void*>(aligned + length), tail);
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void UnmapHugePages(void* area, size_t bytes)
{
    if (area != nullptr)
        munmap(area, RoundUp(bytes, HugePageSize()));
}

void* ResizeHugePages(void* area, size_t bytes, size_t newBytes)
{
    const size_t huge = HugePageSize();
    if (area == nullptr || huge == 0 || newBytes == 0)
        return nullptr;
    const size_t from = RoundUp(bytes, huge), to = RoundUp(newBytes, huge);
    if (to == from)
        return area;
    if (mremap(area, from, to, 0) != MAP_FAILED)
        return area;
    // A move lets the system choose a place off the boundary, where every
    // huge page would be split: the pages go to a fresh aligned range.
    void* target = MapHugePages(to);
    if (target == nullptr)
        return nullptr;
    void* moved = mremap(area, from, to, MREMAP_MAYMOVE | MREMAP_FIXED, target);
    if (moved == MAP_FAILED) {
        UnmapHugePages(target, to);
        return nullptr;
    }
    return moved;
}

size_t HeapBlockSize(const void* block)
{
    return block != nullptr ? malloc_usable_size(const_cast<void*>(block)) : 0;
}
