// The number cases of the two-operand instructions as one function, for the
// instruction loop's joined paths. It computes through the number kernels,
// as the operator instructions do for these operand types; everything else
// is left to them.
#pragma once

#include <cstdint>

#include "core/vm/CInstruction.h"
#include "core/vm/tNumberKernels.h"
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

// Integer division by 0 is the instruction's to report, and by -1 the
// kernels' special case: the quick paths leave both to the plain records
// and divide by integerQuotient and integerRemainder.
inline bool usableDivisor(int32_t divisor) { return divisor != 0 && divisor != -1; }

// numberOperation for every operand pair and opcode.
inline bool anyNumberOperation(uint8_t opcode, const tStackElement &left, const tStackElement &right,
                               tStackElement &result) {
    const unsigned short both = (left.properties | right.properties) & STK_TYPE_MASK;
    if (both == STK_TYPE_INTEGER) {
        const int32_t a = stackElementInt(left), b = stackElementInt(right);
        if (isComparison(opcode)) {
            result = makeBoolElement(compareIntegers(opcode, a, b));
            return true;
        }
        if (opcode == DIV || opcode == MOD) {
            if (!usableDivisor(b)) return false;
            result = makeIntElement(opcode == DIV ? integerQuotient(a, b) : integerRemainder(a, b));
            return true;
        }
        int32_t value;
        if (!integerArithmetic(opcode, a, b, value)) return false;
        result = makeIntElement(value);
        return true;
    }
    if (both != STK_TYPE_FLOAT && both != (STK_TYPE_INTEGER | STK_TYPE_FLOAT)) return false;
    if (isComparison(opcode)) {
        result = makeBoolElement(compareFloats(opcode, floatOfNumber(left), floatOfNumber(right)));
        return true;
    }
    float value;
    if (!floatArithmetic(opcode, floatOfNumber(left), floatOfNumber(right), value)) return false;
    result = makeFloatElement(value);
    return true;
}

// `left opcode right` for two integers (arithmetic, bits and comparisons)
// and, for ADD, MUL, DIV, MOD and the comparisons, for numbers of which one
// is a float.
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
            result.value = intPayload(integerAdd(a, b));
            result.varRef = nullptr;
            return true;
        }
        if (isComparison(opcode)) {
            result.properties = STK_TYPE_BOOL;
            result.value = boolPayload(compareIntegers(opcode, a, b));
            result.varRef = nullptr;
            return true;
        }
    }
    return anyNumberOperation(opcode, left, right, result);
}
