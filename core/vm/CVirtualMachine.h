// The virtual machine: runs compiled functions on data, string and scope
// stacks that grow as needed, and keeps script objects alive through the
// share pool.
//
// Source files, one per concern:
//   CVirtualMachine.cpp           construction, execute, the statement loop,
//                                 loads, STORE, jumps, scopes, RET
//   CVirtualMachineOperators.cpp  operators and metamethod dispatch
//   CVirtualMachineText.cpp       the text of every value, and `+` of a text
//                                 with a value of any other kind
//   CVirtualMachineCalls.cpp      CALL, script frames and the resolution of
//                                 functions by name
//   CVirtualMachineObjects.cpp    member loads, function loads, vectors, structs,
//                                 NEW and DELETE_OP
//   CVirtualMachineShares.cpp     share records, their rings, frame clean-up
//   CVirtualMachineClosures.cpp   cells of shared variables, closures, their
//                                 loads and the fresh cells of loop turns
//   CVirtualMachineErrors.cpp     try handlers, the raised error, catching, error()
//   CVirtualMachineFastCode.cpp   the run form the loop executes (tFastInstruction.h)
//   CVirtualMachineArithmetic.h   number operations shared by the loop's fused paths
//   tNumberKernels.h              the integer and float arithmetic every path computes by
// The host-function half of calls (runNativeFrame, callNativeFunction) lives
// in CVirtualMachineNative.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/CEngine.h"
#include "core/model/CASTNode.h"
#include "core/model/CScriptClass.h"
#include "core/model/CScriptFunctionObject.h"
#include "core/var/CObjectKeeper.h"
#include "core/var/CScriptVariable.h"
#include "core/var/CVectorScriptVariable.h"
#include "core/vm/CInstruction.h"
#include "core/vm/fast/tFastInstruction.h"
#include "core/vm/tStackElement.h"
#include "utils/CLog.h"
#include "utils/VorlaExport.h"
#include "utils/tReservedArray.h"

class CASTNode;
class CConstantPool;
class CEngine;
class CScriptFunctionObject;
class CScriptVariable;
class CScriptClass;
class CFunctorScriptVariable;
struct tInstruction;
struct tFastInstruction;
struct tFunctionInfo;

// A circular, doubly linked ring of share records; empty when both are null.
struct tSharedRing {
    tSharedNode *first;
    tSharedNode *last;
};

// An open block scope: the scope index (its locals are released when it
// closes), the function whose scope it is and that frame's first local cell.
struct tVmScope {
    int idxScope;
    CScriptFunctionObject *function;
    tStackElement *localBase;
};

class VORLA_API CVirtualMachine final : public CObjectKeeper {
public:
    // Marks a variable reference to a vector element (made by VGET). The
    // vector and the index are kept beside the reference's stack cell, so
    // that the element is found again after the vector grew or was emptied
    // while the statement ran (a call in the same statement may do either).
    static constexpr unsigned short STK_FLAG_ELEMENT_REF = 0x4000;

    // The room reserved for each stack, as address space (tReservedArray):
    // the data stack (globals, arguments, locals and operands), the texts
    // expressions make, and the open block scopes of all frames. Each grows
    // into its room as it is used; beyond it "Error MAXIMUM stack size
    // reached", "Error stkString out-stack" and "Error MAXIMUM scope stack
    // size reached" are what is left of the machine's memory.
    static constexpr size_t STACK_ROOM = sizeof(void *) >= 8 ? size_t{32} << 20 : size_t{2} << 20;
    static constexpr size_t STRING_STACK_ROOM = sizeof(void *) >= 8 ? size_t{4} << 20 : size_t{256} << 10;
    static constexpr size_t SCOPE_STACK_ROOM = sizeof(void *) >= 8 ? size_t{4} << 20 : size_t{256} << 10;
    // Nested script calls unless the host sets another limit; one more
    // fails with "Stack overflow (more than N nested calls)".
    static constexpr int DEFAULT_MAX_CALL_DEPTH = 200000;
    // Runs of the statement loop nested on the native stack, through an
    // operator's metamethod or a host function calling a script function.
    // Each takes a few kilobytes of native stack; this many fit a thread of
    // 1 MiB with room to spare, in every build.
    static constexpr int MAX_NESTED_RUNS = 128;
    // Arguments of one call of a script function (native functions take
    // at most MAX_NATIVE_ARGS).
    static constexpr int VM_MAX_ARGS = 255;
    // Variables holding one object (CObjectKeeper::MAX_SHARES); one more
    // fails with "MAX SHARED VARIABLES (Max. N)".
    using CObjectKeeper::MAX_SHARES;
    // Longest text a concatenation may make unless the host sets another
    // (setMaxStringLength); a longer one fails with "Max string length
    // reached (N)" before anything is allocated. String-stack slots keep
    // their capacity, so this also bounds what they can hold.
    static constexpr size_t DEFAULT_MAX_STRING_LENGTH = size_t{1} << 30;

    explicit CVirtualMachine(CEngine *owner);
    ~CVirtualMachine();
    CVirtualMachine(const CVirtualMachine &) = delete;
    CVirtualMachine &operator=(const CVirtualMachine &) = delete;

    // Runs `function` to completion with `thisObject` as `this`. Returns the
    // function's result, or null after an error (the error store says why).
    // An object result stays valid until the next outermost execute that
    // does not get it back as an argument.
    VORLA_API tStackElement *execute(CScriptFunctionObject *function, CScriptVariable *thisObject,
                                     const std::vector<tStackElement> &arguments = {});

    // The value the last statement of the main function left in the last
    // execute (a plain value, never a variable reference); null if none.
    tStackElement *getLastStackValue();
    // Puts a cell into data-stack slot `index` (global slots at start-up and link time).
    void setStackElement(int index, tStackElement element);
    // Compile and link time: global slot `index` lets go of what it holds
    // (objects by share) and takes `element`, whose object gets a share.
    void assignGlobalSlot(int index, const tStackElement &element);
    // Global variable slot i, or null beyond the main function's variables.
    const tStackElement *getGlobalSlot(int index);
    // Assigns a plain value to a slot as STORE does (text gets a string
    // object of its own, an object one more share); false after an error.
    bool assignToSlot(tStackElement *slot, const tStackElement &value) override;

