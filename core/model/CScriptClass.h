// The class registry: one CScriptClass per type that scripts and the native
// binding know, indexed by class index. The registry holds, in this order, the
// built-in value types, the main class, the built-in object classes and
// "JSON", then every class the host registers, then every script class.
// Scripts, the compiler and the virtual machine name classes by index; the
// binding finds them by the type name of the native pointer type.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/CEngine.h"
#include "core/model/CScriptFunctionObject.h"
#include "core/var/tMemberLayout.h"
#include "utils/VorlaExport.h"

class CASTNode;
class CScope;
class CScriptClass;

// The records of a class registry in index order, with a hash index of their
// script names and of their native type names, kept in step by the only
// changes a registry sees: records added at the end, taken from the end, or
// all dropped. Several records share a native type name ("__ScriptVar__");
// both lookups give the first record of the name, as a scan from the start
// would.
class VORLA_API CClassRegistry {
public:
    typedef std::vector<CScriptClass *>::const_iterator tIterator;

    size_t size() const { return records.size(); }
    bool empty() const { return records.empty(); }
    CScriptClass *operator[](size_t index) const { return records[index]; }
    CScriptClass *back() const { return records.back(); }
    tIterator begin() const { return records.begin(); }
    tIterator end() const { return records.end(); }

    // The record's names must be set, and stay as they are while it is here.
    void push_back(CScriptClass *record);
    void pop_back();
    void clear();

    // The index of the first record so named, or -1.
    int findByName(const std::string &name) const;
    int findByNativeType(const std::string &typeName) const;

private:
    std::vector<CScriptClass *> records;
    std::unordered_map<std::string, int> byName;
    std::unordered_map<std::string, int> byNativeType;
    // The built-in class whose name a script's class took, by that name: it
    // has the name back when the script's class goes.
    std::unordered_map<std::string, int> shadowedBuiltins;
};

// Built-in classes, in registry order.
enum : int {
    IDX_CLASS_VOID = 0,
    IDX_CLASS_INT_PTR,
    IDX_CLASS_FLOAT_PTR,
    IDX_CLASS_CONST_CHAR_PTR,
    IDX_CLASS_STRING_PTR,
    IDX_CLASS_BOOL_PTR,
    IDX_CLASS_INT,
    IDX_CLASS_UNSIGNED_INT,
    IDX_CLASS_INTPTR_T,
    IDX_CLASS_FLOAT,
    IDX_CLASS_BOOL,
    IDX_CLASS_MAIN,
    IDX_CLASS_STACK_ELEMENT,
    IDX_CLASS_SCRIPT_VAR,
    IDX_CLASS_STRING,
    IDX_CLASS_VECTOR,
    IDX_CLASS_FUNCTOR,
    IDX_CLASS_STRUCT,
    // The first index the class ordering rule looks at; "JSON" sits here.
    MAX_BUILTIN_CLASSES,
    IDX_CLASS_JSON = MAX_BUILTIN_CLASSES
};

// Operators a class may overload, by the name of a member function.
// There is no subtraction: scripts subtract by adding a negation.
enum METAMETHOD_OPERATOR : int {
    METAMETHOD_EQU = 0,
    METAMETHOD_NOT_EQU,
    METAMETHOD_LT,
    METAMETHOD_LTE,
    METAMETHOD_NOT,
    METAMETHOD_GT,
    METAMETHOD_GTE,
    METAMETHOD_NEG,
    METAMETHOD_ADD,
    METAMETHOD_DIV,
    METAMETHOD_MUL,
    METAMETHOD_MOD,
    METAMETHOD_AND,
    METAMETHOD_OR,
    METAMETHOD_XOR,
    METAMETHOD_SHL,
    METAMETHOD_SHR,
    METAMETHOD_SET,
    MAX_METAMETHOD_OPERATORS
};

// Native object pointer of a derived class -> pointer to its base.
typedef intptr_t (*tTypeConversion)(intptr_t nativeObject);
// [source class index][destination class index] -> conversion.
typedef std::map<int, std::map<int, tTypeConversion>> tMapTypeConversion;

// Makes a new default-constructed native object / deletes one.
typedef std::function<intptr_t()> tNativeConstructor;
typedef std::function<void(intptr_t)> tNativeDestructor;

// A read-only value of a host class that scripts read as Class.NAME
// (Math.PI): an integer, float, bool or text, in the form of a literal.
struct tStaticValue {
    std::string name;
    unsigned short type;  // STK_TYPE_INTEGER, _FLOAT, _BOOL or _STRING
    intptr_t value;       // the payload of a number or bool
    std::string text;     // the characters of a text
};

