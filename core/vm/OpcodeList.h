// Every opcode of the compiled code, once, in opcode order: the order gives
// the values, which the listing, the compiled code and the tests depend on.
// Each line is OPCODE(name, operands, text, kind): the enumerator, the
// operand count the listing shows, the name it prints (none for the
// statement end) and the plain run-form kind that runs the instruction
// (FastKindList.h; a LOAD's is refined from its operands). Included wherever
// a table indexed by opcode is built, with OPCODE defined just before and
// undefined after: the OPCODE enum (CInstruction.h), the listing's
// tOpcodeInfo table (opcodeInfoTable) and the run-form builder's
// kinds (CVirtualMachineFastCode.cpp).
// No include guard: each inclusion builds another table.
OPCODE(END_OF_STATEMENT, 0, nullptr, FAST_END_OF_STATEMENT)  // ends a statement; an all-zero record
OPCODE(STORE, 2, "STORE", FAST_STORE)                        // pops value and target reference, assigns, pushes value
OPCODE(LOAD, 1, "LOAD", FAST_LOAD)                           // indexOp1 = load kind, indexOp2 by kind; pushes one value
OPCODE(EQU, 2, "EQU", FAST_COMPARE)                          // pops right, pops left, pushes left == right
OPCODE(NOT_EQU, 2, "NOT_EQU", FAST_COMPARE)                  // pops right, pops left, pushes left != right
OPCODE(LT, 2, "LT", FAST_COMPARE)                            // pops right, pops left, pushes left < right
OPCODE(LTE, 2, "LTE", FAST_COMPARE)                          // pops right, pops left, pushes left <= right
OPCODE(NOT, 1, "NOT", FAST_UNARY)                            // pops one, pushes its negation (or the "!" metamethod)
OPCODE(GT, 2, "GT", FAST_COMPARE)                            // pops right, pops left, pushes left > right
OPCODE(GTE, 2, "GTE", FAST_COMPARE)                          // pops right, pops left, pushes left >= right
OPCODE(ADD, 2, "ADD", FAST_ADD)                              // pops right, pops left, pushes the sum or the joined text
OPCODE(NEG, 1, "NEG", FAST_UNARY)                            // pops one, pushes it negated (subtraction adds it)
OPCODE(LOGIC_AND, 2, "LOGIC_AND", FAST_BINARY)               // pops two bools, pushes both; no short circuit
OPCODE(LOGIC_OR, 2, "LOGIC_OR", FAST_BINARY)                 // pops two bools, pushes either; no short circuit
OPCODE(DIV, 2, "DIV", FAST_DIV_MOD)                          // pops right, pops left, pushes the quotient
OPCODE(MUL, 2, "MUL", FAST_MUL)                              // pops right, pops left, pushes the product
OPCODE(MOD, 2, "MOD", FAST_DIV_MOD)                          // pops right, pops left, pushes the remainder
OPCODE(AND, 2, "AND", FAST_BINARY)                           // pops right, pops left, pushes the bitwise and
OPCODE(OR, 2, "OR", FAST_BINARY)                             // pops right, pops left, pushes the bitwise or
OPCODE(XOR, 2, "XOR", FAST_BINARY)                           // pops right, pops left, pushes the bitwise exclusive or
OPCODE(SHL, 2, "SHL", FAST_BINARY)                           // pops right, pops left, pushes left << right
OPCODE(SHR, 2, "SHR", FAST_BINARY)                           // pops right, pops left, pushes left >> right
OPCODE(JMP, 2, "JMP", FAST_JUMP)                             // indexOp1 = instruction or 255, indexOp2 = statement or -1
OPCODE(JNT, 2, "JNT", FAST_JUMP_IF_FALSE)                    // pops; jumps as JMP when its value word is zero
OPCODE(JT, 2, "JT", FAST_JUMP_IF_TRUE)                       // pops; jumps as JMP when its value word is not zero
OPCODE(CALL, 1, "CALL", FAST_CALL)                           // indexOp1 = the function load, indexOp2 = argument count
OPCODE(PUSH, 1, "PUSH", FAST_INVALID)                        // never written by the compiler
OPCODE(VGET, 1, "VGET", FAST_VGET)                           // indexOp1 = the vector, indexOp2 = the last index
OPCODE(VPUSH, 1, "VPUSH", FAST_VPUSH)                        // indexOp1 = the DECL_VEC, indexOp2 = the first element
OPCODE(VPOP, 1, "VPOP", FAST_INVALID)                        // never written by the compiler
OPCODE(DECL_VEC, 1, "DECL_VEC", FAST_NEW)                    // pushes a new empty vector
OPCODE(RET, 1, "RET", FAST_RET)                              // indexOp1 = instruction whose value is returned
OPCODE(NEW, 1, "NEW", FAST_NEW)                              // indexOp2 = class index; pushes the new object
OPCODE(DELETE_OP, 1, "DELETE_OP", FAST_DELETE)               // pops a variable reference and releases its object
OPCODE(OBJECT_ACCESS, 2, "OBJECT_ACCESS", FAST_INVALID)      // never written by the compiler
OPCODE(INSTANCEOF, 2, "INSTANCEOF", FAST_INSTANCEOF)         // left = value, right = constant holding a class index
OPCODE(PUSH_SCOPE, 1, "PUSH_SCOPE", FAST_PUSH_SCOPE)         // indexOp2 = scope index
OPCODE(POP_SCOPE, 0, "POP_SCOPE", FAST_POP_SCOPE)            // leaves the innermost scope
OPCODE(DECL_STRUCT, 0, "DECL_STRUCT", FAST_NEW)              // pushes a new empty struct
OPCODE(PUSH_ATTR, 2, "PUSH_ATTR", FAST_PUSH_ATTR)            // indexOp1 = the DECL_STRUCT, indexOp2 = the value
OPCODE(IN_HAS, 2, "IN_HAS", FAST_FOR_IN)                     // pops position, pops container; pushes whether it has an item there
OPCODE(IN_ITEM, 2, "IN_ITEM", FAST_FOR_IN)                   // pops position, pops container; pushes the item there
OPCODE(RENEW_CELLS, 0, "RENEW_CELLS", FAST_RENEW_CELLS)      // indexOp2 = loop scope, whose shared variables get fresh cells
OPCODE(TRY, 2, "TRY", FAST_TRY)                              // indexOp2 = the catch block's statement; opens a handler
OPCODE(END_TRY, 1, "END_TRY", FAST_END_TRY)                  // indexOp2 = how many handlers of the frame it closes
OPCODE(CAUGHT, 0, "CAUGHT", FAST_CAUGHT)                     // pushes the caught error as {message, file, line, value}
