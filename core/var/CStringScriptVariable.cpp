// String objects: the text a variable, an element or a member holds.
#include "core/var/CStringScriptVariable.h"

#include "core/model/CScriptClass.h"

CStringScriptVariable::CStringScriptVariable(CEngine *engine) : CScriptVariable(engine) {
    initObject(CScriptClass::getScriptClass(engine, IDX_CLASS_STRING), this);
}

CStringScriptVariable::CStringScriptVariable(CEngine *engine, const std::string &text) : CStringScriptVariable(engine) {
    strValue = text;
}

void CStringScriptVariable::resetFields() { strValue.clear(); }
