// The share pool: one record per tracked script object, filed in the held or
// unheld ring of a call depth; scope and frame ends release their variables
// and destroy the unheld objects of their depth.
#include <vector>

#include "core/model/CScriptFunctionObject.h"
#include "core/var/CScriptVariable.h"
#include "core/vm/CInstruction.h"
#include "core/vm/CVirtualMachine.h"
#include "utils/CErrorStore.h"

CVirtualMachine::~CVirtualMachine() {
    destroyAllTracked();
    for (size_t i = 0; i < readyStrings; i++) stkString[i].~basic_string();
}

// Destroys every tracked object: what is left when no script runs and no
// variable is live are the last results and reference cycles. Their contents
// go first, while every object is still alive, so that no destructor meets
// an object that is already freed; shares stop moving meanwhile.
void CVirtualMachine::destroyAllTracked() {
    tearingDown = true;
    for (int pass = 0; pass < 2; pass++) {
        for (tSharedRing *rings : {zeroShareList, sharedList}) {
            for (int depth = 0; depth <= deepestRing; depth++) {
                tSharedRing &ring = rings[depth];
                if (pass == 0) {
                    tSharedNode *node = ring.first;
                    for (; node != nullptr; node = node->next == ring.first ? nullptr : node->next)
                        CScriptVariable::ofRecord(node)->destroyContents(true);
                    continue;
                }
                while (ring.first != nullptr) {
                    tSharedNode *node = ring.first;
                    unlinkNode(ring, node);
                    CScriptVariable *object = CScriptVariable::ofRecord(node);
                    CScriptVariable::destroy(object);
                }
            }
        }
    }
    tearingDown = false;
    returnValue = STACK_ELEMENT_UNDEFINED;
}

void CVirtualMachine::unlinkNode(tSharedRing &ring, tSharedNode *node) {
    if (node->next == node) {
        ring = {nullptr, nullptr};
    } else {
        node->previous->next = node->next;
        node->next->previous = node->previous;
        if (ring.first == node) ring.first = node->next;
        if (ring.last == node) ring.last = node->previous;
    }
    node->previous = node->next = nullptr;
}

void CVirtualMachine::appendNode(tSharedRing &ring, tSharedNode *node) {
    if (ring.first == nullptr) {
        node->previous = node->next = node;
        ring = {node, node};
        return;
    }
    node->previous = ring.last;
    node->next = ring.first;
    ring.last->next = node;
    ring.first->previous = node;
    ring.last = node;
}

// The record is the object itself: it goes with the object.
tSharedNode *CVirtualMachine::newSharedNode(CScriptVariable *object) {
    tSharedNode *node = object->shareRecord();
    int32_t depth = callDepth;
    if (depth > deepestRing) deepestRing = depth;
    *node = {0, depth, depth, 0, nullptr, nullptr};
    trackedSinceCollection++;
    appendNode(zeroShareList[depth], node);
    return node;
}

bool CVirtualMachine::shareNode(tSharedNode *node) {
    // The caller reports the failure where it knows the script's line.
    if (node->shares >= MAX_SHARES) return false;
    if (node->shares++ == 0) {
        unlinkNode(zeroShareList[node->depth], node);
        node->depth = callDepth;
        if (callDepth > deepestRing) deepestRing = callDepth;
        appendNode(sharedList[callDepth], node);
    }
    return true;
}

void CVirtualMachine::unshareNode(tSharedNode *node) {
    if (tearingDown || node->shares == 0) return;
    if (--node->shares == 0) {
        unlinkNode(sharedList[node->depth], node);
        node->depth = callDepth < node->refDepth ? callDepth : node->refDepth;
        appendNode(zeroShareList[node->depth], node);
    }
}

void CVirtualMachine::releaseObject(CScriptVariable *object) {
    if (object != nullptr && object->sharedNode() != nullptr) unshareNode(object->sharedNode());
}

