// Building the run form of a function's code (tFastInstruction): each
// instruction's kind and operand are decoded once, and jump encodings are
// resolved to the record where execution continues; joined records, loop
// steps and number statements are found here.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

#include "core/model/CScriptFunctionObject.h"
#include "core/var/CConstantPool.h"
#include "core/vm/CInstruction.h"
#include "core/vm/CVirtualMachine.h"
#include "core/vm/CVirtualMachineArithmetic.h"
#include "core/vm/fast/tFastInstruction.h"
#include "core/vm/fast/tNumberProgram.h"
#include "core/vm/tStackElement.h"

namespace {

// The kind of a LOAD, with its decoded operand. `parameters` is how many
// argument cells every call of the function passes: calls pass at least the
// declared parameters (missing ones padded), up to the argument limit.
FAST_KIND loadKind(const CConstantPool &constants, const tInstruction &ins, int parameters, intptr_t &operand) {
    const unsigned short prePost = ins.properties & INS_PROPERTY_PRE_POST_MASK;
    const unsigned short scope = ins.properties & INS_PROPERTY_SCOPE_MASK;
    operand = ins.indexOp2;
    switch (ins.indexOp1) {
    case LOAD_TYPE_VARIABLE:
        if (ins.indexOp2 < 0 && scope != INS_PROPERTY_ACCESS_SCOPE) return FAST_LOAD;
        if (scope == 0 && static_cast<size_t>(ins.indexOp2) < CVirtualMachine::STACK_ROOM)
            return prePost == 0 ? FAST_LOAD_GLOBAL : FAST_LOAD_INC_GLOBAL;
        if (scope == INS_PROPERTY_LOCAL_SCOPE) return prePost == 0 ? FAST_LOAD_LOCAL : FAST_LOAD_INC_LOCAL;
        if (scope == INS_PROPERTY_THIS_SCOPE && prePost == 0) return FAST_LOAD_THIS_MEMBER;
        if (scope == INS_PROPERTY_ACCESS_SCOPE) {
            operand = 0;
            return FAST_LOAD_MEMBER;
        }
        return FAST_LOAD;
    case LOAD_TYPE_CELL: return prePost == 0 ? FAST_LOAD_CELL : FAST_LOAD;
    case LOAD_TYPE_CAPTURED: return prePost == 0 ? FAST_LOAD_CAPTURED : FAST_LOAD;
    case LOAD_TYPE_ARGUMENT:
        return prePost == 0 && ins.indexOp2 >= 0 && ins.indexOp2 < parameters ? FAST_LOAD_ARGUMENT : FAST_LOAD;
    case LOAD_TYPE_FUNCTION:
        if (ins.properties & INS_PROPERTY_CONSTRUCT) return FAST_LOAD;
        if (scope == 0 || scope == INS_PROPERTY_LOCAL_SCOPE) return FAST_LOAD_FUNCTION;
        return scope == INS_PROPERTY_ACCESS_SCOPE ? FAST_LOAD_MEMBER_FUNCTION : FAST_LOAD;
    case LOAD_TYPE_CONSTANT: {
        const tStackElement *constant = constants.element(ins.indexOp2);
        if (prePost == INS_PROPERTY_PRE_NEG || constant == nullptr) return FAST_LOAD;
        operand = reinterpret_cast<intptr_t>(constant);
        return FAST_LOAD_CONSTANT;
    }
    default:
        return FAST_LOAD;
    }
}

// The plain kind of each opcode.
constexpr FAST_KIND PLAIN_KINDS[] = {
#define OPCODE(name, operands, text, kind) kind,
#include "core/vm/OpcodeList.h"
#undef OPCODE
};

FAST_KIND instructionKind(const tInstruction &ins) {
    return ins.operatorType < OPCODE_COUNT ? PLAIN_KINDS[ins.operatorType] : FAST_INVALID;
}

// Without fast forms, operators run by their general functions alone.
FAST_KIND plainKind(FAST_KIND kind) {
    switch (kind) {
        case FAST_ADD:
        case FAST_MUL:
        case FAST_DIV_MOD:
        case FAST_COMPARE:
        case FAST_UNARY:
        case FAST_BINARY: return FAST_OPERATOR;
        default: return kind;
    }
}

// Where a taken jump continues (the jump encoding of the compiled code):
// -1 no jump, another statement's first instruction, or an instruction of
// the running statement. A target beyond the last statement ends the
// function, as the terminating null statement does.
void resolveJump(tFastInstruction &record, const std::vector<int32_t> &starts, int32_t self) {
    const tInstruction &ins = *record.ins;
    const int32_t statementCount = static_cast<int32_t>(starts.size()) - 1;
    record.newStatement = false;
    record.target = self + 1;
    if (ins.indexOp2 == INS_NO_OPERAND2) return;
    if (ins.indexOp2 == record.statement) {
        if (ins.indexOp1 == INS_NO_OPERAND1) return;
        const int32_t start = starts[record.statement];
        const int32_t last = starts[record.statement + 1] - 1;  // its END_OF_STATEMENT
        record.target = start + ins.indexOp1 <= last ? start + ins.indexOp1 : last;
        record.backward = record.target <= self;
        return;
    }
    record.newStatement = true;
    record.target = ins.indexOp2 >= 0 && ins.indexOp2 < statementCount ? starts[ins.indexOp2] : FAST_TARGET_END;
    record.backward = record.target != FAST_TARGET_END && record.target <= self;
}

bool isFusableOperator(const tInstruction &ins) {
    if (ins.properties & INS_PROPERTY_KEEP_LEFT_OPERAND) return false;
    switch (ins.operatorType) {
    case ADD:
    case MUL:
    case DIV:
    case MOD:
    case AND:
    case OR:
    case XOR:
    case SHL:
    case SHR:
    case EQU:
    case NOT_EQU:
    case LT:
    case LTE:
    case GT:
    case GTE: return true;
    default: return false;
    }
}

// Marks a number constant load followed by an operator (`c op`, or `c NEG
// ADD` for a subtraction) for the fused path. Integer division by 0 or -1
// keeps the plain records, whose instructions report or special-case it.
// The records that subtract their constant are appended to `negated`.
void fuseConstantOperator(tFastInstruction *code, int32_t i, int32_t count, std::vector<int32_t> &negated) {
    tFastInstruction &record = code[i];
    const tStackElement &constant = *reinterpret_cast<const tStackElement *>(record.operand);
    const unsigned short type = stackElementType(constant);
    if (type != STK_TYPE_INTEGER && type != STK_TYPE_FLOAT) return;
    int32_t next = i + 1;
    bool negate = false;
    if (next + 1 < count && code[next].ins->operatorType == NEG && code[next + 1].ins->operatorType == ADD &&
        code[next].statement == record.statement) {
        negate = true;
        next++;
    }
    if (next >= count || code[next].statement != record.statement || !isFusableOperator(*code[next].ins)) return;
    const uint8_t opcode = code[next].ins->operatorType;
    if (type == STK_TYPE_INTEGER && (opcode == DIV || opcode == MOD) && !usableDivisor(stackElementInt(constant)))
        return;
    record.kind = FAST_CONSTANT_OPERATOR;
    record.fusedOpcode = opcode;
    record.fusedLength = static_cast<uint8_t>(next - i + 1);
    record.fusedConstant = &constant;
    if (negate) negated.push_back(i);
}

bool isPlainVariableLoad(FAST_KIND kind) {
    return kind == FAST_LOAD_GLOBAL || kind == FAST_LOAD_LOCAL || kind == FAST_LOAD_ARGUMENT;
}

bool isJump(FAST_KIND kind) {
    return kind == FAST_JUMP || kind == FAST_JUMP_IF_FALSE || kind == FAST_JUMP_IF_TRUE;
}

bool isConditionalJump(const tFastInstruction &record) {
    return record.kind == FAST_JUMP_IF_FALSE || record.kind == FAST_JUMP_IF_TRUE;
}

// How many operand cells at the top of the stack a record reads, and how
// many cells stand there once it ran. False for the records the assignment
// form does not take (jumps, object creation and every record whose stack
// use depends on what it finds when it runs).
bool stackEffect(const tFastInstruction &record, int &touched, int &produced) {
    const tInstruction &ins = *record.ins;
    const bool keepLeft = (ins.properties & INS_PROPERTY_KEEP_LEFT_OPERAND) != 0;
    switch (record.kind) {
    case FAST_LOAD_GLOBAL:
    case FAST_LOAD_LOCAL:
    case FAST_LOAD_ARGUMENT:
    case FAST_LOAD_THIS_MEMBER:
    case FAST_LOAD_CONSTANT:
    case FAST_LOAD_INC_GLOBAL:
    case FAST_LOAD_INC_LOCAL:
    case FAST_LOAD_CELL:
    case FAST_LOAD_CAPTURED:
    case FAST_LOAD_FUNCTION: touched = 0; produced = 1; return true;
    case FAST_LOAD_MEMBER:
    case FAST_LOAD_MEMBER_FUNCTION:
    case FAST_UNARY: touched = 1; produced = 1; return true;
    case FAST_ADD:
    case FAST_MUL:
    case FAST_DIV_MOD:
    case FAST_BINARY: touched = 2; produced = keepLeft ? 2 : 1; return true;
    case FAST_COMPARE: touched = 2; produced = keepLeft && ins.operatorType == EQU ? 2 : 1; return true;
    case FAST_VGET: touched = 2; produced = 1; return true;
    case FAST_CALL:
        // The function cell and the arguments give way to the result; a
        // constructor's cell (which leaves nothing) only comes from a FAST_LOAD.
        if (ins.indexOp2 < 0 || ins.indexOp2 > CVirtualMachine::VM_MAX_ARGS) return false;
        touched = ins.indexOp2 + 1;
        produced = 1;
        return true;
    default: return false;
    }
}

// Whether statement [first, last) (last is its END_OF_STATEMENT) is
// `variable = expression`: a plain load of the target, then records that
// never reach the target's cell, then the STORE that consumes it.
bool isVariableAssignment(const tFastInstruction *code, int32_t first, int32_t last) {
    if (last - first < 3 || code[last].kind != FAST_END_OF_STATEMENT || !isPlainVariableLoad(code[first].kind))
        return false;
    const tFastInstruction &store = code[last - 1];
    if (store.kind != FAST_STORE || (store.ins->properties & INS_PROPERTY_KEEP_LEFT_OPERAND)) return false;
    int depth = 1;
    for (int32_t i = first + 1; i < last - 1; i++) {
        int touched, produced;
        if (!stackEffect(code[i], touched, produced) || depth - touched < 1) return false;
        depth += produced - touched;
    }
    return depth == 2;
}

// A statement of block scope records alone leaves the operand and string
// stacks as they were: its END_OF_STATEMENT has nothing to reset.
bool isScopeStatement(const tFastInstruction *code, int32_t first, int32_t last) {
    if (first == last || code[last].kind != FAST_END_OF_STATEMENT) return false;
    for (int32_t i = first; i < last; i++)
        if (code[i].kind != FAST_PUSH_SCOPE && code[i].kind != FAST_POP_SCOPE) return false;
    return true;
}

// Marks the records the run form leaves out: the target loads of variable
// assignments (their STORE becomes FAST_ASSIGN_VARIABLE) and the statement
// ends after block scope records.
void markLeftOut(tFastInstruction *code, const std::vector<int32_t> &starts, std::vector<bool> &leftOut) {
    for (size_t s = 0; s + 1 < starts.size(); s++) {
        const int32_t first = starts[s], last = starts[s + 1] - 1;
        if (isScopeStatement(code, first, last)) {
            leftOut[last] = true;
        } else if (isVariableAssignment(code, first, last)) {
            leftOut[first] = true;
            tFastInstruction &store = code[last - 1];
            store.kind = FAST_ASSIGN_VARIABLE;
            store.targetKind = code[first].kind;
            store.operand = code[first].operand;
        }
    }
}

// When a loop goes on (or a conditional jump is not taken), as
// `(value ^ flip) < bound` (flip 0: below the bound; flip all ones: above
// it, as ~x reverses the order): the comparison `value compare constant`,
// or its negation when it goes on while that fails. False for EQU and
// NOT_EQU, and where the bound would leave the integers.
bool loopCondition(uint8_t compare, int32_t constant, bool goesOnWhenTrue, int32_t &flip, int32_t &bound) {
    if (!goesOnWhenTrue) {
        switch (compare) {
        case LT: compare = GTE; break;
        case LTE: compare = GT; break;
        case GT: compare = LTE; break;
        case GTE: compare = LT; break;
        default: return false;
        }
    }
    switch (compare) {
    case LT: flip = 0; bound = constant; return true;
    case LTE:
        if (constant == INT32_MAX) return false;
        flip = 0;
        bound = constant + 1;
        return true;
    case GT: flip = -1; bound = ~constant; return true;
    case GTE:
        if (constant == INT32_MIN) return false;
        flip = -1;
        bound = ~(constant - 1);
        return true;
    default: return false;
    }
}

// Joins a condition to the conditional jump that follows it, and a loop
// step's increment to its jump.
void fuseJumps(tFastInstruction *code, int32_t count, const std::vector<bool> &leftOut) {
    for (int32_t i = 0; i + 1 < count; i++) {
        tFastInstruction &record = code[i];
        tFastInstruction &next = code[i + 1];
        if (leftOut[i] || next.statement != record.statement) continue;
        if (record.kind == FAST_VARIABLE_CONSTANT_OPERATOR && isComparison(next.fusedOpcode)) {
            const int32_t jump = i + 1 + next.fusedLength;
            if (jump < count && code[jump].statement == record.statement && isConditionalJump(code[jump])) {
                record.kind = FAST_VARIABLE_CONSTANT_BRANCH;
                // A condition that is the whole statement leaves the stacks
                // as they were: when the jump is not taken, the statement's
                // end has nothing to reset and is stepped over.
                const bool wholeStatement = (i == 0 || code[i - 1].statement != record.statement) &&
                                            jump + 1 < count && code[jump + 1].kind == FAST_END_OF_STATEMENT;
                record.step = wholeStatement ? 2 : 1;
                // An integer constant compared by <, <=, > or >=: the
                // condition as one comparison when the variable holds an
                // integer, as the loop step has it.
                int32_t flip, bound;
                if (stackElementType(*next.fusedConstant) == STK_TYPE_INTEGER &&
                    loopCondition(next.fusedOpcode, stackElementInt(*next.fusedConstant),
                                  code[jump].baseKind == FAST_JUMP_IF_FALSE, flip, bound)) {
                    record.kind = FAST_VARIABLE_INTEGER_BRANCH;
                    record.loop.flip = flip;
                    record.loop.bound = bound;
                } else if (stackElementType(*next.fusedConstant) == STK_TYPE_FLOAT) {
                    // A float constant: one float comparison when the
                    // variable holds a float.
                    record.kind = FAST_VARIABLE_FLOAT_BRANCH;
                    record.floatBranch.constant = stackElementFloat(*next.fusedConstant);
                    record.floatBranch.jumpsWhenHolds = code[jump].baseKind == FAST_JUMP_IF_TRUE;
                }
            }
        } else if (record.kind == FAST_COMPARE && isConditionalJump(next) &&
                   !(record.ins->properties & INS_PROPERTY_KEEP_LEFT_OPERAND)) {
            record.kind = FAST_COMPARE_BRANCH;
            record.fusedOpcode = record.ins->operatorType;
        } else if ((record.kind == FAST_LOAD_INC_GLOBAL || record.kind == FAST_LOAD_INC_LOCAL) &&
                   next.kind == FAST_JUMP && next.newStatement) {
            const unsigned short prePost = record.ins->properties & INS_PROPERTY_PRE_POST_MASK;
            if (prePost == INS_PROPERTY_PRE_NEG) continue;
            record.kind = FAST_INCREMENT_JUMP;
            record.step = (prePost & (INS_PROPERTY_PRE_INC | INS_PROPERTY_POST_INC)) ? 1 : -1;
        }
    }
}

// A ++ or -- of a variable that is the whole statement (`i++;`): its value
// goes nowhere, and the statement leaves both stacks as they were.
void fuseIncrementStatements(tFastInstruction *code, int32_t count, const std::vector<bool> &leftOut) {
    for (int32_t i = 0; i + 1 < count; i++) {
        tFastInstruction &record = code[i];
        if ((record.kind != FAST_LOAD_INC_GLOBAL && record.kind != FAST_LOAD_INC_LOCAL) || leftOut[i] || leftOut[i + 1] ||
            code[i + 1].kind != FAST_END_OF_STATEMENT || (i > 0 && code[i - 1].statement == record.statement))
            continue;
        const unsigned short prePost = record.ins->properties & INS_PROPERTY_PRE_POST_MASK;
        if (prePost != INS_PROPERTY_PRE_INC && prePost != INS_PROPERTY_POST_INC && prePost != INS_PROPERTY_PRE_DEC &&
            prePost != INS_PROPERTY_POST_DEC)
            continue;
        record.kind = FAST_INCREMENT_STATEMENT;
        record.targetKind = record.baseKind == FAST_LOAD_INC_GLOBAL ? FAST_LOAD_GLOBAL : FAST_LOAD_LOCAL;
        record.step = (prePost & (INS_PROPERTY_PRE_INC | INS_PROPERTY_POST_INC)) ? 1 : -1;
    }
}

// Hands an operator's number result straight to the assignment after it.
void fuseAssignments(tFastInstruction *code, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        tFastInstruction &record = code[i];
        int32_t next;
        FAST_KIND fused;
        if (record.kind == FAST_CONSTANT_OPERATOR) {
            next = i + record.fusedLength;
            fused = FAST_CONSTANT_OPERATOR_ASSIGN;
        } else if (record.kind == FAST_VARIABLE_CONSTANT_OPERATOR) {
            next = i + 1 + code[i + 1].fusedLength;
            fused = FAST_VARIABLE_CONSTANT_ASSIGN;
        } else if ((record.kind == FAST_ADD || record.kind == FAST_MUL) &&
                   !(record.ins->properties & INS_PROPERTY_KEEP_LEFT_OPERAND)) {
            next = i + 1;
            fused = FAST_NUMBER_OPERATOR_ASSIGN;
        } else {
            continue;
        }
        if (next >= count || code[next].kind != FAST_ASSIGN_VARIABLE || code[next].statement != record.statement)
            continue;
        if (fused == FAST_NUMBER_OPERATOR_ASSIGN) record.fusedOpcode = record.ins->operatorType;
        record.kind = fused;
    }
}

