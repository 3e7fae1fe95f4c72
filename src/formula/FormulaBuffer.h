// A zero-filled, growable byte block owned by a line or a drawing command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/EMem.h"

class FormulaBuffer {
public:
    FormulaBuffer() = default;
    ~FormulaBuffer() { EMemFree(data_); }
    FormulaBuffer(const FormulaBuffer&) = delete;
    FormulaBuffer& operator=(const FormulaBuffer&) = delete;

    // Makes room for at least bytes; a smaller block is replaced by a zeroed
    // one, keeping the old content when keep is set. False when memory runs out.
    bool Ensure(size_t bytes, bool keep)
    {
        if (size_ >= bytes && data_)
            return true;
        auto* block = static_cast<uint8_t*>(EMemAlloc(bytes ? bytes : 1));
        if (!block)
            return false;
        if (keep && data_)
            std::memcpy(block, data_, size_);
        EMemFree(data_);
        data_ = block;
        size_ = bytes;
        return true;
    }
    uint8_t* Data() const { return data_; }
    size_t Size() const { return size_; }
    template <class T> T* As() const { return reinterpret_cast<T*>(data_); }
    // Lends the block's place to other bytes until the old place is handed
    // back the same way; the size stays.
    uint8_t* Lend(uint8_t* data)
    {
        uint8_t* old = data_;
        data_ = data;
        return old;
    }

private:
    uint8_t* data_ = nullptr;
    size_t size_ = 0;
};
