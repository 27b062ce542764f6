// The script object: binding to a class, member slots, share-pool
// registration and the release of what an object holds.
#include "core/var/CScriptVariable.h"

#include <algorithm>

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

// The callable of a function slot of an object's own that is bound to the
// object's native object when first needed.
char unboundCallable;
void *const UNBOUND = &unboundCallable;

// Slot blocks of an object's own start with room for a few slots, so that a
// struct growing one attribute at a time does not move each time.
constexpr uint32_t FIRST_SLOTS = 4;

int findName(const tMemberNames &names, const std::string &name) {
    // Member names are short: the first character settles most comparisons
    // without a call to compare the rest (a std::string's [0] is its
    // terminator when it is empty).
    for (size_t i = 0; i < names.size(); i++)
        if (names[i].name[0] == name[0] && names[i].name == name) return static_cast<int>(i);
    return -1;
}

tStackElement functionElement(CScriptFunctionObject *function) {
    return {STK_TYPE_FUNCTION, reinterpret_cast<intptr_t>(function), nullptr};
}

// The layout of the objects of a class as its member lists are now: member
// variables by name (a name taken twice keeps its first slot), and every
// member function with its slot. Kept out of line: it runs once a class, and
// inlined it would lengthen the path of every object made.
[[gnu::noinline]] tMemberLayout *buildClassLayout(CScriptClass *ofClass) {
    CEngine *ofEngine = ofClass->engine;
    tMemberLayout *layout = tMemberLayout::make(nullptr);
    layout->classVariables = ofClass->localVariables.size();
    layout->classFunctions = ofClass->localFunctions.size();
    for (size_t i = 0; i < ofClass->localVariables.size(); i++) {
        const tSymbolInfo &member = ofClass->localVariables[i];
        if (findName(layout->variables, member.name) >= 0) {
            layout->refusedVariables.push_back(member.idxAstNode);
            continue;
        }
        if (member.properties & SYMBOL_PROPERTY_NATIVE)
            layout->nativeVariables.push_back(
                {static_cast<uint32_t>(layout->variables.size()), static_cast<uint32_t>(i)});
        layout->variables.push_back({member.name, member.idxAstNode});
    }
    const CScriptFunctionObject::tRegistry &registry = *ofEngine->functions;
    std::vector<tFunctionSlot> slots, released;
    for (int idxFunction : ofClass->localFunctions) {
        // A bad index goes the logging way.
        CScriptFunctionObject *function = idxFunction >= 0 && static_cast<size_t>(idxFunction) < registry.size()
                                              ? registry[idxFunction]
                                              : CScriptFunctionObject::getScriptFunctionObject(ofEngine, idxFunction);
        if (function == nullptr) continue;
        tFunctionSlot slot = {functionElement(function), nullptr};
        bool bound = false;
        if (function->symbol.properties & SYMBOL_PROPERTY_NATIVE) {
            if (function->symbol.properties & SYMBOL_PROPERTY_STATIC)
                slot.nativeProxy = reinterpret_cast<void *>(function->symbol.nativePointer);
            else if (function->symbol.nativePointer != 0)
                bound = layout->bindsNativeFunctions = true;
        }
        layout->functions.push_back({function->symbol.name, function->symbol.idxAstNode});
        released.push_back(slot);
        if (bound) slot.nativeProxy = UNBOUND;
        slots.push_back(slot);
    }
    layout->setFunctionSlots(slots, layout->bindsNativeFunctions ? released : std::vector<tFunctionSlot>());
    return layout;
}

// The class's layout, rebuilt when its member lists grew since it was built.
inline tMemberLayout *classLayout(CScriptClass *ofClass) {
    tMemberLayout *layout = ofClass->memberLayout.get();
    if (layout != nullptr && layout->classVariables == ofClass->localVariables.size() &&
        layout->classFunctions == ofClass->localFunctions.size()) [[likely]]
        return layout;
    layout = buildClassLayout(ofClass);
    ofClass->memberLayout.reset(layout);
    return layout;
}

// Gives up the share a cell holds on its object and makes it undefined.
void releaseCell(tStackElement *element) {
    if ((element->properties & STK_TYPE_OBJECT) && element->varRef != nullptr) {
        CScriptVariable *object = static_cast<CScriptVariable *>(element->varRef);
        // An untracked object belongs to whoever holds it outside the pool
        // (the host); deleting it here could free it twice.
        if (object->sharedNode() != nullptr) object->unrefSharedPtr();
    }
    *element = STACK_ELEMENT_UNDEFINED;
}

