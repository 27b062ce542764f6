// Instructions that make, address and take apart script objects: member
// and function loads, vector indexing, vector and struct literals, NEW,
// DELETE_OP and the steps of for-in.
#include <cstring>

#include "core/model/CASTNode.h"
#include "core/model/CScriptClass.h"
#include "core/model/CScriptFunctionObject.h"
#include "core/var/CScriptVariable.h"
#include "core/var/CStringScriptVariable.h"
#include "core/var/CStructScriptVariable.h"
#include "core/var/CVectorScriptVariable.h"
#include "core/vm/CInstruction.h"
#include "core/vm/CVirtualMachine.h"
#include "utils/CLog.h"

namespace {

// The text of the tree node of instruction `index` of a statement: the
// expression that produced an object, for messages.
std::string instructionText(const CEngine *engine, const tInstruction *statement, int index) {
    // Without a statement or with a negative index there is no expression to name, and node -1 is
    // asked for instead.
    if (statement == nullptr || index < 0) return CASTNode::getAstNodeName(engine, -1);
    return CASTNode::getAstNodeName(engine, statement[index].idxAstNode);
}

// Finds a member by name, trying first the position where this tree node last found it. Returns
// null when the object has no such member.
tSymbolValue *findMemberSlot(CScriptVariable *object, CASTNode *node) {
    tSlotArray<tSymbolValue> &slots = object->variableSymbols;
    size_t hint = static_cast<size_t>(node->memberSlotHint);
    // The hint may come from an object with another layout, so the name at that position is
    // compared before it is used. A stale hint costs a search, never a wrong slot, and a negative
    // one turns into a huge size_t that fails the range test.
    if (hint < slots.size() && object->variableName(hint) == node->symbol_value) return &slots[hint];
    int position = object->variablePosition(node->symbol_value);
    if (position < 0) return nullptr;
    node->memberSlotHint = position;
    return &slots[position];
}

// Whether a struct's function of that name is a built-in member (size,
// keys, has, remove), which a function attribute takes the place of: calls
// look at the latest function first.
bool shadowsBuiltin(CScriptVariable *object, const std::string &name) {
    // The first function of that name decides: if it is not native, the answer is false even if a
    // later one is.
    for (size_t i = 0; i < object->functionSymbols.size(); i++) {
        if (object->functionName(i) != name) continue;
        const auto *function = reinterpret_cast<const CScriptFunctionObject *>(object->functionSymbols[i].element.value);
        return function != nullptr && (function->symbol.properties & SYMBOL_PROPERTY_NATIVE);
    }
    return false;
}

}  // namespace

// Pushes a member of `this`, found by index, or of the object on top of the stack, which is popped
// and searched by name. A false result means the load failed, and the caller must not go on with
// sp.
bool CVirtualMachine::loadMemberVariable(const tInstruction *ins, tStackElement *&sp, CScriptVariable *thisObject,
                                         const tInstruction *statement) {
    unsigned short scope = ins->properties & INS_PROPERTY_SCOPE_MASK;
    tSymbolValue *slot = nullptr;
    if (scope == INS_PROPERTY_THIS_SCOPE) {
        if (thisObject != nullptr) slot = thisObject->getVariableSymbolByIndex(ins->indexOp2);
        if (slot == nullptr)
            return runtimeError(ins, "cannot find symbol this.%s",
                                CASTNode::getAstNodeName(engine, ins->idxAstNode).c_str());
        return loadSlot(ins, &slot->element, sp);
    }
    if (scope != INS_PROPERTY_ACCESS_SCOPE) return runtimeError(ins, "runtime error. Try to restart");
    CScriptVariable *object = objectOf(*--sp);
    if (object == nullptr) return runtimeError(ins, "var is not scriptvariable");
    // The reference pushed below points into the object: it must outlive the statement.
    noteTemporary(object);
    CASTNode *node = astNode(ins->idxAstNode);
    if (node != nullptr) slot = findMemberSlot(object, node);
    // Struct members are handled apart from those of other classes, since a struct can gain
    // members while it runs and its slots are pushed together with their position.
    if (object->idxScriptClass == IDX_CLASS_STRUCT && node != nullptr) {
        // Only a store creates a member: `s.x = 1` adds x to a struct without it, while reading a
        // missing `s.x` falls through to the error below. structGet differs here, giving undefined
        // for a missing key.
        if (slot == nullptr && (ins->properties & INS_PROPERTY_STORE_TARGET)) {
            if (object->addVariableSymbol(node->symbol_value, ins->idxAstNode) == nullptr) return false;
            if (engine->overMemoryLimit()) return outOfMemory(ins);
            // A new member is appended, so its slot is the last one.
            slot = &object->variableSymbols[object->variableSymbols.size() - 1];
        }
        if (slot != nullptr) {
            const int position = static_cast<int>(slot - object->variableSymbols.data());
            return pushContainerSlot(ins, sp, object, position, &slot->element);
        }
    }
    if (slot == nullptr)
        return runtimeError(ins, "Variable %s as type %s has not symbol %s",
                            instructionText(engine, statement, ins->indexOp2).c_str(),
                            object->scriptClass != nullptr ? object->scriptClass->symbol.name.c_str() : "",
                            CASTNode::getAstNodeName(engine, ins->idxAstNode).c_str());
    return loadSlot(ins, &slot->element, sp);
}

