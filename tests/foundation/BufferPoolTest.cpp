#include "foundation/EBufferPool.h"
#include "platform/Memory.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace {

uint32_t PageSize()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
}

uintptr_t Addr(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

}  // namespace

TEST(SystemPages, ReserveCommitDecommitRelease)
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    ASSERT_GE(info.dwPageSize, 4096u);
    EXPECT_EQ(info.dwPageSize & (info.dwPageSize - 1), 0u);
    EXPECT_GE(info.dwNumberOfProcessors, 1u);

    const size_t page = info.dwPageSize;
    auto* p = static_cast<unsigned char*>(VirtualAlloc(nullptr, 3 * page, MEM_RESERVE, PAGE_READWRITE));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Addr(p) % page, 0u);
    // Commit the middle page only, inside the reservation.
    unsigned char* mid = p + page;
    ASSERT_EQ(VirtualAlloc(mid + 10, 20, MEM_COMMIT, PAGE_READWRITE), mid);
    EXPECT_EQ(mid[0], 0);
    std::memset(mid, 0x5A, page);
    // Decommitted pages come back zero.
    EXPECT_NE(VirtualFree(mid, page, MEM_DECOMMIT), 0);
    ASSERT_EQ(VirtualAlloc(mid, page, MEM_COMMIT, PAGE_READWRITE), mid);
    EXPECT_EQ(mid[page - 1], 0);
    // A commit outside any reservation, a release with a size, and a release of
    // an address that is not a reservation's base are refused.
    EXPECT_EQ(VirtualAlloc(p + 3 * page, page, MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualFree(p, 3 * page, MEM_RELEASE), 0);
    EXPECT_EQ(VirtualFree(mid, 0, MEM_RELEASE), 0);
    EXPECT_NE(VirtualFree(p, 0, MEM_RELEASE), 0);
    EXPECT_EQ(VirtualFree(p, 0, MEM_RELEASE), 0);

    auto* q = static_cast<unsigned char*>(VirtualAlloc(nullptr, 100, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(q, nullptr);
    q[page - 1] = 1;  // whole pages
    EXPECT_NE(VirtualFree(q, 0, MEM_RELEASE), 0);
    EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE), nullptr);
    EXPECT_EQ(VirtualAlloc(nullptr, SIZE_MAX - 10, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE), nullptr);
}

TEST(EBufferPool, BufferSizesAndAlignment)
{
    const int page = int(PageSize());
    struct Case { int asked; bool aligned; int size; } cases[] = {
        {0, false, 4088},
        {100, false, 100},
        {0, true, page - 8},
        {page - 8, true, page - 8},
        {page - 7, true, 2 * page - 8},
        {5000, true, page == 4096 ? 8184 : page - 8},
        {1, true, page - 8},
    };
    for (const Case& c : cases) {
        EBufferPool pool(c.asked, 4, 1, c.aligned);
        EXPECT_EQ(pool.BufferSize(), c.size) << c.asked << (c.aligned ? " aligned" : "");
        std::vector<unsigned char*> got;
        for (int i = 0; i < 9; ++i) {
            auto* b = static_cast<unsigned char*>(pool.Alloc());
            ASSERT_NE(b, nullptr);
            if (c.aligned)
                EXPECT_EQ(Addr(b) % page, 8u);
            else
                EXPECT_EQ(Addr(b) % 8, 0u);
            // The whole buffer is usable and overlaps no other.
            std::memset(b, i + 1, size_t(c.size));
            got.push_back(b);
        }
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i][0], i + 1);
            EXPECT_EQ(got[i][c.size - 1], i + 1);
        }
        for (unsigned char* b : got)
            pool.Free(b);
    }
}

TEST(EBufferPool, DrainedBlockIsReplacedAndComesBackThroughTheQueue)
{
    EBufferPool pool(64, 2, 1, false);
    ASSERT_EQ(pool.LaneCount(), 1);
    void* a1 = pool.Alloc();
    void* a2 = pool.Alloc();
    ASSERT_TRUE(a1 && a2);
    // Taking the first block's last buffer already adds a second block.
    EXPECT_EQ(pool.BlockCount(), 2);
    EXPECT_GT(Addr(a1), Addr(a2));  // the last buffer is handed out first

    pool.Free(a1);
    void* b1 = pool.Alloc();
    void* b2 = pool.Alloc();
    ASSERT_TRUE(b1 && b2);
    EXPECT_NE(b1, a1);
    EXPECT_EQ(pool.BlockCount(), 2);  // the first block came back from the queue
    EXPECT_EQ(pool.Alloc(), a1);
    // ... and once it is drained again, a third block is added.
    EXPECT_EQ(pool.BlockCount(), 3);

    pool.Free(nullptr);
    pool.FreeAll();
    EXPECT_EQ(pool.BlockCount(), 0);
    EXPECT_EQ(pool.Alloc(), nullptr);
}

