#include "foundation/EArray.h"
#include "foundation/EMap.h"
#include "foundation/EMem.h"
#include "foundation/EMemLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

struct Row {
    char code[7];
    int32_t price;
    double volume;
};

std::vector<int> Items(const EArray<int>& a)
{
    return std::vector<int>(a.GetData(), a.GetData() + a.GetSize());
}

EArray<int>* Filled(int n)
{
    auto* a = new EArray<int>(4);
    for (int i = 0; i < n; ++i)
        a->Add(i);
    return a;
}

}  // namespace

TEST(EMem, BlocksAreZeroedGuardedAndAligned)
{
    for (size_t n : {size_t(0), size_t(1), size_t(10), size_t(4093), size_t(100000)}) {
        auto* p = static_cast<unsigned char*>(EMemAlloc(n));
        ASSERT_NE(p, nullptr) << n;
        EXPECT_GE(EMemSize(p), n);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(double), 0u);
        EXPECT_EQ(std::memcmp(p - 4, "$$$$", 4), 0);
        EXPECT_EQ(std::memcmp(p + n, "$$$$", 4), 0);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(p[i], 0) << "byte " << i << " of " << n;
        std::memset(p, 0xAB, n);  // the whole block is the caller's
        EMemFree(p);
    }
    EMemFree(nullptr);
    EXPECT_EQ(EMemSize(nullptr), 0u);
    // A size that wraps once the guards are added is refused, not shortened.
    EXPECT_EQ(EMemAlloc(SIZE_MAX), nullptr);
    EXPECT_EQ(EMemAlloc(SIZE_MAX - 3), nullptr);
    EXPECT_EQ(GuardedAlloc(size_t(INT32_MAX)), nullptr);
    void* g = GuardedAlloc(16);
    EXPECT_NE(g, nullptr);
    GuardedFree(g);
}

// Growing and shrinking keep the bytes both sizes hold and move the
// trailing guard; large sizes take the heap's page-remapping road.
TEST(EMem, ResizedBlocksKeepTheirBytesAndGuards)
{
    const std::pair<size_t, size_t> cases[] = {
        {0, 16}, {10, 100000}, {100000, 4000000}, {4000000, 8000000}, {8000000, 50}, {4093, 4093}, {64, 0},
    };
    for (const auto& [from, to] : cases) {
        auto* p = static_cast<unsigned char*>(EMemAlloc(from));
        ASSERT_NE(p, nullptr);
        for (size_t i = 0; i < from; ++i)
            p[i] = static_cast<unsigned char>(i * 7 + 1);
        auto* q = static_cast<unsigned char*>(EMemResize(p, to));
        ASSERT_NE(q, nullptr) << from << " -> " << to;
        EXPECT_GE(EMemSize(q), to);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % alignof(double), 0u);
        EXPECT_EQ(std::memcmp(q - 4, "$$$$", 4), 0) << from << " -> " << to;
        EXPECT_EQ(std::memcmp(q + to, "$$$$", 4), 0) << from << " -> " << to;
        for (size_t i = 0; i < std::min(from, to); ++i)
            ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7 + 1)) << "byte " << i << ", " << from << " -> " << to;
        std::memset(q, 0xAB, to);
        EMemFree(q);
    }
    // No block yet: a fresh, zeroed one.
    auto* fresh = static_cast<unsigned char*>(EMemResize(nullptr, 32));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh[31], 0);
    // Refused: the block stays as it was.
    std::memset(fresh, 5, 32);
    EMemRefuseFrom(1000);
    EXPECT_EQ(EMemResize(fresh, 2000), nullptr);
    EMemRefuseFrom(0);
    EXPECT_EQ(EMemResize(fresh, SIZE_MAX - 3), nullptr);
    EXPECT_EQ(fresh[31], 5);
    EXPECT_EQ(std::memcmp(fresh + 32, "$$$$", 4), 0);
    EMemFree(fresh);
}

