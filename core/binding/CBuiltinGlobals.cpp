// The built-in global functions of any value: print, the conversions toInt
// and toFloat, typeOf, and the clock ticks().
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "core/binding/BuiltinRegistration.h"
#include "core/model/CScriptClass.h"
#include "core/var/CScriptVariable.h"

namespace {

// print(a, b, ...): the values' texts, one space apart, and a line feed. A
// host call takes at most MAX_NATIVE_ARGS arguments, so print is one
// overload per count (printValues below): each is an ordinary native call,
// with nothing new in the machine's call path. print was a plain native
// before scripts could declare over built-ins: a call keeps reaching the
// overload of its count unless the script declares a print of that count.
void writeValues(tStackElement *const *values, size_t count) {
    CVirtualMachine *vm = runningMachine();
    if (vm == nullptr) return;
    std::string line;
    for (size_t i = 0; i < count; i++) {
        if (i > 0) line += ' ';
        if (!vm->valueText(*values[i], line)) {
            vm->failNativeCall();
            return;
        }
    }
    line += '\n';
    fwrite(line.data(), 1, line.size(), stdout);
    fflush(stdout);
}

template <size_t>
using tValueArgument = tStackElement *;

template <size_t... I>
void printValues(tValueArgument<I>... values) {
    tStackElement *list[] = {values..., nullptr};
    writeValues(list, sizeof...(I));
}

template <size_t... I>
bool registerPrintOf(CEngine *engine, std::index_sequence<I...>) {
    return registerBuiltinFunction(engine, &printValues<I...>, "print", SYMBOL_PROPERTY_REDECLARABLE);
}

template <size_t... N>
bool registerPrints(CEngine *engine, std::index_sequence<N...>) {
    return (registerPrintOf(engine, std::make_index_sequence<N>{}) && ...);
}

// "Cannot convert \"TEXT\" to KIND", TEXT the value's text; false.
bool failConversion(CVirtualMachine *vm, const tStackElement &value, const char *kind) {
    std::string text;
    if (!vm->valueText(value, text)) {
        vm->failNativeCall();
        return false;
    }
    std::string message = "Cannot convert \"" + text + "\" to " + kind;
    vm->setNativeError(message.c_str());
    return false;
}

// A whole text as a 32-bit integer: an optional sign, then decimal digits or
// "0x" and hexadecimal digits.
bool parseInteger(const std::string &text, int32_t &number) {
    size_t start = 0;
    bool negative = false;
    if (start < text.size() && (text[start] == '-' || text[start] == '+')) negative = text[start++] == '-';
    int base = 10;
    if (text.size() - start > 2 && text[start] == '0' && (text[start + 1] == 'x' || text[start + 1] == 'X')) {
        base = 16;
        start += 2;
    }
    // strtoll would take a second sign or leading spaces: only digits here.
    if (start >= text.size() || !isxdigit(static_cast<unsigned char>(text[start]))) return false;
    errno = 0;
    char *end = nullptr;
    long long magnitude = strtoll(text.c_str() + start, &end, base);
    if (errno != 0 || *end != '\0') return false;
    long long value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) return false;
    number = static_cast<int32_t>(value);
    return true;
}

// A whole text as a float: a decimal number (with fraction and exponent if
// any) or a "0x" hexadecimal integer; no "inf" or "nan".
bool parseFloat(const std::string &text, float &number) {
    int32_t whole;
    if (parseInteger(text, whole)) {
        number = static_cast<float>(whole);
        return true;
    }
    size_t start = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    if (start >= text.size() || !(isdigit(static_cast<unsigned char>(text[start])) || text[start] == '.')) return false;
    if (text.find_first_of("xX") != std::string::npos) return false;
    char *end = nullptr;
    number = strtof(text.c_str(), &end);
    return end != text.c_str() && *end == '\0';
}

int32_t toInteger(tStackElement *value) {
    CVirtualMachine *vm = runningMachine();
    if (vm == nullptr) return 0;
    switch (stackElementType(*value)) {
    case STK_TYPE_INTEGER: return stackElementInt(*value);
    case STK_TYPE_FLOAT: return truncateFloatToInt(stackElementFloat(*value));
    case STK_TYPE_BOOL: return stackElementBool(*value) ? 1 : 0;
    default: break;
    }
    int32_t number = 0;
    std::string text;
    if ((value->properties & STK_TYPE_STRING) && vm->valueText(*value, text) && parseInteger(text, number))
        return number;
    failConversion(vm, *value, "integer");
    return 0;
}

float toFloatNumber(tStackElement *value) {
    CVirtualMachine *vm = runningMachine();
    if (vm == nullptr) return 0;
    switch (stackElementType(*value)) {
    case STK_TYPE_INTEGER: return static_cast<float>(stackElementInt(*value));
    case STK_TYPE_FLOAT: return stackElementFloat(*value);
    case STK_TYPE_BOOL: return stackElementBool(*value) ? 1.0f : 0.0f;
    default: break;
    }
    float number = 0;
    std::string text;
    if ((value->properties & STK_TYPE_STRING) && vm->valueText(*value, text) && parseFloat(text, number))
        return number;
    failConversion(vm, *value, "float");
    return 0;
}

tStackElement *typeOf(tStackElement *value) {
    CVirtualMachine *vm = runningMachine();
    return vm != nullptr ? vm->textResult(valueTypeName(*value)) : nullptr;
}

// The clock ticks() counts from: read when the library is loaded, which is
// the program's start for the runner and the game host. It is only read
// afterwards, so engines on other threads share it safely.
const std::chrono::steady_clock::time_point programStart = std::chrono::steady_clock::now();

int32_t ticks() {
    auto elapsed = std::chrono::steady_clock::now() - programStart;
    return static_cast<int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

}  // namespace

// The name of a value's kind; an object of a class gives the class's name.
bool registerBuiltinGlobals(CEngine *engine) {
    return registerPrints(engine, std::make_index_sequence<MAX_NATIVE_ARGS + 1>{}) &&
           registerBuiltinFunction(engine, toInteger, "toInt") &&
           registerBuiltinFunction(engine, toFloatNumber, "toFloat") &&
           registerBuiltinFunction(engine, typeOf, "typeOf") && registerBuiltinFunction(engine, ticks, "ticks");
}
