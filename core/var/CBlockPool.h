// Recycled memory for the small blocks that come and go with every script
// object: the object itself and its tables of member slots. A block given
// back is kept on a free list of its size class and handed out again, so
// that making and destroying objects in a loop does not go through the
// general heap each time. The engine runs on one thread, and so does this.
#pragma once

#include <cstddef>
#include <new>

class CBlockPool {
public:
    // A block of at least `bytes` bytes; `bytes` must be given again to release it.
    static void *allocate(size_t bytes);
    static void release(void *block, size_t bytes);
};

// std::vector allocator drawing on the pool (for tables the library grows).
template <typename T>
struct tPoolAllocator {
    using value_type = T;
    tPoolAllocator() = default;
    template <typename U>
    tPoolAllocator(const tPoolAllocator<U> &) {}
    T *allocate(size_t n) { return static_cast<T *>(CBlockPool::allocate(n * sizeof(T))); }
    void deallocate(T *block, size_t n) { CBlockPool::release(block, n * sizeof(T)); }
    template <typename U>
    bool operator==(const tPoolAllocator<U> &) const { return true; }
    template <typename U>
    bool operator!=(const tPoolAllocator<U> &) const { return false; }
};
