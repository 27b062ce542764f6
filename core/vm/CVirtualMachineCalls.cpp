// CALL: finding the callee below its arguments, resolving functions by name
// (with the per-class cache in the LOAD), and running the callee's frame.
#include "core/model/CASTNode.h"
#include "core/model/CScriptClass.h"
#include "core/model/CScriptFunctionObject.h"
#include "core/var/CFunctorScriptVariable.h"
#include "core/var/CScriptVariable.h"
#include "core/vm/CInstruction.h"
#include "core/vm/CVirtualMachine.h"

inline tStackElement *CVirtualMachine::runScriptFrame(CScriptFunctionObject *function, CScriptVariable *thisObject,
                                                      tStackElement *localBase, std::string *stringBase,
                                                      unsigned char n_args, int idxAstNode, bool outermost,
                                                      CFunctorScriptVariable *closure) {
    // Each loop started here (by the host, by an operator's metamethod, by a
    // host function calling back) runs on the native stack; a bound on their
    // nesting keeps them within a thread's stack.
    if (nestedRuns >= MAX_NESTED_RUNS) {
        runtimeErrorAtNode(idxAstNode, "Stack overflow (more than %i nested calls through operators or host functions)",
                           MAX_NESTED_RUNS);
        return nullptr;
    }
    tFrame &frame = runningFrame[1];
    if (!enterFrame(frame, function, thisObject, localBase, stringBase, n_args, idxAstNode, closure)) return nullptr;
    nestedRuns++;
    // Where the frame stands when it ends: the loop notes it.
    frame.resumeOp = nullptr;
    bool ok = function->statements == nullptr || runStatements(frame);
    nestedRuns--;
    leaveFrame(frame, ok, outermost, frame.resumeOp);
    return ok ? &returnValue : nullptr;
}

int CVirtualMachine::padArguments(const CScriptFunctionObject *function, tStackElement *&sp, int n_args) {
    if (function->symbol.properties & SYMBOL_PROPERTY_NATIVE) return n_args;
    int declared = static_cast<int>(function->args.size());
    for (; n_args < declared && n_args < VM_MAX_ARGS; n_args++) *sp++ = STACK_ELEMENT_UNDEFINED;
    return n_args;
}

tStackElement *CVirtualMachine::runFunction(CScriptFunctionObject *function, CScriptVariable *thisObject,
                                            tStackElement *localBase, std::string *stringBase, unsigned char n_args,
                                            int idxAstNode, CFunctorScriptVariable *closure) {
    int idxBaseStk = static_cast<int>(localBase - stack);
    if (idxBaseStk < n_args) {
        runtimeErrorAtNode(idxAstNode, "Internal error (idxBaseStk<n_args) (%i<%i)", idxBaseStk, n_args);
        return nullptr;
    }
    if (callDepth >= maxCallDepth) {
        runtimeErrorAtNode(idxAstNode, "Stack overflow (more than %i nested calls)", maxCallDepth);
        return nullptr;
    }
    if (function->symbol.properties & SYMBOL_PROPERTY_NATIVE)
        return runNativeFrame(function, thisObject, localBase - n_args, n_args, idxAstNode);
    // The outermost frame is the main function's run from the host.
    return runScriptFrame(function, thisObject, localBase, stringBase, n_args, idxAstNode,
                          callDepth == 0 && function == mainFunction, closure);
}