// Follows the open blocks along every path through the code. Where each
// record is always reached with the same blocks open (structured code is),
// a POP_SCOPE that closes a block without locals becomes
// FAST_POP_EMPTY_SCOPE, and closedScope[i] names that block; the PUSH_SCOPEs
// of the blocks without locals go into leftPushes, to be left out: such a
// block has nothing to release when anything unwinds it, so it needs no
// record on the scope stack. When besides every statement (but those of
// scope records alone, which raise no error) is run with the same blocks
// open, the blocks with locals open no record either: their POP_SCOPEs
// become FAST_POP_LOCALS_SCOPE, which hold their locals, their PUSH_SCOPEs
// go into leftPushes too, and blocks/blockAt describe what is open at each
// statement (blockAt[s]: the index in `blocks` of the innermost block with
// locals, -1 for none; each block's `outer` an index too) for the frame's
// end and a caught error to release. Otherwise nothing more changes.
void markScopePops(tFastInstruction *code, int32_t count, int32_t statementCount, const tFunctionInfo *function,
                   std::vector<int> &closedScope, std::vector<int32_t> &leftPushes,
                   std::vector<std::pair<const tScopeLocals *, int32_t>> &blocks, std::vector<int32_t> &blockAt) {
    std::vector<std::vector<int>> openAt(count);
    std::vector<bool> reached(count, false);
    std::vector<int32_t> pending(1, 0);
    reached[0] = true;
    std::vector<std::pair<int32_t, int>> emptyPops;
    std::vector<std::pair<int32_t, const tScopeLocals *>> localsPops;
    std::vector<int32_t> pushes, localsPushes;
    auto reach = [&](int32_t next, const std::vector<int> &open) {
        if (next == FAST_TARGET_END || next >= count) return true;
        if (!reached[next]) {
            reached[next] = true;
            openAt[next] = open;
            pending.push_back(next);
            return true;
        }
        return openAt[next] == open;
    };
    while (!pending.empty()) {
        const int32_t i = pending.back();
        pending.pop_back();
        std::vector<int> open = openAt[i];
        const tFastInstruction &record = code[i];
        bool agrees = true;
        switch (record.baseKind) {
        case FAST_END_OF_FUNCTION:
        case FAST_RET: break;
        case FAST_JUMP: agrees = reach(record.target, open); break;
        case FAST_JUMP_IF_FALSE:
        case FAST_JUMP_IF_TRUE:
        // A try's catch block begins with the blocks open that were open at the try.
        case FAST_TRY: agrees = reach(i + 1, open) && reach(record.target, open); break;
        case FAST_PUSH_SCOPE:
            (function->scopeLocalsOf(record.ins->indexOp2) == nullptr ? pushes : localsPushes).push_back(i);
            open.push_back(record.ins->indexOp2);
            agrees = reach(i + 1, open);
            break;
        case FAST_POP_SCOPE:
            if (open.empty()) return;
            if (const tScopeLocals *locals = function->scopeLocalsOf(open.back()))
                localsPops.emplace_back(i, locals);
            else
                emptyPops.emplace_back(i, open.back());
            open.pop_back();
            agrees = reach(i + 1, open);
            break;
        default: agrees = reach(i + 1, open); break;
        }
        if (!agrees) return;
    }
    for (const auto &pop : emptyPops) {
        code[pop.first].kind = FAST_POP_EMPTY_SCOPE;
        closedScope[pop.first] = pop.second;
    }
    leftPushes = std::move(pushes);
    if (localsPops.empty()) return;
    // The blocks with locals open at each statement, as a path from the
    // outermost; each distinct path is one block of `blocks`.
    std::map<std::vector<const tScopeLocals *>, int32_t> blockOf;
    std::vector<int32_t> at(statementCount, -2);
    std::vector<const tScopeLocals *> path;
    for (int32_t i = 0; i < count; i++) {
        if (!reached[i] || code[i].baseKind == FAST_PUSH_SCOPE || code[i].baseKind == FAST_POP_SCOPE) continue;
        path.clear();
        int32_t innermost = -1;
        for (int scope : openAt[i]) {
            const tScopeLocals *locals = function->scopeLocalsOf(scope);
            if (locals == nullptr) continue;
            path.push_back(locals);
            auto found = blockOf.emplace(path, static_cast<int32_t>(blocks.size()));
            if (found.second) blocks.emplace_back(locals, innermost);
            innermost = found.first->second;
        }
        int32_t &statement = at[code[i].statement];
        if (statement != -2 && statement != innermost) {
            blocks.clear();
            return;
        }
        statement = innermost;
    }
    for (const auto &pop : localsPops) {
        code[pop.first].kind = FAST_POP_LOCALS_SCOPE;
        code[pop.first].scopeLocals = pop.second;
        closedScope[pop.first] = pop.second->idxScope;
    }
    leftPushes.insert(leftPushes.end(), localsPushes.begin(), localsPushes.end());
    for (int32_t &statement : at)
        if (statement == -2) statement = -1;
    blockAt = std::move(at);
}

