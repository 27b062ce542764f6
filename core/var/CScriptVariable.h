// The script object: the run-time instance of a class. It is the main object,
// every object made with `new`, every vector, struct and string object, and
// every wrapper around a native object handed over by native code. An object
// knows its class, may stand for (and own) one native object, and carries one
// slot per member variable and one per member function, addressed by position
// (compiled code) or by name (member access through `.`).
//
// The object classes are exported so that a host can name them in the
// signatures of its native functions (the binding identifies types by their
// run-time type names).
#pragma once

#include <string>
#include <vector>

#include "core/var/CBlockPool.h"
#include "core/var/CObjectKeeper.h"
#include "core/var/tMemberLayout.h"
#include "core/vm/tStackElement.h"

class CEngine;
class CScriptClass;
class CScriptFunctionObject;

// One member variable slot of an object: its value. The name and declaring
// node are the layout's (core/var/tMemberLayout.h).
struct tSymbolValue {
    tStackElement element;
};

// An object's member values, addressed by position. The block comes from
// the engine's pool and belongs to the table, except with capacity 0: member
// values that live in the object's own block, after the object.
template <typename T>
class tSlotArray {
public:
    size_t size() const { return count; }
    bool empty() const { return count == 0; }
    T &operator[](size_t idx) { return slots[idx]; }
    const T &operator[](size_t idx) const { return slots[idx]; }
    T *data() { return slots; }
    T *begin() { return slots; }
    T *end() { return slots + count; }
    const T *begin() const { return slots; }
    const T *end() const { return slots + count; }

private:
    friend class CScriptVariable;
    T *slots = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
};

// What an object that stands for a native object knows of it. Only host
// objects have one (a block of the engine's pool), so that a script object
// does not pay for it; a built-in object (vector, struct, text, closure) is
// its own native object, of its own class, and needs none.
struct tNativeSide {
    // The class whose native constructor/destructor serve the native object.
    CScriptClass *nativeClass;
    // The native object the object made or took over, and will delete.
    void *createdNativeObject;
    // The native object the object stands for.
    void *nativeObject;
};

// An object's function slots, addressed by position, in a block of the
// object's own or its class layout's.
class tFunctionSlots {
public:
    size_t size() const { return block->count; }
    bool empty() const { return block->count == 0; }
    tFunctionSlot &operator[](size_t idx) { return block->slots()[idx]; }
    tFunctionSlot *begin() { return block->slots(); }
    tFunctionSlot *end() { return block->slots() + block->count; }
    const tFunctionSlot &operator[](size_t idx) const { return block->slots()[idx]; }
    const tFunctionSlot *begin() const { return block->slots(); }
    const tFunctionSlot *end() const { return block->slots() + block->count; }

private:
    friend class CScriptVariable;
    tFunctionBlock *block = &tFunctionBlock::NONE;
};

class VORLA_API CScriptVariable : private tSharedNode {
public:
    // An object of `engine`, whose member tables draw on the engine's pool.
    explicit CScriptVariable(CEngine *engine);

    // Objects live in blocks of their engine's pool: made with
    // new (engine), given back with destroy. A plain new takes a block of
    // the heap of the same size, which a plain delete or destroy may give
    // back, so no mix of the two can free a block into the wrong place.
    static void *operator new(size_t bytes, CEngine *engine);
    static void operator delete(void *block, CEngine *engine);
    // The block of an object with room for `inlineValues` member values after it.
    static void *operator new(size_t bytes, CEngine *engine, uint32_t inlineValues);
    static void operator delete(void *block, CEngine *engine, uint32_t inlineValues);
    static void *operator new(size_t bytes);
    static void operator delete(void *block);
    // Runs the destructor and gives the block back to the object's engine.
    static void destroy(CScriptVariable *object);

    // The virtual operations, in this order in every subclass.

