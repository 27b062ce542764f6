// The text of every value (valueText, the one definition of it), the `+` of
// a text with a value that has no text on the operator's fast path, and the
// text results of host functions.
#include <cstdio>
#include <unordered_set>

#include "core/model/CScope.h"
#include "core/model/CScriptClass.h"
#include "core/model/CScriptFunctionObject.h"
#include "core/var/CScriptVariable.h"
#include "core/var/CVectorScriptVariable.h"
#include "core/vm/CInstruction.h"
#include "core/vm/CVirtualMachine.h"

namespace {

// The member a script class defines to give its objects' text.
const char *const TO_STRING_MEMBER = "toString";

bool isContainer(const tStackElement &value) {
    if (stackElementType(value) != STK_TYPE_OBJECT || value.varRef == nullptr) return false;
    const int idxClass = static_cast<const CScriptVariable *>(value.varRef)->idxScriptClass;
    return idxClass == IDX_CLASS_VECTOR || idxClass == IDX_CLASS_STRUCT;
}

// A text in double quotes with JSON's escapes.
void appendQuoted(std::string &text, const char *s) {
    static const char HEX[] = "0123456789abcdef";
    text += '"';
    for (; *s != '\0'; s++) {
        const unsigned char c = static_cast<unsigned char>(*s);
        switch (c) {
        case '"': text += "\\\""; break;
        case '\\': text += "\\\\"; break;
        case '\b': text += "\\b"; break;
        case '\f': text += "\\f"; break;
        case '\n': text += "\\n"; break;
        case '\r': text += "\\r"; break;
        case '\t': text += "\\t"; break;
        default:
            if (c < 0x20) {
                text += "\\u00";
                text += HEX[c >> 4];
                text += HEX[c & 0xF];
            } else {
                text += static_cast<char>(c);
            }
            break;
        }
    }
    text += '"';
}

void appendFunctionName(std::string &text, const tStackElement &value) {
    const CScriptFunctionObject *function = reinterpret_cast<const CScriptFunctionObject *>(value.value);
    text += "<function";
    if (function != nullptr && !CScope::isAnonymousFunctionName(function->symbol.name)) {
        text += ' ';
        text += function->symbol.name;
    }
    text += '>';
}

// The script class's own toString() (the last declared, so a derived
// class's over its base's); null for classes without one, the built-in
// objects and host classes.
CScriptFunctionObject *classToString(const CScriptVariable *object) {
    if (object->scriptClass == nullptr || object->idxScriptClass == IDX_CLASS_VECTOR ||
        object->idxScriptClass == IDX_CLASS_STRUCT)
        return nullptr;
    for (size_t i = object->functionSymbols.size(); i-- > 0;) {
        if (object->functionName(i) != TO_STRING_MEMBER) continue;
        CScriptFunctionObject *function =
            reinterpret_cast<CScriptFunctionObject *>(object->functionSymbols[i].element.value);
        if (function != nullptr && !(function->symbol.properties & SYMBOL_PROPERTY_NATIVE) && function->args.empty())
            return function;
    }
    return nullptr;
}

// A vector or struct whose text is being written, and where its writing is.
struct tOpenContainer {
    CScriptVariable *container;
    size_t next;
};

}  // namespace

bool CVirtualMachine::valueText(const tStackElement &value, std::string &text) {
    // Inside a run the caller is a host function the script called: its
    // cells end at stkTop, and its call is the script's line.
    return writeValueText(value, text, stkTop, callDepth != 0 ? hostCallNode : -1);
}

tStackElement *CVirtualMachine::textResult(const std::string &text) {
    const int node = callDepth != 0 ? hostCallNode : -1;
    if (!textWithinLimits(text, node)) {
        failNativeCall();
        return nullptr;
    }
    if (stkStringTop >= stkStringLimit && !growStringStack()) {
        setNativeError("Error stkString out-stack");
        return nullptr;
    }
    std::string &slot = *stkStringTop++;
    slot = text;
    hostTextResult = {STK_TYPE_STRING, reinterpret_cast<intptr_t>(slot.c_str()), nullptr};
    return &hostTextResult;
}

bool CVirtualMachine::textWithinLimits(const std::string &text, int idxAstNode) {
    if (text.size() > maxStringLength)
        return runtimeErrorAtNode(idxAstNode, "Max string length reached (%zu)", maxStringLength);
    if (engine->overMemoryLimit(text.size())) {
        runtimeErrorAtNode(idxAstNode, "Out of memory (limit %zu bytes)", engine->memoryLimit);
        return false;
    }
    return true;
}

bool CVirtualMachine::concatenateValue(const tInstruction *ins, tStackElement *&sp) {
    tStackElement *right = sp - 1, *left = sp - 2;
    // The object whose `_add` `+` has run until now (op1's, else op2's),
    // passing over a text variable, whose string object has none. A host
    // class's `_add` runs only where it takes these operands: a host
    // Point's `_add(Point, Point)` leaves "p: " + p its text.
    const tStackElement operands[2] = {valueOf(*left), valueOf(*right)};
    for (const tStackElement *operand : {left, right}) {
        CScriptVariable *object = objectOf(*operand);
        if (object == nullptr || object->scriptClass == nullptr) continue;
        for (int idxFunction : object->scriptClass->metamethodFunctions[METAMETHOD_ADD]) {
            CScriptFunctionObject *function = CScriptFunctionObject::getScriptFunctionObject(engine, idxFunction);
            if (function != nullptr && (!(function->symbol.properties & SYMBOL_PROPERTY_NATIVE) ||
                                        nativeArgumentsMatch(function, operands, 2)))
                return binaryMetamethod(ins, sp, object);
        }
    }
    const bool leftIsText = (left->properties & STK_TYPE_STRING) != 0;
    std::string other;
    if (!writeValueText(leftIsText ? *right : *left, other, sp, ins->idxAstNode)) return false;
    // The text operand is read only now: a toString() that ran may have
    // assigned the variable it is.
    return leftIsText ? concatenate(ins, sp, textOf(*left), other.c_str())
                      : concatenate(ins, sp, other.c_str(), textOf(*right));
}

