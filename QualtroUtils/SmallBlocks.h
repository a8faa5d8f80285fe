#pragma once

// Small blocks (up to SmallBlockPool::kLargestBlock bytes) kept on free lists per size, so that the
// many short texts and records a program makes and drops cost no trip through the C heap, whose
// every call takes a lock on Windows. Blocks live in 64 KB chunks of one block size each; a chunk
// is never handed back to the C heap while the pool lives. Safe to use from several threads.
//
// Free and BlockSize tell the pool's own blocks by address alone, so any other pointer may be
// passed to them: they then answer false / 0 and touch nothing.

#include <atomic>
#include <cstddef>
#include <cstdint>

class SmallBlockPool
{
public:
    static constexpr size_t kLargestBlock = 256;

    SmallBlockPool() = default;
    ~SmallBlockPool();  // hands every chunk back to the C heap
    SmallBlockPool(const SmallBlockPool&) = delete;
    SmallBlockPool& operator=(const SmallBlockPool&) = delete;

    // A block of at least size bytes (1..kLargestBlock), 16-byte aligned; NULL when size is out of
    // that range or memory runs out.
    void* Alloc(size_t size);
    // Takes the block back when it is one of this pool's; false (and nothing done) otherwise.
    bool Free(void* block);
    // Usable bytes of one of this pool's blocks; 0 for any other pointer.
    size_t BlockSize(const void* block) const;

private:
    static constexpr size_t kGranule = 16;
    static constexpr size_t kClasses = kLargestBlock / kGranule;

    struct FreeBlock { FreeBlock* next; };
    struct SizeClass
    {
        FreeBlock* freeList = nullptr;
        char* unused = nullptr;     // next never-used block of the newest chunk
        char* unusedEnd = nullptr;
    };

    class Lock;
    bool AddChunk(SizeClass& sc, size_t blockSize);
    bool TakeSlab();
    bool RememberChunk(uintptr_t key);
    size_t ChunkBlockSize(uintptr_t address) const;  // 0 unless the chunk is the pool's

    mutable std::atomic<bool> m_locked{false};
    SizeClass m_classes[kClasses];
    char* m_spareChunks = nullptr;  // aligned chunks of the newest slab not yet given a size
    size_t m_spareCount = 0;
    uintptr_t* m_chunkKeys = nullptr;  // open-addressed set of chunk addresses >> kChunkBits
    size_t m_chunkKeyCapacity = 0;
    size_t m_chunkKeyCount = 0;
    void** m_slabs = nullptr;  // raw C heap blocks, for the destructor
    size_t m_slabCount = 0;
    size_t m_slabCapacity = 0;
};
