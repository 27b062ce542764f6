// Expression parser: operands (words, literals, calls, subscripts, vector and
// struct literals, new, anonymous functions) combined by precedence climbing
// over the levels of the operator table. One pass over the text: no operand
// is scanned twice, whatever the nesting.
#include <cstdarg>
#include <cstring>

#include "core/CEngine.h"
#include "core/model/CASTNode.h"
#include "core/model/CScope.h"
#include "core/parser/CLexer.h"
#include "core/parser/CParser.h"
#include "utils/CErrorStore.h"
#include "utils/CLog.h"

namespace {

// What the parser keeps about the last operand read, for messages.
struct tOperandText {
    const char *start = nullptr;
    const char *end = nullptr;
    int line = -1;

    std::string text() const { return start != nullptr ? std::string(start, end) : std::string(); }
    bool isSuper() const { return end - start == 5 && strncmp(start, "super", 5) == 0; }
};

// State of one expression while it is read.
struct tExpressionScan {
    CParser &parser;
    int *line;
    CScope *scope;
    tOperandText last;
    // Set after a struct literal, which ends the expression it starts.
    bool ended;
};

const char *parseLevel(const char *p, tExpressionScan &scan, int minLevel, bool negateFirst, CASTNode **out);

// binary_operator := any operator of level 0 to 8 in CLexer's table | "++" | "--"
// Binary reading of the operator written at an operand's end: "++" between
// operands is an addition of a unary plus, "--" an addition of a
// pre-decremented operand, and "-" an addition of the negated right side.
struct tBinaryOperator {
    PUNCTUATOR_TYPE stored;
    int level;
    const char *rightStart;
    bool negateRight;
};

tBinaryOperator readBinaryOperator(PUNCTUATOR_TYPE written, const char *at) {
    constexpr int ADDITIVE_LEVEL = 5;
    switch (written) {
        case OP_PRE_INC: return {OP_ADD, ADDITIVE_LEVEL, at + 1, false};
        case OP_PRE_DEC: return {OP_ADD, ADDITIVE_LEVEL, at, false};
        case OP_SUB: return {OP_ADD, ADDITIVE_LEVEL, at + 1, true};
        default:
            return {written, CLexer::getPunctuatorInfo(written).level, at + strlen(CLexer::getOperatorText(written)),
                    false};
    }
}

// The right side of a subtraction is negated where its first operand (or
// member chain) carries no operator of its own; otherwise, and for a
// parenthesised operand, an OP_SUB node with one child is put above it.
CASTNode *negate(tExpressionScan &scan, CASTNode *node) {
    if (node->pre_post_operator_info == OP_NONE && !node->is_parenthesized) {
        node->pre_post_operator_info = OP_SUB;
        return node;
    }
    CASTNode *negation = scan.parser.newNode(PUNCTUATOR_NODE, node->line_value, scan.scope);
    if (negation == nullptr) return nullptr;
    negation->operator_info = OP_SUB;
    negation->addChild(node, true);
    return negation;
}

// parenthesised := "(" expression ")"
// The prefix written before "(" becomes a node of its own above the
// parenthesised operand.
const char *parseParenthesised(const char *p, tExpressionScan &scan, PUNCTUATOR_TYPE prefix, int line,
                               CASTNode **out) {
    CASTNode *inner = nullptr;
    const char *close = scan.parser.parse_expression(p + 1, scan.line, scan.scope, &inner, 0, nullptr);
    if (close == nullptr) return nullptr;
    if (*close != ')')
        return scan.parser.fail(line, "Not closed parenthesis starting \"%s\"", CLexer::excerpt(p, close).c_str());
    if (inner == nullptr) return scan.parser.fail(line, "Expected expression");
    inner->is_parenthesized = true;
    scan.last = {p + 1, close, line};
    *out = inner;
    if (prefix != OP_NONE) {
        CASTNode *wrapper = scan.parser.newNode(PUNCTUATOR_NODE, line, scan.scope);
        if (wrapper == nullptr) return nullptr;
        wrapper->operator_info = prefix;
        wrapper->addChild(inner, true);
        *out = wrapper;
    }
    return close + 1;
}

// word_operand := word access_chain?   (word here includes "this", and "function" where no "(" follows it)
// A word, number or string literal, alone (a SYMBOL_NODE) or followed by
// calls and subscripts (a CALLING_OBJECT_NODE naming it).
const char *parseWord(const char *p, tExpressionScan &scan, int line, CASTNode **out, bool *chained) {
    CErrorStore &errors = scan.parser.engine->errors;
    const char *end = CLexer::isKeyword(p) == KW_FUNCTION ? p + strlen("function") : CLexer::scanToken(errors, p, line);
    if (end == nullptr) return nullptr;
    if (end == p) {
        if (!CLexer::reportUnexpected(errors, p, line)) scan.parser.fail(line, "Expected symbol");
        return nullptr;
    }
    std::string word(p, end);
    scan.last = {p, end, line};
    const char *after = CLexer::skipBlanks(end, scan.line);
    if (*after == '(' || *after == '[') {
        *chained = true;
        const char *q = scan.parser.parse_access_chain(after, scan.line, scan.scope, out, word, nullptr);
        if (q != nullptr) scan.last.end = q;
        return q;
    }
    *out = scan.parser.newNode(SYMBOL_NODE, line, scan.scope);
    if (*out == nullptr) return nullptr;
    (*out)->symbol_value = word;
    return after;
}

// operand := prefix? (parenthesised | (anonymous_function | vector) access_chain? | new | word_operand) postfix?
// prefix := "++" | "--" | "+" | "-" | "!";  postfix := "++" | "--" followed by the end, an operator, "," ";" ")" or "]"
// Not both a prefix and a postfix; "delete" is a statement, refused here.
const char *parseOperand(const char *p, tExpressionScan &scan, CASTNode **out) {
    int line = *scan.line;
    PUNCTUATOR_TYPE prefix = CLexer::preOperator(p);
    if (prefix != OP_NONE) p = CLexer::skipBlanks(p + strlen(CLexer::getOperatorText(prefix)), scan.line);
    const char *start = p;
    CASTNode *node = nullptr;
    bool postfixAllowed = false;
    KEYWORD_TYPE keyword = CLexer::isKeyword(p);
    int scratch = line;
    // Without "(" after it, `function` is the type name of `x instanceof function`.
    bool anonymousFunction =
        keyword == KW_FUNCTION && *CLexer::skipBlanks(p + strlen("function"), &scratch) == '(';
    if (*p == '(') {
        p = parseParenthesised(p, scan, prefix, line, &node);
        prefix = OP_NONE;
    } else if (anonymousFunction || *p == '[') {
        if (anonymousFunction) {
            if (prefix == OP_PRE_INC || prefix == OP_PRE_DEC) {
                return scan.parser.fail(line, "Unexpected '%s' before '('", CLexer::getOperatorText(prefix));
            }
            p = scan.parser.parse_function(p, scan.line, scan.scope, &node);
        } else {
            p = scan.parser.parse_list('[', ']', p, scan.line, scan.scope, &node);
            if (p != nullptr) node->node_type = ARRAY_OBJECT_NODE;
        }
        if (p == nullptr) return nullptr;
        const char *after = CLexer::skipBlanks(p, scan.line);
        if (*after == '(' || *after == '[') {
            CASTNode *literal = node;
            p = scan.parser.parse_access_chain(after, scan.line, scan.scope, &node, "", literal);
            postfixAllowed = true;
        }
        if (p != nullptr) scan.last = {start, p, line};
    } else if (keyword == KW_NEW) {
        p = scan.parser.parse_new(p, scan.line, scan.scope, &node);
        if (p != nullptr) scan.last = {start, p, line};
        postfixAllowed = true;
    } else if (keyword == KW_DELETE) {
        CLexer::reportUnexpected(scan.parser.engine->errors, p, line);
        return nullptr;
    } else {
        p = parseWord(p, scan, line, &node, &postfixAllowed);
    }
    if (p == nullptr) return nullptr;

    PUNCTUATOR_TYPE postfix = OP_NONE;
    if (postfixAllowed) {
        const char *after = CLexer::skipBlanks(p, scan.line);
        postfix = CLexer::postOperator(after);
        p = postfix != OP_NONE ? after + 2 : after;
    } else if (node->node_type == SYMBOL_NODE) {
        postfix = CLexer::postOperator(p);
        if (postfix != OP_NONE) p += 2;
    }
    if (prefix != OP_NONE && postfix != OP_NONE) {
        return scan.parser.fail(line, "object \"%s\" has left \"%s\" and right \"%s\" is ambiguous",
                                scan.last.text().c_str(), CLexer::getOperatorText(prefix),
                                CLexer::getOperatorText(postfix));
    }
    if (prefix != OP_NONE || postfix != OP_NONE) node->pre_post_operator_info = prefix != OP_NONE ? prefix : postfix;
    node->line_value = line;
    *out = node;
    return p;
}

// expression(n) := operand (operator of level k >= n, then expression(k) if k groups right, else expression(k + 1))*
// One function climbs all the levels; spelt out per level, from 0 (loosest) to 8 (tightest):
//   assignment     := struct | ternary (("=" | "+=" | "-=" | "*=" | "/=" | "%=") assignment)?   (precedence 0 of 8)
//   ternary        := or (("?" | ":") ternary)?   (precedence 1 of 8; "?" and ":" are two binary operators)
//   or             := and ("||" and)*   (precedence 2 of 8)
//   and            := comparison ("&&" comparison)*   (precedence 3 of 8)
//   comparison     := additive (("==" | "!=" | "<" | "<=" | ">" | ">=" | "instanceof") additive)*   (4 of 8)
//   additive       := multiplicative (("+" | "-" | "<<" | ">>" | "&" | "|" | "^") multiplicative)*   (5 of 8)
//   multiplicative := not (("*" | "/" | "%") not)*   (precedence 6 of 8)
//   not            := member ("!" member)*   (precedence 7 of 8)
//   member         := operand ("." member)?   (precedence 8 of 8)
// A struct literal ends the expression it starts; an operand "super" takes no operator after it.
const char *parseLevel(const char *p, tExpressionScan &scan, int minLevel, bool negateFirst, CASTNode **out) {
    CNestingGuard guard(scan.parser);
    p = CLexer::skipBlanks(p, scan.line);
    if (!scan.parser.checkNesting(*scan.line)) return nullptr;
    if (minLevel == 0 && *p == '{') {
        scan.ended = true;
        return scan.parser.parse_struct(p, scan.line, scan.scope, out);
    }
    CASTNode *left = nullptr;
    p = parseOperand(p, scan, &left);
    if (p == nullptr) return nullptr;
    bool pendingNegate = negateFirst;
    for (;;) {
        const char *at = CLexer::skipBlanks(p, scan.line);
        bool terminated = CParser::isTerminator(*at);
        PUNCTUATOR_TYPE written = terminated ? OP_NONE : CLexer::isOperator(at);
        if (!terminated && written == OP_NONE) {
            return scan.parser.fail(scan.last.line, "expected ';' or operator or punctuator after \"%s\"",
                                    scan.last.text().c_str());
        }
        tBinaryOperator op = terminated ? tBinaryOperator{OP_NONE, -1, at, false} : readBinaryOperator(written, at);
        // A member chain is complete once an operator of another level follows.
        if (pendingNegate && op.level != CLexer::MAX_PRECEDENCE_LEVEL) {
            left = negate(scan, left);
            if (left == nullptr) return nullptr;
            pendingNegate = false;
        }
        if (terminated || op.level < minLevel) {
            *out = left;
            return at;
        }
        if (scan.last.isSuper()) return scan.parser.fail(*scan.line, "Invalid using \"super\" keyword");
        int operatorLine = *scan.line;
        CASTNode *right = nullptr;
        int rightLevel = CLexer::groupsToRight(op.level) ? op.level : op.level + 1;
        p = parseLevel(op.rightStart, scan, rightLevel, op.negateRight, &right);
        if (p == nullptr) return nullptr;
        CASTNode *node = scan.parser.newNode(PUNCTUATOR_NODE, operatorLine, scan.scope);
        if (node == nullptr) return nullptr;
        node->operator_info = op.stored;
        node->addChild(left, true);
        node->addChild(right, true);
        if (op.stored == OP_FIELD && !left->is_parenthesized) {
            // An operator written before `a` in `a.b` applies to the access;
            // one inside parentheses, as in `(-a).b`, stays with its operand.
            node->pre_post_operator_info = left->pre_post_operator_info;
            left->pre_post_operator_info = OP_NONE;
        }
        left = node;
        if (scan.ended) {
            *out = left;
            return p;
        }
    }
}

}  // namespace

