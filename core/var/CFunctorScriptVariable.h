// The objects behind closures. A closure is a function value together with
// what it captured: the `this` of the call that made it (cell 0) and the
// cells of the enclosing functions' variables it names (cells 1 on). A cell
// is the same class without a function: one slot holding a variable that a
// frame and its closures share by reference. Both keep what they hold in
// their variable slots, so that shares and the cycle collector see it.
#pragma once

#include "core/var/CScriptVariable.h"

class CFunctorScriptVariable : public CScriptVariable {
public:
    explicit CFunctorScriptVariable(CEngine *engine, CScriptFunctionObject *closureFunction = nullptr);
    size_t objectBytes() const override { return sizeof(*this); }

    // The closure's function; null for a cell.
    CScriptFunctionObject *function;

    // A cell's variable; a closure's captured cell at `position`.
    tStackElement &value() { return variableSymbols[0].element; }
    CFunctorScriptVariable *cellAt(int position) {
        return static_cast<CFunctorScriptVariable *>(variableSymbols[position].element.varRef);
    }
};