    // Share pool. newSharedNode files a new record as unheld at the current
    // depth; shareNode fails with an error at MAX_SHARES; unshareNode files an
    // object whose last share goes as unheld (see tSharedNode::refDepth).
    tSharedNode *newSharedNode(CScriptVariable *object) override;
    bool shareNode(tSharedNode *node) override;
    void unshareNode(tSharedNode *node) override;
    // Releases the global slots and destroys every object left, reference
    // cycles included (restoring a snapshot, destroying the engine).
    void resetGlobals();

    // The result cell of the call that returned last; a host function without
    // result type may write its value here (vector "pop").
    tStackElement *getReturnValue() override { return &returnValue; }
    // Makes the running host call fail with `message` once it returns.
    void setNativeError(const char *message) override;
    // Makes the running host call fail once it returns, with the error its
    // own work already wrote (a script toString() it ran failed).
    void failNativeCall() override {
        nativeErrorPending = true;
        nativeErrorWritten = true;
    }

    // The text of a value, as `+` with a text writes it: the one definition
    // that concatenation, toString and every host-side text of a value use.
    // Integers "%i", floats "%f", true/false, undefined, null; a text as it
    // is; a vector [1, 2.500000, "a"] and a struct {name: "box", size: 3},
    // texts inside quoted with JSON's escapes, a container already being
    // written as "..."; an object of a script class that defines toString()
    // what that returns, any other object <ClassName>; a function
    // <function name>. A host function the script called may use it (a
    // class's toString() then runs nested, its errors at the script's call),
    // and so may the host between runs (toString() runs as a run of its
    // own). False after the error (toString() failed or returned no text,
    // the text would pass the longest text); `text` then holds a part.
    bool valueText(const tStackElement &value, std::string &text) override;
    // The result of the running host function as a text of the statement
    // that called it (its next string-stack slot): what a host function
    // returning tStackElement * gives back for a text it made. Null, with
    // the call made to fail, when the text cannot be kept.
    tStackElement *textResult(const std::string &text) override;
    // The current value of a cell as the machine reads it (references
    // followed, host storage read), for host-side code that walks values.
    tStackElement plainValue(const tStackElement &cell) { return valueOf(cell); }
    // Runs a function value (a function or a closure) with the n_args
    // values at `arguments`, nested in the run of the host function that
    // calls it (vector sort with a comparator); see CObjectKeeper.
    bool callFunctionValue(const tStackElement &callee, const tStackElement *arguments, int n_args,
                           tStackElement &result) override;
    // Keeps the statements' references into a struct right across a removal
    // (a member call in the statement that writes the struct); see CObjectKeeper.
    void memberRemoving(CScriptVariable *container, int position, const std::string &name) override;
    // The object a host member function runs on: the text members, which
    // are bound once for every text, read their text from here.
    CScriptVariable *nativeReceiver = nullptr;
    // The script's error(value): the running host call fails with the
    // value's text (valueText), and a catch block that catches it finds the
    // value itself in `e.value`.
    void raiseErrorValue(const tStackElement &value);
    // A budget against runaway scripts: every taken backward jump and every
    // CALL is one step, and an outermost execute that runs more than `steps`
    // of them fails with "Execution step limit reached". 0 (the default) is
    // no limit. Applies from the next outermost execute.
    void setStepLimit(uint64_t steps) { stepLimit = steps; }
    // Limits on one outermost execute that the machine checks every
    // STEPS_PER_CHECK steps: past `milliseconds` since the execute began,
    // or once the handler returns true, the run fails with "Execution
    // interrupted" at the line it reached. 0 and an empty handler are no
    // limit. The handler runs inside the script's run: it must neither
    // throw nor use this engine. Both apply from the next outermost execute.
    // Nested script calls a run may make (DEFAULT_MAX_CALL_DEPTH unless
    // set); false, with the limit unchanged, while a run is in progress or
    // when the system gives no room for that many.
    bool setMaxCallDepth(int depth);
    int getMaxCallDepth() const { return maxCallDepth; }
    // The longest text a script may make, in bytes (at least 1).
    bool setMaxStringLength(size_t bytes);
    size_t getMaxStringLength() const { return maxStringLength; }
    void setTimeLimit(unsigned milliseconds) { timeLimit = std::chrono::milliseconds(milliseconds); }
    void setInterruptHandler(std::function<bool()> handler) { interruptHandler = std::move(handler); }
    static constexpr uint64_t STEPS_PER_CHECK = 10000;
    // A run is in progress: a host function the script called is calling back.
    bool isRunning() const { return callDepth > 0; }
    // True, after the error "Cannot <action> while a script is running" at
    // the script's call of the host function, when a run is in progress: a
    // host function may call script functions back, but not change the code,
    // the registries or the engine the run is using.
    bool refusedWhileRunning(const char *action);
    // Whether functions run in their fast forms (on by default): the joined
    // records, number statements, loop steps and decoded loads, and the
    // operators' inline number cases. Off, every instruction runs as one
    // record through its general function: the same results, more slowly,
    // which is what the tests that compare the two ways rely on. Applies to
    // the functions whose run form is built afterwards (on their first run).
    void setFastForms(bool on) { fastForms = on; }

    // Whether an operand fits a host parameter of class `idxType`; also the
    // rule that picks host metamethods and overloads.
    bool isArgumentCompatible(const tStackElement &argument, int idxType);
    // The comma-separated native type names of the arguments, for messages.
    std::string argumentTypeList(const tStackElement *arguments, int n_args);

    // Runs a host function: implemented by the native binding (its own file).
    // `callable` is the uniform callable (the function's own or a slot's
    // bound proxy). Returns the address of the result cell, or null after an
    // error written at `idxAstNode`.
    tStackElement *callNativeFunction(intptr_t callable, CScriptFunctionObject *function, tStackElement *arguments,
                                      unsigned char n_args, int idxAstNode);

private:
    // The engine this machine belongs to: its registries, constants and
    // vector members.
    CEngine *const engine;