CASTNode *CParser::newNode(int type, int line, CScope *scope) {
    CASTNode *node = CASTNode::newASTNode(engine);
    if (node == nullptr) {
        fail(line, "no syntax tree to parse into (the engine has no registry set)");
        return nullptr;
    }
    node->node_type = static_cast<uint8_t>(type);
    node->line_value = line;
    if (scope != nullptr) node->idxScope = scope->idxScope;
    return node;
}

const char *CParser::fail(int line, const char *format, ...) {
    va_list args;
    va_start(args, format);
    engine->errors.writeV(engine->errors.currentSourceName(), line, format, args);
    va_end(args);
    return nullptr;
}

bool CParser::checkNesting(int line) {
    if (nestingDepth <= MAX_NESTING_DEPTH) return true;
    fail(line, "nested too deeply (more than %i levels)", MAX_NESTING_DEPTH);
    return false;
}

// expression_node := expression   (wrapped in an EXPRESSION_NODE; refused at the end of the text)
const char *CParser::parse_expression_node(const char *p, int *line, CScope *scope, CASTNode **out) {
    *out = nullptr;
    p = CLexer::skipBlanks(p, line);
    if (*p == '\0') return fail(*line, "End string");
    int startLine = *line;
    CASTNode *root = nullptr;
    p = parse_expression(p, line, scope, &root, 0, nullptr);
    if (p == nullptr || root == nullptr) return p;
    CASTNode *expression = newNode(EXPRESSION_NODE, startLine, scope);
    if (expression == nullptr) return nullptr;
    expression->addChild(root, true);
    *out = expression;
    return p;
}

