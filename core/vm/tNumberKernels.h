// The arithmetic and the comparisons of script numbers, defined once. The
// general operators, the loop's one-instruction and joined forms, the number
// statements and the run-form builder's negated constants all compute
// through these, so that no two paths can disagree. Integers are 32-bit two's
// complement and wrap around; floats are single precision. Inline: the loop
// calls them on its hottest paths.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/vm/CInstruction.h"

// The wrapping integer operations go through uint32_t, where overflow is defined.
inline int32_t integerAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t integerMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
inline int32_t integerNeg(int32_t a) { return static_cast<int32_t>(0u - static_cast<uint32_t>(a)); }

// The processor's division, truncating, for a divisor that is neither 0
// nor -1 (the quick paths test for both at once).
inline int32_t integerQuotient(int32_t a, int32_t b) { return a / b; }
inline int32_t integerRemainder(int32_t a, int32_t b) { return a % b; }

// Any divisor but 0, which is the caller's to report. The one quotient that
// does not fit, INT_MIN / -1, wraps around to INT_MIN (remainder 0) instead
// of trapping as the processor's division would.
inline int32_t integerDiv(int32_t a, int32_t b) { return b == -1 ? integerNeg(a) : integerQuotient(a, b); }
inline int32_t integerMod(int32_t a, int32_t b) { return b == -1 ? 0 : integerRemainder(a, b); }

// Shift counts are taken modulo 32; a right shift keeps the sign.
inline int32_t integerShl(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) << (static_cast<uint32_t>(b) & 31));
}
inline int32_t integerShr(int32_t a, int32_t b) { return a >> (static_cast<uint32_t>(b) & 31); }

// `a opcode b` for the integer operators ADD, MUL, DIV, MOD, AND, OR, XOR,
// SHL and SHR (DIV and MOD: b is not 0); false for any other opcode.
inline bool integerArithmetic(uint8_t opcode, int32_t a, int32_t b, int32_t &result) {
    switch (opcode) {
    case ADD: result = integerAdd(a, b); return true;
    case MUL: result = integerMul(a, b); return true;
    case DIV: result = integerDiv(a, b); return true;
    case MOD: result = integerMod(a, b); return true;
    case AND: result = a & b; return true;
    case OR: result = a | b; return true;
    case XOR: result = a ^ b; return true;
    case SHL: result = integerShl(a, b); return true;
    case SHR: result = integerShr(a, b); return true;
    default: return false;
    }
}

inline float floatAdd(float a, float b) { return a + b; }
inline float floatMul(float a, float b) { return a * b; }
// Division by zero gives an infinity or NaN, as the processor's does.
inline float floatDiv(float a, float b) { return a / b; }
inline float floatMod(float a, float b) { return std::fmod(a, b); }
inline float floatNeg(float a) { return -a; }

// `a opcode b` for the float operators ADD, MUL, DIV and MOD; false for any
// other opcode.
inline bool floatArithmetic(uint8_t opcode, float a, float b, float &result) {
    switch (opcode) {
    case ADD: result = floatAdd(a, b); return true;
    case MUL: result = floatMul(a, b); return true;
    case DIV: result = floatDiv(a, b); return true;
    case MOD: result = floatMod(a, b); return true;
    default: return false;
    }
}

// Whether `opcode` is one of the comparisons EQU, NOT_EQU, LT, LTE, GT, GTE.
inline bool isComparison(uint8_t opcode) {
    return static_cast<uint8_t>(opcode - EQU) <= GTE - EQU && opcode != NOT;
}

// A comparison opcode on two integers, without a branch on the opcode: bit
// 0, 1 or 2 of the opcode's mask says whether it holds for a < b, a == b or
// a > b.
inline bool compareIntegers(uint8_t opcode, int32_t a, int32_t b) {
    static_assert(NOT_EQU == EQU + 1 && LT == EQU + 2 && LTE == EQU + 3 && NOT == EQU + 4 && GT == EQU + 5 &&
                      GTE == EQU + 6,
                  "the comparison opcodes sit where the masks say (NOT between LTE and GT)");
    constexpr uint32_t masks = 0b010 | 0b101 << 3 | 0b001 << 6 | 0b011 << 9 | 0b100 << 15 | 0b110 << 18;
    const int order = (a > b) - (a < b) + 1;
    return (masks >> (3 * (opcode - EQU) + order)) & 1;
}

// A comparison opcode on an order: negative, zero or positive as the left
// operand comes before, with or after the right one (bools, texts by
// strcmp). A branch on the opcode, which a comparison site always repeats,
// is cheaper here than the mask's dependence on the order.
inline bool compareOrder(uint8_t opcode, int order) {
    switch (opcode) {
    case EQU: return order == 0;
    case NOT_EQU: return order != 0;
    case LT: return order < 0;
    case LTE: return order <= 0;
    case GT: return order > 0;
    default: return order >= 0;
    }
}

// Floats compare by the relation itself, so that NaN is unequal to everything.
inline bool compareFloats(uint8_t opcode, float a, float b) {
    switch (opcode) {
    case EQU: return a == b;
    case NOT_EQU: return a != b;
    case LT: return a < b;
    case LTE: return a <= b;
    case GT: return a > b;
    default: return a >= b;
    }
}
