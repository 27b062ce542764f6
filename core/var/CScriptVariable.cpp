// The script object: binding to a class, member slots, share-pool
// registration and the release of what an object holds.
#include "core/var/CScriptVariable.h"

#include "core/CEngine.h"
#include "core/binding/CNativeFunction.h"
#include "core/model/CASTNode.h"
#include "core/model/CScriptClass.h"
#include "core/var/CNativeConversion.h"
#include "core/var/CObjectKeeper.h"
#include "core/var/CStructScriptVariable.h"
#include "core/var/CVectorScriptVariable.h"
#include "utils/CErrorStore.h"
#include "utils/CLog.h"

namespace {

bool isNative(const CScriptClass *scriptClass) {
    return (scriptClass->symbol.properties & SYMBOL_PROPERTY_NATIVE) != 0;
}

// The class that gives an object without a handed-in native object its
// native side: the class itself, or the first native class up its chain of
// single bases (a script class deriving from a script class deriving from a
// native one still needs the native object its inherited natives run on).
CScriptClass *nativeSideOf(CScriptClass *scriptClass) {
    while (scriptClass && !isNative(scriptClass)) {
        if (scriptClass->baseClasses.size() != 1) return nullptr;
        scriptClass = CScriptClass::getScriptClass(scriptClass->engine, scriptClass->baseClasses[0]);
    }
    return scriptClass;
}

// Messages about an object at its node's source and line, in its engine's
// error store; an object without a class has no engine, so its messages go to
// the log.
void writeObjectError(CEngine *engine, int idxAstNode, const char *message) {
    if (engine != nullptr)
        CASTNode::writeNodeError(engine, idxAstNode, "%s", message);
    else
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "%s", message);
}

tSymbolValue *findSlot(tSymbolTable &slots, const std::string &name) {
    // Member names are short: the first character settles most comparisons
    // without a call to compare the rest (a std::string's [0] is its
    // terminator when it is empty).
    for (tSymbolValue &slot : slots)
        if (slot.name[0] == name[0] && slot.name == name) return &slot;
    return nullptr;
}

tStackElement functionElement(CScriptFunctionObject *function) {
    return {STK_TYPE_FUNCTION, reinterpret_cast<intptr_t>(function), nullptr};
}

// The name is copied once, straight into the new slot.
tSymbolValue *appendSlot(tSymbolTable &slots, const tStackElement &element, const std::string &name,
                         int idxAstNode) {
    return &slots.emplace_back(element, name, idxAstNode);
}

// Refuses a second slot of the same name.
tSymbolValue *appendUniqueSlot(CEngine *engine, tSymbolTable &slots, const tStackElement &element,
                               const std::string &name, int idxAstNode) {
    if (findSlot(slots, name) != nullptr) {
        writeObjectError(engine, idxAstNode, "symbol already exists!");
        return nullptr;
    }
    return appendSlot(slots, element, name, idxAstNode);
}

// Gives up the share a cell holds on its object and makes it undefined.
void releaseCell(tStackElement *element) {
    if ((element->properties & STK_TYPE_OBJECT) && element->varRef != nullptr) {
        CScriptVariable *object = static_cast<CScriptVariable *>(element->varRef);
        // An untracked object belongs to whoever holds it outside the pool
        // (the host); deleting it here could free it twice.
        if (object->sharedNode != nullptr) object->unrefSharedPtr();
    }
    *element = STACK_ELEMENT_UNDEFINED;
}

bool isOwnedBoundCallable(const CScriptFunctionObject *function) {
    return (function->symbol.properties & (SYMBOL_PROPERTY_NATIVE | SYMBOL_PROPERTY_STATIC)) ==
           SYMBOL_PROPERTY_NATIVE;
}

}  // namespace

