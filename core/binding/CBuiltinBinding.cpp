// Start-up registration of the built-in native classes (their constructors and
// destructors), their script members, the global functions "error",
// "toString" and "args" (the other globals: CBuiltinGlobals.cpp), all through
// the binding templates a host uses; class "JSON" comes from CJSONLibrary.cpp.
#include <cstdio>
#include <type_traits>

#include "core/binding/BuiltinRegistration.h"
#include "core/binding/CTextMembers.h"
#include "core/var/CFunctorScriptVariable.h"
#include "core/var/CScriptVariable.h"
#include "core/var/CStringScriptVariable.h"
#include "core/var/CStructScriptVariable.h"
#include "core/var/CVectorScriptVariable.h"
#include "core/vm/CVirtualMachine.h"

namespace {

// error(value): makes the running call fail with the value's text once this
// returns. A native function is given no context, but scripts call "error"
// only through the machine, which always runs under its engine's scope
// (CEngineScope): the running engine is the one whose call fails.
void raiseScriptError(tStackElement *value) {
    if (CEngine *engine = CEngine::current(); engine != nullptr && engine->vm != nullptr && value != nullptr)
        engine->vm->raiseErrorValue(*value);
}

// toString(x): the text `"" + x` gives, without a class's `_add`.
tStackElement *valueToString(tStackElement *value) {
    CVirtualMachine *vm = runningMachine();
    if (vm == nullptr) return nullptr;
    std::string text;
    if (!vm->valueText(*value, text)) {
        vm->failNativeCall();
        return nullptr;
    }
    return vm->textResult(text);
}

// Decimals toString(x, digits) writes at most: any float's whole part and
// this many decimals stay a short text.
constexpr int MAX_TO_STRING_DIGITS = 100;

// toString(x, digits): a number with `digits` decimals, rounded as printf's
// "%.*f" rounds.
tStackElement *numberToString(tStackElement *value, int digits) {
    CVirtualMachine *vm = runningMachine();
    if (vm == nullptr) return nullptr;
    const unsigned short type = stackElementType(*value);
    if (type != STK_TYPE_INTEGER && type != STK_TYPE_FLOAT) {
        std::string message = "toString(x, digits) writes a number, not ";
        message += stackElementTypeName(*value);
        vm->setNativeError(message.c_str());
        return nullptr;
    }
    if (digits < 0 || digits > MAX_TO_STRING_DIGITS) {
        std::string message = "toString(x, digits) takes 0 to " + std::to_string(MAX_TO_STRING_DIGITS) +
                              " digits, not " + std::to_string(digits);
        vm->setNativeError(message.c_str());
        return nullptr;
    }
    const double number = type == STK_TYPE_INTEGER ? static_cast<double>(stackElementInt(*value))
                                                   : static_cast<double>(stackElementFloat(*value));
    char text[64 + MAX_TO_STRING_DIGITS];
    snprintf(text, sizeof text, "%.*f", digits, number);
    return vm->textResult(text);
}

// A new vector of the texts the host passed to the running engine's script.
CVectorScriptVariable *scriptArguments() {
    CEngine *engine = CEngine::current();
    CVectorScriptVariable *texts = new CVectorScriptVariable(engine);
    for (const std::string &argument : engine->scriptArguments) {
        tStackElement text = {STK_TYPE_STRING, reinterpret_cast<intptr_t>(argument.c_str()), nullptr};
        texts->add(&text);
    }
    return texts;
}

// A new built-in object of `engine`: the string, vector, struct and functor
// objects belong to the engine of their class.
template <typename T>
intptr_t newBuiltinObject(CEngine *engine) {
    if constexpr (std::is_constructible_v<T, CEngine *>)
        return reinterpret_cast<intptr_t>(new T(engine));
    else
        return reinterpret_cast<intptr_t>(new T());
}

// Registers T under `name` and checks that it landed at its fixed index.
template <typename T>
bool registerBuiltinClass(CEngine *engine, const char *name, int idxExpected) {
    registerNativeClassMadeBy<T>(engine, name, [engine]() { return newBuiltinObject<T>(engine); });
    CScriptClass *record = CScriptClass::getScriptClass(engine, idxExpected);
    if (record == nullptr || record->nativeTypeName != typeid(T *).name()) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "Error initializing basic type: %s", name);
        return false;
    }
    return true;
}

