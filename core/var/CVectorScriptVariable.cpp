// Vector objects: element storage and the script members "size", "add" and "pop".
#include "core/var/CVectorScriptVariable.h"

#include "core/CScriptClass.h"
#include "core/vm/CVirtualMachine.h"
#include "utils/CLog.h"

#include <string>

int CVectorScriptVariable::idxAddFunction = -1;
int CVectorScriptVariable::idxSizeFunction = -1;

CVectorScriptVariable::CVectorScriptVariable() { initObject(CScriptClass::getScriptClass(IDX_CLASS_VECTOR), this); }

CVectorScriptVariable::~CVectorScriptVariable() { releaseElements(); }

void CVectorScriptVariable::destroyContents(bool deleteNativeObject) {
    CScriptVariable::destroyContents(deleteNativeObject);
    releaseElements();
}

void CVectorScriptVariable::releaseElements() {
    // Only objects have anything to give back; the cells go with clear().
    for (tStackElement &element : elements)
        if (element.properties & STK_TYPE_OBJECT) releaseElement(&element);
    elements.clear();
}

tStackElement *CVectorScriptVariable::newSlot() {
    elements.push_back(STACK_ELEMENT_UNDEFINED);
    return &elements.back();
}

void CVectorScriptVariable::add(tStackElement *value) {
    // A number or bool is stored as it is: nothing to share or copy.
    if (isPlainValue(*value)) {
        elements.push_back({stackElementType(*value), value->value, nullptr});
        return;
    }
    CVirtualMachine *vm = virtualMachine();
    if (vm == nullptr) return;
    // Stored as an assignment stores: text gets a string object of its own
    // (a text cell only borrows its characters), an object one more share.
    if (!vm->assignToSlot(newSlot(), *value)) {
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
