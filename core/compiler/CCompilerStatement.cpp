// Statement compilation: expression statements, blocks, if / else, loops,
// for-in, switch, break and continue, var, return, try / catch, delete,
// function declarations and bodies, classes.
//
// Layout: every expression gets a statement of its own, ended by the jump,
// RET or DELETE_OP that consumes its value; a block is a PUSH_SCOPE
// statement, its contents and a POP_SCOPE statement. Forward jumps are
// emitted with target -1 and patched with the statement count once the
// target is about to be compiled. A break or continue is a statement of the
// POP_SCOPEs of the blocks it leaves and a jump.
#include <algorithm>
#include <vector>

#include "core/compiler/CCompiler.h"
#include "core/model/CASTNode.h"
#include "core/model/CScope.h"
#include "core/model/CScriptClass.h"
#include "core/model/CScriptFunctionObject.h"
#include "core/parser/CLexer.h"

namespace {

const char *const LOG_TAG = "core/CCompiler";

bool hasType(const CASTNode *node, int nodeType) { return node != nullptr && node->node_type == nodeType; }

}  // namespace

void CCompiler::patchJumps(const std::vector<tJumpRef> &jumps, int statement) {
    for (const tJumpRef &jump : jumps) instructionAt(jump).indexOp2 = statement;
}

bool CCompiler::gacStatement(int idxAstNode, CScope *scope) {
    CASTNode *node = CASTNode::getAstNode(engine, idxAstNode);
    if (node == nullptr) return shapeError("Node is null!");
    switch (node->node_type) {
    case EXPRESSION_NODE:
        return gacExpression(idxAstNode, scope, -1);
    case KEYWORD_NODE:
        return gacKeyword(idxAstNode, scope);
    case BODY_NODE: return gacBody(idxAstNode, CASTNode::getAstNodeScope(engine, idxAstNode));
    case CONDITION_NODE:
    case FOR_POST_NODE:
    case FOR_INIT_NODE:
        if (node->children.size() != 1 || node->children[0] == -1) {
            CLog::print(LOG_TAG, __LINE__, CLog::LEVEL_ERROR, "Expected nodes for %i", node->node_type);
            return false;
        }
        if (node->node_type == FOR_INIT_NODE) return gacStatement(node->children[0], scope);
        return gacExpression(node->children[0], scope, -1);
    case DELETE_OBJECT_NODE:
        return gacDelete(idxAstNode) != -1;
    case CONTINUE_NODE:
        return gacContinue(idxAstNode);
    case FOR_IN_NODE:
        return gacForIn(idxAstNode);
    case TRY_NODE:
        return gacTry(idxAstNode);
    case FUNCTION_OBJECT_NODE:
    case CASE_LABELS_NODE:
    case BASE_CLASS_NODE:
    case CALLING_OBJECT_NODE:
        return false;
    default:
        CLog::print(LOG_TAG, __LINE__, CLog::LEVEL_ERROR, "UNKNOWN_NODE (%i)", node->node_type);
        return false;
    }
}

bool CCompiler::gacBody(int idxAstNode, CScope *scope, int catchVariable) {
    CASTNode *node = CASTNode::getAstNode(engine, idxAstNode);
    if (node == nullptr) return shapeError("NULL node");
    if (node->node_type != BODY_NODE) return shapeError("node is not BODY type or null");
    if (!beginBlock(idxAstNode, node->idxScope)) return false;
    if (catchVariable != -1) emitCatchAssignment(catchVariable);
    if (node->children.empty()) openStatement();
    for (int child : node->children) {
        if (!gacStatement(child, scope)) return false;
    }
    endBlock(idxAstNode);
    return true;
}

// The keyword node of a construct, after the checks every construct starts
// with; null after the log error.
CASTNode *CCompiler::keywordNode(int idxAstNode, int keyword, const char *wrongKeywordMessage) {
    CASTNode *node = CASTNode::getAstNode(engine, idxAstNode);
    if (node == nullptr) {
        shapeError("NULL node");
        return nullptr;
    }
    if (node->node_type != KEYWORD_NODE) {
        shapeError("node is not keyword type or null");
        return nullptr;
    }
    if (keyword != KW_NONE && node->keyword_info != keyword) {
        shapeError(wrongKeywordMessage);
        return nullptr;
    }
    return node;
}

