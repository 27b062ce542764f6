// The class registry: lookups, registration of classes and their members,
// inheritance by copying the base's member tables, the instance-of test, the
// metamethod names and the start-up registration of the built-in classes.
#include "core/model/CScriptClass.h"

#include <set>
#include <string>
#include <typeinfo>

#include "core/CEngine.h"
#include "core/model/CASTNode.h"
#include "core/model/CScope.h"
#include "core/vm/CInstruction.h"
#include "core/vm/tStackElement.h"
#include "utils/CErrorStore.h"
#include "utils/CLog.h"
#include "utils/CStringUtils.h"

// Many records share this text as their native type name, and the type index keeps the first of
// them. After initBuiltinClasses a lookup by it therefore gives the main class, index 11.
const char *const CScriptClass::SCRIPT_VAR_TYPE_NAME = "__ScriptVar__";

// Indexed by METAMETHOD_OPERATOR, so the order must follow the enum: METAMETHOD_ADD is 8 and entry
// 8 is "_add". The array size comes from the enum, so a name left out would compile and leave a
// null entry at the end.
static const char *const METAMETHOD_NAMES[MAX_METAMETHOD_OPERATORS] = {
    "_equ", "_nequ", "_lt",  "_lte", "_not", "_gt", "_gte", "_neg", "_add",
    "_div", "_mul",  "_mod", "_and", "_or",  "_xor", "_shl", "_shr", "_set",
};

// A built-in class and the type name it stands for.
struct tBuiltinClass {
    const char *name;
    // A plain pointer is enough, as the names given by typeid and the marker above live as long as
    // the program.
    const char *typeName;
};

// Classes 0 to 10 stand for native value types; 11 is the main class.
static const tBuiltinClass BUILTIN_VALUE_CLASSES[] = {
    {"void", typeid(void).name()},
    {"int *", typeid(int *).name()},
    {"float *", typeid(float *).name()},
    {"const char *", typeid(const char *).name()},
    {"string *", typeid(std::string *).name()},
    {"bool *", typeid(bool *).name()},
    {"int", typeid(int).name()},
    {"unsigned int", typeid(unsigned int).name()},
    {"intptr_t", typeid(intptr_t).name()},
    {"float", typeid(float).name()},
    {"bool", typeid(bool).name()},
    {"__MainClass__", CScriptClass::SCRIPT_VAR_TYPE_NAME},
};
// Only the count is checked here, 12 entries for indexes 0 to 11. The order has to be kept equal
// to the IDX_CLASS_ enum by hand, since each entry's place becomes its class index.
static_assert(sizeof(BUILTIN_VALUE_CLASSES) / sizeof(BUILTIN_VALUE_CLASSES[0]) == IDX_CLASS_MAIN + 1,
              "one entry per class up to the main class");
static_assert(CScriptClass::MAX_CLASSES - 1 <= MEMBER_CACHE_MAX_CLASS, "every class index fits a member cache");

// Formats with a single %s leave `b` unused. The file and line logged are those of this helper, so
// the message text has to tell the callers apart.
static void logError(const char *format, const char *a, const char *b = "") {
    CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, format, a, b);
}

// ------------------------------------------------------- registry index

// A name keeps the first index it was given (emplace does not replace): a
// later record of the name is never found, as records go from the end.
static void unindexName(std::unordered_map<std::string, int> &index, const std::string &name, int position) {
    // The position is compared because the name may belong to an earlier record. Dropping a script
    // class must not remove the "__ScriptVar__" entry, which still points to class 11.
    auto found = index.find(name);
    if (found != index.end() && found->second == position) index.erase(found);
}

// Index 0 is a real class, so a missing name has to be told by -1.
static int findName(const std::unordered_map<std::string, int> &index, const std::string &name) {
    auto found = index.find(name);
    return found != index.end() ? found->second : -1;
}

