// A number statement of the run form: the right side of `variable =
// expression;` when it only combines number variables and constants with
// ADD, MUL, DIV, MOD and NEG. It is computed in one go, over 32-bit
// registers, by operations typed for the int/float mix of its variables
// (the typing is redone when that mix changes). The instruction loop runs
// the typed operations, threaded like its own records.
#pragma once

#include <cstdint>

struct tStackElement;

// Registers are numbered: one for each variable (unused: operations read
// variables where they live), then the constants, then each step's
// result. A statement has at most one more variable or constant than steps.
constexpr int NUMBER_MAX_STEPS = 32;
constexpr int NUMBER_MAX_REGISTERS = (NUMBER_MAX_STEPS + 1) + NUMBER_MAX_STEPS;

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

// Where a typed operation finds an operand: a register, the accumulator
// (the step before's result, kept in a machine register), or a variable,
// read where it lives once its type is checked to be the one typed for.
enum NUMBER_OPERAND : uint8_t {
    NUMBER_OPERAND_REGISTER,
    NUMBER_OPERAND_ACCUMULATOR,
    NUMBER_OPERAND_INTEGER_VARIABLE,
    NUMBER_OPERAND_FLOAT_VARIABLE
};

struct tNumberOperand {
    NUMBER_OPERAND kind;
    NUMBER_AREA area;
    // An integer a float operation makes a float first, as the instructions do.
    bool toFloat;
    // The register, or the variable's index in its area.
    int32_t index;
};

// One typed operation: its handler in the instruction loop, its operands
// (NEG: `left` twice) and the register its result also goes to, for a
// later step that reads it other than as the accumulator. The end's `type`
// is the result's type.
struct tNumberOperation {
    const void *handler;
    tNumberOperand left, right;
    uint8_t result;
    unsigned short type;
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
    // the steps, and the end that hands the result (not typed until the
    // first evaluation).
    tNumberOperation *operations;
    bool typed;
};

// Space for the typed operations of a program: every step, and the end.
inline int numberOperationCapacity(int steps) { return steps + 1; }

// Writes the typed operations of `program` for the current types of its
// inputs in the variable areas `areas` (globals, locals, arguments), with
// `handlers` indexed by NUMBER_OPERATION: false, with nothing typed, when
// an input is a host variable or not a number, or a step has no typed
// operation (float MOD: the instruction's own rules decide it).
bool typeNumberProgram(tNumberProgram &program, tStackElement *const areas[3], const void *const *handlers);
