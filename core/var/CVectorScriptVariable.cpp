// Vector objects: element storage and the script members "size", "add" and "pop".
#include "core/var/CVectorScriptVariable.h"

#include <cstdint>
#include <string>

#include "core/CEngine.h"
#include "core/model/CScriptClass.h"
#include "core/var/CObjectKeeper.h"
#include "utils/CLog.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// A store from this size on grows into memory that asks for huge pages
// where the system has them: filling it then takes one page fault per
// 2 MiB instead of one per 4 KiB, which is most of what building a large
// vector costs.
constexpr size_t HUGE_PAGE_BYTES = 2u << 20;
constexpr size_t HUGE_STORE_BYTES = 2 * HUGE_PAGE_BYTES;

void adviseHugePages(void *block, size_t bytes) {
#if defined(MADV_HUGEPAGE)
    // Only whole huge pages inside the block: the advice never reaches
    // memory that the block does not own.
    uintptr_t first = (reinterpret_cast<uintptr_t>(block) + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(HUGE_PAGE_BYTES - 1);
    if (end > first) madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

}  // namespace

CVectorScriptVariable::CVectorScriptVariable(CEngine *engine) : CScriptVariable(engine) {
    initObject(CScriptClass::getScriptClass(engine, IDX_CLASS_VECTOR), this);
}

CVectorScriptVariable::~CVectorScriptVariable() {
    releaseElements();
    engine()->chargeMemory(-static_cast<int64_t>(elements.capacity() * sizeof(tStackElement)));
}

void CVectorScriptVariable::destroyContents(bool deleteNativeObject) {
    CScriptVariable::destroyContents(deleteNativeObject);
    releaseElements();
}

void CVectorScriptVariable::releaseElements() {
    // Only objects have anything to give back; the cells go with clear().
    for (tStackElement &element : elements)
        if (element.properties & STK_TYPE_OBJECT) releaseElement(&element);
    elements.clear();
}

void CVectorScriptVariable::makeRoom() {
    const size_t capacity = elements.capacity();
    if (elements.size() < capacity || capacity * sizeof(tStackElement) < HUGE_STORE_BYTES) return;
    // Twice the capacity, as push_back grows; the advice comes before the
    // elements move in, so that the copy already lands in huge pages.
    std::vector<tStackElement> grown;
    grown.reserve(2 * capacity);
    adviseHugePages(grown.data(), grown.capacity() * sizeof(tStackElement));
    grown.assign(elements.begin(), elements.end());
    elements.swap(grown);
}

tStackElement *CVectorScriptVariable::newSlot() {
    const size_t before = elements.capacity();
    makeRoom();
    elements.push_back(STACK_ELEMENT_UNDEFINED);
    chargeGrowth(before);
    return &elements.back();
}

void CVectorScriptVariable::chargeGrowth(size_t capacityBefore) {
    if (elements.capacity() == capacityBefore) return;
    engine()->chargeMemory(static_cast<int64_t>((elements.capacity() - capacityBefore) * sizeof(tStackElement)));
}

void CVectorScriptVariable::add(tStackElement *value) {
    // A number or bool is stored as it is: nothing to share or copy.
    CObjectKeeper *vm = keeper();
    if (isPlainValue(*value)) {
        const size_t before = elements.capacity();
        makeRoom();
        elements.push_back({stackElementType(*value), value->value, nullptr});
        chargeGrowth(before);
        failOverMemoryLimit(vm);
        return;
    }
    if (vm == nullptr) return;
    // Stored as an assignment stores: text gets a string object of its own
    // (a text cell only borrows its characters), an object one more share.
    if (!vm->assignToSlot(newSlot(), *value)) {
        elements.pop_back();
        // The text would pass the memory limit, or the element would be the
        // value's share beyond the limit; the call fails at the script's line.
        if (!failOverMemoryLimit(vm))
            vm->setNativeError(("MAX SHARED VARIABLES (Max. " + std::to_string(CObjectKeeper::MAX_SHARES) + ")").c_str());
        return;
    }
    failOverMemoryLimit(vm);
}

bool CVectorScriptVariable::failOverMemoryLimit(CObjectKeeper *vm) {
    if (vm == nullptr || !engine()->overMemoryLimit()) return false;
    vm->setNativeError(("Out of memory (limit " + std::to_string(engine()->memoryLimit) + " bytes)").c_str());
    return true;
}

void CVectorScriptVariable::pop() {
    CObjectKeeper *vm = keeper();
    if (vm == nullptr) return;
    tStackElement *result = vm->getReturnValue();
    if (elements.empty()) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_WARNING, "pop(): error stack already empty");
        *result = STACK_ELEMENT_UNDEFINED;
        return;
    }
    tStackElement last = elements.back();
    if ((last.properties & STK_TYPE_OBJECT) && last.varRef != nullptr &&
        !static_cast<CScriptVariable *>(last.varRef)->unrefSharedPtr())
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "pop(): error doing unref var");
    elements.pop_back();
    *result = last;
}