void CClassRegistry::push_back(CScriptClass *record) {
    // The size before the append is the index the new record gets.
    int position = static_cast<int>(records.size());
    records.push_back(record);
    // A script's class takes the name of a built-in class ("String").
    auto named = byName.find(record->symbol.name);
    // With a built-in at 14 and a script class of the same name added at 30, shadowedBuiltins
    // keeps 14 and byName moves to 30. The holder is then no longer a built-in, so a further
    // record of that name falls to the emplace below, which changes nothing.
    if (named != byName.end() && (records[named->second]->symbol.properties & SYMBOL_PROPERTY_BUILTIN)) {
        shadowedBuiltins[record->symbol.name] = named->second;
        named->second = position;
    } else
        byName.emplace(record->symbol.name, position);
    byNativeType.emplace(record->nativeTypeName, position);
}

void CClassRegistry::pop_back() {
    // The registry must not be empty: back() below has no record to give then.
    int position = static_cast<int>(records.size()) - 1;
    // This is a reference into the record, which is used until the end of the method. The caller
    // may delete the record only after pop_back returns.
    const std::string &name = records.back()->symbol.name;
    unindexName(byName, name, position);
    unindexName(byNativeType, records.back()->nativeTypeName, position);
    // The built-in class a script's class took the name of has it back.
    auto shadowed = shadowedBuiltins.find(name);
    // The count is 0 only if the record being dropped was the one holding the name. If a later
    // duplicate goes first, the built-in waits until the class that took its name goes too.
    if (shadowed != shadowedBuiltins.end() && byName.count(name) == 0) {
        byName.emplace(name, shadowed->second);
        shadowedBuiltins.erase(shadowed);
    }
    records.pop_back();
}

void CClassRegistry::clear() {
    // The records are not deleted, only forgotten; destroyClasses deletes them before it calls
    // this.
    records.clear();
    byName.clear();
    byNativeType.clear();
    shadowedBuiltins.clear();
}

int CClassRegistry::findByName(const std::string &name) const { return findName(byName, name); }

int CClassRegistry::findByNativeType(const std::string &typeName) const { return findName(byNativeType, typeName); }

// ---------------------------------------------------------------- lookups

int CScriptClass::getIdxClassFromIts_C_Type(CEngine *engine, const std::string &typeName) {
    return engine->classes->findByNativeType(typeName);
}

int CScriptClass::getIdx_C_RegisteredClass(CEngine *engine, const std::string &typeName, bool showErrors) {
    int idx = getIdxClassFromIts_C_Type(engine, typeName);
    if (idx == -1 && showErrors) logError("C class %s is not registered", demangle(typeName).c_str());
    return idx;
}

std::string CScriptClass::readableTypeName() const {
    // Classes registered by name all carry the same marker as native type, so demangling it could
    // not tell them apart; their script name is used instead.
    return nativeTypeName == SCRIPT_VAR_TYPE_NAME ? symbol.name : demangle(nativeTypeName);
}

std::string CScriptClass::readableTypeName(CEngine *engine, int idxClass) {
    // An index outside the registry gives "unknown" but also leaves the out-of-bound error in the
    // log, as getScriptClass has no quiet form.
    const CScriptClass *record = getScriptClass(engine, idxClass);
    return record != nullptr ? record->readableTypeName() : std::string("unknown");
}

CScriptClass *CScriptClass::getScriptClassByNativeType(CEngine *engine, const std::string &typeName, bool showErrors) {
    int idx = getIdxClassFromIts_C_Type(engine, typeName);
    if (idx != -1) return (*engine->classes)[idx];
    if (showErrors) logError("C class type \"%s\" is not registered", demangle(typeName).c_str());
    return nullptr;
}

int CScriptClass::getIdxScriptClass(CEngine *engine, const std::string &name) {
    return engine->classes->findByName(name);
}

CScriptClass *CScriptClass::getScriptClassByName(CEngine *engine, const std::string &name, bool showErrors) {
    int idx = getIdxScriptClass(engine, name);
    if (idx != -1) return (*engine->classes)[idx];
    if (showErrors) logError("class \"%s\" doesn't exist!", name.c_str());
    return nullptr;
}

bool CScriptClass::isClassRegistered(CEngine *engine, const std::string &name) {
    return getIdxScriptClass(engine, name) != -1;
}

CScriptClass *CScriptClass::getScriptClass(const CEngine *engine, int idx) {
    const tRegistry *classes = engine->classes;
    if (classes == nullptr || idx < 0 || static_cast<size_t>(idx) >= classes->size()) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "CScriptClass node out of bound");
        return nullptr;
    }
    return (*classes)[idx];
}

