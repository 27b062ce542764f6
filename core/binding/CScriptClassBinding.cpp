// The library side of the binding interface: registering a native class with
// its synthetic syntax tree, registering native global variables, and the
// name nodes of native members. The header templates call these.
#include "core/binding/CScriptClassBinding.h"

#include "core/model/CASTNode.h"
#include "core/model/CScope.h"

namespace {

// Gives null, after logging, when the engine can't supply a node, so callers must test the result
// before using it. The node has no parent yet; the caller places it with addChild.
CASTNode *newNode(CEngine *engine, uint8_t nodeType, uint8_t keyword, const std::string &text) {
    CASTNode *node = CASTNode::newASTNode(engine);
    if (node == nullptr) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR,
                    "no syntax tree to add the class to (the engine has no registry set)");
        return nullptr;
    }
    node->node_type = nodeType;
    node->keyword_info = keyword;
    node->symbol_value = text;
    return node;
}

// The shape the parser gives a class: the class node over a member-variable
// collection (holding one declaration group) and a member-function collection.
CASTNode *newNativeClassTree(CEngine *engine, const std::string &name) {
    CASTNode *classNode = newNode(engine, KEYWORD_NODE, KW_CLASS, name);
    CASTNode *variables = newNode(engine, UNKNOWN_NODE, KW_NONE, "");
    CASTNode *functions = newNode(engine, UNKNOWN_NODE, KW_NONE, "");
    CASTNode *group = newNode(engine, KEYWORD_NODE, KW_VAR, "");
    if (classNode == nullptr || variables == nullptr || functions == nullptr || group == nullptr)
        return nullptr;
    // The order of these calls fixes the layout that addNativeMemberNode indexes by position:
    // child 0 of the class holds the variables, child 1 the functions, and the group is child 0 of
    // the variables. Swapping them would file member names in the wrong collection.
    variables->addChild(group, false);
    classNode->addChild(variables, false);
    classNode->addChild(functions, false);
    return classNode;
}

// Looks at the last record only. The size test comes first, so back() is not reached on an empty
// registry, and a registry holding no more than the built-in classes never counts as ending in a
// script class.
bool lastClassIsScriptClass(const CEngine *engine) {
    const CScriptClass::tRegistry *classes = engine->classes;
    return classes->size() > MAX_BUILTIN_CLASSES && (classes->back()->symbol.properties & SYMBOL_PROPERTY_NATIVE) == 0;
}

}  // namespace

// Every check runs before the tree is built, so a refused class leaves no nodes behind.
// pointerTypeName is the key that later lookups use; typeName serves only the error message.
bool register_C_SingletonClassInt(CEngine *engine, const std::string &name, const std::string &pointerTypeName,
                                  const std::string &typeName) {
    if (lastClassIsScriptClass(engine)) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR,
                    "C class \"%s\" should register after C classes. Register C classes after script classes are not "
                    "allowed",
                    name.c_str());
        return false;
    }
    if (CScriptClass::isClassRegistered(engine, name)) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "%s already exist", name.c_str());
        return false;
    }
    if (!CScriptClass::hasRoomForClass(engine, nullptr)) return false;
    // One C++ type maps to one class: registering CPoint as "Point" and then as "Pos" passes the
    // name check above but stops here.
    if (CScriptClass::getIdxClassFromIts_C_Type(engine, pointerTypeName) != -1) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "this %s is already registered",
                    demangle(typeName).c_str());
        return false;
    }
    CASTNode *classNode = newNativeClassTree(engine, name);
    if (classNode == nullptr)
        return false;
    CScriptClass::tRegistry *classes = engine->classes;
    CScriptClass *record = new CScriptClass();
    // addNativeMemberNode takes the engine from the record and finds the class's tree through
    // idxAstNode, so both must be set before members are added.
    record->engine = engine;
    record->symbol.idxAstNode = classNode->idxAstNode;
    record->symbol.name = name;
    // Read before push_back, so the size is the index the record is about to get: with 12 classes
    // present this gives 12, and idxClass below, taken afterwards as 13 - 1, is 12 too.
    record->symbol.idxScriptClass = static_cast<int>(classes->size());
    record->symbol.properties = SYMBOL_PROPERTY_NATIVE;
    record->idxConstructor = -1;
    record->nativeTypeName = pointerTypeName;
    classes->push_back(record);
    record->idxClass = static_cast<int>(classes->size() - 1);
    return true;
}

