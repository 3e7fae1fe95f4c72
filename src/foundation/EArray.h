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
    }

    // Takes a block of EMemAlloc that holds count items in room for capacity
    // as the storage, and gives the old storage back in block and capacity
    // (its items are no longer the array's). Nothing is copied: the room past
    // the items is cut to the growth step and cleared, as fresh storage is.
    void ExchangeStorage(T*& block, int count, int& capacity)
    {
        int room = capacity;
        if (growBy_ < capacity - count) {
            if (void* cut = EMemResize(block, size_t(count + growBy_) * sizeof(T))) {
                block = static_cast<T*>(cut);
                room = count + growBy_;
            }
        }
        if (room > count)
            std::memset(static_cast<void*>(block + count), 0, size_t(room - count) * sizeof(T));
        std::swap(items_, block);
        capacity = capacity_;
        capacity_ = room;
        count_ = count;
    }

    int GetSize() const { return count_; }
    int GetCapacity() const { return capacity_; }
    bool IsEmpty() const { return count_ == 0; }
    T* GetData() { return items_; }
    const T* GetData() const { return items_; }
    // No bounds checks: callers stay inside 0..GetSize()-1.
    T GetAt(int i) const { return items_[i]; }
    T GetLast() const { return items_[count_ - 1]; }

private:
    // Null when the byte count overflows or the heap refuses.
    static T* Allocate(int n)
    {
        if (size_t(n) > SIZE_MAX / sizeof(T))
            return nullptr;
        return static_cast<T*>(EMemAlloc(size_t(n) * sizeof(T)));
    }

    bool Reallocate(int capacity)
    {
        T* fresh = Allocate(capacity);
        if (fresh == nullptr)
            return false;
        if (count_ > 0)
            std::memcpy(static_cast<void*>(fresh), items_, size_t(count_) * sizeof(T));
        EMemFree(items_);
        items_ = fresh;
        capacity_ = capacity;
        return true;
    }

    T* items_ = nullptr;
    int capacity_ = 0;
    int count_ = 0;
    int growBy_ = 0;
};