    // The engine's syntax node and class record at an index; null outside
    // the registry (the registries' own lookups log that case).
    CASTNode *astNode(int idxAstNode) const {
        const std::vector<CASTNode *> *nodes = engine->astNodes;
        return nodes != nullptr && idxAstNode >= 0 && static_cast<size_t>(idxAstNode) < nodes->size()
                   ? (*nodes)[idxAstNode]
                   : CASTNode::getAstNode(engine, idxAstNode);
    }
    CScriptClass *classAt(int idxClass) const {
        const CClassRegistry *records = engine->classes;
        return records != nullptr && idxClass >= 0 && static_cast<size_t>(idxClass) < records->size()
                   ? (*records)[idxClass]
                   : CScriptClass::getScriptClass(engine, idxClass);
    }

    // One running script frame.
    struct tFrame {
        CScriptFunctionObject *function;
        CScriptVariable *thisObject;
        tStackElement *arguments;    // n_args cells below localBase
        tStackElement *localBase;    // the first local variable
        tStackElement *operandBase;  // each statement starts with the stack here
        std::string *stringBase;     // and the string stack here
        unsigned char n_args;
        tVmScope *scopeBase;  // scope records above it are the frame's
        bool returned;        // RET ran
        // Which argument cells hold a share: one bit per argument, set once
        // the function assigned an object to it. The arguments from
        // HIGH_ARGUMENTS on share the last bit: set, they all hold theirs,
        // taken when the frame opened.
        uint64_t argumentShares;
        // While a callee the loop runs is open: where this frame goes on
        // (the CALL record), its callee's cell and whether it constructs.
        tFastInstruction *resumeOp;
        tStackElement *resumeCallee;
        bool resumeConstructor;
        // The ring of the objects of this frame's depth that nothing holds.
        const tSharedRing *unheld;
        // The closure the frame runs (its captured cells); null for a plain call.
        CFunctorScriptVariable *closure;

        // The bit of `slot` in argumentShares; 0 for a cell that is not one
        // of the frame's arguments.
        uint64_t argumentBit(const tStackElement *slot) const {
            if (slot < arguments || slot >= arguments + n_args) return 0;
            const ptrdiff_t index = slot - arguments;
            return index < HIGH_ARGUMENTS ? uint64_t{1} << index : HIGH_ARGUMENTS_BIT;
        }
    };

    // Arguments from this one on have no bit of their own in argumentShares.
    static constexpr int HIGH_ARGUMENTS = 63;
    static constexpr uint64_t HIGH_ARGUMENTS_BIT = uint64_t{1} << HIGH_ARGUMENTS;
    // The objects of the frame's arguments from HIGH_ARGUMENTS on each get a
    // share. False when one cannot, after the error, with none taken and the
    // frame closed again.
    bool shareHighArguments(tFrame &frame, int idxAstNode);

    // `closure`: the captures of the closure being called, if it is one.
    tStackElement *runFunction(CScriptFunctionObject *function, CScriptVariable *thisObject, tStackElement *localBase,
                               std::string *stringBase, unsigned char n_args, int idxAstNode,
                               CFunctorScriptVariable *closure = nullptr);
    // Runs `frame` and every script frame its calls open, in one loop:
    // script-to-script calls take no native stack. False after an error,
    // with the frames opened above `frame` ended.
    // An error the frames opened by this loop cannot catch ends them.
    bool runStatements(tFrame &frame) {
        if (runFrames(frame)) [[likely]]
            return true;
        return catchInRun(frame);
    }
    bool runFrames(tFrame &entryFrame);
    // After runFrames failed: the innermost try handler of the frames this
    // loop opened catches the error, and the loop goes on at its catch
    // block; without one the frames end. False when no catch block ends
    // the run well.
    bool catchInRun(tFrame &entryFrame);
    // The frames the loop opened above `frame` end with its error.
    void endFramesAbove(tFrame &frame);
    // Makes sure `function` has its run form: 1 when it has one, 0 when it
    // has no statement to run, -1 after an error.
    int prepareRunForm(CScriptFunctionObject *function, const void *const *handlers);
    // runFunction for a script function once the depth is checked;
    // `outermost`: the main function run by the host.
    tStackElement *runScriptFrame(CScriptFunctionObject *function, CScriptVariable *thisObject,
                                  tStackElement *localBase, std::string *stringBase, unsigned char n_args,
                                  int idxAstNode, bool outermost, CFunctorScriptVariable *closure);
    // A script frame whose n_args arguments lie below localBase opens in
    // `frame`, the record above the running frame's, with the string stack
    // at stringBase; the caller has checked the call depth.
    bool enterFrame(tFrame &frame, CScriptFunctionObject *function, CScriptVariable *thisObject,
                    tStackElement *localBase, std::string *stringBase, unsigned char n_args, int idxAstNode,
                    CFunctorScriptVariable *closure = nullptr) {
        return openFrame(frame, function, static_cast<int>(function->localVariables.size()), thisObject, localBase,
                         stringBase, n_args, idxAstNode, closure);
    }
    // enterFrame for a function of nLocals locals (a run form's runLocals).
    bool openFrame(tFrame &frame, CScriptFunctionObject *function, int nLocals, CScriptVariable *thisObject,
                   tStackElement *localBase, std::string *stringBase, unsigned char n_args, int idxAstNode,
                   CFunctorScriptVariable *closure = nullptr) {
        tStackElement *operandBase = localBase + nLocals;
        // The frame must leave VM_MAX_ARGS cells free above its locals
        // (stackLimit is that far below the ready cells; pointers compared,
        // as a cell count would divide by the cell size).
        if (operandBase + n_args >= stackLimit &&
            !growStack(static_cast<size_t>(localBase - stack) + n_args + nLocals + VM_MAX_ARGS + 1))
            return runtimeErrorAtNode(idxAstNode, "Error MAXIMUM stack size reached");
        callDepth++;
        if (nLocals != 0 && function != mainFunction)
            for (tStackElement *local = localBase; local < operandBase; local++) *local = STACK_ELEMENT_UNDEFINED;
        // Field by field, and not the resume fields: the frame sets those
        // itself before each call it makes, and nothing reads them before.
        frame.function = function;
        frame.thisObject = thisObject;
        frame.arguments = localBase - n_args;
        frame.localBase = localBase;
        frame.operandBase = operandBase;
        frame.stringBase = stringBase;
        frame.n_args = n_args;
        frame.scopeBase = scopeTop;
        frame.returned = false;
        frame.argumentShares = 0;
        frame.unheld = &zeroShareList[callDepth];
        frame.closure = closure;
        runningFrame = &frame;
        if (n_args > HIGH_ARGUMENTS) [[unlikely]]
            return shareHighArguments(frame, idxAstNode);
        return true;
    }

