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

// How the loop runs one instruction. Every kind has its own handler.
enum FAST_KIND : uint8_t {
    FAST_END_OF_STATEMENT,   // the next statement follows
    FAST_END_OF_FUNCTION,    // the last statement ended
    FAST_LOAD_GLOBAL,        // plain load of global slot `operand`
    FAST_LOAD_LOCAL,         // plain load of local slot `operand`
    FAST_LOAD_ARGUMENT,      // plain load of argument `operand`
    FAST_LOAD_THIS_MEMBER,   // plain load of member slot `operand` of `this`
    FAST_LOAD_CONSTANT,      // copy of the constant cell `operand` points to
    FAST_LOAD_INC_GLOBAL,    // pre/post increment or decrement forms of a global slot
    FAST_LOAD_INC_LOCAL,     // ... and of a local slot
    FAST_LOAD_MEMBER,        // member by name of the object below; `operand` remembers its slot position
    FAST_LOAD_FUNCTION,      // a global or local function the LOAD names by position (read when it runs)
    FAST_LOAD_MEMBER_FUNCTION,  // `object.f` for a call, through the LOAD's per-class cache
    FAST_LOAD,               // every other load: decoded when it runs
    FAST_STORE,
    FAST_ADD,
    FAST_MUL,
    FAST_DIV_MOD,
    FAST_COMPARE,
    FAST_UNARY,
    FAST_BINARY,
    FAST_INSTANCEOF,
    FAST_JUMP,               // JMP taken: continue at `target`
    FAST_JUMP_IF_FALSE,      // JNT
    FAST_JUMP_IF_TRUE,       // JT
    FAST_CALL,
    FAST_VGET,
    FAST_VPUSH,
    FAST_PUSH_ATTR,
    FAST_NEW,
    FAST_DELETE,
    FAST_RET,
    FAST_PUSH_SCOPE,
    FAST_POP_SCOPE,
    FAST_INVALID,
    // A constant load with the operator that follows it (and the NEG of
    // `x - c` between them), applied at once to the value below when both
    // are numbers; otherwise run as the plain records.
    FAST_CONSTANT_OPERATOR,
    // A plain variable load followed by such a constant operator.
    FAST_VARIABLE_CONSTANT_OPERATOR,
    // Such a variable-constant comparison, or a COMPARE, followed by JNT or
    // JT: the truth value decides the jump without being pushed.
    FAST_VARIABLE_CONSTANT_BRANCH,
    FAST_COMPARE_BRANCH,
    // A FAST_VARIABLE_CONSTANT_BRANCH comparing with an integer constant by
    // <, <=, > or >=: for an integer variable, `loop` decides the jump.
    FAST_VARIABLE_INTEGER_BRANCH,
    // An increment or decrement of a variable followed by a JMP to another
    // statement (the step of a `for` loop): the loaded value is never used.
    FAST_INCREMENT_JUMP,
    // `variable = expression;`: the STORE of a statement whose target load
    // was left out of the run form. It assigns to the variable `operand`
    // (of the area `targetKind` names) and ends the statement.
    FAST_ASSIGN_VARIABLE,
    // A POP_SCOPE that always closes a block without locals of its own.
    FAST_POP_EMPTY_SCOPE,
    // A fused constant operator, a variable-constant operator, or an ADD or
    // MUL, whose number result goes straight into the FAST_ASSIGN_VARIABLE
    // that follows; otherwise run as the plain records.
    FAST_CONSTANT_OPERATOR_ASSIGN,
    FAST_VARIABLE_CONSTANT_ASSIGN,
    FAST_NUMBER_OPERATOR_ASSIGN,
    // The whole right side of `variable = expression;` over number
    // variables and constants (tNumberProgram), computed in one record
    // that hands its result to the FAST_ASSIGN_VARIABLE `fusedLength`
    // records on; otherwise run as the plain records.
    FAST_NUMBER_STATEMENT,
    // A loop's turn: a FAST_POP_EMPTY_SCOPE at the end of the body, the
    // FAST_INCREMENT_JUMP after it, the loop's variable-constant condition
    // and the PUSH_SCOPE that opens the same body again. The body's block
    // record stays on the scope stack from one turn to the next. The
    // record holds what a turn needs: the loop variable (`targetKind`,
    // `operand`), its `step`, when the loop goes on (`loop`), and the
    // body's first record (`target`).
    FAST_LOOP_STEP,
    // `return variable;`: a plain variable load followed by RET, which hands
    // the variable's value back at once; otherwise run as the plain records.
    FAST_RETURN_VARIABLE,
    FAST_KIND_COUNT
};

// Jump targets: continue at the end of the function.
constexpr int32_t FAST_TARGET_END = -1;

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
    // the fused path covers. FAST_COMPARE_BRANCH and
    // FAST_NUMBER_OPERATOR_ASSIGN: their own opcode. FAST_NUMBER_STATEMENT:
    // how many records on its FAST_ASSIGN_VARIABLE is.
    uint8_t fusedOpcode;
    uint8_t fusedLength;
    // FAST_INCREMENT_JUMP and FAST_LOOP_STEP: +1 or -1.
    // FAST_VARIABLE_CONSTANT_BRANCH and FAST_VARIABLE_INTEGER_BRANCH: how
    // many records after its jump execution goes on when the jump is not taken.
    int8_t step;
    // FAST_ASSIGN_VARIABLE and FAST_LOOP_STEP: the kind of the variable's
    // load (FAST_LOAD_GLOBAL, FAST_LOAD_LOCAL or FAST_LOAD_ARGUMENT).
    FAST_KIND targetKind;
    union {
        // FAST_CONSTANT_OPERATOR: the right operand, the constant or its
        // negation (kept behind the records) when the records subtract it.
        const tStackElement *fusedConstant;
        // FAST_NUMBER_STATEMENT: its program (kept behind the records).
        tNumberProgram *numbers;
        // FAST_LOOP_STEP: its condition as `(variable ^ flip) < bound`:
        // flip 0 for "below", all ones for "above" (~x reverses the order),
        // with the bound flipped the same way. FAST_VARIABLE_INTEGER_BRANCH:
        // when its jump is not taken, the same way.
        struct {
            int32_t bound, flip;
        } loop;
        // FAST_LOAD_FUNCTION: CScriptFunctionObject::getPositionsChanged()
        // when it last found its function (kept in `operand`, found by the
        // position in `target`); 0 before.
        uint64_t positionsSeen;
    };
};
