// Whole pages from the operating system, the system's page size and
// processor count, and the heap's size of a block.
#pragma once

#include <cstddef>
#include <cstdint>

// VirtualAlloc allocation types and VirtualFree free types.
constexpr uint32_t MEM_COMMIT = 0x00001000;
constexpr uint32_t MEM_RESERVE = 0x00002000;
constexpr uint32_t MEM_DECOMMIT = 0x00004000;
constexpr uint32_t MEM_RELEASE = 0x00008000;
constexpr uint32_t MEM_TOP_DOWN = 0x00100000;  // accepted; placement is left to the system

// Page protections.
constexpr uint32_t PAGE_NOACCESS = 0x01;
constexpr uint32_t PAGE_READONLY = 0x02;
constexpr uint32_t PAGE_READWRITE = 0x04;

// The parts of the system's description that the program reads.
struct SYSTEM_INFO {
    uint32_t dwPageSize;
    uint32_t dwNumberOfProcessors;  // processors online, at least 1
    uint32_t dwAllocationGranularity;  // reservations start on this boundary
};

void GetSystemInfo(SYSTEM_INFO* info);

// MEM_RESERVE (with or without MEM_COMMIT) and a null address reserves a new
// range of whole pages; MEM_COMMIT alone on a null address does both;
// MEM_COMMIT inside a reserved range makes those pages usable. Committed
// pages read as zero the first time. Null on failure.
void* VirtualAlloc(void* address, size_t size, uint32_t allocationType, uint32_t protect);
// MEM_DECOMMIT gives the pages of [address, address + size) back, keeping the
// range reserved; MEM_RELEASE (size 0) frees a whole range that VirtualAlloc
// reserved. Non-zero on success.
int VirtualFree(void* address, size_t size, uint32_t freeType);

// Sets the heap's bounds the program runs under; PlatformInit calls it, and
// a bench that measures the heap's work without the application calls it too.
void SetProgramHeapBounds();

// The system's huge page (2 MiB on x86-64), or 0 where there is none.
size_t HugePageSize();
// A zeroed area of at least bytes of its own, on a huge-page boundary and
// advised to be backed by huge pages; null where the system has none or
// refuses. UnmapHugePages with the same bytes gives it back.
void* MapHugePages(size_t bytes);
void UnmapHugePages(void* area, size_t bytes);
// Resizes an area of MapHugePages from bytes to newBytes where its pages
// are: in place when the range after it is free, else moved whole to a fresh
// huge-page boundary, so that its huge pages stay huge; nothing is copied.
// Null, the area unchanged, when the system refuses.
void* ResizeHugePages(void* area, size_t bytes, size_t newBytes);

// The usable size of a block from the C heap (malloc/calloc), which may
// exceed the size asked for.
size_t HeapBlockSize(const void* block);
