// JSON.decode and JSON.encode, the static members of class "JSON" beside the
// reserved JSON.parse. decode builds script values straight from the
// library's event interface (no document tree in between), so attributes
// come in document order and nothing recurses on the native stack; encode
// walks the value with a list of the open containers for the same reason.
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/binding/BuiltinRegistration.h"
#include "core/model/CScriptClass.h"
#include "core/var/CJSON.h"
#include "core/var/CStringScriptVariable.h"
#include "core/var/CStructScriptVariable.h"
#include "core/var/CVectorScriptVariable.h"

namespace {

using tJSON = nlohmann::json;

// Arrays and objects nested deeper than this are refused: the values decode
// makes are released recursively, and script sources have the same limit.
constexpr size_t MAX_DEPTH = 512;

// ---- decode ----------------------------------------------------------------

// "Invalid JSON at line L, column C: reason" for the byte at `offset` (past
// the end for a text that ends too early). Lines count line feeds, columns
// bytes, both from 1.
std::string invalidJSON(const char *text, size_t length, size_t offset, const std::string &reason) {
    if (offset > length) offset = length;
    size_t line = 1, lineStart = 0;
    for (size_t i = 0; i < offset; i++)
        if (text[i] == '\n') {
            line++;
            lineStart = i + 1;
        }
    return "Invalid JSON at line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart + 1) +
           ": " + reason;
}

// The library's message without its prefixes ("[json.exception...] parse
// error at line 1, column 4: syntax error while parsing value - ") and
// without the echo of what it last read, which may be a long text.
std::string shortReason(const nlohmann::detail::exception &error) {
    std::string reason = error.what();
    const size_t bracket = reason.find("] ");
    if (bracket != std::string::npos) reason.erase(0, bracket + 2);
    if (reason.compare(0, 12, "parse error ") == 0) {
        const size_t colon = reason.find(": ");
        if (colon != std::string::npos) reason.erase(0, colon + 2);
    }
    const size_t dash = reason.find(" - ");
    if (reason.compare(0, 19, "syntax error while ") == 0 && dash != std::string::npos) reason.erase(0, dash + 3);
    const size_t echo = reason.find("; last read: '");
    if (echo != std::string::npos) {
        const size_t end = reason.find("'; ", echo + 14);
        reason.erase(echo, end == std::string::npos ? std::string::npos : end + 1 - echo);
    }
    return reason;
}

// The offset where the `ordinal`-th token that starts a value or a key
// begins (the first is 1). Used for refusals of decode's own, which the
// library's events do not place: everything before that token has parsed,
// so the scan only needs to skip texts and separators.
size_t tokenOffset(const char *text, size_t length, size_t ordinal) {
    size_t seen = 0;
    for (size_t i = 0; i < length; i++) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ':' || c == ']' || c == '}') continue;
        if (++seen == ordinal) return i;
        if (c == '"') {
            for (i++; i < length && text[i] != '"'; i++)
                if (text[i] == '\\') i++;
        } else if (c != '[' && c != '{') {
            while (i + 1 < length && std::strchr(" \t\n\r,:]}", text[i + 1]) == nullptr) i++;
        }
    }
    return length;
}

// The library's event handler that builds the values: each container is
// added to its parent when it opens, so that whatever has been made belongs
// to the root, and releasing the root on an error releases it all.
class tValueBuilder : public nlohmann::json_sax<tJSON> {
public:
    tValueBuilder(CEngine *owner, const char *input, size_t inputLength)
        : engine(owner), text(input), length(inputLength) {}
    ~tValueBuilder() override {
        if (root != nullptr) CScriptVariable::destroy(root);
    }

