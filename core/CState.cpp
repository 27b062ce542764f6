// Registry sets and snapshots: creation of the current set, deep copies for
// saving and restoring, and the final teardown.
#include "core/CState.h"

#include "core/CEngine.h"
#include "core/compiler/CCompiler.h"
#include "core/model/CASTNode.h"
#include "core/model/CScope.h"
#include "core/var/CConstantPool.h"
#include "core/vm/CVirtualMachine.h"
#include "utils/CLog.h"

// Keeps an engine's current registry set and its snapshots, and moves between them by deep copy.
// Saving strips the script's own entries from the current set and stores a copy; restoring copies
// a snapshot, frees the old set and points the engine's pool pointers at the copy. Class records
// in several sets can share native constructors and destructors, so before a set is freed, those
// that no remaining set uses are destroyed. The public calls clear the errors and look up the
// current engine, then pass on to the form that takes an engine.
void CState::bindSet(CEngine *engine, tRegistrySet *set) {
    engine->astNodes = set != nullptr ? &set->astNodes : nullptr;
    engine->scopes = set != nullptr ? &set->scopes : nullptr;
    engine->classes = set != nullptr ? &set->classes : nullptr;
    engine->functions = set != nullptr ? &set->functions : nullptr;
    engine->functionPositionsChanged++;
    engine->errors.bindParsedSources(set != nullptr ? &set->parsedSources : nullptr);
}

// Expects an engine without a current set, since the old pointer is overwritten and nothing is
// freed.
void CState::createCurrentSet(CEngine *engine) {
    engine->currentSet = new tRegistrySet();
    bindSet(engine, engine->currentSet);
}

tRegistrySet *CState::getCurrentSet() {
    CEngine *engine = CEngine::current();
    return engine != nullptr ? engine->currentSet : nullptr;
}

// Deleted snapshots count too, because their slots remain: after three saves and one deletion this
// still gives 3. It bounds the indexes rather than telling how many can be restored.
int CState::getSnapshotCount() {
    CEngine *engine = CEngine::current();
    return engine != nullptr ? static_cast<int>(engine->snapshots.size()) : 0;
}

// Records refer to each other by index, so copying each pool element by
// element keeps every reference valid, except the scope tree's pointers to
// sub-scopes, which are redirected to the copies.
tRegistrySet *CState::copySet(CEngine *engine, const tRegistrySet &source) {
    tRegistrySet *set = new tRegistrySet();
    for (const CASTNode *node : source.astNodes) set->astNodes.push_back(new (engine) CASTNode(*node));
    for (const CScope *scope : source.scopes) set->scopes.push_back(new (engine) CScope(*scope));
    // A second pass, because a sub-scope may come later in the pool than its parent. Each pointer
    // still leads to the source scope here, whose idxScope gives the position of its copy.
    for (CScope *scope : set->scopes) {
        for (CScope *&sub : scope->m_subScopes) sub = set->scopes[sub->idxScope];
    }
    for (const CScriptClass *record : source.classes) set->classes.push_back(record->copy());
    for (const CScriptFunctionObject *function : source.functions) {
        set->functions.push_back(function->copyWithoutCode());
    }
    // constantCount is not copied: it stays 0 in a restored set, and saveState fills it in for a
    // snapshot.
    set->parsedSources = source.parsedSources;
    return set;
}

// The result points into the snapshots themselves, so it must be used before any of them is freed.
std::vector<const CScriptClass::tRegistry *> CState::snapshotClassRegistries(const CEngine *engine, size_t first) {
    std::vector<const CScriptClass::tRegistry *> registries;
    for (size_t i = first; i < engine->snapshots.size(); i++) {
        if (engine->snapshots[i] != nullptr) registries.push_back(&engine->snapshots[i]->classes);
    }
    return registries;
}

// A deleted snapshot keeps its index (later ones keep theirs) as an empty entry.
bool CState::isSnapshot(const CEngine *engine, int index) {
    if (index >= 0 && static_cast<size_t>(index) < engine->snapshots.size() && engine->snapshots[index] != nullptr)
        return true;
    CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "index out of bounds");
    return false;
}

// Callers run CScriptClass::destroyNativeCallables first, as it needs the class records that are
// freed here.
void CState::destroySet(CEngine *engine, tRegistrySet *set) {
    CScriptClass::destroyClasses(&set->classes);
    CScriptFunctionObject::destroyFunctionObjects(engine, &set->functions);
    for (CScope *scope : set->scopes) CScope::destroy(engine, scope);
    for (CASTNode *node : set->astNodes) CASTNode::destroy(engine, node);
    delete set;
}

