// The constants compiled code loads: one value cell per distinct literal
// (numbers, bools, texts, class and function references), found by a key of
// the literal's kind and value so that equal literals share one cell. A text
// constant's cell holds a string object the pool owns. Each engine has one
// pool, filled by its compiler and read by its machine.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "core/vm/tStackElement.h"

class CConstantPool {
public:
    CConstantPool() = default;
    CConstantPool(const CConstantPool &) = delete;
    CConstantPool &operator=(const CConstantPool &) = delete;
    ~CConstantPool() { truncate(0); }

    // The cell a LOAD of kind LOAD_TYPE_CONSTANT names by its indexOp2; null
    // when out of range.
    const tStackElement *element(int index) const {
        return index >= 0 && static_cast<size_t>(index) < elements.size() ? &elements[index] : nullptr;
    }
    tStackElement &at(int index) { return elements[static_cast<size_t>(index)]; }
    int count() const { return static_cast<int>(elements.size()); }

    // The index of the cell filed under `key`, or -1.
    int find(const std::string &key) const;
    // Files a new cell under `key` (which must be new) and returns its index.
    int add(const std::string &key, const tStackElement &cell);
    // Drops the cells made after the first `count`, with their string
    // objects. Restoring a registry snapshot calls it with the count the
    // snapshot was taken at: later constants serve only code it drops.
    void truncate(int count);

private:
    std::unordered_map<std::string, int> indexByKey;
    std::vector<tStackElement> elements;
};