    bool null() override { return addValue({STK_TYPE_NULL, 0, nullptr}); }
    bool boolean(bool value) override { return addValue(makeBoolElement(value)); }
    bool number_integer(number_integer_t value) override {
        if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
            return addValue(makeIntElement(static_cast<int32_t>(value)));
        return addFloat(static_cast<double>(value));
    }
    bool number_unsigned(number_unsigned_t value) override {
        if (value <= static_cast<number_unsigned_t>(std::numeric_limits<int32_t>::max()))
            return addValue(makeIntElement(static_cast<int32_t>(value)));
        return addFloat(static_cast<double>(value));
    }
    bool number_float(number_float_t value, const string_t &) override { return addFloat(value); }
    bool string(string_t &value) override {
        if (!holdable(value)) return false;
        if (open.empty()) {
            rootText = value;
            rootIsText = true;
            return true;
        }
        return addValue({STK_TYPE_STRING, reinterpret_cast<intptr_t>(value.c_str()), nullptr});
    }
    bool binary(binary_t &) override { return refuse("binary values are not JSON"); }
    bool start_object(std::size_t) override { return openContainer(new (engine) CStructScriptVariable(engine)); }
    bool start_array(std::size_t) override { return openContainer(new (engine) CVectorScriptVariable(engine)); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t &name) override {
        if (!holdable(name)) return false;
        tokens++;
        pendingKey = name;
        return true;
    }
    bool parse_error(std::size_t position, const std::string &, const nlohmann::detail::exception &error) override {
        // The library counts the bytes read, the refused one included (one
        // past the end for an input that ends too early).
        message = invalidJSON(text, length, position > 0 ? position - 1 : 0, shortReason(error));
        return false;
    }

    // The decoded value, once parsing succeeded; the root container passes
    // to the caller.
    tStackElement result(CObjectKeeper *keeper) {
        if (rootIsText) {
            tStackElement *cell = keeper->textResult(rootText);
            return cell != nullptr ? *cell : STACK_ELEMENT_UNDEFINED;
        }
        CScriptVariable *object = root;
        root = nullptr;
        return object != nullptr ? tStackElement{STK_TYPE_OBJECT, 0, object} : rootValue;
    }

    std::string message;

private:
    // A float, or the refusal of a number no 32-bit float holds: from half
    // a step past the largest float on, a number would round to infinity.
    bool addFloat(double value) {
        if (std::fabs(value) >= 0x1.ffffffp127) return refuse("number too large for a float");
        return addValue(makeFloatElement(static_cast<float>(value)));
    }

    // Texts end at a NUL byte, so one inside a text or a key would cut it.
    bool holdable(const std::string &value) {
        return value.find('\0') == std::string::npos || refuse("a text may not hold \\u0000");
    }

    bool openContainer(CScriptVariable *container) {
        if (open.size() >= MAX_DEPTH) {
            CScriptVariable::destroy(container);
            return refuse("nesting deeper than " + std::to_string(MAX_DEPTH) + " levels");
        }
        if (root == nullptr) {
            tokens++;
            root = container;
        } else {
            // Filed in the share pool, so that the share its parent takes
            // is counted and the parent's release frees it.
            if (!container->initSharedPtr(false)) {
                CScriptVariable::destroy(container);
                return refuse("the value cannot be stored");
            }
            if (!addValue({STK_TYPE_OBJECT, 0, container})) return false;
        }
        open.push_back(container);
        return true;
    }

    bool close() {
        open.pop_back();
        return true;
    }

    // Stores a value into the open container (or as the root value), as an
    // assignment stores it: a text gets a string object, a container a share.
    bool addValue(const tStackElement &value) {
        tokens++;
        if (open.empty()) {
            rootValue = value;
            return true;
        }
        CObjectKeeper *keeper = engine->objectKeeper;
        CScriptVariable *container = open.back();
        tStackElement *slot;
        if (container->idxScriptClass == IDX_CLASS_VECTOR) {
            slot = static_cast<CVectorScriptVariable *>(container)->newSlot();
        } else {
            // A repeated key takes the later value, as in JavaScript.
            const int position = container->variablePosition(pendingKey);
            slot = position >= 0 ? &container->variableSymbols[position].element
                                 : &container->addVariableSymbol(pendingKey, -1)->element;
        }
        // (A container that cannot be stored is left unheld in the pool,
        // which frees it when the call ends.)
        if (!keeper->assignToSlot(slot, value)) return refuse("the value cannot be stored");
        if (engine->overMemoryLimit()) {
            message = "Out of memory (limit " + std::to_string(engine->memoryLimit) + " bytes)";
            return false;
        }
        return true;
    }

