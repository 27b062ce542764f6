// The compiler: turns the syntax tree into the code format of CInstruction.h,
// one function at a time, and the linker that completes the symbol operands
// afterwards. One instance, made on first use.
//
// The facade compiles a program with
//     CCompiler *compiler = CCompiler::getInstance();
//     ok = compiler->compile(0, mainFunctionInfo) && compiler->linkFunctions();
// after truncating the registries to the native entries. A failed compile
// leaves the function stack empty.
//
// Sources: CCompiler.cpp (context, emitters, symbols, constants),
// CCompilerExpression.cpp, CCompilerStatement.cpp, CCompilerLink.cpp.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/CInstruction.h"
#include "core/vm/tStackElement.h"
#include "utils/CLog.h"

class CASTNode;
class CScope;
class CScriptClass;
class CStringScriptVariable;
struct tFunctionInfo;

// One instruction while its function is open. `valueType` exists only at
// compile time: 128 for something that may be assigned to, else the type bit
// of the literal loaded, or 0.
struct tCompilerInstruction {
    uint8_t operatorType = END_OF_STATEMENT;
    uint8_t indexOp1 = INS_NO_OPERAND1;
    int32_t indexOp2 = INS_NO_OPERAND2;
    int16_t idxAstNode = -1;
    int16_t valueType = 0;
    int32_t prePostProperties = 0;
    int32_t scopeProperties = 0;
    int32_t runtimeProperties = 0;
};

constexpr int16_t VALUE_TYPE_LVALUE = 128;

typedef std::vector<tCompilerInstruction> tCompilerStatement;

// A function (or, while its members are compiled, a class record) being
// compiled. The last statement is the one every emitter appends to.
struct tFunctionCompileState {
    std::vector<tCompilerStatement> statements;
    tFunctionInfo *function = nullptr;
    short idxAstNode = -1;
};

// A jump emitted before its target is known, patched later. Instructions are
// named by position because the statement arrays grow while jumps wait.
struct tJumpRef {
    int statement;
    int instruction;
};

class CCompiler {
public:
    // Name, id and operand count of each opcode, indexed by opcode.
    static const tOpcodeInfo opcodeInfoTable[OPCODE_COUNT];

    // Distinct literals the pool holds at most; one more is a compile error.
    static constexpr int MAX_CONSTANTS = 65536;

    static CCompiler *getInstance();
    static void destroyInstance();

    // The constant a LOAD of kind LOAD_TYPE_CONSTANT names by its indexOp2.
    static const tStackElement *getConstantElement(int index) { return constantElements[index]; }
    static int getConstantCount() { return static_cast<int>(constantElements.size()); }

    // Compiles the children of BODY_NODE `idxAstNode` as the statements of
    // `function`.
    bool compile(short idxAstNode, tFunctionInfo *function);
    // Resolves the loads of every compiled function, builds their scope
    // tables and copies native globals into their slots.
    bool linkFunctions();

    // Fills the parameters of `function` from a function node and compiles
    // its body (also used for class member functions by the class registry).
    bool gacFunction(short idxAstNode, CScope *scope, tFunctionInfo *function);

    // Constant pool. The pool keeps every element for the life of the
    // compiler; equal texts share one element.
    int registerConstant(const std::string &text, intptr_t value, unsigned short type);
    int findConstant(const std::string &text) const;

    // The function stack, for checks after a compilation.
    size_t functionStackSize() const { return functionStack.size(); }

private:
    CCompiler() = default;
    ~CCompiler() = default;

    // --- function and statement handling (CCompiler.cpp)
    void beginFunction(short idxAstNode, tFunctionInfo *function);
    void endFunction(bool buildCode);
    void discardFunctionsAbove(size_t depth);
    tCompilerStatement &openStatement();
    tCompilerStatement &currentStatement();
    int statementCount() const;
    int lastInstructionIndex();
    tCompilerInstruction &lastInstruction();
    tCompilerInstruction &instructionAt(const tJumpRef &ref);

    // --- emitters
    tCompilerInstruction &emit(uint8_t opcode, short idxAstNode);
    bool emitPushScope(short idxAstNode, int idxScope);
    void emitPopScope(short idxAstNode);
    tJumpRef emitJumpOpcode(uint8_t opcode, short idxAstNode, int statement, uint8_t instruction);
    tJumpRef emitJump(short idxAstNode, int statement, uint8_t instruction);
    tJumpRef emitJumpIfFalse(short idxAstNode, int statement, uint8_t instruction);
    tJumpRef emitJumpIfTrue(short idxAstNode, int statement, uint8_t instruction);
    bool emitCall(short idxAstNode, int calleeIndex);
    bool emitReturn(short idxAstNode, int valueIndex);
    bool emitNew(short idxAstNode, const std::string &className);
    void emitDelete(short idxAstNode);
    void emitDeclareVector(short idxAstNode);
    bool emitVectorPush(short idxAstNode, int vectorIndex, int valueIndex);
    bool emitVectorGet(short idxAstNode, int vectorIndex, int indexIndex);
    void emitDeclareStruct(short idxAstNode);
    bool emitPushAttribute(short idxAstNode, int structIndex, int valueIndex);
    bool emitLoadStringConstant(short idxAstNode, const std::string &text);
    void emitNeg(short idxAstNode);
    void emitNot(short idxAstNode);
    bool emitLoad(short idxAstNode, CScope *scope);
    bool emitOperator(int op, short idxAstNode, std::string &errorText, int leftIndex, int rightIndex);
    bool instructionOperand(int index, short idxAstNode, uint8_t &operand);

