// Printable names of value kinds for run-time messages.
#include "core/vm/tStackElement.h"

#include "core/model/CScriptClass.h"
#include "core/var/CScriptVariable.h"

const char *stackElementTypeName(const tStackElement &e) {
    if (e.properties & STK_TYPE_INTEGER) return "int";
    if (e.properties & STK_TYPE_FLOAT) return "float";
    if (e.properties & STK_TYPE_BOOL) return "bool";
    if (e.properties & STK_TYPE_STRING) return "string";
    if (e.properties & STK_TYPE_FUNCTION) return "function";
    if (!(e.properties & STK_TYPE_OBJECT)) return "undefined";
    const void *target = e.varRef;
    // A reference cell names the variable slot; the object is in that slot.
    if (e.properties & STK_FLAG_VAR_REF) target = target != nullptr ? static_cast<const tStackElement *>(target)->varRef : nullptr;
    const CScriptVariable *object = static_cast<const CScriptVariable *>(target);
    if (object == nullptr || object->scriptClass == nullptr) return "undefined";
    return object->scriptClass->symbol.name.c_str();
}
