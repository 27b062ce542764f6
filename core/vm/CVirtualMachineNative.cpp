// The host-function half of calls: a host function's frame, which converts
// the argument cells into words, runs the uniform callable and turns its
// result back into a cell.
#include <exception>
#include <string>

#include "core/binding/CNativeFunction.h"
#include "core/model/CASTNode.h"
#include "core/model/CScriptClass.h"
#include "core/model/CScriptFunctionObject.h"
#include "core/var/CNativeConversion.h"
#include "core/var/CScriptVariable.h"
#include "core/vm/CVirtualMachine.h"

namespace {

// Why a host function cannot be called this way, or null when it can.
const char *nativeCallRefusal(intptr_t callable, const CScriptFunctionObject *function, unsigned char n_args) {
    if ((function->symbol.properties & SYMBOL_PROPERTY_NATIVE) == 0) return "Function is not registered as C";
    // A member function has no callable of its own: only a slot of an object
    // with a native side binds it (its own pointer is the proxy creator).
    bool unbound =
        (function->symbol.properties & SYMBOL_PROPERTY_STATIC) == 0 && callable == function->symbol.nativePointer;
    if (callable == 0 || unbound) return "Null function";
    if (function->args.size() != n_args) return "C argument VS scrip argument doestn't match sizes";
    return nullptr;
}

}  // namespace

tStackElement *CVirtualMachine::callNativeFunction(intptr_t callable, CScriptFunctionObject *function,
                                                   tStackElement *arguments, unsigned char n_args,
                                                   int idxAstNode) {
    if (n_args > MAX_NATIVE_ARGS) {
        runtimeErrorAtNode(idxAstNode, "Max run-time args! (Max:%i Provided:%i)", MAX_NATIVE_ARGS, n_args);
        return nullptr;
    }
    const bool staticMember = (function->symbol.properties & SYMBOL_PROPERTY_STATIC) != 0 &&
                              function->symbol.idxScriptClass >= 0;
    if (staticMember && function->args.size() != n_args)
        return callStaticOverload(function, arguments, n_args, idxAstNode);
    if (const char *refusal = nativeCallRefusal(callable, function, n_args)) {
        runtimeErrorAtNode(idxAstNode, "%s", refusal);
        return nullptr;
    }

    intptr_t words[MAX_NATIVE_ARGS];
    const tArgumentInfo *parameters = function->args.data();
    for (int i = 0; i < n_args; i++) {
        // The value cell itself ("add") needs no conversion.
        if (parameters[i].idxType == IDX_CLASS_STACK_ELEMENT && !(arguments[i].properties & STK_FLAG_VAR_REF)) {
            words[i] = reinterpret_cast<intptr_t>(&arguments[i]);
            continue;
        }
        if (!stackElementToNativeArgument(engine, &arguments[i], parameters[i].idxType, &words[i],
                                          conversionErrorText)) {
            if (staticMember) return callStaticOverload(function, arguments, n_args, idxAstNode);
            runtimeErrorAtNode(idxAstNode,
                               "Function %s, param %i: %s. The function C %s that was found for first time it has "
                               "different argument types now.",
                               function->symbol.name.c_str(), i, conversionErrorText.c_str(),
                               function->symbol.name.c_str());
            return nullptr;
        }
    }

    intptr_t result = reinterpret_cast<CNativeCallable *>(callable)->call(words);
    // Without a result type returnValue is what the function left there
    // ("pop" stores its element); runNativeFrame made it undefined before.
    if (function->idxReturnType == IDX_CLASS_INT)
        returnValue = makeIntElement(static_cast<int32_t>(result));
    else if (function->idxReturnType != IDX_CLASS_VOID)
        returnValue = nativeResultToStackElement(engine, function->idxReturnType, result);
    return &returnValue;
}