// Large blocks grow in whole huge pages: by copying while they are smaller
// than one, where their pages are after that.
TEST(EMem, BlocksResizedInHugePagesKeepTheirBytesAndGuards)
{
    struct Case {
        size_t from;
        bool fromHuge; // the block was made by EMemResizeInHugePages
        size_t to;
    } cases[] = {
        {0, false, 16}, {0, false, 3000000}, {100, false, 500000}, {500000, false, 3000000},
        {1000000, true, 3000000}, {3000000, true, 9000000}, {9000000, true, 1000000}, {2000000, true, 2000000},
    };
    for (const Case& c : cases) {
        size_t made = c.from;
        auto* p = static_cast<unsigned char*>(c.fromHuge ? EMemResizeInHugePages(nullptr, made) : EMemAlloc(c.from));
        ASSERT_NE(p, nullptr);
        for (size_t i = 0; i < c.from; ++i)
            p[i] = static_cast<unsigned char>(i * 7 + 1);
        size_t n = c.to;
        auto* q = static_cast<unsigned char*>(EMemResizeInHugePages(p, n));
        ASSERT_NE(q, nullptr) << c.from << " -> " << c.to;
        EXPECT_GE(n, c.to);
        EXPECT_GE(EMemSize(q), n);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % alignof(double), 0u);
        EXPECT_EQ(std::memcmp(q - 4, "$$$$", 4), 0) << c.from << " -> " << c.to;
        EXPECT_EQ(std::memcmp(q + n, "$$$$", 4), 0) << c.from << " -> " << c.to;
        for (size_t i = 0; i < std::min(c.from, n); ++i)
            ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7 + 1)) << "byte " << i << ", " << c.from << " -> " << c.to;
        std::memset(q, 0xAB, n);
        EMemFree(q);
    }
    // Refused: the block stays as it was.
    size_t n = 100;
    auto* block = static_cast<unsigned char*>(EMemResizeInHugePages(nullptr, n));
    ASSERT_NE(block, nullptr);
    std::memset(block, 5, n);
    EMemRefuseFrom(n + 1);
    size_t more = n + 1;
    EXPECT_EQ(EMemResizeInHugePages(block, more), nullptr);
    EMemRefuseFrom(0);
    EXPECT_EQ(more, n + 1);
    EXPECT_EQ(block[n - 1], 5);
    EXPECT_EQ(std::memcmp(block + n, "$$$$", 4), 0);
    EMemFree(block);
}

TEST(EArray, GrowthDoublesAndKeepsItems)
{
    struct Case { int initial; std::vector<int> capacities; } cases[] = {
        {4, {4, 8, 16, 32}},
        {0, {128, 256}},
        {-7, {128, 256}},
        {3, {3, 6, 12, 24, 48}},
    };
    for (const Case& c : cases) {
        EArray<int> a(c.initial);
        std::vector<int> seen = {a.GetCapacity()};
        for (int i = 0; i < c.capacities.back(); ++i) {
            ASSERT_EQ(a.Add(i * 7), i);
            if (a.GetCapacity() != seen.back())
                seen.push_back(a.GetCapacity());
        }
        EXPECT_EQ(seen, c.capacities) << "initial " << c.initial;
        ASSERT_EQ(a.GetSize(), c.capacities.back());
        for (int i = 0; i < a.GetSize(); ++i)
            ASSERT_EQ(a.GetAt(i), i * 7);
        EXPECT_EQ(a.GetLast(), (a.GetSize() - 1) * 7);
    }

    // Records are copied whole.
    EArray<Row> rows(1);
    rows.Add(Row{"IF2406", 35123, 1.5});
    rows.Add(Row{"au2412", 5120, 2.25});
    EXPECT_STREQ(rows.GetAt(1).code, "au2412");
    EXPECT_EQ(rows.GetAt(0).price, 35123);
    EXPECT_EQ(rows.GetLast().volume, 2.25);
}

TEST(EArray, AddingAnItemOfTheArrayItselfWhileItGrows)
{
    EArray<Row> rows(2);
    rows.Add(Row{"a", 1, 1.0});
    rows.Add(Row{"b", 2, 2.0});
    // The reference points into the storage that this growth replaces.
    ASSERT_EQ(rows.Add(rows.GetData()[0]), 2);
    EXPECT_STREQ(rows.GetAt(2).code, "a");
    EXPECT_EQ(rows.GetAt(2).price, 1);
}

