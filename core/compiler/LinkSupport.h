// Small helpers the linker's files share: the fields of a load being
// resolved and the kinds of the names it may resolve to.
#pragma once

#include <cstdint>

#include "core/CEngine.h"
#include "core/model/CASTNode.h"
#include "core/model/CScriptFunctionObject.h"
#include "core/vm/CInstruction.h"

// Argument count of a name that is not called: any function of that name.
constexpr int ANY_ARGUMENT_COUNT = -1;

inline uint16_t scopeField(const tInstruction &ins) { return ins.properties & INS_PROPERTY_SCOPE_MASK; }

inline void setResolved(tInstruction &ins, uint8_t loadType, int32_t index, uint16_t scopeBits) {
    ins.indexOp1 = loadType;
    ins.indexOp2 = index;
    ins.properties = static_cast<uint16_t>((ins.properties & ~INS_PROPERTY_SCOPE_MASK) | scopeBits);
}

inline bool isNativeFunction(const CEngine *engine, int idxFunction) {
    CScriptFunctionObject *f = CScriptFunctionObject::getScriptFunctionObject(engine, idxFunction);
    return f != nullptr && (f->symbol.properties & SYMBOL_PROPERTY_NATIVE) != 0;
}

inline bool isCallName(const CASTNode *node) { return node != nullptr && node->node_type == FUNCTION_REF_NODE; }