bool CCompiler::gacKeyword(int idxAstNode, CScope *scope) {
    CASTNode *node = keywordNode(idxAstNode, KW_NONE, nullptr);
    if (node == nullptr) return false;
    switch (node->keyword_info) {
    case KW_IF:
        return gacIf(idxAstNode, scope);
    case KW_FOR:
        return gacFor(idxAstNode);
    case KW_WHILE:
        return gacWhile(idxAstNode, scope);
    case KW_DO:
        return gacDoWhile(idxAstNode, scope);
    case KW_VAR:
        return gacVar(idxAstNode, scope);
    case KW_SWITCH:
        return gacSwitch(idxAstNode, scope);
    case KW_RETURN:
        return gacReturn(idxAstNode, scope);
    case KW_BREAK:
        return gacJumpOut(idxAstNode, false);
    case KW_FUNCTION:
        return gacFunctionDeclaration(idxAstNode, scope);
    case KW_CLASS:
        return gacClass(idxAstNode);
    default:
        CLog::print(LOG_TAG, __LINE__, CLog::LEVEL_ERROR, "Keyword [ %s ] not implemented yet!",
                    CLexer::getKeywordText(node->keyword_info));
        return false;
    }
}

// A declared function emits nothing here: it becomes an entry of the
// enclosing function's localFunctions, reached through linked loads.
bool CCompiler::gacFunctionDeclaration(int idxAstNode, CScope *scope) {
    CScriptFunctionObject *function =
        declareFunction(CASTNode::getAstNode(engine, idxAstNode)->symbol_value, idxAstNode);
    return function != nullptr && gacFunction(idxAstNode, scope, function);
}

bool CCompiler::gacIf(int idxAstNode, CScope *scope) {
    CASTNode *node = keywordNode(idxAstNode, KW_IF, "node is not IF keyword type");
    if (node == nullptr) return false;
    if (node->children.empty()) return shapeError("node IF has not valid number of nodes");
    CASTNode *group = childAt(node, 0);
    if (!hasType(group, GROUP_IF_NODES)) return shapeError("node IF has not GROUP IF NODES");
    if (group->children.empty()) return shapeError("GROUP IF NODES has to have at least one node.");
    std::vector<tJumpRef> exits;
    for (int idxBranch : group->children) {
        CASTNode *branch = CASTNode::getAstNode(engine, idxBranch);
        if (branch == nullptr || branch->children.size() != 2) return shapeError(" IF NODE HAS TO HAVE 2 NODES");
        int condition = branch->children[0];
        if (!gacStatement(condition, scope)) return false;
        tJumpRef ifFalse = emitJumpIfFalse(condition, -1, INS_NO_OPERAND1);
        if (!gacBody(branch->children[1], CASTNode::getAstNodeScope(engine, branch->children[1]))) return false;
        exits.push_back(emitJump(idxAstNode, -1, INS_NO_OPERAND1));
        instructionAt(ifFalse).indexOp2 = statementCount();
    }
    if (node->children.size() > 1 &&
        !gacBody(node->children[1], CASTNode::getAstNodeScope(engine, node->children[1]))) {
        return false;
    }
    patchJumps(exits, statementCount());
    return true;
}

bool CCompiler::gacWhile(int idxAstNode, CScope *scope) {
    CASTNode *node = keywordNode(idxAstNode, KW_WHILE, "node is not WHILE keyword type");
    if (node == nullptr) return false;
    if (node->children.size() != 2) return shapeError("node WHILE has not valid number of nodes");
    if (!hasType(childAt(node, 0), CONDITION_NODE) || !hasType(childAt(node, 1), BODY_NODE)) {
        return shapeError("node WHILE has not valid TYPE nodes");
    }
    int condition = node->children[0];
    if (!gacStatement(condition, scope)) return false;
    int conditionStatement = statementCount() - 1;
    tJumpRef ifFalse = emitJumpIfFalse(condition, -1, INS_NO_OPERAND1);
    beginJumpTarget(true);
    if (!gacBody(node->children[1], CASTNode::getAstNodeScope(engine, node->children[1]))) return false;
    emitJump(condition, conditionStatement, INS_NO_OPERAND1);
    instructionAt(ifFalse).indexOp2 = statementCount();
    endJumpTarget(statementCount(), conditionStatement);
    return true;
}