    // A refusal of decode's own at the token being read.
    bool refuse(const std::string &reason) {
        message = invalidJSON(text, length, tokenOffset(text, length, tokens + 1), reason);
        return false;
    }

    CEngine *engine;
    const char *text;
    size_t length;
    // Value and key tokens read so far.
    size_t tokens = 0;
    CScriptVariable *root = nullptr;
    tStackElement rootValue = STACK_ELEMENT_UNDEFINED;
    std::string rootText;
    bool rootIsText = false;
    std::vector<CScriptVariable *> open;
    std::string pendingKey;
};

tStackElement *jsonDecode(const char *text) {
    CEngine *engine = CEngine::current();
    CObjectKeeper *keeper = engine->objectKeeper;
    const size_t length = std::strlen(text);
    tValueBuilder builder(engine, text, length);
    if (!tJSON::sax_parse(text, text + length, &builder)) {
        keeper->setNativeError(builder.message.c_str());
        return nullptr;
    }
    tStackElement *result = keeper->getReturnValue();
    *result = builder.result(keeper);
    return result;
}

// ---- encode ----------------------------------------------------------------

// A container being written and the position of the next of its parts.
struct tOpenContainer {
    CScriptVariable *container;
    size_t next;
};

bool isVector(const CScriptVariable *object) { return object->idxScriptClass == IDX_CLASS_VECTOR; }

// The way to the part being written, for messages: ".name[2]".
std::string partPath(const std::vector<tOpenContainer> &open) {
    std::string path;
    for (const tOpenContainer &entry : open) {
        const size_t index = entry.next - 1;
        if (isVector(entry.container))
            path += "[" + std::to_string(index) + "]";
        else
            path += "." + entry.container->variableName(index);
    }
    return path;
}

// A float in the shortest text that reads back as the same float, with a
// fraction or exponent so that it reads back as a float, not an integer.
void appendFloat(std::string &text, float value) {
    char digits[32];
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
    const std::string number(digits, written.ptr);
    text += number;
    if (number.find_first_of(".e") == std::string::npos) text += ".0";
}

class tValueWriter {
public:
    // `indent` spaces per level, each part on a line of its own; 0 writes
    // everything on one line without spaces.
    tValueWriter(CEngine *owner, CVirtualMachine *machine, int spaces)
        : engine(owner), vm(machine), indent(static_cast<size_t>(spaces)) {}

    // The text of `root`; false, with `message` set, for a value JSON cannot
    // hold. Stops early once the text is past what a text may hold (the
    // caller's text result then refuses it).
    bool write(const tStackElement &root) {
        if (!writePart(vm->plainValue(root))) return false;
        while (!open.empty() && withinLimits()) {
            tOpenContainer &entry = open.back();
            CScriptVariable *container = entry.container;
            const bool vector = isVector(container);
            const size_t count = vector ? static_cast<CVectorScriptVariable *>(container)->elements.size()
                                        : container->variableSymbols.size();
            if (entry.next == count) {
                if (count > 0) newLine(open.size() - 1);
                text += vector ? ']' : '}';
                opened.erase(container);
                open.pop_back();
                continue;
            }
            const size_t index = entry.next++;
            if (index > 0) text += ',';
            newLine(open.size());
            tStackElement part;
            if (vector) {
                part = static_cast<CVectorScriptVariable *>(container)->elements[index];
            } else {
                if (!appendText(container->variableName(index))) return false;
                text += indent > 0 ? ": " : ":";
                part = container->variableSymbols[index].element;
            }
            if (!writePart(vm->plainValue(part))) return false;
        }
        return true;
    }

    std::string text;
    std::string message;

private:
    void newLine(size_t depth) {
        if (indent == 0) return;
        text += '\n';
        text.append(depth * indent, ' ');
    }

