// The instruction listing: one line per instruction, "[statement:instruction]"
// first, then the opcode name and its operands; nested functions follow their
// parent's code, each under a title.
#include "core/compiler/CCodeListing.h"

#include <cstdio>
#include <string>

#include "core/CEngine.h"
#include "core/compiler/CCompiler.h"
#include "core/model/CASTNode.h"
#include "core/model/CScriptClass.h"
#include "core/model/CScriptFunctionObject.h"
#include "core/var/CConstantPool.h"
#include "core/vm/CInstruction.h"
#include "core/vm/tStackElement.h"

// Turns compiled instruction arrays back into readable text and prints it, changing nothing in the
// engine. A walk starts at a function or class record, goes through its statements and hands each
// instruction to printInstruction, which chooses the operand layout by opcode. Operands are stored
// as bare numbers, so the helpers look up names in the syntax tree, the class registry and the
// constant pool. The walk then repeats for the record's local functions. It needs finished code,
// with the end markers that buildStatements leaves.
static const char *const FUNCTION_SEPARATOR = "-------------------------------------------------------\n";

// The range check comes before the table access, and an opcode without a name gives empty text, so
// printf never receives a null string.
static const char *opcodeName(uint8_t opcode) {
    const char *name = opcode < OPCODE_COUNT ? opcodeInfoTable[opcode].name : nullptr;
    return name != nullptr ? name : "";
}

// indexOp2 is a pool position only in a LOAD of a constant. VGET and VPUSH also get here through
// prefixOperator, and their indexOp2 is an instruction index, so the first test must stay ahead of
// the pool lookup.
static bool isNegativeConstant(const CEngine *engine, const tInstruction *instruction) {
    if (instruction->operatorType != LOAD || instruction->indexOp1 != LOAD_TYPE_CONSTANT) return false;
    const tStackElement *constant = engine->constants->element(instruction->indexOp2);
    if (constant == nullptr) return false;
    switch (stackElementType(*constant)) {
        case STK_TYPE_INTEGER: return stackElementInt(*constant) < 0;
        case STK_TYPE_FLOAT: return stackElementFloat(*constant) < 0;
        default: return false;
    }
}

// At most one operator is shown. A constant's sign is looked at only when no increment, decrement
// or negation is set: a pool value of -5 whose node reads 5 gives -CONST(5).
static const char *prefixOperator(const CEngine *engine, const tInstruction *instruction) {
    switch (instruction->properties & INS_PROPERTY_PRE_POST_MASK) {
        case INS_PROPERTY_PRE_INC: return "++";
        case INS_PROPERTY_PRE_DEC: return "--";
        case INS_PROPERTY_PRE_NEG: return "-";
        case INS_PROPERTY_POST_INC:
        case INS_PROPERTY_POST_DEC: return "";
        default: return isNegativeConstant(engine, instruction) ? "-" : "";
    }
}

static const char *postfixOperator(const tInstruction *instruction) {
    switch (instruction->properties & INS_PROPERTY_PRE_POST_MASK) {
        case INS_PROPERTY_POST_INC: return "++";
        case INS_PROPERTY_POST_DEC: return "--";
        default: return "";
    }
}

static std::string loadOperandText(const CEngine *engine, int s, const tInstruction *instruction) {
    CASTNode *node = CASTNode::getAstNode(engine, instruction->idxAstNode);
    std::string symbol = node != nullptr ? node->symbol_value : "Unknown";

    std::string access;
    // With scope access, indexOp2 names an instruction of the same statement: in statement 3 with
    // indexOp2 1, variable x reads [03:01].VAR(x). Only variables and functions show this prefix.
    if (instruction->properties & INS_PROPERTY_ACCESS_SCOPE) {
        char buffer[32];
        snprintf(buffer, sizeof buffer, "[%02i:%02i].", s, instruction->indexOp2);
        access = buffer;
    } else if (instruction->properties & INS_PROPERTY_THIS_SCOPE) {
        access = "this.";
    }

    switch (instruction->indexOp1) {
        case LOAD_TYPE_CONSTANT: return "CONST(" + symbol + ")";
        case LOAD_TYPE_VARIABLE: return access + "VAR(" + symbol + ")";
        case LOAD_TYPE_FUNCTION: return access + "FUN(" + symbol + ")";
        case LOAD_TYPE_ARGUMENT: return "ARG(" + symbol + ")";
        case LOAD_TYPE_THIS: return "THIS";
        case LOAD_TYPE_CELL: return "CELL(" + symbol + ")";
        case LOAD_TYPE_CAPTURED: return "CAPTURED(" + symbol + ")";
        case LOAD_TYPE_CLOSURE: return "CLOSURE(" + symbol + ")";
        case LOAD_TYPE_GLOBAL_CELL: return "GLOBALCELL(" + symbol + ")";
        default: return "UNDEFINED";
    }
}

// The pointer belongs to the class record's name, so use it at once and don't keep it.
static const char *className(const CEngine *engine, int idxClass) {
    CScriptClass *scriptClass = CScriptClass::getScriptClass(engine, idxClass);
    return scriptClass != nullptr ? scriptClass->symbol.name.c_str() : "";
}

