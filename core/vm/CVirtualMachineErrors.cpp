// try/catch and error(): the handlers of open try blocks, the error that
// ends the running frames (read back from the error store, with the value
// error() was given), the catch that unwinds to a handler and resumes the
// loop at its catch block, and the struct the catch block receives. Out of
// the loop's file, so that the loop is compiled as it is without them.
#include "core/var/CStructScriptVariable.h"
#include "core/vm/CVirtualMachine.h"
#include "core/vm/fast/tFastInstruction.h"
#include "utils/CErrorStore.h"

void CVirtualMachine::openTry(tFrame *frame, const tFastInstruction *tryOp, tFastInstruction *catchOp) {
    tryHandlers.push_back({frame, scopeTop, catchOp, tryOp});
}

void CVirtualMachine::closeTries(int count) {
    for (; count > 0 && !tryHandlers.empty(); count--) tryHandlers.pop_back();
}

void CVirtualMachine::raiseErrorValue(const tStackElement &value) {
    const tStackElement plain = valueOf(value);
    std::string text;
    if (!valueText(plain, text)) {
        // A toString() of the value failed: that error is the call's.
        failNativeCall();
        return;
    }
    setNativeError(text.c_str());
    releaseHeld(errorValue);
    // A text is its own message.
    if (!(plain.properties & STK_TYPE_STRING)) holdValue(errorValue, plain);
    errorValueSerial = 0;
}

bool CVirtualMachine::takeNativeError(const tInstruction *ins) {
    nativeErrorPending = false;
    if (nativeErrorWritten) {
        nativeErrorWritten = false;
        return false;
    }
    runtimeError(ins, "%s", nativeErrorMessage.c_str());
    if (errorValue.properties != STK_TYPE_UNDEFINED && errorValueSerial == 0)
        errorValueSerial = engine->errors.lastEntry().serial;
    return false;
}

void CVirtualMachine::holdValue(tStackElement &holder, const tStackElement &value) {
    holder = value;
    if (!(value.properties & STK_TYPE_OBJECT) || value.varRef == nullptr) return;
    CScriptVariable *object = static_cast<CScriptVariable *>(value.varRef);
    if (object->sharedNode() == nullptr || !shareNode(object->sharedNode())) holder = STACK_ELEMENT_UNDEFINED;
}

void CVirtualMachine::releaseHeld(tStackElement &holder) {
    if ((holder.properties & STK_TYPE_OBJECT) && holder.varRef != nullptr)
        releaseObject(static_cast<CScriptVariable *>(holder.varRef));
    holder = STACK_ELEMENT_UNDEFINED;
}

void CVirtualMachine::noteRaisedError() {
    const tErrorEntry &last = engine->errors.lastEntry();
    if (last.serial == raised.serial) return;
    releaseHeld(raised.value);
    raised.serial = last.serial;
    raised.start = last.start;
    raised.message = last.message;
    raised.source = last.source;
    raised.line = last.line;
    raised.ownValue = errorValueSerial == last.serial && errorValueSerial != 0;
    if (raised.ownValue) {
        raised.value = errorValue;
        errorValue = STACK_ELEMENT_UNDEFINED;
        errorValueSerial = 0;
    }
}

bool CVirtualMachine::catchInRun(tFrame &entryFrame) {
    for (;;) {
        noteRaisedError();
        if (stopMessage != nullptr || tryHandlers.empty() || tryHandlers.back().frame < &entryFrame) {
            while (!tryHandlers.empty() && tryHandlers.back().frame >= &entryFrame) tryHandlers.pop_back();
            endFramesAbove(entryFrame);
            return false;
        }
        const tTryHandler handler = tryHandlers.back();
        tryHandlers.pop_back();
        // Every way out of a try block closes its handler; one whose frame or
        // block is gone all the same is passed over rather than resumed.
        if (handler.frame > runningFrame || handler.scopeTop > scopeTop) continue;
        // The abandoned calls end as returns end them; the try block's
        // scopes close, and its statement's operands and texts go.
        endFramesAbove(*handler.frame);
        while (scopeTop > handler.scopeTop) popScope();
        // Blocks without records: those open where the frame stands (the
        // record that failed, or the call that did) back to those of the try.
        if (const tOpenBlock *const *blocksAt = handler.frame->function->blocksAt)
            releaseBlocks(*handler.frame, blocksAt[handler.frame->resumeOp->statement],
                          blocksAt[handler.tryOp->statement]);
        if (handler.frame->unheld->first != nullptr) destroyUnheld(callDepth, nullptr, nullptr);
        nativeErrorPending = false;
        // The caught error is no entry of the store any more.
        if (engine->errors.lastEntry().serial == raised.serial) engine->errors.truncate(raised.start);
        tFastInstruction *first = entryFrame.function->fastCode;
        catchResume = {handler.frame, handler.catchOp, first->handler};
        first->handler = loopHandlers[FAST_RESUME_CATCH];
        if (runFrames(entryFrame)) return true;
    }
}

bool CVirtualMachine::pushCaughtError(const tInstruction *ins, tStackElement *&sp) {
    if (!stackRoom(sp, 0)) return runtimeError(ins, "Error MAXIMUM stack size reached");
    if (engine->overMemoryLimit()) return outOfMemory(ins);
    CStructScriptVariable *error = new (engine) CStructScriptVariable(engine);
    newSharedNode(error);
    *sp++ = {STK_TYPE_OBJECT, 0, error};
    const tStackElement message = {STK_TYPE_STRING, reinterpret_cast<intptr_t>(raised.message.c_str()), nullptr};
    const tStackElement parts[] = {
        message,
        {STK_TYPE_STRING, reinterpret_cast<intptr_t>(raised.source.c_str()), nullptr},
        makeIntElement(raised.line),
        raised.ownValue ? raised.value : message,
    };
    static const char *const names[] = {"message", "file", "line", "value"};
    for (size_t i = 0; i < sizeof parts / sizeof parts[0]; i++) {
        tSymbolValue *slot = error->addVariableSymbol(names[i], ins->idxAstNode);
        bool holdsShare = true;
        if (slot == nullptr || !assignSlot(ins, &slot->element, parts[i], holdsShare)) return false;
    }
    releaseHeld(raised.value);
    raised = tRaisedError();
    return true;
}
