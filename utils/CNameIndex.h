// A hash index over a list that the caller keeps: it maps a key (a name, or
// a name and an argument count) to a position in that list, so that a lookup
// in a list of thousands of names costs one hash and a probe or two. The
// index stores positions and their hashes only; the caller's `matches(position)`
// tells whether the entry at a position has the key looked for. One position
// per key: the caller finds before it inserts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CNameIndex {
public:
    // The hash of a name; `salt` separates keys that add a number to the name.
    static uint32_t hashName(const std::string &name, int salt = 0) {
        uint64_t hash = 1469598103934665603ull ^ static_cast<uint32_t>(salt);
        for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
        return static_cast<uint32_t>(hash ^ (hash >> 32));
    }

    // The stored position of the key, which the caller may overwrite, or
    // null when the key is not indexed.
    template <typename Matches>
    int32_t *find(uint32_t hash, Matches matches) {
        if (slots.empty()) return nullptr;
        size_t mask = slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            tSlot &slot = slots[i];
            if (slot.position < 0) return nullptr;
            if (slot.hash == hash && matches(slot.position)) return &slot.position;
        }
    }

    // Indexes a key that is not indexed yet.
    void insert(int32_t position, uint32_t hash);
    void clear();
    size_t size() const { return used; }

private:
    struct tSlot {
        int32_t position;  // -1: empty
        uint32_t hash;
    };
    static constexpr size_t FIRST_SIZE = 16;

    std::vector<tSlot> slots;
    size_t used = 0;

    void place(int32_t position, uint32_t hash);
};
