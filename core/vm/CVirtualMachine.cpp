// The virtual machine's frame and instruction loop: construction, execute,
// the statement loop, loads, STORE, jumps, scopes, RET and the run-time messages.
#include "core/vm/CVirtualMachine.h"

#include <cstdarg>
#include <cstdio>
#include <exception>

#include "core/CEngine.h"
#include "core/binding/CNativeFunction.h"
#include "core/model/CASTNode.h"
#include "core/model/CScriptClass.h"
#include "core/model/CScriptFunctionObject.h"
#include "core/var/CConstantPool.h"
#include "core/var/CFunctorScriptVariable.h"
#include "core/var/CScriptVariable.h"
#include "core/var/CStringScriptVariable.h"
#include "core/var/CVectorScriptVariable.h"
#include "core/vm/CInstruction.h"
#include "core/vm/CVirtualMachineArithmetic.h"
#include "core/vm/fast/tFastInstruction.h"
#include "core/vm/fast/tNumberProgram.h"
#include "core/vm/tNumberKernels.h"
#include "utils/CErrorStore.h"

CVirtualMachine::CVirtualMachine(CEngine *owner)
    : engine(owner),
      callDepth(0),
      stepLimit(0),
      stepsLeft(UINT64_MAX),
      stepsAfterChunk(0),
      timeLimit(0),
      fastForms(true),
      nativeErrorPending(false),
      nativeErrorMessage("unknow_error"),
      tearingDown(false),
      mainObject(nullptr),
      mainFunction(nullptr),
      returnValue(STACK_ELEMENT_UNDEFINED),
      lastValue(STACK_ELEMENT_UNDEFINED),
      hasLastValue(false) {
    reserveDepths();
    scopeStack = scopeTop = scopeSpace.data();
    scopeLimit = scopeStack + scopeSpace.capacity();
    stkString = stkStringTop = stkStringLimit = stringSpace.data();
    growStringStack();
    stack = stkTop = lastOperandBase = stackSpace.data();
    elementReferences = elementSpace.data();
    stackLimit = stack;
    growStack(STACK_STEP);
}

bool CVirtualMachine::reserveDepths() {
    const size_t depths = static_cast<size_t>(maxCallDepth) + 2;
    // Objects held by globals stay filed at the depth that shared them.
    const size_t rings = depths > static_cast<size_t>(deepestRing) ? depths : static_cast<size_t>(deepestRing) + 1;
    auto frames = std::make_unique<tReservedArray<tFrame>>(depths, depths);
    auto zeroShares = std::make_unique<tReservedArray<tSharedRing>>(rings, rings);
    auto shares = std::make_unique<tReservedArray<tSharedRing>>(rings, rings);
    if (frames->data() == nullptr || zeroShares->data() == nullptr || shares->data() == nullptr) return false;
    if (zeroShareSpace != nullptr) {
        for (int depth = 0; depth <= deepestRing; depth++) {
            (*zeroShares)[depth] = zeroShareList[depth];
            (*shares)[depth] = sharedList[depth];
        }
    }
    frameSpace = std::move(frames);
    zeroShareSpace = std::move(zeroShares);
    sharedSpace = std::move(shares);
    frameStack = runningFrame = frameSpace->data();
    zeroShareList = zeroShareSpace->data();
    sharedList = sharedSpace->data();
    return true;
}

bool CVirtualMachine::setMaxCallDepth(int depth) {
    if (depth < 1 || isRunning()) return false;
    const int previous = maxCallDepth;
    maxCallDepth = depth;
    if (reserveDepths()) return true;
    maxCallDepth = previous;
    return false;
}

bool CVirtualMachine::setMaxStringLength(size_t bytes) {
    if (bytes == 0) return false;
    maxStringLength = bytes;
    return true;
}

bool CVirtualMachine::growStack(size_t cells) {
    if (cells <= readyCells) return true;
    size_t ready = readyCells + STACK_STEP > cells ? readyCells + STACK_STEP : cells;
    if (ready > stackSpace.capacity()) ready = stackSpace.capacity();
    if (ready < cells) return false;
    for (size_t i = readyCells; i < ready; i++) stack[i] = STACK_ELEMENT_UNDEFINED;
    readyCells = ready;
    stackSpace.setInUse(ready);
    stackLimit = stack + ready - VM_MAX_ARGS;
    return true;
}

bool CVirtualMachine::growStringStack() {
    size_t ready = readyStrings + STRING_STEP;
    if (ready > stringSpace.capacity()) return false;
    for (size_t i = readyStrings; i < ready; i++) new (&stkString[i]) std::string();
    readyStrings = ready;
    stringSpace.setInUse(ready);
    stkStringLimit = stkString + ready;
    return true;
}

tStackElement *CVirtualMachine::execute(CScriptFunctionObject *function, CScriptVariable *thisObject,
                                        const std::vector<tStackElement> &arguments) {
    if (function == nullptr) return nullptr;
    if (arguments.size() > static_cast<size_t>(VM_MAX_ARGS)) {
        // A host's call has no line of its own: the function's declaration names one.
        const int node = function->symbol.idxAstNode;
        runtimeErrorAtNode(node, "Max arguments reached function at line %i", CASTNode::getAstNodeLine(engine, node));
        return nullptr;
    }
    bool outermost = callDepth == 0;
    if (outermost) {
        nativeErrorPending = false;
        nativeErrorWritten = false;
        stopMessage = nullptr;
        tryHandlers.clear();
        startStepBudget();
        releaseHandedOver(thisObject, arguments);
        mainFunction = CScriptFunctionObject::getScriptFunctionObject(engine, 0);
        mainObject = engine->mainObject;
        stkTop = stack;
        if (function != mainFunction && mainFunction != nullptr) stkTop += mainFunction->localVariables.size();
    }
    tStackElement *sp = stkTop;
    if (!stackRoom(sp, VM_MAX_ARGS)) {
        runtimeErrorAtNode(function->symbol.idxAstNode, "Error MAXIMUM stack size reached");
        return nullptr;
    }
    for (const tStackElement &argument : arguments) *sp++ = valueOf(argument);
    int n_args = padArguments(function, sp, static_cast<int>(arguments.size()));
    stkTop = sp;
    tStackElement *result = runFunction(function, thisObject, sp, outermost ? stkString : stkStringTop,
                                        static_cast<unsigned char>(n_args), -1);
    if (outermost) {
        endOutermostRun(function == mainFunction, result != nullptr);
        // An error no try caught lets go of what it held.
        releaseHeld(raised.value);
        raised = tRaisedError();
        releaseHeld(errorValue);
        errorValueSerial = 0;
    }
    if (result == nullptr) {
        resetAfterError();
        return nullptr;
    }
    if (stackElementType(*result) & STK_TYPE_OBJECT) noteTemporary(static_cast<CScriptVariable *>(result->varRef));
    return result;
}

// What the previous outermost execute handed to the host goes now, unless
// the host hands it back: a share keeps it through the sweep.
void CVirtualMachine::releaseHandedOver(CScriptVariable *thisObject, const std::vector<tStackElement> &arguments) {
    CScriptVariable *handedBack[VM_MAX_ARGS + 1];
    int nHandedBack = 0;
    for (size_t i = 0; i <= arguments.size(); i++) {
        CScriptVariable *object = i == arguments.size()                    ? thisObject
                                  : (arguments[i].properties & STK_TYPE_OBJECT) ? static_cast<CScriptVariable *>(arguments[i].varRef)
                                                                                : nullptr;
        if (object != nullptr && object->sharedNode() != nullptr && object->sharedNode()->shares < MAX_SHARES &&
            shareNode(object->sharedNode()))
            handedBack[nHandedBack++] = object;
    }
    destroyUnheld(0, nullptr, nullptr);
    if (trackedSinceCollection >= collectionThreshold) collectCycles();
    for (int i = 0; i < nHandedBack; i++) unshareNode(handedBack[i]->sharedNode());
}

void CVirtualMachine::startStepBudget() {
    stepsAfterChunk = stepLimit != 0 ? stepLimit : UINT64_MAX;
    startStepChunk();
    if (timeLimit.count() != 0) deadline = std::chrono::steady_clock::now() + timeLimit;
}

bool CVirtualMachine::nextStepChunk(const tInstruction *ins) {
    if (stopMessage == nullptr) {
        if (stepsAfterChunk == 0) {
            stopMessage = "Execution step limit reached";
        } else if ((timeLimit.count() != 0 && std::chrono::steady_clock::now() >= deadline) ||
                   (interruptHandler && interruptHandler())) {
            stopMessage = "Execution interrupted";
        } else {
            startStepChunk();
            return true;
        }
    }
    // The next step stops again: a host function may let the failure of a
    // script it called back through, and the run must still end.
    stepsLeft = 1;
    return runtimeError(ins, "%s", stopMessage);
}

// After an outermost run only the globals mean something on the data stack:
// the main function's last value is kept aside for the host, and the cells
// above the globals are cleared, so that a global added by the next
// compilation never finds an old operand in its slot.
void CVirtualMachine::endOutermostRun(bool mainRan, bool ok) {
    removedMembers.clear();
    if (mainRan) {
        hasLastValue = ok && stkTop > lastOperandBase;
        if (hasLastValue) lastValue = stkTop[-1];
    }
    size_t nGlobals = mainFunction != nullptr ? mainFunction->localVariables.size() : 0;
    // Cells beyond the first step go back to raw room (made ready again
    // when a run reaches them), so that a deep run once does not make every
    // later run clear that much.
    size_t keep = nGlobals + STACK_STEP < readyCells ? nGlobals + STACK_STEP : readyCells;
    for (size_t i = nGlobals; i < keep; i++) stack[i] = STACK_ELEMENT_UNDEFINED;
    readyCells = keep;
    stackLimit = stack + keep - VM_MAX_ARGS;
    stkTop = stack + nGlobals;
}

tStackElement *CVirtualMachine::getLastStackValue() {
    return hasLastValue ? &lastValue : nullptr;
}

void CVirtualMachine::setStackElement(int index, tStackElement element) {
    if (index < 0 || !growStack(static_cast<size_t>(index) + 1 + VM_MAX_ARGS)) {
        CASTNode::writeNodeError(engine, -1, "Attempt to assign stack element over limit (%i)", index);
        return;
    }
    stack[index] = element;
}

const tStackElement *CVirtualMachine::getGlobalSlot(int index) {
    CScriptFunctionObject *main = CScriptFunctionObject::getScriptFunctionObject(engine, 0);
    if (main == nullptr || index < 0 || index >= static_cast<int>(main->localVariables.size()) ||
        static_cast<size_t>(index) >= readyCells)
        return nullptr;
    return &stack[index];
}

bool CVirtualMachine::assignToSlot(tStackElement *slot, const tStackElement &value) {
    bool holdsShare = true;
    return assignSlot(nullptr, slot, valueOf(value), holdsShare);
}

void CVirtualMachine::setNativeError(const char *message) {
    nativeErrorMessage = message != nullptr ? message : "";
    nativeErrorPending = true;
    nativeErrorWritten = false;
}

int CVirtualMachine::prepareRunForm(CScriptFunctionObject *function, const void *const *handlers) {
    if (function->fastCode != nullptr) [[likely]]
        return 1;
    loopHandlers = handlers;
    if (function->statements[0] == nullptr) return 0;
    function->fastCode = buildFastCode(*engine->constants, function, handlers, fastForms, function->blocksAt);
    function->runLocals = static_cast<int>(function->localVariables.size());
    function->runParameters = static_cast<int>(function->args.size());
    if (function->fastCode != nullptr) return 1;
    runtimeError(function->statements[0], "runtime error. Try to restart");
    return -1;
}

void CVirtualMachine::endFramesAbove(tFrame &frame) {
    while (runningFrame > &frame) leaveFrame(*runningFrame, false, false, runningFrame->resumeOp);
}