TEST(EArray, FailedGrowthChangesNothing)
{
    // Storage of INT_MAX / 2 ints is more than one block may hold, so both
    // the construction and every growth fail without touching the heap.
    EArray<int> big(INT_MAX / 2);
    EXPECT_EQ(big.GetCapacity(), 0);
    EXPECT_EQ(big.GetData(), nullptr);
    EXPECT_EQ(big.Add(1), -1);
    EXPECT_EQ(big.GetSize(), 0);
    EXPECT_TRUE(big.IsEmpty());

    // Capacity plus grow step beyond INT_MAX.
    EArray<int> a(4);
    for (int i = 0; i < 4; ++i)
        a.Add(i);
    EXPECT_EQ(a.SetSize(INT_MAX), 4);
    EXPECT_EQ(a.SetSize(INT_MAX - 3), 4);
    EXPECT_EQ(a.SetSize(600000000), 4);  // 2.4 GB: more than one block may hold
    EXPECT_EQ(Items(a), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(a.GetCapacity(), 4);
}

TEST(EArray, SetSizeGrowsByRequestPlusStep)
{
    EArray<int> a(4);
    a.Add(5);
    EXPECT_EQ(a.SetSize(10), 10);
    EXPECT_EQ(a.GetCapacity(), 14);
    EXPECT_EQ(a.GetAt(0), 5);
    for (int i = 1; i < 10; ++i)
        EXPECT_EQ(a.GetAt(i), 0) << i;  // fresh storage is zero
    a.SetAt(3, 33);
    EXPECT_EQ(a.SetSize(2), 2);
    EXPECT_EQ(a.SetSize(4), 4);
    EXPECT_EQ(a.GetAt(3), 33);  // reused storage keeps old contents
    EXPECT_EQ(a.GetCapacity(), 14);
    EXPECT_EQ(a.SetSize(-5), 0);
    EXPECT_TRUE(a.IsEmpty());
    // The grow step is unchanged: the next growth adds 4.
    EXPECT_EQ(a.SetSize(14), 14);
    a.Add(1);
    EXPECT_EQ(a.GetCapacity(), 18);
}

// A block taken as the storage: its items become the array's, the room past
// them reads as fresh storage (zero) whether or not the heap trims it, and
// the old storage comes back to the caller.
TEST(EArray, TakesABlockAsItsStorageAndGivesItsOwnBack)
{
    for (const bool trimmed : {true, false}) {
        EArray<int> a(4);
        a.Add(7);
        int* block = static_cast<int*>(EMemAlloc(100 * sizeof(int)));
        ASSERT_NE(block, nullptr);
        std::memset(block, 0xAB, 100 * sizeof(int)); // what a used block may hold
        for (int i = 0; i < 10; ++i)
            block[i] = 100 + i;
        int capacity = 100;
        EMemRefuseFrom(trimmed ? 0 : 1);
        a.ExchangeStorage(block, 10, capacity);
        EMemRefuseFrom(0);
        SCOPED_TRACE(trimmed ? "trimmed" : "not trimmed");
        EXPECT_EQ(a.GetCapacity(), trimmed ? 14 : 100); // room for the growth step
        EXPECT_EQ(std::memcmp(reinterpret_cast<char*>(a.GetData()) + a.GetCapacity() * sizeof(int), "$$$$", 4), 0);
        ASSERT_EQ(a.SetSize(a.GetCapacity()), a.GetCapacity());
        for (int i = 0; i < a.GetCapacity(); ++i)
            ASSERT_EQ(a.GetAt(i), i < 10 ? 100 + i : 0) << i;
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(capacity, 4);
        EXPECT_EQ(block[0], 7);
        EMemFree(block);
        // Growth goes on from the taken storage.
        const int was = a.GetCapacity();
        EXPECT_EQ(a.Add(5), was);
        EXPECT_EQ(a.GetAt(9), 109);
    }
}

// An array that grows in huge pages from a small size, as a long list does.
class HugeGrowingArray : public EArray<int> {
public:
    explicit HugeGrowingArray(size_t from) : EArray(4) { GrowInHugePagesFrom(from); }
};

// Growth in place, with storage cleared when the count first reaches it,
// against the plain array it replaces: every growth copied the items into a
// fresh zeroed block. Random operations, over sizes that cross the heap's
// bound for blocks of their own and the huge-page bound; the heap's blocks
// are dirtied between steps so that reused memory shows.
TEST(EArray, GrowthInPlaceReadsAsCopyingIntoFreshStorage)
{
    for (const size_t hugeFrom : {SIZE_MAX, size_t(64 * 1024)}) {
        HugeGrowingArray a(hugeFrom);
        std::vector<int> plain(size_t(a.GetCapacity()), 0); // the plain array's storage
        int count = 0;
        uint32_t seed = 7;
        auto next = [&seed](uint32_t range) {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) % range;
        };
        for (int step = 0; step < 4000; ++step) {
            const int was = a.GetCapacity();
            switch (next(8)) {
            case 0: case 1: case 2: { // a run of appends
                for (uint32_t k = next(5000); k > 0; --k) {
                    const int v = int(next(1u << 30)) + 1;
                    ASSERT_EQ(a.Add(v), count);
                    if (a.GetCapacity() != int(plain.size())) {
                        plain.resize(size_t(count));
                        plain.resize(size_t(a.GetCapacity()), 0);
                    }
                    plain[size_t(count++)] = v;
                }
                break;
            }
            case 3: { // a size up or down, at times past the capacity
                const int n = int(next(uint32_t(a.GetCapacity() + 3000)));
                ASSERT_EQ(a.SetSize(n), n);
                if (a.GetCapacity() != was) {
                    plain.resize(size_t(count));
                    plain.resize(size_t(a.GetCapacity()), 0);
                }
                count = n;
                break;
            }
            case 4:
                if (count > 0) {
                    const int i = int(next(uint32_t(count))), n = int(next(50));
                    a.RemoveAt(i, n);
                    const int gone = std::min(n, count - i);
                    std::copy(plain.begin() + i + gone, plain.begin() + count, plain.begin() + i);
                    count -= gone;
                }
                break;
            case 5: {
                const int n = int(next(300));
                a.RemoveLast(n);
                count = std::max(0, count - n);
                break;
            }
            case 6:
                if (count > 0) {
                    const int i = int(next(uint32_t(count))), v = -int(next(1000)) - 1;
                    a.SetAt(i, v);
                    plain[size_t(i)] = v;
                }
                break;
            default: { // other blocks of the heap come and go, holding bytes
                void* other = EMemAlloc(next(200000) + 1);
                std::memset(other, 0x5A, EMemSize(other));
                EMemFree(other);
                break;
            }
            }
            ASSERT_EQ(a.GetSize(), count) << "step " << step;
            ASSERT_EQ(a.GetCapacity(), int(plain.size())) << "step " << step;
            ASSERT_EQ(std::memcmp(a.GetData(), plain.data(), size_t(count) * sizeof(int)), 0) << "step " << step;
            if (count > 200000) { // kept from growing without bound
                a.SetSize(1000);
                count = 1000;
            }
        }
        // What the array holds past its items reads as the plain array's.
        ASSERT_EQ(a.SetSize(a.GetCapacity()), a.GetCapacity());
        EXPECT_EQ(std::memcmp(a.GetData(), plain.data(), plain.size() * sizeof(int)), 0) << "huge from " << hugeFrom;
    }
}

