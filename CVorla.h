// The facade of the library: the object through which a host creates an
// engine, registers its functions, classes and variables, parses, compiles
// and runs scripts, evaluates expressions and reads the error store. This is
// the one header a host program includes.
//
// The static interface works on one default engine:
//   CVorla *vorla = CVorla::getInstance();
//   if (!vorla->eval("print(\"hello\");", true, nullptr))
//       fprintf(stderr, "%s", CVorla::getErrorMsg());
//   CVorla::destroy();
//
// Any number of independent engines, each usable on its own thread:
//   CVorla *a = CVorla::newInstance();
//   a->registerFunction(square, "square");
//   std::optional<int> n = a->evalInt("square(3);");   // empty on an error
//   CVorla::deleteInstance(a);
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/CEngine.h"
#include "utils/CErrorStore.h"
#include "utils/VorlaExport.h"

class CScriptVariable;
struct tStackElement;
class CVirtualMachine;
class CScriptFunctionObject;
struct tFunctionInfo;
template <typename Signature>
struct CScriptFunctionBinder;
class CVorla;

// What a callable of bindScriptFunction holds: the path it was bound with,
// and what the path led to when the program was last seen.
struct tBoundScriptFunction {
    std::weak_ptr<const bool> engineAlive;
    CVorla *vorla = nullptr;
    std::string access;
    // The argument count the host calls with; the path's function is the
    // one of that name that takes it (-1: the first of the name).
    int argumentCount = -1;
    uint64_t programSeen = 0;
    CScriptVariable *object = nullptr;
    CScriptFunctionObject *function = nullptr;
};

class CVorla {
public:
    // The default engine, made on first use; start-up failure ends the process.
    VORLA_API static CVorla *getInstance();
    VORLA_API static void destroy();
    // The default engine, or null before start-up; never creates it.
    VORLA_API static CVorla *peekInstance();

    // A fresh engine of its own, or null when it cannot start.
    VORLA_API static CVorla *newInstance();
    VORLA_API static void deleteInstance(CVorla *vorla);

    // Deletes the main object; the next successful compile makes a new one.
    void destroyMainObject();

    // Registration on this engine: the forms of the binding templates of
    // core/binding/CScriptClassBinding.h that take the engine. Each returns
    // false when it refuses, with the reason in this engine's error store.
    template <typename R, typename... A>
    bool registerFunction(R (*function)(A...), const std::string &name);
    template <typename T>
    bool registerClass(const std::string &name);
    template <typename T>
    bool registerSingletonClass(const std::string &name);
    template <typename Derived, typename Base>
    bool registerBaseClass();
    template <typename C = void, typename M>
    bool registerMemberFunction(M method, const std::string &name);
    template <typename C, typename R, typename... A>
    bool registerStaticMemberFunction(R (*function)(A...), const std::string &name);
    template <typename C, typename V>
    bool registerMemberVariable(V C::*member, const std::string &name);
    // A read-only value scripts read as Name.name: an integer, float, bool or text.
    template <typename C, typename V>
    bool registerStaticValue(const std::string &name, const V &value);
    template <typename T>
    bool registerVariable(const std::string &name, T *variable);
    // The class File for this engine's scripts (see core/binding/CFileLibrary.h):
    // any path, or with `root` only paths inside that folder.
    bool registerFileLibrary(const char *root = nullptr);

    // The value the last top-level expression of `text` leaves; empty, with
    // the reason in the error store, on an error or a result of another type.
    VORLA_API std::optional<int> evalInt(const std::string &text);
    VORLA_API std::optional<bool> evalBool(const std::string &text);
    VORLA_API std::optional<float> evalFloat(const std::string &text);
    VORLA_API std::optional<std::string> evalString(const std::string &text);
    // The text of the value the last top-level expression of `text` leaves,
    // as `"" + value` writes it (an object's toString() runs): what an
    // interactive session shows. Empty, with the reason in the error store,
    // on an error; empty with an empty store when the text leaves no value
    // (its last statement is a declaration or a loop).
    VORLA_API std::optional<std::string> evalText(const std::string &text);
    // The text of a value of this engine (a result the host holds, the last
    // value of a run), as `"" + value` writes it; empty, with the reason in
    // the error store, when a class's toString() fails. A host function the
    // script called may ask too: toString() then runs nested in that run.
    //   std::optional<std::string> text = vorla->valueText(*result);
    VORLA_API std::optional<std::string> valueText(const tStackElement &value);
    // This engine's error store.
    VORLA_API const char *errorMessage() const;
    // The files the program was read from, as canonical paths in the order
    // they were read: each evaluated file and each file it imports. A parse
    // or compile that fails adds none (the program stays as it was); a
    // snapshot restore leaves the files of the snapshot. A host that reloads
    // a script when it changes watches these.
    VORLA_API std::vector<std::string> sourceFiles() const;
    // A callable running the script function `access` names ("f",
    // "object.f", ...) on this engine; empty when the path does not resolve.
    template <typename Signature>
    std::function<Signature> bindScriptFunction(const std::string &access);
    // Snapshots of this engine's registries (see core/CState.h).
    VORLA_API int saveState();
    VORLA_API bool setState(int index);
    VORLA_API bool deleteState(int index);
    CEngine *getEngine() const { return engine; }

