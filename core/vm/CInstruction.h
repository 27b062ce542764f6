// The format of compiled code, shared by the compiler, the linker, the
// virtual machine and the listing.
//
// A function's code is a null-terminated array of statements; a statement is
// an array of tInstruction ended by an all-zero record (END_OF_STATEMENT).
// Every statement starts with an empty operand stack. Instruction operands
// that name other instructions (CALL, VGET, VPUSH, PUSH_ATTR, in-statement
// jumps) are indexes within the same statement, 32 bits wide, so that a
// statement may hold any number of instructions; INS_NO_OPERAND1 means
// "none" (the listing shows it as 255).
#pragma once

#include <cstdint>

enum OPCODE : uint8_t {
#define OPCODE(name, operands, text, kind) name,
#include "core/vm/OpcodeList.h"
#undef OPCODE
    OPCODE_COUNT
};

static_assert(OPCODE_COUNT == 46, "the instruction set has 46 opcodes");

// Name and operand count of one opcode; opcodeInfoTable holds one per opcode,
// indexed by opcode, made from OpcodeList.h (entry 0 has no name).
struct tOpcodeInfo {
    const char *name;
    int32_t operandCount;
};

inline constexpr tOpcodeInfo opcodeInfoTable[OPCODE_COUNT] = {
#define OPCODE(name, operands, text, kind) {text, operands},
#include "core/vm/OpcodeList.h"
#undef OPCODE
};

// indexOp1 of a LOAD.
enum LOAD_TYPE : uint8_t {
    LOAD_TYPE_NOT_DEFINED = 0,  // left by the compiler; the linker makes it VARIABLE or FUNCTION
    LOAD_TYPE_NULL,             // indexOp2 0
    LOAD_TYPE_UNDEFINED,        // indexOp2 0
    LOAD_TYPE_CONSTANT,         // indexOp2 = index in the compiler's table of constant elements
    LOAD_TYPE_VARIABLE,         // indexOp2 = slot chosen by the scope field
    LOAD_TYPE_FUNCTION,         // indexOp2 = function position, -1 found by name at call time, -2 no constructor
    LOAD_TYPE_ARGUMENT,         // indexOp2 = parameter position
    LOAD_TYPE_THIS,             // indexOp2 0: the running call's `this` as a value
    LOAD_TYPE_CELL,             // indexOp2 = local slot holding the cell of a variable closures share
    LOAD_TYPE_CAPTURED,         // indexOp2 = position of the cell among the running closure's captures
    LOAD_TYPE_CLOSURE,          // indexOp2 = position among the running function's functions; makes its closure
    LOAD_TYPE_GLOBAL_CELL       // indexOp2 = global slot holding the cell of a top-level block's variable closures share
};

// Bits of tInstruction::properties.
enum : uint16_t {
    INS_PROPERTY_PRE_INC = 0x0001,
    INS_PROPERTY_POST_INC = 0x0002,
    INS_PROPERTY_PRE_DEC = 0x0004,
    INS_PROPERTY_POST_DEC = 0x0008,
    INS_PROPERTY_PRE_NEG = 0x0010,
    INS_PROPERTY_PRE_POST_MASK = 0x001F,

    // One scope field: 0 (global), or exactly one of these.
    INS_PROPERTY_LOCAL_SCOPE = 0x0020,
    INS_PROPERTY_THIS_SCOPE = 0x0040,
    INS_PROPERTY_SUPER_SCOPE = 0x0080,
    INS_PROPERTY_ACCESS_SCOPE = 0x0100,
    INS_PROPERTY_SCOPE_MASK = 0x01E0,

    INS_PROPERTY_RETURN_CALL = 0x0400,
    INS_PROPERTY_KEEP_LEFT_OPERAND = 0x0800,
    INS_PROPERTY_CONSTRUCT = 0x1000,
    // The load is the left side of a plain `=`: a struct attribute it names
    // (by `.` or by key) is added when missing.
    INS_PROPERTY_STORE_TARGET = 0x2000,
};

// The opcodes that create the object a statement starting with them yields.
inline bool opcodeMakesNewObject(uint8_t opcode) {
    return opcode == DECL_VEC || opcode == NEW || opcode == DECL_STRUCT;
}

// "None" values of the two operand fields.
constexpr int32_t INS_NO_OPERAND1 = -1;
constexpr int32_t INS_NO_OPERAND2 = -1;

// A LOAD of a member function through an object, and an operator that called
// a metamethod, remember in indexOp2 what they found for the object's class:
// the class index above the low MEMBER_CACHE_POSITION_BITS bits, the position
// in the class's list below. Class indexes are below 65536 (the class
// registry's cap), so a cache is never negative, as the "not resolved" values
// are; a position that does not fit is simply not cached.
constexpr int MEMBER_CACHE_POSITION_BITS = 15;
constexpr int32_t MEMBER_CACHE_POSITION_MASK = (1 << MEMBER_CACHE_POSITION_BITS) - 1;
constexpr int MEMBER_CACHE_MAX_CLASS = 0xFFFF;

// The cache of a position of class `idxClass`; -1 (not resolved) when either does not fit.
inline int32_t memberCache(int idxClass, int position) {
    if (idxClass < 0 || idxClass > MEMBER_CACHE_MAX_CLASS || position < 0 || position > MEMBER_CACHE_POSITION_MASK)
        return -1;
    return (idxClass << MEMBER_CACHE_POSITION_BITS) | position;
}

// The position a cache holds for class `idxClass`, or -1.
inline int memberCachePosition(int32_t cache, int idxClass) {
    return cache >= 0 && (cache >> MEMBER_CACHE_POSITION_BITS) == idxClass ? (cache & MEMBER_CACHE_POSITION_MASK) : -1;
}

// The three 32-bit fields sit on 4-byte boundaries, so the record needs no
// packing: 16 bytes, and no unaligned loads on the machines that mind them.
struct tInstruction {
    uint8_t operatorType;
    uint16_t properties;
    int32_t indexOp1;
    int32_t indexOp2;
    int32_t idxAstNode;
};

static_assert(sizeof(tInstruction) == 16, "tInstruction has no gaps beyond the opcode's");

// The local variables one function declares in one scope, released by
// POP_SCOPE when that scope is left. The count is 32 bits wide so that a
// scope with many locals is released whole. The natural layout has no gaps,
// so the record needs no packing.
struct tScopeLocals {
    int32_t *varIndexes;
    int32_t varCount;
    int32_t idxScope;
};

// Jump encoding (JMP, JNT, JT), when the jump is taken:
//  - indexOp2 == -1: no jump;
//  - indexOp2 names another statement: continue at its instruction 0 with an
//    empty operand stack (indexOp2 == statement count returns);
//  - indexOp2 names the running statement: continue at instruction indexOp1,
//    keeping the operand stack, unless indexOp1 is 255 (no jump).