int CScriptClass::getIdxScriptFunctionObjectByClassFunctionName(CEngine *engine, const std::string &className,
                                                                const std::string &functionName, bool showErrors) {
    // `showErrors` governs only the message about a missing function; an unknown class is logged
    // either way.
    CScriptClass *scriptClass = getScriptClassByName(engine, className, true);
    if (scriptClass == nullptr) return -1;
    const std::vector<int> &functions = scriptClass->localFunctions;
    // Inherited members come first in the table, so the scan from the end meets the class's own
    // version first. With "draw" from the base at position 0 and the class's own at 2, the result
    // is functions[2]. Among overloads the last one registered wins. The value returned is a
    // function-object index, not the position in this table.
    for (int i = static_cast<int>(functions.size()) - 1; i >= 0; i--) {
        CScriptFunctionObject *function = CScriptFunctionObject::getScriptFunctionObject(engine, functions[i]);
        if (function != nullptr && function->symbol.name == functionName) return functions[i];
    }
    if (showErrors) logError("function member %s::%s doesn't exist", className.c_str(), functionName.c_str());
    return -1;
}

CScriptFunctionObject *CScriptClass::getScriptFunctionObjectByClassFunctionName(CEngine *engine,
                                                                                const std::string &className,
                                                                                const std::string &functionName,
                                                                                bool showErrors) {
    int idx = getIdxScriptFunctionObjectByClassFunctionName(engine, className, functionName, showErrors);
    return idx == -1 ? nullptr : CScriptFunctionObject::getScriptFunctionObject(engine, idx);
}

// Native base registrations could form a cycle; a chain can never be longer
// than the registry, so the depth bounds the search.
static bool isInstanceOf(const CScriptClass::tRegistry &classes, int a, int b, size_t depth) {
    // An invalid index such as -1 ends the search with false, so callers may pass the result of a
    // failed lookup.
    if (a < 0 || static_cast<size_t>(a) >= classes.size() || depth > classes.size()) return false;
    if (a == b) return true;
    // Each record lists its direct bases only, so indirect ones are reached by recursion: with C
    // based on B and B on A, the test of C against A goes C, B, A. A class also counts as an
    // instance of itself.
    for (int base : classes[a]->baseClasses) {
        if (isInstanceOf(classes, base, b, depth + 1)) return true;
    }
    return false;
}

bool CScriptClass::isIdxClassInstanceOf(CEngine *engine, int idxClass, int idxBaseClass) {
    return isInstanceOf(*engine->classes, idxClass, idxBaseClass, 0);
}

const char *CScriptClass::getMetamethod(METAMETHOD_OPERATOR op) {
    // MAX_METAMETHOD_OPERATORS is itself a value of the enum, so it can be passed and must not
    // reach the array.
    if (op < 0 || op >= MAX_METAMETHOD_OPERATORS) return "none";
    return METAMETHOD_NAMES[op];
}

// ---------------------------------------------------------- registration

bool CScriptClass::hasRoomForClass(CEngine *engine, const CASTNode *declaringNode) {
    // With 65534 classes there is room for one more, at index 65534; at 65535 registration is
    // refused.
    if (engine->classes->size() < static_cast<size_t>(MAX_CLASSES)) return true;
    static const char *const message = "Too many classes (more than %i)";
    if (declaringNode != nullptr)
        CASTNode::writeNodeError(engine, declaringNode->idxAstNode, message, MAX_CLASSES);
    else
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, message, MAX_CLASSES);
    return false;
}

CScriptClass *CScriptClass::registerClass(CEngine *engine, const std::string &name, const std::string &baseName,
                                          CASTNode *declaringNode) {
    return registerTypedClass(engine, name, baseName, declaringNode, SCRIPT_VAR_TYPE_NAME);
}