// The first record at or after `i` that the run form keeps.
int32_t keptFrom(const std::vector<bool> &leftOut, int32_t i) {
    while (i < static_cast<int32_t>(leftOut.size()) && leftOut[i]) i++;
    return i;
}

// Whether records i to i + 2 are plain loads of two variables and the
// compare-and-branch record of the two (FAST_VARIABLES_BRANCH joins them).
bool comparesVariables(const tFastInstruction *code, int32_t count, const std::vector<bool> &leftOut, int32_t i) {
    if (i + 2 >= count) return false;
    const tFastInstruction &left = code[i], &right = code[i + 1], &compare = code[i + 2];
    return left.kind == left.baseKind && isPlainVariableLoad(left.kind) && right.kind == right.baseKind &&
           isPlainVariableLoad(right.kind) && compare.kind == FAST_COMPARE_BRANCH && !leftOut[i] && !leftOut[i + 1] &&
           !leftOut[i + 2] && right.statement == left.statement && compare.statement == left.statement;
}

// Joins the end of a loop body to the loop's step and condition: an empty
// block's end that starts its statement (the stacks are at the frame's
// bases there), then the increment and backward jump of the step to a
// condition that compares the same variable with an integer constant (or,
// strictly, with another variable: FAST_LOOP_STEP_BOUND) and is a
// statement of its own, after which the same block opens again. The
// end of a block with locals releases them first and stays a record: the
// step's increment takes the join then.
void fuseLoopSteps(tFastInstruction *code, int32_t count, const std::vector<bool> &leftOut,
                   const std::vector<int> &closedScope) {
    for (int32_t i = 0; i < count; i++) {
        const tFastInstruction &end = code[i];
        if ((end.kind != FAST_POP_EMPTY_SCOPE && end.kind != FAST_POP_LOCALS_SCOPE) ||
            (i > 0 && code[i - 1].statement == end.statement))
            continue;
        const int32_t step = keptFrom(leftOut, i + 1);
        if (step + 1 >= count || code[step].kind != FAST_INCREMENT_JUMP) continue;
        const tFastInstruction &increment = code[step], &jump = code[step + 1];
        if (!jump.backward || jump.target == FAST_TARGET_END) continue;
        const tFastInstruction &condition = code[jump.target];
        const FAST_KIND area = increment.baseKind == FAST_LOAD_INC_GLOBAL ? FAST_LOAD_GLOBAL : FAST_LOAD_LOCAL;
        if (condition.baseKind != area || condition.operand != increment.operand) continue;
        int32_t flip, bound, push;
        FAST_KIND kind = FAST_LOOP_STEP;
        if (condition.kind == FAST_VARIABLE_INTEGER_BRANCH) {
            const tFastInstruction &compare = code[jump.target + 1];
            const int32_t exit = jump.target + 1 + compare.fusedLength;
            push = exit + condition.step;
            if (condition.step != 2 || stackElementType(*compare.fusedConstant) != STK_TYPE_INTEGER ||
                !loopCondition(compare.fusedOpcode, stackElementInt(*compare.fusedConstant),
                               code[exit].baseKind == FAST_JUMP_IF_FALSE, flip, bound))
                continue;
        } else if (comparesVariables(code, count, leftOut, jump.target)) {
            // The comparison with its jump as a statement of its own: the
            // loop goes on while the variable stays below (flip 0) or above
            // (flip all ones) the other.
            const int32_t exit = jump.target + 3;
            push = exit + 2;
            if (push >= count || code[exit + 1].kind != FAST_END_OF_STATEMENT) continue;
            const uint8_t compare = code[jump.target + 2].fusedOpcode;
            const bool goesOnWhenTrue = code[exit].baseKind == FAST_JUMP_IF_FALSE;
            if (compare == (goesOnWhenTrue ? LT : GTE))
                flip = 0;
            else if (compare == (goesOnWhenTrue ? GT : LTE))
                flip = -1;
            else
                continue;
            kind = FAST_LOOP_STEP_BOUND;
            bound = 0;
        } else {
            continue;
        }
        if (push >= count || leftOut[push] || code[push].kind != FAST_PUSH_SCOPE ||
            code[push].ins->indexOp2 != closedScope[i])
            continue;
        const int32_t at = end.kind == FAST_POP_EMPTY_SCOPE ? i : step;
        tFastInstruction &record = code[at];
        record.kind = kind;
        record.targetKind = area;
        record.operand = increment.operand;
        record.step = increment.step;
        // (Counted in the run form, where the block's left-out statement end is gone.)
        record.fusedLength = at == i ? 2 : 1;
        record.loop.flip = flip;
        record.loop.bound = bound;
        // The body's first statement: the block's own statement ends at once.
        record.target = code[push + 1].kind == FAST_END_OF_STATEMENT ? push + 2 : push + 1;
    }
}

