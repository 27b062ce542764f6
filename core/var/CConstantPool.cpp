// The constant pool's look-up, growth and truncation.
#include "core/var/CConstantPool.h"

#include "core/var/CStringScriptVariable.h"

int CConstantPool::find(const std::string &key) const {
    auto found = indexByKey.find(key);
    return found == indexByKey.end() ? -1 : found->second;
}

// The index is the count before the push, so cell and key agree: with 5 cells filed, the new one
// gets index 5.
int CConstantPool::add(const std::string &key, const tStackElement &cell) {
    int index = count();
    elements.push_back(cell);
    indexByKey[key] = index;
    return index;
}

void CConstantPool::truncate(int newCount) {
    if (newCount < 0 || newCount >= count()) return;
    for (size_t i = static_cast<size_t>(newCount); i < elements.size(); i++) {
        // After the resize nothing here points to the string object any more, so it is destroyed
        // first.
        if (elements[i].properties == STK_TYPE_STRING) CScriptVariable::destroy(static_cast<CStringScriptVariable *>(elements[i].varRef));
    }
    elements.resize(static_cast<size_t>(newCount));
    // A key left behind would make find return a dropped index, which a later constant may reuse.
    // Cutting 8 cells to 5 erases the keys of 5 to 7.
    for (auto entry = indexByKey.begin(); entry != indexByKey.end();) {
        entry = entry->second >= newCount ? indexByKey.erase(entry) : std::next(entry);
    }
}