void CCodeListing::printInstruction(int s, int i, const tInstruction *instruction) const {
    const char *name = opcodeName(instruction->operatorType);
    // The listing writes "no instruction" as 255, as it always has.
    int op1 = instruction->indexOp1 == INS_NO_OPERAND1 ? 255 : instruction->indexOp1;
    int op2 = instruction->indexOp2;
    switch (instruction->operatorType) {
        case LOAD:
            printf("[%02i:%02i]\t%s\t%s%s%s --- %i\n", s, i, name, prefixOperator(engine, instruction),
                   loadOperandText(engine, s, instruction).c_str(), postfixOperator(instruction), op2);
            break;
        // The jump emitters store the target statement in indexOp2 and the instruction in
        // indexOp1, so a jump to instruction 0 of statement 12 prints [0000:0012], instruction
        // first.
        case JMP:
        case JNT:
        case JT:
        case TRY: printf("[%02i:%02i]\t%s\t[%04i:%04i]\n", s, i, name, op1, op2); break;
        // emitLeaveTries stores here how many open tries are being left.
        case END_TRY: printf("[%02i:%02i]\t%s(%i)\n", s, i, name, op2); break;
        case CAUGHT: printf("[%02i:%02i]\t%s\n", s, i, name); break;
        // Both operands are instruction indexes within this statement, hence the repeated s:
        // operands 0 and 1 in statement 4 print VEC[04:00],[04:01].
        case VGET:
        case VPUSH:
            printf("[%02i:%02i]\t%s\t%sVEC[%02i:%02i]%s,[%02i:%02i]\n", s, i, name, prefixOperator(engine, instruction),
                   s, op1, postfixOperator(instruction), s, op2);
            break;
        // CALL's one operand is the function cell; indexOp2 holds the argument
        // count, which is no instruction reference and is not printed.
        case CALL: printf("[%02i:%02i]\t%s\t[%02i:%02i]\n", s, i, name, s, op1); break;
        case NEW: printf("[%02i:%02i]\t%s\t%s\n", s, i, name, className(engine, op2)); break;
        case POP_SCOPE: printf("[%02i:%02i]\t%s(%i)\n", s, i, name, op1); break;
        // Its operand is a scope, no instruction.
        case RENEW_CELLS: printf("[%02i:%02i]\t%s(%i)\n", s, i, name, op2); break;
        // The middle pair is not stored in the instruction; it is the instruction just before this
        // one.
        case PUSH_ATTR:
            printf("[%02i:%02i]\t%s\tSTRUCT[%02i:%02i],[%02i:%02i],[%02i:%02i]\n", s, i, name, s, op1, s, i - 1, s,
                   op2);
            break;
        default:
            // A missing second operand selects the one-operand form, the only one that shows the
            // keep-left mark.
            if (op2 == INS_NO_OPERAND2) {
                const char *keepLeft = (instruction->properties & INS_PROPERTY_KEEP_LEFT_OPERAND) ? "_CS" : "";
                printf("[%02i:%02i]\t%s%s\t[%02i:%02i]\n", s, i, name, keepLeft, s, op1);
            } else {
                printf("[%02i:%02i]\t%s\t[%02i:%02i],[%02i:%02i]\n", s, i, name, s, op1, s, op2);
            }
            break;
    }
}

void CCodeListing::printGeneratedCode(tFunctionInfo *info) const { printGeneratedCode_Recursive(info); }

void CCodeListing::printGeneratedCode_Recursive(tFunctionInfo *info) const {
    if (info->statements != nullptr) {
        // Neither loop has a count: buildStatements ends the pointer array with a null and each
        // statement with a zeroed END_OF_STATEMENT record. Code built without these would be read
        // past its end.
        for (int s = 0; info->statements[s] != nullptr; s++) {
            const tInstruction *statement = info->statements[s];
            for (int i = 0; statement[i].operatorType != END_OF_STATEMENT; i++) printInstruction(s, i, &statement[i]);
        }
    }
    for (int idxFunction : info->localFunctions) {
        CScriptFunctionObject *function = CScriptFunctionObject::getScriptFunctionObject(engine, idxFunction);
        // Skipping a native function also skips whatever is nested in it.
        if (function == nullptr || (function->symbol.properties & SYMBOL_PROPERTY_NATIVE)) continue;
        std::string title = CASTNode::getAstNodeName(engine, function->symbol.idxAstNode);
        int idxClass = function->symbol.idxScriptClass;
        // The prefix is the name of the enclosing record, not one looked up from idxClass: move
        // inside Point becomes Point::move.
        if (idxClass != -1 && idxClass != IDX_CLASS_MAIN) title = info->symbol.name + "::" + title;
        printf("%s", FUNCTION_SEPARATOR);
        printf("\nCode for function \"%s\"\n\n", title.c_str());
        printGeneratedCode_Recursive(function);
    }
}

// A class's own code prints without a title, since titles are written only for local functions.
void CCodeListing::printGeneratedCodeAllClasses() const {
    for (CScriptClass *scriptClass : *engine->classes) printGeneratedCode_Recursive(scriptClass);
}
