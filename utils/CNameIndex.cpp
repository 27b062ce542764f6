#include "utils/CNameIndex.h"

void CNameIndex::insert(int32_t position, uint32_t hash) {
    // At most half full, so that a probe ends soon.
    if (2 * (used + 1) > slots.size()) {
        std::vector<tSlot> old;
        old.swap(slots);
        slots.assign(old.empty() ? FIRST_SIZE : 2 * old.size(), tSlot{-1, 0});
        for (const tSlot &slot : old) {
            if (slot.position >= 0) place(slot.position, slot.hash);
        }
    }
    place(position, hash);
    used++;
}

void CNameIndex::place(int32_t position, uint32_t hash) {
    size_t mask = slots.size() - 1;
    size_t i = hash & mask;
    while (slots[i].position >= 0) i = (i + 1) & mask;
    slots[i] = {position, hash};
}

void CNameIndex::clear() {
    slots.clear();
    used = 0;
}
