// The compiler's context: its lifetime, the stack of functions being compiled,
// the conversion of a finished function into executable arrays, the
// instruction emitters, the symbols of the current function and the constant
// pool.
#include "core/compiler/CCompiler.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>

#include "core/CEngine.h"
#include "core/model/CASTNode.h"
#include "core/model/CScope.h"
#include "core/model/CScriptClass.h"
#include "core/model/CScriptFunctionObject.h"
#include "core/var/CConstantPool.h"
#include "core/var/CStringScriptVariable.h"
#include "core/vm/CVirtualMachine.h"
#include "utils/CErrorStore.h"
#include "utils/CStringUtils.h"

namespace {

const char *const LOG_TAG = "core/CCompiler";

}  // namespace

// ---------------------------------------------------------------- lifetime

CCompiler::CCompiler(CEngine *owner) : engine(owner) {}

void CCompiler::compileError(int idxAstNode, const char *format, ...) {
    va_list args;
    va_start(args, format);
    CASTNode::writeNodeErrorV(engine, idxAstNode, format, args);
    va_end(args);
}

bool CCompiler::shapeError(const char *message) {
    CLog::print(LOG_TAG, __LINE__, CLog::LEVEL_ERROR, "%s", message);
    return false;
}

CASTNode *CCompiler::childAt(const CASTNode *node, size_t position) const {
    return position < node->children.size() ? CASTNode::getAstNode(engine, node->children[position]) : nullptr;
}

// ------------------------------------------------------- functions and statements

bool CCompiler::compile(int idxAstNode, tFunctionInfo *function, size_t firstChild) {
    CASTNode *body = CASTNode::getAstNode(engine, idxAstNode);
    if (body == nullptr) {
        return shapeError("NULL node!");
    }
    if (body->node_type != BODY_NODE) {
        return shapeError("Body node expected");
    }
    size_t depth = functionStack.size();
    if (depth == 0) redeclaredLocals.clear();
    beginFunction(idxAstNode, function);
    for (size_t i = firstChild; i < body->children.size(); i++) {
        if (!gacStatement(body->children[i], currentScope)) {
            discardFunctionsAbove(depth);
            // Old code would name functions and slots that the registry
            // truncation after a failure removes: nothing is left to run.
            function->freeCode();
            return false;
        }
    }
    endFunction(true);
    return true;
}

void CCompiler::beginFunction(int idxAstNode, tFunctionInfo *function) {
    // A state left by an earlier function keeps the room of its tables.
    if (spareStates.empty()) {
        functionStack.push_back(std::make_unique<tFunctionCompileState>());
    } else {
        functionStack.push_back(std::move(spareStates.back()));
        spareStates.pop_back();
    }
    currentFunction = functionStack.back().get();
    currentFunction->function = function;
    currentFunction->idxAstNode = idxAstNode;
    indexFunctions(*currentFunction);
    currentScope = CASTNode::getAstNodeScope(engine, idxAstNode);
}

// Copies the compile-time instructions into the executable arrays, all in
// one block: a program has tens of thousands of statements, and one
// allocation each was a good part of its compile time.
static tInstruction **buildStatements(const std::vector<tCompilerStatement> &statements) {
    size_t records = 0;
    for (const tCompilerStatement &source : statements) records += source.size() + 1;
    // A whole number of pointers: the records after them stay aligned.
    size_t arrayBytes = (statements.size() + 1) * sizeof(tInstruction *);
    char *block = static_cast<char *>(calloc(1, arrayBytes + records * sizeof(tInstruction)));
    tInstruction **code = reinterpret_cast<tInstruction **>(block);
    tInstruction *target = reinterpret_cast<tInstruction *>(block + arrayBytes);
    for (size_t i = 0; i < statements.size(); i++) {
        code[i] = target;
        for (const tCompilerInstruction &ins : statements[i]) {
            target->operatorType = ins.operatorType;
            target->indexOp1 = ins.indexOp1;
            target->indexOp2 = ins.indexOp2;
            target->idxAstNode = ins.idxAstNode;
            target->properties =
                static_cast<uint16_t>(ins.runtimeProperties | ins.scopeProperties | ins.prePostProperties);
            target++;
        }
        target++;  // END_OF_STATEMENT, all zero from calloc
    }
    return code;
}

