// The linker's part for nested functions: a name a nested function does not
// declare is looked up in the functions enclosing it before the globals. A
// variable found there becomes shared: its slot in the enclosing function
// holds a cell, every function between captures that cell, and every load
// of the variable goes through it. A function found there is loaded as it
// is, unless it makes closures itself (it captures something or needs the
// `this` of its call): then a named one lives in a cell slot of its
// enclosing function, made with the frame, so that it and its siblings
// reach it by capture, and an anonymous one is made where it is written.
// An anonymous function of the top level shares the variables of the top
// level's blocks the same way; the top level's own variables are globals.
#include <string>

#include "core/CEngine.h"
#include "core/compiler/CCompiler.h"
#include "core/compiler/LinkSupport.h"
#include "core/model/CASTNode.h"
#include "core/model/CScope.h"
#include "core/model/CScriptClass.h"
#include "core/model/CScriptFunctionObject.h"

namespace {

bool isAnonymous(const tFunctionInfo *function) { return CScope::isAnonymousFunctionName(function->symbol.name); }

}  // namespace

bool CCompiler::linkFunctionTree(tFunctionInfo *function, CScriptClass *ownerClass, int position) {
    // A named function of the top level is a global, called from anywhere
    // as a plain function: only an anonymous one is made where it is
    // written, inside the blocks whose variables it may share.
    topLevelClosures = ownerClass != nullptr && ownerClass->symbol.idxScriptClass == IDX_CLASS_MAIN && isAnonymous(function);
    const bool linked = linkTree(function, ownerClass, position);
    topLevelClosures = false;
    return linked;
}

bool CCompiler::linkTree(tFunctionInfo *function, CScriptClass *ownerClass, int position) {
    if (!linkFunction(function, ownerClass, position)) return false;
    if (function->localFunctions.empty()) return true;
    enclosingFunctions.assign(1, function);
    enclosingSymbols.clear();
    enclosingSymbols.push_back(std::make_unique<tSymbolIndex>());
    enclosingSymbols.back()->build(engine, function);
    treeFunctions.assign(1, function);
    functionReferences.clear();
    thisUsers.clear();
    // The main class's members are no object's: global functions keep no `this`.
    nestedThisClass = ownerClass != nullptr && ownerClass->symbol.idxScriptClass != IDX_CLASS_MAIN ? ownerClass : nullptr;
    bool linked = true;
    for (size_t k = 0; linked && k < function->localFunctions.size(); k++)
        linked = linkNestedTree(function->localFunctions[k], static_cast<int>(k));
    linked = linked && settleFunctionReferences();
    if (linked)
        for (tFunctionInfo *member : treeFunctions) rewriteSharedLoads(member);
    enclosingFunctions.clear();
    enclosingSymbols.clear();
    treeFunctions.clear();
    functionReferences.clear();
    thisUsers.clear();
    nestedThisClass = nullptr;
    return linked;
}

bool CCompiler::linkNestedTree(int index, int position) {
    CScriptFunctionObject *function = CScriptFunctionObject::getScriptFunctionObject(engine, index);
    if (function == nullptr || !linkFunction(function, nullptr, position)) return false;
    treeFunctions.push_back(function);
    enclosingFunctions.push_back(function);
    enclosingSymbols.push_back(std::make_unique<tSymbolIndex>());
    enclosingSymbols.back()->build(engine, function);
    bool linked = true;
    for (size_t k = 0; linked && k < function->localFunctions.size(); k++)
        linked = linkNestedTree(function->localFunctions[k], static_cast<int>(k));
    enclosingFunctions.pop_back();
    enclosingSymbols.pop_back();
    // A function whose nested functions need `this` keeps it for them.
    for (int nested : function->localFunctions)
        if (thisUsers.count(CScriptFunctionObject::getScriptFunctionObject(engine, nested)) != 0)
            thisUsers.insert(function);
    if (thisUsers.count(function) != 0) function->makesClosure = function->keepsThis = true;
    return linked;
}