// The class record begins with the member table (tFunctionInfo): member
// variables in localVariables and member functions in localFunctions, the
// inherited ones first.
class VORLA_API CScriptClass : public tFunctionInfo {
public:
    typedef CClassRegistry tRegistry;

    // Type name given to classes registered by name (script classes, main).
    static const char *const SCRIPT_VAR_TYPE_NAME;
    // The registry holds at most this many classes: the virtual machine's
    // member caches keep a class index in 16 bits (core/vm/CInstruction.h).
    static constexpr int MAX_CLASSES = 65535;

    // Position in localFunctions of the script constructor; -1 if none.
    int idxConstructor = -1;
    // Set for native classes that scripts may create with `new`. Shared by
    // every registry snapshot; deleted once when the library is destroyed.
    tNativeConstructor *nativeConstructor = nullptr;
    tNativeDestructor *nativeDestructor = nullptr;
    // Type name of the native pointer type (of the value type for classes
    // 0 to 10); "__ScriptVar__" for classes registered by name.
    std::string nativeTypeName;
    // The own index again (the copy the virtual machine and binding read).
    int idxClass = -1;
    // The engine whose registry holds the record (its copies in snapshots
    // belong to the same engine), and so every object of the class.
    CEngine *engine = nullptr;
    // Base class indexes in the order they were added.
    std::vector<int> baseClasses;
    // Per operator: function-object indexes of the members of that name.
    std::vector<int> metamethodFunctions[MAX_METAMETHOD_OPERATORS];
    // The layout of the class's objects, built with the first of them.
    tMemberLayoutRef memberLayout;
    // The host's read-only values of the class, in registration order.
    std::vector<tStaticValue> staticValues;
    // The static value so named, or null.
    const tStaticValue *findStaticValue(const std::string &name) const {
        for (const tStaticValue &value : staticValues)
            if (value.name == name) return &value;
        return nullptr;
    }

    // Registry access.
    static tRegistry *getVecScriptClassNode() { return CEngine::current()->classes; }
    static void setVecScriptClassNode(tRegistry *r) { CEngine::current()->classes = r; }
    static tMapTypeConversion *getMapTypeConversion(const CEngine *engine) { return engine->typeConversions; }

    // Lookups by native type name.
    static int getIdxClassFromIts_C_Type(CEngine *engine, const std::string &typeName);
    static int getIdxClassFromIts_C_Type(const std::string &typeName) {
        return getIdxClassFromIts_C_Type(CEngine::current(), typeName);
    }
    static int getIdx_C_RegisteredClass(CEngine *engine, const std::string &typeName, bool showErrors = true);
    static int getIdx_C_RegisteredClass(const std::string &typeName, bool showErrors = true) {
        return getIdx_C_RegisteredClass(CEngine::current(), typeName, showErrors);
    }
    static CScriptClass *getScriptClassByNativeType(CEngine *engine, const std::string &typeName,
                                                    bool showErrors = true);
    static CScriptClass *getScriptClassByNativeType(const std::string &typeName, bool showErrors = true) {
        return getScriptClassByNativeType(CEngine::current(), typeName, showErrors);
    }

    // Lookups by script name and index; the forms without an engine act on
    // the current one (core/CEngine.h).
    static CScriptClass *getScriptClassByName(CEngine *engine, const std::string &name, bool showErrors = true);
    static CScriptClass *getScriptClassByName(const std::string &name, bool showErrors = true) {
        return getScriptClassByName(CEngine::current(), name, showErrors);
    }
    static bool isClassRegistered(CEngine *engine, const std::string &name);
    static bool isClassRegistered(const std::string &name) { return isClassRegistered(CEngine::current(), name); }
    static int getIdxScriptClass(CEngine *engine, const std::string &name);
    static int getIdxScriptClass(const std::string &name) { return getIdxScriptClass(CEngine::current(), name); }
    static CScriptClass *getScriptClass(const CEngine *engine, int idx);
    static CScriptClass *getScriptClass(int idx) { return getScriptClass(CEngine::current(), idx); }

    // Member function by name only, the class's own before inherited ones.
    static int getIdxScriptFunctionObjectByClassFunctionName(CEngine *engine, const std::string &className,
                                                             const std::string &functionName, bool showErrors = true);
    static int getIdxScriptFunctionObjectByClassFunctionName(const std::string &className,
                                                             const std::string &functionName, bool showErrors = true) {
        return getIdxScriptFunctionObjectByClassFunctionName(CEngine::current(), className, functionName, showErrors);
    }
    static CScriptFunctionObject *getScriptFunctionObjectByClassFunctionName(CEngine *engine,
                                                                             const std::string &className,
                                                                             const std::string &functionName,
                                                                             bool showErrors = true);
    static CScriptFunctionObject *getScriptFunctionObjectByClassFunctionName(const std::string &className,
                                                                             const std::string &functionName,
                                                                             bool showErrors = true) {
        return getScriptFunctionObjectByClassFunctionName(CEngine::current(), className, functionName, showErrors);
    }

