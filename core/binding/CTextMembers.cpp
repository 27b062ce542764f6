// The members of texts ("abc".size(), t.split(",") ...) and String.fromCode.
// Texts are bytes: positions and sizes count bytes. The members are bound
// once for the string class, so they read the text they run on from the
// machine's receiver of the running host call.
#include "core/binding/CTextMembers.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/CEngine.h"
#include "core/binding/CScriptClassBinding.h"
#include "core/var/CStringScriptVariable.h"
#include "core/var/CVectorScriptVariable.h"
#include "core/vm/CVirtualMachine.h"

namespace {

CVirtualMachine *machine() { return CEngine::current()->vm; }

const std::string &receiverText() {
    static const std::string none;
    CScriptVariable *receiver = machine()->nativeReceiver;
    if (receiver == nullptr || receiver->idxScriptClass != IDX_CLASS_STRING) return none;
    return static_cast<CStringScriptVariable *>(receiver)->strValue;
}

// A position inside the text (0 to size), clamped.
size_t clampedPosition(const std::string &text, int position) {
    if (position < 0) return 0;
    return std::min(static_cast<size_t>(position), text.size());
}

int foundAt(size_t position) { return position == std::string::npos ? -1 : static_cast<int>(position); }

int size() { return static_cast<int>(receiverText().size()); }

tStackElement *charAt(int i) {
    const std::string &text = receiverText();
    if (i < 0 || static_cast<size_t>(i) >= text.size()) return machine()->textResult("");
    return machine()->textResult(std::string(1, text[i]));
}

int code(int i) {
    const std::string &text = receiverText();
    if (i < 0 || static_cast<size_t>(i) >= text.size()) return -1;
    return static_cast<unsigned char>(text[i]);
}

tStackElement *substrCount(int start, int count) {
    const std::string &text = receiverText();
    const size_t from = clampedPosition(text, start);
    return machine()->textResult(text.substr(from, count < 0 ? 0 : static_cast<size_t>(count)));
}

tStackElement *substrFrom(int start) { return substrCount(start, static_cast<int>(receiverText().size())); }

int indexOfFrom(const char *part, int from) {
    const std::string &text = receiverText();
    return foundAt(text.find(part, clampedPosition(text, from)));
}

int indexOf(const char *part) { return indexOfFrom(part, 0); }

int lastIndexOf(const char *part) { return foundAt(receiverText().rfind(part)); }

bool contains(const char *part) { return receiverText().find(part) != std::string::npos; }

bool startsWith(const char *part) { return receiverText().compare(0, strlen(part), part) == 0; }

bool endsWith(const char *part) {
    const std::string &text = receiverText();
    const size_t n = strlen(part);
    return n <= text.size() && text.compare(text.size() - n, n, part) == 0;
}

// The text with the letters of one case changed to the other, whatever the
// locale (texts are bytes: other bytes stay as they are).
tStackElement *changedCase(char first, char last) {
    std::string text = receiverText();
    for (char &c : text)
        if (c >= first && c <= last) c = static_cast<char>(c ^ 0x20);
    return machine()->textResult(text);
}

tStackElement *upper() { return changedCase('a', 'z'); }
tStackElement *lower() { return changedCase('A', 'Z'); }

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

tStackElement *trim() {
    const std::string &text = receiverText();
    size_t first = 0, end = text.size();
    while (first < end && isBlank(text[first])) first++;
    while (end > first && isBlank(text[end - 1])) end--;
    return machine()->textResult(text.substr(first, end - first));
}

// An empty `from` leaves the text as it is (there is nothing to replace).
tStackElement *replace(const char *from, const char *to) {
    const std::string &text = receiverText();
    const size_t n = strlen(from);
    if (n == 0) return machine()->textResult(text);
    std::string result;
    size_t start = 0;
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        result.append(text, start, at - start).append(to);
        start = at + n;
    }
    result.append(text, start, std::string::npos);
    return machine()->textResult(result);
}

void addText(CVectorScriptVariable *parts, const std::string &part) {
    // add gives the element a string object of its own.
    tStackElement cell = {STK_TYPE_STRING, reinterpret_cast<intptr_t>(part.c_str()), nullptr};
    parts->add(&cell);
}

CVectorScriptVariable *split(const char *separator) {
    const std::string &text = receiverText();
    CVectorScriptVariable *parts = new CVectorScriptVariable(CEngine::current());
    const size_t n = strlen(separator);
    if (n == 0) {
        for (char c : text) addText(parts, std::string(1, c));
        return parts;
    }
    size_t start = 0;
    for (size_t at = text.find(separator); at != std::string::npos; at = text.find(separator, start)) {
        addText(parts, text.substr(start, at - start));
        start = at + n;
    }
    addText(parts, text.substr(start));
    return parts;
}

// A negative count gives the empty text, as a count of none does.
tStackElement *repeat(int n) {
    const std::string &text = receiverText();
    CVirtualMachine *vm = machine();
    if (n <= 0 || text.empty()) return vm->textResult("");
    if (text.size() * static_cast<size_t>(n) > vm->getMaxStringLength()) {
        std::string message = "Max string length reached (" + std::to_string(vm->getMaxStringLength()) + ")";
        vm->setNativeError(message.c_str());
        return nullptr;
    }
    std::string result;
    result.reserve(text.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; i++) result += text;
    return vm->textResult(result);
}

// Texts end at their first NUL byte, so byte 0 is refused with the bytes
// out of range.
tStackElement *fromCode(int n) {
    CVirtualMachine *vm = machine();
    if (n < 1 || n > 255) {
        std::string message = "String.fromCode(n) takes a byte from 1 to 255, not " + std::to_string(n);
        vm->setNativeError(message.c_str());
        return nullptr;
    }
    return vm->textResult(std::string(1, static_cast<char>(n)));
}

template <auto F>
bool registerTextMember(CEngine *engine, const char *name) {
    return registerNativeStaticMemberFunction<CStringScriptVariable>(engine, F, name);
}

struct tTextMember {
    const char *name;
    bool (*registerOn)(CEngine *, const char *);
};

const tTextMember TEXT_MEMBERS[] = {
    {"size", registerTextMember<size>},
    {"charAt", registerTextMember<charAt>},
    {"code", registerTextMember<code>},
    {"substr", registerTextMember<substrFrom>},
    {"substr", registerTextMember<substrCount>},
    {"indexOf", registerTextMember<indexOf>},
    {"indexOf", registerTextMember<indexOfFrom>},
    {"lastIndexOf", registerTextMember<lastIndexOf>},
    {"contains", registerTextMember<contains>},
    {"startsWith", registerTextMember<startsWith>},
    {"endsWith", registerTextMember<endsWith>},
    {"upper", registerTextMember<upper>},
    {"lower", registerTextMember<lower>},
    {"trim", registerTextMember<trim>},
    {"replace", registerTextMember<replace>},
    {"split", registerTextMember<split>},
    {"repeat", registerTextMember<repeat>},
};

// The class of String.fromCode.
struct tStringLibrary {};

}  // namespace

bool registerTextMembers(CEngine *engine) {
    for (const tTextMember &member : TEXT_MEMBERS)
        if (!member.registerOn(engine, member.name)) return false;
    return true;
}

void registerStringLibrary(CEngine *engine) {
    if (!registerNativeClass<tStringLibrary>(engine, "String")) return;
    registerNativeStaticMemberFunction<tStringLibrary>(engine, fromCode, "fromCode");
    // A script's own class "String" takes the name.
    CScriptClass::getScriptClassByName(engine, "String")->symbol.properties |= SYMBOL_PROPERTY_BUILTIN;
}
