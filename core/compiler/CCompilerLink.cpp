// The linker: after a compilation, binds every load the compiler left
// unresolved to a position in the running function's, the main function's or
// the running object's symbol lists, turns member loads into loads by name,
// builds each function's table of locals by scope, warns about classes with
// operator metamethods but no "_set", and copies native global variables
// into their data-stack slots.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/CEngine.h"
#include "core/compiler/CCompiler.h"
#include "core/compiler/LinkSupport.h"
#include "core/model/CASTNode.h"
#include "core/model/CScope.h"
#include "core/model/CScriptClass.h"
#include "core/model/CScriptFunctionObject.h"
#include "core/var/CNativeConversion.h"
#include "core/vm/CVirtualMachine.h"

namespace {

// Link messages come from the class registry's side of the engine.
const char *const LOG_TAG = "core/CScriptClass";

// "arg0,arg1,..." for the messages about super calls.
std::string argumentList(int count) {
    std::string list;
    for (int i = 0; i < count; i++) list += (i > 0 ? ",arg" : "arg") + std::to_string(i);
    return list;
}

void freeScopeLocals(tFunctionInfo *function) {
    for (int s = 0; s < function->scopeLocalsCount; s++) free(function->scopeLocals[s].varIndexes);
    free(function->scopeLocals);
    function->scopeLocals = nullptr;
    function->scopeLocalsCount = 0;
    function->scopeLocalsFirst = 0;
}

}  // namespace

// The main function's symbols by name: every global name is looked up in
// them, and scanning their lists for each load would make linking quadratic.
void tSymbolIndex::build(const CEngine *functionsOf, const tFunctionInfo *function) {
    clear();
    engine = functionsOf;
    owner = function;
    const std::vector<int> &localFunctions = function->localFunctions;
    previousSameName.assign(localFunctions.size(), -1);
    for (size_t k = 0; k < localFunctions.size(); k++) {
        CScriptFunctionObject *f = CScriptFunctionObject::getScriptFunctionObject(engine, localFunctions[k]);
        if (f == nullptr) continue;
        uint32_t hash = CNameIndex::hashName(f->symbol.name);
        int32_t *last = functions.find(hash, [&](int32_t position) {
            return CScriptFunctionObject::getScriptFunctionObject(engine, localFunctions[position])->symbol.name ==
                   f->symbol.name;
        });
        if (last == nullptr) {
            functions.insert(static_cast<int32_t>(k), hash);
        } else {
            previousSameName[k] = *last;
            *last = static_cast<int32_t>(k);
        }
    }
    for (size_t k = 0; k < function->localVariables.size(); k++) {
        const std::string &name = function->localVariables[k].name;
        uint32_t hash = CNameIndex::hashName(name);
        int32_t *last = variables.find(hash, [&](int32_t position) { return function->localVariables[position].name == name; });
        if (last == nullptr) {
            variables.insert(static_cast<int32_t>(k), hash);
        } else {
            *last = static_cast<int32_t>(k);
        }
    }
}

void tSymbolIndex::clear() {
    owner = nullptr;
    functions.clear();
    previousSameName.clear();
    variables.clear();
}

// As getIdxFunctionSymbol: the last function of that name and count.
int tSymbolIndex::findFunction(const std::string &name, int nArgs, bool builtin) {
    const std::vector<int> &localFunctions = owner->localFunctions;
    int32_t *last = functions.find(CNameIndex::hashName(name), [&](int32_t position) {
        return CScriptFunctionObject::getScriptFunctionObject(engine, localFunctions[position])->symbol.name == name;
    });
    for (int k = last != nullptr ? *last : -1; k != -1; k = previousSameName[k]) {
        CScriptFunctionObject *f = CScriptFunctionObject::getScriptFunctionObject(engine, localFunctions[k]);
        if (((f->symbol.properties & SYMBOL_PROPERTY_BUILTIN) != 0) != builtin) continue;
        if (nArgs == ANY_ARGUMENT_COUNT || f->args.size() == static_cast<size_t>(nArgs)) return k;
    }
    return -1;
}

