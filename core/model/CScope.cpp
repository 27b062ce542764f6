// The scope pool and the name registry of each scope.
#include "core/model/CScope.h"

#include "core/CEngine.h"
#include "core/model/CASTNode.h"
#include "utils/CLog.h"
#include "utils/CRecordPool.h"

// Neither the scope pool nor the parent's `m_subScopes` is updated here; both still hold the
// pointer until the caller shrinks them, as rollbackPool does.
void CScope::destroy(CEngine *owner, CScope *scope) {
    if (scope == nullptr) return;
    scope->~CScope();
    owner->scopeRecords.release(scope, sizeof(CScope));
}

void CScope::setScopePool(CEngine *engine, std::vector<CScope *> *newPool) { engine->scopes = newPool; }

std::vector<CScope *> *CScope::getScopePool(CEngine *engine) { return engine->scopes; }

CScope *CScope::newScope(CEngine *engine, int idxParent) {
    if (engine->scopes == nullptr) return nullptr;
    CScope *scope = new (engine) CScope(engine);
    engine->scopes->push_back(scope);
    scope->idxScope = static_cast<int>(engine->scopes->size() - 1);
    scope->idxParentScope = idxParent;
    // A base scope is its own base and starts as its own current scope. Scope 0 made with parent
    // -1 gets base 0 and current 0; scope 1 made under it gets base 0 and keeps -1 as its current
    // scope.
    if (idxParent == -1) {
        scope->idxBaseScope = scope->idxScope;
        scope->idxCurrentScope = scope->idxScope;
    } else {
        CScope *parent = getScopeNode(engine, idxParent);
        scope->idxBaseScope = parent != nullptr ? parent->idxBaseScope : scope->idxScope;
    }
    return scope;
}

// Unlike CASTNode::getAstNode, this logs -1 as well, so code walking up the parents must test for
// -1 before calling.
CScope *CScope::getScopeNode(const CEngine *engine, int index) {
    const std::vector<CScope *> *scopes = engine->scopes;
    if (scopes == nullptr || index < 0 || static_cast<size_t>(index) >= scopes->size()) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "CScope node out of bound");
        return nullptr;
    }
    return (*scopes)[index];
}

// A variable `foo` gives "__foo", a function `foo` with two arguments "_p2_foo", and one with none
// "_p0_foo".
std::string CScope::symbolKey(const std::string &name, int nArgs) {
    // Built in place: most keys fit the string's own buffer.
    std::string key(nArgs < 0 ? "__" : "_p");
    if (nArgs >= 0) {
        key += std::to_string(nArgs);
        key += '_';
    }
    key += name;
    return key;
}

int CScope::getAnonymousFunctionCount(CEngine *engine) { return engine->anonymousFunctionCounter; }

// Goes through the base scope, the only one that keeps the current index, so the answer is the
// same from whichever scope of the tree it is asked.
CScope *CScope::getCurrentScope() {
    CScope *base = getScopeNode(engine, idxBaseScope);
    return base != nullptr ? getScopeNode(engine, base->idxCurrentScope) : nullptr;
}

CScope *CScope::pushScope() {
    CScope *current = getCurrentScope();
    if (current == nullptr) return nullptr;
    CScope *child = newScope(engine, current->idxScope);
    // newScope leaves the parent's list alone, so the child is linked here. The parent is the
    // current scope, which need not be the one this was called on.
    current->m_subScopes.push_back(child);
    getScopeNode(engine, idxBaseScope)->idxCurrentScope = child->idxScope;
    return child;
}

CScope *CScope::popScope() {
    CScope *current = getCurrentScope();
    if (current == nullptr || current->idxParentScope == -1) return nullptr;
    // Only the marker moves. The scope being left stays in the pool and in its parent's list, for
    // later lookups by index.
    getScopeNode(engine, idxBaseScope)->idxCurrentScope = current->idxParentScope;
    return getScopeNode(engine, current->idxParentScope);
}

int CScope::firstWithName(const std::string &name, uint32_t hash) {
    // An empty index means that none has been built yet, so the registrations are scanned from the
    // front. Both ways give the earliest registration of the name, the head of its `nextSameName`
    // chain.
    if (m_nameIndex.size() == 0) {
        for (size_t i = 0; i < m_registeredSymbols.size(); i++) {
            if (m_registeredSymbols[i].name == name) return static_cast<int>(i);
        }
        return -1;
    }
    int32_t *position = m_nameIndex.find(hash, [&](int32_t i) { return m_registeredSymbols[i].name == name; });
    return position != nullptr ? *position : -1;
}

tScopeVar *CScope::findHere(const std::string &name, int nArgs, uint32_t hash) {
    for (int i = firstWithName(name, hash); i != -1; i = m_registeredSymbols[i].nextSameName) {
        tScopeVar &symbol = m_registeredSymbols[i];
        // A negative count accepts the head of the chain, whatever it is. With `f` registered for
        // 1 and then 3 arguments, a lookup for 3 passes over the first and returns the second. The
        // pointer leads into a vector, so a later registration in this scope may invalidate it.
        if (nArgs < 0 || symbol.nArgs == nArgs) return &symbol;
    }
    return nullptr;
}

tScopeVar *CScope::lookupSymbol(const std::string &name, int nArgs) { return lookupFrom(name, nArgs, false); }

tScopeVar *CScope::lookupDeclared(const std::string &name, int nArgs) { return lookupFrom(name, nArgs, true); }

