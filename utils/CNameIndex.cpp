#include "utils/CNameIndex.h"

void CNameIndex::insert(int32_t position, uint32_t hash) {
    if (slots.empty()) {
        // A cleared index keeps its room.
        slots.assign(FIRST_SIZE, tSlot{-1, 0});
    } else if (2 * (used + 1) > slots.size()) {
        // At most half full, so that a probe ends soon.
        std::vector<tSlot> old;
        old.swap(slots);
        slots.assign(2 * old.size(), tSlot{-1, 0});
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
