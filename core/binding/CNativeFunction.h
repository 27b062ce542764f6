// The native call bridge: every host function becomes a uniform callable that
// takes up to MAX_NATIVE_ARGS pointer-wide words and returns one word, so the
// virtual machine calls any host signature through one virtual call.
//
// Words carry what the argument conversion made of a script value: integers,
// pointers, the bits of a float in the low 32 bits, or a truth value 0/1.
// A result word comes back in the kind its return class names: the float's
// bits for "float", 0 or 1 for "bool", the word itself otherwise, 0 for void.
//
// The callables are made here, in header templates compiled into whoever
// registers (the host or the library), and handed to the one CNativeFunction
// instance, which owns them until the library is destroyed. Native member
// functions get a proxy creator instead: it binds the member function to one
// native object when a script object is built, and the script object gives
// that bound callable back through `destroy` when it goes.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/vm/tStackElement.h"
#include "utils/CLog.h"
#include "utils/VorlaExport.h"

// A call passes at most this many arguments; the message for more is
// "Max argyments reached!".
constexpr int MAX_NATIVE_ARGS = 6;

// A float truncated toward zero as an int; beyond the int range it
// saturates and NaN gives 0, where a plain cast would be undefined.
inline int32_t truncateFloatToInt(float f) {
    if (std::isnan(f))
        return 0;
    if (f >= 2147483648.0f)
        return INT32_MAX;
    if (f <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(f);
}

// Turning words into native arguments and native results into words.
template <typename T>
T wordToNative(intptr_t word) {
    static_assert(std::is_pointer_v<T> || std::is_arithmetic_v<T>,
                  "a native function can only take integers, float, bool or pointers");
    if constexpr (std::is_same_v<T, float>) {
        uint32_t bits = static_cast<uint32_t>(word);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    } else if constexpr (std::is_same_v<T, bool>) {
        return word != 0;
    } else if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<T>(word);
    } else {
        return static_cast<T>(word);
    }
}

