// Script-call helpers over the engine's virtual machine.
#include "engine/ScriptCall.h"

#include "CVorla.h"
#include "core/vm/CVirtualMachine.h"

void failScriptCall(const std::string &message) {
    CVorla::getInstance()->getVirtualMachine()->setNativeError(message.c_str());
}

bool scriptNumber(const tStackElement *value, const char *name, float *number) {
    switch (stackElementType(*value)) {
    case STK_TYPE_INTEGER: *number = static_cast<float>(stackElementInt(*value)); return true;
    case STK_TYPE_FLOAT: *number = stackElementFloat(*value); return true;
    default: failScriptCall(std::string(name) + " must be a number"); return false;
    }
}

bool scriptText(const tStackElement *value, std::string *text) {
    CVorla *vorla = CVorla::getInstance();
    std::optional<std::string> shown = vorla->valueText(*value);
    if (!shown) {
        // The error is written already: the call only has to fail with it.
        vorla->getVirtualMachine()->failNativeCall();
        return false;
    }
    *text = std::move(*shown);
    return true;
}