bool CVirtualMachine::callFunctionValue(const tStackElement &callee, const tStackElement *arguments, int n_args,
                                        tStackElement &result) {
    const int node = callDepth != 0 ? hostCallNode : -1;
    const tStackElement *cell = slotOf(callee);
    const unsigned short type = stackElementType(*cell);
    // Only a function value a script may hold: a plain function, or a closure with its captures.
    const bool callable = (type == STK_TYPE_FUNCTION && cell->value != 0 &&
                           !(cell->properties & (STK_FLAG_UNRESOLVED | STK_FLAG_NO_CALL | STK_FLAG_CONSTRUCTOR))) ||
                          (type == STK_TYPE_CLOSURE && cell->varRef != nullptr);
    if (!callable) return runtimeErrorAtNode(node, "Cannot call a value of type %s", typeName(*cell));
    if (n_args < 0 || n_args > VM_MAX_ARGS) return runtimeErrorAtNode(node, "Max arguments reached");
    CScriptFunctionObject *function = reinterpret_cast<CScriptFunctionObject *>(cell->value);
    CFunctorScriptVariable *closure = nullptr;
    CScriptVariable *receiver = mainObject;
    if (type == STK_TYPE_CLOSURE) {
        // A closure runs with the `this` of the call that made it.
        closure = static_cast<CFunctorScriptVariable *>(cell->varRef);
        const tStackElement &captured = closure->value();
        if (captured.properties & STK_TYPE_OBJECT) receiver = static_cast<CScriptVariable *>(captured.varRef);
    } else if (cell->varRef != nullptr) {
        receiver = static_cast<CScriptVariable *>(cell->varRef);
    }
    if (callDepth >= maxCallDepth)
        return runtimeErrorAtNode(node, "Stack overflow (more than %i nested calls)", maxCallDepth);
    // The host function's cells end at stkTop; the callee's frame opens above them.
    tStackElement *const top = stkTop;
    if (!stackRoom(top, static_cast<size_t>(n_args) + VM_MAX_ARGS))
        return runtimeErrorAtNode(node, "Error MAXIMUM stack size reached");
    noteTemporary(receiver);
    noteTemporary(closure);
    for (int i = 0; i < n_args; i++) {
        top[i] = valueOf(arguments[i]);
        if (top[i].properties & STK_TYPE_OBJECT) noteTemporary(static_cast<CScriptVariable *>(top[i].varRef));
    }
    tStackElement *end = top + n_args;
    const int count = padArguments(function, end, n_args);
    stkTop = end;
    // The host function's own state goes on after the nested run as it was.
    CScriptVariable *const receiverBefore = nativeReceiver;
    const tStackElement returnBefore = returnValue;
    const tStackElement *returned =
        runFunction(function, receiver, end, stkStringTop, static_cast<unsigned char>(count), node, closure);
    if (returned != nullptr) result = *returned;
    stkTop = top;
    nativeReceiver = receiverBefore;
    returnValue = returnBefore;
    if (returned == nullptr) return false;
    if (nativeErrorPending) {
        // A host function called directly as the callee set its error.
        nativeErrorPending = false;
        if (!nativeErrorWritten) {
            runtimeErrorAtNode(node, "%s", nativeErrorMessage.c_str());
            if (errorValue.properties != STK_TYPE_UNDEFINED && errorValueSerial == 0)
                errorValueSerial = engine->errors.lastEntry().serial;
        }
        nativeErrorWritten = false;
        return false;
    }
    return registerResult(result, true);
}

void CVirtualMachine::passArgumentValues(tStackElement *arguments, int n_args) {
    for (tStackElement *argument = arguments; argument < arguments + n_args; argument++) {
        const unsigned short properties = argument->properties;
        const tStackElement *slot = static_cast<const tStackElement *>(argument->varRef);
        if ((properties & (STK_FLAG_VAR_REF | STK_FLAG_ELEMENT_REF | STK_FLAG_NATIVE)) == STK_FLAG_VAR_REF &&
            slot != nullptr && !(slot->properties & STK_FLAG_NATIVE)) {
            // A variable passed by name (an object in it, most often), as
            // valueOf gives it, field by field as the cell is read next.
            argument->properties = stackElementType(*slot);
            argument->value = slot->value;
            argument->varRef = slot->varRef;
        } else if (properties & (STK_FLAG_VAR_REF | STK_FLAG_NATIVE)) {
            *argument = valueOf(*argument);
        } else {
            argument->properties = properties & STK_TYPE_MASK;
        }
        if (argument->properties & STK_TYPE_OBJECT) noteTemporary(static_cast<CScriptVariable *>(argument->varRef));
    }
}

