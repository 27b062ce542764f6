// The binding interface: header templates through which a host makes its
// functions, classes, member functions, member variables and global variables
// visible to scripts. They run in the host, learn a native signature at
// compile time (argument count, the type name of every argument and of the
// result, the class of a member) and do their work through what the library
// exports. All registration must happen before the first compilation.
//
//   registerNativeClass<CPoint>("Point");
//   registerNativeMemberVariable(&CPoint::x, "x");
//   registerNativeMemberFunction(&CPoint::length, "length");
//   registerNativeStaticMemberFunction<CPoint>(&CPoint::add, "_add");   // CPoint *add(CPoint *, CPoint *)
//   registerNativeFunction(static_cast<int (*)(int)>(square), "square");
//   register_C_VariableInt("score", &score, typeid(int *).name());
//
// Each call has a form that takes the engine to register on as its first
// argument (registerNativeClass<CPoint>(engine, "Point")), which is what
// CVorla's register* members use, and a form without it, as above, for hosts
// written before there were several engines: it acts on the running engine
// (CEngine::current(), the default engine outside the facade's calls).
//
// Every call returns true on success; a refusal is logged as an error and
// returns false. The logged error is an entry of the current engine's error
// store, so a form that takes the engine expects that engine to be current
// (CVorla's members make it so).
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "core/binding/CNativeFunction.h"
#include "core/model/CScriptClass.h"
#include "core/model/CScriptFunctionObject.h"
#include "utils/CLog.h"
#include "utils/CStringUtils.h"
#include "utils/VorlaExport.h"

// Exported by the library (core/CScriptClassBinding.cpp).

// Registers a native class by the type names of T * and T, without native
// constructor; use register_C_SingletonClassInt<T>(engine, name).
VORLA_API bool register_C_SingletonClassInt(CEngine *engine, const std::string &name,
                                            const std::string &pointerTypeName, const std::string &typeName);
VORLA_API bool register_C_SingletonClassInt(const std::string &name, const std::string &pointerTypeName,
                                            const std::string &typeName);
// Registers a native global variable at `address`; typeName is the type name
// of the variable's pointer type: register_C_VariableInt(engine, "n", &n, typeid(int *).name()).
VORLA_API bool register_C_VariableInt(CEngine *engine, const std::string &name, void *address,
                                      const std::string &typeName);
VORLA_API bool register_C_VariableInt(const std::string &name, void *address, const std::string &typeName);
// Appends the name node of a new native member to the synthetic syntax tree
// of the class (in the class's engine), so that script classes can inherit it.
VORLA_API bool addNativeMemberNode(CScriptClass *nativeClass, bool isFunction, const std::string &name);

// Start-up: the built-in classes' constructors and destructors, their member
// functions, "print", "error" and class "JSON" (core/CBuiltinBinding.cpp).
bool registerBuiltinNatives(CEngine *engine);

// The type names of a native signature.
struct tNativeSignature {
    const char *returnTypeName;
    std::vector<const char *> argTypeNames;

    template <typename R, typename... A>
    static tNativeSignature of() {
        return {typeid(R).name(), {typeid(A).name()...}};
    }
};

// Checks that the result and every argument of a signature are registered and
// allowed, and fills the function's idxReturnType and args.
inline bool resolveNativeSignature(CEngine *engine, const tNativeSignature &signature, const std::string &functionName,
                                   tFunctionInfo &info) {
    info.idxReturnType = CScriptClass::getIdxClassFromIts_C_Type(engine, signature.returnTypeName);
    if (info.idxReturnType == -1) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR,
                    "Return type \"%s\" for function \"%s\" not registered",
                    demangle(signature.returnTypeName).c_str(), functionName.c_str());
        return false;
    }
    for (size_t i = 0; i < signature.argTypeNames.size(); i++) {
        const char *typeName = signature.argTypeNames[i];
        int idxType = CScriptClass::getIdxClassFromIts_C_Type(engine, typeName);
        // Demangled for the messages only: every engine registers its
        // built-in functions, and demangling them all took a tenth of the
        // runner's start-up.
        if (idxType == IDX_CLASS_FLOAT || idxType == IDX_CLASS_BOOL) {
            std::string readable = demangle(typeName);
            CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR,
                        "Argument (%i) type \"%s\" for function \"%s\" is not supported as parameter, you should use "
                        "pointer instead (i.e %s *)",
                        static_cast<int>(i), readable.c_str(), functionName.c_str(), readable.c_str());
            return false;
        }
        if (idxType == -1) {
            CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR,
                        "Argument (%i) type \"%s\" for function \"%s\" not registered", static_cast<int>(i),
                        demangle(typeName).c_str(), functionName.c_str());
            return false;
        }
        info.args.push_back({idxType, typeName});
    }
    return true;
}