// Containers are written without recursion, from a list of the open ones:
// a vector nested a million deep takes no native stack. Each open container
// holds a share, so that a toString() run meanwhile cannot free it.
bool CVirtualMachine::writeValueText(const tStackElement &root, std::string &text, tStackElement *top,
                                     int idxAstNode) {
    const tStackElement rootValue = valueOf(root);
    if (!isContainer(rootValue)) return writeLeafText(rootValue, text, false, top, idxAstNode);

    std::vector<tOpenContainer> open;
    std::unordered_set<const CScriptVariable *> opened;
    auto enter = [&](CScriptVariable *container) {
        if (opened.count(container) != 0) {
            text += "...";
            return true;
        }
        if (container->sharedNode() != nullptr && !shareNode(container->sharedNode()))
            return runtimeErrorAtNode(idxAstNode, "MAX SHARED VARIABLES (Max. %u)", MAX_SHARES);
        opened.insert(container);
        open.push_back({container, 0});
        text += container->idxScriptClass == IDX_CLASS_VECTOR ? '[' : '{';
        return true;
    };
    auto leave = [&]() {
        CScriptVariable *container = open.back().container;
        open.pop_back();
        opened.erase(container);
        if (container->sharedNode() != nullptr) unshareNode(container->sharedNode());
    };

    bool ok = enter(static_cast<CScriptVariable *>(rootValue.varRef));
    while (ok && !open.empty()) {
        CScriptVariable *container = open.back().container;
        const bool vector = container->idxScriptClass == IDX_CLASS_VECTOR;
        // The sizes are read at each step: a toString() may change them.
        const size_t count = vector ? static_cast<CVectorScriptVariable *>(container)->elements.size()
                                    : container->variableSymbols.size();
        const size_t index = open.back().next++;
        if (index >= count) {
            text += vector ? ']' : '}';
            leave();
            continue;
        }
        if (index > 0) text += ", ";
        tStackElement element;
        if (vector) {
            element = static_cast<CVectorScriptVariable *>(container)->elements[index];
        } else {
            text += container->variableName(index);
            text += ": ";
            element = container->variableSymbols[index].element;
        }
        element = valueOf(element);
        ok = isContainer(element) ? enter(static_cast<CScriptVariable *>(element.varRef))
                                  : writeLeafText(element, text, true, top, idxAstNode);
        ok = ok && textWithinLimits(text, idxAstNode);
    }
    while (!open.empty()) leave();
    return ok;
}

bool CVirtualMachine::writeLeafText(const tStackElement &value, std::string &text, bool quoted, tStackElement *top,
                                    int idxAstNode) {
    char number[64];
    switch (stackElementType(value)) {
    case STK_TYPE_UNDEFINED: text += "undefined"; return true;
    case STK_TYPE_NULL: text += "null"; return true;
    case STK_TYPE_INTEGER: snprintf(number, sizeof number, "%i", stackElementInt(value)); break;
    case STK_TYPE_FLOAT: snprintf(number, sizeof number, "%f", static_cast<double>(stackElementFloat(value))); break;
    case STK_TYPE_BOOL: text += stackElementBool(value) ? "true" : "false"; return true;
    case STK_TYPE_STRING:
    case STK_TYPE_STRING_OBJECT: {
        const char *s = textOf(value);
        if (quoted)
            appendQuoted(text, s);
        else
            text += s;
        return true;
    }
    case STK_TYPE_FUNCTION:
    case STK_TYPE_CLOSURE: appendFunctionName(text, value); return true;
    case STK_TYPE_OBJECT:
        if (value.varRef != nullptr)
            return writeObjectText(static_cast<CScriptVariable *>(value.varRef), text, top, idxAstNode);
        text += "null";
        return true;
    default: text += "undefined"; return true;
    }
    text += number;
    return true;
}

bool CVirtualMachine::writeObjectText(CScriptVariable *object, std::string &text, tStackElement *top,
                                      int idxAstNode) {
    CScriptFunctionObject *function = classToString(object);
    if (function == nullptr) {
        text += '<';
        text += object->scriptClass != nullptr ? object->scriptClass->symbol.name : "object";
        text += '>';
        return true;
    }
    const tStackElement *returned;
    if (callDepth == 0) {
        // Between runs (the host asks): a run of its own.
        returned = execute(function, object);
    } else {
        if (!stackRoom(top, VM_MAX_ARGS)) return runtimeErrorAtNode(idxAstNode, "Error MAXIMUM stack size reached");
        noteTemporary(object);
        stkTop = top;
        returned = runFunction(function, object, top, stkStringTop, 0, idxAstNode);
    }
    if (returned == nullptr) return false;
    const tStackElement result = *returned;
    if (callDepth != 0 && !registerResult(result, true)) return false;
    const unsigned short type = stackElementType(result);
    if (type != STK_TYPE_STRING && type != STK_TYPE_STRING_OBJECT)
        return runtimeErrorAtNode(idxAstNode, "%s::toString() must return a string, not %s",
                                  object->scriptClass->symbol.name.c_str(), stackElementTypeName(result));
    text += textOf(result);
    return true;
}
