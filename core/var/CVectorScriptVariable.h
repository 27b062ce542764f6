// The vector object (the array value written in square brackets) with its
// script members (size, add, pop, insert, remove, indexOf, contains, join,
// slice, reverse, clear, sort, sort with a comparator).
#pragma once

#include "core/var/CScriptVariable.h"
#include "core/var/tElementStore.h"

class VORLA_API CVectorScriptVariable : public CScriptVariable {
public:
    explicit CVectorScriptVariable(CEngine *engine);
    size_t objectBytes() const override { return sizeof(*this); }
    // Gives the elements' objects their shares back, then frees the slots
    // and gives the engine back what their storage was charged.
    ~CVectorScriptVariable() override;
    // Also empties the vector, releasing every element's object by share.
    void destroyContents(bool deleteNativeObject) override;

    // Number of elements.
    int size() { return static_cast<int>(elements.size()); }
    // Appends an undefined element and returns it; valid until the next append.
    tStackElement *newSlot();
    // Appends the value as an assignment would store it (text gets its own
    // string object, an object gets one more share).
    void add(tStackElement *value);
    // add for a number or bool of its own (held as it is: nothing to share
    // or copy) while the storage has room for it, so that nothing can fail
    // or throw; false, with nothing done, for anything else.
    bool addPlainInPlace(const tStackElement &value) {
        if (!isPlainValue(value) || elements.size() == elements.capacity()) return false;
        // (No growth: nothing to charge.)
        elements.push_back({stackElementType(value), value.value, nullptr});
        return true;
    }
    // Removes the last element and leaves it as the call's result in the
    // virtual machine's return value (undefined when the vector is empty).
    void pop();

    // The members a script calls besides size, add and pop. An index outside
    // the vector (for insert: outside 0..size) fails the call with "Index
    // vector out of bounds (i)!", as subscripts do.
    void insert(int index, tStackElement *value);
    // Leaves the removed element as the call's result, as pop does.
    void remove(int index);
    // Equality as == for numbers, bools and texts; identity for objects.
    int indexOf(tStackElement *value);
    bool contains(tStackElement *value) { return indexOf(value) != -1; }
    // The elements' texts with `separator` between them.
    tStackElement *join(const char *separator);
    // A new vector of the elements from `start` up to `end` (clamped).
    CVectorScriptVariable *slice(int start, int end);
    void reverse();
    void clear() { releaseElements(); }
    // Numbers ascending or texts by byte order, stable; a mix fails the call.
    void sort();
    // Stable, by the script function `less(a, b)` that is true when a goes
    // first. The comparator's error, a result that is no bool, or a change
    // the comparator made to the vector fails the call and leaves the
    // vector as it was (as the comparator left it).
    void sortBy(tStackElement *less);

    tElementStore elements;

    // Registry positions of the built-in members "add" and "size", which the
    // virtual machine calls directly on a vector (-1 before start-up). Every
    // registry set has them there: native functions come first and stay.

private:
    static bool isPlainValue(const tStackElement &value) {
        unsigned short type = stackElementType(value);
        return (type == STK_TYPE_INTEGER || type == STK_TYPE_FLOAT || type == STK_TYPE_BOOL) &&
               !(value.properties & (STK_FLAG_VAR_REF | STK_FLAG_NATIVE));
    }
    void releaseElements();
    // Charges the engine for what the storage grew by since it had `capacityBefore`.
    void chargeGrowth(size_t capacityBefore);
    // Fails the running call, and says so, when the engine is past its memory limit.
    bool failOverMemoryLimit(CObjectKeeper *vm);
};