CScriptClass *CScriptClass::registerTypedClass(CEngine *engine, const std::string &name, const std::string &baseName,
                                               CASTNode *declaringNode, const char *nativeTypeName) {
    // All checks come before the record is created, so a refused registration leaves the registry
    // unchanged and nothing to free.
    if (!hasRoomForClass(engine, declaringNode)) return nullptr;
    if (name.empty()) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "Class name empty");
        return nullptr;
    }
    CScriptClass *base = nullptr;
    if (!baseName.empty()) {
        // The base must already be registered, so its index is lower than the new one and no cycle
        // can arise here. It is also looked up before the new record takes its name: a class that
        // names a built-in as its base and has the same name itself still gets the built-in.
        base = getScriptClassByName(engine, baseName, true);
        if (base == nullptr) return nullptr;
    }
    CScriptClass *existing = getScriptClassByName(engine, name, false);
    // Only a built-in may be declared again; push_back then lets the new class take over its name.
    // For other names a second declaration is an error.
    if (existing != nullptr && !(existing->symbol.properties & SYMBOL_PROPERTY_BUILTIN)) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "error class \"%s\" already registered at line %i!",
                    name.c_str(), CASTNode::getAstNodeLine(engine, existing->symbol.idxAstNode));
        return nullptr;
    }
    CScriptClass *record = new CScriptClass();
    record->engine = engine;
    record->symbol.idxScriptClass = static_cast<int>(engine->classes->size());
    record->nativeTypeName = nativeTypeName;
    record->symbol.name = name;
    record->symbol.idxAstNode = declaringNode != nullptr ? declaringNode->idxAstNode : -1;
    if (base != nullptr) record->baseClasses.push_back(base->idxClass);
    // The registry indexes both names at this moment, so they must be set before the call. From
    // here on the registry holds the record, and removeScriptClasses or destroyClasses deletes it.
    engine->classes->push_back(record);
    // This equals symbol.idxScriptClass, which was taken from the size before the append.
    record->idxClass = static_cast<int>(engine->classes->size()) - 1;
    return record;
}

CScriptFunctionObject *CScriptClass::registerFunctionSymbol(CEngine *engine, const std::string &className,
                                                            const std::string &functionName, int idxAstNode) {
    CScriptClass *scriptClass = getScriptClassByName(engine, className, true);
    if (scriptClass == nullptr) return nullptr;

    CScriptFunctionObject *function = CScriptFunctionObject::newScriptFunctionObject(engine);
    function->symbol.idxScriptClass = scriptClass->idxClass;
    function->symbol.name = functionName;
    function->symbol.idxAstNode = idxAstNode;

    // Two numbers are in play: the position in this class's table, kept in idxSymbol and
    // idxConstructor, and the function-object index, which the table itself and the metamethod
    // lists store.
    int position = static_cast<int>(scriptClass->localFunctions.size());
    // A later constructor replaces an earlier one. If the inherited one was put at position 0 and
    // the class's own comes at 3, idxConstructor ends as 3.
    if (functionName == className) scriptClass->idxConstructor = position;
    function->symbol.idxSymbol = position;
    scriptClass->localFunctions.push_back(function->idxScriptFunctionObject);

    // Every metamethod name begins with '_': most members need no compare.
    for (int op = 0; functionName[0] == '_' && op < MAX_METAMETHOD_OPERATORS; op++) {
        if (functionName == METAMETHOD_NAMES[op]) {
            // A list is needed because overloads and inherited versions share the name; those of
            // the bases come first, as they are registered first.
            scriptClass->metamethodFunctions[op].push_back(function->idxScriptFunctionObject);
            break;
        }
    }
    return function;
}

tSymbolInfo *CScriptClass::registerVariableSymbol(CEngine *engine, const std::string &className,
                                                  const std::string &variableName, int idxAstNode) {
    CScriptClass *scriptClass = getScriptClassByName(engine, className, true);
    if (scriptClass == nullptr) {
        logError("class \"%s\" not exist!", className.c_str());
        return nullptr;
    }
    tSymbolInfo symbol;
    symbol.idxScriptClass = scriptClass->idxClass;
    symbol.name = variableName;
    symbol.idxAstNode = idxAstNode;
    // Duplicate names are not refused: each variable gets its own position, even if a base has one
    // of the same name.
    symbol.idxSymbol = static_cast<int>(scriptClass->localVariables.size());
    scriptClass->localVariables.push_back(symbol);
    return &scriptClass->localVariables.back();
}

