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

namespace {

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

// A stable bottom-up merge sort whose comparison may fail: `takeRight(a, b,
// answer)` sets whether b goes before a, false stops the sort. Whatever the
// comparison answers (a script's comparator need not be consistent), it
// reads and writes only inside `items`.
template <typename TakeRight>
bool mergeSort(std::vector<tStackElement> &items, TakeRight takeRight) {
    const size_t n = items.size();
    std::vector<tStackElement> merged(n);
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t left = 0; left < n; left += 2 * width) {
            const size_t middle = std::min(left + width, n), right = std::min(left + 2 * width, n);
            size_t i = left, j = middle, k = left;
            while (i < middle && j < right) {
                bool rightFirst;
                if (!takeRight(items[i], items[j], rightFirst)) return false;
                merged[k++] = rightFirst ? items[j++] : items[i++];
            }
            while (i < middle) merged[k++] = items[i++];
            while (j < right) merged[k++] = items[j++];
        }
        items.swap(merged);
    }
    return true;
}

bool sameCells(const tElementStore &a, const std::vector<tStackElement> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (a[i].properties != b[i].properties || a[i].value != b[i].value || a[i].varRef != b[i].varRef)
            return false;
    return true;
}

// The tracked object a cell holds, or null.
CScriptVariable *trackedObject(const tStackElement &cell) {
    if (!(cell.properties & STK_TYPE_OBJECT) || cell.varRef == nullptr) return nullptr;
    CScriptVariable *object = static_cast<CScriptVariable *>(cell.varRef);
    return object->sharedNode() != nullptr ? object : nullptr;
}

// One share of every tracked object among `cells` and of the two others
// given (each may be null), for the time a comparator runs: whatever it
// assigns, the objects it is handed and the copies being sorted stay alive.
class tHeldShares {
public:
    tHeldShares(const std::vector<tStackElement> &held, CScriptVariable *first, CScriptVariable *second)
        : cells(held), others{first, second} {
        for (CScriptVariable *&object : others)
            if (object != nullptr && !object->addShare()) object = nullptr;
        for (; taken < cells.size(); taken++)
            if (CScriptVariable *object = trackedObject(cells[taken]); object != nullptr && !object->addShare()) break;
    }
    ~tHeldShares() {
        for (size_t i = 0; i < taken; i++)
            if (CScriptVariable *object = trackedObject(cells[i])) object->unrefSharedPtr();
        for (CScriptVariable *object : others)
            if (object != nullptr) object->unrefSharedPtr();
    }
    tHeldShares(const tHeldShares &) = delete;
    tHeldShares &operator=(const tHeldShares &) = delete;
    // False when a share count was full: not every cell got its share.
    bool all() const { return taken == cells.size(); }

private:
    const std::vector<tStackElement> &cells;
    CScriptVariable *others[2];
    size_t taken = 0;
};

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

tStackElement *CVectorScriptVariable::newSlot() {
    const size_t before = elements.capacity();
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

void CVectorScriptVariable::sortBy(tStackElement *less) {
    CObjectKeeper *vm = keeper();
    if (vm == nullptr) return;
    const tStackElement comparator = *less;
    const std::vector<tStackElement> original(elements.begin(), elements.end());
    // The comparator's captures and the vector itself stay too: the
    // comparator may drop every variable that holds them.
    tHeldShares held(original, trackedObject(comparator), sharedNode() != nullptr ? this : nullptr);
    if (!held.all()) {
        vm->setNativeError(("MAX SHARED VARIABLES (Max. " + std::to_string(CObjectKeeper::MAX_SHARES) + ")").c_str());
        return;
    }
    std::vector<tStackElement> sorted = original;
    bool failed = false;
    const bool sortedAll = mergeSort(sorted, [&](const tStackElement &a, const tStackElement &b, bool &rightFirst) {
        const tStackElement pair[2] = {b, a};
        tStackElement answer;
        if (!vm->callFunctionValue(comparator, pair, 2, answer)) {
            failed = true;
            return false;
        }
        if (stackElementType(answer) != STK_TYPE_BOOL) {
            vm->setNativeError((std::string("sort(less): less(a, b) must return a bool, not ") +
                                valueTypeName(answer))
                                   .c_str());
            return false;
        }
        rightFirst = stackElementBool(answer);
        return true;
    });
    if (failed) {
        vm->failNativeCall();
        return;
    }
    if (!sortedAll) return;
    if (!sameCells(elements, original)) {
        vm->setNativeError("sort(less): the comparator changed the vector");
        return;
    }
    // The same cells in another order: every share stays where it is (and
    // the storage, which the engine is charged for, too).
    std::copy(sorted.begin(), sorted.end(), elements.begin());
}