// Pushes a function cell for a later call. An index of -1 means the function is not resolved yet,
// and -2 (in the global, local and access scopes) gives a cell flagged as not callable. In the
// global and local scopes other indexes select from the owner's localFunctions.
bool CVirtualMachine::loadFunction(const tInstruction *ins, tStackElement *&sp, const tFrame &frame) {
    unsigned short scope = ins->properties & INS_PROPERTY_SCOPE_MASK;
    unsigned short properties = STK_TYPE_FUNCTION;
    if (ins->properties & INS_PROPERTY_CONSTRUCT) properties |= STK_FLAG_CONSTRUCTOR;
    int index = ins->indexOp2;
    // An unresolved cell carries the address of this instruction in place of a function, so its
    // value must not be read as a CScriptFunctionObject without testing the flag.
    const tStackElement unresolved = {static_cast<unsigned short>(properties | STK_FLAG_UNRESOLVED),
                                      reinterpret_cast<intptr_t>(ins), nullptr};
    const tStackElement noCall = {static_cast<unsigned short>(properties | STK_FLAG_NO_CALL), 0, nullptr};

    switch (scope) {
    case INS_PROPERTY_LOCAL_SCOPE:
    case 0: {
        // Scope 0 indexes the functions of the main function, local scope those of the function
        // the frame is running.
        const tFunctionInfo *owner = scope == 0 ? static_cast<tFunctionInfo *>(mainFunction) : frame.function;
        if (index == -1)
            *sp++ = unresolved;
        else if (index == -2)
            *sp++ = noCall;
        else if (index < 0 || index >= static_cast<int>(owner->localFunctions.size()))
            return runtimeError(ins, "cannot find symbol global \"%s\"",
                                CASTNode::getAstNodeName(engine, ins->idxAstNode).c_str());
        else
            *sp++ = {properties,
                     reinterpret_cast<intptr_t>(
                         CScriptFunctionObject::getScriptFunctionObject(engine, owner->localFunctions[index])),
                     nullptr};
        return true;
    }
    case INS_PROPERTY_THIS_SCOPE:
    case INS_PROPERTY_SUPER_SCOPE: {
        if (index == -1) {
            *sp++ = unresolved;
            return true;
        }
        // `this` and `super` share this lookup by index; the scope only changes the message.
        tFunctionSlot *slot = frame.thisObject != nullptr ? frame.thisObject->getFunctionSymbolByIndex(index) : nullptr;
        if (slot == nullptr)
            return runtimeError(ins,
                                scope == INS_PROPERTY_THIS_SCOPE ? "cannot find function \"this.%s\""
                                                                 : "cannot find function \"super.%s\"",
                                CASTNode::getAstNodeName(engine, ins->idxAstNode).c_str());
        *sp++ = {properties, slot->element.value, nullptr};
        return true;
    }
    case INS_PROPERTY_ACCESS_SCOPE: {
        // A constructor load looks at the object NEW made and leaves it in place.
        tStackElement *objectCell = sp - 1;
        // An ordinary load replaces the object with the function cell, whereas a constructor load
        // puts the function above it. objectCell may now point at a popped cell, so it is read
        // only before the pushes below.
        if (!(ins->properties & INS_PROPERTY_CONSTRUCT)) sp--;
        CScriptVariable *object = objectOf(*objectCell);
        // A text that no variable holds gets a string object for the call.
        if (object == nullptr && stackElementType(valueOf(*objectCell)) == STK_TYPE_STRING) {
            // The temporary string object goes into the pushed cell's varRef as the receiver, just
            // as an object held by a variable would.
            object = new (engine) CStringScriptVariable(engine, textOf(*objectCell));
            newSharedNode(object);
        }
        // The message takes the object's name from the instruction just before this one.
        if (object == nullptr)
            return runtimeError(ins, "Cannot access symbol \"%s\" (type of %s is %s)",
                                CASTNode::getAstNodeName(engine, ins->idxAstNode).c_str(),
                                CASTNode::getAstNodeName(engine, ins[-1].idxAstNode).c_str(), typeName(*objectCell));
        noteTemporary(object);
        // The index stands for a cached position, which holds only for a matching class. Structs
        // are excluded, and the position is checked against this object's slots. In the remaining
        // cases the cell goes out unresolved, with the object in varRef for the call to search.
        int slot = memberCachePosition(index, object->idxScriptClass);
        if (index == -2) {
            *sp++ = noCall;
        } else if (slot >= 0 && object->idxScriptClass != IDX_CLASS_STRUCT &&
                   slot < static_cast<int>(object->functionSymbols.size())) {
            *sp++ = {properties, object->functionSymbols[slot].element.value, object};
        } else {
            *sp++ = {unresolved.properties, unresolved.value, object};
        }
        return true;
    }
    default: return runtimeError(ins, "runtime error. Try to restart");
    }
}