CScriptVariable::CScriptVariable(CEngine *engine)
    : sharedNode(nullptr),
      idxScriptClass(-1),
      scriptClass(nullptr),
      nativeClass(nullptr),
      variableSymbols(tPoolAllocator<tSymbolValue>(&engine->objectBlocks)),
      createdNativeObject(nullptr),
      nativeObject(nullptr),
      functionSymbols(tPoolAllocator<tSymbolValue>(&engine->objectBlocks)),
      owner(engine) {}

void *CScriptVariable::operator new(size_t bytes, CEngine *engine) {
    engine->chargeMemory(static_cast<int64_t>(bytes));
    return engine->objectBlocks.allocate(bytes);
}

void CScriptVariable::operator delete(void *block, CEngine *) { ::operator delete(block); }

void *CScriptVariable::operator new(size_t bytes) { return ::operator new(CBlockPool::blockBytes(bytes)); }

void CScriptVariable::operator delete(void *block) { ::operator delete(block); }

void CScriptVariable::destroy(CScriptVariable *object) {
    if (object == nullptr) return;
    CBlockPool &pool = object->owner->objectBlocks;
    size_t bytes = object->objectBytes();
    object->owner->chargeMemory(-static_cast<int64_t>(bytes));
    object->~CScriptVariable();
    pool.release(object, bytes);
}

CObjectKeeper *CScriptVariable::keeper() const {
    CEngine *own = engine();
    return own != nullptr ? own->objectKeeper : nullptr;
}

std::string *CScriptVariable::toString() { return &strValue; }

bool CScriptVariable::initSharedPtr(bool shareNow) {
    if (sharedNode != nullptr) {
        writeObjectError(engine(), -1, " shared ptr alrady registered");
        return false;
    }
    CObjectKeeper *vm = keeper();
    if (vm == nullptr) return false;
    sharedNode = vm->newSharedNode(this);
    return !shareNow || vm->shareNode(sharedNode);
}

bool CScriptVariable::unrefSharedPtr() {
    if (sharedNode == nullptr) {
        writeObjectError(engine(), -1, "shared ptr not registered");
        return false;
    }
    if (CObjectKeeper *vm = keeper()) vm->unshareNode(sharedNode);
    return true;
}

bool CScriptVariable::addShare() {
    if (sharedNode == nullptr) return initSharedPtr(true);
    CObjectKeeper *vm = keeper();
    return vm != nullptr && vm->shareNode(sharedNode);
}

void CScriptVariable::releaseElement(tStackElement *element) { releaseCell(element); }

void CScriptVariable::destroyContents(bool deleteNativeObject) {
    if (createdNativeObject != nullptr && (deleteNativeObject || idxScriptClass < MAX_BUILTIN_CLASSES)) {
        if (nativeClass != nullptr && nativeClass->nativeDestructor != nullptr)
            (*nativeClass->nativeDestructor)(reinterpret_cast<intptr_t>(createdNativeObject));
        if (nativeObject == createdNativeObject) nativeObject = nullptr;
        createdNativeObject = nullptr;
    }
    for (tSymbolValue &slot : variableSymbols) releaseCell(&slot.element);
    for (tSymbolValue &slot : functionSymbols) {
        // A struct's function attribute may be a closure, held by share.
        if (stackElementType(slot.element) == STK_TYPE_CLOSURE) releaseCell(&slot.element);
        if (slot.nativeProxy == nullptr || !(slot.element.properties & STK_TYPE_FUNCTION)) continue;
        const CScriptFunctionObject *function = reinterpret_cast<const CScriptFunctionObject *>(slot.element.value);
        if (function != nullptr && isOwnedBoundCallable(function)) {
            CNativeProxyCreator *creator = reinterpret_cast<CNativeProxyCreator *>(function->symbol.nativePointer);
            creator->destroy(static_cast<CNativeCallable *>(slot.nativeProxy));
        }
        slot.nativeProxy = nullptr;
    }
}

CScriptVariable::~CScriptVariable() {
    // An object owns the native object it created, whatever its class, so
    // destruction always releases it (a script `delete` does the same).
    CScriptVariable::destroyContents(true);
}

