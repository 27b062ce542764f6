// What the start-up registration files of the built-ins share: the running
// machine a built-in works for, and the registration of a global function
// that gives way to a script's own of its name.
#pragma once

#include "core/CEngine.h"
#include "core/binding/CScriptClassBinding.h"
#include "core/model/CScriptFunctionObject.h"
#include "core/var/CScriptVariable.h"
#include "core/vm/CVirtualMachine.h"

// The machine of the running call. The built-ins are called only through the
// machine, which always runs under its engine's scope (CEngineScope).
inline CVirtualMachine *runningMachine() {
    CEngine *engine = CEngine::current();
    return engine != nullptr ? engine->vm : nullptr;
}

// A global function that gives way to a script's own of its name
// (SYMBOL_PROPERTY_BUILTIN, or SYMBOL_PROPERTY_REDECLARABLE for one that
// gives way only at the argument count of the script's own).
template <typename R, typename... A>
bool registerBuiltinFunction(CEngine *engine, R (*function)(A...), const char *name,
                             uint16_t properties = SYMBOL_PROPERTY_BUILTIN) {
    if (!registerNativeFunction(engine, function, name)) return false;
    CScriptFunctionObject *mainFunction = nativeBindingMainFunction(engine);
    CScriptFunctionObject *registered =
        CScriptFunctionObject::getScriptFunctionObject(engine, mainFunction->localFunctions.back());
    registered->symbol.properties |= properties;
    return true;
}

// The global functions print, toInt, toFloat, typeOf and ticks
// (core/binding/CBuiltinGlobals.cpp).
bool registerBuiltinGlobals(CEngine *engine);

// The class JSON with parse, decode and encode (core/binding/CJSONLibrary.cpp).
bool registerBuiltinJSON(CEngine *engine);

// The class Math (core/binding/CBuiltinMath.cpp), after JSON.
bool registerBuiltinMath(CEngine *engine);