// Runs the callee whose n_args arguments end at `sp` and leaves its result
// in place of the function cell (a constructor's object stays where NEW put it).
inline bool CVirtualMachine::callFunction(const tInstruction *ins, tStackElement *&sp,
                                          CScriptFunctionObject *function, CScriptVariable *receiver, int n_args,
                                          bool constructor, tFrame *&entered, CFunctorScriptVariable *closure) {
    tStackElement *callee = sp - n_args - 1;
    noteTemporary(receiver);
    // The closure lives at least as long as the call, whatever its callee assigns.
    noteTemporary(closure);
    bool native = (function->symbol.properties & SYMBOL_PROPERTY_NATIVE) != 0;
    tStackElement *end = sp;
    int count = !native && static_cast<size_t>(n_args) < function->args.size() ? padArguments(function, end, n_args)
                                                                               : n_args;
    stkTop = end;
    // The callee's arguments lie above the function cell: of runFunction's
    // entry checks only the depth applies.
    if (callDepth >= maxCallDepth)
        return runtimeError(ins, "Stack overflow (more than %i nested calls)", maxCallDepth);
    if (native) {
        const tStackElement *returned =
            runNativeFrame(function, receiver, end - count, static_cast<unsigned char>(count), ins->idxAstNode);
        return finishCall(ins, returned, callee, constructor, sp);
    }
    runningFrame->resumeCallee = callee;
    runningFrame->resumeConstructor = constructor;
    if (!enterFrame(runningFrame[1], function, receiver, end, stkStringTop, static_cast<unsigned char>(count),
                    ins->idxAstNode, closure))
        return false;
    entered = runningFrame;
    return true;
}

// Every call the loop's own path leaves: a callee cell to decode (a variable
// holding a function, a name still to resolve), missing arguments, and each
// failure of that path's checks, with its message.
bool CVirtualMachine::callInstruction(const tInstruction *ins, tStackElement *&sp, const tFrame &frame,
                                      tFrame *&entered) {
    int n_args = ins->indexOp2;
    tStackElement *callee = sp - n_args - 1;
    if (n_args < 0 || n_args > VM_MAX_ARGS || callee < frame.operandBase)
        return runtimeError(ins, "Max arguments reached function at line %i",
                            CASTNode::getAstNodeLine(engine, ins->idxAstNode));
    tStackElement *arguments = sp - n_args;
    passArguments(arguments, n_args);

    const tStackElement *cell = (callee->properties & STK_FLAG_VAR_REF) ? slotOf(*callee) : callee;
    if (!(cell->properties & STK_TYPE_FUNCTION))
        return runtimeError(ins, "Cannot call a value of type %s", typeName(*callee));
    bool constructor = (cell->properties & STK_FLAG_CONSTRUCTOR) != 0;
    CScriptVariable *receiver =
        cell->varRef != nullptr ? static_cast<CScriptVariable *>(cell->varRef) : frame.thisObject;
    if (stackElementType(*cell) == STK_TYPE_CLOSURE && cell->varRef != nullptr) {
        // A closure runs with the `this` of the call that made it.
        CFunctorScriptVariable *closure = static_cast<CFunctorScriptVariable *>(cell->varRef);
        const tStackElement &captured = closure->value();
        receiver = (captured.properties & STK_TYPE_OBJECT) ? static_cast<CScriptVariable *>(captured.varRef)
                                                            : frame.thisObject;
        return callFunction(ins, sp, reinterpret_cast<CScriptFunctionObject *>(cell->value), receiver, n_args,
                            false, entered, closure);
    }
    CScriptFunctionObject *function = nullptr;
    if (cell->properties & STK_FLAG_UNRESOLVED) {
        const tFunctionSlot *member = nullptr;
        if (!resolveCall(ins, reinterpret_cast<tInstruction *>(cell->value), receiver, arguments, n_args, constructor,
                         function, member))
            return false;
        // A struct's attribute holding a closure: the closure is what is called.
        if (member != nullptr && stackElementType(member->element) == STK_TYPE_CLOSURE) {
            CFunctorScriptVariable *closure = static_cast<CFunctorScriptVariable *>(member->element.varRef);
            const tStackElement &captured = closure->value();
            receiver = (captured.properties & STK_TYPE_OBJECT) ? static_cast<CScriptVariable *>(captured.varRef)
                                                                : frame.thisObject;
            return callFunction(ins, sp, function, receiver, n_args, false, entered, closure);
        }
    } else if (!(cell->properties & STK_FLAG_NO_CALL)) {
        function = reinterpret_cast<CScriptFunctionObject *>(cell->value);
    }
    if (function != nullptr) return callFunction(ins, sp, function, receiver, n_args, constructor, entered);
    sp = callee;
    if (!constructor) *sp++ = STACK_ELEMENT_UNDEFINED;
    return true;
}

