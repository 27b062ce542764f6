// A number statement of the run form: the right side of `variable =
// expression;` when it only combines number variables and constants with
// ADD, MUL, DIV, MOD and NEG. It is computed in one go, over 32-bit
// registers, by operations typed for the int/float mix of its variables
// (the typing is redone when that mix changes).
#pragma once

#include <cstdint>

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

// One typed operation: the handler inside the evaluation loop, and
// registers. Every step leaves its result in an accumulator kept in a
// machine register; `flags` tells which operands are the accumulator (the
// step before's result), and a result that a later step reads otherwise
// is saved to its register. The loads that start a typed program read
// input `index` of area `left` into register `result`, and check that it
// still has the type the program was typed for.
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
    bool resultFloat;
};

// A number statement's value: a cell's payload and type.
struct tNumberResult {
    intptr_t value;
    unsigned short type;
};

// Space for the typed operations of a program: a load for every input,
// every step with a conversion for each of its operands and a save of its
// result, and the end.
inline int numberOperationCapacity(int inputs, int steps) { return inputs + 4 * steps + 1; }

// Computes a number statement over the variable areas `areas` (globals,
// locals, arguments): false, with nothing changed, as soon as a variable is
// a host variable or not a number, or a step would not give the number its
// instruction gives (integer division by 0 or -1, float MOD).
bool runNumberProgram(tNumberProgram &program, tStackElement *const areas[3], tNumberResult &result);