    // The end of a script frame, normal or failed, standing at record `at`
    // (null: before its first): the scopes it opened close and its locals let
    // go of their objects here; endFrame does the rest when there is more to do.
    void leaveFrame(tFrame &frame, bool ok, bool outermost, const tFastInstruction *at) {
        // A function that ends without return yields undefined, not the result
        // of the last call it made.
        if (!frame.returned) returnValue = STACK_ELEMENT_UNDEFINED;
        // The scopes above the frame's base are its function's: when no
        // block of the function declares locals, closing them releases nothing.
        if (frame.function->scopeLocals == nullptr) {
            scopeTop = frame.scopeBase;
        } else {
            while (scopeTop > frame.scopeBase) popScope();
            if (frame.function->blocksAt != nullptr && at != nullptr)
                releaseBlocks(frame, frame.function->blocksAt[at->statement], nullptr);
        }
        if (frame.localBase != frame.operandBase && frame.function != mainFunction)
            for (tStackElement *local = frame.localBase; local < frame.operandBase; local++) releaseSlot(local);
        if (frame.argumentShares != 0 || outermost || frame.unheld->first != nullptr)
            endFrame(frame, ok, outermost);
        runningFrame = &frame - 1;
        callDepth--;
    }

    // The run form of a function's statements; `handlers` holds the loop's
    // handler address for each FAST_KIND; `fastForms` as setFastForms says.
    // Null when out of memory. `blocksAt` becomes the function's blocksAt.
    static tFastInstruction *buildFastCode(const CConstantPool &constants, const tFunctionInfo *function,
                                           const void *const *handlers, bool fastForms,
                                           const tOpenBlock *const *&blocksAt);
    tStackElement *runNativeFrame(CScriptFunctionObject *function, CScriptVariable *thisObject,
                                  tStackElement *arguments, unsigned char n_args, int idxAstNode);
    // The error of an exception a host function threw, at its call;
    // `entriesBefore`: the error store's serial when the call began.
    void hostException(int idxAstNode, const char *message, uint64_t entriesBefore);
    // The receiver when the call is the vector's own "add" or "size" on a
    // vector of its own, with the argument each takes as callNativeFunction
    // would pass it (the value cell itself); null for every other call. The
    // member's slot then holds the callable bound to that vector (or to be
    // bound when first needed), which calls the member on it.
    CVectorScriptVariable *ownVectorMember(const CScriptFunctionObject *function, CScriptVariable *thisObject,
                                           const tStackElement *arguments, int n_args) const {
        const int idxFunction = function->idxScriptFunctionObject;
        bool add = idxFunction == engine->idxVectorAdd && n_args == 1 && !(arguments[0].properties & STK_FLAG_VAR_REF);
        bool size = idxFunction == engine->idxVectorSize && n_args == 0;
        if ((!add && !size) || thisObject == nullptr || thisObject->idxScriptClass != IDX_CLASS_VECTOR ||
            !thisObject->standsForItself())
            return nullptr;
        const size_t idxSymbol = static_cast<size_t>(function->symbol.idxSymbol);
        if (idxSymbol >= thisObject->functionSymbols.size()) return nullptr;
        const tFunctionSlot &slot = thisObject->functionSymbols[idxSymbol];
        if (slot.nativeProxy == nullptr || slot.element.value != reinterpret_cast<intptr_t>(function)) return nullptr;
        return static_cast<CVectorScriptVariable *>(thisObject);
    }
    // The loop's call of the vector's own "size", or "add" with a number or
    // bool, whose n_args arguments lie above the function cell `callee`:
    // what runNativeFrame and finishCall do, done where nothing in them can
    // fail, throw or release an object. False, with nothing done, for any
    // other call, an error already pending, objects left to release at the
    // callee's depth, or a vector whose storage must grow.
    bool directVectorCall(CScriptFunctionObject *function, CScriptVariable *receiver, tStackElement *callee,
                          int n_args) {
        CVectorScriptVariable *vector = ownVectorMember(function, receiver, callee + 1, n_args);
        if (vector == nullptr || (callee->properties & STK_FLAG_CONSTRUCTOR) || nativeErrorPending ||
            zeroShareList[callDepth + 1].first != nullptr)
            return false;
        if (n_args == 0) {
            returnValue = makeIntElement(vector->size());
        } else {
            if (!vector->addPlainInPlace(callee[1])) return false;
            returnValue = STACK_ELEMENT_UNDEFINED;
        }
        // Field by field, as the cell is read next.
        callee->properties = returnValue.properties;
        callee->value = returnValue.value;
        callee->varRef = nullptr;
        return true;
    }
    // What callNativeFunction does for the vector's own "add" and "size"
    // (runNativeFrame has checked that it is one of them), without the
    // argument words and the bound callable.
    tStackElement *callVectorMember(const CScriptFunctionObject *function, CVectorScriptVariable *vector,
                                    tStackElement *arguments);
    // Script callees get undefined for the parameters they were not passed.
    static int padArguments(const CScriptFunctionObject *function, tStackElement *&sp, int n_args);