int tSymbolIndex::findEarlier(int position, int nArgs) {
    for (int k = previousSameName[position]; k != -1; k = previousSameName[k]) {
        CScriptFunctionObject *f = CScriptFunctionObject::getScriptFunctionObject(engine, owner->localFunctions[k]);
        if (f->args.size() == static_cast<size_t>(nArgs)) return k;
    }
    return -1;
}

int tSymbolIndex::findVariable(const std::string &name) {
    int32_t *last = variables.find(CNameIndex::hashName(name),
                                   [&](int32_t position) { return owner->localVariables[position].name == name; });
    return last != nullptr ? *last : -1;
}

bool CCompiler::linkFunctions() {
    CScriptFunctionObject *mainFunction = CScriptFunctionObject::getScriptFunctionObject(engine, 0);
    if (mainFunction == nullptr) return false;
    globalSymbols.build(engine, mainFunction);
    bool linked = linkClasses(mainFunction);
    globalSymbols.clear();
    classSymbols.clear();
    localSymbols.clear();
    if (!linked) {
        // Half-linked code must not run: a failed link leaves nothing to execute.
        mainFunction->freeCode();
        return false;
    }
    copyNativeGlobals(mainFunction);
    return true;
}

bool CCompiler::linkClasses(CScriptFunctionObject *mainFunction) {
    CScriptClass::tRegistry *classes = engine->classes;
    if (classes == nullptr) return false;
    for (size_t c = IDX_CLASS_MAIN; c < classes->size(); c++) {
        CScriptClass *scriptClass = (*classes)[c];
        classSymbols.build(engine, scriptClass);
        // The main class links the main function and every global function.
        std::vector<int> functions = scriptClass->localFunctions;
        if (c == IDX_CLASS_MAIN) {
            functions.assign(1, mainFunction->idxScriptFunctionObject);
            functions.insert(functions.end(), mainFunction->localFunctions.begin(), mainFunction->localFunctions.end());
            // The main function's code is new: so are the cells its blocks share.
            mainFunction->cellSlots.clear();
        }
        for (size_t j = 0; j < functions.size(); j++) {
            CScriptFunctionObject *f = CScriptFunctionObject::getScriptFunctionObject(engine, functions[j]);
            if (f == nullptr) return false;
            if (f == mainFunction ? !linkFunction(f, scriptClass, 0)
                                  : !linkFunctionTree(f, scriptClass, static_cast<int>(j)))
                return false;
        }
        if (c == IDX_CLASS_MAIN) {
            rewriteSharedLoads(mainFunction);
            for (int f : mainFunction->localFunctions) rewriteGlobalCellLoads(f, mainFunction);
        }
        warnMissingSetMetamethod(scriptClass);
    }
    return true;
}

// Links the code of `function`, found at `position` of the list it is linked
// from. `ownerClass` resolves this- and super-scoped loads; a nested function
// has none: its this-scoped loads name the members of the class its
// outermost function belongs to (nestedThisClass), and super is refused.
bool CCompiler::linkFunction(tFunctionInfo *function, CScriptClass *ownerClass, int position) {
    // A function linked before (in an earlier session entry) keeps the
    // tables made from its own compilation; every compilation makes the
    // main function's code anew, and with it its tables.
    if (function->scopeLocals == nullptr) buildScopeLocals(function);
    if (function->statements == nullptr) return true;
    for (tInstruction **statement = function->statements; *statement != nullptr; statement++) {
        for (int i = 0; (*statement)[i].operatorType != END_OF_STATEMENT; i++) {
            if (!linkInstruction(*statement, i, function, ownerClass, position)) return false;
        }
    }
    return true;
}