// True, after a message, for a null function: a script's first call of it
// would jump to address 0.
inline bool refusedNullFunction(bool isNull, const std::string &name) {
    if (isNull)
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "cannot register function \"%s\" with a null pointer",
                    name.c_str());
    return isNull;
}

// The main function, whose local functions are the global ones.
inline CScriptFunctionObject *nativeBindingMainFunction(const CEngine *engine) {
    CScriptFunctionObject::tRegistry *functions = engine->functions;
    if (functions == nullptr || functions->empty() || (*functions)[0]->symbol.name != "__mainFunction__")
        return nullptr;
    return (*functions)[0];
}

// The class registered for T *, or null after "C class %s is not registered".
template <typename T>
CScriptClass *nativeBindingClass(CEngine *engine) {
    int idxClass = CScriptClass::getIdx_C_RegisteredClass(engine, typeid(T *).name(), true);
    return idxClass == -1 ? nullptr : CScriptClass::getScriptClass(engine, idxClass);
}

// Appends a new native function object to `owner` (the main function or a
// class) with the checked signature `info`.
inline CScriptFunctionObject *addNativeFunctionObject(CEngine *engine, tFunctionInfo &owner, const std::string &name,
                                                      tFunctionInfo &info, intptr_t nativePointer,
                                                      unsigned short properties) {
    CScriptFunctionObject *function = CScriptFunctionObject::newScriptFunctionObject(engine);
    function->symbol.name = name;
    function->symbol.nativePointer = nativePointer;
    function->symbol.properties = properties;
    function->symbol.idxSymbol = static_cast<int>(owner.localFunctions.size());
    function->args = std::move(info.args);
    function->idxReturnType = info.idxReturnType;
    owner.localFunctions.push_back(function->idxScriptFunctionObject);
    return function;
}

// Registers T as a native class that scripts can use but not create.
template <typename T>
bool register_C_SingletonClassInt(CEngine *engine, const std::string &name) {
    return register_C_SingletonClassInt(engine, name, typeid(T *).name(), typeid(T).name());
}

// Registers T as a native class that scripts create with `new` (the T that
// `make` returns, as a word) and whose objects they delete.
template <typename T>
bool registerNativeClassMadeBy(CEngine *engine, const std::string &name, const tNativeConstructor &make) {
    if (!register_C_SingletonClassInt<T>(engine, name)) return false;
    CScriptClass *nativeClass = CScriptClass::getScriptClassByName(engine, name, true);
    if (nativeClass == nullptr)
        return false;
    nativeClass->nativeConstructor = new tNativeConstructor(make);
    nativeClass->nativeDestructor =
        new tNativeDestructor([](intptr_t object) { delete reinterpret_cast<T *>(object); });
    return true;
}

// Registers T as a native class whose objects scripts create with `new` (a
// default constructed T) and delete.
template <typename T>
bool registerNativeClass(CEngine *engine, const std::string &name) {
    static_assert(std::is_default_constructible_v<T>,
                  "registerNativeClass needs a default constructor; use register_C_SingletonClassInt");
    return registerNativeClassMadeBy<T>(engine, name, []() { return reinterpret_cast<intptr_t>(new T()); });
}

