#include <cstdlib>

#include "formula/FunctionSupport.h"

FunctionCachePool::~FunctionCachePool()
{
    for (void* buffer : free_)
        std::free(buffer);
}

void* FunctionCachePool::Alloc()
{
    if (!free_.empty()) {
        void* buffer = free_.back();
        free_.pop_back();
        return buffer;
    }
    return std::malloc(size_);
}

void FunctionCachePool::Free(void* buffer)
{
    if (buffer)
        free_.push_back(buffer);
}

// Room for the largest window record: header, ring position, 1024 values and
// the running figures.
FunctionCachePool& WindowCachePool()
{
    static FunctionCachePool pool(sizeof(FunctionCacheHeader) + 16 + 1024 * sizeof(double) + 32);
    return pool;
}

FunctionCachePool& StateCachePool()
{
    static FunctionCachePool pool(sizeof(FunctionCacheHeader) + 48);
    return pool;
}

// Lists and pools are both process-wide; at exit the pool may already be
// gone, so the last records go straight back to the heap.
FunctionCacheList::~FunctionCacheList()
{
    while (head_) {
        FunctionCacheHeader* next = head_->next;
        std::free(head_);
        head_ = next;
    }
}

void FunctionCacheList::ReleaseAll()
{
    while (head_) {
        FunctionCacheHeader* next = head_->next;
        pool_().Free(head_);
        head_ = next;
    }
}

void FunctionCacheList::Release(FunctionCacheHeader* record)
{
    for (FunctionCacheHeader** slot = &head_; *slot; slot = &(*slot)->next) {
        if (*slot == record) {
            *slot = record->next;
            pool_().Free(record);
            return;
        }
    }
}

FunctionCacheHeader* FunctionCacheList::FindHeader(const CKtIndexCalcContext* ctx, const void* key)
{
    if (head_ && head_->passSerial != ctx->passSerial)
        ReleaseAll();
    for (FunctionCacheHeader* record = head_; record; record = record->next) {
        if (record->key != key)
            continue;
        if (ctx->barIndex == record->lastBar + 1)
            return record;
        Release(record);
        return nullptr;
    }
    return nullptr;
}

FunctionCacheHeader* FunctionCacheList::TakeHeader(const CKtIndexCalcContext* ctx, const void* key, size_t size)
{
    if (ctx->barIndex + 1 >= ctx->barCount || size > pool_().Size())
        return nullptr;
    auto* record = static_cast<FunctionCacheHeader*>(pool_().Alloc());
    if (!record)
        return nullptr;
    std::memset(record, 0, size);
    record->passSerial = ctx->passSerial;
    record->key = key;
    record->lastBar = ctx->barIndex;
    FunctionCacheHeader** slot = &head_;
    while (*slot)
        slot = &(*slot)->next;
    *slot = record;
    return record;
}

void FunctionCacheList::Stepped(FunctionCacheHeader* record, const CKtIndexCalcContext* ctx)
{
    record->lastBar = ctx->barIndex;
    if (ctx->barIndex + 1 >= ctx->barCount)
        Release(record);
}

double FunctionNotBuilt(const CKtIndexCalcContext*, CKtIndexFunctionParam*) { return 0; }
