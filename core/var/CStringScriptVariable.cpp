// String objects: the text a variable, an element or a member holds.
#include "core/var/CStringScriptVariable.h"

#include "core/CEngine.h"
#include "core/model/CScriptClass.h"

// Keeps the engine's memory charge level with the text's storage: construction charges the initial
// capacity, setText charges growth through chargeGrowth, and the destructor gives back the
// capacity the string then has.
CStringScriptVariable::CStringScriptVariable(CEngine *engine) : CScriptVariable(engine) {
    initObject(CScriptClass::getScriptClass(engine, IDX_CLASS_STRING), this);
    engine->chargeMemory(static_cast<int64_t>(strValue.capacity()));
}

CStringScriptVariable::CStringScriptVariable(CEngine *engine, const std::string &text) : CStringScriptVariable(engine) {
    // The text passes as a C string, so it ends at its first zero byte.
    setText(text.c_str());
}

CStringScriptVariable::~CStringScriptVariable() { engine()->chargeMemory(-static_cast<int64_t>(strValue.capacity())); }

void CStringScriptVariable::chargeGrowth(size_t capacityBefore) {
    engine()->chargeMemory(static_cast<int64_t>(strValue.capacity()) - static_cast<int64_t>(capacityBefore));
}

void CStringScriptVariable::resetFields() { strValue.clear(); }
