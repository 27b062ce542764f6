// Host-side helpers: binding a script function to a C++ callable, and turning
// a script vector into a list of native integers. Compiled into the host.
//
//   std::function<void ()> *init = bindScriptFunction<void ()>("init");
//   std::function<int (int)> *f = bindScriptFunction<int (int)>("player.score.add");
//   std::function<std::string (const char *, CSprite *)> *g = ...;
//   try { (*init)(); } catch (std::runtime_error &e) { fprintf(stderr, "%s\n", e.what()); }
//   delete init;
//
// A bound callable keeps the path it was bound with and follows it again
// whenever the program may have changed, so it may be kept across later
// evaluations and snapshot restores: it runs the function the path leads to
// then, and throws when the path no longer leads to one or the engine is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "CVorla.h"
#include "core/binding/CNativeFunction.h"
#include "core/model/CScriptClass.h"
#include "core/var/CVectorScriptVariable.h"
#include "core/vm/tStackElement.h"
#include "utils/CLog.h"
#include "utils/CStringUtils.h"

// The native types a bound script function takes and gives: a value type
// (int and the other integers, float, bool), a text (const char *,
// std::string) or a pointer to a class the host registered.
template <typename T>
constexpr bool isBoundText = std::is_same_v<T, std::string> || std::is_same_v<T, const char *>;
template <typename T>
constexpr bool isBoundObjectPointer = std::is_pointer_v<T> && std::is_class_v<std::remove_pointer_t<T>>;

// The registry class a bound native type converts through (-1, after a
// message naming `what`, for a class pointer whose class is not registered).
template <typename T>
int boundTypeClass(CEngine *engine, const char *what, int position) {
    if constexpr (isBoundText<T>) {
        return IDX_CLASS_CONST_CHAR_PTR;
    } else if constexpr (std::is_same_v<T, tStackElement>) {
        return IDX_CLASS_STACK_ELEMENT;
    } else {
        int idxClass = CScriptClass::getIdxClassFromIts_C_Type(engine, typeid(T).name());
        if (idxClass == -1) {
            if (position < 0)
                CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "%s type \"%s\" for bind function not registered", what,
                            demangle(typeid(T).name()).c_str());
            else
                CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "%s (%i) type \"%s\" for bind function not registered",
                            what, position, demangle(typeid(T).name()).c_str());
        }
        return idxClass;
    }
}