TEST(EBufferPool, LanesTakeTurns)
{
    // 0 lanes means processors + 2, capped at 2.
    EBufferPool pool(32, 4, 0, false);
    ASSERT_EQ(pool.LaneCount(), 2);
    ASSERT_EQ(pool.BlockCount(), 2);
    auto blockOf = [](const void* p) { return Addr(p) & ~uintptr_t(PageSize() - 1); };
    void* x = pool.Alloc();
    void* y = pool.Alloc();
    void* z = pool.Alloc();
    EXPECT_NE(blockOf(x), blockOf(y));
    EXPECT_EQ(blockOf(x), blockOf(z));

    EXPECT_EQ(EBufferPool(32, 4, 1, false).LaneCount(), 1);
    EXPECT_EQ(EBufferPool(32, 4, 7, false).LaneCount(), 2);
    EXPECT_EQ(EBufferPool(32, 4, -3, false).LaneCount(), 2);
}

TEST(EBufferPool, NoBlocksMeansNoBuffers)
{
    // Buffer sizes whose blocks cannot be addressed or allocated.
    for (int size : {-1, INT32_MAX, INT32_MAX - 100}) {
        EBufferPool pool(size, 1000, 2, false);
        EXPECT_EQ(pool.LaneCount(), 0) << size;
        EXPECT_EQ(pool.Alloc(), nullptr) << size;
    }
    EBufferPool aligned(INT32_MAX - 100, 1, 1, true);
    EXPECT_EQ(aligned.LaneCount(), 0);
    EXPECT_EQ(aligned.Alloc(), nullptr);

    // Blocks without buffers never hand one out.
    EBufferPool empty(64, 0, 1, false);
    EXPECT_EQ(empty.Alloc(), nullptr);
}

TEST(EBufferPool, ManyBuffersRecycled)
{
    EBufferPool pool(100, 8, 2, false);
    std::vector<void*> held;
    std::set<void*> distinct;
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 50; ++i) {
            void* p = pool.Alloc();
            ASSERT_NE(p, nullptr);
            held.push_back(p);
            distinct.insert(p);
        }
        // Give back every other buffer, in a scattered order.
        for (size_t i = 0; i < held.size(); i += 2)
            pool.Free(held[i]);
        std::vector<void*> kept;
        for (size_t i = 1; i < held.size(); i += 2)
            kept.push_back(held[i]);
        held = kept;
    }
    // 250 buffers taken, at most ~130 alive at once: blocks were reused.
    EXPECT_LT(pool.BlockCount(), 250 / 8);
    EXPECT_EQ(std::set<void*>(held.begin(), held.end()).size(), held.size());
    for (void* p : held)
        pool.Free(p);
}

#if !defined(__SANITIZE_ADDRESS__)
namespace {

// Runs in a child process whose address space is capped just above what it
// uses, so that no further block of 64 MB can be had.
int DrainedLaneKeepsItsBlock()
{
    const int size = 64 << 20;
    EBufferPool pool(size, 1, 1, false);
    void* x = pool.Alloc();  // drains block A; block B becomes the lane's block
    if (x == nullptr || pool.BlockCount() != 2)
        return 10;

    long pages = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (f == nullptr || fscanf(f, "%ld", &pages) != 1)
        return 11;
    fclose(f);
    const rlim_t cap = rlim_t(pages) * PageSize() + (16 << 20);
    const rlimit limit{cap, cap};
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        return 12;

    void* y = pool.Alloc();  // drains B; no block C: the lane keeps B
    if (y == nullptr || pool.BlockCount() != 2)
        return 13;
    pool.Free(y);  // B serves its lane again
    pool.Free(x);  // A queues up
    void* z = pool.Alloc();  // from B; drained again, A takes over
    void* w = pool.Alloc();  // from A
    if (z != y || w != x)
        return 14;
    if (pool.Alloc() != nullptr)
        return 15;
    // Both come back and are handed out once each.
    pool.Free(z);
    pool.Free(w);
    void* p = pool.Alloc();
    void* q = pool.Alloc();
    if (p == nullptr || q == nullptr || p == q || pool.Alloc() != nullptr)
        return 16;
    return 0;
}

}  // namespace

TEST(EBufferPoolDeathTest, LaneWithoutAReplacementBlockServesFromItsOwnAgain)
{
    EXPECT_EXIT(std::exit(DrainedLaneKeepsItsBlock()), ::testing::ExitedWithCode(0), "");
}
#endif
