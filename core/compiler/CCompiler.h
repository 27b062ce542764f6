// The compiler: turns the syntax tree into the code format of CInstruction.h,
// one function at a time, and the linker that completes the symbol operands
// afterwards.
//
// Each engine has one compiler (with the engine's constant pool); the facade
// compiles a program with
//     ok = compiler->compile(0, mainFunctionInfo) && compiler->linkFunctions();
// after truncating the registries to the native entries. A failed compile
// or link leaves the function stack empty and the main function without
// code, so that nothing half-made can run.
//
// Sources: CCompiler.cpp (context, emitters, symbols, constants),
// CCompilerExpression.cpp, CCompilerStatement.cpp, CCompilerLink.cpp,
// CCompilerClosures.cpp (what nested functions share with their enclosing ones).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/vm/CInstruction.h"
#include "core/vm/tStackElement.h"
#include "utils/CLog.h"
#include "utils/CNameIndex.h"

class CASTNode;
class CEngine;
class CScope;
class CScriptClass;
class CScriptFunctionObject;
struct tFunctionInfo;
struct tCapture;
struct tStaticValue;

// One instruction while its function is open. `valueType` exists only at
// compile time: 128 for something that may be assigned to, else the type bit
// of the literal loaded, or 0.
struct tCompilerInstruction {
    uint8_t operatorType = END_OF_STATEMENT;
    int32_t indexOp1 = INS_NO_OPERAND1;
    int32_t indexOp2 = INS_NO_OPERAND2;
    int32_t idxAstNode = -1;
    int16_t valueType = 0;
    int32_t prePostProperties = 0;
    int32_t scopeProperties = 0;
    int32_t runtimeProperties = 0;
};

constexpr int16_t VALUE_TYPE_LVALUE = 128;

typedef std::vector<tCompilerInstruction> tCompilerStatement;

// A jump emitted before its target is known, patched later. Instructions are
// named by position because the statement arrays grow while jumps wait.
struct tJumpRef {
    int statement;
    int instruction;
};

// A loop or switch being compiled: where break and continue inside it go.
// Their jumps wait for the targets, which the construct patches at its end.
struct tJumpTarget {
    bool isLoop;
    // The blocks open around the construct's body: a jump out closes the
    // ones above.
    size_t openBlocks;
    std::vector<tJumpRef> breaks;
    std::vector<tJumpRef> continues;
};

// A function (or, while its members are compiled, a class record) being
// compiled. The last statement is the one every emitter appends to.
struct tFunctionCompileState {
    std::vector<tCompilerStatement> statements;
    tFunctionInfo *function = nullptr;
    int idxAstNode = -1;
    // The first of the function's local functions with each name and
    // argument count, and the argument count of each local function (its
    // arguments are filled in after it is declared).
    CNameIndex functionIndex;
    std::vector<size_t> functionArgCounts;
    // The first of the function's local variables with each name, for the
    // first `indexedVariables` of them: a lookup indexes the ones appended
    // since, by the compiler or by anything else (the list only grows while
    // its function compiles).
    CNameIndex variableIndex;
    size_t indexedVariables = 0;
    // The blocks open at the statement being compiled (their nodes),
    // innermost last, and the loops and switches around it.
    std::vector<int> openBlocks;
    std::vector<tJumpTarget> jumpTargets;
    // The try blocks open at the statement being compiled, innermost last,
    // each as the number of blocks open before it: a jump out of blocks
    // (break, continue, return) closes the handlers of the tries it leaves.
    std::vector<size_t> openTries;
};

// A constant as the pool keys it: numbers, booleans and class indexes by
// value, texts by their contents, functions (a static native function called
// through its class name) by their registry index in `text`.
struct tLiteral {
    unsigned short type;
    intptr_t value;
    std::string text;
};

