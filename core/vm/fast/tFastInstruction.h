// The form in which the virtual machine runs a function's code: one record
// per instruction, in statement order in one array, with the decoding of
// the instruction done once. Built from the compiled statements the first
// time the function runs, and freed with them (tFunctionInfo::freeCode).
// The compiled instructions stay what the compiler, the linker, the listing
// and the call and metamethod caches read and write.
#pragma once

#include <cstdint>

struct tInstruction;
struct tStackElement;
struct tNumberProgram;
struct tScopeLocals;

// How the loop runs one record: the kinds of FastKindList.h.
enum FAST_KIND : uint8_t {
#define FAST_KIND(kind, handler) kind,
#include "core/vm/fast/FastKindList.h"
#undef FAST_KIND
    FAST_KIND_COUNT
};

// How a plain vector read (FAST_VGET) leaves the element it finds.
enum : int8_t {
    // A reference to it (the plain read).
    VGET_REFERENCE = 0,
    // Its value: the next record takes the element as a value at once.
    VGET_VALUE = 1,
    // The target of `...[...] = source;` whose source the read finds in
    // place (a plain value into a plain element): the store is done and the
    // statement ends; else the reference, and the source's records run.
    VGET_STORE_TARGET = 2,
    // Its value as the left operand of the comparison with a constant
    // (FAST_CONSTANT_OPERATOR) whose truth value only decides the
    // conditional jump after it: two integers jump at once.
    VGET_BRANCH = 3,
    // Its value as that of the FAST_ASSIGN_VARIABLE after it, which ends
    // the statement: assigned at once where the assignment's quick paths
    // apply; else the value, and the assignment runs.
    VGET_ASSIGN = 4,
};

// The sources an element store reads in place (VGET_STORE_TARGET): the
// records between the target's read and the STORE.
enum : uint8_t {
    ELEMENT_SOURCE_VARIABLE,  // a FAST_VARIABLE_STORE
    ELEMENT_SOURCE_CONSTANT,  // a FAST_LOAD_CONSTANT
    ELEMENT_SOURCE_ELEMENT,   // FAST_VARIABLES_VGET, FAST_VARIABLE_VGET and a FAST_VGET of VGET_VALUE
};

// Jump targets: continue at the end of the function.
constexpr int32_t FAST_TARGET_END = -1;

// A block with locals open at a statement of a run form whose blocks open
// no scope records: its locals, and the innermost block with locals around
// it (null at the outermost). A frame's end and a caught error release the
// blocks open where the frame stands from these.
struct tOpenBlock {
    const tScopeLocals *locals;
    const tOpenBlock *outer;
};

struct tFastInstruction {
    // The loop's handler for `kind` (an address inside the loop).
    const void *handler;
    // The compiled instruction, for the out-of-line paths and messages.
    const tInstruction *ins;
    // Decoded operand: a slot or argument index, or a constant cell.
    // FAST_LOAD_MEMBER writes it at run time (a hint, checked on use), and
    // FAST_LOAD_FUNCTION the function it found (see `positionsSeen`).
    intptr_t operand;
    // Index of the statement the instruction belongs to.
    int32_t statement;
    // Jumps: index of the record to continue at, or FAST_TARGET_END.
    // FAST_LOAD_FUNCTION: the LOAD's position its function was found by.
    // FAST_VARIABLE_VALUE and FAST_ARGUMENT_VALUE: index of their call.
    int32_t target;
    // Jumps: whether the target starts another statement (the operand and
    // string stacks start empty there).
    bool newStatement;
    // Jumps: whether the target lies at or before the jump (a loop), which
    // costs a step of the step limit.
    bool backward;
    FAST_KIND kind;
    // What the record is when the fused path does not apply. A joined
    // record whose quick path fails once becomes this kind for good
    // (`kind` and `handler` are rewritten while the code runs).
    FAST_KIND baseKind;
    // FAST_CONSTANT_OPERATOR: the operator's opcode and how many records
    // the fused path covers. FAST_VGET with VGET_STORE_TARGET: the form of
    // the store's source (ELEMENT_SOURCE_...) and how many records on the
    // statement's end is. FAST_COMPARE_BRANCH and
    // FAST_NUMBER_OPERATOR_ASSIGN: their own opcode. The number statements:
    // how many records on its FAST_ASSIGN_VARIABLE is. FAST_LOOP_STEP: how
    // many records on its step's jump is (2 at the end of a block without
    // locals, 1 at the step after the end of one with locals).
    uint8_t fusedOpcode;
    uint8_t fusedLength;
    // FAST_INCREMENT_JUMP, FAST_INCREMENT_STATEMENT and FAST_LOOP_STEP: +1
    // or -1. FAST_VGET: one of the VGET_ forms above. FAST_STORE: 1 when an
    // object may be stored in place (storeObjectInPlace), with fast forms.
    // FAST_VARIABLE_CONSTANT_BRANCH and its integer and float forms: how
    // many records after its jump execution goes on when the jump is not taken.
    // FAST_CALL: 1 while its arguments are pushed as values (their objects
    // noted), so that it has none to convert; 0 otherwise.
    int8_t step;
    // FAST_ASSIGN_VARIABLE, FAST_INCREMENT_STATEMENT and FAST_LOOP_STEP: the kind of the variable's
    // load (FAST_LOAD_GLOBAL, FAST_LOAD_LOCAL or FAST_LOAD_ARGUMENT).
    FAST_KIND targetKind;
    union {
        // FAST_CONSTANT_OPERATOR: the right operand, the constant or its
        // negation (kept behind the records) when the records subtract it.
        const tStackElement *fusedConstant;
        // The number statements: their program (kept behind the records).
        tNumberProgram *numbers;
        // FAST_LOOP_STEP: its condition as `(variable ^ flip) < bound`
        // (FAST_LOOP_STEP_BOUND: `bound` written each turn from the other
        // variable, which the condition's second load names):
        // flip 0 for "below", all ones for "above" (~x reverses the order),
        // with the bound flipped the same way. FAST_VARIABLE_INTEGER_BRANCH:
        // when its jump is not taken, the same way.
        struct {
            int32_t bound, flip;
        } loop;
        // FAST_VARIABLE_FLOAT_BRANCH: the constant, and whether the jump is
        // taken when the comparison (the next record's opcode) holds.
        struct {
            float constant;
            bool jumpsWhenHolds;
        } floatBranch;
        // FAST_LOAD_FUNCTION: the engine's functionPositionsChanged
        // when it last found its function (kept in `operand`, found by the
        // position in `target`); 0 before.
        uint64_t positionsSeen;
        // FAST_LOAD_MEMBER: the serial of the layout (tMemberLayout::serial)
        // in which the member's name was last found at position `operand`; 0 before.
        uint64_t memberSerial;
        // FAST_POP_LOCALS_SCOPE: the locals of the block it closes (which
        // opened no scope record).
        const tScopeLocals *scopeLocals;
    };
};