bool isOwnedBoundCallable(const CScriptFunctionObject *function) {
    return (function->symbol.properties & (SYMBOL_PROPERTY_NATIVE | SYMBOL_PROPERTY_STATIC)) ==
           SYMBOL_PROPERTY_NATIVE;
}

}  // namespace

CScriptVariable::CScriptVariable(CEngine *engine) : CScriptVariable(engine, 0) {}

CScriptVariable::CScriptVariable(CEngine *engine, uint32_t values)
    : tSharedNode{},
      idxScriptClass(-1),
      inlineValues(values),
      scriptClass(nullptr),
      layout(nullptr),
      owner(engine),
      native(nullptr) {}

void *CScriptVariable::operator new(size_t bytes, CEngine *engine) {
    engine->chargeMemory(static_cast<int64_t>(bytes));
    return engine->objectBlocks.allocate(bytes);
}

void CScriptVariable::operator delete(void *block, CEngine *) { ::operator delete(block); }

void *CScriptVariable::operator new(size_t bytes, CEngine *engine, uint32_t values) {
    return operator new(bytes + values * sizeof(tSymbolValue), engine);
}

void CScriptVariable::operator delete(void *block, CEngine *, uint32_t) { ::operator delete(block); }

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

std::string *CScriptVariable::toString() {
    // Only string objects carry a text, so that no other object pays for
    // one; the empty text of the others is per thread, as engines are.
    thread_local std::string noText;
    noText.clear();
    return &noText;
}

bool CScriptVariable::initSharedPtr(bool shareNow) {
    if (sharedNode() != nullptr) {
        writeObjectError(engine(), -1, " shared ptr alrady registered");
        return false;
    }
    CObjectKeeper *vm = keeper();
    if (vm == nullptr) return false;
    tSharedNode *record = vm->newSharedNode(this);
    return !shareNow || vm->shareNode(record);
}

bool CScriptVariable::unrefSharedPtr() {
    tSharedNode *record = sharedNode();
    if (record == nullptr) {
        writeObjectError(engine(), -1, "shared ptr not registered");
        return false;
    }
    if (CObjectKeeper *vm = keeper()) vm->unshareNode(record);
    return true;
}

bool CScriptVariable::addShare() {
    tSharedNode *record = sharedNode();
    if (record == nullptr) return initSharedPtr(true);
    CObjectKeeper *vm = keeper();
    return vm != nullptr && vm->shareNode(record);
}

void CScriptVariable::releaseElement(tStackElement *element) { releaseCell(element); }

void CScriptVariable::destroyContents(bool deleteNativeObject) {
    void *created = createdNativeObject();
    if (created != nullptr && (deleteNativeObject || idxScriptClass < MAX_BUILTIN_CLASSES)) {
        CScriptClass *side = native->nativeClass;
        if (side != nullptr && side->nativeDestructor != nullptr)
            (*side->nativeDestructor)(reinterpret_cast<intptr_t>(created));
        if (native->nativeObject == created) native->nativeObject = nullptr;
        native->createdNativeObject = nullptr;
    }
    for (tSymbolValue &slot : variableSymbols) releaseCell(&slot.element);
    releaseFunctionSlots();
}

