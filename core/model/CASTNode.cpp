// The AST node pool: allocation, bounds-checked access, and the search for a
// declaration by name.
#include "core/model/CASTNode.h"

#include "core/CEngine.h"
#include "core/model/CScope.h"
#include "utils/CErrorStore.h"
#include "utils/CLog.h"
#include "utils/CRecordPool.h"

// Runs the destructor by hand and then hands the raw record back to the engine's pool, because the
// class's one-argument operator delete is deleted. The pointer in `astNodes` is left as it is, so
// the caller must drop that entry too, as rollbackPool does.
void CASTNode::destroy(CEngine *engine, CASTNode *node) {
    if (node == nullptr) return;
    node->~CASTNode();
    engine->nodeRecords.release(node, sizeof(CASTNode));
}

void CASTNode::setAstNodePool(CEngine *engine, std::vector<CASTNode *> *newPool) { engine->astNodes = newPool; }

std::vector<CASTNode *> *CASTNode::getAstNodePool(CEngine *engine) { return engine->astNodes; }

// Other code reaches the program body as node 0 and its scope as scope 0, which holds only if both
// pools are still empty here. Passing -1 as the parent makes the scope its own base.
bool CASTNode::createProgramBody(CEngine *engine) {
    CScope *scope = CScope::newScope(engine, -1);
    CASTNode *body = newASTNode(engine);
    if (scope == nullptr || body == nullptr) return false;
    body->node_type = BODY_NODE;
    body->idxScope = scope->idxScope;
    return true;
}

CASTNode *CASTNode::newASTNode(CEngine *engine) {
    if (engine->astNodes == nullptr) return nullptr;
    CASTNode *node = new (engine) CASTNode(engine);
    engine->astNodes->push_back(node);
    // Taken after the push, so the index equals the node's position: the first node gets 0, the
    // next 1.
    node->idxAstNode = static_cast<int>(engine->astNodes->size() - 1);
    // The source is recorded at creation, so an error written later still names the source the
    // node came from.
    node->idxSourceFile = engine->errors.currentSource();
    return node;
}

bool CASTNode::isInPool(const CEngine *engine, int idxAstNode) {
    // -1 is the ordinary "no node" value, so it is turned away before the test that logs.
    if (idxAstNode == -1) return false;
    const std::vector<CASTNode *> *nodes = engine->astNodes;
    if (nodes == nullptr || idxAstNode < 0 || static_cast<size_t>(idxAstNode) >= nodes->size()) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "Ast node out of bound");
        return false;
    }
    return true;
}

CASTNode *CASTNode::getAstNode(const CEngine *engine, int idxAstNode) {
    const std::vector<CASTNode *> *nodes = engine->astNodes;
    if (nodes != nullptr && idxAstNode >= 0 && static_cast<size_t>(idxAstNode) < nodes->size())
        return (*nodes)[idxAstNode];
    // Reached only when the direct test above failed. isInPool then decides between silence for -1
    // and a log entry for other bad indexes, and the result is null.
    return isInPool(engine, idxAstNode) ? (*nodes)[idxAstNode] : nullptr;
}

int CASTNode::getAstNodeLine(const CEngine *engine, int idxAstNode) {
    CASTNode *node = isInPool(engine, idxAstNode) ? (*engine->astNodes)[idxAstNode] : nullptr;
    return node != nullptr ? node->line_value : -1;
}

CScope *CASTNode::getAstNodeScope(const CEngine *engine, int idxAstNode) {
    CASTNode *node = isInPool(engine, idxAstNode) ? (*engine->astNodes)[idxAstNode] : nullptr;
    return node != nullptr ? CScope::getScopeNode(engine, node->idxScope) : nullptr;
}

// The two failures differ: -1 gives the text "undefined symbol", an index outside the pool gives
// an empty string and a log entry.
std::string CASTNode::getAstNodeName(const CEngine *engine, int idxAstNode) {
    if (idxAstNode == -1) return "undefined symbol";
    return isInPool(engine, idxAstNode) ? (*engine->astNodes)[idxAstNode]->symbol_value : "";
}

