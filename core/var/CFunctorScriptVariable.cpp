// Functor objects: bound to their class, nothing more.
#include "core/var/CFunctorScriptVariable.h"

#include "core/model/CScriptClass.h"

CFunctorScriptVariable::CFunctorScriptVariable() {
    initObject(CScriptClass::getScriptClass(IDX_CLASS_FUNCTOR), this);
}
