// The program-wide allocator: zero-filled heap blocks framed by "$$$$" guards
// so that an overrun is visible in a memory dump.
#pragma once

#include <cstddef>

// A zero-filled block of n usable bytes, or null when the heap refuses or n
// is beyond what a 32-bit size can hold.
void* EMemAlloc(size_t n);
// Resizes a block of EMemAlloc to n usable bytes, keeping the bytes both
// sizes hold; the bytes past the old size are not cleared. A large block
// grows or shrinks where its pages are, without a copy. Null when the heap
// refuses, and the block is then unchanged.
void* EMemResize(void* p, size_t n);
// As EMemResize, to at least n usable bytes in whole huge pages; n becomes
// the usable bytes. For a large block filled front to back: the system
// supplies it 2 MiB per fault, not 4 KiB.
void* EMemResizeInHugePages(void* p, size_t& n);
// Returns a block of EMemAlloc to the heap; null is ignored.
void EMemFree(void* p);
// Usable bytes of a block of EMemAlloc; at least the n asked for.
size_t EMemSize(const void* p);

inline void* GuardedAlloc(size_t n) { return EMemAlloc(n); }
inline void GuardedFree(void* p) { EMemFree(p); }
