// Fixed-size scratch buffers handed out from blocks of whole pages. Up to two
// lanes serve alternate requests from their own current block; blocks whose
// buffers come back queue up to serve again. Not locked: one thread at a time.
#pragma once

#include "foundation/EArray.h"

#include <cstddef>
#include <cstdint>

// The header of one block, at the end of the block's header area.
struct EBufferPoolBlock {
    int total;
    int freeCount;
    uint32_t freeHead;  // byte distance from this header to the first free buffer; 0 = none
    uint32_t reserved;
    EBufferPoolBlock* queueNext;  // next block with free buffers again
};

class EBufferPool {
public:
    // bufferSize 0: one page less the buffer head when page-aligned, else 4088.
    // lanes 0: processors + 2; at most 2 lanes are kept.
    EBufferPool(int bufferSize, int buffersPerBlock, int lanes, bool pageAligned);
    virtual ~EBufferPool();
    EBufferPool(const EBufferPool&) = delete;
    EBufferPool& operator=(const EBufferPool&) = delete;

    void* Alloc();  // null when no buffer can be had
    void Free(void* buffer);  // null is ignored
    EBufferPoolBlock* AllocBlock();
    void FreeBlock(EBufferPoolBlock* block);
    void FreeAll();

    // Usable bytes of one buffer; -1 when the size asked for cannot be held.
    int BufferSize() const { return bufferSize_; }
    int LaneCount() const { return lanes_; }
    int BlockCount() const { return blocks_.GetSize(); }

    // Every buffer begins with this head; the caller's bytes follow it.
    static constexpr size_t kBufferHead = 8;

private:
    size_t HeaderArea() const;
    uint64_t Stride() const;
    size_t BlockBytes() const;
    EBufferPoolBlock* TakeQueuedBlock();

    int pageSize_ = 0;
    int bufferSize_ = 0;
    int perBlock_ = 0;
    int lanes_ = 0;
    unsigned rotation_ = 0;
    EBufferPoolBlock* queueHead_ = nullptr;
    EBufferPoolBlock* queueTail_ = nullptr;
    EBufferPoolBlock* current_[2] = {nullptr, nullptr};
    EArray<EBufferPoolBlock*> blocks_{16};
};