template <typename T>
intptr_t nativeToWord(T value) {
    static_assert(std::is_pointer_v<T> || std::is_arithmetic_v<T>,
                  "a native function can only return void, integers, float, bool or pointers");
    if constexpr (std::is_same_v<T, float>) {
        return floatPayload(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return boolPayload(value);
    } else if constexpr (std::is_pointer_v<T>) {
        // const char * results and the like: the bridge never writes through them.
        return reinterpret_cast<intptr_t>(const_cast<std::remove_const_t<std::remove_pointer_t<T>> *>(value));
    } else {
        return static_cast<intptr_t>(value);
    }
}

// Calls f (a function, or a member function with its object in `bound`) with
// the words converted to A..., and gives the result as a word.
template <typename R, typename... A, typename F, typename... Bound, size_t... I>
intptr_t callWithWords(const intptr_t *words, std::index_sequence<I...>, F f, Bound... bound) {
    (void)words;  // unused when there are no arguments
    if constexpr (std::is_void_v<R>) {
        std::invoke(f, bound..., wordToNative<A>(words[I])...);
        return 0;
    } else {
        return nativeToWord<R>(std::invoke(f, bound..., wordToNative<A>(words[I])...));
    }
}

// A uniform callable. `words` holds at least as many words as the function
// takes (it may be null when it takes none).
class CNativeCallable {
public:
    virtual ~CNativeCallable() = default;
    virtual intptr_t call(const intptr_t *words) = 0;
};

template <typename R, typename... A>
class CNativeFunctionCallable final : public CNativeCallable {
public:
    explicit CNativeFunctionCallable(R (*target)(A...)) : function(target) {}
    intptr_t call(const intptr_t *words) override {
        return callWithWords<R, A...>(words, std::index_sequence_for<A...>{}, function);
    }

private:
    R (*function)(A...);
};

// A member function of B bound to one native object. M is the
// member-function pointer type (const or not).
template <typename B, typename M, typename R, typename... A>
class CNativeMemberCallable final : public CNativeCallable {
public:
    CNativeMemberCallable(B *boundObject, M boundMethod) : object(boundObject), method(boundMethod) {}
    intptr_t call(const intptr_t *words) override {
        return callWithWords<R, A...>(words, std::index_sequence_for<A...>{}, method, object);
    }

private:
    B *object;
    M method;
};

// Makes the bound callables of one native member function.
class CNativeProxyCreator {
public:
    virtual ~CNativeProxyCreator() = default;
    // A new callable running the member function on `nativeObject`; the
    // caller owns it and returns it through `destroy`.
    virtual CNativeCallable *create(void *nativeObject) = 0;
    // Deletes a callable made by `create`; null does nothing.
    void destroy(CNativeCallable *bound) { delete bound; }
};

// The native objects are of class C; the member function is declared in C
// or in its C++ base B, and runs on the B part of the object.
template <typename C, typename B, typename M, typename R, typename... A>
class CNativeMemberProxyCreator final : public CNativeProxyCreator {
public:
    explicit CNativeMemberProxyCreator(M memberFunction) : method(memberFunction) {}
    CNativeCallable *create(void *nativeObject) override {
        B *object = static_cast<C *>(nativeObject);
        return new CNativeMemberCallable<B, M, R, A...>(object, method);
    }

private:
    M method;
};

struct tNativeCallable {
    int32_t nArgs;
    CNativeCallable *callable;  // null when the function had too many arguments
};

// The owner of every callable and proxy creator of one engine.
class CNativeFunction {
public:
    CNativeFunction() = default;
    // Deletes every callable and proxy creator; run at the engine's end, after
    // the registries.
    ~CNativeFunction();
    CNativeFunction(const CNativeFunction &) = delete;
    CNativeFunction &operator=(const CNativeFunction &) = delete;

    // The table of the current engine (core/CEngine.h), null when there is none.
    VORLA_API static CNativeFunction *getInstance();

    // A uniform callable for a global or static function, or null (after
    // "Max argyments reached!") when it takes more than MAX_NATIVE_ARGS.
    template <typename R, typename... A>
    CNativeCallable *newNativeFunction(R (*function)(A...)) {
        std::vector<tNativeCallable> &list = std::is_void_v<R> ? functionsWithoutResult : functionsWithResult;
        CNativeCallable *callable = nullptr;
        if constexpr (sizeof...(A) <= MAX_NATIVE_ARGS)
            callable = new CNativeFunctionCallable<R, A...>(function);
        else
            logTooManyArguments();
        list.push_back({static_cast<int32_t>(sizeof...(A)), callable});
        return callable;
    }

    // The proxy creator of a member function (of C or of its C++ base B) for
    // native objects of class C, or null (after "Max argyments reached!")
    // when it takes more than MAX_NATIVE_ARGS.
    template <typename C, typename B, typename R, typename... A>
    CNativeProxyCreator *newProxyCreator(R (B::*method)(A...)) {
        return addProxyCreator<C, B, R (B::*)(A...), R, A...>(method);
    }
    template <typename C, typename B, typename R, typename... A>
    CNativeProxyCreator *newProxyCreator(R (B::*method)(A...) const) {
        return addProxyCreator<C, B, R (B::*)(A...) const, R, A...>(method);
    }

    const std::vector<tNativeCallable> &getFunctionsWithResult() const { return functionsWithResult; }
    const std::vector<tNativeCallable> &getFunctionsWithoutResult() const { return functionsWithoutResult; }
    const std::vector<CNativeProxyCreator *> &getProxyCreators() const { return proxyCreators; }

private:
    template <typename C, typename B, typename M, typename R, typename... A>
    CNativeProxyCreator *addProxyCreator(M method) {
        static_assert(std::is_base_of_v<B, C>, "the member function must belong to the class or to a C++ base of it");
        CNativeProxyCreator *creator = nullptr;
        if constexpr (sizeof...(A) <= MAX_NATIVE_ARGS)
            creator = new CNativeMemberProxyCreator<C, B, M, R, A...>(method);
        else
            logTooManyArguments();
        proxyCreators.push_back(creator);
        return creator;
    }

    static void logTooManyArguments() {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "Max argyments reached!");
    }

    std::vector<tNativeCallable> functionsWithResult;
    std::vector<tNativeCallable> functionsWithoutResult;
    std::vector<CNativeProxyCreator *> proxyCreators;
};