    // Values.
    // The current content of a cell as a plain value: a variable reference
    // is followed to its slot, host storage is read for native variables,
    // and the flags are dropped.
    [[gnu::always_inline]] tStackElement valueOf(const tStackElement &cell) {
        const tStackElement *slot = &cell;
        if ((cell.properties & STK_FLAG_VAR_REF) && cell.varRef != nullptr) {
            slot = referencedSlot(cell);
            if (slot == nullptr) return STACK_ELEMENT_UNDEFINED;
        }
        if (!(slot->properties & STK_FLAG_NATIVE)) return {stackElementType(*slot), slot->value, slot->varRef};
        return nativeValueOf(*slot);
    }
    static tStackElement nativeValueOf(const tStackElement &slot);
    // An integer or float operand as a float.
    static float numberAsFloat(const tStackElement &cell) {
        return stackElementType(cell) == STK_TYPE_INTEGER ? static_cast<float>(stackElementInt(cell))
                                                          : stackElementFloat(cell);
    }
    // The slot a variable reference stands for; null for an element that
    // its vector no longer has.
    tStackElement *referencedSlot(const tStackElement &reference) {
        if (!(reference.properties & STK_FLAG_ELEMENT_REF)) return static_cast<tStackElement *>(reference.varRef);
        return elementSlot(reference);
    }
    tStackElement *elementSlot(const tStackElement &reference);
    // The slot a cell stands for: its variable's slot for a reference, else itself.
    const tStackElement *slotOf(const tStackElement &cell) {
        if ((cell.properties & STK_FLAG_VAR_REF) && cell.varRef != nullptr) {
            const tStackElement *slot = referencedSlot(cell);
            return slot != nullptr ? slot : &STACK_ELEMENT_UNDEFINED;
        }
        return &cell;
    }
    // The kind of a cell's current value, as messages name it.
    const char *typeName(const tStackElement &cell) {
        tStackElement value = valueOf(cell);
        return stackElementTypeName(value);
    }
    CScriptVariable *objectOf(const tStackElement &cell) {
        const tStackElement *slot = slotOf(cell);
        if (!(slot->properties & STK_TYPE_OBJECT)) return nullptr;
        return static_cast<CScriptVariable *>(slot->varRef);
    }
    const char *textOf(const tStackElement &cell);
    static bool negate(tStackElement &cell);

    // Loads and assignment.
    bool loadInstruction(const tInstruction *ins, tStackElement *&sp, const tFrame &frame,
                         const tInstruction *statement);
    bool loadSlot(const tInstruction *ins, tStackElement *slot, tStackElement *&sp);
    bool incrementSlot(const tInstruction *ins, tStackElement *slot, int delta);
    bool storeInstruction(const tInstruction *ins, tStackElement *&sp);
    // STORE of an object into a slot that is no argument, holds no object
    // with a _set metamethod and no host storage: the share moves as
    // assignSlot moves it. False, with nothing done, where storeInstruction
    // has to decide. Written here for the common case, a slot that holds no
    // object: a share more (the ring changes only for the first one), nothing
    // to release (storeSharedObject does the rest).
    [[gnu::always_inline]] bool storeObjectInPlace(tStackElement *slot, const tStackElement &source) {
        CScriptVariable *object = static_cast<CScriptVariable *>(source.varRef);
        tSharedNode *node = object != nullptr ? object->sharedNode() : nullptr;
        if (node != nullptr && !(source.properties & STK_FLAG_NATIVE) &&
            !(slot->properties & (STK_FLAG_NATIVE | STK_TYPE_OBJECT)) && runningFrame->argumentBit(slot) == 0) [[likely]] {
            if (node->shares - 1 < CObjectKeeper::MAX_SHARES - 1)
                node->shares++;
            else if (!shareNode(node))
                return false;
            *slot = {STK_TYPE_OBJECT, 0, object};
            // noteTemporary's work for an object with shares.
            if (node->refDepth > callDepth) node->refDepth = callDepth;
            return true;
        }
        return storeSharedObject(slot, source);
    }
    bool storeSharedObject(tStackElement *slot, const tStackElement &source);
    bool assignSlot(const tInstruction *ins, tStackElement *slot, const tStackElement &value, bool &holdsShare);
    // assignSlot for the slot of a host variable or member over host storage
    // of a number, bool or std::string: a number converts into an int or
    // float as C++ assignment does; any other kind fails naming the variable.
    bool assignHostSlot(const tInstruction *ins, tStackElement *slot, const tStackElement &value);
    // The name an assignment writes to, for its messages: the last name of
    // its left side ("x" of p.x = 1); empty when there is none.
    std::string assignedName(const tInstruction *ins);

    // Operators.
    static const char *operatorSymbol(uint8_t opcode);
    static void storeOperatorResult(const tInstruction *ins, tStackElement *&sp, const tStackElement &result);
    // Any operator instruction by the general function of its opcode.
    bool operatorInstruction(const tInstruction *ins, tStackElement *&sp);
    bool addOperator(const tInstruction *ins, tStackElement *&sp);
    bool compareOperator(const tInstruction *ins, tStackElement *&sp);
    bool binaryOperator(const tInstruction *ins, tStackElement *&sp);
    bool unaryOperator(const tInstruction *ins, tStackElement *&sp);
    bool instanceOfOperator(tStackElement *&sp);
    bool concatenate(const tInstruction *ins, tStackElement *&sp, const char *first, const char *second);
    // `+` of a text with a value that has no text of its own on the fast
    // path (null, a container, an object, a function): a class's `_add`
    // first, else the text of that value.
    bool concatenateValue(const tInstruction *ins, tStackElement *&sp);
    bool binaryMetamethod(const tInstruction *ins, tStackElement *&sp);
    // The same with the object whose class's metamethod runs.
    bool binaryMetamethod(const tInstruction *ins, tStackElement *&sp, CScriptVariable *object);
    bool binaryOperatorError(const tInstruction *ins, const tStackElement *left, const tStackElement *right);
    bool callMetamethod(const tInstruction *ins, int metamethod, const tStackElement *operands, int n_operands,
                        CScriptVariable *object, tStackElement *top, tStackElement *result);
    CScriptFunctionObject *findMetamethod(const tInstruction *ins, int metamethod, const tStackElement *operands,
                                          int n_operands, CScriptVariable *object);
    bool nativeArgumentsMatch(const CScriptFunctionObject *function, const tStackElement *arguments, int n_args);
    static std::string classPrefix(const CScriptVariable *object);

    // The text of values (CVirtualMachineText.cpp). Nested runs of a class's
    // toString() use the cells from `top` on; errors are written at
    // `idxAstNode`.
    bool writeValueText(const tStackElement &value, std::string &text, tStackElement *top, int idxAstNode);
    // A value that is no vector or struct; `quoted`: a text is written in
    // double quotes with JSON's escapes (it stands inside a container).
    bool writeLeafText(const tStackElement &value, std::string &text, bool quoted, tStackElement *top,
                       int idxAstNode);
    bool writeObjectText(CScriptVariable *object, std::string &text, tStackElement *top, int idxAstNode);
    // False, after "Max string length reached" or "Out of memory", when a
    // text has grown past what the machine lets a text be.
    bool textWithinLimits(const std::string &text, int idxAstNode);
    tStackElement *callStaticOverload(CScriptFunctionObject *function, tStackElement *arguments, unsigned char n_args,
                                      int idxAstNode);
    std::string candidateList(const std::string &prefix, const std::vector<CScriptFunctionObject *> &candidates) const;