// expression(level) := expression at precedence `level` (see parseLevel); nothing before ")" "," ";" "]" "}"
const char *CParser::parse_expression(const char *p, int *line, CScope *scope, CASTNode **out, int level,
                                      CASTNode *parent) {
    *out = nullptr;
    if (level > CLexer::MAX_PRECEDENCE_LEVEL) {
        CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "Internal:Cannot find ast tree operator");
        return nullptr;
    }
    p = CLexer::skipBlanks(p, line);
    if (isTerminator(*p)) return p;
    tExpressionScan scan{*this, line, scope, {}, false};
    p = parseLevel(p, scan, level, false, out);
    if (p != nullptr) (*out)->idxAstParent = parent != nullptr ? parent->idxAstNode : -1;
    return p;
}

// list(open, close) := open (expression_node ("," expression_node)* ","?)? close
// arguments := list("(", ")");  vector := list("[", "]")
const char *CParser::parse_list(char open, char close, const char *p, int *line, CScope *scope, CASTNode **out) {
    *out = nullptr;
    int startLine = *line;
    const char *at = CLexer::skipBlanks(p, &startLine);
    if (*at != open) return nullptr;
    *line = startLine;
    CASTNode *list = newNode(UNKNOWN_NODE, startLine, scope);
    if (list == nullptr) return nullptr;
    p = CLexer::skipBlanks(at + 1, line);
    if (*p == close) {
        *out = list;
        return p + 1;
    }
    for (;;) {
        if (*p == ',') return fail(*line, "Unexpected , at line %i", *line);
        CASTNode *element = nullptr;
        p = parse_expression_node(p, line, scope, &element);
        if (p == nullptr) return nullptr;
        if (element == nullptr) return fail(startLine, "Expected %c", close);
        list->addChild(element, false);
        p = CLexer::skipBlanks(p, line);
        if (*p == ',') {
            p = CLexer::skipBlanks(p + 1, line);
            if (*p != close) continue;
        }
        if (*p != close) return fail(startLine, "Expected %c", close);
        *out = list;
        return p + 1;
    }
}

