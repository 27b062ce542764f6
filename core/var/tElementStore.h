// The element storage of a vector: a growable array of cells that grows by
// doubling through realloc, so that a large store moves by remapping its
// pages instead of copying them, and the old and the new block never both
// take memory.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>

#include "core/vm/tStackElement.h"

struct tElementStore {
    static_assert(std::is_trivially_copyable<tStackElement>::value, "cells move as bytes");

    tElementStore() = default;
    tElementStore(const tElementStore &) = delete;
    tElementStore &operator=(const tElementStore &) = delete;
    ~tElementStore() { std::free(cells); }

    size_t size() const { return count; }
    size_t capacity() const { return room; }
    bool empty() const { return count == 0; }
    tStackElement *data() { return cells; }
    tStackElement *begin() { return cells; }
    tStackElement *end() { return cells + count; }
    const tStackElement *begin() const { return cells; }
    const tStackElement *end() const { return cells + count; }
    tStackElement &operator[](size_t i) { return cells[i]; }
    const tStackElement &operator[](size_t i) const { return cells[i]; }
    tStackElement &back() { return cells[count - 1]; }

    void push_back(const tStackElement &cell) {
        if (count == room) grow();
        cells[count++] = cell;
    }
    void pop_back() { count--; }
    // Keeps the storage: a vector cleared is usually filled again.
    void clear() { count = 0; }

private:
    void grow() {
        const size_t wanted = room == 0 ? 4 : 2 * room;
        void *moved = std::realloc(cells, wanted * sizeof(tStackElement));
        if (moved == nullptr) throw std::bad_alloc();
        cells = static_cast<tStackElement *>(moved);
        room = wanted;
    }

    tStackElement *cells = nullptr;
    size_t count = 0;
    size_t room = 0;
};