bool CCompiler::gacDoWhile(int idxAstNode, CScope *scope) {
    CASTNode *node = keywordNode(idxAstNode, KW_DO, "node is not DO_WHILE keyword type");
    if (node == nullptr) return false;
    if (node->children.size() != 2) return shapeError("node DO-WHILE has not valid number of nodes");
    if (!hasType(childAt(node, 0), CONDITION_NODE) || !hasType(childAt(node, 1), BODY_NODE)) {
        return shapeError("node WHILE has not valid TYPE nodes");
    }
    int start = statementCount();
    beginJumpTarget(true);
    if (!gacBody(node->children[1], CASTNode::getAstNodeScope(engine, node->children[1]))) return false;
    int condition = node->children[0];
    int conditionStatement = statementCount();
    if (!gacStatement(condition, scope)) return false;
    emitJumpIfTrue(condition, start, INS_NO_OPERAND1);
    endJumpTarget(statementCount(), conditionStatement);
    return true;
}

// An empty first or third clause has no node (or no child): it compiles to
// nothing.
static bool isEmptyClause(const CASTNode *clause) {
    return clause == nullptr || clause->children.empty() || clause->children[0] == -1;
}

bool CCompiler::gacFor(int idxAstNode) {
    CASTNode *node = keywordNode(idxAstNode, KW_FOR, "node is not FOR keyword type");
    if (node == nullptr) return false;
    if (node->children.size() != 4) return shapeError("node FOR has not valid number of nodes");
    CASTNode *init = childAt(node, 0);
    CASTNode *condition = childAt(node, 1);
    CASTNode *post = childAt(node, 2);
    CASTNode *body = childAt(node, 3);
    if ((init != nullptr && init->node_type != FOR_INIT_NODE) ||
        (condition != nullptr && condition->node_type != CONDITION_NODE) ||
        (post != nullptr && post->node_type != FOR_POST_NODE) || !hasType(body, BODY_NODE)) {
        return shapeError("node FOR has not valid TYPE nodes");
    }
    if (condition == nullptr) {
        CLog::print(LOG_TAG, __LINE__, CLog::LEVEL_ERROR, "Expected nodes for %i", CONDITION_NODE);
        return false;
    }
    CScope *forScope = CASTNode::getAstNodeScope(engine, idxAstNode);
    if (!beginBlock(idxAstNode, node->idxScope)) return false;
    if (!isEmptyClause(init) && !gacStatement(init->idxAstNode, forScope)) return false;
    if (!gacStatement(condition->idxAstNode, forScope)) return false;
    int conditionStatement = statementCount() - 1;
    tJumpRef ifFalse = emitJumpIfFalse(condition->idxAstNode, -1, INS_NO_OPERAND1);
    beginJumpTarget(true);
    if (!gacBody(body->idxAstNode, CASTNode::getAstNodeScope(engine, body->idxAstNode))) return false;
    // The step starts a statement, also when it is empty: the end of a turn
    // and every continue meet there, and there the loop's variables that
    // closures share go on in fresh cells, before the step works on them.
    int step = statementCount();
    emitRenewCells(node);
    if (isEmptyClause(post)) {
        openStatement();
    } else if (!gacStatement(post->idxAstNode, forScope)) {
        return false;
    }
    emitJump(condition->idxAstNode, conditionStatement, INS_NO_OPERAND1);
    endBlock(idxAstNode);
    int exit = statementCount() - 1;
    instructionAt(ifFalse).indexOp2 = exit;
    endJumpTarget(exit, step);
    return true;
}