tSymbolInfo *CScriptClass::getRegisteredVariableSymbol(CEngine *engine, const std::string &className,
                                                       const std::string &variableName) {
    CScriptClass *scriptClass = getScriptClassByName(engine, className, true);
    if (scriptClass == nullptr) return nullptr;
    // The scan runs forward, so of two variables with one name the first registered is returned,
    // unlike the function lookup, which prefers the last.
    for (tSymbolInfo &symbol : scriptClass->localVariables) {
        if (symbol.name == variableName) return &symbol;
    }
    logError("variable member %s::%s doesn't exist", className.c_str(), variableName.c_str());
    return nullptr;
}

// ------------------------------------------------ inheritance by copying

// The children of a class node: [0] member-variable collection (declaration
// groups of variable nodes), [1] member-function collection.
static CASTNode *classMemberCollection(const CEngine *engine, CScriptClass *record, size_t which) {
    CASTNode *classNode = CASTNode::getAstNode(engine, record->symbol.idxAstNode);
    // Null here means the class has no such collection, which the callers that register members
    // take as "nothing to add", not as a failure.
    if (classNode == nullptr || classNode->children.size() <= which) return nullptr;
    return CASTNode::getAstNode(engine, classNode->children[which]);
}

bool CScriptClass::registerMemberVariables(CEngine *engine, const std::string &targetName, CScriptClass *record) {
    CASTNode *collection = classMemberCollection(engine, record, 0);
    if (collection == nullptr) return true;
    bool isNative = record->symbol.properties & SYMBOL_PROPERTY_NATIVE;
    for (int idxGroup : collection->children) {
        CASTNode *group = CASTNode::getAstNode(engine, idxGroup);
        if (group == nullptr) continue;
        for (int idxVariable : group->children) {
            CASTNode *variable = CASTNode::getAstNode(engine, idxVariable);
            if (variable == nullptr) continue;
            tSymbolInfo *symbol =
                registerVariableSymbol(engine, targetName, variable->symbol_value, variable->idxAstNode);
            if (symbol == nullptr) return false;
            if (!isNative) continue;
            // A native class's nodes give only the names; pointer, type and properties come from
            // the record's own table. This lookup appends nothing, so `symbol` still points to the
            // entry just added.
            tSymbolInfo *native = getRegisteredVariableSymbol(engine, record->symbol.name, variable->symbol_value);
            if (native == nullptr) return false;
            symbol->nativePointer = native->nativePointer;
            symbol->nativeTypeName = native->nativeTypeName;
            symbol->properties = native->properties;
            // This undoes the node index given at registration: the copy of a native variable has
            // no declaring node.
            symbol->idxAstNode = -1;
        }
    }
    return true;
}

// Position of a return statement with a value inside a function body,
// skipping the bodies of the functions declared in it (their returns are
// their own); -1 if none. A bare `return;` only ends the body.
static int findReturnStatement(const CEngine *engine, int idxNode, bool nested = false) {
    CASTNode *node = CASTNode::getAstNode(engine, idxNode);
    if (node == nullptr || node->node_type == FUNCTION_OBJECT_NODE) return -1;
    // The first call gets the constructor's own function node, which must be entered; only
    // functions found below it are skipped. Hence the flag, false at the start and true for all
    // children.
    if (nested && node->node_type == KEYWORD_NODE && node->keyword_info == KW_FUNCTION) return -1;
    if (node->node_type == KEYWORD_NODE && node->keyword_info == KW_RETURN && !node->children.empty()) return idxNode;
    for (int child : node->children) {
        int found = findReturnStatement(engine, child, true);
        if (found != -1) return found;
    }
    return -1;
}