    static bool isIdxClassInstanceOf(CEngine *engine, int idxClass, int idxBaseClass);

    static bool isIdxClassInstanceOf(int idxClass, int idxBaseClass) {
        return isIdxClassInstanceOf(CEngine::current(), idxClass, idxBaseClass);
    }
    static const char *getMetamethod(METAMETHOD_OPERATOR op);

    // False when the registry is full, after the error "Too many classes":
    // at the declaring node's line, or in the log when there is no node.
    static bool hasRoomForClass(CEngine *engine, const CASTNode *declaringNode);
    // Registration. declaringNode may be null.
    static CScriptClass *registerClass(CEngine *engine, const std::string &name, const std::string &baseName,
                                       CASTNode *declaringNode);
    static CScriptClass *registerClass(const std::string &name, const std::string &baseName, CASTNode *declaringNode) {
        return registerClass(CEngine::current(), name, baseName, declaringNode);
    }
    static CScriptFunctionObject *registerFunctionSymbol(CEngine *engine, const std::string &className,
                                                         const std::string &functionName, int idxAstNode);
    // The pointer is valid until the next append to the class's variables.
    static tSymbolInfo *registerVariableSymbol(CEngine *engine, const std::string &className,
                                               const std::string &variableName, int idxAstNode);
    static tSymbolInfo *registerVariableSymbol(const std::string &className, const std::string &variableName,
                                               int idxAstNode) {
        return registerVariableSymbol(CEngine::current(), className, variableName, idxAstNode);
    }
    static tSymbolInfo *getRegisteredVariableSymbol(CEngine *engine, const std::string &className,
                                                    const std::string &variableName);
    static tSymbolInfo *getRegisteredVariableSymbol(const std::string &className, const std::string &variableName) {
        return getRegisteredVariableSymbol(CEngine::current(), className, variableName);
    }
    // Compiles a script member function (the compiler's part of a class):
    // its declaring node, the class's scope, and its function object.
    typedef std::function<bool(int idxFunctionNode, CScope *classScope, CScriptFunctionObject *function)>
        tMemberCompiler;
    // Fills the member tables of script class targetName from record and,
    // first, from its bases (inheritance by copying); hands each script
    // member function to `compileMember` as it is registered.
    static bool registerClassMembers(CEngine *engine, const std::string &targetName, CScriptClass *record,
                                     const tMemberCompiler &compileMember);

    // Start-up: type names, conversion map, the built-in value classes and
    // the main function (function object 0); the built-in object classes
    // follow through the binding (registerBuiltinNatives).
    static bool initBuiltinClasses(CEngine *engine);
    // Type name of each built-in class 0 to 10 and 12 ("tStackElement *").
    static const std::string &getBuiltinTypeName(CEngine *engine, int idxClass);
    // The class as messages name a type: the readable C++ type of a native
    // class ("CVectorScriptVariable*", "int"), the name of a script class.
    std::string readableTypeName() const;
    // The same for the class at an index; "unknown" outside the registry.
    static std::string readableTypeName(CEngine *engine, int idxClass);

    // Drops the script classes at the end of the current registry.
    static void removeScriptClasses(CEngine *engine);
    // Deletes every record of a registry and empties it; the native
    // constructors and destructors stay (snapshots share them).
    static void destroyClasses(tRegistry *classes);
    // Deletes the native constructors and destructors of `classes` that no
    // record of `keep` shares.
    static void destroyNativeCallables(const tRegistry &classes, const std::vector<const tRegistry *> &keep);
    // Deletes the type-name strings and the conversion map (library end).
    static void destroyTypeTables(CEngine *engine);

    // A new record (not in any registry) with every field copied; no code.
    CScriptClass *copy() const;

private:
    static bool registerMemberVariables(CEngine *engine, const std::string &targetName, CScriptClass *record);

    static bool registerMemberFunctions(CEngine *engine, const std::string &targetName, CScriptClass *record,
                                        const tMemberCompiler &compileMember);
    static bool copyNativeMemberFunction(CEngine *engine, CScriptClass *record, int idxFunctionNode,
                                         CScriptFunctionObject *function);
    static CScriptClass *registerTypedClass(CEngine *engine, const std::string &name, const std::string &baseName,
                                            CASTNode *declaringNode, const char *nativeTypeName);
};