// The value cell a script function receives for a native argument; a text
// lends its characters for the call, a host object is wrapped in a script
// object that does not own it.
template <typename T>
tStackElement scriptArgumentElement(CVorla *vorla, int idxClass, const T &value) {
    if constexpr (std::is_same_v<T, tStackElement>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        return makeBoolElement(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return makeFloatElement(static_cast<float>(value));
    } else if constexpr (std::is_integral_v<T>) {
        return makeIntElement(static_cast<int32_t>(value));
    } else if constexpr (std::is_same_v<T, std::string>) {
        return {STK_TYPE_STRING, reinterpret_cast<intptr_t>(value.c_str()), nullptr};
    } else if constexpr (std::is_same_v<T, const char *>) {
        return value != nullptr ? tStackElement{STK_TYPE_STRING, reinterpret_cast<intptr_t>(value), nullptr}
                                : tStackElement{STK_TYPE_NULL, 0, nullptr};
    } else {
        static_assert(isBoundObjectPointer<T>, "a bound script function takes int, float, bool, const char *, "
                                               "std::string or pointers to registered classes");
        return vorla->hostObjectArgument(idxClass, const_cast<std::remove_const_t<std::remove_pointer_t<T>> *>(value));
    }
}

// The native result of a script function's result cell: an integer or
// float converts to the other as C++ does (a float truncates toward zero),
// a text is copied, a host object gives its pointer; any other kind throws
// the run-time error.
template <typename R>
R scriptResultToNative(CVorla *vorla, int idxClass, const std::string &access, const tStackElement &result) {
    static_assert(std::is_arithmetic_v<R> || std::is_same_v<R, std::string> || isBoundObjectPointer<R>,
                  "a bound script function returns void, int, float, bool, std::string or a pointer to a "
                  "registered class");
    intptr_t word = 0;
    std::string why;
    if (!vorla->resultToNative(result, idxClass, &word, why))
        throw std::runtime_error("run-time error: the result of \"" + access + "\": " + why);
    if constexpr (std::is_same_v<R, std::string>)
        return std::string(reinterpret_cast<const char *>(word));
    else if constexpr (std::is_floating_point_v<R>)
        return static_cast<R>(wordToNative<float>(word));
    else
        return wordToNative<R>(word);
}

template <typename Signature>
struct CScriptFunctionBinder;

template <typename R, typename... A>
struct CScriptFunctionBinder<R(A...)> {
    // Empty when the path does not resolve, no function of its name takes
    // sizeof...(A) arguments, or a type of the signature is not registered,
    // with the reason in the engine's error store.
    static std::function<R(A...)> bind(CVorla *vorla, const std::string &access) {
        // The refusal's message is an entry of the store of the engine current.
        CEngineScope scope(vorla->getEngine());
        CEngine *engine = vorla->getEngine();
        tBoundScriptFunction bound;
        bound.argumentCount = static_cast<int>(sizeof...(A));
        if (!vorla->bindTarget(access, &bound)) return {};
        int idxResult = IDX_CLASS_VOID;
        if constexpr (!std::is_void_v<R>) idxResult = boundTypeClass<std::decay_t<R>>(engine, "Return", -1);
        int position = 0;
        const std::vector<int> idxArguments = {boundTypeClass<std::decay_t<A>>(engine, "Argument", position++)...};
        (void)position;  // (read only when the signature has arguments)
        if (idxResult == -1) return {};
        for (int idxArgument : idxArguments)
            if (idxArgument == -1) return {};
        return [bound, idxResult, idxArguments](A... args) mutable -> R {
            // The engine is asked first: once it is deleted, bound.vorla is too.
            if (bound.engineAlive.expired())
                throw std::runtime_error("run-time error: the engine of \"" + bound.access + "\" is deleted");
            CVorla *target = bound.vorla;
            // (A braced list runs its parts in order.)
            size_t next = 0;
            const std::vector<tStackElement> cells = {
                scriptArgumentElement<std::decay_t<A>>(target, idxArguments[next++], args)...};
            const tStackElement *result = target->callBound(bound, cells);
            if (result == nullptr)
                throw std::runtime_error(std::string("run-time error: ") + target->errorMessage());
            if constexpr (std::is_void_v<R>)
                return;
            else
                return scriptResultToNative<std::decay_t<R>>(target, idxResult, bound.access, *result);
        };
    }
};

// A callable that runs the script function named by `access` ("f",
// "object.f", "object.member.f", ...) of the default engine with the object
// the path leads to as `this`; null (logged) when there is no default
// engine, the path does not resolve, no function of that name takes the
// signature's argument count, or a type of the signature is not
// registered. A run-time error inside the script, or a result of another
// type than the signature's, throws std::runtime_error with the text
// "run-time error: " and the reason. The host deletes the callable.
template <typename Signature>
std::function<Signature> *bindScriptFunction(const std::string &access) {
    CVorla *vorla = CVorla::peekInstance();
    if (vorla == nullptr) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "No engine to bind \"%s\" on", access.c_str());
        return nullptr;
    }
    std::function<Signature> callable = CScriptFunctionBinder<Signature>::bind(vorla, access);
    return callable ? new std::function<Signature>(std::move(callable)) : nullptr;
}

// The integers of a script vector: integers as they are, floats truncated
// toward zero, undefined, null and objects as 0. A bool, text or function
// element stops the conversion with "type not implemented to cast. Sorry."
// and what was converted so far is returned. Null gives an empty list.
inline std::vector<int> vectorToIntList(CVectorScriptVariable *vector) {
    std::vector<int> list;
    if (vector == nullptr)
        return list;
    for (const tStackElement &element : vector->elements) {
        unsigned short type = stackElementType(element);
        if (type == STK_TYPE_INTEGER) {
            list.push_back(stackElementInt(element));
        } else if ((type & (STK_TYPE_BOOL | STK_TYPE_STRING | STK_TYPE_FUNCTION)) != 0) {
            CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "type not implemented to cast. Sorry.");
            break;
        } else {
            list.push_back(type == STK_TYPE_FLOAT ? truncateFloatToInt(stackElementFloat(element)) : 0);
        }
    }
    return list;
}