// A static function of a class is chosen when the call is compiled, by its
// name and argument count only; arguments that do not fit it are matched
// here against every static function of that name in its class, as calls of
// members are.
tStackElement *CVirtualMachine::callStaticOverload(CScriptFunctionObject *function, tStackElement *arguments,
                                                   unsigned char n_args, int idxAstNode) {
    CScriptClass *owner = CScriptClass::getScriptClass(engine, function->symbol.idxScriptClass);
    // Only a function the arguments do not fit gives way to another, so two
    // functions cannot hand a call back and forth.
    const bool fits = nativeArgumentsMatch(function, arguments, n_args);
    std::vector<CScriptFunctionObject *> named;
    for (auto k = owner->localFunctions.rbegin(); k != owner->localFunctions.rend(); ++k) {
        CScriptFunctionObject *candidate = CScriptFunctionObject::getScriptFunctionObject(engine, *k);
        if (candidate == nullptr || candidate->symbol.name != function->symbol.name ||
            (candidate->symbol.properties & SYMBOL_PROPERTY_STATIC) == 0)
            continue;
        if (!fits && candidate != function && nativeArgumentsMatch(candidate, arguments, n_args))
            return callNativeFunction(candidate->symbol.nativePointer, candidate, arguments, n_args, idxAstNode);
        named.push_back(candidate);
    }
    const std::string prefix = owner->symbol.name + "::";
    runtimeErrorAtNode(idxAstNode, "Cannot match function \"%s%s(%s)\" .\n\n%s", prefix.c_str(),
                       function->symbol.name.c_str(), argumentTypeList(arguments, n_args).c_str(),
                       candidateList(prefix, named).c_str());
    return nullptr;
}

tStackElement *CVirtualMachine::callVectorMember(const CScriptFunctionObject *function, CVectorScriptVariable *vector,
                                                 tStackElement *arguments) {
    if (function->idxScriptFunctionObject == engine->idxVectorSize)
        returnValue = makeIntElement(vector->size());
    else
        vector->add(arguments);
    return &returnValue;
}

tStackElement *CVirtualMachine::runNativeFrame(CScriptFunctionObject *function, CScriptVariable *thisObject,
                                               tStackElement *arguments, unsigned char n_args, int idxAstNode) {
    CVectorScriptVariable *vector = ownVectorMember(function, thisObject, arguments, n_args);
    intptr_t callable = function->symbol.nativePointer;
    if (vector == nullptr && !(function->symbol.properties & SYMBOL_PROPERTY_STATIC) && thisObject != nullptr &&
        thisObject != mainObject) {
        // The slot of a valid index is read here; a bad one gets the message.
        const int idxSymbol = function->symbol.idxSymbol;
        tFunctionSlot *slot = idxSymbol >= 0 && static_cast<size_t>(idxSymbol) < thisObject->functionSymbols.size()
                                 ? &thisObject->functionSymbols[idxSymbol]
                                 : thisObject->getFunctionSymbolByIndex(idxSymbol);
        if (slot == nullptr) return nullptr;
        callable = reinterpret_cast<intptr_t>(thisObject->nativeCallable(*slot));
    }
    nativeReceiver = thisObject;
    callDepth++;
    tStackElement *savedTop = stkTop;
    const int savedCallNode = hostCallNode;
    hostCallNode = idxAstNode;
    stkTop = arguments + n_args;
    // A host function without result yields undefined unless it writes the
    // result cell itself ("pop"): an older result may refer to a dead object.
    returnValue = STACK_ELEMENT_UNDEFINED;
    // A host function that calls back into a failing script throws (the
    // function binder does); the exception must not skip this frame's end.
    tStackElement *result;
    const uint64_t entriesBefore = engine->errors.lastEntry().serial;
    try {
        result = vector != nullptr ? callVectorMember(function, vector, arguments)
                                   : callNativeFunction(callable, function, arguments, n_args, idxAstNode);
    } catch (const std::exception &e) {
        result = nullptr;
        hostException(idxAstNode, e.what(), entriesBefore);
    } catch (...) {
        result = nullptr;
        const std::string message = "Function " + function->symbol.name + " ended with an exception";
        hostException(idxAstNode, message.c_str(), entriesBefore);
    }
    if (zeroShareList[callDepth].first != nullptr) {
        CScriptVariable *keep = nullptr;
        if (result != nullptr && (stackElementType(*result) & STK_TYPE_OBJECT))
            keep = static_cast<CScriptVariable *>(result->varRef);
        destroyUnheld(callDepth, keep, nullptr);
    }
    stkTop = savedTop;
    hostCallNode = savedCallNode;
    callDepth--;
    return result;
}

// An exception that leaves a host function after a script the function
// called back failed, with nothing written since, is that failure going on:
// a try around the call catches the error as the script raised it.
void CVirtualMachine::hostException(int idxAstNode, const char *message, uint64_t entriesBefore) {
    const bool carried = raised.serial > entriesBefore && raised.serial == engine->errors.lastEntry().serial;
    runtimeErrorAtNode(idxAstNode, "%s", message);
    if (carried) raised.serial = engine->errors.lastEntry().serial;
}

bool CVirtualMachine::refusedWhileRunning(const char *action) {
    if (!isRunning()) return false;
    CASTNode::writeNodeError(engine, hostCallNode, "Cannot %s while a script is running", action);
    return true;
}