    // Appends the statements of `text` to the program body; `filename` may be null.
    VORLA_API bool parse(const std::string &text, const char *filename);
    VORLA_API bool parse_file(const char *filename);
    // Compiles the whole program body into the main function and links it.
    VORLA_API bool compile();
    // Runs the main function: every top-level statement parsed so far.
    VORLA_API bool execute();
    VORLA_API bool eval(const std::string &text, bool execute = true, const char *filename = nullptr);
    VORLA_API bool eval_file(const char *filename, bool execute);
    // One entry of an interactive session, its text named `source` in
    // messages. The entry joins the program as eval's text does, but only
    // its own statements run: what earlier entries declared stays, with the
    // values it holds. An entry that does not parse or compile leaves the
    // program as it was. False after an error (in the error store); else
    // `value` is the value an expression entry leaves (kept until the next
    // run), or null for any other entry.
    VORLA_API bool evalEntry(const std::string &text, const char *source, const tStackElement **value);

    VORLA_API static int eval_int(const std::string &text);
    VORLA_API static bool eval_bool(const std::string &text);
    VORLA_API static float eval_float(const std::string &text);
    VORLA_API static std::string eval_string(const std::string &text);

    VORLA_API static const char *getErrorMsg();
    VORLA_API static void setVectorInfoParsedFiles(std::vector<tInfoParsedSource> *files);

    VORLA_API CScriptVariable *getMainObject();
    // Runs `function` with `object` as `this`: the result cell, or null with
    // the error in the error store.
    VORLA_API const tStackElement *callScriptFunction(CScriptFunctionObject *function, CScriptVariable *object,
                                                      const std::vector<tStackElement> &arguments);
    VORLA_API CVirtualMachine *getVirtualMachine();
    // Limits on every run of a script on this engine (each eval, execute or
    // call of a bound function): past `milliseconds`, or once `handler`
    // returns true, the run fails with "Execution interrupted". 0 and an
    // empty handler are none; see CVirtualMachine::setTimeLimit.
    VORLA_API void setTimeLimit(unsigned milliseconds);
    // The texts the built-in "args" gives the scripts of this engine (a
    // runner's arguments after the script); none unless set.
    VORLA_API void setScriptArguments(std::vector<std::string> arguments);
    VORLA_API void setInterruptHandler(std::function<bool()> handler);
    // Nested script calls a run may make (200,000 unless set); one more
    // fails with "Stack overflow (more than N nested calls)". False, with
    // the limit unchanged, during a run or when the system has no room.
    VORLA_API bool setMaxCallDepth(int depth);
    // The longest text a script may make, in bytes (1 GiB unless set); a
    // longer one fails with "Max string length reached (N)". False for 0.
    VORLA_API bool setMaxStringLength(size_t bytes);
    // The bytes script values (objects, vectors' storage, texts) may take on
    // this engine, 0 for no limit (the default). Past it, what would take
    // more fails with "Out of memory (limit N bytes)" at its line; the run
    // ends and releases what it held, and the next run works.
    VORLA_API void setMemoryLimit(size_t bytes);
    // Resolves "object.member.function" (or "function") to the object and the
    // function a host call would run: of the functions of that name, the one
    // that takes `argumentCount` arguments (-1: the first), refused with a
    // message when none does.
    VORLA_API bool getScriptObjectFromFunctionAccess(const std::string &access, CScriptVariable **object,
                                                     CScriptFunctionObject **function, int argumentCount = -1);
    // Resolves `access` into `bound` (false, logged, when it does not resolve).
    VORLA_API bool bindTarget(const std::string &access, tBoundScriptFunction *bound);
    // Runs what `bound` leads to now, resolving its path again when the
    // program changed since (a compilation, a snapshot restore) or when the
    // path goes through objects, which the script may replace at any time.
    // The result cell, or null with the error in the error store.
    VORLA_API const tStackElement *callBound(tBoundScriptFunction &bound, const std::vector<tStackElement> &arguments);
    // The binder's conversions (helpers/CppBindingHelper.h). A host object of
    // class idxClass as an argument: a script object that does not own it
    // (null for a null pointer).
    VORLA_API tStackElement hostObjectArgument(int idxClass, void *object);
    // A call's result as the native word of class idxClass (int, float, bool,
    // const char * or a registered class's pointer; null is a null pointer);
    // false, with why it is not, for a result of another type.
    VORLA_API bool resultToNative(const tStackElement &result, int idxClass, intptr_t *word, std::string &why);

