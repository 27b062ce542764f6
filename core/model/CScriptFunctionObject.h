// Function objects and their registry. Every callable thing (the main
// function, script functions, native functions and native member functions)
// is one CScriptFunctionObject, referred to everywhere by its index in the
// registry. tFunctionInfo is also the leading part of every class record, so
// code that walks symbol tables treats functions and classes alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/CEngine.h"
#include "utils/VorlaExport.h"

struct tInstruction;
struct tScopeLocals;
struct tFastInstruction;
struct tOpenBlock;

enum : unsigned short {
    // Registered by native code (host or library), not declared by a script.
    SYMBOL_PROPERTY_NATIVE = 0x01,
    // A global function of the library that gives way to a script's own:
    // calls by name find it only where no script function or variable of
    // its name is visible, and a script may declare a function of its name
    // and argument count.
    SYMBOL_PROPERTY_BUILTIN = 0x02,
    // A native global function that calls by name find as any other native
    // (print, found at its argument count before the script's functions of
    // other counts), over which a script may declare a function of its name
    // and argument count: the script's own is then the one its calls reach.
    SYMBOL_PROPERTY_REDECLARABLE = 0x04,
    // A native symbol that needs no object: global function or variable,
    // static member function.
    SYMBOL_PROPERTY_STATIC = 0x10,
};

// One symbol. Copied by value into the symbol lists.
struct tSymbolInfo {
    // Native global or static function: its uniform callable. Native member
    // function: its proxy creator. Native global variable: its address.
    // Native member variable: its byte offset in the native object. 0 for
    // script symbols.
    intptr_t nativePointer = 0;
    std::string name;
    // Owning class; in a class record, the class itself. -1 when none.
    int idxScriptClass = -1;
    // Position in the owner's list when the symbol was added.
    int idxSymbol = -1;
    // Declaring node; messages take file and line from it. -1 for natives.
    int idxAstNode = -1;
    unsigned short properties = 0;
    // Native variables: type name of the variable's pointer type.
    std::string nativeTypeName;
};

struct tArgumentInfo {
    // Native functions: class index of the argument type. Script: -1.
    int idxType = -1;
    // Native functions: the type name of the argument. Script: its name.
    std::string name;
};

// Where a new closure of a function takes one of its captured cells from
// the frame that makes it: a local slot of that frame, or a capture of the
// closure that frame runs (`index`: the cell's position among its captures).
struct tCapture {
    bool fromClosure;
    int32_t index;
};

// A local slot that holds the cell of a variable closures share, made when
// the slot is first used in a frame (and after its block let go of it):
// `argument` >= 0 starts the cell with that parameter's value, `function`
// >= 0 with a new closure of that local function (a named nested function
// that it and its siblings call), else undefined.
struct tCellSlot {
    int32_t slot;
    int32_t argument;
    int32_t function;
};

struct tFunctionInfo {
    tSymbolInfo symbol;
    // Locals in declaration order; the globals for the main function; the
    // member variables (inherited first) for a class record.
    std::vector<tSymbolInfo> localVariables;
    // Function-object indexes of the functions declared inside; the global
    // functions for the main function; member functions for a class record.
    std::vector<int> localFunctions;
    // Null-terminated array of statements, each ended by an opcode-0
    // instruction; one malloc'ed block holds the array and then every
    // statement's instructions. Null until compiled.
    tInstruction **statements = nullptr;
    // One entry per scope from the function's first scope with locals to its
    // last (entry i is scope scopeLocalsFirst + i); malloc'ed, as is each
    // entry's index array; built by the linker.
    tScopeLocals *scopeLocals = nullptr;
    int scopeLocalsCount = 0;
    int scopeLocalsFirst = 0;
    // The form the virtual machine runs (malloc'ed), made from `statements`
    // when the function first runs. Null until then.
    tFastInstruction *fastCode = nullptr;
    // When the run form's blocks open no scope records (tOpenBlock): for
    // each statement, the innermost block with locals open there (null:
    // none). In the run form's block; null when the blocks open records.
    const tOpenBlock *const *blocksAt = nullptr;
    // The sizes of localVariables and args when the run form was made (a
    // function that has run keeps them): the calls of the loop read these,
    // without the vectors' size arithmetic.
    int runLocals = 0;
    int runParameters = 0;

    // The locals that scope `idxScope` declares in this function, released
    // when the scope closes; null when it declares none.
    const tScopeLocals *scopeLocalsOf(int idxScope) const;
    // Own index in the function-object registry; -1 in a class record.
    int idxScriptFunctionObject = -1;
    std::vector<tArgumentInfo> args;
    // Native functions: class index of the result (0 = "void"). Script: -1.
    int idxReturnType = -1;