TEST(EArray, RemovalsAndBounds)
{
    enum Op { At, Last, SetAt, All };
    struct Case { Op op; int i, n; std::vector<int> expect; } cases[] = {
        {At, 1, 2, {0, 3, 4, 5}},
        {At, 0, 1, {1, 2, 3, 4, 5}},
        {At, 4, 10, {0, 1, 2, 3}},       // beyond the end: truncate to i
        {At, 2, INT_MAX, {0, 1}},        // no overflow in i + n
        {At, 2, 0, {0, 1, 2, 3, 4, 5}},
        {At, 6, 1, {0, 1, 2, 3, 4, 5}},
        {At, -1, 2, {0, 1, 2, 3, 4, 5}},
        {At, 1, -2, {0, 1, 2, 3, 4, 5}},
        {Last, 0, 2, {0, 1, 2, 3}},
        {Last, 0, 6, {}},
        {Last, 0, 99, {}},
        {Last, 0, -1, {0, 1, 2, 3, 4, 5}},
        {SetAt, 5, 9, {0, 1, 2, 3, 4, 9}},
        {SetAt, 6, 9, {0, 1, 2, 3, 4, 5}},
        {SetAt, -1, 9, {0, 1, 2, 3, 4, 5}},
        {All, 0, 0, {}},
    };
    for (const Case& c : cases) {
        EArray<int>* a = Filled(6);
        const int* storage = a->GetData();
        if (c.op == At) a->RemoveAt(c.i, c.n);
        if (c.op == Last) a->RemoveLast(c.n);
        if (c.op == SetAt) a->SetAt(c.i, c.n);
        if (c.op == All) a->RemoveAll();
        EXPECT_EQ(Items(*a), c.expect) << "op " << c.op << " i " << c.i << " n " << c.n;
        EXPECT_EQ(a->GetData(), storage);  // removals keep the storage
        delete a;
    }
}