// The statement loop of one frame. It runs the function's run form
// (tFastInstruction, made on the first run): every record holds the address
// of its handler, and each handler jumps straight to the next record's, so
// that the host's branch predictor follows the script's own instruction
// sequence. Loads, stores, jumps and the integer operations are decoded once
// and their common cases written out here; the rest are member functions
// that take the compiled instruction and return false after writing their
// message.
bool CVirtualMachine::runFrames(tFrame &entryFrame) {
    // The handler of each kind and of each typed number operation, from
    // the lists: every kind has one.
    static const void *const handlers[] = {
#define FAST_KIND(kind, handler) &&handler,
#include "core/vm/fast/FastKindList.h"
#undef FAST_KIND
    };
    static const void *const numberHandlers[] = {
#define NUMBER_OPERATION(operation, handler) &&handler,
#include "core/vm/fast/NumberOperationList.h"
#undef NUMBER_OPERATION
    };

    // The frame running, and the callee frame a call has just opened.
    tFrame *frame = &entryFrame;
    tFrame *entered = nullptr;
    const int entryReady = prepareRunForm(frame->function, handlers);
    if (entryReady <= 0) return entryReady == 0;
    tFastInstruction *code;
    tFastInstruction *op;
    const tInstruction *ip;
    tStackElement *sp;
    // The operand top handed to the out-of-line instruction functions, so
    // that `sp` itself never has its address taken and stays in a register.
    tStackElement *top;
    // A number an operator hands to the assignment that follows it.
    tStackElement assigned;
    tStackElement *localBase;
    // The variable a plain load of kind `kind` names: globals, locals and
    // arguments by one indexed read. (An argument load is plain only for a
    // parameter that every call passes.)
    tStackElement *areas[3] = {stack, nullptr, nullptr};
    static_assert(FAST_LOAD_LOCAL == FAST_LOAD_GLOBAL + 1 && FAST_LOAD_ARGUMENT == FAST_LOAD_GLOBAL + 2,
                  "the plain variable loads index the areas");
    auto variableSlot = [&areas](FAST_KIND kind, intptr_t index) { return areas[kind - FAST_LOAD_GLOBAL] + index; };
    // The element a plain vector read finds at once: `object` a script
    // vector, `index` an integer in range, the element not in host storage;
    // null where vectorGet has to decide.
    auto plainElement = [](CScriptVariable *object, const tStackElement &index, size_t &position) -> tStackElement * {
        if ((index.properties & (STK_FLAG_NATIVE | STK_TYPE_MASK)) != STK_TYPE_INTEGER || object == nullptr ||
            object->idxScriptClass != IDX_CLASS_VECTOR)
            return nullptr;
        tElementStore &elements = static_cast<CVectorScriptVariable *>(object)->elements;
        // A negative index becomes one past any size.
        position = static_cast<uint32_t>(stackElementInt(index));
        if (position >= elements.size() || (elements[position].properties & STK_FLAG_NATIVE)) return nullptr;
        return &elements[position];
    };
    // What the three vector reads hand to element_read (with the cell
    // the element goes to in `top`): the container and the index cell
    // found, and the FAST_VGET record.
    CScriptVariable *elementObject;
    const tStackElement *elementIndex;
    tFastInstruction *elementRead;
    // The cell of the member that member load `load` names in the object
    // `variable` holds, at the position and layout serial the load found it
    // last; null where the load has to look (not an object, another layout,
    // a host member). A struct's cell serves only at once: its attributes
    // move when others come and go.
    auto cachedMember = [](const tStackElement *variable, const tFastInstruction *load) -> tStackElement * {
        CScriptVariable *object = static_cast<CScriptVariable *>(variable->varRef);
        if ((variable->properties & (STK_FLAG_NATIVE | STK_TYPE_OBJECT)) != STK_TYPE_OBJECT || object == nullptr ||
            object->layout == nullptr || object->layout->serial != load->memberSerial)
            return nullptr;
        auto &members = object->variableSymbols;
        const size_t index = static_cast<size_t>(load->operand);
        if (index >= members.size() || (members[index].element.properties & STK_FLAG_NATIVE)) return nullptr;
        return &members[index].element;
    };
    // referencedSlot for a reference on the operand stack: a vector's
    // element without a call.
    auto operandSlot = [this](const tStackElement &reference) {
        if (!(reference.properties & STK_FLAG_ELEMENT_REF)) return static_cast<tStackElement *>(reference.varRef);
        const tElementReference &element = elementReferences[&reference - stack];
        if (element.container->idxScriptClass != IDX_CLASS_VECTOR) return elementSlot(reference);
        tElementStore &elements = static_cast<CVectorScriptVariable *>(element.container)->elements;
        const size_t index = static_cast<size_t>(element.index);
        return index < elements.size() ? &elements[index] : nullptr;
    };
    // The objects of this call depth that nothing holds any more, released
    // at the end of each block (the frame's depth stays while it runs).
    // Points the loop's registers at `frame`. (Few: each one more that the
    // loop keeps costs the number statements a register.)
    auto useFrame = [&]() {
        code = frame->function->fastCode;
        localBase = frame->localBase;
        areas[1] = localBase;
        areas[2] = frame->arguments;
    };
    // A number statement's typed operation that runs.
    const tNumberOperation *numberStep = nullptr;
    // Whether an operand's cell holds `type` (a register always holds the
    // type it was typed for; a variable may have changed).
    auto holdsNumber = [](const tStackElement *cell, unsigned short type) {
        return (cell->properties & (STK_FLAG_NATIVE | STK_TYPE_MASK)) == type;
    };
    auto integerOperands = [&](int32_t &a, int32_t &b) {
        a = stackElementInt(*numberStep->left);
        b = stackElementInt(*numberStep->right);
        return holdsNumber(numberStep->left, STK_TYPE_INTEGER) & holdsNumber(numberStep->right, STK_TYPE_INTEGER);
    };
    auto integerResult = [&](int32_t value) { numberStep->result->value = intPayload(value); };
    // A float operand; `integer`: an integer the operation makes a float first.
    auto floatOperand = [&](const tStackElement *cell, bool integer, float &value) {
        value = integer ? static_cast<float>(stackElementInt(*cell)) : stackElementFloat(*cell);
        return holdsNumber(cell, integer ? STK_TYPE_INTEGER : STK_TYPE_FLOAT);
    };
    // A float operation in the form that the two flags name. Nothing is
    // written unless both operands hold what the form reads.
    auto floatStep = [&](bool leftInteger, bool rightInteger, auto operation) {
        float a, b;
        if (!(floatOperand(numberStep->left, leftInteger, a) & floatOperand(numberStep->right, rightInteger, b)))
            return false;
        numberStep->result->value = floatPayload(operation(a, b));
        return true;
    };
    // One type per operation, so that each form is inlined with its kernel.
    auto addFloats = [](float a, float b) { return floatAdd(a, b); };
    auto mulFloats = [](float a, float b) { return floatMul(a, b); };
    auto divFloats = [](float a, float b) { return floatDiv(a, b); };
    auto negFloat = [](float a, float) { return floatNeg(a); };

    // The main function is never a script's callee: only the loop's first
    // frame can be its.
    if (frame->function == mainFunction) lastOperandBase = frame->operandBase;

frame_start:
    useFrame();
    op = code;
    sp = frame->operandBase;
    stkStringTop = frame->stringBase;
    goto *op->handler;

// A script callee's frame is open (`entered`), its caller's call recorded
// in the caller's frame: it runs in this loop, without a native call.
callee_entered: {
    CScriptFunctionObject *const callee = entered->function;
    const int ready =
        callee->fastCode != nullptr ? 1 : callee->statements == nullptr ? 0 : prepareRunForm(callee, handlers);
    if (ready > 0) [[likely]] {
        frame->resumeOp = op;
        frame = entered;
        goto frame_start;
    }
    leaveFrame(*entered, ready == 0, false, nullptr);
    if (ready < 0) goto failed;
    top = sp;
    if (!finishCall(ip, &returnValue, frame->resumeCallee, frame->resumeConstructor, top)) goto failed;
    sp = top;
    goto *(++op)->handler;
}

// The callee's end: back to its call, in the caller's statement.
frame_return:
    leaveFrame(*frame, true, false, op);
    frame--;
    useFrame();
    op = frame->resumeOp;
    ip = op->ins;
    top = sp;
    if (!finishCall(ip, &returnValue, frame->resumeCallee, frame->resumeConstructor, top)) goto failed;
    sp = top;
    goto *(++op)->handler;

op_end_of_statement:
    op++;
    sp = frame->operandBase;
    stkStringTop = frame->stringBase;
    goto *op->handler;

op_next_statement:
    // After an assignment, which is followed by its statement's end: the
    // next statement, without a dispatch for the end.
    op += 2;
    sp = frame->operandBase;
    stkStringTop = frame->stringBase;
    goto *op->handler;

op_end_of_function:
    stkTop = sp;
    if (frame == &entryFrame) goto finished;
    goto frame_return;

op_load_global: {
    tStackElement *slot = stack + op->operand;
    if (sp >= stackLimit || (slot->properties & STK_FLAG_NATIVE)) [[unlikely]] goto op_load;
    *sp++ = {static_cast<unsigned short>(slot->properties | STK_FLAG_VAR_REF), slot->value, slot};
    goto *(++op)->handler;
}

op_load_local: {
    tStackElement *slot = localBase + op->operand;
    if (sp >= stackLimit || (slot->properties & STK_FLAG_NATIVE)) [[unlikely]] goto op_load;
    *sp++ = {static_cast<unsigned short>(slot->properties | STK_FLAG_VAR_REF), slot->value, slot};
    goto *(++op)->handler;
}

op_load_cell: {
    // A variable closures share, its cell made already (else op_load makes it).
    const tStackElement *local = localBase + op->operand;
    if (sp >= stackLimit || stackElementType(*local) != STK_TYPE_OBJECT || local->varRef == nullptr) [[unlikely]]
        goto op_load;
    tStackElement *slot = &static_cast<CFunctorScriptVariable *>(local->varRef)->value();
    *sp++ = {static_cast<unsigned short>(slot->properties | STK_FLAG_VAR_REF), slot->value, slot};
    goto *(++op)->handler;
}

op_load_captured: {
    // A variable the running closure captured. A closure holds a cell for
    // every capture of its function (makeClosure), so the position is in range.
    CFunctorScriptVariable *closure = frame->closure;
    if (sp >= stackLimit || closure == nullptr) [[unlikely]]
        goto op_load;
    tStackElement *slot = &closure->cellAt(static_cast<int>(op->operand))->value();
    *sp++ = {static_cast<unsigned short>(slot->properties | STK_FLAG_VAR_REF), slot->value, slot};
    goto *(++op)->handler;
}

op_load_argument: {
    if (sp >= stackLimit || op->operand >= frame->n_args) [[unlikely]] goto op_load;
    tStackElement *slot = frame->arguments + op->operand;
    *sp++ = {static_cast<unsigned short>(slot->properties | STK_FLAG_VAR_REF), slot->value, slot};
    goto *(++op)->handler;
}

op_load_this_member: {
    CScriptVariable *thisObject = frame->thisObject;
    if (sp >= stackLimit || thisObject == nullptr ||
        op->operand >= static_cast<intptr_t>(thisObject->variableSymbols.size())) [[unlikely]]
        goto op_load;
    tStackElement *slot = &thisObject->variableSymbols[op->operand].element;
    if (slot->properties & STK_FLAG_NATIVE) [[unlikely]] goto op_load;
    *sp++ = {static_cast<unsigned short>(slot->properties | STK_FLAG_VAR_REF), slot->value, slot};
    goto *(++op)->handler;
}

op_load_constant:
    if (sp >= stackLimit) [[unlikely]] goto op_load;
    *sp++ = *reinterpret_cast<const tStackElement *>(op->operand);
    goto *(++op)->handler;

op_load_inc_global:
op_load_inc_local: {
    if (sp >= stackLimit) [[unlikely]] goto op_load;
    tStackElement *slot = (op->baseKind == FAST_LOAD_INC_GLOBAL ? stack : localBase) + op->operand;
    ip = op->ins;
    const unsigned short prePost = ip->properties & INS_PROPERTY_PRE_POST_MASK;
    if (!(slot->properties & STK_FLAG_NATIVE) && (prePost == INS_PROPERTY_POST_INC || prePost == INS_PROPERTY_POST_DEC) &&
        stackElementType(*slot) == STK_TYPE_INTEGER) {
        *sp++ = {STK_TYPE_INTEGER, slot->value, nullptr};
        slot->value = intPayload(integerAdd(stackElementInt(*slot), prePost == INS_PROPERTY_POST_INC ? 1 : -1));
        goto *(++op)->handler;
    }
    top = sp;
    if (!loadSlot(ip, slot, top)) goto failed;
    sp = top;
    goto *(++op)->handler;
}

op_load_member: {
    // `object.name`: the slot position found the last time stands while the
    // object's layout is the one it was found in (same serial); otherwise the
    // name is looked up. Names are unique within an object, so a slot of that
    // name is the one a search would find. Errors are the full load's.
    CScriptVariable *object = objectOf(sp[-1]);
    ip = op->ins;
    if (sp >= stackLimit || object == nullptr || object->layout == nullptr) [[unlikely]] goto op_load;
    auto &members = object->variableSymbols;
    size_t index = static_cast<size_t>(op->operand);
    if (object->layout->serial != op->memberSerial || index >= members.size()) [[unlikely]] {
        const CASTNode *node = astNode(ip->idxAstNode);
        if (node == nullptr) goto op_load;
        const int position = object->variablePosition(node->symbol_value);
        if (position < 0) [[unlikely]] goto op_load;
        index = static_cast<size_t>(position);
        op->operand = position;
        op->memberSerial = object->layout->serial;
    }
    sp--;
    // The reference pushed below points into the object: it must outlive the statement.
    noteTemporary(object);
    tStackElement *slot = &members[index].element;
    if ((ip->properties & INS_PROPERTY_PRE_POST_MASK) == 0 && !(slot->properties & STK_FLAG_NATIVE)) {
        // A struct may gain or lose attributes before the reference is used
        // (`s.a = f()` where f adds to s), which moves its slots.
        if (object->idxScriptClass == IDX_CLASS_STRUCT) [[unlikely]]
            pushElementReference(sp, object, static_cast<int>(index), slot);
        else
            *sp++ = {static_cast<unsigned short>(slot->properties | STK_FLAG_VAR_REF), slot->value, slot};
        goto *(++op)->handler;
    }
    top = sp;
    if (!loadSlot(ip, slot, top)) goto failed;
    sp = top;
    goto *(++op)->handler;
}

op_load_function: {
    // A function of the main function's or the running function's list, by
    // the position the linker or an earlier call stored in the LOAD.
    // The function found last time stands while no position can have
    // changed and the LOAD names the same one.
    ip = op->ins;
    const int index = ip->indexOp2;
    if (op->positionsSeen == engine->functionPositionsChanged && index == op->target && sp < stackLimit) [[likely]] {
        *sp++ = {STK_TYPE_FUNCTION, op->operand, nullptr};
        goto *(++op)->handler;
    }
    const tFunctionInfo *owner = (ip->properties & INS_PROPERTY_SCOPE_MASK) == 0 ? mainFunction : frame->function;
    const CScriptFunctionObject::tRegistry &registry = *engine->functions;
    if (sp >= stackLimit || owner == nullptr || index < 0 || index >= static_cast<int>(owner->localFunctions.size()) ||
        static_cast<size_t>(owner->localFunctions[index]) >= registry.size()) [[unlikely]]
        goto op_load;
    op->operand = reinterpret_cast<intptr_t>(registry[owner->localFunctions[index]]);
    op->target = index;
    op->positionsSeen = engine->functionPositionsChanged;
    *sp++ = {STK_TYPE_FUNCTION, op->operand, nullptr};
    goto *(++op)->handler;
}

op_load_member_function: {
    // A member function of the object below whose class this LOAD has
    // resolved before (its cache: memberCache, core/vm/CInstruction.h).
    CScriptVariable *object = objectOf(sp[-1]);
    ip = op->ins;
    const int position = object != nullptr ? memberCachePosition(ip->indexOp2, object->idxScriptClass) : -1;
    if (sp >= stackLimit || position < 0 || object->idxScriptClass == IDX_CLASS_STRUCT ||
        position >= static_cast<int>(object->functionSymbols.size())) [[unlikely]]
        goto op_load;
    sp--;
    noteTemporary(object);
    *sp++ = {STK_TYPE_FUNCTION, object->functionSymbols[position].element.value, object};
    goto *(++op)->handler;
}

op_load: {
    ip = op->ins;
    if (!stackRoom(sp, 0)) [[unlikely]] {
        runtimeError(ip, "Error MAXIMUM stack size reached");
        goto failed;
    }
    unsigned short properties = ip->properties;
    unsigned short prePost = properties & INS_PROPERTY_PRE_POST_MASK;
    if (ip->indexOp1 == LOAD_TYPE_VARIABLE) {
        unsigned short scope = properties & INS_PROPERTY_SCOPE_MASK;
        if (scope == INS_PROPERTY_LOCAL_SCOPE || scope == 0) {
            tStackElement *slot = (scope == 0 ? stack : localBase) + ip->indexOp2;
            if (!(slot->properties & STK_FLAG_NATIVE)) {
                if (prePost == 0) {
                    *sp++ = {static_cast<unsigned short>(slot->properties | STK_FLAG_VAR_REF), slot->value, slot};
                    goto *(++op)->handler;
                }
                if (prePost == INS_PROPERTY_POST_INC && stackElementType(*slot) == STK_TYPE_INTEGER) {
                    *sp++ = {STK_TYPE_INTEGER, slot->value, nullptr};
                    slot->value = intPayload(integerAdd(stackElementInt(*slot), 1));
                    goto *(++op)->handler;
                }
            }
            top = sp;
            if (!loadSlot(ip, slot, top)) goto failed;
            sp = top;
            goto *(++op)->handler;
        }
    } else if (ip->indexOp1 == LOAD_TYPE_CONSTANT && prePost == 0) {
        *sp++ = *engine->constants->element(ip->indexOp2);
        goto *(++op)->handler;
    } else if (ip->indexOp1 == LOAD_TYPE_ARGUMENT && prePost == 0 && ip->indexOp2 >= 0 &&
               ip->indexOp2 < frame->n_args) {
        tStackElement *slot = frame->arguments + ip->indexOp2;
        *sp++ = {static_cast<unsigned short>(slot->properties | STK_FLAG_VAR_REF), slot->value, slot};
        goto *(++op)->handler;
    } else if (ip->indexOp1 == LOAD_TYPE_FUNCTION && ip->indexOp2 >= 0 &&
               (properties & (INS_PROPERTY_SCOPE_MASK | INS_PROPERTY_CONSTRUCT)) == 0) {
        // A global function the linker resolved.
        const std::vector<int> &globals = mainFunction->localFunctions;
        if (ip->indexOp2 < static_cast<int>(globals.size())) {
            *sp++ = {STK_TYPE_FUNCTION, reinterpret_cast<intptr_t>((*engine->functions)[globals[ip->indexOp2]]),
                     nullptr};
            goto *(++op)->handler;
        }
    }
    top = sp;
    if (!loadInstruction(ip, top, *frame, frame->function->statements[op->statement])) goto failed;
    sp = top;
    goto *(++op)->handler;
}

op_store: {
    const tStackElement *destination = sp - 2;
    if (destination->properties & STK_FLAG_VAR_REF) {
        tStackElement *slot = operandSlot(*destination);
        const tStackElement *source = (sp[-1].properties & STK_FLAG_VAR_REF) ? referencedSlot(sp[-1]) : &sp[-1];
        // A plain value into a plain slot: nothing to share, release or call.
        if (slot != nullptr && source != nullptr &&
            !((slot->properties | source->properties) & (STK_FLAG_NATIVE | STK_TYPE_OBJECT | STK_TYPE_STRING))) {
            tStackElement value = {stackElementType(*source), source->value, nullptr};
            *slot = value;
            sp[-2] = value;
            sp--;
            goto *(++op)->handler;
        }
        if (op->step != 0 && slot != nullptr && source != nullptr && stackElementType(*source) == STK_TYPE_OBJECT &&
            storeObjectInPlace(slot, *source)) {
            sp[-2] = {STK_TYPE_OBJECT, 0, source->varRef};
            sp--;
            goto *(++op)->handler;
        }
    }
    top = sp;
    if (!storeInstruction(op->ins, top)) goto failed;
    sp = top;
    goto *(++op)->handler;
}

op_add: {
    tStackElement *right = sp - 1, *left = sp - 2;
    tStackElement result;
    if (((left->properties | right->properties) & STK_TYPE_MASK) == STK_TYPE_INTEGER) {
        result = makeIntElement(integerAdd(stackElementInt(*left), stackElementInt(*right)));
    } else if (!numberOperation(ADD, *left, *right, result)) {
        top = sp;
        if (!addOperator(op->ins, top)) goto failed;
        sp = top;
        goto *(++op)->handler;
    }
    storeOperatorResult(op->ins, sp, result);
    goto *(++op)->handler;
}

op_mul: {
    tStackElement *right = sp - 1, *left = sp - 2;
    tStackElement result;
    if (((left->properties | right->properties) & STK_TYPE_MASK) == STK_TYPE_INTEGER) {
        result = makeIntElement(integerMul(stackElementInt(*left), stackElementInt(*right)));
    } else if (!numberOperation(MUL, *left, *right, result)) {
        top = sp;
        if (!binaryOperator(op->ins, top)) goto failed;
        sp = top;
        goto *(++op)->handler;
    }
    storeOperatorResult(op->ins, sp, result);
    goto *(++op)->handler;
}

op_div_mod: {
    tStackElement *right = sp - 1, *left = sp - 2;
    int32_t divisor = stackElementInt(*right);
    ip = op->ins;
    // Zero and -1 divisors, and every other type pair, take the careful path.
    if (((left->properties | right->properties) & STK_TYPE_MASK) != STK_TYPE_INTEGER || !usableDivisor(divisor)) {
        top = sp;
        if (!binaryOperator(ip, top)) goto failed;
        sp = top;
        goto *(++op)->handler;
    }
    int32_t dividend = stackElementInt(*left);
    storeOperatorResult(ip, sp,
                        makeIntElement(ip->operatorType == DIV ? integerQuotient(dividend, divisor)
                                                               : integerRemainder(dividend, divisor)));
    goto *(++op)->handler;
}

op_compare: {
    tStackElement *right = sp - 1, *left = sp - 2;
    ip = op->ins;
    tStackElement result;
    if (((left->properties | right->properties) & STK_TYPE_MASK) == STK_TYPE_INTEGER) {
        result = makeBoolElement(compareIntegers(ip->operatorType, stackElementInt(*left), stackElementInt(*right)));
    } else if (!anyNumberOperation(ip->operatorType, *left, *right, result)) {
        top = sp;
        if (!compareOperator(ip, top)) goto failed;
        sp = top;
        goto *(++op)->handler;
    }
    // Only EQU keeps its left operand (the value a switch compares).
    storeOperatorResult(ip->operatorType == EQU ? ip : nullptr, sp, result);
    goto *(++op)->handler;
}

op_unary:
    ip = op->ins;
    if (ip->operatorType == NEG && stackElementType(sp[-1]) == STK_TYPE_INTEGER) {
        sp[-1] = makeIntElement(integerNeg(stackElementInt(sp[-1])));
        goto *(++op)->handler;
    }
    top = sp;
    if (!unaryOperator(ip, top)) goto failed;
    sp = top;
    goto *(++op)->handler;

op_binary:
    top = sp;
    if (!binaryOperator(op->ins, top)) goto failed;
    sp = top;
    goto *(++op)->handler;

op_operator:
    top = sp;
    if (!operatorInstruction(op->ins, top)) goto failed;
    sp = top;
    goto *(++op)->handler;

op_instanceof:
    top = sp;
    instanceOfOperator(top);
    sp = top;
    goto *(++op)->handler;

op_for_in:
    top = sp;
    if (!forInInstruction(op->ins, top)) goto failed;
    sp = top;
    goto *(++op)->handler;

op_jump_if_false:
    if ((--sp)->value != 0) goto op_jump_not_taken;
    goto op_jump;

op_jump_if_true:
    if ((--sp)->value == 0) goto op_jump_not_taken;
    goto op_jump;

op_jump_not_taken:
    // A condition is mostly a statement of its own: its end follows.
    if ((++op)->kind == FAST_END_OF_STATEMENT) goto op_end_of_statement;
    goto *op->handler;

op_jump:
    // A loop's closing jump has no source line of its own: the loop head has.
    if (op->backward && --stepsLeft == 0 &&
        !nextStepChunk(CASTNode::getAstNodeLine(engine, op->ins->idxAstNode) >= 0 ? op->ins : code[op->target].ins))
        [[unlikely]]
        goto failed;
    // A jump past the last statement ends the running function, as its end
    // would: only the entry frame's end ends the run.
    if (op->target == FAST_TARGET_END) {
        stkTop = frame->operandBase;
        if (frame == &entryFrame) goto finished;
        goto frame_return;
    }
    if (op->newStatement) {
        sp = frame->operandBase;
        stkStringTop = frame->stringBase;
    }
    op = code + op->target;
    goto *op->handler;

op_call: {
    if (--stepsLeft == 0 && !nextStepChunk(op->ins)) [[unlikely]]
        goto failed;
    ip = op->ins;
    stkTop = sp;
    // A function or constructor cell as the load made it, or a variable
    // holding a closure, whose callee is a script function called with at
    // least its parameters (or, for a function cell, a host function): the
    // callee runs from here, without decoding. Anything else, and every
    // failure of these checks, is callInstruction's.
    const int n_args = ip->indexOp2;
    tStackElement *const callee = sp - n_args - 1;
    CScriptFunctionObject *callFunction;
    CScriptVariable *receiver;
    CFunctorScriptVariable *closure = nullptr;
    if (static_cast<unsigned>(n_args) > static_cast<unsigned>(VM_MAX_ARGS) || callee < frame->operandBase ||
        callDepth >= maxCallDepth) [[unlikely]]
        goto op_call_decoded;
    if ((callee->properties & ~STK_FLAG_CONSTRUCTOR) == STK_TYPE_FUNCTION) [[likely]] {
        callFunction = reinterpret_cast<CScriptFunctionObject *>(callee->value);
        receiver = callee->varRef != nullptr ? static_cast<CScriptVariable *>(callee->varRef) : frame->thisObject;
        if (callFunction->symbol.properties & SYMBOL_PROPERTY_NATIVE) {
            if (op->step == 0) passArguments(callee + 1, n_args);
            noteTemporary(receiver);
            if (directVectorCall(callFunction, receiver, callee, n_args)) {
                sp = callee + 1;
                goto *(++op)->handler;
            }
            const tStackElement *returned = runNativeFrame(callFunction, receiver, callee + 1,
                                                           static_cast<unsigned char>(n_args), ip->idxAstNode);
            top = sp;
            if (!finishCall(ip, returned, callee, (callee->properties & STK_FLAG_CONSTRUCTOR) != 0, top))
                goto failed;
            sp = top;
            goto *(++op)->handler;
        }
    } else if ((callee->properties & (STK_FLAG_VAR_REF | STK_FLAG_ELEMENT_REF)) == STK_FLAG_VAR_REF &&
               stackElementType(*static_cast<const tStackElement *>(callee->varRef)) == STK_TYPE_CLOSURE) {
        const tStackElement *held = static_cast<const tStackElement *>(callee->varRef);
        callFunction = reinterpret_cast<CScriptFunctionObject *>(held->value);
        closure = static_cast<CFunctorScriptVariable *>(held->varRef);
        // A closure runs with the `this` of the call that made it.
        const tStackElement &captured = closure->value();
        receiver =
            (captured.properties & STK_TYPE_OBJECT) ? static_cast<CScriptVariable *>(captured.varRef) : frame->thisObject;
    } else {
        goto op_call_decoded;
    }
    if (callFunction->fastCode == nullptr || callFunction->runParameters > n_args) [[unlikely]]
        goto op_call_decoded;
    // (step 1: the arguments are values, their objects noted.)
    if (op->step == 0) passArguments(callee + 1, n_args);
    noteTemporary(receiver);
    // The closure lives at least as long as the call, whatever its callee assigns.
    noteTemporary(closure);
    frame->resumeCallee = callee;
    frame->resumeConstructor = closure == nullptr && (callee->properties & STK_FLAG_CONSTRUCTOR) != 0;
    entered = &runningFrame[1];
    if (!openFrame(*entered, callFunction, callFunction->runLocals, receiver, sp, stkStringTop,
                   static_cast<unsigned char>(n_args), ip->idxAstNode, closure))
        goto failed;
    // The callee has its run form (runLocals is its): callee_entered's test passes.
    frame->resumeOp = op;
    frame = entered;
    goto frame_start;
}

op_call_decoded:
    top = sp;
    entered = nullptr;
    if (!callInstruction(ip, top, *frame, entered)) goto failed;
    if (entered != nullptr) goto callee_entered;
    sp = top;
    goto *(++op)->handler;

op_vget:
    // A plain read of an element in range, where all of vectorGet's checks
    // pass; everything else is vectorGet's.
    elementObject = objectOf(sp[-2]);
    // (A struct, read by key, leaves before its key is looked at.)
    if (elementObject == nullptr || elementObject->idxScriptClass != IDX_CLASS_VECTOR ||
        (op->ins->properties & INS_PROPERTY_PRE_POST_MASK))
        goto op_vget_general;
    elementIndex = slotOf(sp[-1]);
    elementRead = op;
    top = sp - 2;
    goto element_read;

op_vget_general:
    ip = op->ins;
    top = sp;
    if (!vectorGet(ip, top, frame->function->statements[op->statement])) goto failed;
    sp = top;
    goto *(++op)->handler;

element_read: {
    // The quick path of the plain vector read `elementRead`: the element
    // into `top` (the cell the vector's load would have pushed), as its
    // value or a reference to it, or taken at once by what its form says
    // follows (VGET_STORE_TARGET, VGET_BRANCH, VGET_ASSIGN): the forms are
    // tested in the order of how often they are met, so that each costs
    // the ones before it nothing. The container is noted only where
    // something pointing into it may outlive the read: a reference, or an
    // element that is not a plain value. Where the element is not found at
    // once, nothing is done: the record that came here runs its plain form.
    size_t position;
    tStackElement *element = plainElement(elementObject, *elementIndex, position);
    if (element == nullptr) [[unlikely]] {
        if (op == elementRead) goto op_vget_general;
        goto *handlers[op->baseKind];
    }
    tStackElement *cell = top;
    sp = cell + 1;
    if (elementRead->step == VGET_VALUE) {
    element_value:
        if (element->properties & (STK_TYPE_OBJECT | STK_TYPE_STRING | STK_TYPE_FUNCTION)) noteTemporary(elementObject);
        *cell = {stackElementType(*element), element->value, element->varRef};
        op = elementRead + 1;
        goto *op->handler;
    }
    if (elementRead->step == VGET_STORE_TARGET && sp < stackLimit) {
        // The source, read in place (markElementStores): a plain variable,
        // a constant or an element of two plain variables.
        const tFastInstruction *source = elementRead + 1, *index = source + 1;
        const uint8_t form = elementRead->fusedOpcode;
        const tStackElement *value = reinterpret_cast<const tStackElement *>(source->operand);
        if (form != ELEMENT_SOURCE_CONSTANT)
            value = source->baseKind == FAST_LOAD_ARGUMENT && source->operand >= frame->n_args
                        ? nullptr
                        : variableSlot(source->baseKind, source->operand);
        if (form == ELEMENT_SOURCE_ELEMENT && value != nullptr) {
            // `value` is the source's vector variable.
            size_t at;
            value = (value->properties & (STK_FLAG_NATIVE | STK_TYPE_OBJECT)) != STK_TYPE_OBJECT ||
                            (index->baseKind == FAST_LOAD_ARGUMENT && index->operand >= frame->n_args)
                        ? nullptr
                        : plainElement(static_cast<CScriptVariable *>(value->varRef),
                                       *variableSlot(index->baseKind, index->operand), at);
        }
        if (value != nullptr &&
            !((value->properties | element->properties) & (STK_FLAG_NATIVE | STK_TYPE_OBJECT | STK_TYPE_STRING))) {
            *element = {stackElementType(*value), value->value, nullptr};
            op = elementRead + elementRead->fusedLength;
            goto *op->handler;
        }
        // An object moves its share in place, as the store's own quick path does.
        if (value != nullptr && stackElementType(*value) == STK_TYPE_OBJECT && storeObjectInPlace(element, *value)) {
            op = elementRead + elementRead->fusedLength;
            goto *op->handler;
        }
    }
    if (elementRead->step == VGET_BRANCH) {
        // Two integers decide the jump at once (op_variable_constant_branch's
        // quick path); else the element's value and the comparison's record.
        const tFastInstruction *compare = elementRead + 1;
        if (!plainIntegers(*element, *compare->fusedConstant)) goto element_value;
        const bool holds =
            compareIntegers(compare->fusedOpcode, stackElementInt(*element), stackElementInt(*compare->fusedConstant));
        sp = cell;
        op = elementRead + 1 + compare->fusedLength;
        if ((op->baseKind == FAST_JUMP_IF_TRUE) == holds) goto op_jump;
        goto op_jump_not_taken;
    }
    if (elementRead->step == VGET_ASSIGN) {
        // The assignment's quick paths (op_assign_variable) with the element as its value.
        const tFastInstruction *assign = elementRead + 1;
        tStackElement *slot = variableSlot(assign->targetKind, assign->operand);
        if (!((slot->properties | element->properties) & (STK_FLAG_NATIVE | STK_TYPE_OBJECT | STK_TYPE_STRING))) {
            *slot = {stackElementType(*element), element->value, nullptr};
            op = elementRead + 1;
            goto op_next_statement;
        }
        if (stackElementType(*element) == STK_TYPE_OBJECT && storeObjectInPlace(slot, *element)) {
            op = elementRead + 1;
            goto op_next_statement;
        }
        goto element_value;
    }
    noteTemporary(elementObject);
    pushElementReference(cell, elementObject, static_cast<int>(position), element);
    op = elementRead + 1;
    goto *op->handler;
}

op_vpush:
    top = sp;
    if (!vectorPush(op->ins, top)) goto failed;
    sp = top;
    goto *(++op)->handler;

op_push_attr:
    top = sp;
    if (!pushAttribute(op->ins, top)) goto failed;
    sp = top;
    goto *(++op)->handler;

op_new:
    top = sp;
    if (!newObject(op->ins, top)) goto failed;
    sp = top;
    goto *(++op)->handler;

op_delete:
    top = sp;
    deleteObject(top);
    sp = top;
    goto *(++op)->handler;

op_ret:
    if (sp > frame->operandBase)
        copyCell(returnValue, valueOf(sp[-1]));
    else
        returnValue = STACK_ELEMENT_UNDEFINED;
    frame->returned = true;
    stkTop = sp;
    if (frame == &entryFrame) goto finished;
    goto frame_return;

op_return_variable: {
    // What the load and RET leave: the value, and in the loop's first frame
    // the load's reference on the stack (the host reads the outermost
    // frame's last value there; a callee's operands end with it).
    tStackElement *slot = variableSlot(op->baseKind, op->operand);
    if ((slot->properties & STK_FLAG_NATIVE) || (op->baseKind == FAST_LOAD_ARGUMENT && op->operand >= frame->n_args) ||
        (frame == &entryFrame && sp >= stackLimit)) [[unlikely]]
        goto *handlers[op->baseKind];
    returnValue.properties = stackElementType(*slot);
    returnValue.value = slot->value;
    returnValue.varRef = slot->varRef;
    frame->returned = true;
    // (Anything the frame's end runs opens above stkTop.)
    stkTop = sp;
    if (frame != &entryFrame) goto frame_return;
    *sp++ = {static_cast<unsigned short>(slot->properties | STK_FLAG_VAR_REF), slot->value, slot};
    stkTop = sp;
    goto finished;
}

op_variable_value: {
    // An argument of the call at `target` that nothing before the call can
    // change: its value, which the call would take from the reference, and
    // an object among them a temporary of this frame, as the call would make
    // it. Where this does not apply, the plain load, and the call converts
    // its arguments again from then on.
    const tStackElement *slot = variableSlot(op->baseKind, op->operand);
    if (sp >= stackLimit || (slot->properties & STK_FLAG_NATIVE)) [[unlikely]] {
        code[op->target].step = 0;
        goto *handlers[op->baseKind];
    }
    if (slot->properties & STK_TYPE_OBJECT) noteTemporary(static_cast<CScriptVariable *>(slot->varRef));
    *sp++ = {stackElementType(*slot), slot->value, slot->varRef};
    goto *(++op)->handler;
}

op_argument_value: {
    // The same for one of the frame's arguments (a parameter a host call
    // left out is the plain load's).
    if (sp >= stackLimit || op->operand >= frame->n_args) [[unlikely]] {
        code[op->target].step = 0;
        goto op_load_argument;
    }
    const tStackElement *slot = frame->arguments + op->operand;
    if (slot->properties & STK_FLAG_NATIVE) [[unlikely]] {
        code[op->target].step = 0;
        goto op_load_argument;
    }
    if (slot->properties & STK_TYPE_OBJECT) noteTemporary(static_cast<CScriptVariable *>(slot->varRef));
    *sp++ = {stackElementType(*slot), slot->value, slot->varRef};
    goto *(++op)->handler;
}

op_variable_vget:
    // The index of the vector read after this record, read in place; the
    // vector's reference is on top. The read's quick path, or the plain load.
    if (op->baseKind == FAST_LOAD_ARGUMENT && op->operand >= frame->n_args) [[unlikely]]
        goto *handlers[op->baseKind];
    elementObject = objectOf(sp[-1]);
    elementIndex = variableSlot(op->baseKind, op->operand);
    elementRead = op + 1;
    top = sp - 1;
    goto element_read;

op_variables_vget: {
    // The vector and the index of the read two records on, both read in place.
    const tFastInstruction *index = op + 1;
    if (sp >= stackLimit || (op->baseKind == FAST_LOAD_ARGUMENT && op->operand >= frame->n_args) ||
        (index->baseKind == FAST_LOAD_ARGUMENT && index->operand >= frame->n_args)) [[unlikely]]
        goto *handlers[op->baseKind];
    const tStackElement *vector = variableSlot(op->baseKind, op->operand);
    if ((vector->properties & (STK_FLAG_NATIVE | STK_TYPE_OBJECT)) != STK_TYPE_OBJECT) [[unlikely]]
        goto *handlers[op->baseKind];
    elementObject = static_cast<CScriptVariable *>(vector->varRef);
    elementIndex = variableSlot(index->baseKind, index->operand);
    elementRead = op + 2;
    top = sp;
    goto element_read;
}

op_variables_branch: {
    // Both operands of the comparison two records on, read in place when
    // they are integers; the comparison's jump follows it.
    const tFastInstruction *right = op + 1;
    if ((op->baseKind == FAST_LOAD_ARGUMENT && op->operand >= frame->n_args) ||
        (right->baseKind == FAST_LOAD_ARGUMENT && right->operand >= frame->n_args)) [[unlikely]]
        goto *handlers[op->baseKind];
    const tStackElement *a = variableSlot(op->baseKind, op->operand);
    const tStackElement *b = variableSlot(right->baseKind, right->operand);
    if (((a->properties | b->properties) & (STK_FLAG_NATIVE | STK_TYPE_MASK)) != STK_TYPE_INTEGER) [[unlikely]]
        goto *handlers[op->baseKind];
    const bool holds = compareIntegers(op[2].fusedOpcode, stackElementInt(*a), stackElementInt(*b));
    op += 3;
    if ((op->baseKind == FAST_JUMP_IF_TRUE) == holds) goto op_jump;
    goto op_jump_not_taken;
}

op_variable_member: {
    // The object of the member load after this record, read in place: the
    // member at the position that load found last, while the object's layout
    // is the one it found it in; else the plain load.
    if (sp >= stackLimit || (op->baseKind == FAST_LOAD_ARGUMENT && op->operand >= frame->n_args)) [[unlikely]]
        goto *handlers[op->baseKind];
    const tStackElement *variable = variableSlot(op->baseKind, op->operand);
    tStackElement *slot = cachedMember(variable, op + 1);
    // The reference outlives this record: a struct's, whose cells move, is
    // the plain load's.
    if (slot == nullptr || static_cast<CScriptVariable *>(variable->varRef)->idxScriptClass == IDX_CLASS_STRUCT)
        [[unlikely]]
        goto *handlers[op->baseKind];
    noteTemporary(static_cast<CScriptVariable *>(variable->varRef));
    *sp++ = {static_cast<unsigned short>(slot->properties | STK_FLAG_VAR_REF), slot->value, slot};
    op += 2;
    goto *op->handler;
}

op_member_store: {
    // The statement `variable.name = value;` whole, the value read in place: a
    // value that is neither an object nor a text into a member that holds
    // neither (nothing to share, release or call), and the statement's end
    // stepped over (it has touched neither stack). Else the joined member
    // load and the records after it, this time.
    const tFastInstruction *source = op + 2;
    const tStackElement *value;
    if (source->baseKind == FAST_LOAD_CONSTANT)
        value = reinterpret_cast<const tStackElement *>(source->operand);
    else if (source->baseKind == FAST_LOAD_ARGUMENT && source->operand >= frame->n_args) [[unlikely]]
        goto op_variable_member;
    else
        value = variableSlot(source->baseKind, source->operand);
    if (op->baseKind == FAST_LOAD_ARGUMENT && op->operand >= frame->n_args) [[unlikely]]
        goto op_variable_member;
    tStackElement *slot = cachedMember(variableSlot(op->baseKind, op->operand), op + 1);
    if (slot == nullptr || ((slot->properties | value->properties) & (STK_FLAG_NATIVE | STK_TYPE_OBJECT | STK_TYPE_STRING)))
        [[unlikely]]
        goto op_variable_member;
    *slot = {stackElementType(*value), value->value, nullptr};
    op += 5;
    goto *op->handler;
}

op_member_assign: {
    // `target = variable.name;`, the member read in place: a value that is
    // neither an object nor a text into a target that holds neither, or an
    // object moved in place; else the joined member load and the
    // assignment, this time.
    if (op->baseKind == FAST_LOAD_ARGUMENT && op->operand >= frame->n_args) [[unlikely]]
        goto op_variable_member;
    const tStackElement *cell = cachedMember(variableSlot(op->baseKind, op->operand), op + 1);
    if (cell == nullptr) [[unlikely]]
        goto op_variable_member;
    tStackElement *slot = variableSlot(op[2].targetKind, op[2].operand);
    if (!((slot->properties | cell->properties) & (STK_FLAG_NATIVE | STK_TYPE_OBJECT | STK_TYPE_STRING))) {
        *slot = {stackElementType(*cell), cell->value, nullptr};
        op += 2;
        goto op_next_statement;
    }
    if (stackElementType(*cell) == STK_TYPE_OBJECT && storeObjectInPlace(slot, *cell)) {
        op += 2;
        goto op_next_statement;
    }
    goto op_variable_member;
}

op_variable_store: {
    // The source of the STORE after this record, read in place; the
    // target's reference is on top. The store's quick paths, or the plain load.
    if (!(sp[-1].properties & STK_FLAG_VAR_REF) || (op->baseKind == FAST_LOAD_ARGUMENT && op->operand >= frame->n_args))
        [[unlikely]]
        goto *handlers[op->baseKind];
    tStackElement *slot = operandSlot(sp[-1]);
    const tStackElement *source = variableSlot(op->baseKind, op->operand);
    if (slot == nullptr) [[unlikely]]
        goto *handlers[op->baseKind];
    if (!((slot->properties | source->properties) & (STK_FLAG_NATIVE | STK_TYPE_OBJECT | STK_TYPE_STRING))) {
        const tStackElement value = {stackElementType(*source), source->value, nullptr};
        *slot = value;
        sp[-1] = value;
        op += 2;
        goto *op->handler;
    }
    if (op[1].step != 0 && stackElementType(*source) == STK_TYPE_OBJECT && storeObjectInPlace(slot, *source)) {
        sp[-1] = {STK_TYPE_OBJECT, 0, source->varRef};
        op += 2;
        goto *op->handler;
    }
    goto *handlers[op->baseKind];
}

op_variable_assign: {
    // The value of the FAST_ASSIGN_VARIABLE after this record, read in
    // place. Its quick paths, or the plain load.
    if (op->baseKind == FAST_LOAD_ARGUMENT && op->operand >= frame->n_args) [[unlikely]]
        goto *handlers[op->baseKind];
    tStackElement *slot = variableSlot(op[1].targetKind, op[1].operand);
    const tStackElement *source = variableSlot(op->baseKind, op->operand);
    if (!((slot->properties | source->properties) & (STK_FLAG_NATIVE | STK_TYPE_OBJECT | STK_TYPE_STRING))) {
        *slot = {stackElementType(*source), source->value, nullptr};
        op++;
        goto op_next_statement;
    }
    if (stackElementType(*source) == STK_TYPE_OBJECT && storeObjectInPlace(slot, *source)) {
        op++;
        goto op_next_statement;
    }
    goto *handlers[op->baseKind];
}

op_try:
    openTry(frame, op, code + op->target);
    goto *(++op)->handler;

op_end_try:
    closeTries(op->ins->indexOp2);
    goto *(++op)->handler;

op_caught:
    top = sp;
    if (!pushCaughtError(op->ins, top)) goto failed;
    sp = top;
    goto *(++op)->handler;

op_push_scope:
    if (scopeTop >= scopeLimit) {
        runtimeError(op->ins, "Error MAXIMUM scope stack size reached");
        goto failed;
    }
    // (Read from the frame here: kept in registers, the pair would be made
    // up on every entry to this function.)
    *scopeTop++ = {op->ins->indexOp2, frame->function, frame->localBase};
    goto *(++op)->handler;

op_pop_scope:
    if (scopeTop > frame->scopeBase) {
        popScope();
        if (frame->unheld->first != nullptr) destroyUnheld(callDepth, nullptr, nullptr);
    }
    goto *(++op)->handler;

op_renew_cells:
    // The end of a turn of a loop whose variables closures share: they go on
    // in fresh cells, so that each turn's closures keep their own.
    if (!renewCells(op->ins, *frame, op->ins->indexOp2)) goto failed;
    goto *(++op)->handler;

op_pop_empty_scope:
    // The block declared nothing and opened no record: leaving it only
    // releases the unheld objects.
    if (frame->unheld->first != nullptr) destroyUnheld(callDepth, nullptr, nullptr);
    goto *(++op)->handler;

op_pop_locals_scope: {
    // The block's locals, found when the run form was built, in this frame;
    // the block opened no record.
    const tScopeLocals *locals = op->scopeLocals;
    for (int32_t i = 0; i < locals->varCount; i++) releaseSlot(localBase + locals->varIndexes[i]);
    if (frame->unheld->first != nullptr) destroyUnheld(callDepth, nullptr, nullptr);
    goto *(++op)->handler;
}

op_constant_operator: {
    tStackElement result;
    if (sp >= stackLimit || !numberOperation(op->fusedOpcode, sp[-1], *op->fusedConstant, result)) [[unlikely]]
        goto op_unfuse;
    copyCell(sp[-1], result);
    op += op->fusedLength;
    goto *op->handler;
}

op_variable_constant_operator: {
    tFastInstruction *fused = op + 1;
    const tStackElement *slot = variableSlot(op->baseKind, op->operand);
    // An integer addition (subtractions add the negated constant), the
    // common case, without a result cell in between.
    if (fused->fusedOpcode == ADD && sp + 1 < stackLimit && plainIntegers(*slot, *fused->fusedConstant)) {
        sp->properties = STK_TYPE_INTEGER;
        sp->value = intPayload(integerAdd(stackElementInt(*slot), stackElementInt(*fused->fusedConstant)));
        sp->varRef = nullptr;
        sp++;
        op = fused + fused->fusedLength;
        goto *op->handler;
    }
    tStackElement result;
    if (sp + 1 >= stackLimit || (slot->properties & STK_FLAG_NATIVE) ||
        !numberOperation(fused->fusedOpcode, *slot, *fused->fusedConstant, result)) [[unlikely]]
        goto op_unfuse;
    copyCell(*sp++, result);
    op = fused + fused->fusedLength;
    goto *op->handler;
}

op_variable_constant_branch: {
    // As above, for a comparison whose truth value only decides the jump that follows.
    tFastInstruction *fused = op + 1;
    const tStackElement *slot = variableSlot(op->baseKind, op->operand);
    bool holds;
    // Two integers, the common case (only comparisons are joined to a jump).
    if (plainIntegers(*slot, *fused->fusedConstant)) {
        holds = compareIntegers(fused->fusedOpcode, stackElementInt(*slot), stackElementInt(*fused->fusedConstant));
        goto op_variable_constant_decided;
    }
    // A float, compared with a number constant as numberOperation would,
    // without its type dispatch.
    if ((slot->properties & (STK_FLAG_NATIVE | STK_TYPE_MASK)) == STK_TYPE_FLOAT) {
        holds = compareFloats(fused->fusedOpcode, stackElementFloat(*slot), floatOfNumber(*fused->fusedConstant));
        goto op_variable_constant_decided;
    }
    tStackElement result;
    if ((slot->properties & STK_FLAG_NATIVE) ||
        !numberOperation(fused->fusedOpcode, *slot, *fused->fusedConstant, result)) [[unlikely]]
        goto op_unfuse;
    holds = stackElementIsTrue(result);
op_variable_constant_decided:
    const int8_t next = op->step;
    op = fused + fused->fusedLength;
    if ((op->baseKind == FAST_JUMP_IF_TRUE) == holds) goto op_jump;
    op += next;
    goto *op->handler;
}

op_variable_integer_branch: {
    const tStackElement *slot = variableSlot(op->baseKind, op->operand);
    if ((slot->properties & (STK_FLAG_NATIVE | STK_TYPE_MASK)) != STK_TYPE_INTEGER) [[unlikely]]
        goto op_variable_constant_branch;
    const bool goesOn = (stackElementInt(*slot) ^ op->loop.flip) < op->loop.bound;
    const int8_t next = op->step;
    op++;
    op += op->fusedLength;
    if (!goesOn) goto op_jump;
    op += next;
    goto *op->handler;
}

op_variable_float_branch: {
    const tStackElement *slot = variableSlot(op->baseKind, op->operand);
    if ((slot->properties & (STK_FLAG_NATIVE | STK_TYPE_MASK)) != STK_TYPE_FLOAT) [[unlikely]]
        goto op_variable_constant_branch;
    const bool jumps = compareFloats(op[1].fusedOpcode, stackElementFloat(*slot), op->floatBranch.constant) ==
                       op->floatBranch.jumpsWhenHolds;
    const int8_t next = op->step;
    op++;
    op += op->fusedLength;
    if (jumps) goto op_jump;
    op += next;
    goto *op->handler;
}

op_compare_branch: {
    tStackElement result;
    if (!numberOperation(op->fusedOpcode, sp[-2], sp[-1], result)) [[unlikely]] goto op_unfuse;
    sp -= 2;
    op++;
    if ((op->baseKind == FAST_JUMP_IF_TRUE) == stackElementIsTrue(result)) goto op_jump;
    goto op_jump_not_taken;
}

op_increment_jump: {
    // The loaded value is dropped by the jump to another statement.
    tStackElement *slot = (op->baseKind == FAST_LOAD_INC_GLOBAL ? stack : localBase) + op->operand;
    if ((slot->properties & (STK_FLAG_NATIVE | STK_TYPE_MASK)) != STK_TYPE_INTEGER) [[unlikely]] goto op_unfuse;
    slot->value = intPayload(integerAdd(stackElementInt(*slot), op->step));
    op++;
    goto op_jump;
}

op_increment_statement: {
    // The statement starts with both stacks at the frame's bases, where
    // the next one wants them.
    tStackElement *const slot = variableSlot(op->targetKind, op->operand);
    if ((slot->properties & (STK_FLAG_NATIVE | STK_TYPE_MASK)) != STK_TYPE_INTEGER) [[unlikely]]
        goto *handlers[op->baseKind];
    slot->value = intPayload(integerAdd(stackElementInt(*slot), op->step));
    op += 2;
    goto *op->handler;
}

op_assign_variable: {
    // The value is the only operand: the target's load was left out.
    tStackElement *slot = variableSlot(op->targetKind, op->operand);
    const tStackElement *source = (sp[-1].properties & STK_FLAG_VAR_REF) ? referencedSlot(sp[-1]) : &sp[-1];
    if (source != nullptr &&
        !((slot->properties | source->properties) & (STK_FLAG_NATIVE | STK_TYPE_OBJECT | STK_TYPE_STRING))) {
        *slot = {stackElementType(*source), source->value, nullptr};
        op++;
        goto op_end_of_statement;
    }
    if (source != nullptr && stackElementType(*source) == STK_TYPE_OBJECT && storeObjectInPlace(slot, *source)) {
        op++;
        goto op_end_of_statement;
    }
    // The general assignment, given the reference the target's load makes.
    // The value moves up a cell: as a plain value, because an element
    // reference is tied to its stack position.
    sp[0] = valueOf(sp[-1]);
    sp[-1] = {static_cast<unsigned short>(slot->properties | STK_FLAG_VAR_REF), slot->value, slot};
    top = sp + 1;
    if (!storeInstruction(op->ins, top)) goto failed;
    op++;
    goto op_end_of_statement;
}

op_assign_number: {
    // `assigned`, an operator's number result, for the FAST_ASSIGN_VARIABLE at `op`.
    tStackElement *slot = variableSlot(op->targetKind, op->operand);
    if (!(slot->properties & (STK_FLAG_NATIVE | STK_TYPE_OBJECT | STK_TYPE_STRING))) {
        // Field by field: the next read of the slot then finds each field
        // in one store, which the processor forwards without a stall.
        slot->properties = assigned.properties;
        slot->value = assigned.value;
        slot->varRef = nullptr;
        goto op_next_statement;
    }
    *sp++ = assigned;
    goto op_assign_variable;
}

op_constant_operator_assign:
    if (!numberOperation(op->fusedOpcode, sp[-1], *op->fusedConstant, assigned)) [[unlikely]] goto op_unfuse;
    sp--;
    op += op->fusedLength;
    goto op_assign_number;

op_variable_constant_assign: {
    tFastInstruction *fused = op + 1;
    const tStackElement *slot = variableSlot(op->baseKind, op->operand);
    if ((slot->properties & STK_FLAG_NATIVE) ||
        !numberOperation(fused->fusedOpcode, *slot, *fused->fusedConstant, assigned)) [[unlikely]]
        goto op_unfuse;
    op = fused + fused->fusedLength;
    goto op_assign_number;
}

op_number_operator_assign:
    if (!numberOperation(op->fusedOpcode, sp[-2], sp[-1], assigned)) [[unlikely]] goto op_unfuse;
    sp -= 2;
    op++;
    goto op_assign_number;

op_number_member_statement: {
    tNumberProgram &numbers = *op->numbers;
    if (numbers.arguments > frame->n_args) [[unlikely]] goto op_unfuse;
    // The members' values into their registers, where the steps read them
    // (no reference into the objects outlives the statement). Members the
    // loads would have to look up run the plain records this time; those
    // update the loads' positions.
    for (int32_t k = 0; k < numbers.memberCount; k++) {
        const tNumberMember &member = numbers.members[k];
        const tStackElement *cell = cachedMember(areas[member.object.area] + member.object.index, member.load);
        if (cell == nullptr) [[unlikely]]
            goto *handlers[op->baseKind];
        member.value->properties = cell->properties;
        member.value->value = cell->value;
    }
    if (numbers.targetMember.load != nullptr) {
        const tNumberMember &target = numbers.targetMember;
        tStackElement *cell = cachedMember(areas[target.object.area] + target.object.index, target.load);
        if (cell == nullptr) [[unlikely]]
            goto *handlers[op->baseKind];
        numbers.targetCell = cell;
        numbers.operations[numbers.stepCount - 1].result = cell;
        numbers.operations[numbers.stepCount].result = cell;
    }
    goto number_statement_start;
}

op_number_statement:
    if (op->numbers->arguments > frame->n_args) [[unlikely]] goto op_unfuse;
number_statement_start: {
    tNumberProgram &numbers = *op->numbers;
    if (!numberProgramTypedIn(numbers, localBase, frame->arguments)) [[unlikely]] {
        if (!typeNumberProgram(numbers, areas, numberHandlers)) goto op_unfuse;
    }
    // The last step writes the assigned variable's payload. One that holds
    // an object, a text or host storage takes the general assignment (this
    // time, by the plain records); one the statement reads, the steps'
    // checks find holding a number before anything is written.
    numberStep = numbers.operations;
    if (!numbers.targetRead &&
        (numberStep[numbers.stepCount].result->properties & (STK_FLAG_NATIVE | STK_TYPE_OBJECT | STK_TYPE_STRING)))
        [[unlikely]]
        goto *handlers[op->baseKind];
    goto *numberStep->handler;
}

number_retype:
    // A variable or member whose type is not the one typed for.
    if (!typeNumberProgram(*op->numbers, areas, numberHandlers)) [[unlikely]] goto op_unfuse;
    numberStep = op->numbers->operations;
    goto *numberStep->handler;

number_integer_add: {
    int32_t a, b;
    if (!integerOperands(a, b)) [[unlikely]] goto number_retype;
    integerResult(integerAdd(a, b));
    goto *(++numberStep)->handler;
}

number_integer_mul: {
    int32_t a, b;
    if (!integerOperands(a, b)) [[unlikely]] goto number_retype;
    integerResult(integerMul(a, b));
    goto *(++numberStep)->handler;
}

number_integer_div: {
    int32_t a, b;
    if (!integerOperands(a, b)) [[unlikely]] goto number_retype;
    if (!usableDivisor(b)) [[unlikely]] goto op_unfuse;
    integerResult(integerQuotient(a, b));
    goto *(++numberStep)->handler;
}

number_integer_mod: {
    int32_t a, b;
    if (!integerOperands(a, b)) [[unlikely]] goto number_retype;
    if (!usableDivisor(b)) [[unlikely]] goto op_unfuse;
    integerResult(integerRemainder(a, b));
    goto *(++numberStep)->handler;
}

number_integer_neg: {
    int32_t a, b;
    if (!integerOperands(a, b)) [[unlikely]] goto number_retype;
    integerResult(integerNeg(a));
    goto *(++numberStep)->handler;
}

number_float_add:
    if (!floatStep(false, false, addFloats)) [[unlikely]]
        goto number_retype;
    goto *(++numberStep)->handler;

number_float_add_left_integer:
    if (!floatStep(true, false, addFloats)) [[unlikely]]
        goto number_retype;
    goto *(++numberStep)->handler;

number_float_add_right_integer:
    if (!floatStep(false, true, addFloats)) [[unlikely]]
        goto number_retype;
    goto *(++numberStep)->handler;

number_float_mul:
    if (!floatStep(false, false, mulFloats)) [[unlikely]]
        goto number_retype;
    goto *(++numberStep)->handler;

number_float_mul_left_integer:
    if (!floatStep(true, false, mulFloats)) [[unlikely]]
        goto number_retype;
    goto *(++numberStep)->handler;

number_float_mul_right_integer:
    if (!floatStep(false, true, mulFloats)) [[unlikely]]
        goto number_retype;
    goto *(++numberStep)->handler;

number_float_div:
    if (!floatStep(false, false, divFloats)) [[unlikely]]
        goto number_retype;
    goto *(++numberStep)->handler;

number_float_div_left_integer:
    if (!floatStep(true, false, divFloats)) [[unlikely]]
        goto number_retype;
    goto *(++numberStep)->handler;

number_float_div_right_integer:
    if (!floatStep(false, true, divFloats)) [[unlikely]]
        goto number_retype;
    goto *(++numberStep)->handler;

number_float_neg:
    if (!floatStep(false, false, negFloat)) [[unlikely]]
        goto number_retype;
    goto *(++numberStep)->handler;

number_end:
    // The last step wrote the payload. The next statement is past the
    // assignment's end; the statement began with both stacks at the frame's
    // bases and has touched neither.
    numberStep->result->properties = numberStep->type;
    numberStep->result->varRef = nullptr;
    op += op->fusedLength + 2;
    goto *op->handler;

op_loop_step_bound: {
    // The bound is the variable the condition's second load reads: its
    // value, flipped, becomes the record's bound for this turn.
    const tFastInstruction *const bound = code + (op + op->fusedLength)->target + 1;
    const tStackElement *const limit = variableSlot(bound->baseKind, bound->operand);
    if ((bound->baseKind == FAST_LOAD_ARGUMENT && bound->operand >= frame->n_args) ||
        (limit->properties & (STK_FLAG_NATIVE | STK_TYPE_MASK)) != STK_TYPE_INTEGER) [[unlikely]]
        goto loop_plain_turn;
    op->loop.bound = stackElementInt(*limit) ^ op->loop.flip;
    goto op_loop_step;
}

op_loop_step: {
    // The block has no record on the scope stack; at the end of one with
    // locals, they are released already and nothing is left unheld.
    // Whatever the joined records would not do quietly goes the plain way
    // this turn.
    tStackElement *const counter = variableSlot(op->targetKind, op->operand);
    if ((counter->properties & (STK_FLAG_NATIVE | STK_TYPE_MASK)) != STK_TYPE_INTEGER || stepsLeft <= 1 ||
        frame->unheld->first != nullptr) [[unlikely]]
        goto loop_plain_turn;
    const int32_t value = integerAdd(stackElementInt(*counter), op->step);
    counter->value = intPayload(value);
    stepsLeft--;
    // The record starts its statement, so both stacks are at the frame's
    // bases, where the body's first statement wants them.
    if ((value ^ op->loop.flip) < op->loop.bound) {
        op = code + op->target;
        goto *op->handler;
    }
    // The way out: the condition, after the step's jump, which decides it again.
    op = code + (op + op->fusedLength)->target;
    goto *op->handler;
}

loop_plain_turn:
    if (op->fusedLength == 2) goto op_pop_empty_scope;
    goto op_increment_jump;

op_unfuse:
    // A joined record whose operands are not what its quick path takes (not
    // numbers, a host variable, a full stack): this site runs its plain
    // records from now on, which give every result and message.
    op->kind = op->baseKind;
    op->handler = handlers[op->baseKind];
    goto *op->handler;

op_resume_catch:
    // The entry function's first record stood in for the catch block that
    // catchInRun resumes the run at: it is itself again, and the run goes
    // on at the block, in its frame, where a statement starts.
    op->handler = catchResume.firstHandler;
    frame = catchResume.frame;
    useFrame();
    op = catchResume.op;
    sp = frame->operandBase;
    stkStringTop = frame->stringBase;
    goto *op->handler;

op_invalid: {
    ip = op->ins;
    const char *name = ip->operatorType < OPCODE_COUNT && opcodeInfoTable[ip->operatorType].name
                           ? opcodeInfoTable[ip->operatorType].name
                           : "unknown";
    runtimeError(ip, "operator type(%s) not implemented", name);
    goto failed;
}

// Where the entry frame stands when it ends, and where the frame that
// failed does, for their ends and a catch to find the blocks open there (a
// caller stands at its call already).
finished:
    frame->resumeOp = op;
    return true;

failed:
    frame->resumeOp = op;
    return false;
}