// A number statement under construction. Members name their loads by
// their index in the code being built.
struct tNumberStatement {
    int32_t record;
    std::vector<tNumberInput> inputs;
    struct tMember {
        tNumberInput object;
        int32_t load;
    };
    std::vector<tMember> members;
    std::vector<tNumberStep> steps;
    // The constants' cells, which are their registers' first contents.
    std::vector<tStackElement> constants;
    int32_t arguments;
    tNumberInput target;
    // The member load of a member target; -1 for a variable target.
    int32_t targetLoad;
    // A compound assignment (`target op= expression;`): the expression's
    // records begin with the target's load, its left operand.
    bool compound;
};

// Where `variable` is among `inputs`; their count when it is not there.
size_t inputPosition(const std::vector<tNumberInput> &inputs, const tNumberInput &variable) {
    size_t k = 0;
    while (k < inputs.size() && (inputs[k].area != variable.area || inputs[k].index != variable.index)) k++;
    return k;
}

// The variable a plain variable load names.
tNumberInput loadedVariable(const tFastInstruction &record) {
    return {static_cast<NUMBER_AREA>(record.baseKind - FAST_LOAD_GLOBAL), static_cast<int32_t>(record.operand)};
}

// Whether records i and i + 1 are `variable.name`: a plain variable load
// and a plain member load of the object it pushes.
bool isVariableMember(const tFastInstruction *code, int32_t i, int32_t end) {
    return i + 1 < end && isPlainVariableLoad(code[i].baseKind) && code[i + 1].baseKind == FAST_LOAD_MEMBER &&
           !(code[i + 1].ins->properties & INS_PROPERTY_PRE_POST_MASK);
}