int CState::saveState() {
    clearErrors();
    CEngine *engine = CEngine::current();
    if (engine == nullptr) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "Vorla was not inicialized");
        return -1;
    }
    return saveState(engine);
}

int CState::saveState(CEngine *engine) {
    if (engine->currentSet == nullptr) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "Vorla was not inicialized");
        return -1;
    }
    // A snapshot keeps the registries without the script's own entries,
    // which go now: the running script's functions among them.
    if (engine->vm != nullptr && engine->vm->refusedWhileRunning("save a snapshot")) return -1;
    CScriptFunctionObject::removeScriptDefinedEntries(engine);
    engine->snapshots.push_back(copySet(engine, *engine->currentSet));
    engine->snapshots.back()->constantCount = engine->constants->count();
    // Slots are never reused, so the index is the number of earlier saves since start-up: the
    // third save returns 2 even if snapshot 0 was deleted.
    return static_cast<int>(engine->snapshots.size()) - 1;
}

bool CState::setState(int index) {
    clearErrors();
    CEngine *engine = CEngine::current();
    if (engine == nullptr) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "index out of bounds");
        return false;
    }
    return setState(engine, index);
}

// Both refusals come before the first change, so a failed call leaves the current set, globals and
// constants as they were.
bool CState::setState(CEngine *engine, int index) {
    if (engine->vm != nullptr && engine->vm->refusedWhileRunning("restore a snapshot")) return false;
    if (!isSnapshot(engine, index)) return false;
    // Start-up restores snapshot 0 before the virtual machine exists.
    if (engine->vm != nullptr) engine->vm->resetGlobals();
    // If the pool held 40 constants at the save and holds 55 now, the last 15 go.
    engine->constants->truncate(engine->snapshots[index]->constantCount);

    CScriptFunctionObject::removeScriptDefinedEntries(engine);
    tRegistrySet *restored = copySet(engine, *engine->snapshots[index]);
    // Native classes registered since that snapshot vanish with the old set.
    std::vector<const CScriptClass::tRegistry *> keep = snapshotClassRegistries(engine, 0);
    keep.push_back(&restored->classes);
    CScriptClass::destroyNativeCallables(engine->currentSet->classes, keep);
    // From here until bindSet the engine's pool pointers lead into the freed set, so nothing in
    // between may use them.
    destroySet(engine, engine->currentSet);
    engine->currentSet = restored;
    bindSet(engine, engine->currentSet);

    CScriptVariable::destroy(engine->mainObject);
    // Cleared so that the engine keeps no pointer to the destroyed object; no new one is made
    // here.
    engine->mainObject = nullptr;
    return true;
}

bool CState::deleteState(int index) {
    clearErrors();
    CEngine *engine = CEngine::current();
    if (engine == nullptr) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "index out of bounds");
        return false;
    }
    return deleteState(engine, index);
}

bool CState::deleteState(CEngine *engine, int index) {
    if (!isSnapshot(engine, index)) return false;
    tRegistrySet *snapshot = engine->snapshots[index];
    // The slot is emptied before the keep list is built. Otherwise the snapshot's own registry
    // would be on the list and its native callables would count as still in use.
    engine->snapshots[index] = nullptr;
    // Its native constructors and destructors go unless the current set or
    // another snapshot shares them.
    std::vector<const CScriptClass::tRegistry *> keep = snapshotClassRegistries(engine, 0);
    keep.push_back(&engine->currentSet->classes);
    CScriptClass::destroyNativeCallables(snapshot->classes, keep);
    destroySet(engine, snapshot);
    return true;
}

// Sets go one by one, the current one first, and each is compared only with those still to come,
// so the last holder frees a shared callable. With snapshots 0 and 1 sharing one with the current
// set, it survives the first two rounds and goes with snapshot 1.
void CState::destroyAll(CEngine *engine) {
    if (engine->currentSet != nullptr) {
        CScriptFunctionObject::removeScriptDefinedEntries(engine);
        CScriptClass::destroyNativeCallables(engine->currentSet->classes, snapshotClassRegistries(engine, 0));
        destroySet(engine, engine->currentSet);
        engine->currentSet = nullptr;
    }
    for (size_t i = 0; i < engine->snapshots.size(); i++) {
        if (engine->snapshots[i] == nullptr) continue;
        // Starting at i + 1 leaves out this snapshot and the earlier ones, whose slots still hold
        // pointers to freed sets until the clear below.
        CScriptClass::destroyNativeCallables(engine->snapshots[i]->classes, snapshotClassRegistries(engine, i + 1));
        destroySet(engine, engine->snapshots[i]);
    }
    engine->snapshots.clear();
    // Unbinding sets the pool pointers to null, as the sets they pointed into are gone.
    bindSet(engine, nullptr);
}