    // Calls.
    // `entered`: set to the callee's frame when the call opened a script
    // frame for the loop to run (the call is finished when it returns).
    bool callInstruction(const tInstruction *ins, tStackElement *&sp, const tFrame &frame, tFrame *&entered);
    bool callFunction(const tInstruction *ins, tStackElement *&sp, CScriptFunctionObject *function,
                      CScriptVariable *receiver, int n_args, bool constructor, tFrame *&entered,
                      CFunctorScriptVariable *closure = nullptr);
    // Arguments are passed by value; objects among them are temporaries of this frame.
    void passArguments(tStackElement *arguments, int n_args) {
        // Mostly plain numbers and the like: nothing to do, one test.
        unsigned short properties = 0;
        for (const tStackElement *argument = arguments; argument < arguments + n_args; argument++)
            properties |= argument->properties;
        if (!(properties & ~(STK_TYPE_MASK & ~STK_TYPE_OBJECT))) return;
        // Next most often, variables passed by name: a variable that holds
        // no object and no host storage gives its value here, as valueOf
        // would, without a call. Anything else is passArgumentValues' (for
        // all of them: a value already taken stays what it is).
        if (properties & ~((STK_TYPE_MASK & ~STK_TYPE_OBJECT) | STK_FLAG_VAR_REF)) [[unlikely]]
            return passArgumentValues(arguments, n_args);
        for (tStackElement *argument = arguments; argument < arguments + n_args; argument++) {
            if (!(argument->properties & STK_FLAG_VAR_REF)) continue;
            const tStackElement *slot = static_cast<const tStackElement *>(argument->varRef);
            if (slot == nullptr || (slot->properties & (STK_FLAG_NATIVE | STK_TYPE_OBJECT))) [[unlikely]]
                return passArgumentValues(arguments, n_args);
            argument->properties = stackElementType(*slot);
            argument->value = slot->value;
            argument->varRef = slot->varRef;
        }
    }
    // The work for references, host variables and objects among them.
    void passArgumentValues(tStackElement *arguments, int n_args);
    bool resolveCall(const tInstruction *ins, tInstruction *load, CScriptVariable *&receiver,
                     const tStackElement *arguments, int n_args, bool constructor, CScriptFunctionObject *&function,
                     const tFunctionSlot *&member);
    bool registerResult(const tStackElement &result, bool ownNativeObject);
    // The caller's side of a call that returned `returned` (null after an
    // error): an object result is registered, an error a host function set
    // becomes the call's, and the result takes the place of the function
    // cell and the arguments (a constructor leaves the object NEW made).
    bool finishCall(const tInstruction *ins, const tStackElement *returned, tStackElement *callee, bool constructor,
                    tStackElement *&sp) {
        if (returned == nullptr) return false;
        if ((returned->properties & STK_TYPE_OBJECT) && !registerResult(*returned, false)) return false;
        if (nativeErrorPending) [[unlikely]]
            return takeNativeError(ins);
        sp = callee;
        if (!constructor) copyCell(*sp++, *returned);
        return true;
    }
    // A copy of a cell field by field, for cells that are read back at once:
    // copying the whole cell right after its fields were stored one by one
    // (or the reverse) stalls the processor's store forwarding.
    static void copyCell(tStackElement &to, const tStackElement &from) {
        to.properties = from.properties;
        to.value = from.value;
        to.varRef = from.varRef;
    }

    // Objects.
    bool loadMemberVariable(const tInstruction *ins, tStackElement *&sp, CScriptVariable *thisObject,
                            const tInstruction *statement);
    bool loadFunction(const tInstruction *ins, tStackElement *&sp, const tFrame &frame);
    bool vectorGet(const tInstruction *ins, tStackElement *&sp, const tInstruction *statement);
    // `s[key]` on a struct: the attribute's slot, undefined when missing
    // (added when the load is a store's target).
    bool structGet(const tInstruction *ins, tStackElement *&sp, CScriptVariable *object, const tStackElement &keyCell);
    // VGET's plain read: a reference to element `index` of a vector (or
    // member value `index` of a struct), marked so that the element is found
    // again after its container changed within the statement.
    void pushElementReference(tStackElement *&sp, CScriptVariable *container, int index, tStackElement *element) {
        unsigned short properties = element->properties | STK_FLAG_VAR_REF | STK_FLAG_ELEMENT_REF;
        *sp = {properties, element->value, element};
        elementReferences[sp - stack] = {container, index};
        sp++;
    }
    // The reference a load of element `index` pushes: pushElementReference's
    // for a plain read, loadSlot's (marked the same) for the rest.
    bool pushContainerSlot(const tInstruction *ins, tStackElement *&sp, CScriptVariable *container, int index,
                           tStackElement *element);
    bool vectorPush(const tInstruction *ins, tStackElement *&sp);
    bool pushAttribute(const tInstruction *ins, tStackElement *&sp);

    // Closures (CVirtualMachineClosures.cpp).
    // The variable behind cell slot `slot` of `frame`, its cell made first
    // when the slot has none; null after an error.
    tStackElement *cellVariable(const tInstruction *ins, const tFrame &frame, int slot);
    // A new cell holding `value` (with its share), or null after an error.
    CFunctorScriptVariable *newCell(const tInstruction *ins, const tStackElement &value);
    // A new closure of `function` made in `frame`, unheld, into `result`.
    bool makeClosure(const tInstruction *ins, const tFrame &frame, CScriptFunctionObject *function, tStackElement &result);
    // Loads of the closure kinds: this, a cell slot, a captured cell, a new closure.
    bool loadClosureKind(const tInstruction *ins, tStackElement *&sp, const tFrame &frame);
    // The end of a loop body: the cells of the loop scope's variables are
    // replaced by fresh ones holding the same values.
    bool renewCells(const tInstruction *ins, const tFrame &frame, int idxScope);
    bool newObject(const tInstruction *ins, tStackElement *&sp);
    void deleteObject(tStackElement *&sp);
    // IN_HAS and IN_ITEM over a vector's elements, a struct's value
    // attributes (their keys) or a text's bytes (one-character texts).
    bool forInInstruction(const tInstruction *ins, tStackElement *&sp);
    // Pushes a copy of `length` bytes of `text` in the next slot of the
    // string stack, which the running statement owns until it ends.
    bool pushText(const tInstruction *ins, tStackElement *&sp, const char *text, size_t length);

