// Hash map for pointer-sized keys and values (window handles to objects).
// Associations come from blocks and are recycled through a free list; the
// table and all blocks are freed whenever the map becomes empty.
#pragma once

#include "foundation/EMem.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

// One allocation of the association store: a link to the next block followed
// by the associations.
struct EMapBlock {
    EMapBlock* next;
    // Associations start here, aligned for any of them.
    void* Data() { return reinterpret_cast<unsigned char*>(this) + kDataOffset; }
    static constexpr size_t kDataOffset = 16;
};

// Allocates a block of count associations of assocSize bytes and links it at
// the head of the chain; null when the heap refuses.
inline EMapBlock* EMapBlockAlloc(EMapBlock*& head, int count, size_t assocSize)
{
    auto* block = static_cast<EMapBlock*>(EMemAlloc(EMapBlock::kDataOffset + size_t(count) * assocSize));
    if (block != nullptr) {
        block->next = head;
        head = block;
    }
    return block;
}

inline void EMapBlockFreeChain(EMapBlock* block)
{
    while (block != nullptr) {
        EMapBlock* next = block->next;
        EMemFree(block);
        block = next;
    }
}

template <class T>
void ConstructElements(T* items, int count)
{
    std::memset(static_cast<void*>(items), 0, size_t(count) * sizeof(T));
}

template <class T>
bool CompareElements(const T* a, const T* b)
{
    return *a == *b;
}

template <class K, class V>
class EMap {
    static_assert(std::is_trivially_copyable_v<K> && std::is_trivially_copyable_v<V>);
    static_assert(sizeof(K) <= sizeof(void*) && sizeof(V) <= sizeof(void*), "pointer-sized keys and values");

    struct Assoc {
        Assoc* next;
        unsigned hash;
        K key;
        V value;
    };
    static_assert(alignof(Assoc) <= EMapBlock::kDataOffset);

public:
    explicit EMap(int assocsPerBlock = 10) : blockSize_(assocsPerBlock > 0 ? assocsPerBlock : 10) {}
    ~EMap() { RemoveAll(); }
    EMap(const EMap&) = delete;
    EMap& operator=(const EMap&) = delete;

    // Sets the bucket count (and with allocate, a zeroed table). Buckets are
    // not rehashed, so a map that holds associations keeps its table.
    void InitHashTable(int buckets, bool allocate = true)
    {
        if (count_ > 0 || buckets <= 0)
            return;
        EMemFree(table_);
        table_ = nullptr;
        tableSize_ = buckets;
        if (allocate)
            table_ = static_cast<Assoc**>(EMemAlloc(size_t(buckets) * sizeof(Assoc*)));
    }

    // The value of key, inserting it with value 0 when absent. Throws
    // std::bad_alloc when the heap refuses the table or a block.
    V& operator[](K key)
    {
        unsigned bucket;
        if (Assoc* a = GetAssocAt(key, bucket))
            return a->value;
        if (table_ == nullptr) {
            table_ = static_cast<Assoc**>(EMemAlloc(size_t(tableSize_) * sizeof(Assoc*)));
            if (table_ == nullptr)
                throw std::bad_alloc();
        }
        Assoc* a = NewAssoc();
        a->hash = bucket;
        a->key = key;
        a->next = table_[bucket];
        table_[bucket] = a;
        return a->value;
    }

    int Lookup(K key, V& value) const
    {
        unsigned bucket;
        const Assoc* a = GetAssocAt(key, bucket);
        if (a == nullptr)
            return 0;
        value = a->value;
        return 1;
    }

    int RemoveKey(K key)
    {
        if (table_ == nullptr)
            return 0;
        for (Assoc** link = &table_[HashOf(key)]; *link != nullptr; link = &(*link)->next) {
            if (CompareElements(&(*link)->key, &key)) {
                Assoc* a = *link;
                *link = a->next;
                FreeAssoc(a);
                return 1;
            }
        }
        return 0;
    }

    void RemoveAll()
    {
        EMemFree(table_);
        table_ = nullptr;
        count_ = 0;
        freeList_ = nullptr;
        EMapBlockFreeChain(blocks_);
        blocks_ = nullptr;
    }

    int GetCount() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    int GetHashTableSize() const { return tableSize_; }

private:
    // The bucket follows the key's low 32 bits; the low 4 bits of a handle
    // or pointer carry little, so they are dropped.
    unsigned HashOf(K key) const
    {
        uintptr_t bits;
        if constexpr (std::is_pointer_v<K>)
            bits = reinterpret_cast<uintptr_t>(key);
        else
            bits = static_cast<uintptr_t>(key);
        return (uint32_t(bits) >> 4) % unsigned(tableSize_);
    }

    Assoc* GetAssocAt(K key, unsigned& bucket) const
    {
        bucket = HashOf(key);
        if (table_ == nullptr)
            return nullptr;
        for (Assoc* a = table_[bucket]; a != nullptr; a = a->next)
            if (CompareElements(&a->key, &key))
                return a;
        return nullptr;
    }

    Assoc* NewAssoc()
    {
        if (freeList_ == nullptr) {
            EMapBlock* block = EMapBlockAlloc(blocks_, blockSize_, sizeof(Assoc));
            if (block == nullptr)
                throw std::bad_alloc();
            // Pushed from the last to the first, so the first is handed out first.
            auto* assocs = static_cast<Assoc*>(block->Data());
            for (int i = blockSize_ - 1; i >= 0; --i) {
                assocs[i].next = freeList_;
                freeList_ = &assocs[i];
            }
        }
        Assoc* a = freeList_;
        freeList_ = a->next;
        ++count_;
        ConstructElements(&a->key, 1);
        ConstructElements(&a->value, 1);
        return a;
    }

    void FreeAssoc(Assoc* a)
    {
        a->next = freeList_;
        freeList_ = a;
        if (--count_ == 0)
            RemoveAll();
    }

    Assoc** table_ = nullptr;
    int tableSize_ = 17;
    int count_ = 0;
    Assoc* freeList_ = nullptr;
    EMapBlock* blocks_ = nullptr;
    int blockSize_;
};
