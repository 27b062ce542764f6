// Closures: the cells of shared variables, the closures that capture them,
// the loads that reach both, and the fresh cells of each loop iteration.
//
// A local slot that closures share holds a cell (an object with the one
// variable) instead of the value; every load of that variable, in the frame
// and in its closures, goes through the cell. The cell is made when the slot
// is first used in a frame and let go of with the slot (at the end of its
// block or frame), so every call, and every turn of a loop body, gets fresh
// variables. Slots that no closure names stay plain values.
#include "core/model/CScriptFunctionObject.h"
#include "core/var/CFunctorScriptVariable.h"
#include "core/vm/CInstruction.h"
#include "core/vm/CVirtualMachine.h"

namespace {

bool isCell(const tStackElement &slot) {
    return stackElementType(slot) == STK_TYPE_OBJECT && slot.varRef != nullptr &&
           static_cast<CScriptVariable *>(slot.varRef)->idxScriptClass == IDX_CLASS_FUNCTOR;
}

}  // namespace

CFunctorScriptVariable *CVirtualMachine::newCell(const tInstruction *ins, const tStackElement &value) {
    if (engine->overMemoryLimit()) {
        outOfMemory(ins);
        return nullptr;
    }
    CFunctorScriptVariable *cell = new (engine) CFunctorScriptVariable(engine);
    // Unheld until a slot takes it: an error below leaves it to the frame's end.
    newSharedNode(cell);
    cell->reserveValues(1);
    cell->appendValue(STACK_ELEMENT_UNDEFINED);
    bool holdsShare = true;
    if (!assignSlot(ins, &cell->value(), value, holdsShare)) return nullptr;
    return cell;
}

tStackElement *CVirtualMachine::cellVariable(const tInstruction *ins, const tFrame &frame, int slot) {
    tStackElement *local = frame.localBase + slot;
    if (isCell(*local)) return &static_cast<CFunctorScriptVariable *>(local->varRef)->value();
    const tCellSlot *record = frame.function->cellSlotOf(slot);
    tStackElement initial = STACK_ELEMENT_UNDEFINED;
    if (record != nullptr && record->argument >= 0 && record->argument < frame.n_args)
        initial = valueOf(frame.arguments[record->argument]);
    CFunctorScriptVariable *cell = newCell(ins, initial);
    if (cell == nullptr) return nullptr;
    bool holdsShare = true;
    if (!assignSlot(ins, local, {STK_TYPE_OBJECT, 0, cell}, holdsShare)) return nullptr;
    // A named nested function's closure goes into its cell once the cell is
    // there: the closure may capture that very cell to call itself.
    if (record != nullptr && record->function >= 0) {
        CScriptFunctionObject *function =
            CScriptFunctionObject::getScriptFunctionObject(engine, frame.function->localFunctions[record->function]);
        tStackElement closure;
        if (function == nullptr || !makeClosure(ins, frame, function, closure)) return nullptr;
        if (!assignSlot(ins, &cell->value(), closure, holdsShare)) return nullptr;
    }
    return &cell->value();
}

bool CVirtualMachine::makeClosure(const tInstruction *ins, const tFrame &frame, CScriptFunctionObject *function,
                                  tStackElement &result) {
    if (engine->overMemoryLimit()) return outOfMemory(ins);
    CFunctorScriptVariable *closure = new (engine) CFunctorScriptVariable(engine, function);
    newSharedNode(closure);
    closure->reserveValues(static_cast<uint32_t>(1 + function->captures.size()));
    closure->appendValue(STACK_ELEMENT_UNDEFINED);
    bool holdsShare = true;
    // The main object is no `this` a closure needs to keep.
    if (function->keepsThis && frame.thisObject != nullptr && frame.thisObject != mainObject &&
        !assignSlot(ins, &closure->value(), {STK_TYPE_OBJECT, 0, frame.thisObject}, holdsShare))
        return false;
    for (const tCapture &capture : function->captures) {
        CFunctorScriptVariable *cell = nullptr;
        if (capture.fromClosure) {
            if (frame.closure == nullptr || capture.index >= static_cast<int>(frame.closure->variableSymbols.size()))
                return runtimeError(ins, "Internal error (closure without its captures)");
            cell = frame.closure->cellAt(capture.index);
        } else {
            if (cellVariable(ins, frame, capture.index) == nullptr) return false;
            cell = static_cast<CFunctorScriptVariable *>(frame.localBase[capture.index].varRef);
        }
        tSymbolValue *slot = closure->appendValue(STACK_ELEMENT_UNDEFINED);
        if (!assignSlot(ins, &slot->element, {STK_TYPE_OBJECT, 0, cell}, holdsShare)) return false;
    }
    result = {STK_TYPE_CLOSURE, reinterpret_cast<intptr_t>(function), closure};
    return true;
}

