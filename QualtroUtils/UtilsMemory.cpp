// Allocation (file and line are for the caller's reference; not used). On Windows, small blocks
// come from one process-wide SmallBlockPool: the C heap there takes a lock and walks its own
// structures on every call, where the C library elsewhere keeps per-thread caches that are
// faster than the pool. MemFree and MemRealloc tell pool blocks from heap blocks by address, so
// blocks from malloc may be passed to them too. Builds with AddressSanitizer keep every block on
// the C heap, where it checks each access.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#if defined(_WIN32) || defined(__GLIBC__) || defined(__linux__)
#include <malloc.h>
#endif

#include "QualtroUtils/SmallBlocks.h"
#include "QualtroUtils/UtilsString.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define QUALTRO_ADDRESS_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUALTRO_ADDRESS_CHECKS 1
#endif
#endif

#if defined(_WIN32) && !defined(QUALTRO_ADDRESS_CHECKS)
constexpr bool kPoolSmallBlocks = true;
#else
constexpr bool kPoolSmallBlocks = false;
#endif

// Never destroyed: blocks may still be freed while other static objects go away.
SmallBlockPool& Pool()
{
    alignas(SmallBlockPool) static unsigned char storage[sizeof(SmallBlockPool)];
    static SmallBlockPool* pool = new (storage) SmallBlockPool();
    return *pool;
}

void* PoolAlloc(size_t size)
{
    if (kPoolSmallBlocks && size <= SmallBlockPool::kLargestBlock)
        if (void* block = Pool().Alloc(size))
            return block;
    return malloc(size);
}

} // namespace

void* MemAlloc(size_t size, const char* file, int line)
{
    return PoolAlloc(size ? size : 1);
}

void* MemCalloc(size_t count, size_t elementSize, const char* file, int line)
{
    if (count == 0 || elementSize == 0)
        count = elementSize = 1;
    if (count > SIZE_MAX / elementSize)
        return nullptr;
    size_t size = count * elementSize;
    if (!kPoolSmallBlocks || size > SmallBlockPool::kLargestBlock)
        return calloc(count, elementSize);
    void* block = PoolAlloc(size);
    if (block)
        memset(block, 0, size);
    return block;
}

void* MemRealloc(void* block, size_t newSize, const char* file, int line)
{
    if (!newSize)
        newSize = 1;
    size_t oldSize = kPoolSmallBlocks ? Pool().BlockSize(block) : 0;
    if (!oldSize)
        return block ? realloc(block, newSize) : PoolAlloc(newSize);
    if (newSize <= oldSize)
        return block;
    void* grown = PoolAlloc(newSize);
    if (!grown)
        return nullptr;
    memcpy(grown, block, oldSize);
    Pool().Free(block);
    return grown;
}

void MemFree(void* block, const char* file, int line)
{
    if (!block || (kPoolSmallBlocks && Pool().Free(block)))
        return;
    free(block);
}

size_t MemBlockSize(const void* block)
{
    if (!block)
        return 0;
    if (kPoolSmallBlocks)
        if (size_t size = Pool().BlockSize(block))
            return size;
#if defined(_WIN32)
    return _msize(const_cast<void*>(block));
#elif defined(__GLIBC__)
    return malloc_usable_size(const_cast<void*>(block));
#else
    return 0;
#endif
}