void CVirtualMachine::assignGlobalSlot(int index, const tStackElement &element) {
    if (index < 0 || !growStack(static_cast<size_t>(index) + 1 + VM_MAX_ARGS)) {
        CASTNode::writeNodeError(engine, -1, "Attempt to assign stack element over limit (%i)", index);
        return;
    }
    tStackElement *slot = &stack[index];
    CScriptVariable *object =
        (element.properties & STK_TYPE_OBJECT) ? static_cast<CScriptVariable *>(element.varRef) : nullptr;
    if (object != nullptr && object == slot->varRef && (slot->properties & STK_TYPE_OBJECT)) return;
    if (object != nullptr) {
        bool held = object->sharedNode() == nullptr ? object->initSharedPtr(true) : shareNode(object->sharedNode());
        if (!held) return;
    }
    releaseSlot(slot);
    *slot = element;
}

// Frames at `depth` hold the object without a share: it must not be
// destroyed by a deeper scope, and if nobody holds it, it is that depth's.
void CVirtualMachine::noteTemporary(CScriptVariable *object, int depth) {
    if (object == nullptr || object->sharedNode() == nullptr) return;
    tSharedNode *node = object->sharedNode();
    if (node->refDepth > depth) node->refDepth = depth;
    if (node->shares == 0 && node->depth > depth) {
        unlinkNode(zeroShareList[node->depth], node);
        node->depth = depth;
        appendNode(zeroShareList[depth], node);
    }
}

// Destroys the unheld objects of `depth`, except the one or two a frame
// hands to its caller. Destroying an object may release others into the
// same ring; they go too.
namespace {

// Calls visit(node) for the share record of every object `object` holds a
// share of: its member and attribute cells and a vector's elements, the
// cells its destruction releases.
template <typename Visit>
void forEachHeldRecord(CScriptVariable *object, Visit visit) {
    auto visitCell = [&visit](const tStackElement &cell) {
        if (!(cell.properties & STK_TYPE_OBJECT) || cell.varRef == nullptr) return;
        tSharedNode *node = static_cast<CScriptVariable *>(cell.varRef)->sharedNode();
        if (node != nullptr) visit(node);
    };
    for (const tSymbolValue &slot : object->variableSymbols) visitCell(slot.element);
    // A struct's function attributes hold the closures among them.
    for (const tFunctionSlot &slot : object->functionSymbols) visitCell(slot.element);
    if (object->idxScriptClass == IDX_CLASS_VECTOR)
        for (const tStackElement &element : static_cast<CVectorScriptVariable *>(object)->elements) visitCell(element);
}

}  // namespace

// Objects that hold one another in a cycle keep each other's shares above
// zero after the last variable outside lets go, so no release frees them.
// Between runs, when enough objects were made since the last pass, the held
// records are counted against the shares the held objects themselves hold
// (trial deletion): a record with shares left over is held from outside (a
// variable, a host's share) and so is everything it reaches; the rest are
// cycles of garbage, emptied and then destroyed as unheld objects.
void CVirtualMachine::collectCycles() {
    std::vector<tSharedNode *> held;
    for (int depth = 0; depth <= deepestRing; depth++) {
        const tSharedRing &ring = sharedList[depth];
        for (tSharedNode *node = ring.first; node != nullptr; node = node->next == ring.first ? nullptr : node->next)
            held.push_back(node);
    }
    for (tSharedNode *node : held) node->collectorCount = node->shares;
    for (tSharedNode *node : held)
        forEachHeldRecord(CScriptVariable::ofRecord(node), [](tSharedNode *record) {
            if (record->collectorCount > 0) record->collectorCount--;
        });
    std::vector<tSharedNode *> reached;
    for (tSharedNode *node : held)
        if (node->collectorCount > 0) reached.push_back(node);
    while (!reached.empty()) {
        tSharedNode *node = reached.back();
        reached.pop_back();
        forEachHeldRecord(CScriptVariable::ofRecord(node), [&reached](tSharedNode *record) {
            if (record->collectorCount != 0) return;
            record->collectorCount = 1;
            reached.push_back(record);
        });
    }
    std::vector<CScriptVariable *> garbage;
    for (tSharedNode *node : held)
        if (node->collectorCount == 0) garbage.push_back(CScriptVariable::ofRecord(node));
    // Emptied first, each garbage object lets go of the others' shares: all
    // of them end unheld at depth 0, with nothing left to reach.
    for (CScriptVariable *object : garbage) object->destroyContents(true);
    destroyUnheld(0, nullptr, nullptr);
    trackedSinceCollection = 0;
    const size_t survivors = held.size() - garbage.size();
    collectionThreshold = survivors > MIN_COLLECTION_THRESHOLD ? survivors : MIN_COLLECTION_THRESHOLD;
}

