// Growable array of plain records or pointers. Items are copied as bytes; no
// constructor or destructor runs for an item, and pointed-to objects are the
// caller's to free.
#pragma once

#include "foundation/EMem.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

template <class T>
class EArray {
    static_assert(std::is_trivially_copyable_v<T>, "EArray holds plain records and pointers only");

public:
    // n items of storage, and n more at the first growth; 128 when n <= 0.
    explicit EArray(int n = 128)
    {
        if (n <= 0)
            n = 128;
        growBy_ = n;
        items_ = Allocate(n);
        capacity_ = items_ != nullptr ? n : 0;
        zeroFrom_ = capacity_; // calloc's
    }
    virtual ~EArray() { EMemFree(items_); }
    EArray(const EArray&) = delete;
    EArray& operator=(const EArray&) = delete;

    // Appends a copy; its index, or -1 (array unchanged) when growing fails.
    int Add(const T& item)
    {
        if (count_ == capacity_) {
            // item may live in the storage that growing frees.
            const T copy = item;
            if (growBy_ > INT_MAX - capacity_ || !Reallocate(capacity_ + growBy_))
                return -1;
            growBy_ = capacity_;
            items_[count_] = copy;
        } else {
            items_[count_] = item;
        }
        if (zeroFrom_ <= count_)
            zeroFrom_ = count_ + 1;
        return count_++;
    }

    // Sets the count, growing the storage when needed; when that fails the
    // count becomes the current capacity. New items of fresh storage are zero.
    int SetSize(int n)
    {
        if (n < 0)
            n = 0;
        if (capacity_ < n && (growBy_ > INT_MAX - n || !Reallocate(n + growBy_)))
            n = capacity_;
        if (zeroFrom_ < n) {
            std::memset(static_cast<void*>(items_ + zeroFrom_), 0, size_t(n - zeroFrom_) * sizeof(T));
            zeroFrom_ = n;
        }
        count_ = n;
        return n;
    }

    void SetAt(int i, const T& item)
    {
        if (i >= 0 && i < count_)
            items_[i] = item;
    }

    // Removes n items from i on; truncates to i items when fewer follow.
    void RemoveAt(int i, int n = 1)
    {
        if (n <= 0 || i < 0 || i >= count_)
            return;
        if (n < count_ - i) {
            std::memmove(static_cast<void*>(items_ + i), items_ + i + n, size_t(count_ - i - n) * sizeof(T));
            count_ -= n;
        } else {
            count_ = i;
        }
    }

    void RemoveLast(int n = 1)
    {
        if (n > 0)
            count_ = n >= count_ ? 0 : count_ - n;
    }

    void RemoveAll() { count_ = 0; }

    // Exchanges the items and storage of two arrays; nothing is copied.
    void Swap(EArray& other)
    {
        std::swap(items_, other.items_);
        std::swap(capacity_, other.capacity_);
        std::swap(count_, other.count_);
        std::swap(growBy_, other.growBy_);
        std::swap(zeroFrom_, other.zeroFrom_);
    }

    // Takes a block of EMemAlloc that holds count items in room for capacity
    // as the storage, and gives the old storage back in block and capacity
    // (its items are no longer the array's). Nothing is copied: the room past
    // the items is cut to the growth step and reads as fresh storage.
    void ExchangeStorage(T*& block, int count, int& capacity)
    {
        int room = capacity;
        if (growBy_ < capacity - count) {
            if (void* cut = EMemResize(block, size_t(count + growBy_) * sizeof(T))) {
                block = static_cast<T*>(cut);
                room = count + growBy_;
            }
        }
        std::swap(items_, block);
        capacity = capacity_;
        capacity_ = room;
        count_ = count;
        zeroFrom_ = count;
    }

    int GetSize() const { return count_; }
    int GetCapacity() const { return capacity_; }
    bool IsEmpty() const { return count_ == 0; }
    T* GetData() { return items_; }
    const T* GetData() const { return items_; }
    // No bounds checks: callers stay inside 0..GetSize()-1; the storage
    // past the items is not theirs to read.
    T GetAt(int i) const { return items_[i]; }
    T GetLast() const { return items_[count_ - 1]; }

protected:
    // Storage of this many bytes or more grows in huge pages: for a list
    // that may grow to megabytes, filled front to back.
    void GrowInHugePagesFrom(size_t bytes) { hugeFrom_ = bytes; }

private:
    // Null when the byte count overflows or the heap refuses.
    static T* Allocate(int n)
    {
        if (size_t(n) > SIZE_MAX / sizeof(T))
            return nullptr;
        return static_cast<T*>(EMemAlloc(size_t(n) * sizeof(T)));
    }

    // Grows where the block's pages are: a large block keeps them, where a
    // copy into a fresh block took a page fault for every page at every step.
    bool Reallocate(int capacity)
    {
        if (size_t(capacity) > SIZE_MAX / sizeof(T))
            return false;
        size_t bytes = size_t(capacity) * sizeof(T);
        void* grown = bytes >= hugeFrom_ ? EMemResizeInHugePages(items_, bytes) : EMemResize(items_, bytes);
        if (grown == nullptr)
            return false;
        items_ = static_cast<T*>(grown);
        capacity_ = bytes / sizeof(T) > size_t(INT_MAX) ? INT_MAX : int(bytes / sizeof(T));
        // What stood past the items reads as fresh storage.
        zeroFrom_ = count_;
        return true;
    }

    T* items_ = nullptr;
    int capacity_ = 0;
    int count_ = 0;
    int growBy_ = 0;
    // Items from here on read as zero when the count first reaches them:
    // storage is cleared then, not when it grows.
    int zeroFrom_ = 0;
    size_t hugeFrom_ = SIZE_MAX;
};