// Registers a member function of the vector class and gives its registry
// position, which the virtual machine's direct vector calls compare.
template <typename M>
bool registerVectorMember(CEngine *engine, M method, const char *name, int &idxFunction) {
    if (!registerNativeMemberFunction(engine, method, name)) return false;
    idxFunction = CScriptClass::getScriptClass(engine, IDX_CLASS_VECTOR)->localFunctions.back();
    return true;
}

bool registerBuiltinClasses(CEngine *engine) {
    return registerBuiltinClass<tStackElement>(engine, "tStackElement", IDX_CLASS_STACK_ELEMENT) &&
           registerBuiltinClass<CScriptVariable>(engine, "CScriptVariable", IDX_CLASS_SCRIPT_VAR) &&
           registerBuiltinClass<CStringScriptVariable>(engine, "CStringScriptVariable", IDX_CLASS_STRING) &&
           registerBuiltinClass<CVectorScriptVariable>(engine, "CVectorScriptVariable", IDX_CLASS_VECTOR) &&
           registerBuiltinClass<CFunctorScriptVariable>(engine, "CFunctorScriptVariable", IDX_CLASS_FUNCTOR) &&
           registerBuiltinClass<CStructScriptVariable>(engine, "CStructScriptVariable", IDX_CLASS_STRUCT);
}

bool registerBuiltinFunctions(CEngine *engine) {
    return registerNativeMemberFunction(engine, &CScriptVariable::toString, "toString") &&
           registerNativeBaseClass<CVectorScriptVariable, CScriptVariable>(engine) &&
           registerNativeBaseClass<CFunctorScriptVariable, CScriptVariable>(engine) &&
           registerNativeBaseClass<CStructScriptVariable, CScriptVariable>(engine) &&
           registerBuiltinGlobals(engine) &&
           registerBuiltinFunction(engine, raiseScriptError, "error") &&
           registerBuiltinFunction(engine, valueToString, "toString") &&
           registerBuiltinFunction(engine, numberToString, "toString") &&
           registerBuiltinFunction(engine, scriptArguments, "args") &&
           registerVectorMember(engine, &CVectorScriptVariable::size, "size", engine->idxVectorSize) &&
           registerVectorMember(engine, &CVectorScriptVariable::add, "add", engine->idxVectorAdd) &&
           registerNativeMemberFunction(engine, &CVectorScriptVariable::pop, "pop") &&
           registerNativeMemberFunction(engine, &CVectorScriptVariable::insert, "insert") &&
           registerNativeMemberFunction(engine, &CVectorScriptVariable::remove, "remove") &&
           registerNativeMemberFunction(engine, &CVectorScriptVariable::indexOf, "indexOf") &&
           registerNativeMemberFunction(engine, &CVectorScriptVariable::contains, "contains") &&
           registerNativeMemberFunction(engine, &CVectorScriptVariable::join, "join") &&
           registerNativeMemberFunction(engine, &CVectorScriptVariable::slice, "slice") &&
           registerNativeMemberFunction(engine, &CVectorScriptVariable::reverse, "reverse") &&
           registerNativeMemberFunction(engine, &CVectorScriptVariable::clear, "clear") &&
           registerNativeMemberFunction(engine, &CVectorScriptVariable::sort, "sort") &&
           registerNativeMemberFunction(engine, &CVectorScriptVariable::sortBy, "sort") &&
           registerNativeMemberFunction(engine, &CStructScriptVariable::size, "size") &&
           registerNativeMemberFunction(engine, &CStructScriptVariable::has, "has") &&
           registerNativeMemberFunction(engine, &CStructScriptVariable::remove, "remove") &&
           registerNativeMemberFunction(engine, &CStructScriptVariable::keys, "keys") && registerTextMembers(engine);
}

}  // namespace

bool registerBuiltinNatives(CEngine *engine) {
    if (!registerBuiltinClasses(engine) || !registerBuiltinFunctions(engine)) return false;
    // "JSON" is a convenience: start-up goes on without it.
    registerBuiltinJSON(engine);
    registerStringLibrary(engine);
    return registerBuiltinMath(engine);
}
