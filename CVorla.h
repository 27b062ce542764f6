// The facade of the library: the one object through which a host creates the
// engine, parses, compiles and runs scripts, evaluates expressions and reads
// the error store. This is the one header a host program includes.
//
//   CVorla *vorla = CVorla::getInstance();
//   if (!vorla->eval("print(\"hello\");", true, nullptr))
//       fprintf(stderr, "%s", CVorla::getErrorMsg());
//   CVorla::destroy();
#pragma once

#include <string>
#include <vector>

#include "utils/CErrorStore.h"
#include "utils/VorlaExport.h"

class CScriptVariable;
class CVirtualMachine;
class CScriptFunctionObject;
struct tFunctionInfo;

class CVorla {
public:
    VORLA_API static CVorla *getInstance();
    VORLA_API static void destroy();
    // The singleton, or null before start-up; never creates it. Start-up
    // stores the singleton before it restores snapshot 0, so the snapshot
    // code may reach a half-built facade (without machine or main object).
    static CVorla *peekInstance() { return instance; }
    // Deletes the main object; the next successful compile makes a new one.
    void destroyMainObject();

    // Appends the statements of `text` to the program body; `filename` may be null.
    VORLA_API bool parse(const std::string &text, const char *filename);
    VORLA_API bool parse_file(const char *filename);
    // Compiles the whole program body into the main function and links it.
    VORLA_API bool compile();
    // Runs the main function: every top-level statement parsed so far.
    VORLA_API bool execute();
    VORLA_API bool eval(const std::string &text, bool execute, const char *filename);
    VORLA_API bool eval_file(const char *filename, bool execute);

    VORLA_API static int eval_int(const std::string &text);
    VORLA_API static bool eval_bool(const std::string &text);
    VORLA_API static float eval_float(const std::string &text);
    VORLA_API static std::string eval_string(const std::string &text);

    VORLA_API static const char *getErrorMsg();
    VORLA_API static void setVectorInfoParsedFiles(std::vector<tInfoParsedSource> *files);

    VORLA_API CScriptVariable *getMainObject();
    VORLA_API CVirtualMachine *getVirtualMachine();
    // Resolves "object.member.function" (or "function") to the object and the
    // function a host call would run.
    VORLA_API bool getScriptObjectFromFunctionAccess(const std::string &access, CScriptVariable **object,
                                                     CScriptFunctionObject **function);

    VORLA_API void printGeneratedCode(tFunctionInfo *info);
    VORLA_API void printGeneratedCode_Recursive(tFunctionInfo *info);
    VORLA_API void printGeneratedCodeAllClasses();

private:
    CVorla() = default;
    bool initialize();
    // Takes the value the last top-level expression left, or null.
    static const struct tStackElement *evalResult(const std::string &text);

    CScriptVariable *m_mainObject = nullptr;
    int m_mainFunctionInfo = -1;
    CVirtualMachine *m_virtualMachine = nullptr;
    bool m_initialized = false;

    static CVorla *instance;
};

// The binding interface a host registers its functions, classes and variables
// with, and the binder that turns script functions into host callables.
#include "core/binding/CScriptClassBinding.h"
#include "helpers/CppBindingHelper.h"
