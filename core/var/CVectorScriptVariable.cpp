// Vector objects: element storage and the script members "size", "add" and "pop".
#include "core/var/CVectorScriptVariable.h"

#include "core/CScriptClass.h"
#include "core/var/CStringScriptVariable.h"
#include "core/vm/CVirtualMachine.h"
#include "utils/CLog.h"

#include <string>

namespace {

// The current value of a cell, read from host memory for a native number or bool.
tStackElement plainValue(const tStackElement &value) {
    unsigned short type = stackElementType(value);
    if (!(value.properties & STK_FLAG_NATIVE) || value.varRef == nullptr) return {type, value.value, value.varRef};
    switch (type) {
    case STK_TYPE_INTEGER: return makeIntElement(*static_cast<int32_t *>(value.varRef));
    case STK_TYPE_FLOAT: return makeFloatElement(*static_cast<float *>(value.varRef));
    case STK_TYPE_BOOL: return makeBoolElement(*static_cast<bool *>(value.varRef));
    default: return {type, value.value, value.varRef};
    }
}

// Fills a new element the way an assignment fills a variable: text gets a
// string object of its own (a text cell only borrows its characters), an
// object one more share. False, with the error written, at the share limit.
bool holdInSlot(CVirtualMachine *vm, tStackElement *slot, const tStackElement &source) {
    tStackElement value = plainValue(source);
    unsigned short type = stackElementType(value);
    if (type & STK_TYPE_STRING) {
        CStringScriptVariable *text = new CStringScriptVariable(reinterpret_cast<const char *>(value.value));
        if (!text->initSharedPtr(true)) {
            delete text;
            return false;
        }
        *slot = {STK_TYPE_STRING_OBJECT, reinterpret_cast<intptr_t>(text->strValue.c_str()), text};
        return true;
    }
    if (type == STK_TYPE_OBJECT) {
        CScriptVariable *object = static_cast<CScriptVariable *>(value.varRef);
        if (object == nullptr) {
            *slot = {STK_TYPE_NULL, 0, nullptr};
            return true;
        }
        bool held = object->sharedNode == nullptr ? object->initSharedPtr(true)
                                                  : vm->shareNode(object->sharedNode);
        if (!held) return false;
        *slot = {STK_TYPE_OBJECT, 0, object};
        return true;
    }
    if (type == STK_TYPE_FUNCTION) {
        *slot = {STK_TYPE_FUNCTION, value.value, nullptr};
        return true;
    }
    *slot = {type, value.value, nullptr};
    return true;
}

}  // namespace

CVectorScriptVariable::CVectorScriptVariable() { initObject(CScriptClass::getScriptClass(IDX_CLASS_VECTOR), this); }

CVectorScriptVariable::~CVectorScriptVariable() { releaseElements(); }

void CVectorScriptVariable::destroyContents(bool deleteNativeObject) {
    CScriptVariable::destroyContents(deleteNativeObject);
    releaseElements();
}

void CVectorScriptVariable::releaseElements() {
    for (tStackElement &element : elements) releaseElement(&element);
    elements.clear();
}

int CVectorScriptVariable::size() { return static_cast<int>(elements.size()); }

tStackElement *CVectorScriptVariable::newSlot() {
    elements.push_back(STACK_ELEMENT_UNDEFINED);
    return &elements.back();
}

void CVectorScriptVariable::add(tStackElement *value) {
    CVirtualMachine *vm = virtualMachine();
    if (vm == nullptr) return;
    if (!holdInSlot(vm, newSlot(), *value)) {
        elements.pop_back();
        // The element would be the value's share beyond the limit; the call
        // fails at the script's line with the share pool's message.
        vm->setNativeError(("MAX SHARED VARIABLES (Max. " + std::to_string(CVirtualMachine::MAX_SHARES) + ")").c_str());
    }
}

void CVectorScriptVariable::pop() {
    CVirtualMachine *vm = virtualMachine();
    if (vm == nullptr) return;
    tStackElement *result = vm->getReturnValue();
    if (elements.empty()) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, false, "pop(): error stack already empty");
        *result = STACK_ELEMENT_UNDEFINED;
        return;
    }
    tStackElement last = elements.back();
    if ((last.properties & STK_TYPE_OBJECT) && last.varRef != nullptr &&
        !static_cast<CScriptVariable *>(last.varRef)->unrefSharedPtr())
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, false, "pop(): error doing unref var");
    elements.pop_back();
    *result = last;
}