void CScriptVariable::releaseFunctionSlots() {
    // Shared slots (capacity 0) hold nothing of this object's; an object
    // with a native side, the only one that binds them, binds none once it
    // has given its callables back.
    if (functionSymbols.block->capacity == 0) {
        if (native != nullptr && layout != nullptr && layout->bindsNativeFunctions &&
            functionSymbols.block == layout->functionSlots)
            functionSymbols.block = layout->releasedFunctionSlots;
        return;
    }
    for (tFunctionSlot &slot : functionSymbols) {
        // A struct's function attribute may be a closure, held by share.
        if (stackElementType(slot.element) == STK_TYPE_CLOSURE) releaseCell(&slot.element);
        if (slot.nativeProxy == UNBOUND) slot.nativeProxy = nullptr;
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
    freeSlots(variableSymbols);
    freeSlots(functionSymbols);
    tMemberLayout::release(layout);
    freeNativeSide();
}

void CScriptVariable::freeNativeSide() {
    if (hasNativeSide()) {
        owner->objectBlocks.release(native, sizeof(tNativeSide));
        owner->chargeMemory(-static_cast<int64_t>(sizeof(tNativeSide)));
    }
    native = nullptr;
}

void CScriptVariable::resetFields() {
    scriptClass = nullptr;
    freeNativeSide();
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
    if (givenNativeObject == this) {
        native = const_cast<tNativeSide *>(itself());
    } else if (givenNativeObject != nullptr) {
        makeNativeSide({ofClass, nullptr, givenNativeObject});
    } else if (CScriptClass *side = nativeSideOf(ofClass)) {
        if (side->nativeConstructor == nullptr) {
            CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR,
                        "class \"%s\" has no native constructor: only native code can make its objects",
                        ofClass->symbol.name.c_str());
            return false;
        }
        void *made = reinterpret_cast<void *>((*side->nativeConstructor)());
        makeNativeSide({side, made, made});
    }
    if (idxScriptClass >= IDX_CLASS_MAIN) createMemberSymbols(ofClass);
    return true;
}

void CScriptVariable::createMemberSymbols(CScriptClass *ofClass) {
    if (ofClass->localVariables.empty() && ofClass->localFunctions.empty()) return;
    tMemberLayout *shared = classLayout(ofClass);
    layout = tMemberLayout::hold(shared);
    for (int idxAstNode : shared->refusedVariables)
        writeObjectError(ofClass->engine, idxAstNode, "symbol already exists!");
    const uint32_t nVariables = static_cast<uint32_t>(shared->variables.size());
    if (nVariables != 0) {
        if (nVariables <= inlineValues)
            variableSymbols.slots = reinterpret_cast<tSymbolValue *>(this + 1);
        else
            reserveSlots(variableSymbols, nVariables);
        for (uint32_t i = 0; i < nVariables; i++) variableSymbols.slots[i].element = STACK_ELEMENT_UNDEFINED;
        variableSymbols.count = nVariables;
    }
    // The class's function slots serve every object until it binds a native
    // function to its own native object (nativeCallable).
    functionSymbols.block = shared->functionSlots;
    if (nativeObject() != nullptr && !shared->nativeVariables.empty()) bindNativeMembers(ofClass);
}

void CScriptVariable::bindNativeMembers(CScriptClass *ofClass) {
    CEngine *ofEngine = ofClass->engine;
    for (const tMemberLayout::tNativeVariable &variable : layout->nativeVariables) {
        const tSymbolInfo &member = ofClass->localVariables[variable.member];
        tStackElement &element = variableSymbols.slots[variable.slot].element;
        element =
            nativeVariableToStackElement(ofEngine, member, static_cast<char *>(nativeObject()) + member.nativePointer);
        // The wrapper of a native object member is this slot's like any
        // object held by a slot, so it goes when the slot lets go of it.
        if (stackElementType(element) == STK_TYPE_OBJECT && element.varRef != nullptr)
            static_cast<CScriptVariable *>(element.varRef)->initSharedPtr(true);
    }
}

void *CScriptVariable::nativeCallable(tFunctionSlot &slot) {
    if (slot.nativeProxy != UNBOUND) return slot.nativeProxy;
    // Without a native object there is nothing to bind to.
    if (nativeObject() == nullptr) return nullptr;
    tFunctionSlot *own = &slot;
    if (functionSymbols.block->capacity == 0) {
        // A shared slot: the bound callable goes in a table of the object's own.
        const size_t position = static_cast<size_t>(&slot - functionSymbols.begin());
        if (position >= functionSymbols.size()) return nullptr;
        reserveSlots(functionSymbols, static_cast<uint32_t>(functionSymbols.size()));
        own = &functionSymbols[position];
    }
    const CScriptFunctionObject *function = reinterpret_cast<const CScriptFunctionObject *>(own->element.value);
    CNativeProxyCreator *creator = reinterpret_cast<CNativeProxyCreator *>(function->symbol.nativePointer);
    own->nativeProxy = creator->create(nativeObject());
    return own->nativeProxy;
}