    // Scopes and the share pool.
    // Closes the innermost scope: its local variables let go of their
    // objects. Written here so that the loop's scope ends make no call.
    void popScope() {
        const tVmScope &scope = *--scopeTop;
        if (scope.function->scopeLocals == nullptr) return;  // a function without locals
        const tScopeLocals *locals = scope.function->scopeLocalsOf(scope.idxScope);
        if (locals == nullptr) return;
        for (int i = 0; i < locals->varCount; i++) releaseSlot(scope.localBase + locals->varIndexes[i]);
    }
    // The blocks that opened no scope records, from `innermost` out to
    // `outer` (not included), let go of their locals, as popScope would.
    void releaseBlocks(const tFrame &frame, const tOpenBlock *innermost, const tOpenBlock *outer) {
        for (; innermost != outer && innermost != nullptr; innermost = innermost->outer)
            for (int i = 0; i < innermost->locals->varCount; i++)
                releaseSlot(frame.localBase + innermost->locals->varIndexes[i]);
    }
    // What leaveFrame leaves for the less common ends: assigned arguments,
    // unheld objects of the depth, the outermost frame's last value.
    void endFrame(const tFrame &frame, bool ok, bool outermost);
    void resetAfterError();
    void endOutermostRun(bool mainRan, bool ok);
    void releaseObject(CScriptVariable *object);
    // A variable's slot lets go of its object (a string object too) and
    // becomes undefined. A native object variable's wrapper is released like
    // any object: it never owns the host object it stands for.
    void releaseSlot(tStackElement *slot) {
        if (slot->properties & STK_TYPE_OBJECT) releaseObject(static_cast<CScriptVariable *>(slot->varRef));
        *slot = STACK_ELEMENT_UNDEFINED;
    }
    void releaseVariable(tStackElement *slot);
    void noteTemporary(CScriptVariable *object, int depth);
    // The same at the current depth. Written here because it is met on every
    // member load and call: most of the time frames of this depth already
    // hold the object and there is nothing to do.
    [[gnu::always_inline]] void noteTemporary(CScriptVariable *object) {
        if (object != nullptr && object->sharedNode() != nullptr && !notedHere(object->sharedNode()))
            noteTemporary(object, callDepth);
    }
    // Whether frames of the current depth already hold the record's object
    // as a temporary (noteTemporary would change nothing).
    bool notedHere(const tSharedNode *node) const {
        return node->refDepth <= callDepth && (node->shares != 0 || node->depth <= callDepth);
    }
    void destroyUnheld(int depth, const CScriptVariable *keep, const CScriptVariable *keepToo);
    void destroyAllTracked();
    static void unlinkNode(tSharedRing &ring, tSharedNode *node);
    static void appendNode(tSharedRing &ring, tSharedNode *node);

    // Both write "[source:line] message" into the error store and return false.
    bool runtimeError(const tInstruction *ins, const char *format, ...) VORLA_PRINTF_LIKE(3, 4);
    // "Out of memory (limit N bytes)" at `ins`; false.
    bool outOfMemory(const tInstruction *ins);
    bool runtimeErrorAtNode(int idxAstNode, const char *format, ...) VORLA_PRINTF_LIKE(3, 4);