    VORLA_API void printGeneratedCode(tFunctionInfo *info);
    VORLA_API void printGeneratedCode_Recursive(tFunctionInfo *info);
    VORLA_API void printGeneratedCodeAllClasses();

private:
    CVorla() = default;
    ~CVorla();
    bool initialize();
    // The main object, made after the first compilation; false when it cannot be.
    bool makeMainObject();
    // parse into the source registered at `idxSource` (-1: none).
    bool parseSource(const std::string &text, int idxSource);
    // See CVirtualMachine::refusedWhileRunning.
    bool refusedWhileRunning(const char *action);
    // parse, with the canonical path of the file the text was read from
    // (empty for text given by the host).
    bool parseSource(const std::string &text, const char *filename, const std::string &canonicalPath);
    bool parseAndCompile(const std::string &text, const char *filename, const std::string &canonicalPath);
    // Takes the value the last top-level expression left, or null.
    const tStackElement *evalResult(const std::string &text);
    // The result of evalResult when its type is `type`; else null, with a
    // message naming `wanted`.
    const tStackElement *typedEvalResult(const std::string &text, unsigned short type, const char *wanted);
    // Runs a registration on this engine as a host call of its own: with it
    // current, so that a refusal's message is an entry of its store, and
    // with the entries of earlier calls cleared.
    template <typename F>
    bool registerOnThis(F registerOn);

    CEngine *engine = nullptr;
    int m_mainFunctionInfo = -1;
    bool m_initialized = false;

    static CVorla *instance;
};

// The binding interface a host registers its functions, classes and variables
// with, the shares through which it keeps script objects alive, and the binder
// that turns script functions into host callables.
#include "core/binding/CScriptClassBinding.h"
#include "core/binding/CFileLibrary.h"
#include "core/var/CObjectShare.h"
#include "helpers/CppBindingHelper.h"

template <typename R, typename... A>
bool CVorla::registerFunction(R (*function)(A...), const std::string &name) {
    return registerOnThis([&] { return registerNativeFunction(engine, function, name); });
}

template <typename T>
bool CVorla::registerClass(const std::string &name) {
    return registerOnThis([&] { return registerNativeClass<T>(engine, name); });
}

template <typename T>
bool CVorla::registerSingletonClass(const std::string &name) {
    return registerOnThis([&] { return register_C_SingletonClassInt<T>(engine, name); });
}

template <typename Derived, typename Base>
bool CVorla::registerBaseClass() {
    return registerOnThis([this] { return registerNativeBaseClass<Derived, Base>(engine); });
}

template <typename C, typename M>
bool CVorla::registerMemberFunction(M method, const std::string &name) {
    return registerOnThis([&] { return registerNativeMemberFunction<C>(engine, method, name); });
}

template <typename C, typename R, typename... A>
bool CVorla::registerStaticMemberFunction(R (*function)(A...), const std::string &name) {
    return registerOnThis([&] { return registerNativeStaticMemberFunction<C>(engine, function, name); });
}

template <typename C, typename V>
bool CVorla::registerMemberVariable(V C::*member, const std::string &name) {
    return registerOnThis([&] { return registerNativeMemberVariable(engine, member, name); });
}

template <typename C, typename V>
bool CVorla::registerStaticValue(const std::string &name, const V &value) {
    return registerOnThis([&] { return registerNativeStaticValue<C>(engine, name, value); });
}

template <typename T>
bool CVorla::registerVariable(const std::string &name, T *variable) {
    return registerOnThis([&] {
        return register_C_VariableInt(engine, name, const_cast<void *>(static_cast<const void *>(variable)),
                                      typeid(T *).name());
    });
}

inline bool CVorla::registerFileLibrary(const char *root) {
    return registerOnThis([&] { return ::registerFileLibrary(engine, root); });
}

template <typename F>
bool CVorla::registerOnThis(F registerOn) {
    CEngineScope scope(engine);
    engine->errors.clear();
    return registerOn();
}

template <typename Signature>
std::function<Signature> CVorla::bindScriptFunction(const std::string &access) {
    return CScriptFunctionBinder<Signature>::bind(this, access);
}