void CCompiler::endFunction(bool buildCode) {
    if (buildCode) {
        // The main function is compiled again on every compilation; its old
        // code is not running while the compiler works.
        currentFunction->function->freeCode();
        currentFunction->function->statements = buildStatements(currentFunction->statements);
    }
    std::unique_ptr<tFunctionCompileState> state = std::move(functionStack.back());
    functionStack.pop_back();
    state->statements.clear();
    state->function = nullptr;
    state->idxAstNode = -1;
    state->functionIndex.clear();
    state->functionArgCounts.clear();
    state->variableIndex.clear();
    state->indexedVariables = 0;
    state->openBlocks.clear();
    state->jumpTargets.clear();
    state->openTries.clear();
    spareStates.push_back(std::move(state));
    currentFunction = functionStack.empty() ? nullptr : functionStack.back().get();
    currentScope = currentFunction ? CASTNode::getAstNodeScope(engine, currentFunction->idxAstNode) : nullptr;
}

void CCompiler::discardFunctionsAbove(size_t depth) {
    while (functionStack.size() > depth) endFunction(false);
}

static constexpr size_t STATEMENT_RESERVE = 8;

tCompilerStatement &CCompiler::openStatement() {
    currentFunction->statements.emplace_back();
    // Room for a typical statement at once instead of growing 1, 2, 4, 8.
    currentFunction->statements.back().reserve(STATEMENT_RESERVE);
    return currentFunction->statements.back();
}

tCompilerStatement &CCompiler::currentStatement() { return currentFunction->statements.back(); }

int CCompiler::statementCount() const { return static_cast<int>(currentFunction->statements.size()); }

int CCompiler::lastInstructionIndex() { return static_cast<int>(currentStatement().size()) - 1; }

tCompilerInstruction &CCompiler::lastInstruction() { return currentStatement().back(); }

tCompilerInstruction &CCompiler::instructionAt(const tJumpRef &ref) {
    return currentFunction->statements[ref.statement][ref.instruction];
}

// ---------------------------------------------------------------- emitters

tCompilerInstruction &CCompiler::emit(uint8_t opcode, int idxAstNode) {
    tCompilerStatement &statement = currentStatement();
    statement.emplace_back();
    tCompilerInstruction &ins = statement.back();
    ins.operatorType = opcode;
    ins.idxAstNode = idxAstNode;
    return ins;
}

bool CCompiler::emitPushScope(int idxAstNode, int idxScope) {
    if (idxScope == -1) {
        CLog::print(LOG_TAG, __LINE__, CLog::LEVEL_ERROR, "Internal error undefined scope!");
        return false;
    }
    emit(PUSH_SCOPE, idxAstNode).indexOp2 = idxScope;
    return true;
}

void CCompiler::emitPopScope(int idxAstNode) { emit(POP_SCOPE, idxAstNode); }

bool CCompiler::beginBlock(int idxAstNode, int idxScope) {
    openStatement();
    if (!emitPushScope(idxAstNode, idxScope)) return false;
    currentFunction->openBlocks.push_back(idxAstNode);
    return true;
}

void CCompiler::endBlock(int idxAstNode) {
    openStatement();
    emitPopScope(idxAstNode);
    currentFunction->openBlocks.pop_back();
}

void CCompiler::emitLeaveTries(int idxAstNode, size_t keepBlocks) {
    const std::vector<size_t> &open = currentFunction->openTries;
    int32_t left = 0;
    for (auto opened = open.rbegin(); opened != open.rend() && *opened >= keepBlocks; ++opened) left++;
    if (left > 0) emit(END_TRY, idxAstNode).indexOp2 = left;
}