void CScriptVariable::makeNativeSide(const tNativeSide &side) {
    freeNativeSide();
    native = new (owner->objectBlocks.allocate(sizeof(tNativeSide))) tNativeSide(side);
    owner->chargeMemory(static_cast<int64_t>(sizeof(tNativeSide)));
}

template <typename T>
void CScriptVariable::reserveSlots(tSlotArray<T> &table, uint32_t capacity) {
    CBlockPool &pool = owner->objectBlocks;
    T *block = static_cast<T *>(pool.allocate(capacity * sizeof(T)));
    std::copy(table.slots, table.slots + table.count, block);
    freeSlots(table);
    owner->chargeMemory(static_cast<int64_t>(capacity * sizeof(T)));
    table.slots = block;
    table.capacity = capacity;
}

template <typename T>
void CScriptVariable::freeSlots(tSlotArray<T> &table) {
    if (table.capacity == 0) return;
    owner->objectBlocks.release(table.slots, table.capacity * sizeof(T));
    owner->chargeMemory(-static_cast<int64_t>(table.capacity * sizeof(T)));
    table.capacity = 0;
}

template <typename T>
T *CScriptVariable::appendSlot(tSlotArray<T> &table) {
    if (table.count >= table.capacity) reserveSlots(table, table.count < FIRST_SLOTS ? FIRST_SLOTS : 2 * table.count);
    return &table.slots[table.count++];
}

void CScriptVariable::reserveSlots(tFunctionSlots &table, uint32_t capacity) {
    const size_t bytes = tFunctionBlock::bytes(capacity);
    tFunctionBlock *old = table.block;
    tFunctionBlock *block = new (owner->objectBlocks.allocate(bytes)) tFunctionBlock{old->count, capacity};
    std::copy(old->slots(), old->slots() + old->count, block->slots());
    freeSlots(table);
    owner->chargeMemory(static_cast<int64_t>(bytes));
    table.block = block;
}

void CScriptVariable::freeSlots(tFunctionSlots &table) {
    const uint32_t capacity = table.block->capacity;
    if (capacity == 0) return;
    owner->objectBlocks.release(table.block, tFunctionBlock::bytes(capacity));
    owner->chargeMemory(-static_cast<int64_t>(tFunctionBlock::bytes(capacity)));
    table.block = &tFunctionBlock::NONE;
}

tFunctionSlot *CScriptVariable::appendSlot(tFunctionSlots &table) {
    const uint32_t count = table.block->count;
    if (count >= table.block->capacity) reserveSlots(table, count < FIRST_SLOTS ? FIRST_SLOTS : 2 * count);
    table.block->count++;
    return &table.block->slots()[count];
}

tMemberLayout *CScriptVariable::ownLayout() {
    if (layout != nullptr && layout->holders == 1) return layout;
    tMemberLayout *own = tMemberLayout::make(&owner->objectBlocks);
    own->variables.reserve(FIRST_SLOTS);
    if (layout != nullptr) {
        own->variables = layout->variables;
        own->functions = layout->functions;
        if (own->variables.size() > tMemberLayout::INDEXED_VARIABLES) own->indexVariables();
    }
    // Shared function slots belong to the layout let go of here.
    if (functionSymbols.block->capacity == 0 && !functionSymbols.empty())
        reserveSlots(functionSymbols, static_cast<uint32_t>(functionSymbols.size()));
    tMemberLayout::release(layout);
    layout = tMemberLayout::hold(own);
    return own;
}

tSymbolValue *CScriptVariable::addVariableSymbol(const std::string &name, int idxAstNode,
                                                 const tStackElement *initialValue) {
    if (variablePosition(name) >= 0) {
        writeObjectError(engine(), idxAstNode, "symbol already exists!");
        return nullptr;
    }
    ownLayout()->addVariable(name, idxAstNode);
    tSymbolValue *slot = appendSlot(variableSymbols);
    slot->element = initialValue ? *initialValue : STACK_ELEMENT_UNDEFINED;
    return slot;
}

tFunctionSlot *CScriptVariable::addFunctionSymbol(const std::string &name, int idxAstNode,
                                                  CScriptFunctionObject *function, bool allowDuplicates) {
    if (!allowDuplicates && layout != nullptr && findName(layout->functions, name) >= 0) {
        writeObjectError(engine(), idxAstNode, "symbol already exists!");
        return nullptr;
    }
    ownLayout()->functions.push_back({name, idxAstNode});
    tFunctionSlot *slot = appendSlot(functionSymbols);
    *slot = {functionElement(function), nullptr};
    return slot;
}

