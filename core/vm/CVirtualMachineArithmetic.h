// The number cases of the two-operand instructions as one function, for the
// instruction loop's paths that apply an operator to a known constant. It
// computes exactly what the operator instructions compute for these operand
// types; everything else is left to them.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/vm/CInstruction.h"
#include "core/vm/tStackElement.h"

// An integer or float cell as a float.
inline float floatOfNumber(const tStackElement &cell) {
    return stackElementType(cell) == STK_TYPE_INTEGER ? static_cast<float>(stackElementInt(cell))
                                                      : stackElementFloat(cell);
}

// Whether both cells are integers that no host variable holds: the
// common case of the fused paths, in one test.
inline bool plainIntegers(const tStackElement &left, const tStackElement &right) {
    return ((left.properties | right.properties) & (STK_FLAG_NATIVE | STK_TYPE_MASK)) == STK_TYPE_INTEGER;
}

// ADD of two integers: the sum wraps around.
inline int32_t integerSum(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// A comparison opcode (EQU, NOT_EQU, LT, LTE, GT, GTE) on two integers,
// without a branch on the opcode: bit 0, 1 or 2 of the opcode's mask says
// whether it holds for a < b, a == b or a > b.
inline bool compareIntegers(uint8_t opcode, int32_t a, int32_t b) {
    static_assert(NOT_EQU == EQU + 1 && LT == EQU + 2 && LTE == EQU + 3 && GT == EQU + 5 && GTE == EQU + 6,
                  "the comparison opcodes sit where the masks say (NOT between LTE and GT)");
    constexpr uint32_t masks = 0b010 | 0b101 << 3 | 0b001 << 6 | 0b011 << 9 | 0b100 << 15 | 0b110 << 18;
    const int order = (a > b) - (a < b) + 1;
    return (masks >> (3 * (opcode - EQU) + order)) & 1;
}

// Integer division by 0 and -1 is the instruction's to report or special-case.
inline bool usableDivisor(int32_t divisor) { return divisor != 0 && divisor != -1; }

// numberOperation for every operand pair and opcode.
inline bool anyNumberOperation(uint8_t opcode, const tStackElement &left, const tStackElement &right,
                               tStackElement &result) {
    const unsigned short both = (left.properties | right.properties) & STK_TYPE_MASK;
    if (both == STK_TYPE_INTEGER) {
        const int32_t a = stackElementInt(left), b = stackElementInt(right);
        const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
        switch (opcode) {
        case ADD: result = makeIntElement(static_cast<int32_t>(ua + ub)); return true;
        case MUL: result = makeIntElement(static_cast<int32_t>(ua * ub)); return true;
        case DIV:
        case MOD:
            if (!usableDivisor(b)) return false;
            result = makeIntElement(opcode == DIV ? a / b : a % b);
            return true;
        case AND: result = makeIntElement(a & b); return true;
        case OR: result = makeIntElement(a | b); return true;
        case XOR: result = makeIntElement(a ^ b); return true;
        case SHL: result = makeIntElement(static_cast<int32_t>(ua << (ub & 31))); return true;
        case SHR: result = makeIntElement(a >> (ub & 31)); return true;
        case EQU: result = makeBoolElement(a == b); return true;
        case NOT_EQU: result = makeBoolElement(a != b); return true;
        case LT: result = makeBoolElement(a < b); return true;
        case LTE: result = makeBoolElement(a <= b); return true;
        case GT: result = makeBoolElement(a > b); return true;
        case GTE: result = makeBoolElement(a >= b); return true;
        default: return false;
        }
    }
    if (both != STK_TYPE_FLOAT && both != (STK_TYPE_INTEGER | STK_TYPE_FLOAT)) return false;
    const float a = floatOfNumber(left), b = floatOfNumber(right);
    switch (opcode) {
    case ADD: result = makeFloatElement(a + b); return true;
    case MUL: result = makeFloatElement(a * b); return true;
    case DIV: result = makeFloatElement(a / b); return true;
    case MOD: result = makeFloatElement(std::fmod(a, b)); return true;
    default: return false;
    }
}

// `left opcode right` for two integers (arithmetic, bits and comparisons)
// and, for ADD, MUL, DIV and MOD, for numbers of which one is a float.
// False when the instruction itself has to decide: other types or opcodes,
// and integer division by 0 or -1. Integer additions and comparisons, the
// most common by far, are worked out where the call is (the loop is too
// big for the compiler to inline this by itself); the rest is one call.
[[gnu::always_inline]] inline bool numberOperation(uint8_t opcode, const tStackElement &left,
                                                   const tStackElement &right, tStackElement &result) {
    if (((left.properties | right.properties) & STK_TYPE_MASK) == STK_TYPE_INTEGER) {
        const int32_t a = stackElementInt(left), b = stackElementInt(right);
        if (opcode == ADD) {
            result.properties = STK_TYPE_INTEGER;
            result.value = intPayload(integerSum(a, b));
            result.varRef = nullptr;
            return true;
        }
        if (static_cast<uint8_t>(opcode - EQU) <= GTE - EQU && opcode != NOT) {
            result.properties = STK_TYPE_BOOL;
            result.value = boolPayload(compareIntegers(opcode, a, b));
            result.varRef = nullptr;
            return true;
        }
    }
    return anyNumberOperation(opcode, left, right, result);
}