// A native class lists its member functions in the same order as the nodes
// of its member-function collection, so the k-th node of a name is the k-th
// function of that name (overloads keep their own callables).
bool CScriptClass::copyNativeMemberFunction(CEngine *engine, CScriptClass *record, int idxFunctionNode,
                                            CScriptFunctionObject *function) {
    // The name is read from the node and not from `function`, because a constructor has already
    // been registered there under the target class's name.
    const std::string name = CASTNode::getAstNodeName(engine, idxFunctionNode);
    int occurrence = 0;
    for (int idxNode : classMemberCollection(engine, record, 1)->children) {
        // With nodes add, size, add and the third one asked for, one earlier "add" is counted, so
        // `occurrence` is 1.
        if (idxNode == idxFunctionNode) break;
        if (CASTNode::getAstNodeName(engine, idxNode) == name) occurrence++;
    }
    for (int idxFunction : record->localFunctions) {
        CScriptFunctionObject *native = CScriptFunctionObject::getScriptFunctionObject(engine, idxFunction);
        // The count goes down only when the name matches, as the tests before it end the condition
        // otherwise. With `occurrence` at 1 the first "add" is passed over and the second one is
        // taken.
        if (native == nullptr || native->symbol.name != name || occurrence-- > 0) continue;
        function->symbol.properties = native->symbol.properties;
        function->symbol.nativePointer = native->symbol.nativePointer;
        function->args = native->args;
        function->idxReturnType = native->idxReturnType;
        return true;
    }
    logError("function member %s::%s doesn't exist", record->symbol.name.c_str(), name.c_str());
    return false;
}

bool CScriptClass::registerMemberFunctions(CEngine *engine, const std::string &targetName, CScriptClass *record,
                                           const tMemberCompiler &compileMember) {
    CASTNode *collection = classMemberCollection(engine, record, 1);
    if (collection == nullptr) return true;
    bool isNative = record->symbol.properties & SYMBOL_PROPERTY_NATIVE;
    // This cannot be null: the collection was reached through the same node.
    CASTNode *classNode = CASTNode::getAstNode(engine, record->symbol.idxAstNode);
    for (int idxFunctionNode : collection->children) {
        CASTNode *functionNode = CASTNode::getAstNode(engine, idxFunctionNode);
        if (functionNode == nullptr) continue;
        std::string name = functionNode->symbol_value;
        // An inherited constructor becomes a constructor of the target class.
        if (name == record->symbol.name) {
            if (!isNative) {
                // Only script constructors are searched, as a native one has no script body. The
                // error is placed at the return statement found, not at the constructor.
                int idxReturn = findReturnStatement(engine, idxFunctionNode);
                if (idxReturn != -1) {
                    CASTNode::writeNodeError(engine, idxReturn, "return keyword is not allowed in constructor");
                    return false;
                }
            }
            // With Circle derived from Shape, the function "Shape" is entered in Circle's table as
            // "Circle", which makes registerFunctionSymbol set idxConstructor.
            name = targetName;
        }
        // The function enters the table before its body is compiled, so a lookup by name can
        // already find it then, as recursion needs. Members further on in the collection are not
        // in the table yet.
        CScriptFunctionObject *function = registerFunctionSymbol(engine, targetName, name, idxFunctionNode);
        if (function == nullptr) return false;
        // Native functions copy the callable of their class. A script function is compiled again
        // for each class that inherits it, with the scope of the class that declares it, since
        // classNode belongs to `record` and not to the target.
        if (isNative) {
            if (!copyNativeMemberFunction(engine, record, idxFunctionNode, function)) return false;
        } else if (!compileMember(idxFunctionNode, CScope::getScopeNode(engine, classNode->idxScope), function)) {
            return false;
        }
    }
    return true;
}

bool CScriptClass::registerClassMembers(CEngine *engine, const std::string &targetName, CScriptClass *record,
                                        const tMemberCompiler &compileMember) {
    // Bases go first and recursively, which gives the inherited-first order that the function
    // lookup relies on. With A holding x, B based on A holding y and C based on B holding z, C
    // gets x, y, z at positions 0, 1, 2. A base reached along two paths is copied once for each.
    for (int idxBase : record->baseClasses) {
        CScriptClass *base = getScriptClass(engine, idxBase);
        if (base == nullptr || !registerClassMembers(engine, targetName, base, compileMember)) return false;
    }
    // All variables of the class are registered before its first function is compiled, so the
    // function bodies can refer to any of them. On failure the members added so far stay in the
    // target's tables.
    return registerMemberVariables(engine, targetName, record) &&
           registerMemberFunctions(engine, targetName, record, compileMember);
}

// ----------------------------------------------------- start-up and end

const std::string &CScriptClass::getBuiltinTypeName(CEngine *engine, int idxClass) {
    // The result is a reference, so the empty name must outlive the call.
    static const std::string none;
    if (engine->builtinTypeNames == nullptr || idxClass < 0 ||
        static_cast<size_t>(idxClass) >= engine->builtinTypeNames->size()) {
        return none;
    }
    return (*engine->builtinTypeNames)[idxClass];
}

