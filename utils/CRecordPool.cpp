/*
 * Serves a request from the free list first, then from the uncut rest of the newest chunk, and
 * only then from a new chunk. A block must be released with the byte count it was allocated with,
 * since that count alone tells a pool block from a heap block. When the live count falls to zero,
 * all chunks go at once.
 */
#include "utils/CRecordPool.h"

#include <new>

#include "utils/Sanitizers.h"

namespace {
constexpr bool POOL_ENABLED = !ADDRESS_SANITIZER;
}  // namespace

void *CRecordPool::allocate(size_t bytes) {
    if (blockBytes == 0) blockBytes = roundUp(bytes);
    if (!POOL_ENABLED || bytes > blockBytes) return ::operator new(bytes);
    liveBlocks++;
    if (freeBlocks != nullptr) {
        tFreeBlock *block = freeBlocks;
        freeBlocks = block->next;
        return block;
    }
    if (unused == chunkEnd) {
        char *memory = static_cast<char *>(::operator new(ALIGNMENT + blockBytes * BLOCKS_PER_CHUNK));
        newestChunk = new (memory) tChunk{newestChunk};
        unused = memory + ALIGNMENT;
        chunkEnd = unused + blockBytes * BLOCKS_PER_CHUNK;
    }
    void *block = unused;
    unused += blockBytes;
    return block;
}

void CRecordPool::release(void *block, size_t bytes) {
    if (block == nullptr) return;
    if (!POOL_ENABLED || bytes > blockBytes) {
        ::operator delete(block);
        return;
    }
    // The link overwrites the start of the released block, so the list needs no memory of its own.
    freeBlocks = new (block) tFreeBlock{freeBlocks};
    if (--liveBlocks == 0) releaseChunks();
}

void CRecordPool::releaseChunks() {
    while (newestChunk != nullptr) {
        tChunk *previous = newestChunk->previous;
        ::operator delete(newestChunk);
        newestChunk = previous;
    }
    unused = chunkEnd = nullptr;
    freeBlocks = nullptr;
}
