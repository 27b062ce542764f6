// What the objects of one class have in common: the names and declaring
// nodes of their members by position, and the function slots they share. A
// class builds its layout once, when its first object is made; every object
// holds a count on it, so that a layout outlives a class record replaced by a
// recompilation for as long as an object of the old class waits for release.
// An object whose members are its own (a struct's attributes, added one by one)
// has a layout of its own.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/var/CBlockPool.h"
#include "core/vm/tStackElement.h"
#include "utils/VorlaExport.h"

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

// Function slots with their count and room ahead of them, in one block, so
// that an object pays one pointer for its function table.
struct tFunctionBlock {
    uint32_t count;
    // Slots the block has room for; 0 in a block no object owns (a class
    // layout's, shared by its objects, and NONE).
    uint32_t capacity;

    tFunctionSlot *slots() { return reinterpret_cast<tFunctionSlot *>(this + 1); }
    const tFunctionSlot *slots() const { return reinterpret_cast<const tFunctionSlot *>(this + 1); }
    static size_t bytes(uint32_t capacity) { return sizeof(tFunctionBlock) + capacity * sizeof(tFunctionSlot); }
    // The table of an object without function slots.
    VORLA_API static tFunctionBlock NONE;
};
static_assert(sizeof(tFunctionBlock) % alignof(tFunctionSlot) == 0, "the slots follow the block's header");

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
    // A number no other layout has had, renewed whenever a member variable
    // changes position: a member load that found a name at a position in a
    // layout with this serial finds it there again without comparing names.
    uint64_t serial = nextSerial();
    // The objects and class records that hold the layout.
    uint32_t holders = 0;
    // Set when a function is a non-static native one: an object with a native
    // side has function slots of its own once it binds one to it.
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
    // Position of each variable by name, kept once the layout has more
    // variables than a scan of their names handles faster (a struct used as
    // a map); empty before.
    std::unordered_map<std::string, uint32_t> variableIndex;

    static constexpr size_t INDEXED_VARIABLES = 12;

    // Position of the variable so named, -1 if none.
    int variablePosition(const std::string &name) const {
        if (!variableIndex.empty()) {
            auto found = variableIndex.find(name);
            return found != variableIndex.end() ? static_cast<int>(found->second) : -1;
        }
        // Member names are short: the first character settles most
        // comparisons without a call to compare the rest (a std::string's
        // [0] is its terminator when it is empty).
        for (size_t i = 0; i < variables.size(); i++)
            if (variables[i].name[0] == name[0] && variables[i].name == name) return static_cast<int>(i);
        return -1;
    }
    void addVariable(const std::string &name, int idxAstNode) {
        variables.push_back({name, idxAstNode});
        if (!variableIndex.empty())
            variableIndex.emplace(name, static_cast<uint32_t>(variables.size() - 1));
        else if (variables.size() > INDEXED_VARIABLES)
            indexVariables();
    }
    // Removes the variable at `position`; the ones after it move up one, in order.
    void removeVariable(size_t position) {
        if (!variableIndex.empty()) {
            variableIndex.erase(variables[position].name);
            for (size_t i = position + 1; i < variables.size(); i++)
                if (!variables[i].name.empty()) variableIndex[variables[i].name] = static_cast<uint32_t>(i - 1);
        }
        variables.erase(variables.begin() + static_cast<std::ptrdiff_t>(position));
        serial = nextSerial();
    }
    void indexVariables() {
        variableIndex.clear();
        variableIndex.reserve(variables.size());
        // Unnamed values (a closure's captures) are found by position only.
        for (size_t i = 0; i < variables.size(); i++)
            if (!variables[i].name.empty()) variableIndex.emplace(variables[i].name, static_cast<uint32_t>(i));
    }
    // A class layout's function slots, one per function (static natives with
    // their callable, non-static ones marked to be bound when first needed),
    // which objects without bound callables point at. With bindsNativeFunctions,
    // the same slots without the marks, which an object that has given its
    // callables back points at: it binds none again.
    tFunctionBlock *functionSlots = &tFunctionBlock::NONE;
    tFunctionBlock *releasedFunctionSlots = &tFunctionBlock::NONE;
    void setFunctionSlots(const std::vector<tFunctionSlot> &slots, const std::vector<tFunctionSlot> &released) {
        releaseFunctionSlots();
        functionSlots = makeBlock(slots);
        releasedFunctionSlots = makeBlock(released);
    }
    // Declaring nodes of member variables refused for a name already taken;
    // each object made reports them, as each object once refused them itself.
    std::vector<int> refusedVariables;

    ~tMemberLayout() { releaseFunctionSlots(); }

private:
    static tFunctionBlock *makeBlock(const std::vector<tFunctionSlot> &slots) {
        if (slots.empty()) return &tFunctionBlock::NONE;
        void *block = ::operator new(tFunctionBlock::bytes(static_cast<uint32_t>(slots.size())));
        tFunctionBlock *made = new (block) tFunctionBlock{static_cast<uint32_t>(slots.size()), 0};
        std::copy(slots.begin(), slots.end(), made->slots());
        return made;
    }
    void releaseFunctionSlots() {
        for (tFunctionBlock *block : {functionSlots, releasedFunctionSlots})
            if (block != &tFunctionBlock::NONE) ::operator delete(block);
        functionSlots = releasedFunctionSlots = &tFunctionBlock::NONE;
    }
    // Engines on other threads make layouts too.
    static uint64_t nextSerial() {
        static std::atomic<uint64_t> last{0};
        return last.fetch_add(1, std::memory_order_relaxed) + 1;
    }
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
