// Registry sets and snapshots: creation of the current set, deep copies for
// saving and restoring, and the final teardown.
#include "core/CState.h"

#include "CVorla.h"
#include "core/model/CASTNode.h"
#include "core/compiler/CCompiler.h"
#include "core/model/CScope.h"
#include "core/vm/CVirtualMachine.h"
#include "utils/CLog.h"

tRegistrySet *CState::currentSet = nullptr;
std::vector<tRegistrySet *> CState::snapshots;

void CState::bindSet(tRegistrySet *set) {
    CASTNode::setAstNodePool(set != nullptr ? &set->astNodes : nullptr);
    CScope::setScopePool(set != nullptr ? &set->scopes : nullptr);
    CScriptClass::setVecScriptClassNode(set != nullptr ? &set->classes : nullptr);
    CScriptFunctionObject::setVecScriptFunctionObjectNode(set != nullptr ? &set->functions : nullptr);
    bindParsedSources(set != nullptr ? &set->parsedSources : nullptr);
}

void CState::createCurrentSet() {
    currentSet = new tRegistrySet();
    bindSet(currentSet);
}

// Records refer to each other by index, so copying each pool element by
// element keeps every reference valid, except the scope tree's pointers to
// sub-scopes, which are redirected to the copies.
tRegistrySet *CState::copySet(const tRegistrySet &source) {
    tRegistrySet *set = new tRegistrySet();
    for (const CASTNode *node : source.astNodes) set->astNodes.push_back(new CASTNode(*node));
    for (const CScope *scope : source.scopes) set->scopes.push_back(new CScope(*scope));
    for (CScope *scope : set->scopes) {
        for (CScope *&sub : scope->m_subScopes) sub = set->scopes[sub->idxScope];
    }
    for (const CScriptClass *record : source.classes) set->classes.push_back(record->copy());
    for (const CScriptFunctionObject *function : source.functions) {
        set->functions.push_back(function->copyWithoutCode());
    }
    set->parsedSources = source.parsedSources;
    return set;
}

std::vector<const CScriptClass::tRegistry *> CState::snapshotClassRegistries(size_t first) {
    std::vector<const CScriptClass::tRegistry *> registries;
    for (size_t i = first; i < snapshots.size(); i++) registries.push_back(&snapshots[i]->classes);
    return registries;
}

void CState::destroySet(tRegistrySet *set) {
    CScriptClass::destroyClasses(&set->classes);
    CScriptFunctionObject::destroyFunctionObjects(&set->functions);
    for (CScope *scope : set->scopes) delete scope;
    for (CASTNode *node : set->astNodes) delete node;
    delete set;
}

int CState::saveState() {
    if (currentSet == nullptr) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_WARNING, true, "Vorla was not inicialized");
        return -1;
    }
    CScriptFunctionObject::removeScriptDefinedEntries();
    snapshots.push_back(copySet(*currentSet));
    snapshots.back()->constantCount = CCompiler::getConstantCount();
    return static_cast<int>(snapshots.size()) - 1;
}

bool CState::setState(int index) {
    if (index < 0 || index >= getSnapshotCount()) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, true, "index out of bounds");
        return false;
    }
    // Start-up restores snapshot 0 before the virtual machine exists.
    CVorla *vorla = CVorla::peekInstance();
    CVirtualMachine *vm = vorla != nullptr ? vorla->getVirtualMachine() : nullptr;
    if (vm != nullptr) vm->resetGlobals();
    CCompiler::truncateConstants(snapshots[index]->constantCount);

    CScriptFunctionObject::removeScriptDefinedEntries();
    tRegistrySet *restored = copySet(*snapshots[index]);
    // Native classes registered since that snapshot vanish with the old set.
    std::vector<const CScriptClass::tRegistry *> keep = snapshotClassRegistries(0);
    keep.push_back(&restored->classes);
    CScriptClass::destroyNativeCallables(currentSet->classes, keep);
    destroySet(currentSet);
    currentSet = restored;
    bindSet(currentSet);

    if (vorla != nullptr) vorla->destroyMainObject();
    return true;
}

void CState::destroyAll() {
    if (currentSet != nullptr) {
        CScriptFunctionObject::removeScriptDefinedEntries();
        CScriptClass::destroyNativeCallables(currentSet->classes, snapshotClassRegistries(0));
        destroySet(currentSet);
        currentSet = nullptr;
    }
    for (size_t i = 0; i < snapshots.size(); i++) {
        CScriptClass::destroyNativeCallables(snapshots[i]->classes, snapshotClassRegistries(i + 1));
        destroySet(snapshots[i]);
    }
    snapshots.clear();
    bindSet(nullptr);
}