// Operators write their result over the left operand; with
// KEEP_LEFT_OPERAND (compound assignment, switch cases) the left operand
// stays as it is and the result goes above it.
void CVirtualMachine::storeOperatorResult(const tInstruction *ins, tStackElement *&sp, const tStackElement &result) {
    if (ins != nullptr && (ins->properties & INS_PROPERTY_KEEP_LEFT_OPERAND)) {
        copyCell(sp[-1], result);
        return;
    }
    copyCell(sp[-2], result);
    sp--;
}

bool CVirtualMachine::loadInstruction(const tInstruction *ins, tStackElement *&sp, const tFrame &frame,
                                      const tInstruction *statement) {
    switch (ins->indexOp1) {
    case LOAD_TYPE_NULL: *sp++ = {STK_TYPE_NULL, 0, nullptr}; return true;
    case LOAD_TYPE_UNDEFINED: *sp++ = STACK_ELEMENT_UNDEFINED; return true;
    case LOAD_TYPE_CONSTANT: {
        tStackElement constant = *engine->constants->element(ins->indexOp2);
        if ((ins->properties & INS_PROPERTY_PRE_POST_MASK) == INS_PROPERTY_PRE_NEG && !negate(constant))
            return runtimeError(ins, "internal error:cannot perform pre operator - constant because is not numeric");
        *sp++ = constant;
        return true;
    }
    case LOAD_TYPE_VARIABLE: return loadMemberVariable(ins, sp, frame.thisObject, statement);
    case LOAD_TYPE_FUNCTION: return loadFunction(ins, sp, frame);
    case LOAD_TYPE_ARGUMENT:
        // A parameter is a variable of the callee: loaded as a reference to
        // its argument cell, so that it can be assigned and incremented.
        if (ins->indexOp2 < 0 || ins->indexOp2 >= frame.n_args) {
            *sp++ = STACK_ELEMENT_UNDEFINED;
            return true;
        }
        return loadSlot(ins, frame.arguments + ins->indexOp2, sp);
    default: return loadClosureKind(ins, sp, frame);
    }
}