// Declares that native class Derived derives from native class Base, so that
// a Derived object is accepted where a Base * is expected.
template <typename Derived, typename Base>
bool registerNativeBaseClass(CEngine *engine) {
    static_assert(std::is_base_of_v<Base, Derived>,
                  "registerNativeBaseClass<Derived, Base>: Base is no base of Derived");
    int idxBase = CScriptClass::getIdxClassFromIts_C_Type(engine, typeid(Base *).name());
    if (idxBase == -1) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "base class %s not registered",
                    demangle(typeid(Base *).name()).c_str());
        return false;
    }
    int idxDerived = CScriptClass::getIdxClassFromIts_C_Type(engine, typeid(Derived *).name());
    if (idxDerived == -1) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "class %s not registered",
                    demangle(typeid(Derived *).name()).c_str());
        return false;
    }
    // Type names are unique in the registry, so this also catches a repeated declaration.
    if (CScriptClass::isIdxClassInstanceOf(engine, idxDerived, idxBase)) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR,
                    "C++ class \"%s\" is already registered as base of \"%s\" ",
                    demangle(typeid(Derived).name()).c_str(),
                    demangle(typeid(Base).name()).c_str());
        return false;
    }
    CScriptClass::getScriptClass(engine, idxDerived)->baseClasses.push_back(idxBase);
    (*CScriptClass::getMapTypeConversion(engine))[idxDerived][idxBase] = [](intptr_t object) {
        return reinterpret_cast<intptr_t>(static_cast<Base *>(reinterpret_cast<Derived *>(object)));
    };
    return true;
}

// Registers a global native function; pick one of several overloads with a
// static_cast to its function-pointer type.
template <typename R, typename... A>
bool registerNativeFunction(CEngine *engine, R (*function)(A...), const std::string &name) {
    if (refusedNullFunction(function == nullptr, name) ||
        !CScriptFunctionObject::checkCanRegister_C_Function(engine, name.c_str()))
        return false;
    CScriptFunctionObject *mainFunction = nativeBindingMainFunction(engine);
    if (mainFunction == nullptr) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "main function is not created");
        return false;
    }
    tFunctionInfo info;
    if (!resolveNativeSignature(engine, tNativeSignature::of<R, A...>(), name, info)) return false;
    CNativeCallable *callable = engine->natives->newNativeFunction(function);
    if (callable == nullptr)
        return false;
    addNativeFunctionObject(engine, *mainFunction, name, info, reinterpret_cast<intptr_t>(callable),
                            SYMBOL_PROPERTY_NATIVE | SYMBOL_PROPERTY_STATIC);
    return true;
}

// Registers a member function of native class C, where C is the class of the
// member pointer; name C explicitly for a member inherited from a C++ base:
// registerNativeMemberFunction<CFont>(engine, &CFont::draw, "draw").
template <typename C, typename M>
bool registerNativeMemberFunctionOf(CEngine *engine, M method, const tNativeSignature &signature,
                                    const std::string &name) {
    if (refusedNullFunction(method == nullptr, name) ||
        !CScriptFunctionObject::checkCanRegister_C_Function(engine, name.c_str()))
        return false;
    CScriptClass *nativeClass = nativeBindingClass<C>(engine);
    if (nativeClass == nullptr)
        return false;
    tFunctionInfo info;
    if (!resolveNativeSignature(engine, signature, name, info)) return false;
    CNativeProxyCreator *creator = engine->natives->newProxyCreator<C>(method);
    if (creator == nullptr || !addNativeMemberNode(nativeClass, true, name))
        return false;
    CScriptFunctionObject *function = addNativeFunctionObject(
        engine, *nativeClass, name, info, reinterpret_cast<intptr_t>(creator), SYMBOL_PROPERTY_NATIVE);
    if (name == CScriptClass::getMetamethod(METAMETHOD_SET))
        nativeClass->metamethodFunctions[METAMETHOD_SET].push_back(function->idxScriptFunctionObject);
    return true;
}

template <typename C = void, typename B, typename R, typename... A>
bool registerNativeMemberFunction(CEngine *engine, R (B::*method)(A...), const std::string &name) {
    return registerNativeMemberFunctionOf<std::conditional_t<std::is_void_v<C>, B, C>>(
        engine, method, tNativeSignature::of<R, A...>(), name);
}