// The container and the position live in hidden variables of the loop's
// header, so that whatever the body does to the variable that named the
// container, the loop goes on over the container it started with:
//     header { held = container; position = 0;
//              while (IN_HAS held position) { variable = IN_ITEM held position; body...; position++; } }
// IN_HAS reads the container's size at every turn.
bool CCompiler::gacForIn(int idxAstNode) {
    CASTNode *node = nodeOfType(idxAstNode, FOR_IN_NODE, "node is not FOR_IN type");
    if (node == nullptr) return false;
    if (node->children.size() != 6) return shapeError("node FOR_IN has not valid number of nodes");
    CASTNode *variable = childAt(node, 0), *container = childAt(node, 1), *held = childAt(node, 2),
             *position = childAt(node, 3), *start = childAt(node, 4), *body = childAt(node, 5);
    if (variable == nullptr || !hasType(container, EXPRESSION_NODE) || held == nullptr || position == nullptr ||
        start == nullptr || !hasType(body, BODY_NODE)) {
        return shapeError("node FOR_IN has not valid TYPE nodes");
    }
    CScope *header = CASTNode::getAstNodeScope(engine, idxAstNode);
    CScope *bodyScope = CASTNode::getAstNodeScope(engine, body->idxAstNode);
    if (header == nullptr || bodyScope == nullptr) return shapeError("node FOR_IN has no scopes");
    if (!beginBlock(idxAstNode, node->idxScope)) return false;
    registerLocalVariable(held->symbol_value, held->idxAstNode);
    registerLocalVariable(position->symbol_value, position->idxAstNode);
    openStatement();
    if (!emitLoad(held->idxAstNode, header) || !gacExpression(container->idxAstNode, header, 0)) return false;
    emit(STORE, idxAstNode);
    openStatement();
    if (!emitLoad(position->idxAstNode, header) || !emitLoad(start->idxAstNode, header)) return false;
    emit(STORE, idxAstNode);

    int conditionStatement = statementCount();
    openStatement();
    if (!emitLoad(held->idxAstNode, header) || !emitLoad(position->idxAstNode, header)) return false;
    emit(IN_HAS, idxAstNode);
    tJumpRef ifFalse = emitJumpIfFalse(idxAstNode, -1, INS_NO_OPERAND1);
    beginJumpTarget(true);
    if (!beginBlock(body->idxAstNode, body->idxScope)) return false;
    registerLocalVariable(variable->symbol_value, variable->idxAstNode);
    openStatement();
    if (!emitLoad(variable->idxAstNode, bodyScope) || !emitLoad(held->idxAstNode, header) ||
        !emitLoad(position->idxAstNode, header))
        return false;
    emit(IN_ITEM, idxAstNode);
    emit(STORE, idxAstNode);
    for (int child : body->children) {
        if (!gacStatement(child, bodyScope)) return false;
    }
    endBlock(body->idxAstNode);

    int step = statementCount();
    openStatement();
    if (!emitLoad(position->idxAstNode, header)) return false;
    lastInstruction().prePostProperties = INS_PROPERTY_POST_INC;
    emitJump(idxAstNode, conditionStatement, INS_NO_OPERAND1);
    endBlock(idxAstNode);
    int exit = statementCount() - 1;
    instructionAt(ifFalse).indexOp2 = exit;
    endJumpTarget(exit, step);
    return true;
}

// `continue;` where a variable of that name is visible (a global declared
// further on included, as for any name) is the statement that loads it, as
// it always was; elsewhere it is a jump.
bool CCompiler::gacContinue(int idxAstNode) {
    const std::string name = CASTNode::getAstNodeName(engine, idxAstNode);
    CScope *scope = CASTNode::getAstNodeScope(engine, idxAstNode);
    CScope *root = CScope::getScopeNode(engine, 0);
    if ((scope != nullptr && scope->lookupSymbol(name, -1) != nullptr) ||
        (root != nullptr && root->lookupSymbol(name, -1) != nullptr)) {
        openStatement();
        return emitLoad(idxAstNode, scope);
    }
    return gacJumpOut(idxAstNode, true);
}

void CCompiler::beginJumpTarget(bool isLoop) {
    currentFunction->jumpTargets.push_back({isLoop, currentFunction->openBlocks.size(), {}, {}});
}

void CCompiler::endJumpTarget(int breakStatement, int continueStatement) {
    tJumpTarget &target = currentFunction->jumpTargets.back();
    patchJumps(target.breaks, breakStatement);
    patchJumps(target.continues, continueStatement);
    currentFunction->jumpTargets.pop_back();
}