bool CVirtualMachine::negate(tStackElement &cell) {
    switch (stackElementType(cell)) {
        case STK_TYPE_INTEGER: cell.value = intPayload(integerNeg(stackElementInt(cell))); return true;
        case STK_TYPE_FLOAT: cell.value = floatPayload(floatNeg(stackElementFloat(cell))); return true;
        case STK_TYPE_BOOL: cell.value = boolPayload(cell.value == 0); return true;
        default: return false;
    }
}

// Adds `delta` (+1 or -1) to an integer or float variable, in host memory
// for a native one.
bool CVirtualMachine::incrementSlot(const tInstruction *ins, tStackElement *slot, int delta) {
    bool native = (slot->properties & STK_FLAG_NATIVE) && slot->varRef != nullptr;
    switch (stackElementType(*slot)) {
    case STK_TYPE_INTEGER: {
        int32_t current = native ? *static_cast<int32_t *>(slot->varRef) : stackElementInt(*slot);
        int32_t next = integerAdd(current, delta);
        if (native) *static_cast<int32_t *>(slot->varRef) = next;
        slot->value = intPayload(next);
        return true;
    }
    case STK_TYPE_FLOAT: {
        float current = native ? *static_cast<float *>(slot->varRef) : stackElementFloat(*slot);
        float next = floatAdd(current, static_cast<float>(delta));
        if (native) *static_cast<float *>(slot->varRef) = next;
        slot->value = floatPayload(next);
        return true;
    }
    default: return runtimeError(ins, " Cannot perform pre/post operator (%s)", stackElementTypeName(*slot));
    }
}

