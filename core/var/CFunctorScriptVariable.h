// A built-in class with no state of its own; registered so that the class
// table is complete, used by nothing else.
#pragma once

#include "core/var/CScriptVariable.h"

class CFunctorScriptVariable : public CScriptVariable {
public:
    explicit CFunctorScriptVariable(CEngine *engine);
    size_t objectBytes() const override { return sizeof(*this); }
};