// The innermost loop or switch (for continue, loop) of the function takes
// the jump. The parser has refused a break that has none; a continue that
// has none is refused here.
bool CCompiler::gacJumpOut(int idxAstNode, bool toContinue) {
    std::vector<tJumpTarget> &targets = currentFunction->jumpTargets;
    auto target = std::find_if(targets.rbegin(), targets.rend(),
                               [toContinue](const tJumpTarget &t) { return t.isLoop || !toContinue; });
    if (target == targets.rend()) {
        compileError(idxAstNode, toContinue ? "continue outside a loop" : "break outside a loop or switch");
        return false;
    }
    openStatement();
    emitLeaveBlocks(target->openBlocks);
    emitLeaveTries(idxAstNode, target->openBlocks);
    tJumpRef jump = emitJump(idxAstNode, -1, INS_NO_OPERAND1);
    (toContinue ? target->continues : target->breaks).push_back(jump);
    return true;
}

// Whether a function is declared anywhere below `node`.
bool CCompiler::declaresFunction(const CASTNode *node) const {
    if (node == nullptr) return false;
    if (node->node_type == FUNCTION_OBJECT_NODE || (node->node_type == KEYWORD_NODE && node->keyword_info == KW_FUNCTION))
        return true;
    for (int child : node->children)
        if (declaresFunction(CASTNode::getAstNode(engine, child))) return true;
    return false;
}

// Only a closure made inside the loop can capture the variables of its
// first clause, so a loop without a function in it needs no renewal.
void CCompiler::emitRenewCells(const CASTNode *loop) {
    if (!declaresFunction(loop)) return;
    openStatement();
    emit(RENEW_CELLS, loop->idxAstNode).indexOp2 = loop->idxScope;
}

// The tests of one switch group, appended to the value's statement: each
// case compares with the value kept on the stack and jumps to the group.
bool CCompiler::gacSwitchTests(CASTNode *group, CScope *scope, int valueIndex, bool &hasDefault,
                               std::vector<tJumpRef> &jumps) {
    for (int idxLabel : CASTNode::getAstNode(engine, group->children[0])->children) {
        CASTNode *label = CASTNode::getAstNode(engine, idxLabel);
        if (label == nullptr || label->node_type != KEYWORD_NODE || label->keyword_info == KW_NONE) {
            return shapeError("Not SWITCH case or NULL keyword info");
        }
        if (label->keyword_info == KW_CASE) {
            if (!emitLoad(idxLabel, scope)) return false;
            std::string errorText;
            if (!emitOperator(OP_EQUAL, idxLabel, errorText, valueIndex)) {
                compileError(idxLabel, "%s", errorText.c_str());
                return false;
            }
            lastInstruction().runtimeProperties = INS_PROPERTY_KEEP_LEFT_OPERAND;
            jumps.push_back(emitJumpIfTrue(idxLabel, -1, INS_NO_OPERAND1));
        } else if (label->keyword_info == KW_DEFAULT) {
            if (hasDefault) {
                compileError(idxLabel, "case already defined!");
                return false;
            }
            hasDefault = true;
            jumps.push_back(emitJump(idxLabel, -1, INS_NO_OPERAND1));
        } else {
            CLog::print(LOG_TAG, __LINE__, CLog::LEVEL_ERROR, "Unexpected %s keyword node in SWITCH node",
                        CLexer::getKeywordText(label->keyword_info));
        }
    }
    return true;
}

