// Host-side helpers: binding a script function to a C++ callable, and turning
// a script vector into a list of native integers. Compiled into the host.
//
//   std::function<void ()> *init = bindScriptFunction<void ()>("init");
//   std::function<int (int)> *f = bindScriptFunction<int (int)>("player.score.add");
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

// The value cell a script function receives for a native argument.
template <typename T>
tStackElement scriptArgumentElement(T value) {
    if constexpr (std::is_same_v<T, tStackElement>) {
        return value;
    } else if constexpr (std::is_same_v<T, bool>) {
        return makeBoolElement(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return makeFloatElement(static_cast<float>(value));
    } else if constexpr (std::is_integral_v<T>) {
        return makeIntElement(static_cast<int32_t>(value));
    } else {
        static_assert(std::is_same_v<T, const char *>,
                      "a bound script function takes int, float, bool, const char * or tStackElement arguments");
        return {STK_TYPE_STRING, reinterpret_cast<intptr_t>(value), nullptr};
    }
}

// The native result of a script function's result cell: numbers convert into
// each other, a bool is 0 or 1; anything else gives 0 (false).
template <typename R>
R scriptResultToNative(const tStackElement &result) {
    static_assert(std::is_arithmetic_v<R>, "a bound script function returns void, int, float or bool");
    unsigned short type = stackElementType(result);
    float number = type == STK_TYPE_FLOAT ? stackElementFloat(result)
                   : type == STK_TYPE_INTEGER ? static_cast<float>(stackElementInt(result))
                   : type == STK_TYPE_BOOL ? (stackElementBool(result) ? 1.0f : 0.0f)
                                           : 0.0f;
    if constexpr (std::is_same_v<R, bool>)
        return number != 0.0f;
    else if constexpr (std::is_floating_point_v<R>)
        return static_cast<R>(number);
    else if (type == STK_TYPE_INTEGER)
        return static_cast<R>(stackElementInt(result));
    else
        return static_cast<R>(truncateFloatToInt(number));
}

template <typename Signature>
struct CScriptFunctionBinder;

template <typename R, typename... A>
struct CScriptFunctionBinder<R(A...)> {
    // Empty when the path or the result type does not resolve, with the
    // reason in the engine's error store.
    static std::function<R(A...)> bind(CVorla *vorla, const std::string &access) {
        // The refusal's message is an entry of the store of the engine current.
        CEngineScope scope(vorla->getEngine());
        tBoundScriptFunction bound;
        if (!vorla->bindTarget(access, &bound)) return {};
        if (CScriptClass::getIdxClassFromIts_C_Type(vorla->getEngine(), typeid(R).name()) == -1) {
            CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR,
                        "Return type \"%s\" for bind function not registered",
                        demangle(typeid(R).name()).c_str());
            return {};
        }
        return [bound](A... args) mutable -> R {
            // The engine is asked first: once it is deleted, bound.vorla is too.
            if (bound.engineAlive.expired())
                throw std::runtime_error("run-time error: the engine of \"" + bound.access + "\" is deleted");
            const tStackElement *result = bound.vorla->callBound(bound, {scriptArgumentElement<A>(args)...});
            if (result == nullptr)
                throw std::runtime_error(std::string("run-time error: ") + bound.vorla->errorMessage());
            if constexpr (std::is_void_v<R>)
                return;
            else
                return scriptResultToNative<R>(*result);
        };
    }
};

// A callable that runs the script function named by `access` ("f",
// "object.f", "object.member.f", ...) of the default engine with the object
// the path leads to as `this`; null (logged) when the path or the result type
// does not resolve. A run-time error inside the script throws
// std::runtime_error with the text "run-time error: " and the error store.
// The host deletes the callable.
template <typename Signature>
std::function<Signature> *bindScriptFunction(const std::string &access) {
    std::function<Signature> callable = CScriptFunctionBinder<Signature>::bind(CVorla::getInstance(), access);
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
