// tReservedArray: room for many elements at an address that never changes,
// taken from the system as address space only. Pages become memory when they
// are first written, so a stack that may grow to millions of records costs
// what it uses, and pointers into it stay valid however far it grows.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

#include "utils/Sanitizers.h"

template <typename T>
class tReservedArray {
public:
    // Reserves room for up to `wanted` elements, and for fewer (halving, down
    // to `least`) when the system refuses that much; capacity() says how
    // many. The memory reads as zero bytes until written.
    tReservedArray(size_t wanted, size_t least) {
        for (size_t count = wanted; count >= least && count != 0; count /= 2) {
            void *memory = mmap(nullptr, count * sizeof(T), PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
            if (memory != MAP_FAILED) {
                elements = static_cast<T *>(memory);
                count_ = count;
                return;
            }
        }
    }
    ~tReservedArray() {
        showRootToLeakChecker(elements, inUse_ * sizeof(T), 0);
        if (elements != nullptr) munmap(elements, count_ * sizeof(T));
    }
    tReservedArray(const tReservedArray &) = delete;
    tReservedArray &operator=(const tReservedArray &) = delete;

    T *data() const { return elements; }
    size_t capacity() const { return count_; }
    T &operator[](size_t index) const { return elements[index]; }
    // The first `count` elements are in use: what they point to is held.
    void setInUse(size_t count) {
        showRootToLeakChecker(elements, inUse_ * sizeof(T), count * sizeof(T));
        inUse_ = count;
    }

private:
    T *elements = nullptr;
    size_t count_ = 0;
    size_t inUse_ = 0;
};
