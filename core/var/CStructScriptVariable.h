// The struct object (the anonymous object written in braces as key: value
// pairs). Its attributes are the base's slots, added one by one at run time:
// value attributes as variable slots, function attributes as function slots.
#pragma once

#include "core/var/CScriptVariable.h"

class VORLA_API CStructScriptVariable : public CScriptVariable {
public:
    explicit CStructScriptVariable(CEngine *engine);
    size_t objectBytes() const override { return sizeof(*this); }

    // Number of value attributes (function attributes are not counted).
    int size();
};