void CVirtualMachine::destroyUnheld(int depth, const CScriptVariable *keep, const CScriptVariable *keepToo) {
    tSharedRing &ring = zeroShareList[depth];
    tSharedRing kept = {nullptr, nullptr};
    while (ring.first != nullptr) {
        tSharedNode *node = ring.first;
        unlinkNode(ring, node);
        CScriptVariable *object = CScriptVariable::ofRecord(node);
        if (object == keep || object == keepToo) {
            appendNode(kept, node);
            continue;
        }
        CScriptVariable::destroy(object);
    }
    ring = kept;
}

// The rest of a frame's end (leaveFrame closed its scopes and released its
// locals): the arguments it assigned let go of their objects, and the unheld
// objects of its depth are destroyed except its result (and, for the
// outermost frame, the value its last statement left for the host).
void CVirtualMachine::endFrame(const tFrame &frame, bool ok, bool outermost) {
    for (int i = 0; i < frame.n_args; i++)
        if (frame.argumentShares & frame.argumentBit(frame.arguments + i)) releaseSlot(frame.arguments + i);

    // The host reads the outermost frame's last value after the run: a plain
    // value, so that it does not point into a container destroyed here.
    bool hostValue = ok && outermost && stkTop > lastOperandBase;
    if (hostValue) stkTop[-1] = valueOf(stkTop[-1]);
    if (zeroShareList[callDepth].first == nullptr) return;
    CScriptVariable *keep = nullptr, *keepToo = nullptr;
    if (ok && (returnValue.properties & STK_TYPE_OBJECT)) keep = static_cast<CScriptVariable *>(returnValue.varRef);
    if (hostValue && (stkTop[-1].properties & STK_TYPE_OBJECT))
        keepToo = static_cast<CScriptVariable *>(stkTop[-1].varRef);
    destroyUnheld(callDepth, keep, keepToo);
    noteTemporary(keep, callDepth - 1);
    noteTemporary(keepToo, callDepth - 1);
}

bool CVirtualMachine::shareHighArguments(tFrame &frame, int idxAstNode) {
    tStackElement *const first = frame.arguments + HIGH_ARGUMENTS;
    tStackElement *const end = frame.arguments + frame.n_args;
    for (tStackElement *argument = first; argument < end; argument++) {
        if (!(argument->properties & STK_TYPE_OBJECT) || argument->varRef == nullptr) continue;
        CScriptVariable *object = static_cast<CScriptVariable *>(argument->varRef);
        const bool shared = object->sharedNode() == nullptr ? object->initSharedPtr(true) : shareNode(object->sharedNode());
        if (shared) continue;
        for (tStackElement *taken = first; taken < argument; taken++)
            if ((taken->properties & STK_TYPE_OBJECT) && taken->varRef != nullptr) releaseSlot(taken);
        runningFrame = &frame - 1;
        callDepth--;
        return runtimeErrorAtNode(idxAstNode, "MAX SHARED VARIABLES (Max. %u)", MAX_SHARES);
    }
    frame.argumentShares = HIGH_ARGUMENTS_BIT;
    return true;
}

void CVirtualMachine::resetGlobals() {
    CScriptFunctionObject *main = CScriptFunctionObject::getScriptFunctionObject(engine, 0);
    size_t nGlobals = main != nullptr ? main->localVariables.size() : 0;
    // Saving a snapshot takes the script's globals out of the main function
    // while their slots keep their objects. With no script running, every
    // cell above the declared globals is such a slot or undefined.
    if (callDepth == 0) nGlobals = readyCells;
    for (size_t i = 0; i < nGlobals && i < readyCells; i++) releaseSlot(&stack[i]);
    // With the globals gone, an object still tracked is garbage (the last
    // results, reference cycles), unless a host function restores a
    // snapshot from inside a running script.
    if (callDepth == 0)
        destroyAllTracked();
    else
        destroyUnheld(0, nullptr, nullptr);
    lastOperandBase = stkTop = stack;
    hasLastValue = false;
}

// Every frame has already closed its scopes and released its objects on
// the way out; what is left is to make the machine idle again.
void CVirtualMachine::resetAfterError() {
    if (callDepth != 0) return;
    scopeTop = scopeStack;
    returnValue = STACK_ELEMENT_UNDEFINED;
}