std::string CASTNode::getAstNodeSourceName(const CEngine *engine, int idxAstNode) {
    if (idxAstNode == -1) return UNNAMED_SOURCE;
    if (!isInPool(engine, idxAstNode)) return "";
    int idxSource = (*engine->astNodes)[idxAstNode]->idxSourceFile;
    return idxSource == -1 ? UNNAMED_SOURCE : engine->errors.parsedSourceName(idxSource);
}

void CASTNode::writeNodeError(CEngine *engine, int idxAstNode, const char *format, ...) {
    va_list args;
    va_start(args, format);
    writeNodeErrorV(engine, idxAstNode, format, args);
    va_end(args);
}

void CASTNode::writeNodeErrorV(CEngine *engine, int idxAstNode, const char *format, va_list args) {
    // The temporary string behind c_str() lives until the end of this full expression, so the
    // pointer stays valid for the whole writeV call.
    engine->errors.writeV(getAstNodeSourceName(engine, idxAstNode).c_str(), getAstNodeLine(engine, idxAstNode), format,
                          args);
}

CASTNode *CASTNode::findAstNode(CEngine *engine, const std::string &text, int nodeType, int keyword) {
    if (engine->astNodes == nullptr || engine->astNodes->empty()) return nullptr;
    // Iterative depth-first walk: a deep tree must not exhaust the C++ stack.
    std::vector<int> pending{0};
    while (!pending.empty()) {
        CASTNode *node = (*engine->astNodes)[pending.back()];
        pending.pop_back();
        // The keyword is compared only when a KEYWORD_NODE is sought; for other node types the
        // argument has no effect.
        if (node->node_type == nodeType && node->symbol_value == text &&
            (nodeType != KEYWORD_NODE || node->keyword_info == keyword)) {
            return node;
        }
        // Children are pushed last to first, so that the first child is popped next and the walk
        // keeps source order. With children 4 and 7, 7 is pushed, then 4, and the whole subtree of
        // 4 is searched before 7. Empty slots (-1) are skipped here.
        for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) {
            if (*child >= 0 && static_cast<size_t>(*child) < engine->astNodes->size()) pending.push_back(*child);
        }
    }
    return nullptr;
}

void CASTNode::addChild(CASTNode *child, bool setParent) {
    // Most nodes have one or two children: room for two at once saves the
    // second allocation of nearly every operator and declaration node.
    if (children.capacity() == 0) children.reserve(2);
    if (child == nullptr) {
        // An absent child still takes a slot, so the children after it keep their positions.
        children.push_back(-1);
        return;
    }
    children.push_back(child->idxAstNode);
    if (setParent) child->idxAstParent = idxAstNode;
}

CASTNode::tPoolMark CASTNode::markPool(CEngine *engine) {
    tPoolMark mark;
    if (engine->astNodes == nullptr) return mark;
    mark.reserve(engine->astNodes->size());
    for (const CASTNode *node : *engine->astNodes) mark.push_back(node->children.size());
    return mark;
}

void CASTNode::rollbackPool(CEngine *engine, const tPoolMark &mark) {
    // A pool smaller than the mark cannot be brought back to it, so nothing is touched.
    if (engine->astNodes == nullptr || engine->astNodes->size() < mark.size()) return;
    for (size_t i = mark.size(); i < engine->astNodes->size(); i++) destroy(engine, (*engine->astNodes)[i]);
    engine->astNodes->resize(mark.size());
    // The dropped children are the ones appended after the mark, which relies on lists having only
    // grown since. For a mark of {2, 0} and a pool of five nodes, nodes 2 to 4 are destroyed and
    // node 0 keeps its first two children.
    for (size_t i = 0; i < mark.size(); i++) (*engine->astNodes)[i]->children.resize(mark[i]);
}
