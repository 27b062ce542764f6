// Memory for records of one size that a parse makes by the thousand and that
// live until the tree is dropped (syntax nodes, scopes). Blocks are cut from
// chunks of many blocks; a block given back goes to a free list, and when the
// last block of a pool is given back its chunks go back to the heap, so that
// dropping a whole tree frees everything without a heap call per record.
// Each engine has its own pools, used by one thread at a time. Under AddressSanitizer
// every block comes from the heap, so that a use after release is caught.
#pragma once

#include <cstddef>

#include "utils/tPooledAllocator.h"

class CRecordPool {
public:
    // Blocks of `bytes`, or with 0 of the size of the first record asked for
    // (a pool that serves one record type).
    explicit constexpr CRecordPool(size_t bytes = 0) : blockBytes(roundUp(bytes)) {}
    CRecordPool(const CRecordPool &) = delete;
    CRecordPool &operator=(const CRecordPool &) = delete;

    // A block of the pool's size; `bytes` (the size operator new asks for)
    // larger than that goes to the heap.
    void *allocate(size_t bytes);
    void release(void *block, size_t bytes);

private:
    struct tFreeBlock {
        tFreeBlock *next;
    };
    // Each chunk starts with a link to the chunk made before it.
    struct tChunk {
        tChunk *previous;
    };
    static constexpr size_t BLOCKS_PER_CHUNK = 512;
    static constexpr size_t ALIGNMENT = alignof(std::max_align_t);

    static constexpr size_t roundUp(size_t bytes) {
        return bytes == 0
                   ? 0
                   : ((bytes < sizeof(tFreeBlock) ? sizeof(tFreeBlock) : bytes) + ALIGNMENT - 1) & ~(ALIGNMENT - 1);
    }

    size_t blockBytes;
    tChunk *newestChunk = nullptr;
    char *unused = nullptr;  // the uncut rest of the newest chunk
    char *chunkEnd = nullptr;
    tFreeBlock *freeBlocks = nullptr;
    size_t liveBlocks = 0;

    void releaseChunks();
};

// Short lists that the front end keeps by the ten thousand (the children of
// a node, the sub-scopes of a scope) draw on their engine's pool of small
// blocks; longer blocks go to the heap.
template <typename T>
using tSmallBlockAllocator = tPooledAllocator<T, CRecordPool>;