// Finds the function an unresolved LOAD names, by name and argument count
// (and parameter types for host functions), and remembers the choice in the
// LOAD. `function` stays null when nothing is to be called (a constructor
// that does not exist); `member` is the object's slot it was found in, if
// any. False after an error.
bool CVirtualMachine::resolveCall(const tInstruction *ins, tInstruction *load, CScriptVariable *&receiver,
                                  const tStackElement *arguments, int n_args, bool constructor,
                                  CScriptFunctionObject *&function, const tFunctionSlot *&member) {
    function = nullptr;
    member = nullptr;
    CASTNode *node = astNode(load->idxAstNode);
    static const std::string noName;
    const std::string &name = node != nullptr ? node->symbol_value : noName;
    unsigned short scope = load->properties & INS_PROPERTY_SCOPE_MASK;
    // Members of an object on the stack, or of `this` (a native member
    // inherited by a script class), are found among the object's functions.
    bool access =
        scope == INS_PROPERTY_ACCESS_SCOPE || scope == INS_PROPERTY_THIS_SCOPE || scope == INS_PROPERTY_SUPER_SCOPE;
    CScriptVariable *object = nullptr;
    if (access) {
        object = receiver;
        if (object == nullptr) return runtimeError(ins, "var is not scriptvariable");
        if (constructor && n_args == 0 && object->isNativeClass()) {
            load->indexOp2 = -2;
            return true;
        }
    }

    std::vector<CScriptFunctionObject *> named;
    int chosen = -1;
    int count = access ? static_cast<int>(object->functionSymbols.size())
                       : static_cast<int>(mainFunction->localFunctions.size());
    for (int i = count - 1; i >= 0; i--) {
        // A member is named by its slot (a struct's function attribute by its key).
        CScriptFunctionObject *candidate =
            access ? reinterpret_cast<CScriptFunctionObject *>(object->functionSymbols[i].element.value)
                   : CScriptFunctionObject::getScriptFunctionObject(engine, mainFunction->localFunctions[i]);
        if (candidate == nullptr || (access ? object->functionName(i) : candidate->symbol.name) != name)
            continue;
        named.push_back(candidate);
        bool native = (candidate->symbol.properties & SYMBOL_PROPERTY_NATIVE) != 0;
        if (chosen >= 0 || static_cast<int>(candidate->args.size()) != n_args) continue;
        if (!native || n_args == 0 || nativeArgumentsMatch(candidate, arguments, n_args)) chosen = i;
    }
    // No argument count but the declared one: only calls by name linked at
    // compile time go to a function of another count (see linkNameLoad).

    if (chosen >= 0) {
        if (access) member = &object->functionSymbols[chosen];
        function = access
                       ? reinterpret_cast<CScriptFunctionObject *>(object->functionSymbols[chosen].element.value)
                       : CScriptFunctionObject::getScriptFunctionObject(engine, mainFunction->localFunctions[chosen]);
        // A struct's functions are its own, so only class members are cached;
        // `this` may be of a derived class, so its members are not.
        if (!access)
            load->indexOp2 = chosen;
        else if (scope == INS_PROPERTY_ACCESS_SCOPE && object->idxScriptClass != IDX_CLASS_STRUCT)
            load->indexOp2 = memberCache(object->idxScriptClass, chosen);
        return true;
    }
    if (constructor && n_args == 0) {
        load->indexOp2 = -2;
        return true;
    }
    const char *kind = constructor ? "constructor" : "function";
    std::string prefix = classPrefix(receiver);
    std::string types = argumentTypeList(arguments, n_args);
    if (!named.empty())
        return runtimeError(ins, "Cannot match %s \"%s%s(%s)\" .\n\n%s", kind, prefix.c_str(), name.c_str(),
                            types.c_str(), candidateList(prefix, named).c_str());
    return runtimeError(ins, "Cannot find %s \"%s%s(%s)\".\n\n", kind, prefix.c_str(), name.c_str(), types.c_str());
}
