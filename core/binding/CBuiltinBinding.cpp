// Start-up registration of the built-in native classes (their constructors and
// destructors), their script members, the global functions "print" and
// "error", and class "JSON", all through the binding templates a host uses.
#include <cstdio>

#include "core/CEngine.h"
#include "core/binding/CScriptClassBinding.h"
#include "core/var/CFunctorScriptVariable.h"
#include "core/var/CJSON.h"
#include "core/var/CScriptVariable.h"
#include "core/var/CStringScriptVariable.h"
#include "core/var/CStructScriptVariable.h"
#include "core/var/CVectorScriptVariable.h"
#include "core/vm/CVirtualMachine.h"

namespace {

void printText(const char *text) {
    fputs(text, stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

// Makes the running call fail with the text once this returns.
void raiseScriptError(const char *text) {
    if (CEngine *engine = CEngine::current(); engine != nullptr && engine->vm != nullptr) engine->vm->setNativeError(text);
}

// Registers T under `name` and checks that it landed at its fixed index.
template <typename T>
bool registerBuiltinClass(const char *name, int idxExpected) {
    registerNativeClass<T>(name);
    CScriptClass *record = CScriptClass::getScriptClass(idxExpected);
    if (record == nullptr || record->nativeTypeName != typeid(T *).name()) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, true, "Error initializing basic type: %s", name);
        return false;
    }
    return true;
}

// Registers a member function of the vector class and gives its registry
// position, which the virtual machine's direct vector calls compare.
template <typename M>
bool registerVectorMember(M method, const char *name, int &idxFunction) {
    if (!registerNativeMemberFunction(method, name)) return false;
    idxFunction = CScriptClass::getScriptClass(IDX_CLASS_VECTOR)->localFunctions.back();
    return true;
}

bool registerBuiltinClasses() {
    return registerBuiltinClass<tStackElement>("tStackElement", IDX_CLASS_STACK_ELEMENT) &&
           registerBuiltinClass<CScriptVariable>("CScriptVariable", IDX_CLASS_SCRIPT_VAR) &&
           registerBuiltinClass<CStringScriptVariable>("CStringScriptVariable", IDX_CLASS_STRING) &&
           registerBuiltinClass<CVectorScriptVariable>("CVectorScriptVariable", IDX_CLASS_VECTOR) &&
           registerBuiltinClass<CFunctorScriptVariable>("CFunctorScriptVariable", IDX_CLASS_FUNCTOR) &&
           registerBuiltinClass<CStructScriptVariable>("CStructScriptVariable", IDX_CLASS_STRUCT);
}

bool registerBuiltinFunctions() {
    return registerNativeMemberFunction(&CScriptVariable::toString, "toString") &&
           registerNativeBaseClass<CVectorScriptVariable, CScriptVariable>() &&
           registerNativeBaseClass<CFunctorScriptVariable, CScriptVariable>() &&
           registerNativeBaseClass<CStructScriptVariable, CScriptVariable>() &&
           registerNativeFunction(printText, "print") && registerNativeFunction(raiseScriptError, "error") &&
           registerVectorMember(&CVectorScriptVariable::size, "size", CEngine::current()->idxVectorSize) &&
           registerVectorMember(&CVectorScriptVariable::add, "add", CEngine::current()->idxVectorAdd) &&
           registerNativeMemberFunction(&CVectorScriptVariable::pop, "pop") &&
           registerNativeMemberFunction(&CStructScriptVariable::size, "size");
}

}  // namespace

bool registerBuiltinNatives() {
    if (!registerBuiltinClasses() || !registerBuiltinFunctions())
        return false;
    // "JSON" is a convenience: start-up goes on without it.
    if (registerNativeClass<CJSON>("JSON"))
        registerNativeStaticMemberFunction<CJSON>(&CJSON::parse, "parse");
    return true;
}