const std::string CScriptVariable::UNNAMED;

tFunctionBlock tFunctionBlock::NONE = {0, 0};

tSymbolValue *CScriptVariable::appendValue(const tStackElement &value) {
    // Values with and without names: every value of a named table has one.
    if (layout != nullptr) ownLayout()->variables.push_back({UNNAMED, -1});
    tSymbolValue *slot = appendSlot(variableSymbols);
    slot->element = value;
    return slot;
}

void CScriptVariable::reserveValues(uint32_t count) {
    if (count > variableSymbols.capacity && count > variableSymbols.count) reserveSlots(variableSymbols, count);
}

int CScriptVariable::variablePosition(const std::string &name) const {
    return layout != nullptr ? layout->variablePosition(name) : -1;
}

void CScriptVariable::removeVariableSymbol(int position) {
    if (position < 0 || position >= static_cast<int>(variableSymbols.count)) return;
    releaseElement(&variableSymbols.slots[position].element);
    ownLayout()->removeVariable(static_cast<size_t>(position));
    tSymbolValue *slots = variableSymbols.slots;
    for (uint32_t i = static_cast<uint32_t>(position) + 1; i < variableSymbols.count; i++) slots[i - 1] = slots[i];
    variableSymbols.count--;
}

tSymbolValue *CScriptVariable::getVariableSymbol(const std::string &name) {
    int position = variablePosition(name);
    return position >= 0 ? &variableSymbols[position] : nullptr;
}

tFunctionSlot *CScriptVariable::getFunctionSymbol(const std::string &name) {
    int position = layout != nullptr ? findName(layout->functions, name) : -1;
    if (position < 0) return nullptr;
    nativeCallable(functionSymbols[position]);
    return &functionSymbols[position];
}

tSymbolValue *CScriptVariable::getVariableSymbolByIndex(int idx) {
    if (idx < 0 || idx >= static_cast<int>(variableSymbols.size())) {
        std::string message = "idx symbol index out of bounds (" + std::to_string(idx) + ")";
        writeObjectError(engine(), -1, message.c_str());
        return nullptr;
    }
    return &variableSymbols[idx];
}

tFunctionSlot *CScriptVariable::getFunctionSymbolByIndex(int idx) {
    if (idx < 0 || idx >= static_cast<int>(functionSymbols.size())) {
        writeObjectError(engine(), -1, "idx symbol index out of bounds");
        return nullptr;
    }
    nativeCallable(functionSymbols[idx]);
    return &functionSymbols[idx];
}

void CScriptVariable::takeNativeObject(bool own) {
    // A built-in object stands for itself; owning itself would make it
    // delete itself from its own destructor.
    if (hasNativeSide()) native->createdNativeObject = own && native->nativeObject != this ? native->nativeObject : nullptr;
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
    // The member values go in the object's own block.
    uint32_t values = 0;
    if (idxClass != IDX_CLASS_STRING && !ofClass->localVariables.empty())
        values = static_cast<uint32_t>(classLayout(ofClass)->variables.size());
    CScriptVariable *object = new (engine, values) CScriptVariable(engine, values);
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

const char *valueTypeName(const tStackElement &value) {
    const unsigned short type = value.properties;
    if (type & STK_TYPE_INTEGER) return "integer";
    if (type & STK_TYPE_FLOAT) return "float";
    if (type & STK_TYPE_BOOL) return "bool";
    if (type & STK_TYPE_STRING) return "string";
    if (type & STK_TYPE_FUNCTION) return "function";
    if (type & STK_TYPE_NULL) return "null";
    if (!(type & STK_TYPE_OBJECT) || value.varRef == nullptr) return "undefined";
    const CScriptVariable *object = static_cast<const CScriptVariable *>(value.varRef);
    if (object->scriptClass == nullptr) return "undefined";
    if (object->scriptClass->idxClass == IDX_CLASS_VECTOR) return "vector";
    if (object->scriptClass->idxClass == IDX_CLASS_STRUCT) return "struct";
    return object->scriptClass->symbol.name.c_str();
}