// The operation steps of expression records [first, end) when they compute
// a number from plain variables, members of objects in plain variables,
// number constants, ADD, MUL, DIV, MOD and NEG; false otherwise. A variable
// read twice is one input. At least two operations, or one that no other
// joined record takes: a NEG, one reading or writing a member, or a
// compound assignment's (an operator and its assignment are joined already).
bool numberSteps(const tFastInstruction *code, int32_t first, int32_t end, tNumberStatement &numbers) {
    enum OPERAND_KIND { INPUT, MEMBER, CONSTANT, STEP };
    struct tOperand {
        OPERAND_KIND kind;
        int32_t index;
    };
    std::vector<tOperand> operands;
    struct tPendingStep {
        uint8_t opcode;
        tOperand left, right;
    };
    std::vector<tPendingStep> pending;
    auto useArgument = [&numbers](const tNumberInput &input) {
        if (input.area == NUMBER_AREA_ARGUMENT) numbers.arguments = std::max(numbers.arguments, input.index + 1);
    };
    for (int32_t i = first; i < end; i++) {
        const tFastInstruction &record = code[i];
        tOperand left, right;
        switch (record.baseKind) {
        case FAST_LOAD_GLOBAL:
        case FAST_LOAD_LOCAL:
        case FAST_LOAD_ARGUMENT: {
            const tNumberInput input = loadedVariable(record);
            useArgument(input);
            if (isVariableMember(code, i, end)) {
                operands.push_back({MEMBER, static_cast<int32_t>(numbers.members.size())});
                numbers.members.push_back({input, i + 1});
                i++;
                continue;
            }
            const size_t k = inputPosition(numbers.inputs, input);
            if (k == numbers.inputs.size()) numbers.inputs.push_back(input);
            operands.push_back({INPUT, static_cast<int32_t>(k)});
            continue;
        }
        case FAST_LOAD_CONSTANT: {
            const tStackElement &constant = *reinterpret_cast<const tStackElement *>(record.operand);
            const unsigned short type = stackElementType(constant);
            if (type != STK_TYPE_INTEGER && type != STK_TYPE_FLOAT) return false;
            operands.push_back({CONSTANT, static_cast<int32_t>(numbers.constants.size())});
            numbers.constants.push_back({type, constant.value, nullptr});
            continue;
        }
        case FAST_UNARY:
            if (record.ins->operatorType != NEG || operands.empty()) return false;
            left = right = operands.back();
            operands.pop_back();
            break;
        case FAST_ADD:
        case FAST_MUL:
        case FAST_DIV_MOD:
            // A compound assignment's operator, the last record, keeps its
            // left operand, the target, for the store, which the statement
            // does itself.
            if (((record.ins->properties & INS_PROPERTY_KEEP_LEFT_OPERAND) && !(numbers.compound && i + 1 == end)) ||
                operands.size() < 2)
                return false;
            right = operands.back();
            operands.pop_back();
            left = operands.back();
            operands.pop_back();
            break;
        default: return false;
        }
        if (pending.size() == static_cast<size_t>(NUMBER_MAX_STEPS)) return false;
        pending.push_back({record.ins->operatorType, left, right});
        operands.push_back({STEP, static_cast<int32_t>(pending.size()) - 1});
    }
    const bool single = pending.size() == 1 && (pending[0].opcode == NEG || !numbers.members.empty() ||
                                                 numbers.targetLoad >= 0 || numbers.compound);
    if ((pending.size() < 2 && !single) || operands.size() != 1 || operands[0].kind != STEP ||
        operands[0].index != static_cast<int32_t>(pending.size()) - 1)
        return false;
    // Registers: the inputs, the members, the constants, then the steps' results.
    const int32_t bases[] = {0, static_cast<int32_t>(numbers.inputs.size()),
                             static_cast<int32_t>(numbers.inputs.size() + numbers.members.size()),
                             static_cast<int32_t>(numbers.inputs.size() + numbers.members.size() + numbers.constants.size())};
    auto reg = [&bases](tOperand operand) { return static_cast<uint8_t>(bases[operand.kind] + operand.index); };
    for (const tPendingStep &step : pending) numbers.steps.push_back({step.opcode, reg(step.left), reg(step.right)});
    return true;
}

// Finds the number statements: the variable assignments whose value is
// one (the record after the left-out target load, a plain load or one
// joined to a constant operator, whose plain records remain, becomes
// FAST_NUMBER_STATEMENT), the member assignments `variable.name = value;`
// whose value is one and the compound assignments of variables and such
// members (their first record, the target's load); those reading or
// assigning members become FAST_NUMBER_MEMBER_STATEMENT.
std::vector<tNumberStatement> findNumberStatements(tFastInstruction *code, const std::vector<int32_t> &starts) {
    std::vector<tNumberStatement> found;
    for (size_t s = 0; s + 1 < starts.size(); s++) {
        // The shortest: a target, an operand and an operator before the store.
        const int32_t store = starts[s + 1] - 2;
        if (store - starts[s] < 3) continue;
        tNumberStatement numbers{starts[s] + 1, {}, {}, {}, {}, 0, {}, -1, false};
        int32_t expression = numbers.record;
        if (code[store].kind == FAST_ASSIGN_VARIABLE) {
            numbers.target = {static_cast<NUMBER_AREA>(code[store].targetKind - FAST_LOAD_GLOBAL),
                              static_cast<int32_t>(code[store].operand)};
        } else if (code[store].kind == FAST_STORE && code[store + 1].kind == FAST_END_OF_STATEMENT &&
                   !(code[store].ins->properties & INS_PROPERTY_KEEP_LEFT_OPERAND) &&
                   isPlainVariableLoad(code[starts[s]].baseKind)) {
            // `variable.name = expression;`, or a compound assignment of a
            // variable or of such a member, whose operator keeps the target;
            // not a function's last statement, whose end is the function's
            // (the host reads the last value it leaves).
            numbers.record = starts[s];
            numbers.compound = (code[store - 1].ins->properties & INS_PROPERTY_KEEP_LEFT_OPERAND) != 0;
            numbers.target = loadedVariable(code[numbers.record]);
            const bool member = isVariableMember(code, numbers.record, store);
            if (member) numbers.targetLoad = numbers.record + 1;
            if (!member && !numbers.compound) continue;
            expression = numbers.compound ? numbers.record : numbers.record + 2;
        } else {
            continue;
        }
        tFastInstruction &record = code[numbers.record];
        if (store - expression < 2 || store - numbers.record > UINT8_MAX ||
            (record.kind != record.baseKind && record.kind != FAST_VARIABLE_CONSTANT_OPERATOR) ||
            !numberSteps(code, expression, store, numbers))
            continue;
        // The target's cell (or its object's) must exist as much as the inputs' do.
        if (numbers.target.area == NUMBER_AREA_ARGUMENT)
            numbers.arguments = std::max(numbers.arguments, numbers.target.index + 1);
        record.kind = numbers.members.empty() && numbers.targetLoad < 0 ? FAST_NUMBER_STATEMENT
                                                                        : FAST_NUMBER_MEMBER_STATEMENT;
        record.fusedLength = static_cast<uint8_t>(store - numbers.record);
        found.push_back(std::move(numbers));
    }
    return found;
}

