// Building the run form of a function's code (tFastInstruction): each
// instruction's kind and operand are decoded once, and jump encodings are
// resolved to the record where execution continues.
#include <cstdlib>
#include <vector>

#include "core/CCompiler.h"
#include "core/CInstruction.h"
#include "core/CScriptFunctionObject.h"
#include "core/vm/CVirtualMachine.h"
#include "core/vm/tFastInstruction.h"
#include "core/vm/tStackElement.h"

namespace {

// The kind of a LOAD, with its decoded operand.
FAST_KIND loadKind(const tInstruction &ins, intptr_t &operand) {
    const unsigned short prePost = ins.properties & INS_PROPERTY_PRE_POST_MASK;
    const unsigned short scope = ins.properties & INS_PROPERTY_SCOPE_MASK;
    // The operand starts out as indexOp2, the slot index. The member and constant cases below
    // overwrite it, since their loads need something else.
    operand = ins.indexOp2;
    switch (ins.indexOp1) {
    case LOAD_TYPE_VARIABLE:
        // A negative index names no slot, so such a load takes the general path. A member access
        // is let through, because loadMemberVariable finds the member by the name on its tree node
        // and not by this index.
        if (ins.indexOp2 < 0 && scope != INS_PROPERTY_ACCESS_SCOPE) return FAST_LOAD;
        if (scope == 0 && ins.indexOp2 < CVirtualMachine::VM_STACK_SIZE)
            return prePost == 0 ? FAST_LOAD_GLOBAL : FAST_LOAD_INC_GLOBAL;
        if (scope == INS_PROPERTY_LOCAL_SCOPE) return prePost == 0 ? FAST_LOAD_LOCAL : FAST_LOAD_INC_LOCAL;
        if (scope == INS_PROPERTY_THIS_SCOPE && prePost == 0) return FAST_LOAD_THIS_MEMBER;
        if (scope == INS_PROPERTY_ACCESS_SCOPE) {
            // For a member access indexOp2 is no slot: loadMemberVariable uses it to name the
            // object in an error message. The operand is cleared so that it is not taken for an
            // index.
            operand = 0;
            return FAST_LOAD_MEMBER;
        }
        return FAST_LOAD;
    case LOAD_TYPE_ARGUMENT:
        return prePost == 0 && ins.indexOp2 >= 0 ? FAST_LOAD_ARGUMENT : FAST_LOAD;
    case LOAD_TYPE_FUNCTION:
        if (ins.properties & INS_PROPERTY_CONSTRUCT) return FAST_LOAD;
        if (scope == 0 || scope == INS_PROPERTY_LOCAL_SCOPE) return FAST_LOAD_FUNCTION;
        return scope == INS_PROPERTY_ACCESS_SCOPE ? FAST_LOAD_MEMBER_FUNCTION : FAST_LOAD;
    case LOAD_TYPE_CONSTANT: {
        const tStackElement *constant = CCompiler::getConstantElement(ins.indexOp2);
        // The constant's cell holds the value without a leading minus, so a negated constant
        // cannot be loaded through a bare pointer to it.
        if (prePost == INS_PROPERTY_PRE_NEG || constant == nullptr) return FAST_LOAD;
        // The record keeps the address of the constant's cell, not a copy, so that cell must stay
        // in place as long as the record is used.
        operand = reinterpret_cast<intptr_t>(constant);
        return FAST_LOAD_CONSTANT;
    }
    default:
        return FAST_LOAD;
    }
}

// LOAD and END_OF_STATEMENT do not get here, as buildFastCode sorts them out first. Where
// operators share a kind, the exact one is still found through the record's ins. An operator
// without a case becomes FAST_INVALID.
FAST_KIND instructionKind(const tInstruction &ins) {
    switch (ins.operatorType) {
    case STORE: return FAST_STORE;
    case ADD: return FAST_ADD;
    case MUL: return FAST_MUL;
    case DIV:
    case MOD: return FAST_DIV_MOD;
    case EQU:
    case NOT_EQU:
    case LT:
    case LTE:
    case GT:
    case GTE: return FAST_COMPARE;
    case NOT:
    case NEG: return FAST_UNARY;
    case LOGIC_AND:
    case LOGIC_OR:
    case AND:
    case OR:
    case XOR:
    case SHL:
    case SHR: return FAST_BINARY;
    case INSTANCEOF: return FAST_INSTANCEOF;
    case JMP: return FAST_JUMP;
    case JNT: return FAST_JUMP_IF_FALSE;
    case JT: return FAST_JUMP_IF_TRUE;
    case CALL: return FAST_CALL;
    case VGET: return FAST_VGET;
    case VPUSH: return FAST_VPUSH;
    case PUSH_ATTR: return FAST_PUSH_ATTR;
    case DECL_VEC:
    case DECL_STRUCT:
    case NEW: return FAST_NEW;
    case DELETE_OP: return FAST_DELETE;
    case RET: return FAST_RET;
    case PUSH_SCOPE: return FAST_PUSH_SCOPE;
    case POP_SCOPE: return FAST_POP_SCOPE;
    default: return FAST_INVALID;
    }
}

// Where a taken jump continues (the jump encoding of the compiled code):
// -1 no jump, another statement's first instruction, or an instruction of
// the running statement. A target beyond the last statement ends the
// function, as the terminating null statement does.
void resolveJump(tFastInstruction &record, const std::vector<int32_t> &starts, int32_t self) {
    const tInstruction &ins = *record.ins;
    // starts has one entry more than there are statements, the last being the total.
    const int32_t statementCount = static_cast<int32_t>(starts.size()) - 1;
    record.newStatement = false;
    // Falling through to the next record is the default, and both early returns for "no jump" rely
    // on it.
    record.target = self + 1;
    if (ins.indexOp2 == INS_NO_OPERAND2) return;
    if (ins.indexOp2 == record.statement) {
        if (ins.indexOp1 == INS_NO_OPERAND1) return;
        const int32_t start = starts[record.statement];
        const int32_t last = starts[record.statement + 1] - 1;  // its END_OF_STATEMENT
        // The offset is clamped to the statement's end. With records 10 to 14, an indexOp1 of 3
        // continues at 13 and one of 9 at 14.
        record.target = start + ins.indexOp1 <= last ? start + ins.indexOp1 : last;
        record.backward = record.target <= self;
        return;
    }
    record.newStatement = true;
    record.target = ins.indexOp2 >= 0 && ins.indexOp2 < statementCount ? starts[ins.indexOp2] : FAST_TARGET_END;
    // FAST_TARGET_END is a marker and not a position, so it is ruled out before the comparison
    // with self.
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
void fuseConstantOperator(tFastInstruction *code, int32_t i, int32_t count) {
    tFastInstruction &record = code[i];
    // The cast holds only for FAST_LOAD_CONSTANT records, whose operand loadKind set to a cell's
    // address.
    const tStackElement &constant = *reinterpret_cast<const tStackElement *>(record.operand);
    const unsigned short type = stackElementType(constant);
    if (type != STK_TYPE_INTEGER && type != STK_TYPE_FLOAT) return;
    int32_t next = i + 1;
    bool negate = false;
    // For `x - 5` the records after the constant are NEG and ADD, so next moves on to the ADD. A
    // NEG followed by anything else leaves next on the NEG, which isFusableOperator refuses, and
    // nothing is fused.
    if (next + 1 < count && code[next].ins->operatorType == NEG && code[next + 1].ins->operatorType == ADD &&
        code[next].statement == record.statement) {
        negate = true;
        next++;
    }
    if (next >= count || code[next].statement != record.statement || !isFusableOperator(*code[next].ins)) return;
    const uint8_t opcode = code[next].ins->operatorType;
    if (type == STK_TYPE_INTEGER && (opcode == DIV || opcode == MOD) &&
        (stackElementInt(constant) == 0 || stackElementInt(constant) == -1))
        return;
    // Only this record changes. The operator records behind it stay complete, so a jump that lands
    // on one of them still runs it plainly.
    record.kind = FAST_CONSTANT_OPERATOR;
    record.fusedOpcode = opcode;
    record.fusedNegate = negate;
    // The length counts the constant itself: 2 for `c op`, 3 for `c NEG ADD`.
    record.fusedLength = static_cast<uint8_t>(next - i + 1);
}

bool isPlainVariableLoad(FAST_KIND kind) {
    return kind == FAST_LOAD_GLOBAL || kind == FAST_LOAD_LOCAL || kind == FAST_LOAD_ARGUMENT;
}

}  // namespace

// Returns one malloc'd block that the caller owns, or null when memory runs out. The records point
// into the function's statements, which must therefore outlive them. The statement list must end
// with null and each statement with END_OF_STATEMENT, and handlers is indexed by FAST_KIND.
tFastInstruction *CVirtualMachine::buildFastCode(const tFunctionInfo *function, void *const *handlers) {
    // starts[s] is the index of statement s's first record; starts[count] the total.
    std::vector<int32_t> starts(1, 0);
    for (tInstruction **statement = function->statements; *statement != nullptr; statement++) {
        int32_t length = 1;
        while ((*statement)[length - 1].operatorType != END_OF_STATEMENT) length++;
        // Statements of 3 and 5 instructions give starts of 0, 3, 8.
        starts.push_back(starts.back() + length);
    }
    tFastInstruction *code = static_cast<tFastInstruction *>(malloc(sizeof(tFastInstruction) * starts.back()));
    if (code == nullptr) return nullptr;
    const int32_t statementCount = static_cast<int32_t>(starts.size()) - 1;
    for (int32_t s = 0; s < statementCount; s++) {
        const tInstruction *statement = function->statements[s];
        for (int32_t i = starts[s]; i < starts[s + 1]; i++) {
            tFastInstruction &record = code[i];
            const tInstruction &ins = statement[i - starts[s]];
            // The block comes from malloc uninitialised, so every field is set here before any is
            // read.
            record = {nullptr, &ins, 0, s, 0, false, false, FAST_INVALID, FAST_INVALID, 0, false, 0};
            if (ins.operatorType == END_OF_STATEMENT)
                record.kind = s + 1 == statementCount ? FAST_END_OF_FUNCTION : FAST_END_OF_STATEMENT;
            else if (ins.operatorType == LOAD)
                record.kind = loadKind(ins, record.operand);
            else
                record.kind = instructionKind(ins);
            if (record.kind == FAST_JUMP || record.kind == FAST_JUMP_IF_FALSE || record.kind == FAST_JUMP_IF_TRUE)
                resolveJump(record, starts, i);
            // baseKind keeps the unfused kind, as the passes below change only kind.
            record.baseKind = record.kind;
        }
    }
    const int32_t count = starts.back();
    // Constants must be fused before the variable pass, which looks for FAST_CONSTANT_OPERATOR on
    // the following record.
    for (int32_t i = 0; i < count; i++)
        if (code[i].kind == FAST_LOAD_CONSTANT) fuseConstantOperator(code, i, count);
    // For `x + 1` with a global x, the load of x becomes FAST_VARIABLE_CONSTANT_OPERATOR, while
    // the constant after it stays FAST_CONSTANT_OPERATOR and can still run by itself.
    for (int32_t i = 0; i + 1 < count; i++)
        if (isPlainVariableLoad(code[i].kind) && code[i + 1].kind == FAST_CONSTANT_OPERATOR &&
            code[i + 1].statement == code[i].statement)
            code[i].kind = FAST_VARIABLE_CONSTANT_OPERATOR;
    // Handlers are looked up last, once no pass changes a kind any more.
    for (int32_t i = 0; i < count; i++) code[i].handler = handlers[code[i].kind];
    return code;
}
