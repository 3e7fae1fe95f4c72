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
// What to ask the C heap for so that the block gets a mapping of its own of
// exactly `mapping` bytes, a whole number of huge pages; the system puts such
// a mapping on a huge-page boundary.
size_t HeapRequestForMapping(size_t mapping);
// For a fresh heap block of size bytes asked for with HeapRequestForMapping:
// asks the system to back it with huge pages, so that filling it takes one
// fault per huge page in place of one per page. The mapping keeps the advice
// when a resize moves or grows it. Does nothing for a block that is not on a
// huge-page boundary.
void UseHugePages(void* block, size_t size);

// The usable size of a block from the C heap (malloc/calloc), which may
// exceed the size asked for.
size_t HeapBlockSize(const void* block);