// struct := "{" (word ":" expression_node ("," word ":" expression_node)*)? "}"   (no "," before the "}")
const char *CParser::parse_struct(const char *p, int *line, CScope *scope, CASTNode **out) {
    *out = nullptr;
    p = CLexer::skipBlanks(p, line);
    if (*p != '{') return fail(*line, "Expected '{'");
    CASTNode *structNode = newNode(STRUCT_NODE, *line, scope);
    if (structNode == nullptr) return nullptr;
    p = CLexer::skipBlanks(p + 1, line);
    if (*p == '}') {
        *out = structNode;
        return p + 1;
    }
    for (;;) {
        int keyLine = *line;
        const char *keyEnd = CLexer::scanToken(engine->errors, p, keyLine);
        if (keyEnd == nullptr) return nullptr;
        if (keyEnd == p) return fail(keyLine, "Expected symbol after ','");
        std::string key(p, keyEnd);
        p = CLexer::skipBlanks(keyEnd, line);
        if (*p != ':') return fail(keyLine, "Expected ':'");
        CASTNode *value = nullptr;
        p = parse_expression_node(p + 1, line, scope, &value);
        if (p == nullptr) return nullptr;
        if (value == nullptr) return fail(keyLine, "Expected expression");
        value->symbol_value = key;
        value->line_value = keyLine;
        structNode->addChild(value, true);
        p = CLexer::skipBlanks(p, line);
        if (*p == '}') break;
        if (*p != ',') return fail(*line, "expected '}' or ','");
        p = CLexer::skipBlanks(p + 1, line);
    }
    *out = structNode;
    return p + 1;
}

