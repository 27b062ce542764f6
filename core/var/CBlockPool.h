// Recycled memory for the small blocks that come and go with every script
// object: the object itself, its tables of member slots and its share record. A block given
// back is kept on a free list of its size class and handed out again, so
// that making and destroying objects in a loop does not go through the
// general heap each time. Each engine has its own pool (core/CEngine.h); a
// pool is used by one thread at a time, as its engine is. Every block is a
// block of the general heap of its size class's size, so any block may go
// straight back to the heap.
//
// One free list per 16-byte size class up to MAX_POOLED_BYTES (sized to the
// general heap's chunks, see sizeClassOf); larger blocks
// go straight to the heap. Each list keeps at most as many blocks as its class
// has in use (and MAX_FREE_BLOCKS in any case): a program that drops and
// rebuilds a structure of any size finds its blocks again, while a burst of
// objects that goes keeps at most half of its memory. Under
// AddressSanitizer every block goes to the heap, so that a use after
// destruction is still caught.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "utils/Sanitizers.h"
#include "utils/tPooledAllocator.h"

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
        list.inUse++;
        tFreeBlock *block = list.first;
        if (block == nullptr) return ::operator new(classBytes(sizeClass));
        list.first = block->next;
        list.count--;
        return block;
    }

    void release(void *block, size_t bytes) {
        size_t sizeClass = sizeClassOf(bytes);
        if (block == nullptr) return;
        if (!POOL_ENABLED || sizeClass >= SIZE_CLASSES) {
            ::operator delete(block);
            return;
        }
        tFreeList &list = freeLists[sizeClass];
        // (A block made outside the pool may come back through it.)
        if (list.inUse > 0) list.inUse--;
        if (list.count >= MAX_FREE_BLOCKS && list.count >= list.inUse) {
            ::operator delete(block);
            return;
        }
        list.first = new (block) tFreeBlock{list.first};
        list.count++;
    }

private:
    static constexpr bool POOL_ENABLED = !ADDRESS_SANITIZER;
    static constexpr size_t GRANULE = 16;
    static constexpr size_t HEAP_HEADER = 8;
    static constexpr size_t MAX_POOLED_BYTES = 1024;
    static constexpr size_t SIZE_CLASSES = (MAX_POOLED_BYTES + HEAP_HEADER) / GRANULE + 2;
    static constexpr uint32_t MAX_FREE_BLOCKS = 4096;

    struct tFreeBlock {
        tFreeBlock *next;
    };
    struct tFreeList {
        tFreeBlock *first;
        uint32_t count;
        // Blocks handed out and not yet given back.
        uint32_t inUse;
    };

public:
    // The size of the heap block that serves `bytes`.
    static size_t blockBytes(size_t bytes) {
        size_t sizeClass = sizeClassOf(bytes);
        return !POOL_ENABLED || sizeClass >= SIZE_CLASSES ? bytes : classBytes(sizeClass);
    }

private:
    // Class c holds blocks of 16c - 8 bytes: with the general heap's 8-byte
    // header each fills a 16-byte multiple of the heap exactly (a block of
    // 16c bytes would take 16 more). Every class holds a free-list link.
    static size_t sizeClassOf(size_t bytes) { return (bytes + HEAP_HEADER + GRANULE - 1) / GRANULE; }
    static size_t classBytes(size_t sizeClass) { return sizeClass * GRANULE - HEAP_HEADER; }

    tFreeList freeLists[SIZE_CLASSES] = {};
};

// Tables the library grows (an object's member slots) draw on their engine's pool.
template <typename T>
using tPoolAllocator = tPooledAllocator<T, CBlockPool>;