void CCompiler::emitLeaveBlocks(size_t keep) {
    const std::vector<int> &open = currentFunction->openBlocks;
    // Each close reports at its block's "{", as the block's own end does.
    for (size_t depth = open.size(); depth > keep; depth--) emitPopScope(open[depth - 1]);
}

tJumpRef CCompiler::emitJumpOpcode(uint8_t opcode, int idxAstNode, int statement, int32_t instruction) {
    tCompilerInstruction &ins = emit(opcode, idxAstNode);
    ins.indexOp2 = statement;
    ins.indexOp1 = instruction;
    return {statementCount() - 1, lastInstructionIndex()};
}

tJumpRef CCompiler::emitJump(int idxAstNode, int statement, int32_t instruction) {
    return emitJumpOpcode(JMP, idxAstNode, statement, instruction);
}

tJumpRef CCompiler::emitJumpIfFalse(int idxAstNode, int statement, int32_t instruction) {
    return emitJumpOpcode(JNT, idxAstNode, statement, instruction);
}

tJumpRef CCompiler::emitJumpIfTrue(int idxAstNode, int statement, int32_t instruction) {
    return emitJumpOpcode(JT, idxAstNode, statement, instruction);
}

bool CCompiler::emitCall(int idxAstNode, int calleeIndex, int argumentCount) {
    if (argumentCount > CVirtualMachine::VM_MAX_ARGS) {
        compileError(idxAstNode, "Max arguments reached function at line %i", CASTNode::getAstNodeLine(engine, idxAstNode));
        return false;
    }
    tCompilerInstruction &ins = emit(CALL, idxAstNode);
    ins.indexOp1 = calleeIndex;
    ins.indexOp2 = argumentCount;
    return true;
}

// The returned value is the top of the stack; the operand only names its
// instruction.
void CCompiler::emitReturn(int idxAstNode, int valueIndex) {
    tCompilerStatement &statement = currentStatement();
    if (!statement.empty() && opcodeMakesNewObject(statement.front().operatorType)) valueIndex = 0;
    if (statement.size() >= 2 && statement.back().operatorType == CALL && valueIndex == lastInstructionIndex()) {
        statement.back().runtimeProperties |= INS_PROPERTY_RETURN_CALL;
    }
    emit(RET, idxAstNode).indexOp1 = valueIndex;
}

bool CCompiler::emitNew(int idxAstNode, const std::string &className) {
    int idxClass = CScriptClass::getIdxScriptClass(engine, className);
    if (idxClass == -1) {
        compileError(idxAstNode, "class \"%s\" is not registered", className.c_str());
        return false;
    }
    emit(NEW, idxAstNode).indexOp2 = idxClass;
    return true;
}

void CCompiler::emitDelete(int idxAstNode) { emit(DELETE_OP, idxAstNode); }

void CCompiler::emitDeclareVector(int idxAstNode) { emit(DECL_VEC, idxAstNode).valueType = VALUE_TYPE_LVALUE; }

void CCompiler::emitVectorPush(int idxAstNode, int vectorIndex, int valueIndex) {
    int value = valueIndex == -1 ? lastInstructionIndex() : valueIndex;
    tCompilerInstruction &ins = emit(VPUSH, idxAstNode);
    ins.indexOp1 = vectorIndex;
    ins.indexOp2 = value;
}

void CCompiler::emitVectorGet(int idxAstNode, int vectorIndex, int indexIndex) {
    tCompilerInstruction &ins = emit(VGET, idxAstNode);
    ins.indexOp1 = vectorIndex;
    ins.indexOp2 = indexIndex;
    ins.valueType = VALUE_TYPE_LVALUE;
}

void CCompiler::emitDeclareStruct(int idxAstNode) { emit(DECL_STRUCT, idxAstNode); }