// Pushes a variable's slot as the pre/post field of the instruction says.
bool CVirtualMachine::loadSlot(const tInstruction *ins, tStackElement *slot, tStackElement *&sp) {
    switch (ins->properties & INS_PROPERTY_PRE_POST_MASK) {
    case INS_PROPERTY_PRE_INC:
    case INS_PROPERTY_PRE_DEC:
        if (!incrementSlot(ins, slot, (ins->properties & INS_PROPERTY_PRE_INC) ? 1 : -1)) return false;
        *sp++ = valueOf(*slot);
        return true;
    case INS_PROPERTY_POST_INC:
    case INS_PROPERTY_POST_DEC:
        *sp = valueOf(*slot);
        if (!incrementSlot(ins, slot, (ins->properties & INS_PROPERTY_POST_INC) ? 1 : -1)) return false;
        sp++;
        return true;
    case INS_PROPERTY_PRE_NEG: {
        tStackElement current = valueOf(*slot);
        if (!negate(current))
            return runtimeError(ins, "internal error:cannot perform pre operator - because is not number");
        *sp++ = {
            static_cast<unsigned short>(current.properties | STK_FLAG_VAR_REF | (slot->properties & STK_FLAG_NATIVE)),
            current.value, slot};
        return true;
    }
    default: {
        tStackElement current = valueOf(*slot);
        *sp++ = {static_cast<unsigned short>(slot->properties | STK_FLAG_VAR_REF), current.value, slot};
        return true;
    }
    }
}

