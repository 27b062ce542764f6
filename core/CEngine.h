// The engine context: everything one engine owns — its registry set and
// snapshots, its compiler (with the constant pool), its machine and main
// object, its native-function table, its error store and the small counters
// of the front end. A host may make any number of engines; two of them share
// nothing, so they may run at the same time on two threads.
//
// The facade makes the engine current on the calling thread for the length of
// each of its calls (CEngineScope), which is how the static entry points a
// host calls directly (the class registry's lookups, the free registration
// templates, CState) find the engine they act on.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/var/CBlockPool.h"
#include "utils/CErrorStore.h"
#include "utils/CRecordPool.h"
#include "utils/VorlaExport.h"

class CASTNode;
class CClassRegistry;
class CCompiler;
class CConstantPool;
class CNativeFunction;
class CObjectKeeper;
class CScope;
class CScriptClass;
class CScriptFunctionObject;
class CScriptVariable;
class CVirtualMachine;
struct tRegistrySet;

class CEngine {
public:
    CEngine();
    CEngine(const CEngine &) = delete;
    CEngine &operator=(const CEngine &) = delete;

    // The engine running on this thread, else the default engine (null when
    // there is none yet). Inline: object creation and the registries' lookups
    // ask for it all the time.
    static CEngine *current();
    // The same, but starts the default engine when there is none, for the
    // static entry points a host may call before anything else.
    static CEngine *currentOrStart();
    VORLA_API static CEngine *defaultEngine();
    static void setDefault(CEngine *engine);
    // How the default engine is started; the facade, which owns it, sets this.
    static void setDefaultStarter(CEngine *(*starter)());

    // The registry set every lookup reads, and the saved snapshots.
    tRegistrySet *currentSet = nullptr;
    std::vector<tRegistrySet *> snapshots;
    // Bound into the current set, or into a host's own list of sources.
    std::vector<CASTNode *> *astNodes = nullptr;
    std::vector<CScope *> *scopes = nullptr;
    CClassRegistry *classes = nullptr;
    std::vector<CScriptFunctionObject *> *functions = nullptr;

    // The class registry's tables by native type name.
    std::map<int, std::map<int, intptr_t (*)(intptr_t)>> *typeConversions = nullptr;
    std::vector<std::string> *builtinTypeNames = nullptr;
    // See CScriptFunctionObject::getPositionsChanged. Never 0.
    uint64_t functionPositionsChanged = 1;

    CErrorStore errors;
    // Bytes held by script values (objects, the storage of vectors, the texts
    // of string objects), and the host's limit on them (0: none); past it
    // the machine fails what would make more with "Out of memory (limit N
    // bytes)".
    int64_t scriptMemory = 0;
    size_t memoryLimit = 0;
    void chargeMemory(int64_t bytes) {
        scriptMemory += bytes;
        if (scriptMemory < 0) scriptMemory = 0;
    }
    bool overMemoryLimit(size_t more = 0) const {
        return memoryLimit != 0 && static_cast<uint64_t>(scriptMemory) + more > memoryLimit;
    }
    int anonymousFunctionCounter = 0;

    CCompiler *compiler = nullptr;
    CConstantPool *constants = nullptr;
    CNativeFunction *natives = nullptr;
    CVirtualMachine *vm = nullptr;
    // The machine as script objects see it (the same object as vm).
    CObjectKeeper *objectKeeper = nullptr;
    CScriptVariable *mainObject = nullptr;
    // The registered positions of the vector members the machine calls
    // directly.
    int idxVectorAdd = -1;
    int idxVectorSize = -1;
    // What the built-in "args" gives: the texts the host passes to the
    // script (the runner's arguments after the script).
    std::vector<std::string> scriptArguments;
    // The generator of Math.random, one per engine so that engines on other
    // threads draw without sharing state; seeded from std::random_device when
    // the engine starts, and by Math.seed(n).
    std::mt19937_64 randomNumbers{std::random_device{}()};
    // The folder File paths are resolved against, refusing absolute paths
    // and "..", once the host registered File with one; unset: no rule.
    std::optional<std::string> fileRoot;

    // Memory for syntax nodes, scopes, their short lists, and script objects.
    // Declared last, so that they outlive everything that draws on them.
    CRecordPool nodeRecords;
    CRecordPool scopeRecords;
    CRecordPool smallBlocks;
    CBlockPool objectBlocks;

    // Expires with the engine: what a host keeps beyond the engine's life
    // (a bound script function) asks it before touching the engine.
    std::weak_ptr<const bool> lifeToken() const { return alive; }

private:
    std::shared_ptr<const bool> alive = std::make_shared<const bool>(true);

    friend class CEngineScope;
};

// The engine the facade made current on this thread (see CEngineScope).
// Initial-exec: the library is linked into its host, never loaded late.
VORLA_API extern thread_local CEngine *runningEngine __attribute__((tls_model("initial-exec")));

inline CEngine *CEngine::current() {
    CEngine *engine = runningEngine;
    return engine != nullptr ? engine : defaultEngine();
}

// Makes an engine current on this thread until the end of the scope, and then
// the one that was current before (a native function may call into another
// engine, which calls back).
class VORLA_API CEngineScope {
public:
    explicit CEngineScope(CEngine *engine);
    ~CEngineScope();
    CEngineScope(const CEngineScope &) = delete;
    CEngineScope &operator=(const CEngineScope &) = delete;

private:
    CEngine *previous;
};
