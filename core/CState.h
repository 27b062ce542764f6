// Registry sets and snapshots. A registry set owns the five pools that refer
// to each other by index (AST nodes, scopes, classes, function objects,
// parsed-source names); the pools of an engine's current set are the ones the
// whole engine uses. A snapshot is a deep copy of a set without compiled code,
// so a host can return to it (for instance to reload a script). The static
// calls act on the current engine (core/CEngine.h); the engine forms on the
// engine given.
#pragma once

#include <vector>

#include "core/model/CScriptClass.h"
#include "core/model/CScriptFunctionObject.h"
#include "utils/CErrorStore.h"
#include "utils/VorlaExport.h"

class CASTNode;
class CEngine;
class CScope;

struct tRegistrySet {
    std::vector<CASTNode *> astNodes;
    std::vector<CScope *> scopes;
    CScriptClass::tRegistry classes;
    CScriptFunctionObject::tRegistry functions;
    std::vector<tInfoParsedSource> parsedSources;
    // Snapshots only: the size of the compiler's constant pool when the
    // snapshot was taken. Later constants serve only code that restoring the
    // snapshot drops, so restoring gives their slots back.
    int constantCount = 0;
};

class CState {
public:
    // Truncates the current set to its native entries, stores a copy of it
    // and returns the snapshot's index; -1 before the engine is started.
    VORLA_API static int saveState();
    static int saveState(CEngine *engine);
    // Replaces the current set with a fresh copy of snapshot `index`; the
    // snapshot stays as it is, so it can be restored again.
    VORLA_API static bool setState(int index);
    static bool setState(CEngine *engine, int index);
    // Frees snapshot `index`; the other snapshots keep their indexes, and
    // restoring or deleting this one again fails.
    VORLA_API static bool deleteState(int index);
    static bool deleteState(CEngine *engine, int index);

    // Start-up: creates the empty current set and binds every pool to it.
    static void createCurrentSet(CEngine *engine);
    // Engine end: frees the current set, every snapshot, and the native
    // constructors and destructors the class records share.
    static void destroyAll(CEngine *engine);

    static tRegistrySet *getCurrentSet();
    static int getSnapshotCount();

private:
    static tRegistrySet *copySet(CEngine *engine, const tRegistrySet &source);
    static void bindSet(CEngine *engine, tRegistrySet *set);
    static void destroySet(CEngine *engine, tRegistrySet *set);
    static bool isSnapshot(const CEngine *engine, int index);
    // The class registries of the engine's snapshots first, first + 1, ...
    static std::vector<const CScriptClass::tRegistry *> snapshotClassRegistries(const CEngine *engine, size_t first);
};