bool register_C_SingletonClassInt(const std::string &name, const std::string &pointerTypeName,
                                  const std::string &typeName) {
    CEngine *engine = registrationEngine();
    return engine != nullptr && register_C_SingletonClassInt(engine, name, pointerTypeName, typeName);
}

bool addNativeMemberNode(CScriptClass *nativeClass, bool isFunction, const std::string &name) {
    CEngine *engine = nativeClass->engine;
    CASTNode *classNode = CASTNode::getAstNode(engine, nativeClass->symbol.idxAstNode);
    if (classNode == nullptr || classNode->children.size() < 2)
        return false;
    CASTNode *collection = CASTNode::getAstNode(engine, classNode->children[isFunction ? 1 : 0]);
    // Variable names go one level deeper than function names, into the group at child 0; if the
    // collection has no child, the name is added to the collection itself.
    if (!isFunction && collection != nullptr && !collection->children.empty())
        collection = CASTNode::getAstNode(engine, collection->children[0]);  // the declaration group
    CASTNode *member =
        isFunction ? newNode(engine, KEYWORD_NODE, KW_FUNCTION, name) : newNode(engine, UNKNOWN_NODE, KW_NONE, name);
    if (collection == nullptr || member == nullptr)
        return false;
    collection->addChild(member, false);
    return true;
}

// Only the address is stored, so the host's variable must stay alive as long as scripts can reach
// it.
bool register_C_VariableInt(CEngine *engine, const std::string &name, void *address, const std::string &typeName) {
    if (address == nullptr) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "cannot register var \"%s\" with NULL reference value",
                    name.c_str());
        return false;
    }
    CScriptFunctionObject *mainFunction = nativeBindingMainFunction(engine);
    if (mainFunction == nullptr) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "main function is not created");
        return false;
    }
    if (CScriptClass::getIdxClassFromIts_C_Type(engine, typeName) == -1) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "%s has not valid type (%s)", name.c_str(),
                    demangle(typeName).c_str());
        return false;
    }
    CASTNode *programBody = CASTNode::getAstNode(engine, 0);
    CScope *globalScope = programBody != nullptr ? CScope::getScopeNode(engine, programBody->idxScope) : nullptr;
    // The name enters the global scope first; if that yields null, no symbol is added to the main
    // function.
    if (globalScope == nullptr || globalScope->registerSymbol(name, nullptr, -1) == nullptr)
        return false;
    tSymbolInfo *symbol = CScriptFunctionObject::newLocalVariableSymbol(engine, mainFunction->idxScriptFunctionObject);
    if (symbol == nullptr)
        return false;
    symbol->properties = SYMBOL_PROPERTY_NATIVE | SYMBOL_PROPERTY_STATIC;
    symbol->name = name;
    // An absolute address here, whereas registerNativeMemberVariable stores a byte offset in the
    // same field and leaves out the static property.
    symbol->nativePointer = reinterpret_cast<intptr_t>(address);
    symbol->nativeTypeName = typeName;
    return true;
}

bool register_C_VariableInt(const std::string &name, void *address, const std::string &typeName) {
    CEngine *engine = registrationEngine();
    return engine != nullptr && register_C_VariableInt(engine, name, address, typeName);
}

// Errors are cleared before the null check, so the message logged below is not wiped with them. A
// host making several registrations must read the errors after each one, because the next call
// discards them.
CEngine *registrationEngine() {
    CEngine *engine = CEngine::currentOrStart();
    clearErrors();
    if (engine == nullptr) CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "No engine to register with");
    return engine;
}
