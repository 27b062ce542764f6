// String objects: the text a variable, an element or a member holds.
#include "core/var/CStringScriptVariable.h"

#include "core/model/CScriptClass.h"

CStringScriptVariable::CStringScriptVariable() { initObject(CScriptClass::getScriptClass(IDX_CLASS_STRING), this); }

CStringScriptVariable::CStringScriptVariable(const std::string &text) : CStringScriptVariable() { strValue = text; }

void CStringScriptVariable::resetFields() { strValue.clear(); }