    // --- symbols of the current function
    int findArgument(const std::string &name);
    int findLocalVariable(short idxAstNode);
    int registerLocalVariable(const std::string &name, short idxAstNode);
    int findFunctionSymbol(const std::string &name, short idxAstNode, int &scopeType);
    bool isFunctionDefined(const std::string &name, short idxAstNode);
    tFunctionInfo *declareFunction(const std::string &name, short idxAstNode);

    // --- constants
    int stringConstant(const std::string &key, const std::string &contents);
    int literalConstant(const std::string &text, unsigned short type, intptr_t value);

    // --- expressions (CCompilerExpression.cpp)
    bool gacExpression(short idxAstNode, CScope *scope, int startIndex);
    int gacExpressionTree(short idxAstNode, CScope *scope);
    int gacOperator(CASTNode *node, CScope *scope);
    int gacObjectLike(CASTNode *node, CScope *scope);
    bool applyPreOperator(int preOperator, short idxAstNode, int valueIndex);
    int gacArrayAccess(short idxAstNode, CScope *scope);
    int gacCall(short idxAstNode, CScope *scope);
    int gacCallChain(short idxAstNode, CScope *scope);
    int gacVectorLiteral(short idxAstNode, CScope *scope);
    int gacAnonymousFunction(short idxAstNode, CScope *scope);
    int gacStruct(short idxAstNode, CScope *scope);
    int gacStructAttribute(short idxAstNode, CScope *scope, int structIndex);
    int gacNew(short idxAstNode, CScope *scope);
    int gacTernary(short idxAstNode, CScope *scope);
    bool isMemberName(short idxAstNode);
    bool isThisScoped(CASTNode *node);
    bool symbolLoad(CASTNode *node, CScope *scope, tCompilerInstruction &load);
    bool constantLoad(CASTNode *node, int post, tCompilerInstruction &load, bool &isConstant);
    bool instanceofTypeLoad(CASTNode *node, tCompilerInstruction &load);

    // --- statements (CCompilerStatement.cpp)
    bool gacStatement(short idxAstNode, CScope *scope);
    bool gacBody(short idxAstNode, CScope *scope);
    bool gacKeyword(short idxAstNode, CScope *scope);
    bool gacFunctionDeclaration(short idxAstNode, CScope *scope);
    bool gacIf(short idxAstNode, CScope *scope);
    bool gacWhile(short idxAstNode, CScope *scope);
    bool gacDoWhile(short idxAstNode, CScope *scope);
    bool gacFor(short idxAstNode, CScope *scope);
    bool gacSwitch(short idxAstNode, CScope *scope);
    bool gacSwitchTests(CASTNode *group, int valueIndex, bool &hasDefault, std::vector<tJumpRef> &jumps);
    bool gacVar(short idxAstNode, CScope *scope);
    bool gacReturn(short idxAstNode, CScope *scope);
    int gacDelete(short idxAstNode, CScope *scope);
    bool gacClass(short idxAstNode, CScope *scope);
    CASTNode *keywordNode(short idxAstNode, int keyword, const char *wrongKeywordMessage);

    // --- linking (CCompilerLink.cpp)
    bool linkFunction(tFunctionInfo *container, tFunctionInfo *function, int position, bool thisResolves);
    bool linkNestedFunction(int index, const std::string &parentName, int position);
    bool linkInstruction(tInstruction *statement, tInstruction *p, tFunctionInfo *container, tFunctionInfo *function,
                         int position, bool nested);
    bool resolveSymbol(tFunctionInfo *container, tInstruction *p, int position, bool &found, uint16_t scopeBits);
    int countCallArguments(CASTNode *node);
    void buildScopeLocals(tFunctionInfo *function);
    void warnMissingSetMetamethod(CScriptClass *scriptClass);
    void copyNativeGlobals();

    // --- errors
    void compileError(short idxAstNode, const char *format, ...) VORLA_PRINTF_LIKE(3, 4);

    CScope *currentScope = nullptr;
    tFunctionCompileState *currentFunction = nullptr;
    std::vector<std::unique_ptr<tFunctionCompileState>> functionStack;

    // The constant pool: the text of each literal maps to its element's
    // position in constantElements, the table constant loads index.
    static std::map<std::string, int> *constantPool;
    static std::vector<tStackElement *> constantElements;
    static CCompiler *instance;
};