bool CScriptClass::initBuiltinClasses(CEngine *engine) {
    if (engine->classes == nullptr) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "vector class factory not set");
        return false;
    }
    // The classes below must land on their fixed IDX_CLASS_ indexes, which works only if the first
    // one gets index 0.
    if (!engine->classes->empty()) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "vector class factory not 0!");
        return false;
    }
    if (engine->typeConversions == nullptr) engine->typeConversions = new tMapTypeConversion();
    // The tables are built once and kept by later calls until destroyTypeTables drops them, even
    // if the registry was emptied in between.
    if (engine->builtinTypeNames == nullptr) {
        engine->builtinTypeNames = new std::vector<std::string>();
        for (const tBuiltinClass &entry : BUILTIN_VALUE_CLASSES) engine->builtinTypeNames->push_back(entry.typeName);
        // This becomes entry 12, in step with IDX_CLASS_STACK_ELEMENT, though that class itself is
        // not registered here.
        engine->builtinTypeNames->push_back(typeid(tStackElement *).name());
    }

    for (const tBuiltinClass &entry : BUILTIN_VALUE_CLASSES) {
        if (registerTypedClass(engine, entry.name, "", nullptr, entry.typeName) == nullptr) return false;
    }
    // The class index must exist first, since the function is attached by class name. It takes
    // position 0 in the main class's table, and as its name differs from the class's,
    // idxConstructor stays -1.
    return registerFunctionSymbol(engine, "__MainClass__", "__mainFunction__", 0) != nullptr;
}

// Records go from the end until a native one is met, so the indexes of those that stay do not
// change. A built-in whose name was taken gets it back through pop_back.
void CScriptClass::removeScriptClasses(CEngine *engine) {
    // The built-in classes up to the main class are not native but stay.
    while (engine->classes->size() > IDX_CLASS_MAIN + 1 &&
           !(engine->classes->back()->symbol.properties & SYMBOL_PROPERTY_NATIVE)) {
        CScriptClass *record = engine->classes->back();
        // The registry must let go of the record first, because pop_back still reads its names.
        engine->classes->pop_back();
        delete record;
    }
}

void CScriptClass::destroyClasses(tRegistry *classes) {
    for (CScriptClass *record : *classes) delete record;
    classes->clear();
}

void CScriptClass::destroyNativeCallables(const tRegistry &classes, const std::vector<const tRegistry *> &keep) {
    // Constructors and destructors can share one set, as it compares addresses only. A null
    // pointer may enter it too, and deleting null does nothing. The records of `classes` and
    // `keep` are read here, so they must still exist: this has to run before destroyClasses.
    std::set<const void *> kept;
    for (const tRegistry *other : keep) {
        for (const CScriptClass *record : *other) {
            kept.insert(record->nativeConstructor);
            kept.insert(record->nativeDestructor);
        }
    }
    for (CScriptClass *record : classes) {
        // Copies of one record share the callables; the first one deletes them.
        if (kept.insert(record->nativeConstructor).second) delete record->nativeConstructor;
        if (kept.insert(record->nativeDestructor).second) delete record->nativeDestructor;
    }
}

void CScriptClass::destroyTypeTables(CEngine *engine) {
    delete engine->typeConversions;
    // With both pointers null again, a second call does no harm and initBuiltinClasses can build
    // new tables. References given out by getBuiltinTypeName end here.
    engine->typeConversions = nullptr;
    delete engine->builtinTypeNames;
    engine->builtinTypeNames = nullptr;
}

CScriptClass *CScriptClass::copy() const {
    // The copy keeps idxClass, so it fits only the same position in another registry. Vectors are
    // duplicated, while the native constructor and destructor pointers stay shared, which is why
    // destroyNativeCallables looks for duplicates.
    CScriptClass *record = new CScriptClass(*this);
    // These raw pointers would otherwise lead to the code of the original record; the count must
    // be 0 along with the null scopeLocals.
    record->statements = nullptr;
    record->scopeLocals = nullptr;
    record->scopeLocalsCount = 0;
    return record;
}
