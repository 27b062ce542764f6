// Every typed operation of the number statements, once:
// NUMBER_OPERATION(operation, handler), the enumerator and the label of its
// handler in CVirtualMachine::runStatements. Included with NUMBER_OPERATION
// defined just before and undefined after, for the NUMBER_OPERATION enum
// (tNumberProgram.h) and the loop's table of number handlers. A float
// operation has three forms in this order: both operands floats, the left
// one an integer, the right one an integer (made floats first, as the
// instructions do); typeNumberProgram relies on that order. Each falls back
// to retyping the statement when an operand no longer holds its type, and
// to the statement's plain records when retyping fails.
// No include guard: each inclusion builds another table.
NUMBER_OPERATION(NUMBER_INTEGER_ADD, number_integer_add)  // integerAdd
NUMBER_OPERATION(NUMBER_INTEGER_MUL, number_integer_mul)  // integerMul
NUMBER_OPERATION(NUMBER_INTEGER_DIV, number_integer_div)  // integerQuotient; a divisor 0 or -1: the plain records for good
NUMBER_OPERATION(NUMBER_INTEGER_MOD, number_integer_mod)  // integerRemainder; a divisor 0 or -1: the plain records for good
NUMBER_OPERATION(NUMBER_INTEGER_NEG, number_integer_neg)  // integerNeg of `left`
NUMBER_OPERATION(NUMBER_FLOAT_ADD, number_float_add)      // floatAdd
NUMBER_OPERATION(NUMBER_FLOAT_ADD_LEFT_INTEGER, number_float_add_left_integer)  // floatAdd, the left integer made a float
NUMBER_OPERATION(NUMBER_FLOAT_ADD_RIGHT_INTEGER, number_float_add_right_integer)  // floatAdd, the right integer made a float
NUMBER_OPERATION(NUMBER_FLOAT_MUL, number_float_mul)      // floatMul
NUMBER_OPERATION(NUMBER_FLOAT_MUL_LEFT_INTEGER, number_float_mul_left_integer)  // floatMul, the left integer made a float
NUMBER_OPERATION(NUMBER_FLOAT_MUL_RIGHT_INTEGER, number_float_mul_right_integer)  // floatMul, the right integer made a float
NUMBER_OPERATION(NUMBER_FLOAT_DIV, number_float_div)      // floatDiv
NUMBER_OPERATION(NUMBER_FLOAT_DIV_LEFT_INTEGER, number_float_div_left_integer)  // floatDiv, the left integer made a float
NUMBER_OPERATION(NUMBER_FLOAT_DIV_RIGHT_INTEGER, number_float_div_right_integer)  // floatDiv, the right integer made a float
NUMBER_OPERATION(NUMBER_FLOAT_NEG, number_float_neg)      // floatNeg of `left`
NUMBER_OPERATION(NUMBER_END, number_end)                  // writes the result's type; the statement is done