bool CCompiler::linkInstruction(tInstruction *statement, int i, tFunctionInfo *function, CScriptClass *ownerClass,
                                int position) {
    tInstruction &p = statement[i];
    if (p.operatorType == CALL) {
        // A member called through '.' is found by name on the object at call time.
        tInstruction &callee = statement[p.indexOp1];
        if (callee.operatorType == LOAD && scopeField(callee) == INS_PROPERTY_ACCESS_SCOPE) {
            callee.indexOp1 = LOAD_TYPE_FUNCTION;
            callee.indexOp2 = -1;
        }
        return true;
    }
    if (p.operatorType != LOAD) return true;
    uint16_t scope = scopeField(p);
    // Only a nested function's use of `this` matters: it makes closures.
    if ((p.indexOp1 == LOAD_TYPE_THIS || scope == INS_PROPERTY_THIS_SCOPE) && !enclosingFunctions.empty())
        thisUsers.insert(function);
    if (scope == INS_PROPERTY_ACCESS_SCOPE) {
        // The object is the value of the instruction just before.
        p.indexOp1 = LOAD_TYPE_VARIABLE;
        p.indexOp2 = i - 1;
        return true;
    }
    if (p.indexOp1 != LOAD_TYPE_NOT_DEFINED) return true;
    if (scope == INS_PROPERTY_SUPER_SCOPE && ownerClass == nullptr) {
        compileError(p.idxAstNode, "super is not allowed here");
        return false;
    }
    if (ownerClass != nullptr && (scope == INS_PROPERTY_THIS_SCOPE || scope == INS_PROPERTY_SUPER_SCOPE)) {
        return linkMemberLoad(p, function, ownerClass, position);
    }
    if (ownerClass == nullptr && nestedThisClass != nullptr && scope == INS_PROPERTY_THIS_SCOPE) {
        return linkMemberLoad(p, function, nestedThisClass, position);
    }
    return linkNameLoad(p, function, ownerClass == nullptr);
}

// A load through this or super, against the member table of the class.
bool CCompiler::linkMemberLoad(tInstruction &p, tFunctionInfo *function, CScriptClass *ownerClass, int position) {
    uint16_t scope = scopeField(p);
    CASTNode *node = CASTNode::getAstNode(engine, p.idxAstNode);
    if (resolveSymbol(ownerClass, p, position, scope, false)) return true;
    if (scope == INS_PROPERTY_THIS_SCOPE && isCallName(node) && resolveSymbol(ownerClass, p, position, scope, true)) {
        return true;
    }
    std::string name = CASTNode::getAstNodeName(engine, p.idxAstNode);
    if (scope == INS_PROPERTY_THIS_SCOPE) {
        compileError(p.idxAstNode, "Symbol \"%s::%s\"not found", ownerClass->symbol.name.c_str(), name.c_str());
    } else {
        int nArgs = isCallName(node) ? countCallArguments(node) : 0;
        compileError(p.idxAstNode, "Cannot find ancestor function for \"%s(%s)\". Is registered ?",
                     function->symbol.name.c_str(), argumentList(nArgs).c_str());
    }
    return false;
}

// Any other name: the running function's own symbols first, then those of
// the functions enclosing a nested one (innermost first), then the globals.
// A call whose argument count matches no function of its name goes to the
// last function declared with that name. A call that finds nothing goes to
// the built-ins of its name, whichever their argument counts: the call
// picks among them when it runs, or fails naming them.
bool CCompiler::linkNameLoad(tInstruction &p, tFunctionInfo *function, bool nested) {
    tFunctionInfo *mainFunction = CScriptFunctionObject::getScriptFunctionObject(engine, 0);
    CASTNode *node = CASTNode::getAstNode(engine, p.idxAstNode);
    for (bool anyCount : {false, true}) {
        if (anyCount && !isCallName(node)) break;
        if (resolveSymbol(function, p, 0, INS_PROPERTY_LOCAL_SCOPE, anyCount)) return true;
        if (nested && resolveEnclosing(p, function, anyCount)) return true;
        if (topLevelClosures && resolveTopLevelBlockLocal(p, function, mainFunction)) return true;
        if (resolveSymbol(mainFunction, p, 0, 0, anyCount)) return true;
    }
    if (isCallName(node) && symbolsOf(mainFunction).findFunction(node->symbol_value, ANY_ARGUMENT_COUNT, true) != -1) {
        setResolved(p, LOAD_TYPE_FUNCTION, -1, 0);
        return true;
    }
    std::string name = CASTNode::getAstNodeName(engine, p.idxAstNode);
    if (isCallName(node)) {
        compileError(p.idxAstNode, "function \"%s\" not registered", name.c_str());
    } else {
        compileError(p.idxAstNode, nested ? "Symbol defined \"%s\"not found" : "Symbol \"%s\"not found", name.c_str());
    }
    return false;
}

