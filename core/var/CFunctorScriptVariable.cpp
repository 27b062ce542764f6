// Functor objects: bound to their class, nothing more.
#include "core/var/CFunctorScriptVariable.h"

#include "core/model/CScriptClass.h"

CFunctorScriptVariable::CFunctorScriptVariable(CEngine *engine) : CScriptVariable(engine) {
    initObject(CScriptClass::getScriptClass(engine, IDX_CLASS_FUNCTOR), this);
}