// Handles `v[i]` for vectors and hands structs over to structGet. The index lies on top with the
// container beneath it.
bool CVirtualMachine::vectorGet(const tInstruction *ins, tStackElement *&sp, const tInstruction *statement) {
    tStackElement *indexCell = sp - 1, *vectorCell = sp - 2;
    // Both operands are popped at once but still read through their pointers. That works only as
    // long as nothing is pushed before the last read.
    sp -= 2;
    CScriptVariable *object = objectOf(*vectorCell);
    if (object != nullptr && object->idxScriptClass == IDX_CLASS_STRUCT) return structGet(ins, sp, object, *indexCell);
    if (object == nullptr || object->idxScriptClass != IDX_CLASS_VECTOR)
        return runtimeError(ins, "Variable \"%s\" is not type vector",
                            instructionText(engine, statement, ins->indexOp1).c_str());
    if (!(indexCell->properties & STK_TYPE_INTEGER)) return runtimeError(ins, "Expected vector-index as integer");
    int index = stackElementInt(valueOf(*indexCell));
    CVectorScriptVariable *vector = static_cast<CVectorScriptVariable *>(object);
    if (index < 0) return runtimeError(ins, "Negative index vector (%i)!", index);
    // Valid indexes run from 0 to size - 1: a vector of 3 accepts 0 to 2, and 3 is an error even
    // for a store. Indexing does not grow a vector.
    if (index >= vector->size()) return runtimeError(ins, "Index vector out of bounds (%i)!", index);
    noteTemporary(object);
    return pushContainerSlot(ins, sp, vector, index, &vector->elements[index]);
}