// Host storage read for a native variable's slot, as a plain value.
tStackElement CVirtualMachine::nativeValueOf(const tStackElement &slot) {
    unsigned short type = stackElementType(slot);
    if (slot.varRef == nullptr) return {type, slot.value, nullptr};
    switch (type) {
    case STK_TYPE_INTEGER: return makeIntElement(*static_cast<int32_t *>(slot.varRef));
    case STK_TYPE_FLOAT: return makeFloatElement(*static_cast<float *>(slot.varRef));
    case STK_TYPE_BOOL: return makeBoolElement(*static_cast<bool *>(slot.varRef));
    case STK_TYPE_STRING:
        return {STK_TYPE_STRING, reinterpret_cast<intptr_t>(static_cast<std::string *>(slot.varRef)->c_str()), nullptr};
    default: return {type, slot.value, slot.varRef};
    }
}

tStackElement *CVirtualMachine::elementSlot(const tStackElement &reference) {
    uintptr_t address = reinterpret_cast<uintptr_t>(&reference);
    if (address < reinterpret_cast<uintptr_t>(stack) || address >= reinterpret_cast<uintptr_t>(stack + readyCells))
        return static_cast<tStackElement *>(reference.varRef);
    tElementReference &element = elementReferences[&reference - stack];
    const size_t index = static_cast<size_t>(element.index);
    if (element.container->idxScriptClass == IDX_CLASS_VECTOR) {
        tElementStore &elements = static_cast<CVectorScriptVariable *>(element.container)->elements;
        return index < elements.size() ? &elements[index] : nullptr;
    }
    if (element.index <= REMOVED_MEMBER) [[unlikely]]
        return removedMemberSlot(element);
    tSlotArray<tSymbolValue> &members = element.container->variableSymbols;
    return index < members.size() ? &members[index].element : nullptr;
}

