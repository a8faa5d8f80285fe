/*
 * Hands out small blocks from per-size free lists and falls back to carving new ones from 64 KB
 * chunks, which are cut from larger slabs taken from the C heap. Chunks are aligned to their size,
 * so shifting an address gives its chunk's key; a hash set of these keys tells Free and BlockSize
 * whether a block belongs to the pool. Alloc, Free and BlockSize take the spin lock, and the
 * private helpers expect it to be held.
 */
#include "QualtroUtils/SmallBlocks.h"

#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr unsigned kChunkBits = 16;
constexpr size_t kChunkBytes = size_t(1) << kChunkBits;
constexpr size_t kChunksPerSlab = 16;
// A chunk starts with its block size; blocks follow at the next 16-byte boundary.
constexpr size_t kChunkHeader = 16;

uintptr_t ChunkKey(uintptr_t address) { return address >> kChunkBits; }

// Chunks of a slab have consecutive keys, which the multiplication spreads out. The mask works
// only while capacity is a power of two.
size_t KeyHome(uintptr_t key, size_t capacity)
{
    return (size_t)((key * 0x9E3779B97F4A7C15ull) >> 32) & (capacity - 1);
}

} // namespace

// Not recursive: a thread that takes it twice waits forever. The inner loop only reads, so waiting
// threads do not keep writing to the flag.
class SmallBlockPool::Lock
{
public:
    explicit Lock(std::atomic<bool>& flag) : m_flag(flag)
    {
        while (m_flag.exchange(true, std::memory_order_acquire))
            while (m_flag.load(std::memory_order_relaxed))
                std::this_thread::yield();
    }
    ~Lock() { m_flag.store(false, std::memory_order_release); }

private:
    std::atomic<bool>& m_flag;
};

SmallBlockPool::~SmallBlockPool()
{
    for (size_t i = 0; i < m_slabCount; ++i)
        free(m_slabs[i]);
    free(m_slabs);
    free(m_chunkKeys);
}

void* SmallBlockPool::Alloc(size_t size)
{
    if (size == 0 || size > kLargestBlock)
        return nullptr;
    // Sizes 1 to 16 give class 0, 17 gives class 1 with 32-byte blocks, and 256 gives class 15.
    size_t index = (size - 1) / kGranule;
    Lock lock(m_locked);
    SizeClass& sc = m_classes[index];
    if (FreeBlock* block = sc.freeList) {
        sc.freeList = block->next;
        return block;
    }
    size_t blockSize = (index + 1) * kGranule;
    if (sc.unused == sc.unusedEnd && !AddChunk(sc, blockSize))
        return nullptr;
    void* block = sc.unused;
    sc.unused += blockSize;
    return block;
}

bool SmallBlockPool::Free(void* block)
{
    if (!block)
        return false;
    Lock lock(m_locked);
    size_t blockSize = ChunkBlockSize((uintptr_t)block);
    if (!blockSize)
        return false;
    // The link is written over the first bytes of the block, so its old contents are lost. The
    // pointer must be one that Alloc returned, as only its chunk is looked up.
    FreeBlock* freed = (FreeBlock*)block;
    SizeClass& sc = m_classes[blockSize / kGranule - 1];
    freed->next = sc.freeList;
    sc.freeList = freed;
    return true;
}

size_t SmallBlockPool::BlockSize(const void* block) const
{
    if (!block)
        return 0;
    Lock lock(m_locked);
    return ChunkBlockSize((uintptr_t)block);
}

size_t SmallBlockPool::ChunkBlockSize(uintptr_t address) const
{
    if (!m_chunkKeyCount)
        return 0;
    uintptr_t key = ChunkKey(address);
    // The probe ends because RememberChunk keeps at least half of the slots empty.
    for (size_t i = KeyHome(key, m_chunkKeyCapacity);; i = (i + 1) & (m_chunkKeyCapacity - 1)) {
        if (m_chunkKeys[i] == key)
            break;
        if (m_chunkKeys[i] == 0)
            return 0;
    }
    uintptr_t chunk = key << kChunkBits;
    if (address < chunk + kChunkHeader)
        return 0;
    return *(const uint32_t*)chunk;
}

bool SmallBlockPool::AddChunk(SizeClass& sc, size_t blockSize)
{
    if (!m_spareCount && !TakeSlab())
        return false;
    char* chunk = m_spareChunks;
    // The key is stored before the chunk is taken from the spares, so on failure the chunk stays
    // available for a later call.
    if (!RememberChunk(ChunkKey((uintptr_t)chunk)))
        return false;
    m_spareChunks += kChunkBytes;
    --m_spareCount;
    *(uint32_t*)chunk = (uint32_t)blockSize;
    sc.unused = chunk + kChunkHeader;
    // Rounded down to whole blocks, so unused meets unusedEnd exactly: 32-byte blocks fit 2047
    // times into 65520 bytes, leaving 16 unused.
    sc.unusedEnd = sc.unused + (kChunkBytes - kChunkHeader) / blockSize * blockSize;
    return true;
}

bool SmallBlockPool::TakeSlab()
{
    if (m_slabCount == m_slabCapacity) {
        size_t capacity = m_slabCapacity ? m_slabCapacity * 2 : 16;
        void** slabs = (void**)realloc(m_slabs, capacity * sizeof(void*));
        if (!slabs)
            return false;
        m_slabs = slabs;
        m_slabCapacity = capacity;
    }
    // One chunk more than is used, so that the chunks can start on a chunk boundary.
    void* raw = malloc(kChunkBytes * (kChunksPerSlab + 1));
    if (!raw)
        return false;
    // The raw pointer is kept because free needs it, not the aligned one: 0x12340010 rounds up to
    // 0x12350000.
    m_slabs[m_slabCount++] = raw;
    uintptr_t first = ((uintptr_t)raw + kChunkBytes - 1) & ~(uintptr_t)(kChunkBytes - 1);
    m_spareChunks = (char*)first;
    m_spareCount = kChunksPerSlab;
    return true;
}

bool SmallBlockPool::RememberChunk(uintptr_t key)
{
    // Grows before the table is more than half full: 64 slots take 32 keys, and the 33rd doubles
    // them. Keys are placed anew because their home slot depends on the capacity.
    if ((m_chunkKeyCount + 1) * 2 > m_chunkKeyCapacity) {
        size_t capacity = m_chunkKeyCapacity ? m_chunkKeyCapacity * 2 : 64;
        uintptr_t* keys = (uintptr_t*)calloc(capacity, sizeof(uintptr_t));
        if (!keys)
            return false;
        for (size_t i = 0; i < m_chunkKeyCapacity; ++i) {
            if (!m_chunkKeys[i])
                continue;
            size_t j = KeyHome(m_chunkKeys[i], capacity);
            while (keys[j])
                j = (j + 1) & (capacity - 1);
            keys[j] = m_chunkKeys[i];
        }
        free(m_chunkKeys);
        m_chunkKeys = keys;
        m_chunkKeyCapacity = capacity;
    }
    size_t i = KeyHome(key, m_chunkKeyCapacity);
    while (m_chunkKeys[i])
        i = (i + 1) & (m_chunkKeyCapacity - 1);
    m_chunkKeys[i] = key;
    ++m_chunkKeyCount;
    return true;
}
