// Struct objects: attributes live in the base's slots.
#include "core/var/CStructScriptVariable.h"

#include "core/model/CScriptClass.h"

CStructScriptVariable::CStructScriptVariable(CEngine *engine) : CScriptVariable(engine) {
    initObject(CScriptClass::getScriptClass(engine, IDX_CLASS_STRUCT), this);
}

int CStructScriptVariable::size() { return static_cast<int>(variableSymbols.size()); }
