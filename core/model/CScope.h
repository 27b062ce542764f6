// The scope tree: lexical scopes opened while parsing (blocks, loop headers,
// switch groups, function arguments, one base scope per class and one for the
// program) with the names declared in each. Scopes live in one process-wide
// pool and are referred to by index, like AST nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/CEngine.h"
#include "utils/CNameIndex.h"
#include "utils/CRecordPool.h"

class CASTNode;

struct tScopeVar {
    // "__" + name for a variable, "_p" + argument count + "_" + name for a function.
    std::string symbolRef;
    std::string name;
    int idxAstNode = -1;  // declaring node; -1 for native names
    // -1 for a variable, the argument count of a function.
    int nArgs = -1;
    // The next registration of the same name in this scope (-1: none), so that
    // a function lookup passes over the other registrations of its name only.
    int nextSameName = -1;
};

class CScope {
public:
    // The engine whose scope pool holds this scope and its relatives.
    CEngine *engine = nullptr;
    int idxScope = -1;
    std::vector<tScopeVar> m_registeredSymbols;
    // The first registration of each name, kept only by scopes with more than
    // LINEAR_SCAN_LIMIT registrations; the small scopes, nearly all of them,
    // are scanned.
    CNameIndex m_nameIndex;
    std::vector<CScope *, tSmallBlockAllocator<CScope *>> m_subScopes;
    int idxParentScope = -1;
    // Kept in a base scope only: the scope the parser is in now (-1 elsewhere).
    int idxCurrentScope = -1;
    int idxBaseScope = -1;
    // The scope of a function's parameters, the outermost of its own: a
    // declaration there or below may take a name declared outside it.
    bool startsFunction = false;

    // Scopes and their sub-scope lists come from the engine's record pools:
    // a parse makes them by the thousand. Made with new (engine), given back
    // with destroy; a plain delete would not find the pool.
    explicit CScope(CEngine *owner) : engine(owner), m_subScopes(tSmallBlockAllocator<CScope *>(&owner->smallBlocks)) {}
    CScope(const CScope &) = default;
    static void *operator new(size_t bytes, CEngine *owner) { return owner->scopeRecords.allocate(bytes); }
    static void operator delete(void *record, CEngine *owner) { owner->scopeRecords.release(record, sizeof(CScope)); }
    static void operator delete(void *record) = delete;
    static void destroy(CEngine *owner, CScope *scope);

    // The pool belongs to the current registry set (core/CState), which binds it.
    static void setScopePool(CEngine *engine, std::vector<CScope *> *pool);
    static void setScopePool(std::vector<CScope *> *pool) { setScopePool(CEngine::current(), pool); }
    static std::vector<CScope *> *getScopePool(CEngine *engine);
    static std::vector<CScope *> *getScopePool() { return getScopePool(CEngine::current()); }

    // A new scope under `idxParent` (-1: a new base scope). It is not added to
    // the parent's m_subScopes.
    static CScope *newScope(CEngine *engine, int idxParent);
    // Null (after a log message) for an index outside the pool. The form
    // without an engine acts on the current one (core/CEngine.h).
    static CScope *getScopeNode(const CEngine *engine, int index);
    static CScope *getScopeNode(int index) { return getScopeNode(CEngine::current(), index); }
    // The key of a variable (nArgs < 0) or of a function with nArgs arguments.
    static std::string symbolKey(const std::string &name, int nArgs);
    // Anonymous functions are numbered across the engine's life, never reset.
    static int getAnonymousFunctionCount(CEngine *engine);
    static int getAnonymousFunctionCount() { return getAnonymousFunctionCount(CEngine::current()); }

    // What a parse can change in a scope made before it, so that a failed
    // parse can be undone.
    struct tScopeMark {
        size_t registeredSymbols;
        size_t subScopes;
        int idxCurrentScope;
    };
    typedef std::vector<tScopeMark> tPoolMark;
    static tPoolMark markPool(CEngine *engine);
    static tPoolMark markPool() { return markPool(CEngine::current()); }
    // Deletes the scopes made since `mark` and forgets the names and
    // sub-scopes added to the older ones.
    static void rollbackPool(CEngine *engine, const tPoolMark &mark);
    static void rollbackPool(const tPoolMark &mark) { rollbackPool(CEngine::current(), mark); }

    CScope *getCurrentScope();
    // Opens a child of the current scope and makes it current.
    CScope *pushScope();
    // Makes the parent of the current scope current and returns it; null (and
    // nothing changes) when the current scope is a base scope.
    CScope *popScope();
    // A variable lookup (nArgs < 0) matches any name so spelled; a function
    // lookup only a function with that many arguments. Searches this scope,
    // then the enclosing ones up to the base.
    tScopeVar *lookupSymbol(const std::string &name, int nArgs);
    // The same search that stops after the scope starting the enclosing
    // function: the names a declaration here may not take.
    tScopeVar *lookupDeclared(const std::string &name, int nArgs);
    // Null (after a log message) when the name is already declared in this
    // function (or this top level), in this scope or an enclosing one.
    tScopeVar *registerSymbol(const std::string &name, CASTNode *node, int nArgs);
    // The names anonymous functions are registered under: this prefix and a number.
    static constexpr const char *ANONYMOUS_FUNCTION_PREFIX = "_afun_";
    static bool isAnonymousFunctionName(const std::string &name) {
        return name.rfind(ANONYMOUS_FUNCTION_PREFIX, 0) == 0;
    }
    // Registers ANONYMOUS_FUNCTION_PREFIX + counter in the base scope, without duplicate test.
    tScopeVar *registerAnonymousFunction(CASTNode *node);

private:
    static constexpr size_t LINEAR_SCAN_LIMIT = 8;

    // The position of the first registration of `name` here, or -1.
    tScopeVar *lookupFrom(const std::string &name, int nArgs, bool withinFunction);
    int firstWithName(const std::string &name, uint32_t hash);
    tScopeVar *findHere(const std::string &name, int nArgs, uint32_t hash);
    tScopeVar *appendSymbol(const std::string &name, int nArgs, int idxAstNode);
    // Makes m_nameIndex list every name of m_registeredSymbols (or empties it
    // for a small scope).
    void rebuildNameIndex();
    // Forgets the registrations from `count` on.
    void truncateSymbols(size_t count);
};