// Pushes a slot of a struct or vector as a reference that also records its container and position.
// Both the direct path and the one through loadSlot must leave that record.
bool CVirtualMachine::pushContainerSlot(const tInstruction *ins, tStackElement *&sp, CScriptVariable *container,
                                        int index, tStackElement *element) {
    // A plain read pushes the reference straight away (as loadSlot would).
    if (!(ins->properties & INS_PROPERTY_PRE_POST_MASK) && !(element->properties & STK_FLAG_NATIVE)) {
        pushElementReference(sp, container, index, element);
        return true;
    }
    // loadSlot moves sp, so the cell it is about to fill is remembered first.
    tStackElement *pushed = sp;
    if (!loadSlot(ins, element, sp)) return false;
    // loadSlot may push a plain value instead of a reference, and such a cell has no container to
    // record.
    if (pushed->properties & STK_FLAG_VAR_REF) {
        pushed->properties |= STK_FLAG_ELEMENT_REF;
        // elementReferences runs parallel to the stack: the cell at stack[12] has its container
        // and position in elementReferences[12].
        elementReferences[pushed - stack] = {container, index};
    }
    return true;
}

// An integer key stands for its decimal text.
bool CVirtualMachine::structGet(const tInstruction *ins, tStackElement *&sp, CScriptVariable *object,
                                const tStackElement &keyCell) {
    // The key is copied out before anything is pushed, because keyCell may be a cell vectorGet has
    // already popped.
    std::string key;
    if (!CStructScriptVariable::keyText(valueOf(keyCell), key))
        return runtimeError(ins, "A struct key is a string or an integer, not %s", typeName(keyCell));
    int position = object->variablePosition(key);
    if (position < 0) {
        // Reading an absent key gives undefined and leaves the struct as it was; only a store
        // target adds the key.
        if (!(ins->properties & INS_PROPERTY_STORE_TARGET)) {
            *sp++ = STACK_ELEMENT_UNDEFINED;
            return true;
        }
        if (object->addVariableSymbol(key, ins->idxAstNode) == nullptr) return false;
        if (engine->overMemoryLimit()) return outOfMemory(ins);
        position = static_cast<int>(object->variableSymbols.size()) - 1;
    }
    // The reference pushed next points into the struct, so the struct is kept for the statement.
    // The undefined result above needs no such care.
    noteTemporary(object);
    return pushContainerSlot(ins, sp, object, position, &object->variableSymbols[position].element);
}

// Appends the top value to the vector literal being built. Only the value is popped, so the vector
// stays on top for the next element: `[1, 2]` runs this twice on the same vector cell.
bool CVirtualMachine::vectorPush(const tInstruction *ins, tStackElement *&sp) {
    tStackElement value = valueOf(*--sp);
    const tStackElement &vectorCell = sp[-1];
    CScriptVariable *object = static_cast<CScriptVariable *>(vectorCell.varRef);
    // The vector must lie on the stack as the object itself; a reference to a variable that holds
    // a vector is refused.
    if (stackElementType(vectorCell) != STK_TYPE_OBJECT || (vectorCell.properties & STK_FLAG_VAR_REF) ||
        object == nullptr || object->idxScriptClass != IDX_CLASS_VECTOR)
        return runtimeError(ins, "Expected vector object");
    bool holdsShare = true;
    if (!assignSlot(ins, static_cast<CVectorScriptVariable *>(object)->newSlot(), value, holdsShare)) return false;
    // The limit is checked after the append, so the element is already in the vector when the
    // error is raised.
    return !engine->overMemoryLimit() || outOfMemory(ins);
}

