// A number statement of the run form: the right side of `variable =
// expression;` or `variable.member = expression;` (or a compound
// assignment of either) when it only combines number variables, members of
// objects that plain variables hold and constants with ADD, MUL, DIV, MOD
// and NEG. It is computed in one go, over registers
// that are cells like the variables, by operations typed for the
// int/float mix of its variables (the typing is redone when that mix
// changes). The instruction loop runs the typed operations, threaded like
// its own records.
#pragma once

#include <cstdint>

struct tStackElement;
struct tFastInstruction;

// Registers are numbered: one for each variable (unused: operations read
// variables where they live), then one for each member read (its value,
// copied in when the statement starts), then the constants, then each
// step's result. A statement has at most one more variable or constant than steps.
constexpr int NUMBER_MAX_STEPS = 32;
constexpr int NUMBER_MAX_REGISTERS = (NUMBER_MAX_STEPS + 1) + NUMBER_MAX_STEPS;

// Where a variable operand lives: the areas of FAST_LOAD_GLOBAL,
// FAST_LOAD_LOCAL and FAST_LOAD_ARGUMENT, in that order.
enum NUMBER_AREA : uint8_t { NUMBER_AREA_GLOBAL, NUMBER_AREA_LOCAL, NUMBER_AREA_ARGUMENT };

struct tNumberInput {
    NUMBER_AREA area;
    int32_t index;
};

// A member of an object that a plain variable holds, `variable.name`: the
// member load `load` of the statement (a FAST_LOAD_MEMBER) names it, and the
// statement finds it where that load found it last (its position and layout
// serial, checked at every evaluation); the load's plain records run when
// they do not stand. A member read has its register (`value`), into which
// the statement copies it first.
struct tNumberMember {
    tNumberInput object;
    const tFastInstruction *load;
    tStackElement *value;
};

// One operation of the statement as compiled: `left opcode right` of two
// registers (NEG: of `left` alone).
struct tNumberStep {
    uint8_t opcode;
    uint8_t left, right;
};

// The typed operations of NumberOperationList.h; the instruction loop has
// a handler for each. Each form reads its operands the same way, with no
// choice left to make while it runs.
enum NUMBER_OPERATION : uint8_t {
#define NUMBER_OPERATION(operation, handler) operation,
#include "core/vm/fast/NumberOperationList.h"
#undef NUMBER_OPERATION
    NUMBER_OPERATION_COUNT
};

// One typed operation: its handler in the instruction loop, and the cells
// of its operands (NEG: `left` twice) and of its result: variables where
// they live in the frame the program was typed for, and registers, whose
// type is set when the statement is typed (so every operand's type check
// is the same one). The last step's result is the assigned variable's
// payload; the end's `result` is that variable, whose type, `type`, the
// end writes.
struct tNumberOperation {
    const void *handler;
    const tStackElement *left, *right;
    tStackElement *result;
    unsigned short type;
};

struct tNumberProgram {
    const tNumberInput *inputs;
    const tNumberMember *members;
    const tNumberStep *steps;
    // The registers. The constants sit in theirs from the start (an
    // evaluation never nests, so the program can keep them).
    tStackElement *registers;
    // The variable assigned, in its area, and whether it is also an input
    // (the steps' type checks then find it holding a number); or, with
    // `targetMember.load` set, the member assigned, whose cell each
    // evaluation finds and puts in `targetCell` (the last step and the end
    // write it).
    tNumberInput target;
    bool targetRead;
    tNumberMember targetMember;
    tStackElement *targetCell;
    // Whether the inputs or the target are locals, or arguments: the typed
    // operations then hold for the frame whose areas they were typed in.
    bool usesLocals, usesArguments;
    int32_t inputCount, memberCount, constantCount, stepCount;
    // How many argument cells the inputs and the target use (they exist when
    // a call passed them).
    int32_t arguments;
    // The typed operations for the inputs' types when they were last typed,
    // and the locals and arguments they were typed in: the steps, and the
    // end that writes the result's type (not typed until the first
    // evaluation).
    tNumberOperation *operations;
    const tStackElement *typedLocals, *typedArguments;
    bool typed;
};

// Space for the typed operations of a program: every step, and the end.
inline int numberOperationCapacity(int steps) { return steps + 1; }

// Writes the typed operations of `program` for the current types of its
// inputs in the variable areas `areas` (globals, locals, arguments) and of
// the member values in their registers, with `handlers` indexed by
// NUMBER_OPERATION: false, with nothing typed, when an input is a host
// variable or not a number, or a step has no typed operation (float MOD:
// the instruction's own rules decide it).
bool typeNumberProgram(tNumberProgram &program, tStackElement *const areas[3], const void *const *handlers);

// Whether the typed operations of `program` hold in these areas.
inline bool numberProgramTypedIn(const tNumberProgram &program, const tStackElement *locals,
                                 const tStackElement *arguments) {
    return program.typed && (!program.usesLocals || program.typedLocals == locals) &&
           (!program.usesArguments || program.typedArguments == arguments);
}
