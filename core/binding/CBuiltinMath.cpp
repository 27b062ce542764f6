// The built-in class "Math": static members for the elementary functions,
// rounding to integers, min, max and clamp that keep integers integers, and
// the engine's random numbers, and the value PI. A script's own class "Math"
// hides it.
#include <cmath>
#include <iterator>
#include <utility>
#include <random>
#include <string>

#include "core/binding/BuiltinRegistration.h"
#include "core/model/CScriptClass.h"

namespace {

// The class the static members hang on; it has no objects worth making.
class CMath {};

// The number a value holds, false (with the call failing) for any other
// kind; `isInteger` says which kind it was.
bool numberOf(CVirtualMachine *vm, const tStackElement &value, const char *member, float &number, bool &isInteger) {
    const unsigned short type = stackElementType(value);
    isInteger = type == STK_TYPE_INTEGER;
    if (isInteger) {
        number = static_cast<float>(stackElementInt(value));
        return true;
    }
    if (type == STK_TYPE_FLOAT) {
        number = stackElementFloat(value);
        return true;
    }
    std::string message = std::string("Math.") + member + " takes numbers, not " + valueTypeName(value);
    vm->setNativeError(message.c_str());
    return false;
}

// The members of one number that give a float, and those that round to an
// integer. Host calls take no float arguments, so each member takes the
// value and checks it is a number.
struct tFloatMember {
    const char *name;
    float (*apply)(float);
};
constexpr tFloatMember FLOAT_MEMBERS[] = {
    {"sin", [](float x) { return std::sin(x); }},   {"cos", [](float x) { return std::cos(x); }},
    {"tan", [](float x) { return std::tan(x); }},   {"asin", [](float x) { return std::asin(x); }},
    {"acos", [](float x) { return std::acos(x); }}, {"atan", [](float x) { return std::atan(x); }},
    {"sqrt", [](float x) { return std::sqrt(x); }}, {"exp", [](float x) { return std::exp(x); }},
    {"log", [](float x) { return std::log(x); }},
    // Halves away from zero, as C's round.
    {"floor", [](float x) { return std::floor(x); }}, {"ceil", [](float x) { return std::ceil(x); }},
    {"round", [](float x) { return std::round(x); }},
};
constexpr size_t FIRST_ROUNDING_MEMBER = 9;

template <size_t K>
float floatMember(tStackElement *x) {
    CVirtualMachine *vm = runningMachine();
    float n;
    bool isInteger;
    if (vm == nullptr || !numberOf(vm, *x, FLOAT_MEMBERS[K].name, n, isInteger)) return 0;
    return FLOAT_MEMBERS[K].apply(n);
}

// floor, ceil and round: the rounded float as an integer (saturated at the
// 32-bit ends).
template <size_t K>
int32_t roundingMember(tStackElement *x) {
    return truncateFloatToInt(floatMember<K>(x));
}

// atan2 (pow false) or pow of two numbers.
float ofTwoNumbers(tStackElement *a, tStackElement *b, bool pow, const char *member) {
    CVirtualMachine *vm = runningMachine();
    float na, nb;
    bool ia, ib;
    if (vm == nullptr || !numberOf(vm, *a, member, na, ia) || !numberOf(vm, *b, member, nb, ib)) return 0;
    return pow ? std::pow(na, nb) : std::atan2(na, nb);
}
float mathAtan2(tStackElement *y, tStackElement *x) { return ofTwoNumbers(y, x, false, "atan2"); }
float mathPow(tStackElement *x, tStackElement *y) { return ofTwoNumbers(x, y, true, "pow"); }

// abs, min, max and clamp give their result as the call's value: an integer
// when every argument is one, else a float.
void setNumberResult(CVirtualMachine *vm, const tStackElement &chosen, bool allIntegers, float number) {
    if (allIntegers)
        *vm->getReturnValue() = makeIntElement(stackElementInt(chosen));
    else
        *vm->getReturnValue() = makeFloatElement(number);
}

void mathAbs(tStackElement *x) {
    CVirtualMachine *vm = runningMachine();
    float n;
    bool isInteger;
    if (vm == nullptr || !numberOf(vm, *x, "abs", n, isInteger)) return;
    if (isInteger) {
        // abs of INT32_MIN wraps, as the integer operators do.
        const uint32_t magnitude = stackElementInt(*x) < 0 ? 0u - static_cast<uint32_t>(stackElementInt(*x))
                                                           : static_cast<uint32_t>(stackElementInt(*x));
        *vm->getReturnValue() = makeIntElement(static_cast<int32_t>(magnitude));
        return;
    }
    *vm->getReturnValue() = makeFloatElement(std::fabs(n));
}

// min (pickLarger false) or max of two numbers; the first on a tie.
void pickOfTwo(tStackElement *a, tStackElement *b, bool pickLarger, const char *member) {
    CVirtualMachine *vm = runningMachine();
    float na, nb;
    bool ia, ib;
    if (vm == nullptr || !numberOf(vm, *a, member, na, ia) || !numberOf(vm, *b, member, nb, ib)) return;
    bool takeB;
    if (ia && ib)
        takeB = pickLarger ? stackElementInt(*b) > stackElementInt(*a) : stackElementInt(*b) < stackElementInt(*a);
    else
        takeB = pickLarger ? nb > na : nb < na;
    setNumberResult(vm, takeB ? *b : *a, ia && ib, takeB ? nb : na);
}

void mathMin(tStackElement *a, tStackElement *b) { pickOfTwo(a, b, false, "min"); }
void mathMax(tStackElement *a, tStackElement *b) { pickOfTwo(a, b, true, "max"); }

void mathClamp(tStackElement *x, tStackElement *lo, tStackElement *hi) {
    CVirtualMachine *vm = runningMachine();
    float nx, nlo, nhi;
    bool ix, ilo, ihi;
    if (vm == nullptr || !numberOf(vm, *x, "clamp", nx, ix) || !numberOf(vm, *lo, "clamp", nlo, ilo) ||
        !numberOf(vm, *hi, "clamp", nhi, ihi))
        return;
    if (ix && ilo && ihi) {
        int32_t v = stackElementInt(*x);
        if (v < stackElementInt(*lo)) v = stackElementInt(*lo);
        if (v > stackElementInt(*hi)) v = stackElementInt(*hi);
        *vm->getReturnValue() = makeIntElement(v);
        return;
    }
    *vm->getReturnValue() = makeFloatElement(nx < nlo ? nlo : (nx > nhi ? nhi : nx));
}

std::mt19937_64 &engineRandomNumbers() { return CEngine::current()->randomNumbers; }

// A float in [0, 1): 24 random bits, as many as a float's mantissa holds,
// so that 1 itself can never come out of the rounding.
float mathRandom() { return static_cast<float>(engineRandomNumbers()() >> 40) * (1.0f / 16777216.0f); }

// An integer in [a, b] (either order), every one equally likely.
int32_t mathRandomBetween(int32_t a, int32_t b) {
    if (a > b) std::swap(a, b);
    std::uniform_int_distribution<int64_t> pick(a, b);
    return static_cast<int32_t>(pick(engineRandomNumbers()));
}

void mathSeed(int32_t n) { engineRandomNumbers().seed(static_cast<uint64_t>(static_cast<int64_t>(n))); }

template <typename R, typename... A>
bool registerMath(CEngine *engine, R (*function)(A...), const char *name) {
    return registerNativeStaticMemberFunction<CMath>(engine, function, name);
}

template <size_t... K>
bool registerFloatMembers(CEngine *engine, std::index_sequence<K...>) {
    return ((K < FIRST_ROUNDING_MEMBER ? registerMath(engine, floatMember<K>, FLOAT_MEMBERS[K].name)
                                       : registerMath(engine, roundingMember<K>, FLOAT_MEMBERS[K].name)) &&
            ...);
}

}  // namespace

bool registerBuiltinMath(CEngine *engine) {
    if (!registerNativeClass<CMath>(engine, "Math")) return false;
    engine->classes->back()->symbol.properties |= SYMBOL_PROPERTY_BUILTIN;
    if (!registerNativeStaticValue<CMath>(engine, "PI", 3.14159265358979323846)) return false;
    return registerFloatMembers(engine, std::make_index_sequence<std::size(FLOAT_MEMBERS)>{}) &&
           registerMath(engine, mathAbs, "abs") && registerMath(engine, mathAtan2, "atan2") &&
           registerMath(engine, mathPow, "pow") && registerMath(engine, mathMin, "min") &&
           registerMath(engine, mathMax, "max") && registerMath(engine, mathClamp, "clamp") &&
           registerMath(engine, mathRandom, "random") && registerMath(engine, mathRandomBetween, "random") &&
           registerMath(engine, mathSeed, "seed");
}