bool CCompiler::resolveEnclosing(tInstruction &p, tFunctionInfo *function, bool anyCount) {
    CASTNode *node = CASTNode::getAstNode(engine, p.idxAstNode);
    if (node == nullptr || enclosingFunctions.empty()) return false;
    const std::string &name = node->symbol_value;
    const int nArgs = isCallName(node) && !anyCount ? countCallArguments(node) : ANY_ARGUMENT_COUNT;
    // The functions from the one declaring the name down to `function`.
    auto chainFrom = [&](size_t d) {
        std::vector<tFunctionInfo *> chain(enclosingFunctions.begin() + static_cast<std::ptrdiff_t>(d),
                                           enclosingFunctions.end());
        chain.push_back(function);
        return chain;
    };
    for (size_t d = enclosingFunctions.size(); d-- > 0;) {
        tFunctionInfo *enclosing = enclosingFunctions[d];
        // As within the enclosing function itself: parameters, then functions, then variables.
        for (size_t a = 0; a < enclosing->args.size(); a++) {
            if (enclosing->args[a].name != name) continue;
            captureLoad(p, chainFrom(d), argumentCellSlot(enclosing, static_cast<int>(a)));
            return true;
        }
        tSymbolIndex &symbols = *enclosingSymbols[d];
        int k = symbols.findFunction(name, nArgs);
        if (k != -1 && !isNativeFunction(engine, enclosing->localFunctions[k])) {
            functionReferences.push_back({&p, chainFrom(d), k});
            return true;
        }
        k = symbols.findVariable(name);
        if (k != -1 && declaresVisibly(enclosing, k, node->idxScope)) {
            captureLoad(p, chainFrom(d), k);
            return true;
        }
    }
    return false;
}

bool CCompiler::resolveTopLevelBlockLocal(tInstruction &p, tFunctionInfo *function, tFunctionInfo *mainFunction) {
    CASTNode *node = CASTNode::getAstNode(engine, p.idxAstNode);
    CASTNode *mainNode = CASTNode::getAstNode(engine, mainFunction->symbol.idxAstNode);
    if (node == nullptr || mainNode == nullptr) return false;
    // As the top level's own lookup: a function of the name comes first.
    if (isCallName(node) && symbolsOf(mainFunction).findFunction(node->symbol_value, ANY_ARGUMENT_COUNT) != -1)
        return false;
    const int slot = symbolsOf(mainFunction).findVariable(node->symbol_value);
    if (slot == -1 || !declaresVisibly(mainFunction, slot, node->idxScope)) return false;
    // A slot the top level's own scope declares is a global wherever its
    // name is also a block's: global functions read it as a plain value.
    const int topScope = mainNode->idxScope;
    CASTNode *declarator = CASTNode::getAstNode(engine, mainFunction->localVariables[slot].idxAstNode);
    if (declarator == nullptr || declarator->idxScope == topScope) return false;
    auto redeclared = redeclaredLocals.find(mainFunction);
    if (redeclared != redeclaredLocals.end())
        for (const std::pair<int, int> &slotScope : redeclared->second)
            if (slotScope.first == slot && slotScope.second == topScope) return false;
    std::vector<tFunctionInfo *> chain(1, mainFunction);
    chain.insert(chain.end(), enclosingFunctions.begin(), enclosingFunctions.end());
    chain.push_back(function);
    captureLoad(p, chain, slot);
    return true;
}

// A function's variables are found by name, one slot for every block that
// declares the name; a nested function captures the slot only where one of
// those blocks encloses it.
bool CCompiler::declaresVisibly(const tFunctionInfo *function, int slot, int idxScope) {
    auto encloses = [this, idxScope](int declaring) {
        for (CScope *scope = idxScope >= 0 ? CScope::getScopeNode(engine, idxScope) : nullptr; scope != nullptr;
             scope = scope->idxParentScope >= 0 ? CScope::getScopeNode(engine, scope->idxParentScope) : nullptr)
            if (scope->idxScope == declaring) return true;
        return false;
    };
    CASTNode *declarator = CASTNode::getAstNode(engine, function->localVariables[slot].idxAstNode);
    if (declarator != nullptr && encloses(declarator->idxScope)) return true;
    auto redeclared = redeclaredLocals.find(function);
    if (redeclared == redeclaredLocals.end()) return false;
    for (const std::pair<int, int> &slotScope : redeclared->second)
        if (slotScope.first == slot && encloses(slotScope.second)) return true;
    return false;
}

