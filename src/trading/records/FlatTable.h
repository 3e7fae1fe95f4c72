// Text key -> value, for the day's tens of thousands of order references.
// The entries sit in chunks that never move and an open-addressed slot table
// (linear probing, at most half full) holds each one's hash and index: a
// look-up touches one slot and one entry instead of walking a node map's
// chain, and growing copies no entry.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

template <class V>
class FlatTable {
public:
    // The entry's value, or null.
    const V* Find(std::string_view key) const
    {
        if (slots_.empty())
            return nullptr;
        const uint64_t slot = slots_[SlotFor(key, HashOf(key))];
        return slot == kEmpty ? nullptr : &EntryAt(IndexOf(slot)).value;
    }
    V* Find(std::string_view key) { return const_cast<V*>(std::as_const(*this).Find(key)); }

    // The entry of the key, made with a value-initialised value when new
    // (added). The pointers hold until the next change of the table.
    struct Place {
        const std::string* key;
        V* value;
        bool added;
    };
    Place TryEmplace(std::string_view key)
    {
        if ((size_ + 1) * 2 > slots_.size())
            Grow();
        const uint64_t hash = HashOf(key);
        const size_t at = SlotFor(key, hash);
        if (slots_[at] != kEmpty) {
            Entry& e = EntryAt(IndexOf(slots_[at]));
            return {&e.key, &e.value, false};
        }
        if (size_ == chunks_.size() * kChunk)
            chunks_.push_back(std::make_unique<Entry[]>(kChunk));
        slots_[at] = SlotOf(hash, size_);
        Entry& e = EntryAt(size_++);
        e.key.assign(key);
        return {&e.key, &e.value, true};
    }

    // key may be an entry's own key.
    void Erase(std::string_view key)
    {
        if (slots_.empty())
            return;
        const size_t mask = slots_.size() - 1;
        size_t hole = SlotFor(key, HashOf(key));
        if (slots_[hole] == kEmpty)
            return;
        const size_t index = IndexOf(slots_[hole]);
        // Later slots of the run move back into the hole when their home is
        // not between the hole and them, so that every probe still finds its key.
        for (size_t at = (hole + 1) & mask; slots_[at] != kEmpty; at = (at + 1) & mask) {
            const size_t home = HomeOf(slots_[at]);
            if (((at - home) & mask) >= ((at - hole) & mask)) {
                slots_[hole] = slots_[at];
                hole = at;
            }
        }
        slots_[hole] = kEmpty;
        // The last entry takes the erased one's place.
        const size_t last = size_ - 1;
        if (index != last) {
            Entry& moved = EntryAt(last);
            const uint64_t hash = HashOf(moved.key);
            slots_[SlotFor(moved.key, hash)] = SlotOf(hash, index);
            EntryAt(index) = std::move(moved);
        }
        EntryAt(last) = Entry{};
        --size_;
    }

    // Empties the table; its storage is kept for refilling.
    void Clear()
    {
        for (size_t i = 0; i < size_; ++i)
            EntryAt(i) = Entry{};
        size_ = 0;
        std::fill(slots_.begin(), slots_.end(), kEmpty);
    }
    size_t Size() const { return size_; }

private:
    struct Entry {
        std::string key;
        V value{};
    };
    static constexpr size_t kChunk = 256;
    static constexpr uint64_t kEmpty = 0;
    Entry& EntryAt(size_t i) const { return chunks_[i / kChunk][i % kChunk]; }
    static uint64_t HashOf(std::string_view key) { return std::hash<std::string_view>()(key); }
    // A slot: the hash's low 32 bits, then the entry's index + 1 (0: empty).
    // The low bits give the slot's home, so that moving slots never reads
    // an entry to hash its key again.
    static uint64_t SlotOf(uint64_t hash, size_t index) { return hash << 32 | (index + 1); }
    static size_t IndexOf(uint64_t slot) { return size_t(slot & 0xFFFFFFFFu) - 1; }
    size_t HomeOf(uint64_t slot) const { return size_t(slot >> 32) & (slots_.size() - 1); }

    // The slot of the key, or of the empty slot where it would go.
    size_t SlotFor(std::string_view key, uint64_t hash) const
    {
        const size_t mask = slots_.size() - 1;
        const uint64_t low = hash << 32;
        for (size_t at = size_t(hash) & mask;; at = (at + 1) & mask) {
            const uint64_t slot = slots_[at];
            if (slot == kEmpty || ((slot & ~0xFFFFFFFFull) == low && EntryAt(IndexOf(slot)).key == key))
                return at;
        }
    }

    void Grow()
    {
        std::vector<uint64_t> old(std::max<size_t>(64, slots_.size() * 2), kEmpty);
        old.swap(slots_);
        const size_t mask = slots_.size() - 1;
        for (const uint64_t slot : old) {
            if (slot == kEmpty)
                continue;
            size_t at = HomeOf(slot);
            while (slots_[at] != kEmpty)
                at = (at + 1) & mask;
            slots_[at] = slot;
        }
    }

    std::vector<std::unique_ptr<Entry[]>> chunks_;
    size_t size_ = 0;
    std::vector<uint64_t> slots_; // a power of two of them, or none
};
