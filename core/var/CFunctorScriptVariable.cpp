// Closure and cell objects: bound to their class, with their slots made by
// the machine that fills them.
#include "core/var/CFunctorScriptVariable.h"

#include "core/model/CScriptClass.h"

CFunctorScriptVariable::CFunctorScriptVariable(CEngine *engine, CScriptFunctionObject *closureFunction)
    : CScriptVariable(engine), function(closureFunction) {
    initObject(CScriptClass::getScriptClass(engine, IDX_CLASS_FUNCTOR), this);
}
