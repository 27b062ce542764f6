// Recycled memory for the small blocks that come and go with every script
// object: the object itself and its tables of member slots. A block given
// back is kept on a free list of its size class and handed out again, so
// that making and destroying objects in a loop does not go through the
// general heap each time. Each engine has its own pool (core/CEngine.h); a
// pool is used by one thread at a time, as its engine is. Every block is a
// block of the general heap, so one given back where no pool is at hand goes
// straight back to the heap.
//
// One free list per 16-byte size class up to MAX_POOLED_BYTES; larger blocks
// go straight to the heap. Each list keeps at most MAX_FREE_BLOCKS blocks, so
// that a burst of objects does not hold its memory for ever. Under
// AddressSanitizer every block goes to the heap, so that a use after
// destruction is still caught.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "utils/VorlaExport.h"

class CBlockPool {
public:
    CBlockPool() = default;
    CBlockPool(const CBlockPool &) = delete;
    CBlockPool &operator=(const CBlockPool &) = delete;
    ~CBlockPool();

    // A block of at least `bytes` bytes; `bytes` must be given again to release it.
    void *allocate(size_t bytes) {
        size_t sizeClass = sizeClassOf(bytes);
        if (!POOL_ENABLED || sizeClass >= SIZE_CLASSES) return ::operator new(bytes);
        tFreeList &list = freeLists[sizeClass];
        tFreeBlock *block = list.first;
        if (block == nullptr) return ::operator new(sizeClass * GRANULE);
        list.first = block->next;
        list.count--;
        return block;
    }

    void release(void *block, size_t bytes) {
        size_t sizeClass = sizeClassOf(bytes);
        if (block == nullptr) return;
        if (!POOL_ENABLED || sizeClass >= SIZE_CLASSES || freeLists[sizeClass].count >= MAX_FREE_BLOCKS) {
            ::operator delete(block);
            return;
        }
        tFreeList &list = freeLists[sizeClass];
        list.first = new (block) tFreeBlock{list.first};
        list.count++;
    }

private:
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool POOL_ENABLED = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    static constexpr bool POOL_ENABLED = false;
#else
    static constexpr bool POOL_ENABLED = true;
#endif
#else
    static constexpr bool POOL_ENABLED = true;
#endif
    static constexpr size_t GRANULE = 16;
    static constexpr size_t MAX_POOLED_BYTES = 1024;
    static constexpr size_t SIZE_CLASSES = MAX_POOLED_BYTES / GRANULE + 1;
    static constexpr uint32_t MAX_FREE_BLOCKS = 4096;

    struct tFreeBlock {
        tFreeBlock *next;
    };
    struct tFreeList {
        tFreeBlock *first;
        uint32_t count;
    };

public:
    // The size of the heap block that serves `bytes`.
    static size_t blockBytes(size_t bytes) {
        size_t sizeClass = sizeClassOf(bytes);
        return !POOL_ENABLED || sizeClass >= SIZE_CLASSES ? bytes : sizeClass * GRANULE;
    }

private:
    // Every class holds at least a free-list link.
    static size_t sizeClassOf(size_t bytes) { return bytes <= GRANULE ? 1 : (bytes + GRANULE - 1) / GRANULE; }

    tFreeList freeLists[SIZE_CLASSES] = {};
};

// The pool of the engine running on this thread (set with it by
// CEngineScope), else the default engine's, else null (core/CEngine.cpp).
VORLA_API extern thread_local CBlockPool *runningBlockPool __attribute__((tls_model("initial-exec")));
VORLA_API CBlockPool *defaultBlockPool();

inline CBlockPool *currentBlockPool() {
    CBlockPool *pool = runningBlockPool;
    return pool != nullptr ? pool : defaultBlockPool();
}

// Blocks from the current engine's pool, or from the heap without one.
inline void *allocatePoolBlock(size_t bytes) {
    CBlockPool *pool = currentBlockPool();
    return pool != nullptr ? pool->allocate(bytes) : ::operator new(CBlockPool::blockBytes(bytes));
}

inline void releasePoolBlock(void *block, size_t bytes) {
    CBlockPool *pool = currentBlockPool();
    if (pool != nullptr)
        pool->release(block, bytes);
    else
        ::operator delete(block);
}

// std::vector allocator drawing on the pool (for tables the library grows).
template <typename T>
struct tPoolAllocator {
    using value_type = T;
    tPoolAllocator() = default;
    template <typename U>
    tPoolAllocator(const tPoolAllocator<U> &) {}
    T *allocate(size_t n) { return static_cast<T *>(allocatePoolBlock(n * sizeof(T))); }
    void deallocate(T *block, size_t n) { releasePoolBlock(block, n * sizeof(T)); }
    template <typename U>
    bool operator==(const tPoolAllocator<U> &) const { return true; }
    template <typename U>
    bool operator!=(const tPoolAllocator<U> &) const { return false; }
};
