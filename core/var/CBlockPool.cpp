// The block pool: one free list per 16-byte size class up to MAX_POOLED_BYTES;
// larger blocks go straight to the heap. Each list keeps at most
// MAX_FREE_BLOCKS blocks, so that a burst of objects does not hold its memory
// for ever. Under AddressSanitizer every block goes to the heap, so that a
// use after destruction is still caught.
#include "core/var/CBlockPool.h"

#include <cstdint>

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool POOL_ENABLED = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool POOL_ENABLED = false;
#else
constexpr bool POOL_ENABLED = true;
#endif
#else
constexpr bool POOL_ENABLED = true;
#endif

constexpr size_t GRANULE = 16;
constexpr size_t MAX_POOLED_BYTES = 1024;
constexpr size_t SIZE_CLASSES = MAX_POOLED_BYTES / GRANULE + 1;
constexpr uint32_t MAX_FREE_BLOCKS = 4096;

struct tFreeBlock {
    tFreeBlock *next;
};

struct tFreeList {
    tFreeBlock *first;
    uint32_t count;
};

tFreeList freeLists[SIZE_CLASSES];

// Every class holds at least a free-list link.
size_t sizeClassOf(size_t bytes) { return bytes <= GRANULE ? 1 : (bytes + GRANULE - 1) / GRANULE; }

}  // namespace

void *CBlockPool::allocate(size_t bytes) {
    size_t sizeClass = sizeClassOf(bytes);
    if (!POOL_ENABLED || sizeClass >= SIZE_CLASSES) return ::operator new(bytes);
    tFreeList &list = freeLists[sizeClass];
    if (list.first == nullptr) return ::operator new(sizeClass * GRANULE);
    tFreeBlock *block = list.first;
    list.first = block->next;
    list.count--;
    return block;
}

void CBlockPool::release(void *block, size_t bytes) {
    if (block == nullptr) return;
    size_t sizeClass = sizeClassOf(bytes);
    if (!POOL_ENABLED || sizeClass >= SIZE_CLASSES || freeLists[sizeClass].count >= MAX_FREE_BLOCKS) {
        ::operator delete(block);
        return;
    }
    tFreeList &list = freeLists[sizeClass];
    list.first = new (block) tFreeBlock{list.first};
    list.count++;
}