// The index of a list that loads are resolved against: the main function's
// and the linked class's are built beforehand, a function's own at its first
// lookup.
tSymbolIndex &CCompiler::symbolsOf(const tFunctionInfo *container) {
    if (container == globalSymbols.owner) return globalSymbols;
    if (container == classSymbols.owner) return classSymbols;
    if (container != localSymbols.owner) localSymbols.build(engine, container);
    return localSymbols;
}

bool CCompiler::resolveSymbol(tFunctionInfo *container, tInstruction &p, int position, uint16_t scopeBits,
                              bool anyCount) {
    CASTNode *node = CASTNode::getAstNode(engine, p.idxAstNode);
    if (node == nullptr) return false;
    int nArgs = isCallName(node) && !anyCount ? countCallArguments(node) : ANY_ARGUMENT_COUNT;
    if (scopeField(p) == INS_PROPERTY_SUPER_SCOPE) return resolveAncestor(container, p, position, nArgs, scopeBits);

    const std::string &name = node->symbol_value;
    tSymbolIndex &symbols = symbolsOf(container);
    int k = symbols.findFunction(name, nArgs);
    if (k != -1) {
        setResolved(p, LOAD_TYPE_FUNCTION, isNativeFunction(engine, container->localFunctions[k]) ? -1 : k, scopeBits);
        return true;
    }
    k = symbols.findVariable(name);
    if (k != -1) {
        setResolved(p, LOAD_TYPE_VARIABLE, k, scopeBits);
        return true;
    }
    return false;
}

// The nearest ancestor version of the function being linked: the member
// table lists inherited members first, so it lies below `position`.
bool CCompiler::resolveAncestor(tFunctionInfo *container, tInstruction &p, int position, int nArgs,
                                uint16_t scopeBits) {
    if (position <= 0 || nArgs == ANY_ARGUMENT_COUNT) return false;
    if (static_cast<size_t>(position) >= container->localFunctions.size()) return false;
    int k = symbolsOf(container).findEarlier(position, nArgs);
    if (k == -1) return false;
    setResolved(p, LOAD_TYPE_FUNCTION, k, scopeBits);
    if (isNativeFunction(engine, container->localFunctions[k])) p.properties |= INS_PROPERTY_KEEP_LEFT_OPERAND;
    return true;
}

int CCompiler::countCallArguments(CASTNode *node) {
    if (node == nullptr || node->node_type != FUNCTION_REF_NODE) {
        CLog::print(LOG_TAG, __LINE__, CLog::LEVEL_ERROR, "internal error, espected FUNCTION_REF_NODE");
        return -1;
    }
    CASTNode *parent = CASTNode::getAstNode(engine, node->idxAstParent);
    const char *problem = nullptr;
    CASTNode *args = nullptr;
    if (parent == nullptr) {
        problem = "internal error, parent null";
    } else if (parent->node_type != CALLING_OBJECT_NODE) {
        problem = "internal error, expected calling object node";
    } else if (parent->children.size() != 2 && parent->children.size() != 3) {
        problem = "internal error, expected calling function 2 children";
    } else if ((args = CASTNode::getAstNode(engine, parent->children[1])) == nullptr) {
        problem = "internal error, expected args node";
    } else if (args->node_type != ARGS_PASS_NODE) {
        problem = "internal error, espected ARGS PASS NODE";
    }
    if (problem != nullptr) {
        CLog::print(LOG_TAG, __LINE__, CLog::LEVEL_ERROR, "%s", problem);
        return 0;
    }
    return static_cast<int>(args->children.size());
}