// The joined records and the specialised scope pops and loop steps, found
// in this order because each step joins what the steps before it made.
// Whether a record takes the cell on top of the stack as a value as soon as
// it runs: the source of a store, the right operand of an operator (or the
// left one of a constant's: those keeping their left operand do not join
// the constant), the index of a vector read. A reference to a vector
// element there would be read at once, so the element's value serves the same.
bool takesTopAsValue(FAST_KIND kind) {
    switch (kind) {
    case FAST_CONSTANT_OPERATOR:
    case FAST_CONSTANT_OPERATOR_ASSIGN:
    case FAST_STORE:
    case FAST_ASSIGN_VARIABLE:
    case FAST_ADD:
    case FAST_MUL:
    case FAST_DIV_MOD:
    case FAST_COMPARE:
    case FAST_COMPARE_BRANCH:
    case FAST_NUMBER_OPERATOR_ASSIGN:
    case FAST_VARIABLE_VGET:
    case FAST_VGET: return true;
    default: return false;
    }
}

// Vector reads (without ++ or --) whose element the next record of the
// statement takes at once as a value push the value: no element reference
// to make and to follow.
void markValueReads(tFastInstruction *code, int32_t count, const std::vector<bool> &leftOut) {
    for (int32_t i = 0; i + 1 < count; i++) {
        const tFastInstruction &next = code[i + 1];
        if (code[i].kind != FAST_VGET || (code[i].ins->properties & INS_PROPERTY_PRE_POST_MASK) || leftOut[i + 1] ||
            next.statement != code[i].statement)
            continue;
        if (takesTopAsValue(next.kind)) code[i].step = VGET_VALUE;
    }
}

// A plain variable load whose value the next record of its statement takes
// at once (the index of a plain vector read, the object of a member load,
// the source of a store or of a variable assignment) is read in place by that record: no reference to
// push and to follow back; so are both operands of a vector read. Loads
// joined otherwise stay as they are.
void joinVariableOperands(tFastInstruction *code, int32_t count, const std::vector<bool> &leftOut) {
    for (int32_t i = 0; i + 1 < count; i++) {
        tFastInstruction &record = code[i];
        const tFastInstruction &next = code[i + 1];
        if (record.kind != record.baseKind || !isPlainVariableLoad(record.kind) || leftOut[i] || leftOut[i + 1] ||
            next.statement != record.statement)
            continue;
        if (next.kind == FAST_VGET && !(next.ins->properties & INS_PROPERTY_PRE_POST_MASK))
            record.kind = FAST_VARIABLE_VGET;
        else if (next.kind == FAST_STORE)
            record.kind = FAST_VARIABLE_STORE;
        else if (next.kind == FAST_ASSIGN_VARIABLE)
            record.kind = FAST_VARIABLE_ASSIGN;
        else if (next.kind == FAST_LOAD_MEMBER && !(next.ins->properties & INS_PROPERTY_PRE_POST_MASK))
            record.kind = FAST_VARIABLE_MEMBER;
    }
    // A vector read whose vector is a plain variable too reads both.
    for (int32_t i = 0; i + 1 < count; i++) {
        tFastInstruction &record = code[i];
        if (record.kind == record.baseKind && isPlainVariableLoad(record.kind) && !leftOut[i] &&
            code[i + 1].kind == FAST_VARIABLE_VGET && code[i + 1].statement == record.statement)
            record.kind = FAST_VARIABLES_VGET;
    }
    // So does a comparison of two plain variables that decides a jump.
    for (int32_t i = 0; i + 2 < count; i++)
        if (comparesVariables(code, count, leftOut, i)) code[i].kind = FAST_VARIABLES_BRANCH;
}

// The call whose argument the cell that record i leaves on top becomes,
// when only records whose stack use is known run between the two (loads
// without increments, operators, member and vector reads, calls; with
// `loadsOnly`, plain loads alone, which run no code); -1 when another record
// takes the cell first, or it is a call's function cell.
int32_t argumentCall(const tFastInstruction *code, int32_t count, const std::vector<bool> &leftOut, int32_t i,
                     bool loadsOnly) {
    // The cell counted from the top of the stack (1: on top).
    int depth = 1;
    for (int32_t j = i + 1; j < count && code[j].statement == code[i].statement && !leftOut[j]; j++) {
        tFastInstruction plain = code[j];
        plain.kind = plain.baseKind;
        int touched, produced;
        if (plain.kind == FAST_LOAD_INC_GLOBAL || plain.kind == FAST_LOAD_INC_LOCAL ||
            !stackEffect(plain, touched, produced))
            return -1;
        if (plain.kind == FAST_CALL && depth < touched) return j;
        if (touched >= depth || (loadsOnly && touched != 0)) return -1;
        depth += produced - touched;
    }
    return -1;
}

// A variable load that is an argument of a call later in its statement
// pushes the variable's value: the call would take the value there from the
// reference, and finds the same. For a local or an argument none of the
// records argumentCall lets run between can write it (only records of the
// frame itself write its plain locals and arguments; a variable a closure
// shares is a cell, loaded otherwise); a global only plain loads may follow,
// as any code that runs may assign it. Such a load keeps its call's index in
// `target`. A call whose arguments all are such loads, operators' results
// (values, an object among them noted by the operator's metamethod call) or
// constants that are plain values has `step` 1: it has nothing to convert.
void markArgumentValues(tFastInstruction *code, int32_t count, const std::vector<bool> &leftOut) {
    std::vector<int> valueArguments(count, 0);
    for (int32_t i = 0; i < count; i++) {
        tFastInstruction &record = code[i];
        if (leftOut[i]) continue;
        const bool variable = record.kind == record.baseKind && isPlainVariableLoad(record.kind);
        const bool value =
            record.baseKind == FAST_ADD || record.baseKind == FAST_MUL || record.baseKind == FAST_DIV_MOD ||
            record.baseKind == FAST_COMPARE || record.baseKind == FAST_UNARY || record.baseKind == FAST_BINARY ||
            (record.kind == FAST_LOAD_CONSTANT &&
             !(reinterpret_cast<const tStackElement *>(record.operand)->properties &
               ~(STK_TYPE_MASK & ~STK_TYPE_OBJECT)));
        if (!variable && !value) continue;
        const int32_t call = argumentCall(code, count, leftOut, i, record.kind == FAST_LOAD_GLOBAL);
        if (call < 0) continue;
        valueArguments[call]++;
        if (variable) {
            record.kind = record.kind == FAST_LOAD_ARGUMENT ? FAST_ARGUMENT_VALUE : FAST_VARIABLE_VALUE;
            record.target = call;
        }
    }
    for (int32_t j = 0; j < count; j++)
        if (valueArguments[j] != 0 && valueArguments[j] == code[j].ins->indexOp2) code[j].step = 1;
}

