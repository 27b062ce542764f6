// A number statement of the run form: the right side of `variable =
// expression;` when it only combines number variables and constants with
// ADD, MUL, DIV, MOD and NEG. It is computed in one go, over 32-bit
// registers, by operations typed for the int/float mix of its variables
// (the typing is redone when that mix changes). The instruction loop runs
// the typed operations, threaded like its own records.
#pragma once

#include <cstdint>
#include <cstring>

struct tStackElement;

// Registers are numbered: the variables first, then the constants, then
// each step's result, then int-to-float conversions made by the typing.
// A statement has at most one more variable or constant than steps, and
// each step converts at most two registers.
constexpr int NUMBER_MAX_STEPS = 32;
constexpr int NUMBER_MAX_REGISTERS = (NUMBER_MAX_STEPS + 1) + NUMBER_MAX_STEPS + 2 * NUMBER_MAX_STEPS;

// Where a variable operand lives: the areas of FAST_LOAD_GLOBAL,
// FAST_LOAD_LOCAL and FAST_LOAD_ARGUMENT, in that order.
enum NUMBER_AREA : uint8_t { NUMBER_AREA_GLOBAL, NUMBER_AREA_LOCAL, NUMBER_AREA_ARGUMENT };

struct tNumberInput {
    NUMBER_AREA area;
    int32_t index;
};

// One operation of the statement as compiled: `left opcode right` of two
// registers (NEG: of `left` alone).
struct tNumberStep {
    uint8_t opcode;
    uint8_t left, right;
};

// The typed operations; the instruction loop has a handler for each.
enum NUMBER_OPERATION : uint8_t {
    NUMBER_LOAD_INTEGER,
    NUMBER_LOAD_FLOAT,
    NUMBER_SAVE,
    NUMBER_TO_FLOAT,
    NUMBER_ACCUMULATOR_TO_FLOAT,
    NUMBER_INTEGER_ADD,
    NUMBER_INTEGER_MUL,
    NUMBER_INTEGER_DIV,
    NUMBER_INTEGER_MOD,
    NUMBER_INTEGER_NEG,
    NUMBER_FLOAT_ADD,
    NUMBER_FLOAT_MUL,
    NUMBER_FLOAT_DIV,
    NUMBER_FLOAT_NEG,
    NUMBER_END,
    NUMBER_OPERATION_COUNT
};

// One typed operation: the handler inside the evaluation loop, and
// registers. Every step leaves its result in an accumulator kept in a
// machine register; `flags` tells which operands are the accumulator (the
// step before's result), and a result that a later step reads otherwise
// is saved to its register. The loads that start a typed program read
// input `index` of area `left` into register `result`, and check that it
// still has the type the program was typed for. The end's `index` is the
// result's type.
enum : uint8_t { NUMBER_LEFT_ACCUMULATOR = 1, NUMBER_RIGHT_ACCUMULATOR = 2 };

struct tNumberOperation {
    const void *handler;
    uint8_t result, left, right, flags;
    int32_t index;
};

struct tNumberProgram {
    const tNumberInput *inputs;
    const tNumberStep *steps;
    // The registers. The constants' payloads sit in theirs from the start
    // (an evaluation never nests, so the program can keep them); bit k of
    // `constantFloats` tells whether constant k is a float.
    uint32_t *registers;
    uint64_t constantFloats;
    int32_t inputCount, constantCount, stepCount;
    // How many argument cells the inputs read (they exist when a call passed them).
    int32_t arguments;
    // The typed operations for the inputs' types when they were last typed:
    // a load for every input, the steps, and the end that hands the result
    // (null until the first evaluation).
    tNumberOperation *operations;
    bool typed;
};

// Space for the typed operations of a program: a load for every input,
// every step with a conversion for each of its operands and a save of its
// result, and the end.
inline int numberOperationCapacity(int inputs, int steps) { return inputs + 4 * steps + 1; }

// Writes the typed operations of `program` for the current types of its
// inputs in the variable areas `areas` (globals, locals, arguments), with
// `handlers` indexed by NUMBER_OPERATION: false, with nothing typed, when
// an input is a host variable or not a number, or a step has no typed
// operation (float MOD: the instruction's own rules decide it).
bool typeNumberProgram(tNumberProgram &program, tStackElement *const areas[3], const void *const *handlers);

// Integer division by 0 and -1 is the instruction's to report or special-case.
inline bool usableDivisor(int32_t divisor) { return divisor != 0 && divisor != -1; }

// A register's float, and a float as a register's payload.
inline float numberFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline uint32_t numberBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}