bool CVirtualMachine::loadClosureKind(const tInstruction *ins, tStackElement *&sp, const tFrame &frame) {
    switch (ins->indexOp1) {
    case LOAD_TYPE_THIS:
        if (frame.thisObject == nullptr) {
            *sp++ = STACK_ELEMENT_UNDEFINED;
        } else {
            noteTemporary(frame.thisObject);
            *sp++ = {STK_TYPE_OBJECT, 0, frame.thisObject};
        }
        return true;
    case LOAD_TYPE_CELL: {
        tStackElement *variable = cellVariable(ins, frame, ins->indexOp2);
        return variable != nullptr && loadSlot(ins, variable, sp);
    }
    case LOAD_TYPE_CAPTURED: {
        CFunctorScriptVariable *closure = frame.closure;
        if (closure == nullptr || ins->indexOp2 < 1 || ins->indexOp2 >= static_cast<int>(closure->variableSymbols.size()))
            return runtimeError(ins, "Internal error (closure without its captures)");
        return loadSlot(ins, &closure->cellAt(ins->indexOp2)->value(), sp);
    }
    case LOAD_TYPE_GLOBAL_CELL: {
        // A global function reads a top-level block's variable in the cell
        // the block's closures share, made here when the block has none yet.
        tStackElement *global = stack + ins->indexOp2;
        if (!isCell(*global)) {
            CFunctorScriptVariable *cell = newCell(ins, STACK_ELEMENT_UNDEFINED);
            bool holdsShare = true;
            if (cell == nullptr || !assignSlot(ins, global, {STK_TYPE_OBJECT, 0, cell}, holdsShare)) return false;
        }
        return loadSlot(ins, &static_cast<CFunctorScriptVariable *>(global->varRef)->value(), sp);
    }
    case LOAD_TYPE_CLOSURE: {
        const std::vector<int> &functions = frame.function->localFunctions;
        CScriptFunctionObject *function =
            ins->indexOp2 >= 0 && ins->indexOp2 < static_cast<int>(functions.size())
                ? CScriptFunctionObject::getScriptFunctionObject(engine, functions[ins->indexOp2])
                : nullptr;
        if (function == nullptr) return runtimeError(ins, "Internal error (closure of no function)");
        tStackElement closure;
        if (!makeClosure(ins, frame, function, closure)) return false;
        *sp++ = closure;
        return true;
    }
    default: return runtimeError(ins, "runtime error. Try to restart");
    }
}

bool CVirtualMachine::renewCells(const tInstruction *ins, const tFrame &frame, int idxScope) {
    const tScopeLocals *locals = frame.function->scopeLocalsOf(idxScope);
    for (int v = 0; locals != nullptr && v < locals->varCount; v++) {
        tStackElement *local = frame.localBase + locals->varIndexes[v];
        if (!isCell(*local)) continue;
        CFunctorScriptVariable *cell = newCell(ins, static_cast<CFunctorScriptVariable *>(local->varRef)->value());
        bool holdsShare = true;
        if (cell == nullptr || !assignSlot(ins, local, {STK_TYPE_OBJECT, 0, cell}, holdsShare)) return false;
    }
    return true;
}