// Element reads whose value only a comparison with a constant takes, to
// decide a jump, jump at once; those whose value a variable assignment
// ending the statement takes assign at once. And `...[...] = source;`
// whose source a vector read finds in place (a plain variable, a constant,
// an element of two plain variables): the target's read stores the
// source's value when both are plain values (or moves an object's share),
// with no reference pushed and followed back. The store ends its
// statement, so the value it would leave is dropped. Nothing runs between
// the target's read and the store but these reads, so reading the source
// first changes no outcome; when it does not apply, the records run as
// they stand.
void markElementStores(tFastInstruction *code, int32_t count, const std::vector<bool> &leftOut) {
    for (int32_t i = 0; i + 2 < count; i++) {
        tFastInstruction &read = code[i];
        // `if (v[i] < 5)`: the element compared with a constant decides the jump.
        const tFastInstruction &next = code[i + 1];
        if (read.kind == FAST_VGET && read.step == VGET_VALUE && next.kind == FAST_CONSTANT_OPERATOR &&
            isComparison(next.fusedOpcode) && i + 1 + next.fusedLength < count &&
            isConditionalJump(code[i + 1 + next.fusedLength]) &&
            code[i + 1 + next.fusedLength].statement == read.statement &&
            std::none_of(leftOut.begin() + i, leftOut.begin() + i + 2 + next.fusedLength, [](bool out) { return out; })) {
            read.step = VGET_BRANCH;
            continue;
        }
        // `variable = v[i];`: the element goes into the variable at once.
        if (read.kind == FAST_VGET && read.step == VGET_VALUE && next.kind == FAST_ASSIGN_VARIABLE &&
            code[i + 2].kind == FAST_END_OF_STATEMENT && !leftOut[i + 1] && !leftOut[i + 2] &&
            code[i + 2].statement == read.statement) {
            read.step = VGET_ASSIGN;
            continue;
        }
        if (read.kind != FAST_VGET || read.step != VGET_REFERENCE || (read.ins->properties & INS_PROPERTY_PRE_POST_MASK))
            continue;
        const FAST_KIND source = code[i + 1].kind;
        int32_t store;
        uint8_t form;
        if (source == FAST_VARIABLE_STORE) {
            store = i + 2, form = ELEMENT_SOURCE_VARIABLE;
        } else if (source == FAST_LOAD_CONSTANT) {
            store = i + 2, form = ELEMENT_SOURCE_CONSTANT;
        } else if (source == FAST_VARIABLES_VGET && i + 4 < count && code[i + 3].step == VGET_VALUE) {
            store = i + 4, form = ELEMENT_SOURCE_ELEMENT;
        } else {
            continue;
        }
        if (store + 1 >= count || code[store].kind != FAST_STORE || code[store + 1].kind != FAST_END_OF_STATEMENT ||
            code[store + 1].statement != read.statement ||
            std::any_of(leftOut.begin() + i, leftOut.begin() + store + 2, [](bool out) { return out; }))
            continue;
        read.step = VGET_STORE_TARGET;
        read.fusedOpcode = form;
        read.fusedLength = static_cast<uint8_t>(store + 1 - i);
    }
}

// Statements that copy between a member and a variable or a constant, the
// member load joined to its variable's (FAST_VARIABLE_MEMBER), run as one
// record on that load, with no reference to the member and no result on the
// stack: `variable.name = value;` with the value a plain variable or a
// constant (FAST_MEMBER_STORE) and `target = variable.name;`
// (FAST_MEMBER_ASSIGN).
void joinMemberStatements(tFastInstruction *code, int32_t count) {
    for (int32_t i = 0; i + 2 < count; i++) {
        tFastInstruction &record = code[i];
        if (record.kind != FAST_VARIABLE_MEMBER) continue;
        if (code[i + 2].kind == FAST_ASSIGN_VARIABLE && code[i + 2].statement == record.statement) {
            record.kind = FAST_MEMBER_ASSIGN;
            continue;
        }
        if (i + 4 >= count) continue;
        const tFastInstruction &source = code[i + 2], &store = code[i + 3];
        if ((i > 0 && code[i - 1].statement == record.statement) ||
            (source.kind != FAST_VARIABLE_STORE && source.kind != FAST_LOAD_CONSTANT) || store.kind != FAST_STORE ||
            (store.ins->properties & INS_PROPERTY_KEEP_LEFT_OPERAND) || code[i + 4].kind != FAST_END_OF_STATEMENT ||
            code[i + 4].statement != record.statement)
            continue;
        record.kind = FAST_MEMBER_STORE;
    }
}

void fuseRecords(tFastInstruction *code, int32_t count, int32_t statementCount, const tFunctionInfo *function,
                 std::vector<bool> &leftOut, std::vector<int32_t> &negated,
                 std::vector<std::pair<const tScopeLocals *, int32_t>> &blocks, std::vector<int32_t> &blockAt) {
    for (int32_t i = 0; i < count; i++)
        if (code[i].kind == FAST_LOAD_CONSTANT && !leftOut[i]) fuseConstantOperator(code, i, count, negated);
    for (int32_t i = 0; i + 1 < count; i++) {
        if (!isPlainVariableLoad(code[i].kind) || leftOut[i] || code[i + 1].statement != code[i].statement) continue;
        if (code[i + 1].kind == FAST_CONSTANT_OPERATOR) code[i].kind = FAST_VARIABLE_CONSTANT_OPERATOR;
        if (code[i + 1].kind == FAST_RET) code[i].kind = FAST_RETURN_VARIABLE;
    }
    fuseJumps(code, count, leftOut);
    fuseIncrementStatements(code, count, leftOut);
    fuseAssignments(code, count);
    std::vector<int> closedScope(count, -1);
    std::vector<int32_t> leftPushes;
    markScopePops(code, count, statementCount, function, closedScope, leftPushes, blocks, blockAt);
    fuseLoopSteps(code, count, leftOut, closedScope);
    for (int32_t push : leftPushes) leftOut[push] = true;
    markValueReads(code, count, leftOut);
}

}  // namespace

