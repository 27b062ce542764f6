// Test fixture of the parser tests: fresh node and scope pools with node 0,
// a parse entry, and a compact text form of a tree so that tests compare
// whole shapes in one line.
//
// Dump notation: an operator node is "(left op right)", or "op[child]" with
// one child; an operand is its text; prefix and postfix operators are written
// around it ("-a", "x++"); a parenthesised operand is "<...>"; an
// EXPRESSION_NODE is "E{...}" ("E{key: ...}" in a struct); every other node is
// its kind, its text in quotes, and its children in braces.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CEngine.h"
#include "core/model/CASTNode.h"
#include "core/model/CScope.h"
#include "core/parser/CLexer.h"
#include "core/parser/CParser.h"
#include "utils/CErrorStore.h"

class ParserTest : public ::testing::Test {
protected:
    // An engine of the fixture's own holds the node and scope records.
    CEngine engine;
    CEngineScope current{&engine};
    std::vector<CASTNode *> nodes;
    std::vector<CScope *> scopes;
    std::vector<tInfoParsedSource> sources{{"undefined"}};

    void SetUp() override {
        CASTNode::setAstNodePool(&nodes);
        CScope::setScopePool(&scopes);
        bindParsedSources(&sources);
        ASSERT_TRUE(CASTNode::createProgramBody());
        clearErrors();
        setCurrentSource(-1);
    }

    void TearDown() override {
        for (CASTNode *node : nodes) CASTNode::destroy(&engine, node);
        for (CScope *scope : scopes) CScope::destroy(&engine, scope);
        nodes.clear();
        scopes.clear();
        sources.resize(1);
        CASTNode::setAstNodePool(nullptr);
        CScope::setScopePool(nullptr);
        bindParsedSources(nullptr);
    }

    // Fresh pools, so that names registered by one case do not reach the next.
    void reset() {
        TearDown();
        SetUp();
    }

    bool parse(const std::string &text) {
        clearErrors();
        return CParser(&engine).parseProgram(text.c_str());
    }

    std::string errors() const { return getErrorStoreText(); }

    CASTNode *node(short idx) const { return CASTNode::getAstNode(idx); }
    CASTNode *statement(size_t i) const { return node(node(0)->children.at(i)); }
    size_t statementCount() const { return node(0)->children.size(); }

    // The tree of the last top-level statement.
    std::string lastTree() const { return dump(node(0)->children.back()); }

    // Parses one expression statement and returns its tree ("" on failure).
    std::string expressionTree(const std::string &text) {
        if (!parse(text + ";")) return "";
        return lastTree();
    }

    static std::string kindName(int type) {
        switch (type) {
            case UNKNOWN_NODE: return "UNKNOWN";
            case KEYWORD_NODE: return "KW";
            case ARGS_DECL_NODE: return "ARGS_DECL";
            case ARGS_PASS_NODE: return "ARGS";
            case ARRAY_ACCESS_NODE: return "ACCESS";
            case ARRAY_INDEX_NODE: return "INDEX";
            case ARRAY_OBJECT_NODE: return "VECTOR";
            case FUNCTION_OBJECT_NODE: return "FUNCTION";
            case BODY_NODE: return "BODY";
            case CASE_LABELS_NODE: return "LABELS";
            case GROUP_IF_NODES: return "IF_GROUP";
            case IF_BRANCH_NODE: return "BRANCH";
            case CONDITION_NODE: return "COND";
            case FOR_INIT_NODE: return "INIT";
            case FOR_POST_NODE: return "POST";
            case BASE_CLASS_NODE: return "BASE";
            case CALLING_OBJECT_NODE: return "CALLING";
            case ARRAY_REF_NODE: return "AREF";
            case FUNCTION_REF_NODE: return "FREF";
            case NEW_OBJECT_NODE: return "NEW";
            case DELETE_OBJECT_NODE: return "DELETE";
            case STRUCT_NODE: return "STRUCT";
            default: return "?" + std::to_string(type);
        }
    }

    static std::string decorate(const CASTNode *n, std::string text) {
        if (n->is_parenthesized) text = "<" + text + ">";
        switch (n->pre_post_operator_info) {
            case OP_NONE: return text;
            case OP_POST_INC:
            case OP_POST_DEC: return text + CLexer::getOperatorText(n->pre_post_operator_info);
            default: return CLexer::getOperatorText(n->pre_post_operator_info) + text;
        }
    }

    static std::string dump(short idx) {
        CASTNode *n = CASTNode::getAstNode(idx);
        if (n == nullptr) return "_";
        std::vector<std::string> kids;
        for (short child : n->children) kids.push_back(dump(child));
        if (n->node_type == SYMBOL_NODE) return decorate(n, n->symbol_value);
        if (n->node_type == PUNCTUATOR_NODE) {
            std::string op = CLexer::getOperatorText(n->operator_info);
            if (kids.size() == 2) return decorate(n, "(" + kids[0] + " " + op + " " + kids[1] + ")");
            return decorate(n, op + "[" + (kids.empty() ? "" : kids[0]) + "]");
        }
        if (n->node_type == EXPRESSION_NODE) {
            std::string key = n->symbol_value.empty() ? "" : n->symbol_value + ": ";
            return "E{" + key + (kids.empty() ? "" : kids[0]) + "}";
        }
        std::string text = kindName(n->node_type);
        if (n->node_type == KEYWORD_NODE) text += ":" + std::string(CLexer::getKeywordText(n->keyword_info));
        if (!n->symbol_value.empty()) text += "'" + n->symbol_value + "'";
        if (!kids.empty()) {
            text += "{";
            for (size_t i = 0; i < kids.size(); i++) text += (i ? ", " : "") + kids[i];
            text += "}";
        }
        return decorate(n, text);
    }
};