template <typename C = void, typename B, typename R, typename... A>
bool registerNativeMemberFunction(CEngine *engine, R (B::*method)(A...) const, const std::string &name) {
    return registerNativeMemberFunctionOf<std::conditional_t<std::is_void_v<C>, B, C>>(
        engine, method, tNativeSignature::of<R, A...>(), name);
}

// Files a static member function named after an operator under that
// operator, when its result type is the one the operator needs. Other names
// are no metamethods and pass.
template <typename C, typename R>
bool addNativeStaticMetamethod(CScriptClass *nativeClass, const std::string &name, int idxFunction) {
    for (int op = 0; op < MAX_METAMETHOD_OPERATORS; op++) {
        if (name != CScriptClass::getMetamethod(static_cast<METAMETHOD_OPERATOR>(op)))
            continue;
        if (op == METAMETHOD_SET) {
            CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR,
                        "error! cannot register metamethod set on static function. Must be member function!");
            return false;
        }
        if (op <= METAMETHOD_GTE && !std::is_same_v<R, bool>) {
            CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR,
                        "error registering metamethod %s::%s. Expected return bool but it was %s",
                        demangle(typeid(C).name()).c_str(), name.c_str(), demangle(typeid(R).name()).c_str());
            return false;
        }
        if (op > METAMETHOD_GTE && !std::is_same_v<R, C *>) {
            CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR,
                        "error registering metamethod %s::%s. Expected return %s but it was %s",
                        demangle(typeid(C).name()).c_str(), name.c_str(), demangle(typeid(C *).name()).c_str(),
                        demangle(typeid(R).name()).c_str());
            return false;
        }
        nativeClass->metamethodFunctions[op].push_back(idxFunction);
        return true;
    }
    return true;
}

// Registers a static member function of native class C; the way to give a
// native class its operators ("_add" returning C *, "_equ" returning bool...).
template <typename C, typename R, typename... A>
bool registerNativeStaticMemberFunction(CEngine *engine, R (*function)(A...), const std::string &name) {
    // The class's name is demangled for the message only (each engine
    // registers the built-in classes' static functions).
    if (refusedNullFunction(function == nullptr, name) ||
        (!CScriptFunctionObject::mayRegister_C_Function(engine) &&
         !CScriptFunctionObject::checkCanRegister_C_Function(engine,
                                                              (demangle(typeid(C).name()) + "::" + name).c_str())))
        return false;
    CScriptClass *nativeClass = nativeBindingClass<C>(engine);
    if (nativeClass == nullptr)
        return false;
    tFunctionInfo info;
    if (!resolveNativeSignature(engine, tNativeSignature::of<R, A...>(), name, info)) return false;
    CNativeCallable *callable = engine->natives->newNativeFunction(function);
    if (callable == nullptr || !addNativeMemberNode(nativeClass, true, name))
        return false;
    CScriptFunctionObject *staticFunction =
        addNativeFunctionObject(engine, *nativeClass, name, info, reinterpret_cast<intptr_t>(callable),
                                SYMBOL_PROPERTY_NATIVE | SYMBOL_PROPERTY_STATIC);
    staticFunction->symbol.idxScriptClass = nativeClass->idxClass;
    return addNativeStaticMetamethod<C, R>(nativeClass, name, staticFunction->idxScriptFunctionObject);
}

// Registers a read-only value of native class C that scripts read as
// Name.name (Math.PI): an integer, float, bool or text (anything a
// std::string is made of), fixed when the scripts are compiled.
template <typename C, typename V>
bool registerNativeStaticValue(CEngine *engine, const std::string &name, const V &value) {
    CScriptClass *nativeClass = nativeBindingClass<C>(engine);
    if (nativeClass == nullptr)
        return false;
    if (nativeClass->findStaticValue(name) != nullptr) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "static value \"%s::%s\" already exists",
                    nativeClass->symbol.name.c_str(), name.c_str());
        return false;
    }
    tStaticValue entry{name, STK_TYPE_STRING, 0, std::string()};
    if constexpr (std::is_same_v<V, bool>) {
        entry.type = STK_TYPE_BOOL;
        entry.value = boolPayload(value);
    } else if constexpr (std::is_integral_v<V>) {
        entry.type = STK_TYPE_INTEGER;
        entry.value = intPayload(static_cast<int32_t>(value));
    } else if constexpr (std::is_floating_point_v<V>) {
        entry.type = STK_TYPE_FLOAT;
        entry.value = floatPayload(static_cast<float>(value));
    } else {
        static_assert(std::is_convertible_v<const V &, std::string>,
                      "a static value is an integer, float, bool or text");
        entry.text = value;
    }
    nativeClass->staticValues.push_back(std::move(entry));
    return true;
}