tScopeVar *CScope::lookupFrom(const std::string &name, int nArgs, bool withinFunction) {
    // Hashed once, since each scope on the way up searches for the same name.
    uint32_t hash = CNameIndex::hashName(name);
    for (CScope *scope = this; scope != nullptr;) {
        tScopeVar *found = scope->findHere(name, nArgs, hash);
        if (found != nullptr) return found;
        // Tested after the scope itself was searched, so a function's parameters still count as
        // declared when the search stops at their scope.
        if (scope->idxParentScope == -1 || (withinFunction && scope->startsFunction)) break;
        scope = getScopeNode(engine, scope->idxParentScope);
    }
    return nullptr;
}

void CScope::rebuildNameIndex() {
    m_nameIndex.clear();
    if (m_registeredSymbols.size() <= LINEAR_SCAN_LIMIT) return;
    for (size_t i = 0; i < m_registeredSymbols.size(); i++) {
        const tScopeVar &symbol = m_registeredSymbols[i];
        uint32_t hash = CNameIndex::hashName(symbol.name);
        auto sameName = [&](int32_t j) { return m_registeredSymbols[j].name == symbol.name; };
        // Positions are visited in ascending order and a name already present is passed over, so
        // the index holds the head of each chain.
        if (m_nameIndex.find(hash, sameName) == nullptr) m_nameIndex.insert(static_cast<int32_t>(i), hash);
    }
}

tScopeVar *CScope::appendSymbol(const std::string &name, int nArgs, int idxAstNode) {
    int position = static_cast<int>(m_registeredSymbols.size());
    uint32_t hash = CNameIndex::hashName(name);
    // Must run before the push: a scan afterwards could find the new entry itself, and linking it
    // to itself would make the chain endless.
    int last = firstWithName(name, hash);
    m_registeredSymbols.push_back({symbolKey(name, nArgs), name, idxAstNode, nArgs, -1});
    if (last >= 0) {
        while (m_registeredSymbols[last].nextSameName != -1) last = m_registeredSymbols[last].nextSameName;
        // A repeated name leaves the index alone, because the head of its chain is unchanged. If
        // the ninth registration repeats a name, no index is built yet and scanning goes on; the
        // next new name builds it.
        m_registeredSymbols[last].nextSameName = position;
    } else if (m_nameIndex.size() > 0) {
        m_nameIndex.insert(position, hash);
    } else if (m_registeredSymbols.size() > LINEAR_SCAN_LIMIT) {
        rebuildNameIndex();
    }
    return &m_registeredSymbols.back();
}

void CScope::truncateSymbols(size_t count) {
    if (count >= m_registeredSymbols.size()) return;
    m_registeredSymbols.resize(count);
    for (tScopeVar &symbol : m_registeredSymbols) {
        // Links always lead to higher positions, so cutting those at or past `count` removes just
        // the tail of a chain. With `f` at 2, 5 and 9 and a count of 6, the link from 5 is cut and
        // 2 still leads to 5.
        if (symbol.nextSameName >= static_cast<int>(count)) symbol.nextSameName = -1;
    }
    // The index may still list positions that are gone, and the scope may be small enough again to
    // be scanned.
    rebuildNameIndex();
}

tScopeVar *CScope::registerSymbol(const std::string &name, CASTNode *node, int nArgs) {
    // A variable (negative count) clashes with any registration of that name, a function only with
    // one of the same argument count, so `f` with 1 and `f` with 2 arguments can stand side by
    // side.
    tScopeVar *existing = lookupDeclared(name, nArgs);
    if (existing != nullptr) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR,
                    "(line %i): error var \"%s\" already registered at line %i!",
                    node != nullptr ? node->line_value : -1, name.c_str(),
                    CASTNode::getAstNodeLine(engine, existing->idxAstNode));
        return nullptr;
    }
    return appendSymbol(name, nArgs, node != nullptr ? node->idxAstNode : -1);
}

tScopeVar *CScope::registerAnonymousFunction(CASTNode *node) {
    // The counter is not wound back by rollbackPool, so a number used in a failed parse is not
    // given out again.
    std::string name = ANONYMOUS_FUNCTION_PREFIX + std::to_string(engine->anonymousFunctionCounter++);
    CASTNode *args = node->children.empty() ? nullptr : CASTNode::getAstNode(engine, node->children[0]);
    int nArgs = args != nullptr ? static_cast<int>(args->children.size()) : 0;
    CScope *base = getScopeNode(engine, idxBaseScope);
    // Registered in the base scope rather than this one, so lookupSymbol finds the name from any
    // scope below that base.
    return base->appendSymbol(name, nArgs, node->idxAstNode);
}

CScope::tPoolMark CScope::markPool(CEngine *engine) {
    tPoolMark mark;
    if (engine->scopes == nullptr) return mark;
    mark.reserve(engine->scopes->size());
    for (const CScope *scope : *engine->scopes) {
        mark.push_back({scope->m_registeredSymbols.size(), scope->m_subScopes.size(), scope->idxCurrentScope});
    }
    return mark;
}

void CScope::rollbackPool(CEngine *engine, const tPoolMark &mark) {
    if (engine->scopes == nullptr || engine->scopes->size() < mark.size()) return;
    for (size_t i = mark.size(); i < engine->scopes->size(); i++) destroy(engine, (*engine->scopes)[i]);
    engine->scopes->resize(mark.size());
    for (size_t i = 0; i < mark.size(); i++) {
        CScope *scope = (*engine->scopes)[i];
        scope->truncateSymbols(mark[i].registeredSymbols);
        scope->m_subScopes.resize(mark[i].subScopes);
        // A failed parse may stop inside nested scopes, leaving the base scope's current index on
        // a scope destroyed above; the marked value is still in the pool.
        scope->idxCurrentScope = mark[i].idxCurrentScope;
    }
}
