// The std::vector allocator of the library's pools: blocks come from a pool
// given when the container is made, or from the heap when it has none. A
// container keeps its pool for its life: assignment copies elements, not the
// pool. `Pool` has allocate(bytes) and release(block, bytes).
#pragma once

#include <cstddef>
#include <new>

template <typename T, typename Pool>
struct tPooledAllocator {
    using value_type = T;
    Pool *pool = nullptr;

    tPooledAllocator() = default;
    explicit tPooledAllocator(Pool *blocks) : pool(blocks) {}
    template <typename U>
    tPooledAllocator(const tPooledAllocator<U, Pool> &other) : pool(other.pool) {}
    T *allocate(size_t n) {
        return static_cast<T *>(pool != nullptr ? pool->allocate(n * sizeof(T)) : ::operator new(n * sizeof(T)));
    }
    void deallocate(T *block, size_t n) {
        if (pool != nullptr)
            pool->release(block, n * sizeof(T));
        else
            ::operator delete(block);
    }
    template <typename U>
    bool operator==(const tPooledAllocator<U, Pool> &other) const { return pool == other.pool; }
    template <typename U>
    bool operator!=(const tPooledAllocator<U, Pool> &other) const { return pool != other.pool; }
};