// access_chain := (arguments | ("[" expression_node ","? "]")+)+
const char *CParser::parse_access_chain(const char *p, int *line, CScope *scope, CASTNode **out,
                                        const std::string &objectText, CASTNode *object) {
    *out = nullptr;
    CASTNode *previous = nullptr;
    p = CLexer::skipBlanks(p, line);
    // Built in a loop, each access the third child of the one before, so a
    // long chain costs no C++ stack.
    while (*p == '(' || *p == '[') {
        int accessLine = *line;
        bool isCall = *p == '(';
        CASTNode *calling = newNode(CALLING_OBJECT_NODE, accessLine, scope);
        if (calling == nullptr) return nullptr;
        CASTNode *accessed = previous == nullptr ? object : nullptr;
        if (accessed == nullptr) {
            accessed = newNode(isCall ? FUNCTION_REF_NODE : ARRAY_REF_NODE, accessLine, scope);
            if (accessed == nullptr) return nullptr;
            accessed->symbol_value = previous == nullptr ? objectText : "--";
        }
        CASTNode *access = nullptr;
        if (isCall) {
            p = parse_list('(', ')', p, line, scope, &access);
            if (p == nullptr) return nullptr;
            access->node_type = ARGS_PASS_NODE;
        } else {
            access = newNode(ARRAY_ACCESS_NODE, accessLine, scope);
            if (access == nullptr) return nullptr;
            while (*p == '[') {
                int indexLine = *line;
                CASTNode *index = nullptr;
                p = parse_list('[', ']', p, line, scope, &index);
                if (p == nullptr) return nullptr;
                if (index->children.size() != 1) return fail(indexLine, "Invalid array access");
                index->node_type = ARRAY_INDEX_NODE;
                index->line_value = indexLine;
                access->addChild(index, false);
                p = CLexer::skipBlanks(p, line);
            }
        }
        calling->addChild(accessed, true);
        calling->addChild(access, true);
        if (previous == nullptr) {
            *out = calling;
        } else {
            previous->addChild(calling, true);
        }
        previous = calling;
        p = CLexer::skipBlanks(p, line);
    }
    return p;
}