tStackElement *CVirtualMachine::removedMemberSlot(tElementReference &reference) {
    const size_t entry = static_cast<size_t>(REMOVED_MEMBER - reference.index);
    if (entry >= removedMembers.size()) return nullptr;
    CScriptVariable *container = reference.container;
    int position = container->variablePosition(removedMembers[entry]);
    if (position < 0) {
        if (container->addVariableSymbol(removedMembers[entry], -1) == nullptr) return nullptr;
        position = static_cast<int>(container->variableSymbols.size()) - 1;
    }
    reference.index = position;
    return &container->variableSymbols[position].element;
}

void CVirtualMachine::memberRemoving(CScriptVariable *container, int position, const std::string &name) {
    // The statements' operands: each frame's, up to the arguments of the
    // frame it called, and the running one's up to the host call's arguments.
    for (tFrame *frame = frameStack + 1; frame <= runningFrame; frame++) {
        const tStackElement *end = frame < runningFrame ? frame[1].arguments : stkTop;
        for (tStackElement *cell = frame->operandBase; cell < end; cell++) {
            if (!(cell->properties & STK_FLAG_ELEMENT_REF)) continue;
            tElementReference &reference = elementReferences[cell - stack];
            if (reference.container != container || reference.index < position) continue;
            if (reference.index > position) {
                reference.index--;
                continue;
            }
            removedMembers.push_back(name);
            reference.index = REMOVED_MEMBER - static_cast<int>(removedMembers.size() - 1);
        }
    }
}

