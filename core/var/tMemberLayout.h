// What the objects of one class have in common: the names and declaring
// nodes of their members by position, and the function slots they share. A
// class builds its layout once, when its first object is made; every object
// holds a count on it, so that a layout outlives a class record replaced by a
// recompilation for as long as an object of the old class waits for release.
// An object whose members are its own (a struct's attributes, added one by one)
// has a layout of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/var/CBlockPool.h"
#include "core/vm/tStackElement.h"

// One member function slot of an object.
struct tFunctionSlot {
    // {STK_TYPE_FUNCTION, function object, null}.
    tStackElement element;
    // Native non-static member function: the callable bound to the object's
    // native object, owned by the object (a mark of the object's until it is
    // first needed: CScriptVariable::nativeCallable). Native static member
    // function: the function's own callable (not owned). Null otherwise, and
    // once the object has given its callables back.
    void *nativeProxy;
};

struct tMemberName {
    std::string name;
    // Declaring node of the member, -1 if none.
    int idxAstNode;
};

typedef std::vector<tMemberName, tPoolAllocator<tMemberName>> tMemberNames;

struct tMemberLayout {
    // A class's layout lives on the heap (it may outlive every object); an
    // object's own comes, with its name tables, from its engine's pool
    // (structs are made at the rate scripts run their literals).
    static tMemberLayout *make(CBlockPool *pool) {
        if (pool == nullptr) return new tMemberLayout(nullptr);
        return new (pool->allocate(sizeof(tMemberLayout))) tMemberLayout(pool);
    }
    static tMemberLayout *hold(tMemberLayout *layout) {
        if (layout != nullptr) layout->holders++;
        return layout;
    }
    static void release(tMemberLayout *layout) {
        if (layout == nullptr || --layout->holders != 0) return;
        CBlockPool *pool = layout->pool;
        if (pool == nullptr) {
            delete layout;
            return;
        }
        layout->~tMemberLayout();
        pool->release(layout, sizeof(tMemberLayout));
    }

    CBlockPool *const pool;
    // The objects and class records that hold the layout.
    uint32_t holders = 0;
    // Set when a function is a non-static native one: an object with a native
    // side then has function slots of its own, to bind them to it.
    bool bindsNativeFunctions = false;
    // Native member variables, read from the native object into each new
    // object: the slot position and the position in the class's list.
    struct tNativeVariable {
        uint32_t slot;
        uint32_t member;
    };
    std::vector<tNativeVariable> nativeVariables;
    // The lengths of the class's member lists the layout was built from.
    size_t classVariables = 0;
    size_t classFunctions = 0;
    tMemberNames variables;
    tMemberNames functions;
    // A class layout's function slots, one per function (static natives with
    // their callable), which objects without bound callables point at.
    std::vector<tFunctionSlot> functionSlots;
    // Declaring nodes of member variables refused for a name already taken;
    // each object made reports them, as each object once refused them itself.
    std::vector<int> refusedVariables;

private:
    explicit tMemberLayout(CBlockPool *blocks)
        : pool(blocks), variables(tPoolAllocator<tMemberName>(blocks)), functions(tPoolAllocator<tMemberName>(blocks)) {}
};

// A class record's hold on the layout of its objects. The layout refers to
// the record's function objects, so a copy of the record (a registry
// snapshot, which copies the functions too) starts without one and builds
// its own.
class tMemberLayoutRef {
public:
    tMemberLayoutRef() = default;
    tMemberLayoutRef(const tMemberLayoutRef &) {}
    tMemberLayoutRef &operator=(const tMemberLayoutRef &) {
        reset(nullptr);
        return *this;
    }
    ~tMemberLayoutRef() { tMemberLayout::release(layout); }

    tMemberLayout *get() const { return layout; }
    void reset(tMemberLayout *replacement) {
        tMemberLayout *held = tMemberLayout::hold(replacement);
        tMemberLayout::release(layout);
        layout = held;
    }

private:
    tMemberLayout *layout = nullptr;
};