    // Indexed by call depth, 0 to maxCallDepth + 1. A record is filed at
    // the depth where it was made or shared, or a shallower one, so no ring
    // deeper than deepestRing has ever held one.
    tSharedRing *zeroShareList;
    tSharedRing *sharedList;
    int deepestRing = 0;
    int callDepth;
    // The step budget of an outermost execute (0: none). The steps run in
    // chunks of at most STEPS_PER_CHECK, so that the hot paths only count
    // down stepsLeft, the steps left of the current chunk; when it reaches
    // 0, nextStepChunk checks the limits and starts the next chunk from
    // stepsAfterChunk, the rest of the budget (all ones when there is no
    // limit, which no script exhausts).
    uint64_t stepLimit;
    uint64_t stepsLeft;
    uint64_t stepsAfterChunk;
    std::chrono::milliseconds timeLimit;
    std::chrono::steady_clock::time_point deadline;
    std::function<bool()> interruptHandler;
    void startStepBudget();
    void releaseHandedOver(CScriptVariable *thisObject, const std::vector<tStackElement> &arguments);
    // Frees the objects that only cycles among themselves hold (between
    // runs: no frame holds a temporary then).
    void collectCycles();
    // Objects made since the last pass of collectCycles, and how many make
    // the next pass due: as many as survived the last one, so that passes
    // cost a constant share of the allocation, but at least the minimum.
    static constexpr size_t MIN_COLLECTION_THRESHOLD = 10000;
    size_t trackedSinceCollection = 0;
    size_t collectionThreshold = MIN_COLLECTION_THRESHOLD;
    void startStepChunk() {
        stepsLeft = stepsAfterChunk < STEPS_PER_CHECK ? stepsAfterChunk : STEPS_PER_CHECK;
        stepsAfterChunk -= stepsLeft;
    }
    // The end of a chunk at `ins`: false after the error that ends the run
    // (budget spent, time up, the handler said stop).
    bool nextStepChunk(const tInstruction *ins);
    // An open try block: the frame whose block it is, the top of the scope
    // stack before the block opened, the catch block's first record and the
    // TRY's (the blocks open there stay open).
    struct tTryHandler {
        tFrame *frame;
        tVmScope *scopeTop;
        tFastInstruction *catchOp;
        const tFastInstruction *tryOp;
    };
    // In the order the blocks opened; a run's frames' handlers lie above
    // those of the runs it is nested in.
    std::vector<tTryHandler> tryHandlers;
    // The catch block a run resumes at (its frame and first record), and
    // the handler of the entry function's first record, which stands in
    // for it meanwhile (FAST_RESUME_CATCH): so the loop needs no entry of
    // its own for a catch.
    struct tResume {
        tFrame *frame;
        tFastInstruction *op;
        const void *firstHandler;
    };
    tResume catchResume = {nullptr, nullptr, nullptr};
    // The loop's handler of each kind (set when it first builds a run form).
    const void *const *loopHandlers = nullptr;
    // The error that ends the running frames: the error store's entry it
    // wrote (its serial, and where its entries begin: a host function that
    // lets it through writes one more), its parts, and the value error()
    // was given (`ownValue`; an object keeps a share) or else its message.
    struct tRaisedError {
        uint64_t serial = 0;
        size_t start = 0;
        std::string message;
        std::string source;
        int line = -1;
        bool ownValue = false;
        tStackElement value = STACK_ELEMENT_UNDEFINED;
    };
    tRaisedError raised;
    // error()'s value between its call and the entry its call's failure
    // writes (errorValueSerial, 0 until then).
    tStackElement errorValue = STACK_ELEMENT_UNDEFINED;
    uint64_t errorValueSerial = 0;
    // Set when the step budget, the time limit or the interrupt handler
    // ended the run: its message, which no try catches and every later
    // step of the same run repeats.
    const char *stopMessage = nullptr;
    // TRY and END_TRY: a handler of `frame` opens at `tryOp`, `count` handlers close.
    void openTry(tFrame *frame, const tFastInstruction *tryOp, tFastInstruction *catchOp);
    void closeTries(int count);
    // Takes the error store's last entry as the raised error, unless it is
    // the one already raised (carried out of a nested run).
    void noteRaisedError();
    // A cell that holds a value for the machine (an object keeps a share
    // while held), and lets it go.
    void holdValue(tStackElement &holder, const tStackElement &value);
    void releaseHeld(tStackElement &holder);
    // CAUGHT: the caught error as a new struct {message, file, line, value}.
    bool pushCaughtError(const tInstruction *ins, tStackElement *&sp);
    // See setFastForms.
    bool fastForms;
    bool nativeErrorPending;
    // The pending error is already in the error store (failNativeCall).
    bool nativeErrorWritten = false;
    std::string nativeErrorMessage;
    // The error a host function left for its call `ins`, written unless it
    // already is (error()'s value goes with the entry); false.
    bool takeNativeError(const tInstruction *ins);
    // The cell textResult hands back.
    tStackElement hostTextResult = STACK_ELEMENT_UNDEFINED;
    // The syntax node of the script's call of the running host function, so
    // that what the host function reports names the script's line.
    int hostCallNode = -1;
    // The text a failing argument conversion leaves for the call's message.
    std::string conversionErrorText;
    // Set while the machine is destroyed: shares no longer move.
    bool tearingDown;
    // Fetched at every outermost execute (a snapshot restore replaces them).
    CScriptVariable *mainObject;
    CScriptFunctionObject *mainFunction;
    // The script frames, in call order: each takes the record above the
    // running one (host frames take none, and the call depth, checked before
    // a frame opens, bounds their number). Record 0, without arguments,
    // stands for no script frame.
    int maxCallDepth = DEFAULT_MAX_CALL_DEPTH;
    size_t maxStringLength = DEFAULT_MAX_STRING_LENGTH;
    // Loops running on the native stack, one inside the other (see runScriptFrame).
    int nestedRuns = 0;
    // The frame records and the two rings of each depth, for maxCallDepth.
    // False when the system gives no room for them.
    bool reserveDepths();
    std::unique_ptr<tReservedArray<tFrame>> frameSpace;
    std::unique_ptr<tReservedArray<tSharedRing>> zeroShareSpace;
    std::unique_ptr<tReservedArray<tSharedRing>> sharedSpace;
    tFrame *frameStack;
    tFrame *runningFrame;

    tReservedArray<tVmScope> scopeSpace{SCOPE_STACK_ROOM, 4096};
    tVmScope *scopeStack;
    tVmScope *scopeTop;
    tVmScope *scopeLimit;

    tStackElement returnValue;

    // Slots [0, readyStrings) are constructed strings; the rest is raw room.
    tReservedArray<std::string> stringSpace{STRING_STACK_ROOM, 4096};
    size_t readyStrings = 0;
    std::string *stkString;
    std::string *stkStringTop;
    std::string *stkStringLimit;
    // Constructs the next slots of the string stack; false when its room is spent.
    bool growStringStack();

    tReservedArray<tStackElement> stackSpace{STACK_ROOM, 65536};
    // Cells [0, readyCells) hold valid cells; the rest is raw room.
    size_t readyCells = 0;
    tStackElement *stack;
    // For a STK_FLAG_ELEMENT_REF cell at stack position i: its vector (or
    // struct) and index.
    struct tElementReference {
        CScriptVariable *container;
        // The element's position; for a struct member that a call in the
        // statement removed, REMOVED_MEMBER - k for its name in removedMembers[k].
        int index;
    };
    static constexpr int REMOVED_MEMBER = -2;
    // The names of struct members removed under a statement's reference,
    // until the outermost run ends.
    std::vector<std::string> removedMembers;
    // The slot of the member a reference names after its removal: found
    // again, or added back; null when it cannot be added.
    tStackElement *removedMemberSlot(tElementReference &reference);
    tReservedArray<tElementReference> elementSpace{STACK_ROOM, 65536};
    tElementReference *elementReferences;
    tStackElement *stkTop;
    // Pushes stop here, so that a call can always add its missing arguments;
    // the ready cells end VM_MAX_ARGS cells above.
    tStackElement *stackLimit;
    // Makes at least the first `cells` cells ready (a step more at a time),
    // moving stackLimit; false when the room is spent.
    bool growStack(size_t cells);
    // Whether cells sp to sp + cells lie below stackLimit, once the stack
    // has grown as far as needed.
    bool stackRoom(const tStackElement *sp, size_t cells) {
        const size_t end = static_cast<size_t>(sp - stack) + cells;
        return end < static_cast<size_t>(stackLimit - stack) || growStack(end + 1 + VM_MAX_ARGS);
    }
    // Cells made ready at a time, and cleared after each outermost run.
    static constexpr size_t STACK_STEP = 2048;
    static constexpr size_t STRING_STEP = 1024;
    // Operand base of the last main frame, and the value its last statement left.
    tStackElement *lastOperandBase;
    tStackElement lastValue;
    bool hasLastValue;
};