void CScriptVariable::resetFields() {
    sharedNode = nullptr;
    scriptClass = nullptr;
    nativeObject = nullptr;
    createdNativeObject = nullptr;
    nativeClass = nullptr;
    idxScriptClass = -1;
}

bool CScriptVariable::initObject(CScriptClass *ofClass, void *givenNativeObject) {
    resetFields();
    if (ofClass == nullptr) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "Internal error!");
        return false;
    }
    scriptClass = ofClass;
    idxScriptClass = ofClass->idxClass;
    nativeObject = givenNativeObject;
    if (givenNativeObject != nullptr) {
        nativeClass = ofClass;
    } else if (CScriptClass *side = nativeSideOf(ofClass)) {
        if (side->nativeConstructor == nullptr) {
            CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR,
                        "class \"%s\" has no native constructor: only native code can make its objects",
                        ofClass->symbol.name.c_str());
            return false;
        }
        nativeClass = side;
        createdNativeObject = nativeObject = reinterpret_cast<void *>((*side->nativeConstructor)());
    }
    if (idxScriptClass >= IDX_CLASS_MAIN && idxScriptClass != IDX_CLASS_STRING) createMemberSymbols(ofClass);
    return true;
}

void CScriptVariable::createMemberSymbols(CScriptClass *ofClass) {
    CEngine *ofEngine = ofClass->engine;
    variableSymbols.reserve(variableSymbols.size() + ofClass->localVariables.size());
    for (const tSymbolInfo &member : ofClass->localVariables) {
        tSymbolValue *slot =
            appendUniqueSlot(ofEngine, variableSymbols, STACK_ELEMENT_UNDEFINED, member.name, member.idxAstNode);
        if (slot == nullptr || !(member.properties & SYMBOL_PROPERTY_NATIVE) || nativeObject == nullptr) continue;
        slot->element =
            nativeVariableToStackElement(ofEngine, member, static_cast<char *>(nativeObject) + member.nativePointer);
        // The wrapper of a native object member is this slot's like any
        // object held by a slot, so it goes when the slot lets go of it.
        if (stackElementType(slot->element) == STK_TYPE_OBJECT && slot->element.varRef != nullptr)
            static_cast<CScriptVariable *>(slot->element.varRef)->initSharedPtr(true);
    }
    functionSymbols.reserve(functionSymbols.size() + ofClass->localFunctions.size());
    const CScriptFunctionObject::tRegistry &registry = *ofEngine->functions;
    for (int idxFunction : ofClass->localFunctions) {
        // A bad index goes the logging way.
        CScriptFunctionObject *function = idxFunction >= 0 && static_cast<size_t>(idxFunction) < registry.size()
                                              ? registry[idxFunction]
                                              : CScriptFunctionObject::getScriptFunctionObject(ofEngine, idxFunction);
        if (function == nullptr) continue;
        tSymbolValue *slot = appendSlot(functionSymbols, functionElement(function), function->symbol.name,
                                        function->symbol.idxAstNode);
        if (!(function->symbol.properties & SYMBOL_PROPERTY_NATIVE)) continue;
        if (function->symbol.properties & SYMBOL_PROPERTY_STATIC) {
            slot->nativeProxy = reinterpret_cast<void *>(function->symbol.nativePointer);
        } else if (nativeObject != nullptr && function->symbol.nativePointer != 0) {
            CNativeProxyCreator *creator = reinterpret_cast<CNativeProxyCreator *>(function->symbol.nativePointer);
            slot->nativeProxy = creator->create(nativeObject);
        }
    }
}

tSymbolValue *CScriptVariable::addVariableSymbol(const std::string &name, int idxAstNode,
                                                 const tStackElement *initialValue) {
    return appendUniqueSlot(engine(), variableSymbols, initialValue ? *initialValue : STACK_ELEMENT_UNDEFINED, name,
                            idxAstNode);
}