    // Closures, found by the linker. A function whose values carry
    // variables of the frame that made them (captures, positions 1 on of
    // the closure's cells) or that frame's `this` (position 0).
    bool makesClosure = false;
    // Its closures keep the `this` of the call that made them (it or a
    // function nested in it uses `this`).
    bool keepsThis = false;
    std::vector<tCapture> captures;
    // The local slots holding shared variables' cells, in slot order.
    std::vector<tCellSlot> cellSlots;
    // The cell slot record of `slot`, or null.
    const tCellSlot *cellSlotOf(int slot) const;

    // Frees statements, scope locals and the run form and leaves them null.
    void freeCode();
    // Frees the run form only: the next run makes it again from the statements.
    void freeRunForm();
};

// A function object is one tFunctionInfo; the registry operations are static.
class VORLA_API CScriptFunctionObject : public tFunctionInfo {
public:
    typedef std::vector<CScriptFunctionObject *> tRegistry;

    // Native functions may be registered while the registry holds fewer than
    // this many records (main function and one more) whatever they are.
    static constexpr size_t MIN_RECORDS_FOR_ORDERING_RULE = 3;

    // Appends a record with the initial values; its index is its position.
    static CScriptFunctionObject *newScriptFunctionObject(CEngine *engine);
    static CScriptFunctionObject *newScriptFunctionObject() { return newScriptFunctionObject(CEngine::current()); }
    // Logs "CScriptFunctionObject node out of bound" for a bad index. The
    // form without an engine acts on the current one (core/CEngine.h).
    static CScriptFunctionObject *getScriptFunctionObject(const CEngine *engine, int idx);
    static CScriptFunctionObject *getScriptFunctionObject(int idx) {
        return getScriptFunctionObject(CEngine::current(), idx);
    }
    // Native functions must precede script functions in the registry.
    static bool mayRegister_C_Function(const CEngine *engine);
    // The same, with a message naming the function when it may not.
    static bool checkCanRegister_C_Function(CEngine *engine, const char *functionName);
    static bool checkCanRegister_C_Function(const char *functionName) {
        return checkCanRegister_C_Function(CEngine::current(), functionName);
    }
    // Appends an empty symbol to the locals of function idxFunction; the
    // pointer is valid until the next append to that list.
    static tSymbolInfo *newLocalVariableSymbol(CEngine *engine, int idxFunction);
    static tSymbolInfo *newLocalVariableSymbol(int idxFunction) {
        return newLocalVariableSymbol(CEngine::current(), idxFunction);
    }

    // Both scan from the last entry, so later declarations shadow earlier
    // ones. nArgs -1 matches any argument count.
    static int getIdxFunctionSymbol(CEngine *engine, tFunctionInfo *info, const std::string &name, signed char nArgs,
                                    bool showErrors);
    static int getIdxFunctionSymbol(tFunctionInfo *info, const std::string &name, signed char nArgs, bool showErrors) {
        return getIdxFunctionSymbol(CEngine::current(), info, name, nArgs, showErrors);
    }
    static int getIdxVariableSymbol(tFunctionInfo *info, const std::string &name, bool showErrors);

    // Drops every script-defined function and class (and the main function's
    // script entries), keeping the native ones, which always come first.
    static void removeScriptDefinedEntries(CEngine *engine);
    static void removeScriptDefinedEntries() { removeScriptDefinedEntries(CEngine::current()); }
    // How many records the registries and the main function's lists held
    // at one moment, so that the script entries added after it can go again
    // (an interactive session's entry that fails to compile).
    struct tEntriesMark {
        size_t functions = 0;
        size_t classes = 0;
        size_t mainFunctions = 0;
        size_t mainVariables = 0;
    };
    static tEntriesMark markEntries(CEngine *engine);
    static void removeEntriesAfter(CEngine *engine, const tEntriesMark &mark);
    // Frees every record of a registry (and their code); empties it.
    static void destroyFunctionObjects(CEngine *engine, tRegistry *functions);
    static void destroyFunctionObjects(tRegistry *functions) { destroyFunctionObjects(CEngine::current(), functions); }

    // A new record (not in any registry) with every field copied except the
    // code, which stays null.
    CScriptFunctionObject *copyWithoutCode() const;

    // The registry of the current registry set (see CState).
    static tRegistry *getVecScriptFunctionObjectNode() { return CEngine::current()->functions; }
    static void setVecScriptFunctionObjectNode(tRegistry *r) {
        CEngine::current()->functions = r;
        CEngine::current()->functionPositionsChanged++;
    }

    // Changes whenever a function found by its position in a list of local
    // functions and in the registry may be gone or moved: the registry is
    // switched, emptied or cut back, or a list of local functions is cut.
    // Appending moves nothing. A load of the run form keeps the function it
    // found while this stays the same. Never 0.
    static uint64_t getPositionsChanged() { return CEngine::current()->functionPositionsChanged; }

private:
};
