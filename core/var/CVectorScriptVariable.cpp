// Vector objects: element storage and their script members.
#include "core/var/CVectorScriptVariable.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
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

// The characters of a text element: borrowed, or its string object's.
const char *elementChars(const tStackElement &e) {
    if ((e.properties & STK_TYPE_OBJECT) && e.varRef != nullptr)
        return static_cast<CScriptVariable *>(e.varRef)->toString()->c_str();
    return reinterpret_cast<const char *>(e.value);
}

bool isNumber(const tStackElement &e) { return e.properties & (STK_TYPE_INTEGER | STK_TYPE_FLOAT); }

double numberOf(const tStackElement &e) {
    return (e.properties & STK_TYPE_INTEGER) ? static_cast<double>(stackElementInt(e))
                                             : static_cast<double>(stackElementFloat(e));
}

// == as indexOf and contains use it.
bool sameValue(const tStackElement &a, const tStackElement &b) {
    if (isNumber(a) && isNumber(b)) return numberOf(a) == numberOf(b);
    if ((a.properties & STK_TYPE_STRING) && (b.properties & STK_TYPE_STRING))
        return std::strcmp(elementChars(a), elementChars(b)) == 0;
    if (stackElementType(a) != stackElementType(b)) return false;
    if (a.properties & STK_TYPE_BOOL) return stackElementBool(a) == stackElementBool(b);
    if (a.properties & (STK_TYPE_NULL | STK_TYPE_UNDEFINED)) return true;
    return a.varRef == b.varRef && a.value == b.value;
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

// Fails the running call with the subscript's message; false.
static bool failOutOfBounds(CObjectKeeper *vm, int index) {
    if (vm != nullptr) vm->setNativeError(("Index vector out of bounds (" + std::to_string(index) + ")!").c_str());
    return false;
}

void CVectorScriptVariable::insert(int index, tStackElement *value) {
    if (index < 0 || static_cast<size_t>(index) > elements.size()) {
        failOutOfBounds(keeper(), index);
        return;
    }
    const size_t before = elements.size();
    add(value);
    if (elements.size() == before) return;  // add failed, and said why
    std::rotate(elements.begin() + index, elements.end() - 1, elements.end());
}

void CVectorScriptVariable::remove(int index) {
    if (index < 0 || static_cast<size_t>(index) >= elements.size()) {
        failOutOfBounds(keeper(), index);
        return;
    }
    std::rotate(elements.begin() + index, elements.begin() + index + 1, elements.end());
    pop();
}

int CVectorScriptVariable::indexOf(tStackElement *value) {
    for (size_t i = 0; i < elements.size(); i++)
        if (sameValue(elements[i], *value)) return static_cast<int>(i);
    return -1;
}

tStackElement *CVectorScriptVariable::join(const char *separator) {
    CObjectKeeper *vm = keeper();
    if (vm == nullptr) return nullptr;
    std::string text;
    for (size_t i = 0; i < elements.size(); i++) {
        if (i > 0) text += separator;
        if (!vm->valueText(elements[i], text)) {
            vm->failNativeCall();
            return nullptr;
        }
    }
    return vm->textResult(text);
}

CVectorScriptVariable *CVectorScriptVariable::slice(int start, int end) {
    const int size = static_cast<int>(elements.size());
    start = std::clamp(start, 0, size);
    end = std::clamp(end, start, size);
    CVectorScriptVariable *part = new CVectorScriptVariable(engine());
    for (int i = start; i < end; i++) part->add(&elements[i]);
    return part;
}

void CVectorScriptVariable::reverse() { std::reverse(elements.begin(), elements.end()); }

void CVectorScriptVariable::sort() {
    bool numbers = true, texts = true;
    for (const tStackElement &e : elements) {
        numbers = numbers && isNumber(e);
        texts = texts && (e.properties & STK_TYPE_STRING);
    }
    if (!numbers && !texts) {
        if (keeper() != nullptr) keeper()->setNativeError("sort() sorts numbers or texts, not a mix");
        return;
    }
    if (numbers)
        std::stable_sort(elements.begin(), elements.end(),
                         [](const tStackElement &a, const tStackElement &b) { return numberOf(a) < numberOf(b); });
    else
        std::stable_sort(elements.begin(), elements.end(), [](const tStackElement &a, const tStackElement &b) {
            return std::strcmp(elementChars(a), elementChars(b)) < 0;
        });
}
