#include "foundation/EBufferPool.h"

#include "platform/Memory.h"

#include <climits>
#include <cstring>

namespace {

// A buffer's head: where its block header is and which buffer is free next,
// as byte distances, so that the head stays 8 bytes with 64-bit pointers.
struct BufferHead {
    uint32_t ownerDistance;  // from the block header forward to this head
    uint32_t nextFree;       // from the block header to the next free head; 0 = none
};
static_assert(sizeof(BufferHead) == EBufferPool::kBufferHead);

BufferHead* HeadAt(EBufferPoolBlock* block, uint32_t distance)
{
    return reinterpret_cast<BufferHead*>(reinterpret_cast<unsigned char*>(block) + distance);
}

EBufferPoolBlock* OwnerOf(BufferHead* head)
{
    return reinterpret_cast<EBufferPoolBlock*>(reinterpret_cast<unsigned char*>(head) - head->ownerDistance);
}

}  // namespace

EBufferPool::EBufferPool(int bufferSize, int buffersPerBlock, int lanes, bool pageAligned)
    : perBlock_(buffersPerBlock > 0 ? buffersPerBlock : 0)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    pageSize_ = pageAligned ? int(info.dwPageSize) : 0;

    const int64_t head = int64_t(kBufferHead);
    int64_t size = bufferSize;
    if (size == 0)
        size = pageAligned ? pageSize_ - head : 4096 - head;
    else if (pageAligned && size > 0)
        size = pageSize_ * ((size + pageSize_ + head - 1) / pageSize_) - head;
    // A size that cannot be held leaves the pool without blocks.
    bufferSize_ = size > 0 && size <= INT_MAX - head ? int(size) : -1;

    if (lanes <= 0)
        lanes = int(info.dwNumberOfProcessors) + 2;
    if (lanes > 2)
        lanes = 2;
    lanes_ = 0;
    for (int lane = 0; lane < lanes; ++lane) {
        EBufferPoolBlock* block = AllocBlock();
        if (block == nullptr)
            break;
        if (blocks_.Add(block) < 0) {
            FreeBlock(block);
            break;
        }
        current_[lane] = block;
        lanes_ = lane + 1;
    }
}

EBufferPool::~EBufferPool()
{
    FreeAll();
}

// Page alignment gives the header a page of its own, so that every buffer
// (head included) starts on a page boundary.
size_t EBufferPool::HeaderArea() const
{
    return pageSize_ > 0 ? size_t(pageSize_) : sizeof(EBufferPoolBlock);
}

// Buffers follow each other at a multiple of 8 bytes, so that every one
// stays aligned for doubles and pointers whatever its size.
uint64_t EBufferPool::Stride() const
{
    return (uint64_t(bufferSize_) + kBufferHead + 7) & ~uint64_t(7);
}

// 0 when the block cannot be addressed with 32-bit distances.
size_t EBufferPool::BlockBytes() const
{
    if (bufferSize_ < 0)
        return 0;
    const uint64_t bytes = HeaderArea() + Stride() * uint64_t(perBlock_);
    return bytes <= UINT32_MAX ? size_t(bytes) : 0;
}

EBufferPoolBlock* EBufferPool::AllocBlock()
{
    const size_t bytes = BlockBytes();
    if (bytes == 0)
        return nullptr;
    auto* base = static_cast<unsigned char*>(VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (base == nullptr)
        return nullptr;
    auto* block = reinterpret_cast<EBufferPoolBlock*>(base + HeaderArea() - sizeof(EBufferPoolBlock));
    block->total = perBlock_;
    block->freeCount = perBlock_;
    block->freeHead = 0;
    block->queueNext = nullptr;
    // Pushed in address order, so the last buffer is handed out first.
    const uint32_t stride = uint32_t(Stride());
    for (int i = 0; i < perBlock_; ++i) {
        const uint32_t distance = uint32_t(sizeof(EBufferPoolBlock)) + uint32_t(i) * stride;
        BufferHead* h = HeadAt(block, distance);
        h->ownerDistance = distance;
        h->nextFree = block->freeHead;
        block->freeHead = distance;
    }
    return block;
}

void EBufferPool::FreeBlock(EBufferPoolBlock* block)
{
    if (block == nullptr)
        return;
    void* base = reinterpret_cast<unsigned char*>(block) + sizeof(EBufferPoolBlock) - HeaderArea();
    VirtualFree(base, BlockBytes(), MEM_DECOMMIT);
    VirtualFree(base, 0, MEM_RELEASE);
}

void EBufferPool::FreeAll()
{
    for (int i = 0; i < blocks_.GetSize(); ++i)
        FreeBlock(blocks_.GetAt(i));
    blocks_.RemoveAll();
    queueHead_ = queueTail_ = nullptr;
    current_[0] = current_[1] = nullptr;
    lanes_ = 0;
}

EBufferPoolBlock* EBufferPool::TakeQueuedBlock()
{
    EBufferPoolBlock* block = queueHead_;
    if (block != nullptr) {
        queueHead_ = block->queueNext;
        if (queueHead_ == nullptr)
            queueTail_ = nullptr;
        block->queueNext = nullptr;
    }
    return block;
}

void* EBufferPool::Alloc()
{
    for (int tries = lanes_; tries > 0; --tries) {
        const int lane = int(rotation_++ % unsigned(lanes_));
        EBufferPoolBlock* block = current_[lane];
        if (block->freeHead == 0)
            continue;
        BufferHead* h = HeadAt(block, block->freeHead);
        block->freeHead = h->nextFree;
        if (--block->freeCount == 0) {
            EBufferPoolBlock* next = TakeQueuedBlock();
            if (next == nullptr && (next = AllocBlock()) != nullptr && blocks_.Add(next) < 0) {
                FreeBlock(next);
                next = nullptr;
            }
            if (next != nullptr)
                current_[lane] = next;
        }
        return reinterpret_cast<unsigned char*>(h) + kBufferHead;
    }
    return nullptr;
}

void EBufferPool::Free(void* buffer)
{
    if (buffer == nullptr)
        return;
    auto* h = reinterpret_cast<BufferHead*>(static_cast<unsigned char*>(buffer) - kBufferHead);
    EBufferPoolBlock* block = OwnerOf(h);
    // A lane that could not replace its drained block still holds it and
    // serves from it again; queuing it as well could link it in twice.
    const bool isCurrent = block == current_[0] || block == current_[1];
    if (block->freeHead == 0 && !isCurrent) {
        block->queueNext = nullptr;
        if (queueTail_ != nullptr)
            queueTail_->queueNext = block;
        else
            queueHead_ = block;
        queueTail_ = block;
    }
    h->nextFree = block->freeHead;
    block->freeHead = uint32_t(reinterpret_cast<unsigned char*>(h) - reinterpret_cast<unsigned char*>(block));
    ++block->freeCount;
}