// Entry s lists the locals of scope s, so that POP_SCOPE finds the
// variables of the scope it leaves by the scope's index. The table ends at
// the last scope that holds one of the function's locals (the machine checks
// the count), so that small functions late in a big program stay small.
void CCompiler::buildScopeLocals(tFunctionInfo *function) {
    CASTNode *node = CASTNode::getAstNode(engine, function->symbol.idxAstNode);
    if (node == nullptr) return;
    int idxScope = node->idxScope;
    bool isMainFunction = function->idxScriptFunctionObject == 0;
    if (!isMainFunction && node->keyword_info == KW_FUNCTION && node->children.size() == 2) {
        CASTNode *body = CASTNode::getAstNode(engine, node->children[1]);
        idxScope = body ? body->idxScope : -1;
    }
    std::vector<CScope *> *scopes = engine->scopes;
    if (idxScope == -1 || scopes == nullptr) return;

    freeScopeLocals(function);
    int poolSize = static_cast<int>(scopes->size());
    // (scope, slot) of every declaration: the first one of each slot, then
    // those that declared its name again in another block.
    std::vector<std::pair<int, int>> declarations;
    for (size_t v = 0; v < function->localVariables.size(); v++) {
        CASTNode *declarator = CASTNode::getAstNode(engine, function->localVariables[v].idxAstNode);
        if (declarator != nullptr) declarations.emplace_back(declarator->idxScope, static_cast<int>(v));
    }
    auto redeclared = redeclaredLocals.find(function);
    if (redeclared != redeclaredLocals.end()) {
        for (const std::pair<int, int> &slotScope : redeclared->second) {
            declarations.emplace_back(slotScope.second, slotScope.first);
        }
    }
    std::sort(declarations.begin(), declarations.end());
    declarations.erase(std::unique(declarations.begin(), declarations.end()), declarations.end());
    // Declarations are sorted by scope, so each scope's count is the length of
    // its run; the work stays proportional to the function's own declarations.
    declarations.erase(std::remove_if(declarations.begin(), declarations.end(),
                                      [poolSize](const std::pair<int, int> &d) {
                                          return d.first < 0 || d.first >= poolSize;
                                      }),
                       declarations.end());
    if (declarations.empty()) return;
    // The table spans the function's own scopes with locals only: scope
    // indexes count through the whole program.
    const int firstScope = declarations.front().first;
    const int scopeCount = declarations.back().first - firstScope + 1;
    tScopeLocals *table = static_cast<tScopeLocals *>(malloc(scopeCount * sizeof(tScopeLocals)));
    for (int s = 0; s < scopeCount; s++) table[s] = {nullptr, 0, firstScope + s};
    for (size_t first = 0; first < declarations.size();) {
        size_t end = first;
        while (end < declarations.size() && declarations[end].first == declarations[first].first) end++;
        tScopeLocals &entry = table[declarations[first].first - firstScope];
        entry.varIndexes = static_cast<int32_t *>(malloc((end - first) * sizeof(int32_t)));
        for (size_t d = first; d < end; d++) entry.varIndexes[entry.varCount++] = static_cast<int32_t>(declarations[d].second);
        first = end;
    }
    function->scopeLocals = table;
    function->scopeLocalsCount = scopeCount;
    function->scopeLocalsFirst = firstScope;
}

void CCompiler::warnMissingSetMetamethod(CScriptClass *scriptClass) {
    bool hasMetamethods = false;
    for (const std::vector<int> &functions : scriptClass->metamethodFunctions) {
        if (!functions.empty()) hasMetamethods = true;
    }
    if (hasMetamethods && scriptClass->metamethodFunctions[METAMETHOD_SET].empty()) {
        fprintf(stderr,
                "class \"%s\" it has some metamethods but it doesn't have _set metamethod (aka '='). The variable "
                "will be override on assigment.\n",
                scriptClass->symbol.name.c_str());
    }
}

// Host variables registered before the compilation become visible with
// their current value.
void CCompiler::copyNativeGlobals(tFunctionInfo *mainFunction) {
    CVirtualMachine *vm = engine->vm;
    if (vm == nullptr) return;
    for (size_t i = 0; i < mainFunction->localVariables.size(); i++) {
        const tSymbolInfo &symbol = mainFunction->localVariables[i];
        if ((symbol.properties & SYMBOL_PROPERTY_NATIVE) == 0) continue;
        void *address = reinterpret_cast<void *>(symbol.nativePointer);
        vm->assignGlobalSlot(static_cast<int>(i), nativeVariableToStackElement(engine, symbol, address));
    }
}