const char *CVirtualMachine::textOf(const tStackElement &cell) {
    const tStackElement *slot = slotOf(cell);
    if ((slot->properties & STK_FLAG_NATIVE) && slot->varRef != nullptr)
        return static_cast<std::string *>(slot->varRef)->c_str();
    if (stackElementType(*slot) == STK_TYPE_STRING_OBJECT && slot->varRef != nullptr)
        return static_cast<CStringScriptVariable *>(slot->varRef)->strValue.c_str();
    const char *text = reinterpret_cast<const char *>(slot->value);
    return text != nullptr ? text : "";
}

bool CVirtualMachine::storeInstruction(const tInstruction *ins, tStackElement *&sp) {
    tStackElement *source = sp - 1;
    tStackElement *destination = sp - 2;
    sp -= 2;
    if (!(destination->properties & STK_FLAG_VAR_REF) || destination->varRef == nullptr)
        return runtimeError(ins, "Expected object l-value mov");
    tStackElement *slot = referencedSlot(*destination);
    if (slot == nullptr)
        return runtimeError(ins, "Index vector out of bounds (%i)!", elementReferences[destination - stack].index);
    tStackElement value = valueOf(*source);

    if (stackElementType(*slot) == STK_TYPE_OBJECT && slot->varRef != nullptr &&
        static_cast<CScriptVariable *>(slot->varRef)->hasSetMetamethod()) {
        CScriptVariable *object = static_cast<CScriptVariable *>(slot->varRef);
        tStackElement result;
        if (!callMetamethod(ins, METAMETHOD_SET, &value, 1, object, sp, &result)) return false;
        *sp++ = value;
        return true;
    }

    tFrame &running = *runningFrame;
    const uint64_t argumentBit = running.argumentBit(slot);
    bool holdsShare = argumentBit == 0 || (running.argumentShares & argumentBit);
    if (!assignSlot(ins, slot, value, holdsShare)) return false;
    if (argumentBit != 0 && argumentBit != HIGH_ARGUMENTS_BIT)
        running.argumentShares = holdsShare ? running.argumentShares | argumentBit : running.argumentShares & ~argumentBit;

    if (stackElementType(*slot) == STK_TYPE_STRING_OBJECT) value = {STK_TYPE_STRING_OBJECT, slot->value, slot->varRef};
    if (value.properties & STK_TYPE_OBJECT) noteTemporary(static_cast<CScriptVariable *>(value.varRef));
    *sp++ = value;
    return true;
}

bool CVirtualMachine::storeSharedObject(tStackElement *slot, const tStackElement &source) {
    CScriptVariable *object = static_cast<CScriptVariable *>(source.varRef);
    if (object == nullptr || object->sharedNode() == nullptr || ((slot->properties | source.properties) & STK_FLAG_NATIVE))
        return false;
    CScriptVariable *oldObject = (slot->properties & STK_TYPE_OBJECT) ? static_cast<CScriptVariable *>(slot->varRef) : nullptr;
    if (stackElementType(*slot) == STK_TYPE_OBJECT && oldObject != nullptr && oldObject->hasSetMetamethod()) return false;
    // An argument cell holds a share only once the callee assigned it.
    if (runningFrame->argumentBit(slot) != 0) return false;
    if (object != oldObject) {
        // At the share limit the general path reports it.
        if (!shareNode(object->sharedNode())) return false;
        *slot = {STK_TYPE_OBJECT, 0, object};
        if (oldObject != nullptr) releaseObject(oldObject);
    }
    noteTemporary(object);
    return true;
}

// Steps 3 to 5 of an assignment: the slot receives `value` (a plain value).
// `holdsShare` says whether the slot's old object is one of the slot's own
// shares (an argument cell is not until it is assigned); on return it says
// whether the slot holds a share of its new content.
bool CVirtualMachine::assignSlot(const tInstruction *ins, tStackElement *slot, const tStackElement &value,
                                 bool &holdsShare) {
    unsigned short targetType = stackElementType(*slot);
    bool native = (slot->properties & STK_FLAG_NATIVE) != 0;
    if (native && slot->varRef != nullptr && !(targetType & STK_TYPE_OBJECT)) [[unlikely]]
        return assignHostSlot(ins, slot, value);
    unsigned short sourceType = stackElementType(value);

    CScriptVariable *oldObject = nullptr;
    if (holdsShare && (targetType & STK_TYPE_OBJECT)) oldObject = static_cast<CScriptVariable *>(slot->varRef);

    switch (sourceType) {
    case STK_TYPE_UNDEFINED:
    case STK_TYPE_NULL:
        if (native)
            slot->properties = static_cast<unsigned short>(sourceType | STK_FLAG_NATIVE);
        else
            *slot = {sourceType, 0, nullptr};
        break;
    case STK_TYPE_INTEGER:
    case STK_TYPE_FLOAT:
    case STK_TYPE_BOOL:
        if (native && slot->varRef != nullptr) {
            if (sourceType == STK_TYPE_BOOL)
                *static_cast<bool *>(slot->varRef) = value.value != 0;
            else
                *static_cast<uint32_t *>(slot->varRef) = static_cast<uint32_t>(value.value);
            *slot = {static_cast<unsigned short>(sourceType | STK_FLAG_NATIVE), value.value, slot->varRef};
        } else {
            *slot = {sourceType, value.value, nullptr};
        }
        break;
    case STK_TYPE_FUNCTION: *slot = {STK_TYPE_FUNCTION, value.value, nullptr}; break;
    case STK_TYPE_STRING:
    case STK_TYPE_STRING_OBJECT: {
        const char *text = textOf(value);
        if (native && targetType == STK_TYPE_STRING && slot->varRef != nullptr) {
            std::string *hostText = static_cast<std::string *>(slot->varRef);
            hostText->assign(text);
            slot->value = reinterpret_cast<intptr_t>(hostText->c_str());
            return true;
        }
        // A string object held only by this slot takes the new text itself.
        if (engine->memoryLimit != 0 && engine->overMemoryLimit(strlen(text))) return outOfMemory(ins);
        if (oldObject != nullptr && targetType == STK_TYPE_STRING_OBJECT && oldObject->sharedNode() != nullptr &&
            oldObject->sharedNode()->shares == 1) {
            static_cast<CStringScriptVariable *>(oldObject)->setText(text);
            slot->value = reinterpret_cast<intptr_t>(static_cast<CStringScriptVariable *>(oldObject)->strValue.c_str());
            return true;
        }
        CStringScriptVariable *string = new (engine) CStringScriptVariable(engine, text);
        if (!string->initSharedPtr(true)) {
            CScriptVariable::destroy(string);
            return false;
        }
        *slot = {STK_TYPE_STRING_OBJECT, reinterpret_cast<intptr_t>(string->strValue.c_str()), string};
        if (oldObject != nullptr) releaseObject(oldObject);
        holdsShare = true;
        return true;
    }
    case STK_TYPE_OBJECT:
    case STK_TYPE_CLOSURE: {
        CScriptVariable *object = static_cast<CScriptVariable *>(value.varRef);
        if (object == oldObject) return true;
        if (object != nullptr && object->sharedNode() != nullptr && !shareNode(object->sharedNode())) {
            // Without an instruction (a host call such as vector add) the caller reports it.
            if (ins != nullptr) runtimeError(ins, "MAX SHARED VARIABLES (Max. %u)", MAX_SHARES);
            return false;
        }
        // A closure keeps its function beside the object holding its captures.
        *slot = {sourceType, sourceType == STK_TYPE_CLOSURE ? value.value : 0, object};
        if (oldObject != nullptr) releaseObject(oldObject);
        holdsShare = true;
        return true;
    }
    default: return runtimeError(ins, "(internal) cannot determine var type %i", sourceType);
    }
    if (oldObject != nullptr) releaseObject(oldObject);
    holdsShare = false;
    return true;
}

bool CVirtualMachine::assignHostSlot(const tInstruction *ins, tStackElement *slot, const tStackElement &value) {
    const unsigned short source = stackElementType(value);
    const bool number = source == STK_TYPE_INTEGER || source == STK_TYPE_FLOAT;
    void *storage = slot->varRef;
    const char *hostType = "std::string";
    switch (stackElementType(*slot)) {
    case STK_TYPE_INTEGER:
        hostType = "int";
        if (number) {
            const int32_t n = source == STK_TYPE_INTEGER ? stackElementInt(value)
                                                         : truncateFloatToInt(stackElementFloat(value));
            *static_cast<int32_t *>(storage) = n;
            slot->value = intPayload(n);
            return true;
        }
        break;
    case STK_TYPE_FLOAT:
        hostType = "float";
        if (number) {
            const float f = source == STK_TYPE_FLOAT ? stackElementFloat(value)
                                                     : static_cast<float>(stackElementInt(value));
            *static_cast<float *>(storage) = f;
            slot->value = floatPayload(f);
            return true;
        }
        break;
    case STK_TYPE_BOOL:
        hostType = "bool";
        if (source == STK_TYPE_BOOL) {
            *static_cast<bool *>(storage) = stackElementBool(value);
            slot->value = boolPayload(stackElementBool(value));
            return true;
        }
        break;
    case STK_TYPE_STRING:
        if (source & STK_TYPE_STRING) {
            std::string *hostText = static_cast<std::string *>(storage);
            hostText->assign(textOf(value));
            slot->value = reinterpret_cast<intptr_t>(hostText->c_str());
            return true;
        }
        break;
    default: break;
    }
    // Slots of the machine's own stack are the globals; any other host slot is an object's member.
    const bool global = slot >= stack && slot < stack + readyCells;
    return runtimeError(ins, "Cannot assign %s to %s %s \"%s\"", valueTypeName(value), hostType,
                        global ? "variable" : "member", assignedName(ins).c_str());
}

std::string CVirtualMachine::assignedName(const tInstruction *ins) {
    const CASTNode *node = ins != nullptr ? astNode(ins->idxAstNode) : nullptr;
    if (node != nullptr && node->node_type == PUNCTUATOR_NODE && node->operator_info >= OP_ASSIGN &&
        node->operator_info <= OP_MOD_ASSIGN && !node->children.empty())
        node = astNode(node->children[0]);
    // p.q.x: the access's last member.
    while (node != nullptr && node->node_type == PUNCTUATOR_NODE && node->operator_info == OP_FIELD &&
           !node->children.empty())
        node = astNode(node->children.back());
    return node != nullptr ? node->symbol_value : std::string();
}

bool CVirtualMachine::outOfMemory(const tInstruction *ins) {
    // Without an instruction (a host call such as vector add) the caller reports it.
    if (ins == nullptr) return false;
    return runtimeError(ins, "Out of memory (limit %zu bytes)", engine->memoryLimit);
}

bool CVirtualMachine::runtimeError(const tInstruction *ins, const char *format, ...) {
    va_list args;
    va_start(args, format);
    CASTNode::writeNodeErrorV(engine, ins != nullptr ? ins->idxAstNode : -1, format, args);
    va_end(args);
    return false;
}

bool CVirtualMachine::runtimeErrorAtNode(int idxAstNode, const char *format, ...) {
    va_list args;
    va_start(args, format);
    CASTNode::writeNodeErrorV(engine, idxAstNode, format, args);
    va_end(args);
    return false;
}