tFastInstruction *CVirtualMachine::buildFastCode(const CConstantPool &constants, const tFunctionInfo *function,
                                                 const void *const *handlers, bool fastForms,
                                                 const tOpenBlock *const *&blocksAt) {
    // starts[s] is the index of statement s's first record; starts[count] the total.
    std::vector<int32_t> starts(1, 0);
    for (tInstruction **statement = function->statements; *statement != nullptr; statement++) {
        int32_t length = 1;
        while ((*statement)[length - 1].operatorType != END_OF_STATEMENT) length++;
        starts.push_back(starts.back() + length);
    }
    const int32_t count = starts.back();
    const int parameters = static_cast<int>(std::min(function->args.size(), static_cast<size_t>(VM_MAX_ARGS)));
    std::vector<tFastInstruction> code(count);
    const int32_t statementCount = static_cast<int32_t>(starts.size()) - 1;
    for (int32_t s = 0; s < statementCount; s++) {
        const tInstruction *statement = function->statements[s];
        for (int32_t i = starts[s]; i < starts[s + 1]; i++) {
            tFastInstruction &record = code[i];
            const tInstruction &ins = statement[i - starts[s]];
            record = {nullptr, &ins, 0, s, 0, false, false, FAST_INVALID, FAST_INVALID, 0, 0, 0, FAST_INVALID, {nullptr}};
            if (ins.operatorType == END_OF_STATEMENT)
                record.kind = s + 1 == statementCount ? FAST_END_OF_FUNCTION : FAST_END_OF_STATEMENT;
            else if (ins.operatorType == LOAD)
                record.kind = fastForms ? loadKind(constants, ins, parameters, record.operand) : FAST_LOAD;
            else
                record.kind = fastForms ? instructionKind(ins) : plainKind(instructionKind(ins));
            if (isJump(record.kind) || record.kind == FAST_TRY) resolveJump(record, starts, i);
            if (record.kind == FAST_LOAD_FUNCTION) record.positionsSeen = 0;
            if (record.kind == FAST_LOAD_MEMBER) record.memberSerial = 0;
            if (record.kind == FAST_STORE && fastForms) record.step = 1;
            record.baseKind = record.kind;
        }
    }
    std::vector<bool> leftOut(count, false);
    std::vector<tNumberStatement> numberStatements;
    std::vector<int32_t> negated;
    std::vector<std::pair<const tScopeLocals *, int32_t>> blocks;
    std::vector<int32_t> blockAt;
    if (fastForms) {
        markLeftOut(code.data(), starts, leftOut);
        fuseRecords(code.data(), count, statementCount, function, leftOut, negated, blocks, blockAt);
        numberStatements = findNumberStatements(code.data(), starts);
        joinVariableOperands(code.data(), count, leftOut);
        joinMemberStatements(code.data(), count);
        // The joined loads take the cell below as a value too.
        markValueReads(code.data(), count, leftOut);
        markArgumentValues(code.data(), count, leftOut);
        markElementStores(code.data(), count, leftOut);
    }

    // renumbered[i]: the index in the run form of record i, or of the first
    // record after it that is kept. The function's last record always is.
    std::vector<int32_t> renumbered(count);
    int32_t kept = 0;
    for (int32_t i = 0; i < count; i++) {
        renumbered[i] = kept;
        if (!leftOut[i]) kept++;
    }
    // Behind the records, in the same block: the negated constants, the
    // number statements' programs, their typed operations, inputs,
    // registers (the constants already in theirs) and steps, each part
    // aligned for its type.
    size_t size = sizeof(tFastInstruction) * kept;
    auto place = [&size](size_t alignment, size_t bytes) {
        size = (size + alignment - 1) / alignment * alignment;
        const size_t at = size;
        size += bytes;
        return at;
    };
    const size_t negatedAt = place(alignof(tStackElement), sizeof(tStackElement) * negated.size());
    const size_t programsAt = place(alignof(tNumberProgram), sizeof(tNumberProgram) * numberStatements.size());
    const size_t openBlocksAt = place(alignof(tOpenBlock), sizeof(tOpenBlock) * blocks.size());
    const size_t blockAtAt = place(alignof(tOpenBlock *), sizeof(tOpenBlock *) * blockAt.size());
    std::vector<size_t> operationsAt, inputsAt, membersAt, registersAt, stepsAt;
    for (const tNumberStatement &numbers : numberStatements) {
        const int inputCount = static_cast<int>(numbers.inputs.size()), stepCount = static_cast<int>(numbers.steps.size());
        operationsAt.push_back(
            place(alignof(tNumberOperation), sizeof(tNumberOperation) * numberOperationCapacity(stepCount)));
        inputsAt.push_back(place(alignof(tNumberInput), sizeof(tNumberInput) * inputCount));
        membersAt.push_back(place(alignof(tNumberMember), sizeof(tNumberMember) * numbers.members.size()));
        registersAt.push_back(place(alignof(tStackElement),
                                    sizeof(tStackElement) * (inputCount + numbers.members.size() +
                                                             numbers.constants.size() + stepCount)));
        stepsAt.push_back(place(alignof(tNumberStep), sizeof(tNumberStep) * numbers.steps.size()));
    }
    char *block = static_cast<char *>(malloc(size));
    if (block == nullptr) return nullptr;
    tFastInstruction *run = reinterpret_cast<tFastInstruction *>(block);
    tStackElement *negatedConstants = reinterpret_cast<tStackElement *>(block + negatedAt);
    for (int32_t i : negated) {
        tFastInstruction &record = code[i];
        *negatedConstants = *record.fusedConstant;
        negate(*negatedConstants);  // a number: the fusion takes no other constant
        record.fusedConstant = negatedConstants++;
    }
    tOpenBlock *openBlocks = reinterpret_cast<tOpenBlock *>(block + openBlocksAt);
    for (size_t b = 0; b < blocks.size(); b++)
        openBlocks[b] = {blocks[b].first, blocks[b].second < 0 ? nullptr : &openBlocks[blocks[b].second]};
    const tOpenBlock **innermost = reinterpret_cast<const tOpenBlock **>(block + blockAtAt);
    for (size_t t = 0; t < blockAt.size(); t++) innermost[t] = blockAt[t] < 0 ? nullptr : &openBlocks[blockAt[t]];
    blocksAt = blocks.empty() ? nullptr : innermost;
    tNumberProgram *programs = reinterpret_cast<tNumberProgram *>(block + programsAt);
    for (size_t k = 0; k < numberStatements.size(); k++) {
        const tNumberStatement &numbers = numberStatements[k];
        tNumberInput *inputs = reinterpret_cast<tNumberInput *>(block + inputsAt[k]);
        tNumberMember *members = reinterpret_cast<tNumberMember *>(block + membersAt[k]);
        tStackElement *registers = reinterpret_cast<tStackElement *>(block + registersAt[k]);
        tNumberStep *steps = reinterpret_cast<tNumberStep *>(block + stepsAt[k]);
        std::copy(numbers.inputs.begin(), numbers.inputs.end(), inputs);
        // The member loads as the run form has them.
        auto member = [&](tNumberInput object, int32_t load, tStackElement *value) {
            return tNumberMember{object, run + renumbered[load], value};
        };
        for (size_t m = 0; m < numbers.members.size(); m++)
            members[m] = member(numbers.members[m].object, numbers.members[m].load, registers + numbers.inputs.size() + m);
        std::copy(numbers.constants.begin(), numbers.constants.end(),
                  registers + numbers.inputs.size() + numbers.members.size());
        std::copy(numbers.steps.begin(), numbers.steps.end(), steps);
        // (A member target's variable is read where it lives at each evaluation.)
        const bool variableTarget = numbers.targetLoad < 0;
        auto uses = [&numbers, variableTarget](NUMBER_AREA area) {
            return (variableTarget && numbers.target.area == area) ||
                   std::any_of(numbers.inputs.begin(), numbers.inputs.end(),
                               [area](const tNumberInput &input) { return input.area == area; });
        };
        const bool targetRead = variableTarget && inputPosition(numbers.inputs, numbers.target) < numbers.inputs.size();
        programs[k] = {inputs,
                       members,
                       steps,
                       registers,
                       numbers.target,
                       targetRead,
                       variableTarget ? tNumberMember{} : member(numbers.target, numbers.targetLoad, nullptr),
                       nullptr,
                       uses(NUMBER_AREA_LOCAL),
                       uses(NUMBER_AREA_ARGUMENT),
                       static_cast<int32_t>(numbers.inputs.size()),
                       static_cast<int32_t>(numbers.members.size()),
                       static_cast<int32_t>(numbers.constants.size()),
                       static_cast<int32_t>(numbers.steps.size()),
                       numbers.arguments,
                       reinterpret_cast<tNumberOperation *>(block + operationsAt[k]),
                       nullptr,
                       nullptr,
                       false};
        code[numbers.record].numbers = &programs[k];
    }
    for (int32_t i = 0; i < count; i++) {
        if (leftOut[i]) continue;
        tFastInstruction &record = run[renumbered[i]];
        record = code[i];
        if ((isJump(record.baseKind) || record.baseKind == FAST_TRY) && record.target != FAST_TARGET_END)
            record.target = renumbered[record.target];
        if (record.kind == FAST_LOOP_STEP || record.kind == FAST_LOOP_STEP_BOUND || record.kind == FAST_VARIABLE_VALUE ||
            record.kind == FAST_ARGUMENT_VALUE)
            record.target = renumbered[record.target];
        record.handler = handlers[record.kind];
    }
    return run;
}