// Adds one attribute to a struct literal. From the top down the stack holds name, value and
// struct; the first two are popped and the struct stays for the next attribute.
bool CVirtualMachine::pushAttribute(const tInstruction *ins, tStackElement *&sp) {
    const tStackElement &nameCell = sp[-1];
    // The value is taken out of its cell here, while nameCell and structCell remain references
    // into the stack. Nothing may be pushed before they are read.
    tStackElement value = valueOf(sp[-2]);
    const tStackElement &structCell = sp[-3];
    sp -= 2;
    if (!(structCell.properties & STK_TYPE_OBJECT)) return runtimeError(ins, "Expected scriptvar");
    CScriptVariable *object = objectOf(structCell);
    if (object == nullptr || object->idxScriptClass != IDX_CLASS_STRUCT)
        return runtimeError(ins, "Expected struct object");
    if (!(nameCell.properties & STK_TYPE_STRING)) return runtimeError(ins, "internal error (operator2 is not string)");
    std::string name = textOf(nameCell);
    tStackElement *slot = nullptr;
    // Functions go into the struct's function slots and other values into its variable slots,
    // which is why for-in, walking the variable slots, does not visit function attributes.
    if (value.properties & STK_TYPE_FUNCTION) {
        tFunctionSlot *added = object->addFunctionSymbol(
            name, ins->idxAstNode, reinterpret_cast<CScriptFunctionObject *>(value.value), shadowsBuiltin(object, name));
        if (added != nullptr) slot = &added->element;
    } else if (tSymbolValue *added = object->addVariableSymbol(name, ins->idxAstNode)) {
        slot = &added->element;
    }
    if (slot == nullptr) return false;
    // A closure attribute holds a share of its closure, as a value's slot does.
    bool holdsShare = true;
    return assignSlot(ins, slot, value, holdsShare);
}

// Makes the object for a vector literal, a struct literal or NEW and leaves it on the stack. Stack
// room and the memory limit are checked first, so a refusal creates nothing.
bool CVirtualMachine::newObject(const tInstruction *ins, tStackElement *&sp) {
    if (!stackRoom(sp, 0)) return runtimeError(ins, "Error MAXIMUM stack size reached");
    if (engine->overMemoryLimit()) return outOfMemory(ins);
    CScriptVariable *object;
    if (ins->operatorType == DECL_VEC) {
        object = new (engine) CVectorScriptVariable(engine);
    } else if (ins->operatorType == DECL_STRUCT) {
        object = new (engine) CStructScriptVariable(engine);
    } else {
        // For NEW, indexOp2 is the class index. A class that cannot be instantiated gives null,
        // and classAt is then asked only for the name in the message.
        object = CScriptVariable::instanceScriptVariableByIdx(engine, ins->indexOp2);
        if (object == nullptr) {
            CScriptClass *ofClass = classAt(ins->indexOp2);
            return runtimeError(ins, "Cannot create an object of class \"%s\"",
                                ofClass != nullptr ? ofClass->symbol.name.c_str() : "");
        }
    }
    // A new object is filed in this machine's pool, without a share yet.
    newSharedNode(object);
    *sp++ = {STK_TYPE_OBJECT, 0, object};
    return true;
}

// Pops the operand and empties the object it refers to. There is no result to test: an operand
// that is not an object logs a warning, and the script goes on.
void CVirtualMachine::deleteObject(tStackElement *&sp) {
    tStackElement *cell = --sp;
    if (!(cell->properties & STK_TYPE_OBJECT)) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_WARNING, "Delete: expected scriptvar var! (internal error)");
        return;
    }
    bool isVariable = (cell->properties & STK_FLAG_VAR_REF) && cell->varRef != nullptr;
    // For a variable the work is done on its own slot, so that the variable and not just the stack
    // cell ends up without the object.
    tStackElement *slot = isVariable ? referencedSlot(*cell) : cell;
    // The slot is tested afresh, since the cell's flags do not prove that the slot still holds an
    // object.
    if (slot == nullptr || !(slot->properties & STK_TYPE_OBJECT) || slot->varRef == nullptr) return;
    CScriptVariable *object = static_cast<CScriptVariable *>(slot->varRef);
    int idxClass = object->idxScriptClass;
    // Among the built-in classes only vectors and structs can be deleted; objects of the others
    // are left as they are.
    if (idxClass != IDX_CLASS_VECTOR && idxClass != IDX_CLASS_STRUCT && idxClass < MAX_BUILTIN_CLASSES) return;
    // The contents go before the variable lets go of the object, because that release may drop its
    // last share. Other holders keep pointing at the emptied object.
    object->destroyContents(true);
    if (isVariable) releaseVariable(slot);
}