    // The object's text: a string object's own; an empty text for every
    // other object.
    virtual std::string *toString();
    // Files the object in the share pool (with one share when shareNow).
    // Fails with " shared ptr alrady registered" when it already is.
    virtual bool initSharedPtr(bool shareNow = false);
    // Removes one share; fails with "shared ptr not registered".
    virtual bool unrefSharedPtr();
    // One more share, as a variable that takes the object holds: an
    // untracked object is filed first. False, with nothing taken, at
    // MAX_SHARES or without a machine to track it.
    bool addShare();
    // Releases what the object holds: its created native object, the objects
    // of its member slots (by share) and its bound native callables. Safe to
    // run more than once: every released reference is cleared.
    virtual void destroyContents(bool deleteNativeObject);
    virtual ~CScriptVariable();
    // Clears the binding fields (not the slots).
    virtual void resetFields();
    // The size of the object, for destroy.
    virtual size_t objectBytes() const { return sizeof(CScriptVariable) + inlineValues * sizeof(tSymbolValue); }

    // Binds the object to a class (and a native object, or makes one with the
    // native constructor of the class or of its nearest native ancestor) and
    // creates the member slots. False, after a log message, when a native
    // side is needed but the class has no native constructor.
    bool initObject(CScriptClass *scriptClass, void *nativeObject);

    // Slot pointers stay valid only until the next append to the same table.
    tSymbolValue *addVariableSymbol(const std::string &name, int idxAstNode,
                                    const tStackElement *initialValue = nullptr);
    tFunctionSlot *addFunctionSymbol(const std::string &name, int idxAstNode,
                                     CScriptFunctionObject *function, bool allowDuplicates);
    tSymbolValue *getVariableSymbol(const std::string &name);
    tFunctionSlot *getFunctionSymbol(const std::string &name);
    tSymbolValue *getVariableSymbolByIndex(int idx);
    // The function slots these give have their callable bound (nativeCallable).
    tFunctionSlot *getFunctionSymbolByIndex(int idx);
    // The callable a native member function of one of the object's slots
    // runs with: a non-static one's is bound to the object's native object
    // when first needed, so that an object pays only for what it calls.
    void *nativeCallable(tFunctionSlot &slot);
    // A member value without a name (a closure's captures, a cell's
    // variable), found by position only; valid until the next append.
    tSymbolValue *appendValue(const tStackElement &value);
    // Room for `count` member values in all, so that appending them moves nothing.
    void reserveValues(uint32_t count);
    // The name of the member variable or function at a valid position (an
    // empty name for a value without one).
    const std::string &variableName(size_t idx) const {
        return layout != nullptr ? layout->variables[idx].name : UNNAMED;
    }
    const std::string &functionName(size_t idx) const { return layout->functions[idx].name; }
    // Position of the member variable so named, -1 if none.
    int variablePosition(const std::string &name) const;
    // Removes the member variable at a position (giving up what it holds);
    // the ones after it keep their order.
    void removeVariableSymbol(int position);

    // With true the object takes over (and will delete) its native object;
    // with false it gives up ownership of it.
    void takeNativeObject(bool own);
    bool isNativeClass() const;
    bool hasSetMetamethod() const;

    // An object of a class of `engine`. Null, after a log message, when no
    // object can be made for that class (value classes, a vector or struct
    // without object, a native side without native constructor).
    static CScriptVariable *instanceScriptVariableByIdx(CEngine *engine, int idxClass, void *nativeObject = nullptr);
    static CScriptVariable *instanceScriptVariableByClassName(CEngine *engine, const std::string &className);

    // The object's record in the share pool (its own shareRecord()); null
    // while untracked. A tracked record is always in a ring, so its link
    // tells whether the object is tracked.
    tSharedNode *sharedNode() { return previous != nullptr ? shareRecord() : nullptr; }
    // The record is the object itself, so that tracking an object takes no
    // block of its own and the share count is next to the object.
    tSharedNode *shareRecord() { return this; }
    static CScriptVariable *ofRecord(tSharedNode *record) { return static_cast<CScriptVariable *>(record); }
    int idxScriptClass;

private:
    // Member values the object's block has room for after the object.
    uint32_t inlineValues;

public:
    CScriptClass *scriptClass;
    // Names of the member slots by position; null while the object has none.
    tMemberLayout *layout;
    tSlotArray<tSymbolValue> variableSymbols;
    tFunctionSlots functionSymbols;

