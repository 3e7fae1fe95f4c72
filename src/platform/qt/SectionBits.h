// The memory of a DIB section's bits.
#pragma once

#include <cstddef>

// Bytes for a section, zeroed or not; a large section lies on 2 MB pages
// where the system grants them. A chart walks its bitmap a row at a time,
// every row on a 4 KB page of its own, and with small pages nearly every
// pixel of a steep line misses the processor's address translations.
void* AllocateSectionBits(std::size_t bytes);
void FreeSectionBits(void* bits, std::size_t bytes);

template <class T> struct SectionAllocator {
    using value_type = T;
    SectionAllocator() = default;
    template <class U> SectionAllocator(const SectionAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(AllocateSectionBits(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) { FreeSectionBits(p, n * sizeof(T)); }
    template <class U> bool operator==(const SectionAllocator<U>&) const { return true; }
};