// A function's or a class's symbols by name, for the lookups of one link.
struct tSymbolIndex {
    // The engine whose function registry the lists index.
    const CEngine *engine = nullptr;
    const tFunctionInfo *owner = nullptr;
    // The last local function of each name, and for each local function the
    // position of the one of its name before it (-1: none).
    CNameIndex functions;
    std::vector<int> previousSameName;
    // The last local variable of each name.
    CNameIndex variables;

    void build(const CEngine *functionsOf, const tFunctionInfo *function);
    void clear();
    // -1 for nArgs: any count. -1 when none. Among the script's and the
    // host's functions, or (`builtin`) among the built-ins that give way.
    int findFunction(const std::string &name, int nArgs, bool builtin = false);
    int findVariable(const std::string &name);
    // The nearest local function before `position` with its name and nArgs
    // arguments, or -1.
    int findEarlier(int position, int nArgs);
};

class CCompiler {
public:
    // Distinct literals the pool holds at most; one more is a compile error,
    // so that hosts evaluating generated text cannot grow it without bound.
    static constexpr int MAX_CONSTANTS = 65536;

    explicit CCompiler(CEngine *owner);
    CCompiler(const CCompiler &) = delete;
    CCompiler &operator=(const CCompiler &) = delete;

    // Compiles the children of BODY_NODE `idxAstNode` as the statements of
    // `function`, from child `firstChild` on: the main function of an
    // interactive session takes only the statements of its newest entry,
    // onto the declarations the earlier ones left.
    bool compile(int idxAstNode, tFunctionInfo *function, size_t firstChild = 0);
    // Resolves the loads of every compiled function, builds their scope
    // tables and copies native globals into their slots.
    bool linkFunctions();

    // Fills the parameters of `function` from a function node and compiles
    // its body (also used for class member functions by the class registry).
    bool gacFunction(int idxAstNode, CScope *scope, tFunctionInfo *function);

    // The constant of a literal as scripts write it (1, 2.5, "text", true),
    // -1 when the pool has none.
    int findConstant(const std::string &literalText) const;

    // The function stack, for checks after a compilation.
    size_t functionStackSize() const { return functionStack.size(); }

private:
    CEngine *const engine;

    // --- function and statement handling (CCompiler.cpp)
    void beginFunction(int idxAstNode, tFunctionInfo *function);
    void endFunction(bool buildCode);
    void discardFunctionsAbove(size_t depth);
    tCompilerStatement &openStatement();
    tCompilerStatement &currentStatement();
    int statementCount() const;
    int lastInstructionIndex();
    tCompilerInstruction &lastInstruction();
    tCompilerInstruction &instructionAt(const tJumpRef &ref);
    void patchJumps(const std::vector<tJumpRef> &jumps, int statement);

    // --- emitters
    tCompilerInstruction &emit(uint8_t opcode, int idxAstNode);

    bool emitPushScope(int idxAstNode, int idxScope);
    void emitPopScope(int idxAstNode);
    // A block of its own: a PUSH_SCOPE statement, and at its end a
    // POP_SCOPE statement; the function's open blocks follow both.
    bool beginBlock(int idxAstNode, int idxScope);
    void endBlock(int idxAstNode);
    // The one way a jump leaves blocks early (break, continue): closes the
    // open blocks above the first `keep`, innermost first, as their ends
    // would, in the current statement.
    void emitLeaveBlocks(size_t keep);
    // The same for try handlers: an END_TRY closing the handlers of the open
    // tries that began with at least `keepBlocks` blocks open (0: all of
    // them, for a return); nothing when there are none.
    void emitLeaveTries(int idxAstNode, size_t keepBlocks);
    tJumpRef emitJumpOpcode(uint8_t opcode, int idxAstNode, int statement, int32_t instruction);
    tJumpRef emitJump(int idxAstNode, int statement, int32_t instruction);
    tJumpRef emitJumpIfFalse(int idxAstNode, int statement, int32_t instruction);
    tJumpRef emitJumpIfTrue(int idxAstNode, int statement, int32_t instruction);
    bool emitCall(int idxAstNode, int calleeIndex, int argumentCount);
    void emitReturn(int idxAstNode, int valueIndex);
    bool emitNew(int idxAstNode, const std::string &className);
    void emitDelete(int idxAstNode);
    void emitDeclareVector(int idxAstNode);
    void emitVectorPush(int idxAstNode, int vectorIndex, int valueIndex);
    void emitVectorGet(int idxAstNode, int vectorIndex, int indexIndex);
    void emitDeclareStruct(int idxAstNode);
    void emitPushAttribute(int idxAstNode, int structIndex, int valueIndex);
    bool emitLoadStringConstant(int idxAstNode, const std::string &text);
    void emitNeg(int idxAstNode);
    void emitNot(int idxAstNode);

