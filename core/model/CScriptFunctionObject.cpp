// The function-object registry: creation, index access, the rule that keeps
// native functions ahead of script functions, symbol lookups and the
// truncation that drops script-defined entries before each compilation.
#include "core/model/CScriptFunctionObject.h"

#include <algorithm>
#include <cstdlib>

#include "core/CEngine.h"
#include "core/model/CScriptClass.h"
#include "core/vm/CInstruction.h"
#include "utils/CLog.h"

// Manages the engine's list of function records, in which a record's position is its index and new
// records go on the end. Whole records are removed only from the back or all at once, so the
// indexes of those that stay do not change. The main function, record 0, also lists indexes and
// variables of its own, and these are cut along with the records. Code blocks hang on raw
// malloc'ed pointers that deleting a record does not release, so each removal calls freeCode
// first. Removals also raise functionPositionsChanged, which tells holders of a remembered
// position to look it up again.
void tFunctionInfo::freeCode() {
    free(statements);
    statements = nullptr;
    if (scopeLocals != nullptr) {
        // Each entry owns its index array, so these go before the array of entries that points to
        // them.
        for (int i = 0; i < scopeLocalsCount; i++) free(scopeLocals[i].varIndexes);
        free(scopeLocals);
        scopeLocals = nullptr;
    }
    scopeLocalsCount = 0;
    freeRunForm();
}

void tFunctionInfo::freeRunForm() {
    free(fastCode);
    fastCode = nullptr;
    // Points into the fastCode block just freed, so it is cleared and not freed itself.
    blocksAt = nullptr;
}

CScriptFunctionObject *CScriptFunctionObject::newScriptFunctionObject(CEngine *engine) {
    CScriptFunctionObject *function = new CScriptFunctionObject();
    engine->functions->push_back(function);
    // Taken after the append: with 3 records already present, the new one gets index 3.
    function->idxScriptFunctionObject = static_cast<int>(engine->functions->size()) - 1;
    return function;
}

CScriptFunctionObject *CScriptFunctionObject::getScriptFunctionObject(const CEngine *engine, int idx) {
    const tRegistry *functions = engine->functions;
    if (functions == nullptr || idx < 0 || static_cast<size_t>(idx) >= functions->size()) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "CScriptFunctionObject node out of bound");
        return nullptr;
    }
    return (*functions)[idx];
}

// Only the last record is examined. With 2 records the size test passes at once; from 3 on, a
// script function at the end refuses the registration.
bool CScriptFunctionObject::mayRegister_C_Function(const CEngine *engine) {
    return engine->functions->size() < MIN_RECORDS_FOR_ORDERING_RULE ||
           (engine->functions->back()->symbol.properties & SYMBOL_PROPERTY_NATIVE);
}

bool CScriptFunctionObject::checkCanRegister_C_Function(CEngine *engine, const char *functionName) {
    if (mayRegister_C_Function(engine)) return true;
    CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR,
                "function \"%s\" should register after C functions. Register after script functions is not allowed",
                functionName);
    return false;
}

tSymbolInfo *CScriptFunctionObject::newLocalVariableSymbol(CEngine *engine, int idxFunction) {
    if (idxFunction < 0 || static_cast<size_t>(idxFunction) >= engine->functions->size()) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "idxScriptClass -1");
        return nullptr;
    }
    std::vector<tSymbolInfo> &locals = (*engine->functions)[idxFunction]->localVariables;
    locals.push_back(tSymbolInfo());
    locals.back().idxSymbol = static_cast<int>(locals.size() - 1);
    return &locals.back();
}

// Returns a position in info->localFunctions, not a registry index: if the list is {4, 7} and
// record 7 matches, the result is 1. A record with the right name but another argument count does
// not end the search.
int CScriptFunctionObject::getIdxFunctionSymbol(CEngine *engine, tFunctionInfo *info, const std::string &name,
                                                signed char nArgs, bool showErrors) {
    // The size is cast to int before subtracting, so an empty list starts at -1 and the loop is
    // skipped.
    for (int i = static_cast<int>(info->localFunctions.size()) - 1; i >= 0; i--) {
        CScriptFunctionObject *function = getScriptFunctionObject(engine, info->localFunctions[i]);
        if (function == nullptr || function->symbol.name != name) continue;
        if (nArgs == -1 || static_cast<int>(function->args.size()) == nArgs) return i;
    }
    if (showErrors) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "function member %s::%s doesn't exist",
                    info->symbol.name.c_str(), name.c_str());
    }
    return -1;
}

int CScriptFunctionObject::getIdxVariableSymbol(tFunctionInfo *info, const std::string &name, bool showErrors) {
    for (int i = static_cast<int>(info->localVariables.size()) - 1; i >= 0; i--) {
        if (info->localVariables[i].name == name) return i;
    }
    if (showErrors) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "variable member %s::%s doesn't exist",
                    info->symbol.name.c_str(), name.c_str());
    }
    return -1;
}

// An index with no record counts as not native, so the filter below drops it too.
static bool isNativeFunctionIndex(const CEngine *engine, int idx) {
    CScriptFunctionObject *function = CScriptFunctionObject::getScriptFunctionObject(engine, idx);
    return function != nullptr && (function->symbol.properties & SYMBOL_PROPERTY_NATIVE);
}

