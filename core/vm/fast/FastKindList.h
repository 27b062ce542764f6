// Every kind of run-form record, once: FAST_KIND(kind, handler), the
// enumerator and the label of its handler in CVirtualMachine::runStatements.
// Included with FAST_KIND defined just before and undefined after, for the
// FAST_KIND enum (tFastInstruction.h) and the loop's handler table, so that
// no kind can lack a handler. The three plain variable loads stand in
// area order (globals, locals, arguments), as the loop indexes its areas
// and the number statements their inputs by them.
// No include guard: each inclusion builds another table.
//
// The plain kinds: one record per compiled instruction. Without fast forms
// every load is FAST_LOAD and every operator FAST_OPERATOR: the decoded
// loads and the operators' inline number cases are fast forms too.
FAST_KIND(FAST_END_OF_STATEMENT, op_end_of_statement)  // resets both stacks; the next statement follows
FAST_KIND(FAST_END_OF_FUNCTION, op_end_of_function)    // the last statement ended: the frame returns
FAST_KIND(FAST_LOAD_GLOBAL, op_load_global)            // reference to global slot `operand`; else FAST_LOAD
FAST_KIND(FAST_LOAD_LOCAL, op_load_local)              // reference to local slot `operand`; else FAST_LOAD
FAST_KIND(FAST_LOAD_ARGUMENT, op_load_argument)        // reference to argument `operand`; else FAST_LOAD
FAST_KIND(FAST_LOAD_THIS_MEMBER, op_load_this_member)  // reference to member slot `operand` of `this`; else FAST_LOAD
FAST_KIND(FAST_LOAD_CONSTANT, op_load_constant)        // copy of the constant cell `operand` points to; else FAST_LOAD
FAST_KIND(FAST_LOAD_INC_GLOBAL, op_load_inc_global)  // a global's post-increment or -decrement in place; else loadSlot's pre/post forms
FAST_KIND(FAST_LOAD_INC_LOCAL, op_load_inc_local)  // a local's post-increment or -decrement in place; else loadSlot's pre/post forms
FAST_KIND(FAST_LOAD_MEMBER, op_load_member)  // member by name of the object below, slot `operand` tried first; else FAST_LOAD
FAST_KIND(FAST_LOAD_FUNCTION, op_load_function)  // function the LOAD names by position, kept while positions stand; else FAST_LOAD
FAST_KIND(FAST_LOAD_MEMBER_FUNCTION, op_load_member_function)  // `object.f` through the LOAD's per-class cache; else FAST_LOAD
FAST_KIND(FAST_LOAD_CELL, op_load_cell)  // reference to the variable in the cell of local slot `operand`; else FAST_LOAD
FAST_KIND(FAST_LOAD_CAPTURED, op_load_captured)  // reference to the running closure's captured variable `operand`; else FAST_LOAD
FAST_KIND(FAST_LOAD, op_load)                          // any load, decoded when it runs (loadInstruction)
FAST_KIND(FAST_STORE, op_store)                        // plain value into plain slot in place; else storeInstruction
FAST_KIND(FAST_ADD, op_add)                            // integer sum, numbers by numberOperation; else addOperator
FAST_KIND(FAST_MUL, op_mul)  // integer product, numbers by numberOperation; else binaryOperator
FAST_KIND(FAST_DIV_MOD, op_div_mod)  // integer DIV or MOD by a divisor not 0 or -1; else binaryOperator
FAST_KIND(FAST_COMPARE, op_compare)                    // comparison of two integers; else compareOperator
FAST_KIND(FAST_UNARY, op_unary)                        // integer NEG; else unaryOperator
FAST_KIND(FAST_BINARY, op_binary)                      // logic and bit operators: binaryOperator
FAST_KIND(FAST_OPERATOR, op_operator)                  // any operator by its general function alone (fast forms off)
FAST_KIND(FAST_INSTANCEOF, op_instanceof)              // instanceOfOperator
FAST_KIND(FAST_JUMP, op_jump)                          // JMP taken: continue at `target`, a backward one costs a step
FAST_KIND(FAST_JUMP_IF_FALSE, op_jump_if_false)        // JNT: pops, FAST_JUMP when the value word is zero
FAST_KIND(FAST_JUMP_IF_TRUE, op_jump_if_true)          // JT: pops, FAST_JUMP when the value word is not zero
FAST_KIND(FAST_CALL, op_call)  // a function cell as its load made it, called at once; else callInstruction
FAST_KIND(FAST_VGET, op_vget)  // reference to a vector element in range (its value with `step` 1); else vectorGet
FAST_KIND(FAST_VPUSH, op_vpush)                        // vectorPush
FAST_KIND(FAST_PUSH_ATTR, op_push_attr)                // pushAttribute
FAST_KIND(FAST_NEW, op_new)                            // NEW, DECL_VEC, DECL_STRUCT: newObject
FAST_KIND(FAST_DELETE, op_delete)                      // deleteObject
FAST_KIND(FAST_RET, op_ret)                            // hands the top value (or undefined) back; the frame returns
FAST_KIND(FAST_PUSH_SCOPE, op_push_scope)              // opens block scope indexOp2
FAST_KIND(FAST_POP_SCOPE, op_pop_scope)                // closes the innermost block, its locals and unheld objects
FAST_KIND(FAST_FOR_IN, op_for_in)                      // IN_HAS, IN_ITEM: forInInstruction
FAST_KIND(FAST_RENEW_CELLS, op_renew_cells)            // RENEW_CELLS: fresh cells for the loop scope's shared variables
FAST_KIND(FAST_TRY, op_try)                            // opens a handler that resumes at `target` (tryHandlers)
FAST_KIND(FAST_END_TRY, op_end_try)                    // closes the innermost indexOp2 handlers
FAST_KIND(FAST_CAUGHT, op_caught)                      // pushCaughtError
FAST_KIND(FAST_RESUME_CATCH, op_resume_catch)          // never built: an entry's first record while a catch resumes the run
FAST_KIND(FAST_INVALID, op_invalid)                    // an opcode the loop does not run: an error
//
// The joined and specialised kinds, made only with fast forms on. Each
// computes what its plain records compute; where its quick path does not
// apply, it runs them (FAST_ASSIGN_VARIABLE and the scope pops have no
// plain records of their own and fall back within their handler).
// `c op` (or `c NEG ADD`) on the value below: numberOperation; else its plain records for good
FAST_KIND(FAST_CONSTANT_OPERATOR, op_constant_operator)
// a plain variable load and a FAST_CONSTANT_OPERATOR: the number pushed at once; else the plain records for good
FAST_KIND(FAST_VARIABLE_CONSTANT_OPERATOR, op_variable_constant_operator)
// a variable-constant comparison and its JNT or JT: jumps on the truth value; else the plain records for good
FAST_KIND(FAST_VARIABLE_CONSTANT_BRANCH, op_variable_constant_branch)
// the same by <, <=, > or >= with an integer constant: one test of an integer; else FAST_VARIABLE_CONSTANT_BRANCH
FAST_KIND(FAST_VARIABLE_INTEGER_BRANCH, op_variable_integer_branch)
// the same with a float constant: one float comparison when the variable holds a float; else FAST_VARIABLE_CONSTANT_BRANCH
FAST_KIND(FAST_VARIABLE_FLOAT_BRANCH, op_variable_float_branch)
// a COMPARE and its JNT or JT: numberOperation decides the jump; else the plain records for good
FAST_KIND(FAST_COMPARE_BRANCH, op_compare_branch)
// an integer variable's increment and a JMP to another statement (a loop's step); else the plain records for good
FAST_KIND(FAST_INCREMENT_JUMP, op_increment_jump)
// the STORE of `variable = expression;`, the target load left out: plain value in place; else storeInstruction
FAST_KIND(FAST_ASSIGN_VARIABLE, op_assign_variable)
// a POP_SCOPE that closes a block without locals, whose PUSH_SCOPE is left out: releases the unheld objects
FAST_KIND(FAST_POP_EMPTY_SCOPE, op_pop_empty_scope)
// a FAST_CONSTANT_OPERATOR whose number goes straight into the assignment after it; else the plain records for good
FAST_KIND(FAST_CONSTANT_OPERATOR_ASSIGN, op_constant_operator_assign)
// a FAST_VARIABLE_CONSTANT_OPERATOR whose number goes straight into the assignment; else the plain records for good
FAST_KIND(FAST_VARIABLE_CONSTANT_ASSIGN, op_variable_constant_assign)
// an ADD or MUL whose number goes straight into the assignment; else the plain records for good
FAST_KIND(FAST_NUMBER_OPERATOR_ASSIGN, op_number_operator_assign)
// the number right side of `variable = expression;` (tNumberProgram); else the plain records (for good if untypable)
FAST_KIND(FAST_NUMBER_STATEMENT, op_number_statement)
// a FAST_NUMBER_STATEMENT that reads or assigns members: their cells found first; else the plain records this time
FAST_KIND(FAST_NUMBER_MEMBER_STATEMENT, op_number_member_statement)
// a loop's turn: empty body end, integer step and condition, body again; else FAST_POP_EMPTY_SCOPE this turn
FAST_KIND(FAST_LOOP_STEP, op_loop_step)
// `return variable;`: the load and RET in one; else the plain load this time
FAST_KIND(FAST_RETURN_VARIABLE, op_return_variable)
// a plain variable load that is the index of the vector read after it: read in place; else the plain load this time
FAST_KIND(FAST_VARIABLE_VGET, op_variable_vget)
// a plain variable load that is the vector of the FAST_VARIABLE_VGET after it: both read in place; else the plain load this time
FAST_KIND(FAST_VARIABLES_VGET, op_variables_vget)
// a plain variable load that is the object of the FAST_LOAD_MEMBER after it: read in place; else the plain load this time
FAST_KIND(FAST_VARIABLE_MEMBER, op_variable_member)
// a plain variable load that is the source of the STORE after it: read in place; else the plain load this time
FAST_KIND(FAST_VARIABLE_STORE, op_variable_store)
// a plain variable load that is the value of the FAST_ASSIGN_VARIABLE after it: read in place; else the plain load this time
FAST_KIND(FAST_VARIABLE_ASSIGN, op_variable_assign)
// a POP_SCOPE that closes a block with locals, found when the code was built: releases them
FAST_KIND(FAST_POP_LOCALS_SCOPE, op_pop_locals_scope)
// a global or local load that is an argument of the call at `target`, which nothing before that call can write: its value; else the plain load
FAST_KIND(FAST_VARIABLE_VALUE, op_variable_value)
// the same for an argument load
FAST_KIND(FAST_ARGUMENT_VALUE, op_argument_value)
// an integer variable's ++ or -- that is a statement of its own: in place, nothing pushed, the end stepped over; else the plain load this time
FAST_KIND(FAST_INCREMENT_STATEMENT, op_increment_statement)
// a plain variable load that is the left operand of the FAST_COMPARE_BRANCH two on, its right one too: both integers compared in place; else the plain load this time
FAST_KIND(FAST_VARIABLES_BRANCH, op_variables_branch)
// FAST_LOOP_STEP whose condition compares the variable with another one, strictly: the bound written from it each turn; else as FAST_LOOP_STEP
FAST_KIND(FAST_LOOP_STEP_BOUND, op_loop_step_bound)
// `variable.name = value;` with the value a plain variable or a constant: in place; else FAST_VARIABLE_MEMBER this time
FAST_KIND(FAST_MEMBER_STORE, op_member_store)
// `target = variable.name;`: the member read in place into the target; else FAST_VARIABLE_MEMBER this time
FAST_KIND(FAST_MEMBER_ASSIGN, op_member_assign)