TEST(EMap, InsertLookupRemoveAcrossBuckets)
{
    EMap<uintptr_t, uintptr_t> m(10);
    EXPECT_EQ(m.GetHashTableSize(), 17);
    // Keys that differ only in their low 4 bits, keys 17 buckets apart, and
    // more keys than one block of associations holds.
    std::vector<uintptr_t> keys = {0x1000, 0x1001, 0x100F, 0x1000 + 16 * 17, 0x1000 + 32 * 17, 0};
    for (uintptr_t k = 0x5000; k < 0x5000 + 40 * 0x30; k += 0x30)
        keys.push_back(k);
    for (size_t i = 0; i < keys.size(); ++i)
        m[keys[i]] = i + 100;
    EXPECT_EQ(m.GetCount(), int(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i) {
        uintptr_t v = 0;
        ASSERT_EQ(m.Lookup(keys[i], v), 1) << keys[i];
        EXPECT_EQ(v, i + 100);
    }
    uintptr_t v = 77;
    EXPECT_EQ(m.Lookup(0x1002, v), 0);
    EXPECT_EQ(v, 77u);

    // operator[] of an absent key inserts it with value 0.
    EXPECT_EQ(m[0x2000], 0u);
    EXPECT_EQ(m.GetCount(), int(keys.size()) + 1);

    EXPECT_EQ(m.RemoveKey(0x1001), 1);
    EXPECT_EQ(m.RemoveKey(0x1001), 0);
    EXPECT_EQ(m.Lookup(0x1001, v), 0);
    EXPECT_EQ(m.Lookup(0x1000, v), 1);
    EXPECT_EQ(v, 100u);
    EXPECT_EQ(m.Lookup(0x100F, v), 1);
    EXPECT_EQ(v, 102u);
    m[0x1000] = 5;  // overwrites, does not add
    EXPECT_EQ(m.Lookup(0x1000, v), 1);
    EXPECT_EQ(v, 5u);
    EXPECT_EQ(m.GetCount(), int(keys.size()));
}

TEST(EMap, EmptyingFreesAndTheMapWorksAgain)
{
    struct Window {};
    Window w[3];
    EMap<Window*, void*> m(10);
    m.InitHashTable(31);
    for (int round = 0; round < 3; ++round) {
        for (Window& x : w)
            m[&x] = &x + 1;
        EXPECT_EQ(m.GetCount(), 3);
        void* v = nullptr;
        ASSERT_EQ(m.Lookup(&w[1], v), 1);
        EXPECT_EQ(v, &w[2]);
        for (Window& x : w)
            EXPECT_EQ(m.RemoveKey(&x), 1);
        // The last removal frees table and blocks; the bucket count stays.
        EXPECT_TRUE(m.IsEmpty());
        EXPECT_EQ(m.GetHashTableSize(), 31);
        EXPECT_EQ(m.Lookup(&w[0], v), 0);
        EXPECT_EQ(m.RemoveKey(&w[0]), 0);
    }
    m[&w[0]] = nullptr;
    // Resizing a map that holds associations would strand them.
    m.InitHashTable(7);
    EXPECT_EQ(m.GetHashTableSize(), 31);
    m.RemoveAll();
    EXPECT_TRUE(m.IsEmpty());
    m.InitHashTable(0);
    EXPECT_EQ(m.GetHashTableSize(), 31);
    m.InitHashTable(7, false);
    m[&w[2]] = &w[0];
    void* v = nullptr;
    EXPECT_EQ(m.Lookup(&w[2], v), 1);
    EXPECT_EQ(v, &w[0]);
}