    bool withinLimits() const {
        return text.size() <= vm->getMaxStringLength() && !engine->overMemoryLimit(text.size());
    }

    bool cannotWrite(const char *what) {
        message = std::string("JSON.encode cannot write ") + what;
        if (!open.empty()) message += " (at " + partPath(open) + ")";
        return false;
    }

    // A text in double quotes with JSON's escapes, through the library,
    // which also refuses bytes that are not UTF-8.
    bool appendText(const std::string &value) {
        try {
            text += tJSON(value).dump();
            return true;
        } catch (const tJSON::type_error &) {
            return cannotWrite("a text that is not UTF-8");
        }
    }

    bool writePart(const tStackElement &value) {
        const unsigned short type = stackElementType(value);
        switch (type) {
        case STK_TYPE_NULL: text += "null"; return true;
        case STK_TYPE_BOOL: text += stackElementBool(value) ? "true" : "false"; return true;
        case STK_TYPE_INTEGER: text += std::to_string(stackElementInt(value)); return true;
        case STK_TYPE_FLOAT: {
            const float number = stackElementFloat(value);
            if (std::isnan(number)) return cannotWrite("nan");
            if (std::isinf(number)) return cannotWrite("inf");
            appendFloat(text, number);
            return true;
        }
        case STK_TYPE_STRING: {
            const char *chars = reinterpret_cast<const char *>(value.value);
            return appendText(chars != nullptr ? chars : "");
        }
        case STK_TYPE_STRING_OBJECT:
            return appendText(value.varRef != nullptr ? static_cast<CStringScriptVariable *>(value.varRef)->strValue
                                                      : std::string());
        case STK_TYPE_FUNCTION:
        case STK_TYPE_CLOSURE: return cannotWrite("a function");
        case STK_TYPE_OBJECT: break;
        default: return cannotWrite("undefined");
        }
        CScriptVariable *object = static_cast<CScriptVariable *>(value.varRef);
        if (object == nullptr) {
            text += "null";
            return true;
        }
        if (!opened.insert(object).second) return cannotWrite("a value that contains itself");
        // Vectors as arrays; structs and the objects of classes as objects
        // of their member variables.
        text += isVector(object) ? '[' : '{';
        open.push_back({object, 0});
        return true;
    }

    CEngine *engine;
    CVirtualMachine *vm;
    size_t indent;
    std::vector<tOpenContainer> open;
    std::unordered_set<const CScriptVariable *> opened;
};

// Spaces per level JSON.encode(value, indent) takes at most, as JavaScript's
// JSON.stringify.
constexpr int MAX_INDENT = 10;

tStackElement *jsonEncodeIndented(tStackElement *value, int indent) {
    CEngine *engine = CEngine::current();
    if (indent < 0 || indent > MAX_INDENT) {
        const std::string message = "JSON.encode(value, indent) takes 0 to " + std::to_string(MAX_INDENT) +
                                    " spaces, not " + std::to_string(indent);
        engine->vm->setNativeError(message.c_str());
        return nullptr;
    }
    tValueWriter writer(engine, engine->vm, indent);
    if (!writer.write(*value)) {
        engine->vm->setNativeError(writer.message.c_str());
        return nullptr;
    }
    return engine->vm->textResult(writer.text);
}

tStackElement *jsonEncode(tStackElement *value) { return jsonEncodeIndented(value, 0); }

}  // namespace

bool registerBuiltinJSON(CEngine *engine) {
    if (!registerNativeClass<CJSON>(engine, "JSON")) return false;
    engine->classes->back()->symbol.properties |= SYMBOL_PROPERTY_BUILTIN;
    return registerNativeStaticMemberFunction<CJSON>(engine, &CJSON::parse, "parse") &&
           registerNativeStaticMemberFunction<CJSON>(engine, jsonDecode, "decode") &&
           registerNativeStaticMemberFunction<CJSON>(engine, jsonEncode, "encode") &&
           registerNativeStaticMemberFunction<CJSON>(engine, jsonEncodeIndented, "encode");
}