bool CCompiler::gacSwitch(int idxAstNode, CScope *scope) {
    CASTNode *node = keywordNode(idxAstNode, KW_SWITCH, "node is not SWITCH keyword type");
    if (node == nullptr) return false;
    if (node->children.empty()) return shapeError("SWITCH node NULL");
    openStatement();
    if (!gacStatement(node->children[0], scope)) return false;
    int valueIndex = lastInstructionIndex();

    size_t groupCount = node->children.size() - 1;
    std::vector<std::vector<tJumpRef>> groupJumps(groupCount);
    bool hasDefault = false;
    for (size_t g = 0; g < groupCount; g++) {
        CASTNode *group = childAt(node, g + 1);
        if (group == nullptr) return shapeError("SWITCH node NULL");
        if (group->children.size() != 2) return shapeError("SWITCH node has not 2 nodes");
        if (!hasType(childAt(group, 0), CASE_LABELS_NODE)) {
            return shapeError("Expected group cases type node in SWITCH node");
        }
        if (!gacSwitchTests(group, scope, valueIndex, hasDefault, groupJumps[g])) return false;
    }
    // No label matched and there is no default: leave the switch.
    std::vector<tJumpRef> exits;
    if (!hasDefault) exits.push_back(emitJump(idxAstNode, -1, INS_NO_OPERAND1));

    beginJumpTarget(false);
    for (size_t g = 0; g < groupCount; g++) {
        patchJumps(groupJumps[g], statementCount());
        int body = childAt(node, g + 1)->children[1];
        if (!gacBody(body, CASTNode::getAstNodeScope(engine, body))) return false;
        if (g + 1 < groupCount) exits.push_back(emitJump(idxAstNode, -1, INS_NO_OPERAND1));
    }
    patchJumps(exits, statementCount());
    endJumpTarget(statementCount(), -1);
    return true;
}

bool CCompiler::gacVar(int idxAstNode, CScope *scope) {
    CASTNode *node = keywordNode(idxAstNode, KW_VAR, "node is not VAR keyword type");
    if (node == nullptr) return false;
    for (int idxDeclarator : node->children) {
        CASTNode *declarator = CASTNode::getAstNode(engine, idxDeclarator);
        if (declarator == nullptr) return shapeError("NULL node");
        registerLocalVariable(declarator->symbol_value, idxDeclarator);
        // The parser builds the initialiser as the assignment name = value.
        if (declarator->children.size() == 1 && !gacExpression(declarator->children[0], scope, -1)) return false;
    }
    return true;
}

bool CCompiler::gacReturn(int idxAstNode, CScope *scope) {
    CASTNode *node = keywordNode(idxAstNode, KW_RETURN, "node is not RETURN keyword type");
    if (node == nullptr) return false;
    if (node->children.size() > 1) return shapeError("node RETURN has more than 1 child");
    if (node->children.empty()) {
        // `return;`: a RET with nothing on the stack hands back undefined.
        openStatement();
        emitLeaveTries(idxAstNode, 0);
        emit(RET, idxAstNode);
        return true;
    }
    if (!gacExpression(node->children[0], scope, -1)) return false;
    const int valueIndex = lastInstructionIndex();
    // The value is computed inside the try blocks (its errors are theirs);
    // their handlers close before the frame ends.
    emitLeaveTries(idxAstNode, 0);
    emitReturn(idxAstNode, valueIndex);
    return true;
}

// try { ... } catch (name) { ... }: a TRY statement opens the handler, the
// try block follows, then END_TRY closes the handler and jumps past the
// catch block. An error in the try block resumes at the catch block, which
// opens its scope and assigns the caught error to its variable first.
bool CCompiler::gacTry(int idxAstNode) {
    CASTNode *node = CASTNode::getAstNode(engine, idxAstNode);
    if (node == nullptr || node->children.size() != 3) return shapeError("node TRY has not 3 nodes");
    const int tryBlock = node->children[0], variable = node->children[1], catchBlock = node->children[2];
    if (!hasType(CASTNode::getAstNode(engine, tryBlock), BODY_NODE) ||
        !hasType(CASTNode::getAstNode(engine, catchBlock), BODY_NODE) || CASTNode::getAstNode(engine, variable) == nullptr)
        return shapeError("node TRY has not valid TYPE nodes");
    openStatement();
    const tJumpRef handler = emitJumpOpcode(TRY, idxAstNode, -1, INS_NO_OPERAND1);
    currentFunction->openTries.push_back(currentFunction->openBlocks.size());
    const bool compiled = gacBody(tryBlock, CASTNode::getAstNodeScope(engine, tryBlock));
    currentFunction->openTries.pop_back();
    if (!compiled) return false;
    openStatement();
    emit(END_TRY, idxAstNode).indexOp2 = 1;
    const tJumpRef exit = emitJump(idxAstNode, -1, INS_NO_OPERAND1);
    instructionAt(handler).indexOp2 = statementCount();
    registerLocalVariable(CASTNode::getAstNodeName(engine, variable), variable);
    if (!gacBody(catchBlock, CASTNode::getAstNodeScope(engine, catchBlock), variable)) return false;
    instructionAt(exit).indexOp2 = statementCount();
    return true;
}