void CCompiler::captureLoad(tInstruction &p, const std::vector<tFunctionInfo *> &chain, int slot) {
    markCellSlot(chain.front(), slot, -1, -1);
    tCapture source = {false, slot};
    for (size_t j = 1; j < chain.size(); j++) source = {true, addCapture(chain[j], source)};
    setResolved(p, LOAD_TYPE_CAPTURED, source.index, 0);
}

int CCompiler::addCapture(tFunctionInfo *function, const tCapture &source) {
    function->makesClosure = true;
    std::vector<tCapture> &captures = function->captures;
    for (size_t i = 0; i < captures.size(); i++)
        if (captures[i].fromClosure == source.fromClosure && captures[i].index == source.index)
            return static_cast<int>(i) + 1;
    captures.push_back(source);
    // Cell 0 of a closure is its `this`.
    return static_cast<int>(captures.size());
}

void CCompiler::markCellSlot(tFunctionInfo *function, int slot, int argument, int functionPosition) {
    if (function->cellSlotOf(slot) != nullptr) return;
    function->cellSlots.push_back({slot, argument, functionPosition});
}

int CCompiler::addHiddenLocal(tFunctionInfo *function, const std::string &name, int idxAstNode) {
    // The parentheses keep the name from any the script can write.
    const std::string hidden = "(" + name + ")";
    for (size_t v = 0; v < function->localVariables.size(); v++)
        if (function->localVariables[v].name == hidden) return static_cast<int>(v);
    tSymbolInfo symbol;
    symbol.name = hidden;
    symbol.idxAstNode = idxAstNode;
    symbol.idxSymbol = static_cast<int>(function->localVariables.size());
    function->localVariables.push_back(symbol);
    return symbol.idxSymbol;
}

// A parameter closures share moves into a cell slot of the frame (from the
// parameter's value, when first used), released with the frame.
int CCompiler::argumentCellSlot(tFunctionInfo *function, int argument) {
    int slot = addHiddenLocal(function, function->args[argument].name, -1);
    markCellSlot(function, slot, argument, -1);
    return slot;
}

// A named nested function that makes closures: its closure is kept in a cell
// slot declared where the function is, so that a loop body makes it afresh
// with the body's variables.
int CCompiler::closureCellSlot(tFunctionInfo *function, int functionPosition) {
    CScriptFunctionObject *nested =
        CScriptFunctionObject::getScriptFunctionObject(engine, function->localFunctions[functionPosition]);
    int slot = addHiddenLocal(function, nested->symbol.name + "/" + std::to_string(nested->args.size()),
                              nested->symbol.idxAstNode);
    markCellSlot(function, slot, -1, functionPosition);
    return slot;
}

bool CCompiler::settleFunctionReferences() {
    // A function makes closures once it captures, and capturing a sibling
    // that makes closures is a capture: repeat until nothing changes.
    std::vector<bool> settled(functionReferences.size(), false);
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t r = 0; r < functionReferences.size(); r++) {
            const tFunctionReference &reference = functionReferences[r];
            tFunctionInfo *enclosing = reference.chain.front();
            CScriptFunctionObject *target =
                CScriptFunctionObject::getScriptFunctionObject(engine, enclosing->localFunctions[reference.position]);
            if (settled[r] || target == nullptr || !target->makesClosure) continue;
            captureLoad(*reference.load, reference.chain, closureCellSlot(enclosing, reference.position));
            settled[r] = changed = true;
        }
    }
    // The others are plain functions, loaded as constants: the position of
    // a function in its enclosing function's list means nothing to the
    // nested function that runs the load.
    for (size_t r = 0; r < functionReferences.size(); r++) {
        if (settled[r]) continue;
        const tFunctionReference &reference = functionReferences[r];
        CScriptFunctionObject *target = CScriptFunctionObject::getScriptFunctionObject(
            engine, reference.chain.front()->localFunctions[reference.position]);
        if (target == nullptr) return false;
        int constant = literalConstant(reference.load->idxAstNode,
                                       {STK_TYPE_FUNCTION, reinterpret_cast<intptr_t>(target),
                                        std::to_string(target->idxScriptFunctionObject)});
        if (constant == -1) return false;
        setResolved(*reference.load, LOAD_TYPE_CONSTANT, constant, 0);
    }
    return true;
}