void CCompiler::emitPushAttribute(int idxAstNode, int structIndex, int valueIndex) {
    tCompilerInstruction &ins = emit(PUSH_ATTR, idxAstNode);
    ins.indexOp1 = structIndex;
    ins.indexOp2 = valueIndex;
}

bool CCompiler::emitLoadStringConstant(int idxAstNode, const std::string &text) {
    int constant = literalConstant(idxAstNode, {STK_TYPE_STRING, 0, text});
    if (constant == -1) return false;
    tCompilerInstruction &ins = emit(LOAD, idxAstNode);
    ins.indexOp1 = LOAD_TYPE_CONSTANT;
    ins.indexOp2 = constant;
    ins.valueType = STK_TYPE_STRING;
    return true;
}

void CCompiler::emitNeg(int idxAstNode) { emit(NEG, idxAstNode); }

void CCompiler::emitNot(int idxAstNode) { emit(NOT, idxAstNode); }

// ------------------------------------------------------------------ symbols

int CCompiler::findArgument(const std::string &name) {
    const std::vector<tArgumentInfo> &args = currentFunction->function->args;
    for (size_t i = 0; i < args.size(); i++) {
        if (args[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

int CCompiler::findLocalVariable(int idxAstNode) {
    tFunctionCompileState &state = *currentFunction;
    const std::vector<tSymbolInfo> &variables = state.function->localVariables;
    auto named = [&variables](const std::string &name) {
        return [&variables, &name](int32_t position) { return variables[position].name == name; };
    };
    for (; state.indexedVariables < variables.size(); state.indexedVariables++) {
        const std::string &added = variables[state.indexedVariables].name;
        uint32_t hash = CNameIndex::hashName(added);
        if (state.variableIndex.find(hash, named(added)) == nullptr)
            state.variableIndex.insert(static_cast<int32_t>(state.indexedVariables), hash);
    }
    std::string name = CASTNode::getAstNodeName(engine, idxAstNode);
    int32_t *position = state.variableIndex.find(CNameIndex::hashName(name), named(name));
    return position != nullptr ? *position : -1;
}

static int scopeIndexOf(const CEngine *engine, int idxAstNode) {
    CASTNode *node = CASTNode::getAstNode(engine, idxAstNode);
    return node != nullptr ? node->idxScope : -1;
}

int CCompiler::registerLocalVariable(const std::string &name, int idxAstNode) {
    tFunctionInfo *function = currentFunction->function;
    int position = findLocalVariable(idxAstNode);
    if (position != -1) {
        int scope = scopeIndexOf(engine, idxAstNode);
        if (scope != scopeIndexOf(engine, function->localVariables[position].idxAstNode)) {
            redeclaredLocals[function].emplace_back(position, scope);
        }
        return position;
    }
    position = static_cast<int>(function->localVariables.size());
    tSymbolInfo symbol;
    symbol.name = name;
    symbol.idxAstNode = idxAstNode;
    symbol.idxSymbol = position;
    function->localVariables.push_back(symbol);
    // The main function's variables are the global slots of the data stack;
    // what the slot held in the last run is let go.
    bool isMainFunction = function->symbol.idxScriptClass == IDX_CLASS_MAIN && function->idxScriptFunctionObject == 0;
    if (isMainFunction && engine->vm != nullptr) engine->vm->assignGlobalSlot(position, STACK_ELEMENT_UNDEFINED);
    return position;
}

// Number of parameters of a function declaration node, -1 (after the compile
// error) when it has no parameter list.
int CCompiler::declaredArgumentCount(int idxAstNode) {
    CASTNode *node = CASTNode::getAstNode(engine, idxAstNode);
    CASTNode *args = node && !node->children.empty() ? CASTNode::getAstNode(engine, node->children[0]) : nullptr;
    if (args == nullptr || args->node_type != ARGS_DECL_NODE) {
        compileError(idxAstNode, "expected args node");
        return -1;
    }
    return static_cast<int>(args->children.size());
}

// Functions are looked up by name and argument count.
static uint32_t functionHash(const std::string &name, size_t nArgs) {
    return CNameIndex::hashName(name, static_cast<int>(nArgs));
}

// The indexed position of the function with that name and argument count
// among the state's function's local functions, or null.
static int32_t *findIndexedFunction(const CEngine *engine, tFunctionCompileState &state, const std::string &name,
                                    size_t nArgs) {
    const std::vector<int> &functions = state.function->localFunctions;
    return state.functionIndex.find(functionHash(name, nArgs), [&](int32_t position) {
        return state.functionArgCounts[position] == nArgs &&
               CScriptFunctionObject::getScriptFunctionObject(engine, functions[position])->symbol.name == name;
    });
}

void CCompiler::indexFunction(tFunctionCompileState &state, size_t position, const std::string &name, size_t nArgs) {
    if (state.functionArgCounts.size() <= position) state.functionArgCounts.resize(position + 1, SIZE_MAX);
    state.functionArgCounts[position] = nArgs;
    if (findIndexedFunction(engine, state, name, nArgs) == nullptr) {
        state.functionIndex.insert(static_cast<int32_t>(position), functionHash(name, nArgs));
    }
}

// Indexes the functions a state's function already has, the first of each
// name and argument count, so that declarations need no scan.
void CCompiler::indexFunctions(tFunctionCompileState &state) {
    const std::vector<int> &functions = state.function->localFunctions;
    state.functionArgCounts.assign(functions.size(), SIZE_MAX);
    for (size_t i = 0; i < functions.size(); i++) {
        CScriptFunctionObject *f = CScriptFunctionObject::getScriptFunctionObject(engine, functions[i]);
        // A script may declare a function of a built-in's name and count.
        if (f != nullptr && !(f->symbol.properties & (SYMBOL_PROPERTY_BUILTIN | SYMBOL_PROPERTY_REDECLARABLE)))
            indexFunction(state, i, f->symbol.name, f->args.size());
    }
}

// Position of the first function with that name and argument count in the
// local functions of `container`, or -1.
int CCompiler::findFunction(const tFunctionInfo *container, const std::string &name, size_t nArgs) {
    for (const std::unique_ptr<tFunctionCompileState> &state : functionStack) {
        if (state->function != container) continue;
        int32_t *position = findIndexedFunction(engine, *state, name, nArgs);
        return position == nullptr ? -1 : *position;
    }
    for (size_t i = 0; i < container->localFunctions.size(); i++) {
        CScriptFunctionObject *f = CScriptFunctionObject::getScriptFunctionObject(engine, container->localFunctions[i]);
        if (f != nullptr && f->args.size() == nArgs && f->symbol.name == name &&
            !(f->symbol.properties & (SYMBOL_PROPERTY_BUILTIN | SYMBOL_PROPERTY_REDECLARABLE)))
            return static_cast<int>(i);
    }
    return -1;
}

// The function object for a function declaration node, appended to the
// current function's local functions; null after the compile error.
CScriptFunctionObject *CCompiler::declareFunction(const std::string &name, int idxAstNode) {
    int nArgs = declaredArgumentCount(idxAstNode);
    if (nArgs == -1) return nullptr;
    CScope *scope = CASTNode::getAstNodeScope(engine, idxAstNode);
    tScopeVar *symbol = scope ? scope->lookupSymbol(name, nArgs) : nullptr;
    if (symbol == nullptr) {
        compileError(idxAstNode, "No function symbol \"%s\" with %i args is defined!", name.c_str(), nArgs);
        return nullptr;
    }
    // A function declared in this scope belongs to the current function, any
    // other to the main function.
    CASTNode *declaring = CASTNode::getAstNode(engine, symbol->idxAstNode);
    bool isLocal = declaring != nullptr && declaring->idxScope == CASTNode::getAstNode(engine, idxAstNode)->idxScope;
    const tFunctionInfo *container =
        isLocal ? currentFunction->function : CScriptFunctionObject::getScriptFunctionObject(engine, 0);
    if (findFunction(container, name, static_cast<size_t>(nArgs)) != -1) {
        compileError(idxAstNode, "Function \"%s\" already defined !", name.c_str());
        return nullptr;
    }
    CScriptFunctionObject *function = CScriptFunctionObject::newScriptFunctionObject(engine);
    function->symbol.idxAstNode = symbol->idxAstNode;
    function->symbol.name = name;
    std::vector<int> &localFunctions = currentFunction->function->localFunctions;
    function->symbol.idxSymbol = static_cast<int>(localFunctions.size());
    localFunctions.push_back(function->idxScriptFunctionObject);
    indexFunction(*currentFunction, localFunctions.size() - 1, name, static_cast<size_t>(nArgs));
    return function;
}

// ---------------------------------------------------------------- constants

// Number literals begin like numbers, so that words the float reader would
// accept ("inf", "nan") stay names.
static bool beginsLikeNumber(const std::string &text) {
    size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    return i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.');
}

bool CCompiler::isQuoted(const std::string &text) {
    return text.size() >= 2 && text.front() == '"' && text.back() == '"';
}

bool CCompiler::parseLiteral(const std::string &text, tLiteral &literal) {
    literal.text.clear();
    if (beginsLikeNumber(text)) {
        int integer = 0;
        if (CStringUtils::toInteger(text, &integer)) {
            literal = {STK_TYPE_INTEGER, intPayload(integer), ""};
            return true;
        }
        float number = 0.0f;
        if (CStringUtils::toFloat(text, &number)) {
            literal = {STK_TYPE_FLOAT, floatPayload(number), ""};
            return true;
        }
    }
    if (isQuoted(text)) {
        literal = {STK_TYPE_STRING, 0, text.substr(1, text.size() - 2)};
        return true;
    }
    bool boolean = false;
    if (CStringUtils::toBoolean(text, &boolean)) {
        literal = {STK_TYPE_BOOL, boolPayload(boolean), ""};
        return true;
    }
    return false;
}

// The kind and the value, so that equal values share one element and a text
// never stands for two kinds (a struct key "1" and the integer 1, or a class
// name whose index changed after a restore).
std::string CCompiler::literalKey(const tLiteral &literal) {
    std::string key = std::to_string(literal.type);
    key += ':';
    bool byText = literal.type == STK_TYPE_STRING || literal.type == STK_TYPE_FUNCTION;
    key += byText ? literal.text : std::to_string(literal.value);
    return key;
}

int CCompiler::findConstant(const std::string &literalText) const {
    tLiteral literal;
    if (!parseLiteral(literalText, literal)) return -1;
    return engine->constants->find(literalKey(literal));
}

int CCompiler::literalConstant(int idxAstNode, const tLiteral &literal) {
    CConstantPool &constants = *engine->constants;
    std::string key = literalKey(literal);
    int found = constants.find(key);
    if (found != -1) {
        // A function is keyed by its registry index; a restored registry
        // holds a new copy of it, and no code of the old one is left.
        if (literal.type == STK_TYPE_FUNCTION) constants.at(found).value = literal.value;
        return found;
    }
    if (constants.count() >= MAX_CONSTANTS) {
        compileError(idxAstNode, "Max constants reached (%i)", MAX_CONSTANTS);
        return -1;
    }
    tStackElement cell{literal.type, literal.value, nullptr};
    if (literal.type == STK_TYPE_STRING) {
        // The pool owns the string object that holds the text.
        CStringScriptVariable *text = new (engine) CStringScriptVariable(engine, literal.text);
        cell.value = reinterpret_cast<intptr_t>(text->strValue.c_str());
        cell.varRef = text;
    }
    return constants.add(key, cell);
}
