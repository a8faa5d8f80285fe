/*
 * Tests a pool for small memory blocks and the QALLOC family of allocation macros. The pool rounds
 * a request up to a block size, recognises its own blocks by address and reuses freed ones; sizes
 * and pointers that are not its own are refused. The tests fill blocks with patterns and check
 * them later, so overlapping or doubly issued memory shows up as changed bytes. The macro tests
 * cover resizing, zeroing and pointers that come from malloc.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "QualtroUtils/SmallBlocks.h"
#include "QualtroUtils/UtilsString.h"

namespace {

TEST(SmallBlockPool, BlocksFitTheirSizeAndDoNotOverlap)
{
    SmallBlockPool pool;
    struct Case { size_t size, blockSize; };
    // Block sizes are multiples of 16: 17 rounds up to 32, and 100 to 7 * 16 = 112.
    const Case cases[] = {{1, 16}, {16, 16}, {17, 32}, {100, 112}, {255, 256}, {256, 256}};
    std::vector<std::pair<unsigned char*, size_t>> blocks;
    for (const Case& c : cases)
        for (int copy = 0; copy < 3; ++copy) {
            unsigned char* b = (unsigned char*)pool.Alloc(c.size);
            ASSERT_NE(b, nullptr) << c.size;
            EXPECT_EQ((uintptr_t)b % 16, 0u) << c.size;
            EXPECT_EQ(pool.BlockSize(b), c.blockSize) << c.size;
            // Fills the whole rounded block, not just the requested bytes, with a number unique to
            // it (1 to 18). The check waits until all blocks are filled, so a later block that
            // overlaps an earlier one is noticed.
            memset(b, (int)blocks.size() + 1, c.blockSize);
            blocks.push_back({b, c.blockSize});
        }
    for (size_t i = 0; i < blocks.size(); ++i)
        for (size_t k = 0; k < blocks[i].second; ++k)
            ASSERT_EQ(blocks[i].first[k], (unsigned char)(i + 1)) << "block " << i << " byte " << k;
    for (auto& b : blocks)
        EXPECT_TRUE(pool.Free(b.first));
}

TEST(SmallBlockPool, RefusesSizesItDoesNotKeep)
{
    SmallBlockPool pool;
    EXPECT_EQ(pool.Alloc(0), nullptr);
    EXPECT_EQ(pool.Alloc(SmallBlockPool::kLargestBlock + 1), nullptr);
}

TEST(SmallBlockPool, LeavesOtherPointersAlone)
{
    SmallBlockPool pool, otherPool;
    void* mine = pool.Alloc(40);
    void* heap = malloc(40);
    void* others = otherPool.Alloc(40);
    int onStack = 0;
    // A block size of 0 means the pointer does not belong to this pool. Free then returns false
    // and leaves the memory alone, so the real owners can still release it below.
    for (void* p : {heap, others, (void*)&onStack, (void*)nullptr}) {
        EXPECT_EQ(pool.BlockSize(p), 0u);
        EXPECT_FALSE(pool.Free(p));
    }
    EXPECT_TRUE(pool.Free(mine));
    EXPECT_TRUE(otherPool.Free(others));
    free(heap);
}

TEST(SmallBlockPool, HandsFreedBlocksOutAgain)
{
    SmallBlockPool pool;
    void* a = pool.Alloc(24);
    void* b = pool.Alloc(24);
    ASSERT_TRUE(pool.Free(a));
    // 20 and 24 both round up to 32, so the freed block fits the smaller request. b is still in
    // use and must not be handed out again.
    EXPECT_EQ(pool.Alloc(20), a);
    EXPECT_NE(pool.Alloc(24), b);
}

TEST(SmallBlockPool, KeepsEveryBlockOfManyChunks)
{
    SmallBlockPool pool;
    // Several megabytes of blocks: many chunks over several slabs.
    std::vector<uint32_t*> blocks;
    for (uint32_t i = 0; i < 60000; ++i) {
        // Cycles through eight sizes from 16 to 128 bytes, 72 on average, so 60000 blocks take
        // about 4.3 million bytes. The checking loop derives the same size from the index.
        size_t size = 16 + (i % 8) * 16;
        uint32_t* b = (uint32_t*)pool.Alloc(size);
        ASSERT_NE(b, nullptr);
        for (size_t k = 0; k < size / 4; ++k)
            b[k] = i;
        blocks.push_back(b);
    }
    for (uint32_t i = 0; i < blocks.size(); ++i) {
        size_t size = 16 + (i % 8) * 16;
        ASSERT_EQ(pool.BlockSize(blocks[i]), size);
        for (size_t k = 0; k < size / 4; ++k)
            ASSERT_EQ(blocks[i][k], i) << "block " << i;
    }
    for (uint32_t* b : blocks)
        ASSERT_TRUE(pool.Free(b));
}

TEST(SmallBlockPool, ThreadsShareOnePool)
{
    SmallBlockPool pool;
    std::vector<std::thread> threads;
    // Each thread counts in its own element, so no lock is needed, and the totals are read only
    // after the joins.
    std::vector<int> faults(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&pool, &faults, t] {
            std::vector<unsigned char*> mine;
            for (int round = 0; round < 2000; ++round) {
                for (int i = 0; i < 8; ++i) {
                    unsigned char* b = (unsigned char*)pool.Alloc(48);
                    memset(b, t + 1, 48);
                    mine.push_back(b);
                }
                for (unsigned char* b : mine) {
                    // Each thread writes its own number, so a block given to two threads at once
                    // can show the other's bytes.
                    for (int k = 0; k < 48; ++k)
                        faults[t] += b[k] != t + 1;
                    pool.Free(b);
                }
                mine.clear();
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(faults, std::vector<int>(4, 0));
}

TEST(MemAlloc, ReallocKeepsContentsAcrossSizes)
{
    // Small to small, small to large and back; each step keeps the bytes both sizes share.
    const size_t sizes[] = {10, 200, 5000, 30, 1};
    char* block = (char*)QALLOC(1);
    ASSERT_NE(block, nullptr);
    block[0] = 'a';
    size_t had = 1;
    for (size_t size : sizes) {
        block = (char*)QREALLOC(block, size);
        ASSERT_NE(block, nullptr) << size;
        // The pattern depends only on the position, so it continues when the block grows. Going
        // from 10 to 200 checks 10 bytes and writes the other 190; going from 5000 to 30 checks
        // just 30.
        for (size_t k = 0; k < had && k < size; ++k)
            ASSERT_EQ(block[k], (char)('a' + k % 26)) << size << " byte " << k;
        for (size_t k = had; k < size; ++k)
            block[k] = (char)('a' + k % 26);
        had = size;
    }
    QFREE(block);
}

TEST(MemAlloc, CallocZeroesAReusedBlock)
{
    void* dirty = QALLOC(64);
    memset(dirty, 0xAB, 64);
    QFREE(dirty);
    // 8 * 8 is the 64 bytes just freed, so the dirty block may come back and has to be cleared.
    unsigned char* clean = (unsigned char*)QCALLOC(8, 8);
    ASSERT_NE(clean, nullptr);
    for (int k = 0; k < 64; ++k)
        EXPECT_EQ(clean[k], 0) << k;
    QFREE(clean);
    // The product does not fit in size_t, so the call must fail instead of returning a block of a
    // wrapped size.
    EXPECT_EQ(QCALLOC(SIZE_MAX / 2, 4), nullptr);
}

TEST(MemAlloc, TakesBlocksFromTheCHeap)
{
    QFREE(malloc(24));
    // Resizing must also accept a block that came straight from malloc.
    void* grown = QREALLOC(malloc(24), 4000);
    ASSERT_NE(grown, nullptr);
    QFREE(grown);
    QFREE(nullptr);
}

} // namespace