    // --- symbols of the current function
    int findArgument(const std::string &name);
    int findLocalVariable(int idxAstNode);
    int registerLocalVariable(const std::string &name, int idxAstNode);
    int declaredArgumentCount(int idxAstNode);
    void indexFunctions(tFunctionCompileState &state);
    // Records the argument count of the local function at `position` and
    // indexes it when it is the first of its name and count.
    void indexFunction(tFunctionCompileState &state, size_t position, const std::string &name, size_t nArgs);
    int findFunction(const tFunctionInfo *container, const std::string &name, size_t nArgs);
    CScriptFunctionObject *declareFunction(const std::string &name, int idxAstNode);

    // --- constants, in the engine's pool (core/var/CConstantPool.h), where
    // equal values share one cell. Index of the cell, or -1 after the error.
    static bool isQuoted(const std::string &text);
    static bool parseLiteral(const std::string &text, tLiteral &literal);
    static std::string literalKey(const tLiteral &literal);
    int literalConstant(int idxAstNode, const tLiteral &literal);

    // --- expressions (CCompilerExpression.cpp)
    static int operatorToOpcode(int op);
    static int postOperatorProperties(int op);
    bool gacExpression(int idxAstNode, CScope *scope, int startIndex);
    int gacExpressionTree(int idxAstNode, CScope *scope);
    int applyPreOperator(int preOperator, int idxAstNode, int valueIndex);
    int gacOperator(CASTNode *node, CScope *scope);
    int gacOperand(CASTNode *node, CScope *scope);
    bool emitOperator(int op, int idxAstNode, std::string &errorText, int leftIndex);
    bool emitLoad(int idxAstNode, CScope *scope);
    bool emitThisLoad(int idxAstNode);
    bool instanceofTypeLoad(CASTNode *node, tCompilerInstruction &load);
    bool literalLoad(CASTNode *node, tCompilerInstruction &load);
    bool symbolLoad(CASTNode *node, CScope *scope, tCompilerInstruction &load);
    bool isMemberName(int idxAstNode);
    bool isThisScoped(CASTNode *node);
    int gacCallChain(int idxAstNode, CScope *scope);
    int gacChainRest(CASTNode *node, CScope *scope);
    int gacArrayAccess(int idxAstNode, CScope *scope);
    int gacCall(int idxAstNode, CScope *scope);
    int gacVectorLiteral(int idxAstNode, CScope *scope);
    int gacAnonymousFunction(int idxAstNode, CScope *scope);
    int gacStruct(int idxAstNode, CScope *scope);
    int gacStructAttribute(int idxAstNode, CScope *scope, int structIndex);
    int gacNew(int idxAstNode, CScope *scope);
    int gacTernary(int idxAstNode, CScope *scope);
    bool isClassName(CASTNode *node, CScope *scope);
    int gacStaticCall(CASTNode *classNode, CASTNode *member, CScope *scope);
    int emitStaticValue(CASTNode *nameNode, const tStaticValue &constant);
    bool isAssignmentTarget(const CASTNode *node);
    void patchInStatementJump(const tJumpRef &jump);