// A variable lets go of its content; an argument cell holds a share only
// once the callee assigned it.
void CVirtualMachine::releaseVariable(tStackElement *slot) {
    tFrame &running = *runningFrame;
    // A zero bit means the slot is no argument of the running frame, and it is released like any
    // other variable.
    if (const uint64_t bit = running.argumentBit(slot)) {
        // Without the share bit the cell only borrows the caller's value. Releasing it would drop
        // a share this frame does not own, so the cell is just overwritten.
        if (!(running.argumentShares & bit)) {
            *slot = STACK_ELEMENT_UNDEFINED;
            return;
        }
        // The share is given back below, so its bit is cleared to avoid a second release.
        // HIGH_ARGUMENTS_BIT is the exception and stays set.
        if (bit != HIGH_ARGUMENTS_BIT) running.argumentShares &= ~bit;
    }
    releaseSlot(slot);
}

// The container is the loop's hidden copy, so it only changes through what
// the body does to it: each step reads its size anew, and an item asked for
// past the end (which IN_HAS has just ruled out) is undefined.
bool CVirtualMachine::forInInstruction(const tInstruction *ins, tStackElement *&sp) {
    // Container and position are copied out before the pop, since the result is pushed over the
    // container's cell.
    const tStackElement container = valueOf(sp[-2]);
    const int32_t position = stackElementInt(valueOf(sp[-1]));
    sp -= 2;
    const unsigned short type = stackElementType(container);
    CScriptVariable *object = (type & STK_TYPE_OBJECT) ? static_cast<CScriptVariable *>(container.varRef) : nullptr;
    const bool isText = (type & STK_TYPE_STRING) != 0;
    const bool isVector = !isText && object != nullptr && object->idxScriptClass == IDX_CLASS_VECTOR;
    size_t size;
    if (isText) {
        // A string object knows its length; a plain text is measured up to its terminating zero.
        size = type == STK_TYPE_STRING_OBJECT && object != nullptr ? static_cast<CStringScriptVariable *>(object)->strValue.size()
                                                                   : strlen(textOf(container));
    } else if (isVector) {
        size = static_cast<CVectorScriptVariable *>(object)->elements.size();
    } else if (object != nullptr && object->idxScriptClass == IDX_CLASS_STRUCT) {
        size = object->variableSymbols.size();
    } else {
        return runtimeError(ins, "Cannot iterate over a value of type %s",
                            type == STK_TYPE_NULL ? "null" : stackElementTypeName(container));
    }
    // The sign is tested before the cast, which would turn a negative position into a huge one.
    // With size 3, positions 0 to 2 are in range, and at 3 IN_HAS pushes false.
    const bool inRange = position >= 0 && static_cast<size_t>(position) < size;
    if (ins->operatorType == IN_HAS || !inRange) {
        *sp++ = ins->operatorType == IN_HAS ? makeBoolElement(inRange) : STACK_ELEMENT_UNDEFINED;
        return true;
    }
    // Texts are walked byte by byte: position 1 of "abc" gives "b".
    if (isText) return pushText(ins, sp, textOf(container) + position, 1);
    if (isVector) {
        *sp++ = valueOf(static_cast<CVectorScriptVariable *>(object)->elements[position]);
        return true;
    }
    // A struct yields its keys, whereas a vector yields its values.
    const std::string &key = object->variableName(position);
    return pushText(ins, sp, key.c_str(), key.size());
}

// Copies the text into the next string slot and pushes a cell that points at the copy, so the
// caller's buffer need not live on. The cell is good only as long as that slot is not reused.
bool CVirtualMachine::pushText(const tInstruction *ins, tStackElement *&sp, const char *text, size_t length) {
    if (stkStringTop >= stkStringLimit && !growStringStack()) return runtimeError(ins, "Error stkString out-stack");
    std::string &slot = *stkStringTop++;
    // The text is assigned before its address is taken, as assign may move the string's buffer.
    slot.assign(text, length);
    *sp++ = {STK_TYPE_STRING, reinterpret_cast<intptr_t>(slot.c_str()), nullptr};
    return true;
}
