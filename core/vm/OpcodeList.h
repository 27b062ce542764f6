// Every opcode of the compiled code, once, in opcode order: the order gives
// the values, which the listing, the compiled code and the tests depend on.
// Each line is OPCODE(name, operands, text): the enumerator, the operand
// count the listing shows and the name it prints (none for the statement
// end). Included wherever a table indexed by opcode is built, with OPCODE
// defined just before and undefined after: the OPCODE enum (CInstruction.h)
// and the listing's tOpcodeInfo table (CCompiler::opcodeInfoTable).
// No include guard: each inclusion builds another table.
OPCODE(END_OF_STATEMENT, 0, nullptr)  // ends a statement; an all-zero record
OPCODE(STORE, 2, "STORE")             // pops value, pops target reference; assigns; pushes the value
OPCODE(LOAD, 1, "LOAD")               // indexOp1 = load kind, indexOp2 by kind; pushes one value
OPCODE(EQU, 2, "EQU")                 // pops right, pops left, pushes left == right
OPCODE(NOT_EQU, 2, "NOT_EQU")         // pops right, pops left, pushes left != right
OPCODE(LT, 2, "LT")                   // pops right, pops left, pushes left < right
OPCODE(LTE, 2, "LTE")                 // pops right, pops left, pushes left <= right
OPCODE(NOT, 1, "NOT")                 // pops one, pushes its negation (bools; else the "!" metamethod)
OPCODE(GT, 2, "GT")                   // pops right, pops left, pushes left > right
OPCODE(GTE, 2, "GTE")                 // pops right, pops left, pushes left >= right
OPCODE(ADD, 2, "ADD")                 // pops right, pops left, pushes the sum or the joined text
OPCODE(NEG, 1, "NEG")                 // pops one, pushes it negated; subtraction adds a negated operand
OPCODE(LOGIC_AND, 2, "LOGIC_AND")     // pops two bools, pushes both; no short circuit
OPCODE(LOGIC_OR, 2, "LOGIC_OR")       // pops two bools, pushes either; no short circuit
OPCODE(DIV, 2, "DIV")                 // pops right, pops left, pushes the quotient
OPCODE(MUL, 2, "MUL")                 // pops right, pops left, pushes the product
OPCODE(MOD, 2, "MOD")                 // pops right, pops left, pushes the remainder
OPCODE(AND, 2, "AND")                 // pops right, pops left, pushes the bitwise and
OPCODE(OR, 2, "OR")                   // pops right, pops left, pushes the bitwise or
OPCODE(XOR, 2, "XOR")                 // pops right, pops left, pushes the bitwise exclusive or
OPCODE(SHL, 2, "SHL")                 // pops right, pops left, pushes left shifted left by right
OPCODE(SHR, 2, "SHR")                 // pops right, pops left, pushes left shifted right by right
OPCODE(JMP, 2, "JMP")                 // indexOp1 = target instruction or 255, indexOp2 = target statement or -1
OPCODE(JNT, 2, "JNT")                 // pops; jumps as JMP when its value word is zero
OPCODE(JT, 2, "JT")                   // pops; jumps as JMP when its value word is not zero
OPCODE(CALL, 1, "CALL")               // indexOp1 = instruction that loaded the function, indexOp2 = argument count
OPCODE(PUSH, 1, "PUSH")               // never written by the compiler
OPCODE(VGET, 1, "VGET")               // indexOp1 = vector instruction, indexOp2 = last index instruction
OPCODE(VPUSH, 1, "VPUSH")             // indexOp1 = DECL_VEC instruction, indexOp2 = first element instruction
OPCODE(VPOP, 1, "VPOP")               // never written by the compiler
OPCODE(DECL_VEC, 1, "DECL_VEC")       // pushes a new empty vector
OPCODE(RET, 1, "RET")                 // indexOp1 = instruction whose value is returned
OPCODE(NEW, 1, "NEW")                 // indexOp1 = class index; pushes the new object
OPCODE(DELETE_OP, 1, "DELETE_OP")     // pops a variable reference and releases its object
OPCODE(OBJECT_ACCESS, 2, "OBJECT_ACCESS")  // never written by the compiler
OPCODE(INSTANCEOF, 2, "INSTANCEOF")   // left = value, right = constant holding a class index
OPCODE(PUSH_SCOPE, 1, "PUSH_SCOPE")   // indexOp2 = scope index
OPCODE(POP_SCOPE, 0, "POP_SCOPE")     // leaves the innermost scope
OPCODE(DECL_STRUCT, 0, "DECL_STRUCT") // pushes a new empty struct
OPCODE(PUSH_ATTR, 2, "PUSH_ATTR")     // indexOp1 = DECL_STRUCT instruction, indexOp2 = value instruction