void CScriptFunctionObject::removeScriptDefinedEntries(CEngine *engine) {
    if (engine->functions == nullptr || engine->functions->empty()) return;
    engine->functionPositionsChanged++;

    CScriptFunctionObject *mainFunction = (*engine->functions)[0];
    std::vector<int> &functions = mainFunction->localFunctions;
    // Runs while the script records still exist, because the test looks each index up in the
    // registry; after the deletion below, every removed index would log an out of bound error.
    functions.erase(std::remove_if(functions.begin(), functions.end(),
                                   [engine](int idx) { return !isNativeFunctionIndex(engine, idx); }),
                    functions.end());
    std::vector<tSymbolInfo> &variables = mainFunction->localVariables;
    variables.erase(std::remove_if(variables.begin(), variables.end(),
                                   [](const tSymbolInfo &s) { return !(s.properties & SYMBOL_PROPERTY_NATIVE); }),
                    variables.end());

    // Record 0 is the main function, which is not native; it always stays.
    while (engine->functions->size() > 1 && !(engine->functions->back()->symbol.properties & SYMBOL_PROPERTY_NATIVE)) {
        // Cutting stops at the first native record from the end: main, native, native, script,
        // script becomes the first three.
        engine->functions->back()->freeCode();
        delete engine->functions->back();
        engine->functions->pop_back();
    }
    CScriptClass::removeScriptClasses(engine);
}

// Without registries the mark stays all zero; removing after such a mark keeps only the main
// function, with both its lists emptied, and the classes up to IDX_CLASS_MAIN.
CScriptFunctionObject::tEntriesMark CScriptFunctionObject::markEntries(CEngine *engine) {
    tEntriesMark mark;
    if (engine->functions == nullptr || engine->functions->empty() || engine->classes == nullptr) return mark;
    const CScriptFunctionObject *mainFunction = (*engine->functions)[0];
    mark.functions = engine->functions->size();
    mark.classes = engine->classes->size();
    mark.mainFunctions = mainFunction->localFunctions.size();
    mark.mainVariables = mainFunction->localVariables.size();
    return mark;
}

// Works by counts alone and ignores the native property, so it relies on entries having only been
// appended since the mark. With a mark of 12 functions and 15 present, records 14, 13 and 12 go.
void CScriptFunctionObject::removeEntriesAfter(CEngine *engine, const tEntriesMark &mark) {
    if (engine->functions == nullptr || engine->functions->empty() || engine->classes == nullptr) return;
    engine->functionPositionsChanged++;
    CScriptFunctionObject *mainFunction = (*engine->functions)[0];
    // The size test keeps resize from growing a list that is already shorter than the mark.
    if (mainFunction->localFunctions.size() > mark.mainFunctions)
        mainFunction->localFunctions.resize(mark.mainFunctions);
    if (mainFunction->localVariables.size() > mark.mainVariables)
        mainFunction->localVariables.resize(mark.mainVariables);
    while (engine->functions->size() > mark.functions && engine->functions->size() > 1) {
        engine->functions->back()->freeCode();
        delete engine->functions->back();
        engine->functions->pop_back();
    }
    while (engine->classes->size() > mark.classes && engine->classes->size() > IDX_CLASS_MAIN + 1) {
        // Taken off the list before deletion, so the registry no longer holds the record while its
        // destructor runs.
        CScriptClass *record = engine->classes->back();
        engine->classes->pop_back();
        delete record;
    }
}

// Empties the vector but does not delete it; that stays with the caller.
void CScriptFunctionObject::destroyFunctionObjects(CEngine *engine, tRegistry *functions) {
    engine->functionPositionsChanged++;
    for (CScriptFunctionObject *function : *functions) {
        function->freeCode();
        delete function;
    }
    functions->clear();
}

const tScopeLocals *tFunctionInfo::scopeLocalsOf(int idxScope) const {
    // With scopeLocalsFirst 4 and a count of 3, scope 6 is entry 2, while scopes 3 and 7 give -1
    // and 3 and return null. An entry inside the range may also have no locals, which returns null
    // as well.
    const int entry = idxScope - scopeLocalsFirst;
    if (scopeLocals == nullptr || entry < 0 || entry >= scopeLocalsCount || scopeLocals[entry].varCount == 0)
        return nullptr;
    return &scopeLocals[entry];
}

// The result points into cellSlots, so it holds only until that vector changes.
const tCellSlot *tFunctionInfo::cellSlotOf(int slot) const {
    for (const tCellSlot &cell : cellSlots)
        if (cell.slot == slot) return &cell;
    return nullptr;
}

CScriptFunctionObject *CScriptFunctionObject::copyWithoutCode() const {
    // The copy constructor duplicates the raw pointers, so they are cleared below; otherwise both
    // records would free the same blocks. The copy keeps the source's idxScriptFunctionObject, and
    // the caller owns it.
    CScriptFunctionObject *copy = new CScriptFunctionObject(*this);
    copy->statements = nullptr;
    copy->scopeLocals = nullptr;
    copy->scopeLocalsCount = 0;
    copy->fastCode = nullptr;
    copy->blocksAt = nullptr;
    return copy;
}
