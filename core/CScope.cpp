// The scope pool and the name registry of each scope.
#include "core/CScope.h"

#include "core/CASTNode.h"
#include "utils/CLog.h"

// Builds trees of name scopes and finds which symbol a name means in them. Scopes sit in a shared
// pool and refer to each other by position, so a pool must be set before the first one is made. A
// scope made with parent -1 is the base of its tree, and the base's idxCurrentScope tells which
// scope is open; pushScope and popScope move it. registerSymbol searches outward for a clash
// before it appends. markPool notes the pool's sizes, and rollbackPool cuts back to them.
std::vector<CScope *> *CScope::pool = nullptr;
int CScope::anonymousFunctionCounter = 0;

void CScope::setScopePool(std::vector<CScope *> *newPool) { pool = newPool; }

std::vector<CScope *> *CScope::getScopePool() { return pool; }

CScope *CScope::newScope(int idxParent) {
    if (pool == nullptr) return nullptr;
    CScope *scope = new CScope();
    pool->push_back(scope);
    // The index must equal the position in the pool (the first scope gets 0): getScopeNode and
    // CState::copySet find scopes by it.
    scope->idxScope = static_cast<int>(pool->size() - 1);
    scope->idxParentScope = idxParent;
    if (idxParent == -1) {
        scope->idxBaseScope = scope->idxScope;
        scope->idxCurrentScope = scope->idxScope;
    } else {
        CScope *parent = getScopeNode(idxParent);
        // Taking over the parent's base, not the parent itself, lets a scope at any depth reach
        // the base in one step.
        scope->idxBaseScope = parent != nullptr ? parent->idxBaseScope : scope->idxScope;
    }
    return scope;
}

CScope *CScope::getScopeNode(int index) {
    if (pool == nullptr || index < 0 || static_cast<size_t>(index) >= pool->size()) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, true, "CScope node out of bound");
        return nullptr;
    }
    return (*pool)[index];
}

// "sum" with 2 arguments becomes "_p2_sum", and with a negative count "__sum", so functions that
// differ only in argument count get separate keys.
std::string CScope::symbolKey(const std::string &name, int nArgs) {
    return (nArgs < 0 ? std::string("__") : "_p" + std::to_string(nArgs) + "_") + name;
}

int CScope::getAnonymousFunctionCount() { return anonymousFunctionCounter; }

CScope *CScope::getCurrentScope() {
    CScope *base = getScopeNode(idxBaseScope);
    return base != nullptr ? getScopeNode(base->idxCurrentScope) : nullptr;
}

CScope *CScope::pushScope() {
    CScope *current = getCurrentScope();
    if (current == nullptr) return nullptr;
    CScope *child = newScope(current->idxScope);
    // newScope sets only the child's link to its parent; the link down is added here.
    current->m_subScopes.push_back(child);
    getScopeNode(idxBaseScope)->idxCurrentScope = child->idxScope;
    return child;
}

// The closed scope stays in the pool and in its parent's m_subScopes. At the base it returns null
// and the base stays current.
CScope *CScope::popScope() {
    CScope *current = getCurrentScope();
    if (current == nullptr || current->idxParentScope == -1) return nullptr;
    getScopeNode(idxBaseScope)->idxCurrentScope = current->idxParentScope;
    return getScopeNode(current->idxParentScope);
}

// The nearest scope wins. A negative nArgs matches the plain name whatever the argument count;
// otherwise name and count must both match.
tScopeVar *CScope::lookupSymbol(const std::string &name, int nArgs) {
    const std::string key = nArgs < 0 ? name : symbolKey(name, nArgs);
    for (CScope *scope = this; scope != nullptr;) {
        const std::unordered_map<std::string, size_t> &index = nArgs < 0 ? scope->firstByName : scope->firstByKey;
        auto found = index.find(key);
        if (found != index.end()) return &scope->m_registeredSymbols[found->second];
        // Stopping here keeps getScopeNode from logging an error for index -1.
        if (scope->idxParentScope == -1) break;
        scope = getScopeNode(scope->idxParentScope);
    }
    return nullptr;
}

tScopeVar *CScope::appendSymbol(const std::string &name, const std::string &key, short idxAstNode) {
    size_t position = m_registeredSymbols.size();
    m_registeredSymbols.push_back({key, name, idxAstNode});
    // emplace leaves an existing entry alone, so both maps keep pointing at the earliest symbol.
    firstByKey.emplace(key, position);
    firstByName.emplace(name, position);
    return &m_registeredSymbols.back();
}

void CScope::truncateSymbols(size_t count) {
    for (size_t i = count; i < m_registeredSymbols.size(); i++) {
        const tScopeVar &symbol = m_registeredSymbols[i];
        auto key = firstByKey.find(symbol.symbolRef);
        // Only entries that point at a dropped position go. If foo(a) is at 0 and foo(a, b) at 1,
        // cutting to 1 erases "_p2_foo" but keeps "foo", which still points at 0.
        if (key != firstByKey.end() && key->second == i) firstByKey.erase(key);
        auto name = firstByName.find(symbol.name);
        if (name != firstByName.end() && name->second == i) firstByName.erase(name);
    }
    m_registeredSymbols.resize(count);
}

tScopeVar *CScope::registerSymbol(const std::string &name, CASTNode *node, int nArgs) {
    tScopeVar *existing = lookupSymbol(name, nArgs);
    if (existing != nullptr) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, true, "(line %i): error var \"%s\" already registered at line %i!",
                    node != nullptr ? node->line_value : -1, name.c_str(), CASTNode::getAstNodeLine(existing->idxAstNode));
        return nullptr;
    }
    return appendSymbol(name, symbolKey(name, nArgs), node != nullptr ? node->idxAstNode : short(-1));
}

// Goes into the base scope, whichever scope is open, with no search for a clash: the counter makes
// the name new, and rollbackPool does not turn it back.
tScopeVar *CScope::registerAnonymousFunction(CASTNode *node) {
    std::string name = "_afun_" + std::to_string(anonymousFunctionCounter++);
    CASTNode *args = node->children.empty() ? nullptr : CASTNode::getAstNode(node->children[0]);
    int nArgs = args != nullptr ? static_cast<int>(args->children.size()) : 0;
    CScope *base = getScopeNode(idxBaseScope);
    return base->appendSymbol(name, symbolKey(name, nArgs), node->idxAstNode);
}

CScope::tPoolMark CScope::markPool() {
    tPoolMark mark;
    if (pool == nullptr) return mark;
    mark.reserve(pool->size());
    for (const CScope *scope : *pool) {
        mark.push_back({scope->m_registeredSymbols.size(), scope->m_subScopes.size(), scope->idxCurrentScope});
    }
    return mark;
}

// Entry i of the mark belongs to scope i. With 3 scopes marked and 5 now, scopes 3 and 4 are
// deleted and the first three shrink to their noted sizes.
void CScope::rollbackPool(const tPoolMark &mark) {
    if (pool == nullptr || pool->size() < mark.size()) return;
    for (size_t i = mark.size(); i < pool->size(); i++) delete (*pool)[i];
    pool->resize(mark.size());
    for (size_t i = 0; i < mark.size(); i++) {
        CScope *scope = (*pool)[i];
        scope->truncateSymbols(mark[i].registeredSymbols);
        scope->m_subScopes.resize(mark[i].subScopes);
        scope->idxCurrentScope = mark[i].idxCurrentScope;
    }
}