    // --- statements (CCompilerStatement.cpp)
    bool gacStatement(int idxAstNode, CScope *scope);
    // `catchVariable`: the declarator of a catch block's variable, which
    // the block's first statement assigns the caught error (-1: none).
    bool gacBody(int idxAstNode, CScope *scope, int catchVariable = -1);
    CASTNode *keywordNode(int idxAstNode, int keyword, const char *wrongKeywordMessage);
    bool gacKeyword(int idxAstNode, CScope *scope);
    bool gacFunctionDeclaration(int idxAstNode, CScope *scope);
    bool gacIf(int idxAstNode, CScope *scope);
    bool gacWhile(int idxAstNode, CScope *scope);
    bool gacDoWhile(int idxAstNode, CScope *scope);
    bool gacFor(int idxAstNode);
    bool declaresFunction(const CASTNode *node) const;
    // A statement that gives the shared variables of the loop's own scope
    // fresh cells holding their values, each iteration's closures keeping theirs.
    void emitRenewCells(const CASTNode *loop);
    bool gacForIn(int idxAstNode);
    // A loop's or switch's target opens before its body compiles, and closes
    // once its break and continue targets are known.
    void beginJumpTarget(bool isLoop);
    void endJumpTarget(int breakStatement, int continueStatement);
    bool gacContinue(int idxAstNode);
    // break, or continue when `toContinue`.
    bool gacJumpOut(int idxAstNode, bool toContinue);
    bool gacSwitchTests(CASTNode *group, CScope *scope, int valueIndex, bool &hasDefault, std::vector<tJumpRef> &jumps);
    bool gacSwitch(int idxAstNode, CScope *scope);
    bool gacVar(int idxAstNode, CScope *scope);
    bool gacReturn(int idxAstNode, CScope *scope);
    bool gacTry(int idxAstNode);
    void emitCatchAssignment(int idxDeclarator);
    int gacDelete(int idxAstNode);
    bool gacClass(int idxAstNode);

    // --- linking (CCompilerLink.cpp)
    bool linkClasses(CScriptFunctionObject *mainFunction);
    bool linkFunction(tFunctionInfo *function, CScriptClass *ownerClass, int position);
    bool linkInstruction(tInstruction *statement, int i, tFunctionInfo *function, CScriptClass *ownerClass,
                         int position);
    bool linkMemberLoad(tInstruction &p, tFunctionInfo *function, CScriptClass *ownerClass, int position);
    bool linkNameLoad(tInstruction &p, tFunctionInfo *function, bool nested);
    bool resolveSymbol(tFunctionInfo *container, tInstruction &p, int position, uint16_t scopeBits, bool anyCount);
    bool resolveAncestor(tFunctionInfo *container, tInstruction &p, int position, int nArgs, uint16_t scopeBits);
    int countCallArguments(CASTNode *node);
    tSymbolIndex &symbolsOf(const tFunctionInfo *container);