// `name = CAUGHT`, a statement of its own after the catch block's PUSH_SCOPE.
void CCompiler::emitCatchAssignment(int idxDeclarator) {
    openStatement();
    tCompilerInstruction &load = emit(LOAD, idxDeclarator);
    load.indexOp1 = LOAD_TYPE_NOT_DEFINED;
    load.valueType = VALUE_TYPE_LVALUE;
    emit(CAUGHT, idxDeclarator);
    emit(STORE, idxDeclarator);
}

int CCompiler::gacDelete(int idxAstNode) {
    CASTNode *node = CASTNode::getAstNode(engine, idxAstNode);
    if (node == nullptr) {
        shapeError("NULL node");
        return -1;
    }
    if (node->node_type != DELETE_OBJECT_NODE) {
        shapeError("gacDelete: node is not NEW OBJECT NODE type");
        return -1;
    }
    if (node->children.size() != 1) {
        shapeError("gacDelete: expected 1 children");
        return -1;
    }
    if (!gacStatement(node->children[0], CASTNode::getAstNodeScope(engine, idxAstNode))) return -1;
    emitDelete(idxAstNode);
    return lastInstructionIndex();
}

// The body compiles in its own scope; the declaring scope is not needed.
bool CCompiler::gacFunction(int idxAstNode, CScope * /*declaringScope*/, tFunctionInfo *function) {
    CASTNode *node = CASTNode::getAstNode(engine, idxAstNode);
    if (node == nullptr) return shapeError("NULL node");
    bool isFunction = (node->node_type == KEYWORD_NODE && node->keyword_info == KW_FUNCTION) ||
                      node->node_type == FUNCTION_OBJECT_NODE;
    if (!isFunction) {
        compileError(idxAstNode, "Expected FUNCTION or OPERATOR or FUNCTION_OBJECT_NODE keyword type");
        return false;
    }
    if (node->children.size() != 2) return shapeError("node FUNCTION has not 2 child");
    CASTNode *args = childAt(node, 0);
    if (!hasType(args, ARGS_DECL_NODE)) return shapeError("node FUNCTION has not ARGS node");
    if (!hasType(childAt(node, 1), BODY_NODE)) return shapeError("node FUNCTION has not BODY node");
    for (int idxArg : args->children) {
        tArgumentInfo argument;
        argument.name = CASTNode::getAstNodeName(engine, idxArg);
        function->args.push_back(argument);
    }
    // The body's scope is entered by the call, not by an instruction.
    return compile(node->children[1], function);
}

bool CCompiler::gacClass(int idxAstNode) {
    CASTNode *node = keywordNode(idxAstNode, KW_CLASS, "node is not CLASS keyword type");
    if (node == nullptr) return false;
    if (node->children.size() != 2 && node->children.size() != 3) {
        return shapeError("node CLASS has not valid number of nodes");
    }
    std::string baseName;
    if (node->children.size() == 3) {
        CASTNode *base = childAt(node, 2);
        if (!hasType(base, BASE_CLASS_NODE)) return shapeError("expected BASE CLASS keyword type");
        baseName = base->symbol_value;
    }
    CScriptClass *scriptClass = CScriptClass::registerClass(engine, node->symbol_value, baseName, node);
    if (scriptClass == nullptr) return false;
    beginFunction(idxAstNode, scriptClass);
    auto compileMember = [this](int idxFunctionNode, CScope *classScope, CScriptFunctionObject *function) {
        return gacFunction(idxFunctionNode, classScope, function);
    };
    if (!CScriptClass::registerClassMembers(engine, node->symbol_value, scriptClass, compileMember)) return false;
    endFunction(false);
    return true;
}