// The byte offset of a data member. Under the common C++ ABIs a pointer to a
// data member is represented by exactly that offset; reading it avoids forming
// a member access on an object that does not exist.
template <typename C, typename V>
intptr_t nativeMemberOffset(V C::*member) {
    static_assert(sizeof member == sizeof(std::ptrdiff_t), "unexpected representation of a pointer to data member");
    std::ptrdiff_t offset;
    std::memcpy(&offset, &member, sizeof offset);
    return static_cast<intptr_t>(offset);
}

// Registers a member variable of native class C; scripts read and write the
// native object's field.
template <typename C, typename V>
bool registerNativeMemberVariable(CEngine *engine, V C::*member, const std::string &name) {
    CScriptClass *nativeClass = nativeBindingClass<C>(engine);
    if (nativeClass == nullptr)
        return false;
    const char *typeName = typeid(V *).name();
    if (CScriptClass::getIdxClassFromIts_C_Type(engine, typeName) == -1) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "%s::%s has not valid type (%s)",
                    nativeClass->symbol.name.c_str(), name.c_str(), demangle(typeid(V).name()).c_str());
        return false;
    }
    if (!addNativeMemberNode(nativeClass, false, name))
        return false;
    tSymbolInfo symbol;
    symbol.nativePointer = nativeMemberOffset(member);
    symbol.idxScriptClass = nativeClass->idxClass;
    symbol.nativeTypeName = typeName;
    symbol.name = name;
    symbol.properties = SYMBOL_PROPERTY_NATIVE;
    symbol.idxSymbol = static_cast<int>(nativeClass->localVariables.size());
    nativeClass->localVariables.push_back(symbol);
    return true;
}

// The forms without an engine: the bridge for existing hosts, acting on the
// running engine (see the top of this file). A registration before anything
// else starts the default engine; null only when it cannot start (logged).
// Each registration is a host call of its own, so this clears the engine's
// error store.
VORLA_API CEngine *registrationEngine();

template <typename T>
bool register_C_SingletonClassInt(const std::string &name) {
    CEngine *engine = registrationEngine();
    return engine != nullptr && register_C_SingletonClassInt<T>(engine, name);
}

template <typename T>
bool registerNativeClass(const std::string &name) {
    CEngine *engine = registrationEngine();
    return engine != nullptr && registerNativeClass<T>(engine, name);
}

template <typename Derived, typename Base>
bool registerNativeBaseClass() {
    CEngine *engine = registrationEngine();
    return engine != nullptr && registerNativeBaseClass<Derived, Base>(engine);
}

template <typename R, typename... A>
bool registerNativeFunction(R (*function)(A...), const std::string &name) {
    CEngine *engine = registrationEngine();
    return engine != nullptr && registerNativeFunction(engine, function, name);
}

template <typename C = void, typename M>
bool registerNativeMemberFunction(M method, const std::string &name) {
    CEngine *engine = registrationEngine();
    return engine != nullptr && registerNativeMemberFunction<C>(engine, method, name);
}

template <typename C, typename R, typename... A>
bool registerNativeStaticMemberFunction(R (*function)(A...), const std::string &name) {
    CEngine *engine = registrationEngine();
    return engine != nullptr && registerNativeStaticMemberFunction<C>(engine, function, name);
}

template <typename C, typename V>
bool registerNativeMemberVariable(V C::*member, const std::string &name) {
    CEngine *engine = registrationEngine();
    return engine != nullptr && registerNativeMemberVariable(engine, member, name);
}