    // --- closures (CCompilerClosures.cpp)
    // A top-level or member function and the functions nested in it, linked
    // as one tree: what the nested ones name in the enclosing ones becomes
    // captured cells.
    bool linkFunctionTree(tFunctionInfo *function, CScriptClass *ownerClass, int position);
    bool linkTree(tFunctionInfo *function, CScriptClass *ownerClass, int position);
    bool linkNestedTree(int index, int position);
    // A name the nested `function` does not declare, found in an enclosing
    // function; false when none declares it.
    bool resolveEnclosing(tInstruction &p, tFunctionInfo *function, bool anyCount);
    // A name an anonymous function of the top level (or one nested in it)
    // does not declare, found among the locals of a block of the top level
    // enclosing it: captured as a function's locals are. False for the top
    // level's own variables, the globals, which live as long as the program.
    bool resolveTopLevelBlockLocal(tInstruction &p, tFunctionInfo *function, tFunctionInfo *mainFunction);
    // Whether a block declaring `slot` of `function` encloses scope `idxScope`.
    bool declaresVisibly(const tFunctionInfo *function, int slot, int idxScope);
    // Turns `p` into the load of a cell slot of chain.front() from
    // chain.back(), through a capture of every function between.
    void captureLoad(tInstruction &p, const std::vector<tFunctionInfo *> &chain, int slot);
    static int addCapture(tFunctionInfo *function, const tCapture &source);
    // The cell slot of a local, of a parameter, of a named nested function.
    static void markCellSlot(tFunctionInfo *function, int slot, int argument, int functionPosition);
    int argumentCellSlot(tFunctionInfo *function, int argument);
    int closureCellSlot(tFunctionInfo *function, int functionPosition);
    static int addHiddenLocal(tFunctionInfo *function, const std::string &name, int idxAstNode);
    // The nested functions' uses of enclosing functions' functions, once it
    // is known which of those make closures.
    bool settleFunctionReferences();
    // The loads of a global function (and of those nested in it, function
    // index `index`) that read a slot of the top level's blocks that
    // closures share: made loads of that slot's cell.
    void rewriteGlobalCellLoads(int index, const tFunctionInfo *mainFunction);
    // A function's own loads of what it shares, made loads of cells.
    void rewriteSharedLoads(tFunctionInfo *function);
    void buildScopeLocals(tFunctionInfo *function);
    void warnMissingSetMetamethod(CScriptClass *scriptClass);
    void copyNativeGlobals(tFunctionInfo *mainFunction);

    // A failed check on the shape of the tree: the log error, then false.
    static bool shapeError(const char *message);
    CASTNode *childAt(const CASTNode *node, size_t position) const;
    bool firstChildIs(const CASTNode *node, const char *text) const;
    // The node when it exists and has the type, else null after the log error `message`.
    CASTNode *nodeOfType(int idxAstNode, int nodeType, const char *message) const;
    // Writes a compile error at the node's file and line.
    void compileError(int idxAstNode, const char *format, ...) VORLA_PRINTF_LIKE(3, 4);

    CScope *currentScope = nullptr;
    tFunctionCompileState *currentFunction = nullptr;
    std::vector<std::unique_ptr<tFunctionCompileState>> functionStack;
    // States of finished functions, cleared, for the next ones.
    std::vector<std::unique_ptr<tFunctionCompileState>> spareStates;
    // A name declared again in another block of the same function reuses
    // its slot; the slot then belongs to each of those blocks, so that the
    // end of every one of them lets its value go. Function -> (slot, scope),
    // rebuilt by every compilation and read by the linker.
    std::unordered_map<const tFunctionInfo *, std::vector<std::pair<int, int>>> redeclaredLocals;
    // While linking: the symbols of the main function, of the class being
    // linked and of the function a load was last resolved against.
    // While linking a tree of nested functions: the functions enclosing the
    // one being linked (outermost first) and their symbols, every function of
    // the tree, the uses of enclosing functions' functions to settle, the
    // class whose members `this.` names, and the functions that use `this`
    // (themselves or through a nested one).
    struct tFunctionReference {
        tInstruction *load;
        std::vector<tFunctionInfo *> chain;
        int position;
    };
    std::vector<tFunctionInfo *> enclosingFunctions;
    std::vector<std::unique_ptr<tSymbolIndex>> enclosingSymbols;
    std::vector<tFunctionInfo *> treeFunctions;
    std::vector<tFunctionReference> functionReferences;
    CScriptClass *nestedThisClass = nullptr;
    // While linking a tree rooted at an anonymous function of the top level.
    bool topLevelClosures = false;
    std::unordered_set<const tFunctionInfo *> thisUsers;
    tSymbolIndex globalSymbols;
    tSymbolIndex classSymbols;
    tSymbolIndex localSymbols;
};