tSymbolValue *CScriptVariable::addFunctionSymbol(const std::string &name, int idxAstNode,
                                                 CScriptFunctionObject *function, bool allowDuplicates) {
    if (!allowDuplicates)
        return appendUniqueSlot(engine(), functionSymbols, functionElement(function), name, idxAstNode);
    return appendSlot(functionSymbols, functionElement(function), name, idxAstNode);
}

tSymbolValue *CScriptVariable::getVariableSymbol(const std::string &name) { return findSlot(variableSymbols, name); }

tSymbolValue *CScriptVariable::getFunctionSymbol(const std::string &name) { return findSlot(functionSymbols, name); }

tSymbolValue *CScriptVariable::getVariableSymbolByIndex(int idx) {
    if (idx < 0 || idx >= static_cast<int>(variableSymbols.size())) {
        std::string message = "idx symbol index out of bounds (" + std::to_string(idx) + ")";
        writeObjectError(engine(), -1, message.c_str());
        return nullptr;
    }
    return &variableSymbols[idx];
}

tSymbolValue *CScriptVariable::getFunctionSymbolByIndex(int idx) {
    if (idx < 0 || idx >= static_cast<int>(functionSymbols.size())) {
        writeObjectError(engine(), -1, "idx symbol index out of bounds");
        return nullptr;
    }
    return &functionSymbols[idx];
}

void CScriptVariable::takeNativeObject(bool own) {
    // A built-in object stands for itself; owning itself would make it
    // delete itself from its own destructor.
    createdNativeObject = own && nativeObject != this ? nativeObject : nullptr;
}

bool CScriptVariable::isNativeClass() const { return scriptClass != nullptr && isNative(scriptClass); }

bool CScriptVariable::hasSetMetamethod() const {
    return scriptClass != nullptr && !scriptClass->metamethodFunctions[METAMETHOD_SET].empty();
}

CScriptVariable *CScriptVariable::instanceScriptVariableByIdx(CEngine *engine, int idxClass, void *givenNativeObject) {
    CScriptClass *ofClass = CScriptClass::getScriptClass(engine, idxClass);
    if (ofClass == nullptr) return nullptr;
    if (idxClass < IDX_CLASS_MAIN) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "Internal error!");
        return nullptr;
    }
    // Vectors and structs are their own native objects.
    if (idxClass == IDX_CLASS_VECTOR) return static_cast<CVectorScriptVariable *>(givenNativeObject);
    if (idxClass == IDX_CLASS_STRUCT) return static_cast<CStructScriptVariable *>(givenNativeObject);
    CScriptVariable *object = new (engine) CScriptVariable(engine);
    if (!object->initObject(ofClass, givenNativeObject)) {
        destroy(object);
        return nullptr;
    }
    return object;
}

CScriptVariable *CScriptVariable::instanceScriptVariableByClassName(CEngine *engine, const std::string &className) {
    CScriptClass *ofClass = CScriptClass::getScriptClassByName(engine, className, true);
    return ofClass == nullptr ? nullptr : instanceScriptVariableByIdx(engine, ofClass->idxClass, nullptr);
}

const char *stackElementTypeName(const tStackElement &e) {
    if (e.properties & STK_TYPE_INTEGER) return "int";
    if (e.properties & STK_TYPE_FLOAT) return "float";
    if (e.properties & STK_TYPE_BOOL) return "bool";
    if (e.properties & STK_TYPE_STRING) return "string";
    if (e.properties & STK_TYPE_FUNCTION) return "function";
    if (!(e.properties & STK_TYPE_OBJECT)) return "undefined";
    const void *target = e.varRef;
    // A reference cell names the variable slot; the object is in that slot.
    if (e.properties & STK_FLAG_VAR_REF)
        target = target != nullptr ? static_cast<const tStackElement *>(target)->varRef : nullptr;
    const CScriptVariable *object = static_cast<const CScriptVariable *>(target);
    if (object == nullptr || object->scriptClass == nullptr) return "undefined";
    return object->scriptClass->symbol.name.c_str();
}