void CCompiler::rewriteGlobalCellLoads(int index, const tFunctionInfo *mainFunction) {
    CScriptFunctionObject *function = CScriptFunctionObject::getScriptFunctionObject(engine, index);
    // A function that has run keeps its code: its fast form is made from it.
    if (function == nullptr || function->fastCode != nullptr || mainFunction->cellSlots.empty()) return;
    for (int nested : function->localFunctions) rewriteGlobalCellLoads(nested, mainFunction);
    if (function->statements == nullptr) return;
    for (tInstruction **statement = function->statements; *statement != nullptr; statement++)
        for (tInstruction *ins = *statement; ins->operatorType != END_OF_STATEMENT; ins++)
            if (ins->operatorType == LOAD && ins->indexOp1 == LOAD_TYPE_VARIABLE && scopeField(*ins) == 0 &&
                mainFunction->cellSlotOf(ins->indexOp2) != nullptr)
                setResolved(*ins, LOAD_TYPE_GLOBAL_CELL, ins->indexOp2, 0);
}

void CCompiler::rewriteSharedLoads(tFunctionInfo *function) {
    if (function->statements == nullptr) return;
    // Every named function that makes closures has its slot before the
    // scopes' locals are listed: the end of its block releases it.
    bool makesClosures = false;
    for (size_t k = 0; k < function->localFunctions.size(); k++) {
        CScriptFunctionObject *nested = CScriptFunctionObject::getScriptFunctionObject(engine, function->localFunctions[k]);
        if (nested == nullptr || !nested->makesClosure) continue;
        makesClosures = true;
        if (!isAnonymous(nested)) closureCellSlot(function, static_cast<int>(k));
    }
    if (function->cellSlots.empty() && !makesClosures) return;
    // The hidden slots belong to the scopes their POP_SCOPEs release.
    buildScopeLocals(function);
    for (tInstruction **statement = function->statements; *statement != nullptr; statement++) {
        for (tInstruction *ins = *statement; ins->operatorType != END_OF_STATEMENT; ins++) {
            if (ins->operatorType != LOAD) continue;
            const uint16_t scope = scopeField(*ins);
            if (ins->indexOp1 == LOAD_TYPE_VARIABLE && scope == INS_PROPERTY_LOCAL_SCOPE &&
                function->cellSlotOf(ins->indexOp2) != nullptr) {
                setResolved(*ins, LOAD_TYPE_CELL, ins->indexOp2, 0);
            } else if (ins->indexOp1 == LOAD_TYPE_ARGUMENT) {
                for (const tCellSlot &cell : function->cellSlots)
                    if (cell.argument == ins->indexOp2) setResolved(*ins, LOAD_TYPE_CELL, cell.slot, 0);
            } else if (ins->indexOp1 == LOAD_TYPE_FUNCTION && scope == INS_PROPERTY_LOCAL_SCOPE && ins->indexOp2 >= 0 &&
                       static_cast<size_t>(ins->indexOp2) < function->localFunctions.size()) {
                CScriptFunctionObject *nested =
                    CScriptFunctionObject::getScriptFunctionObject(engine, function->localFunctions[ins->indexOp2]);
                if (nested == nullptr || !nested->makesClosure) continue;
                if (isAnonymous(nested))
                    setResolved(*ins, LOAD_TYPE_CLOSURE, ins->indexOp2, 0);
                else
                    setResolved(*ins, LOAD_TYPE_CELL, closureCellSlot(function, ins->indexOp2), 0);
            }
        }
    }
}
