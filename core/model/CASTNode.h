// The abstract syntax tree: node record, node kinds, and the process-wide
// node pool. Nodes refer to each other by index (-1 none) so that the
// registry snapshots can copy the whole tree as plain data. Node 0 is the
// program body that every parse appends its top-level statements to.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/CEngine.h"
#include "core/parser/CLexer.h"
#include "utils/CLog.h"
#include "utils/CRecordPool.h"
#include "utils/VorlaExport.h"

class CScope;

enum NODE_TYPE : uint8_t {
    UNKNOWN_NODE = 0,     // untyped: var declarators, names, class member lists, switch groups
    PUNCTUATOR_NODE = 1,  // operator over its operand(s)
    EXPRESSION_NODE = 2,  // one child, the expression's root; text = key of a struct member
    KEYWORD_NODE = 3,
    ARGS_DECL_NODE = 4,
    ARGS_PASS_NODE = 5,
    ARRAY_ACCESS_NODE = 6,
    ARRAY_INDEX_NODE = 7,
    ARRAY_OBJECT_NODE = 8,
    FUNCTION_OBJECT_NODE = 9,
    SYMBOL_NODE = 10,
    BODY_NODE = 11,
    CASE_LABELS_NODE = 12,
    GROUP_IF_NODES = 13,
    IF_BRANCH_NODE = 14,
    CONDITION_NODE = 15,
    FOR_INIT_NODE = 16,
    FOR_POST_NODE = 17,
    CONTINUE_NODE = 18,  // no children
    // The variable's declarator (in the body's scope), the container's
    // EXPRESSION_NODE, the declarators of the hidden variables holding the
    // container and the position, the position's start (the literal 0) and
    // the body
    FOR_IN_NODE = 19,
    BASE_CLASS_NODE = 20,
    CALLING_OBJECT_NODE = 21,
    ARRAY_REF_NODE = 22,
    FUNCTION_REF_NODE = 23,
    NEW_OBJECT_NODE = 24,
    DELETE_OBJECT_NODE = 25,
    STRUCT_NODE = 27,
    TRY_NODE = 28  // children: the try block, the catch variable's declarator, the catch block
};

// Nearly every node has a handful of children, and a big program has tens
// of thousands of nodes.
typedef std::vector<int, tSmallBlockAllocator<int>> tChildList;

class CASTNode {
public:
    uint8_t node_type = UNKNOWN_NODE;
    uint8_t keyword_info = KW_NONE;
    uint8_t operator_info = OP_NONE;
    // Prefix or postfix operator attached to an operand.
    uint8_t pre_post_operator_info = OP_NONE;
    // A member-access node: the slot position its member was found at last
    // (core/vm/CVirtualMachineObjects.cpp). Objects of one class have their
    // members at the same positions, so the hint nearly always holds; it is
    // checked by name, so a stale one only costs the search.
    int32_t memberSlotHint = -1;
    std::string symbol_value;
    int idxScope = -1;
    int line_value = -1;
    int idxAstParent = -1;
    tChildList children;  // -1 marks an empty slot
    int idxAstNode = -1;
    int idxSourceFile = -1;
    bool is_parenthesized = false;

    // Nodes and their child lists come from the engine's record pools: a
    // parse makes them by the thousand. Made with new (engine), given back
    // with destroy; a plain delete would not find the pool.
    explicit CASTNode(CEngine *engine) : children(tSmallBlockAllocator<int>(&engine->smallBlocks)) {}
    CASTNode(const CASTNode &) = default;
    static void *operator new(size_t bytes, CEngine *engine) { return engine->nodeRecords.allocate(bytes); }
    static void operator delete(void *record, CEngine *engine) {
        engine->nodeRecords.release(record, sizeof(CASTNode));
    }
    static void operator delete(void *record) = delete;
    static void destroy(CEngine *engine, CASTNode *node);

    // The pool belongs to the current registry set (core/CState), which binds it.
    static void setAstNodePool(CEngine *engine, std::vector<CASTNode *> *pool);
    static void setAstNodePool(std::vector<CASTNode *> *pool) { setAstNodePool(CEngine::current(), pool); }
    static std::vector<CASTNode *> *getAstNodePool(CEngine *engine);
    static std::vector<CASTNode *> *getAstNodePool() { return getAstNodePool(CEngine::current()); }

    // Start-up: node 0, the program body, with a new base scope (scope 0).
    static bool createProgramBody(CEngine *engine);
    static bool createProgramBody() { return createProgramBody(CEngine::current()); }

    // A new node appended to the pool; null when there is no pool.
    VORLA_API static CASTNode *newASTNode(CEngine *engine);
    VORLA_API static CASTNode *newASTNode() { return newASTNode(CEngine::current()); }
    // Null for -1 (silently) and for indexes outside the pool (logged). The
    // forms without an engine act on the current one (core/CEngine.h).
    VORLA_API static CASTNode *getAstNode(const CEngine *engine, int idxAstNode);
    VORLA_API static CASTNode *getAstNode(int idxAstNode) { return getAstNode(CEngine::current(), idxAstNode); }
    static int getAstNodeLine(const CEngine *engine, int idxAstNode);
    static int getAstNodeLine(int idxAstNode) { return getAstNodeLine(CEngine::current(), idxAstNode); }
    static CScope *getAstNodeScope(const CEngine *engine, int idxAstNode);
    static CScope *getAstNodeScope(int idxAstNode) { return getAstNodeScope(CEngine::current(), idxAstNode); }
    static std::string getAstNodeName(const CEngine *engine, int idxAstNode);
    static std::string getAstNodeName(int idxAstNode) { return getAstNodeName(CEngine::current(), idxAstNode); }
    static std::string getAstNodeSourceName(const CEngine *engine, int idxAstNode);
    static std::string getAstNodeSourceName(int idxAstNode) {
        return getAstNodeSourceName(CEngine::current(), idxAstNode);
    }
    // An entry in the engine's error store at the node's source and line:
    // the one place a node's error gets its "[source:line]" (-1, no node,
    // gives the unnamed source and line -1).
    static void writeNodeError(CEngine *engine, int idxAstNode, const char *format, ...) VORLA_PRINTF_LIKE(3, 4);
    static void writeNodeErrorV(CEngine *engine, int idxAstNode, const char *format, va_list args)
        VORLA_PRINTF_LIKE(3, 0);
    // First node in depth-first order from node 0 with that text and type
    // (and keyword, for KEYWORD_NODE); null if none.
    static CASTNode *findAstNode(CEngine *engine, const std::string &text, int nodeType, int keyword);
    static CASTNode *findAstNode(const std::string &text, int nodeType, int keyword) {
        return findAstNode(CEngine::current(), text, nodeType, keyword);
    }

    // Appends `child` (an index or -1) and, when `setParent`, names this node
    // as the child's parent.
    void addChild(CASTNode *child, bool setParent);

    // Each node's child count: a parse appends nodes and adds children to
    // node 0 and to the member lists of classes parsed before, so these
    // counts are all a failed parse needs to be undone.
    typedef std::vector<size_t> tPoolMark;
    static tPoolMark markPool(CEngine *engine);
    static tPoolMark markPool() { return markPool(CEngine::current()); }
    // Deletes the nodes made since `mark` and drops the children added since.
    static void rollbackPool(CEngine *engine, const tPoolMark &mark);
    static void rollbackPool(const tPoolMark &mark) { rollbackPool(CEngine::current(), mark); }

private:
    static bool isInPool(const CEngine *engine, int idxAstNode);
};