    // The native object this object stands for (itself for built-in
    // objects), null if none.
    void *nativeObject() const {
        if (standsForItself()) return const_cast<CScriptVariable *>(this);
        return native != nullptr ? native->nativeObject : nullptr;
    }
    // The native object this object made or took over, and will delete.
    void *createdNativeObject() const { return hasNativeSide() ? native->createdNativeObject : nullptr; }
    // The class whose native constructor/destructor serve the native object.
    CScriptClass *nativeClass() const {
        if (standsForItself()) return scriptClass;
        return native != nullptr ? native->nativeClass : nullptr;
    }
    // A built-in object: its own native object.
    bool standsForItself() const { return native == itself(); }

protected:
    // The engine the object was made for. Kept in the object: an object may
    // outlive its class record (a recompilation replaces the script classes
    // while the last run's objects wait for their release).
    CEngine *engine() const { return owner; }
    // The machine whose share pool tracks the object; null without an
    // engine and before the engine has its machine.
    CObjectKeeper *keeper() const;
    // Gives up the share a slot or element holds on its object and makes
    // the cell undefined.
    static void releaseElement(tStackElement *element);

private:
    // Converts the native side of the objects it holds for their engine.
    friend class CObjectShare;

    // Gives an object without members those of the class: the class layout
    // (built with the first object) and one undefined value per member
    // variable (or the native member's value).
    void createMemberSymbols(CScriptClass *scriptClass);
    // The native member variables, read from the native object.
    void bindNativeMembers(CScriptClass *scriptClass);
    // A layout of the object's own, so that members can be added to it.
    tMemberLayout *ownLayout();
    // Moves the table's slots into a block of the object's own with room for
    // `capacity` slots (at least its count).
    template <typename T>
    void reserveSlots(tSlotArray<T> &table, uint32_t capacity);
    template <typename T>
    void freeSlots(tSlotArray<T> &table);
    // One more slot at the end of the table, left for the caller to fill.
    template <typename T>
    T *appendSlot(tSlotArray<T> &table);
    // The same for the function slots.
    void reserveSlots(tFunctionSlots &table, uint32_t capacity);
    void freeSlots(tFunctionSlots &table);
    tFunctionSlot *appendSlot(tFunctionSlots &table);
    // Gives back what the object's own function slots hold: closures by
    // share, bound callables.
    void releaseFunctionSlots();
    // The mark of a built-in object in `native`: the object's own address,
    // never dereferenced.
    const tNativeSide *itself() const { return reinterpret_cast<const tNativeSide *>(this); }
    // A native side in a block of the object's own.
    bool hasNativeSide() const { return native != nullptr && !standsForItself(); }
    // Gives the object a native side in a block of its own.
    void makeNativeSide(const tNativeSide &side);
    // Gives back the native side of the object's own block, if any.
    void freeNativeSide();

    CEngine *owner;
    // Null (no native object), itself() (a built-in object) or the side.
    tNativeSide *native;

    static const std::string UNNAMED;

    // An object of a script class, made in a block with room for its member values.
    CScriptVariable(CEngine *engine, uint32_t inlineValues);
};

// Printable name of a cell's kind, as every run-time message names it:
// "int", "float", "bool", "string", "function", "undefined" (also for null),
// or the class name of the object.
const char *stackElementTypeName(const tStackElement &e);

// What typeOf(value) gives, and messages that speak the script's words:
// "integer", "float", "bool", "string", "vector", "struct", "function",
// "null", "undefined" or an object's class name.
const char *valueTypeName(const tStackElement &value);
