// Statement parser: statement lists, blocks, if/else, while, do-while, for,
// for-in, switch, return, break, continue, try/catch, and the dispatch of
// keyword statements.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/CEngine.h"
#include "core/model/CASTNode.h"
#include "core/model/CScope.h"
#include "core/parser/CLexer.h"
#include "core/parser/CParser.h"
#include "utils/CErrorStore.h"
#include "utils/CLog.h"

namespace {

using tStatementParser = const char *(CParser::*)(const char *, int *, CScope *, CASTNode **);

// The statement parser of each keyword row; keywords without one (else, case,
// default, this, new...) are not statements of their own.
const tStatementParser statementParsers[] = {
    nullptr,                     // KW_NONE
    &CParser::parse_if,          // KW_IF
    nullptr,                     // KW_ELSE
    &CParser::parse_for,         // KW_FOR
    &CParser::parse_while,       // KW_WHILE
    &CParser::parse_do_while,    // KW_DO
    &CParser::parse_var,         // KW_VAR
    &CParser::parse_switch,      // KW_SWITCH
    nullptr,                     // KW_CASE
    nullptr,                     // KW_DEFAULT
    &CParser::parse_break,       // KW_BREAK
    &CParser::parse_return,      // KW_RETURN
    &CParser::parse_function,    // KW_FUNCTION
    nullptr,                     // KW_CLASS: run by the dispatcher itself
    nullptr,                     // KW_THIS
    nullptr,                     // KW_NEW
    &CParser::parse_delete,      // KW_DELETE
};
// parse_keyword_statement indexes the table with the keyword's value, so the rows must stand in
// the order of the enum. This check catches a wrong number of rows, but not two rows that have
// been swapped.
static_assert(sizeof(statementParsers) / sizeof(statementParsers[0]) == MAX_KEYWORD,
              "one statement parser slot per keyword");

// The messages of one parenthesised condition; `failed` is added after the
// expression's own message when the expression fails (null: nothing).
struct tConditionMessages {
    // Reported at the line of the token found where "(" should stand.
    const char *open;
    const char *failed;
    // Reported at the line of "(" when the expression ends at something other than ")".
    const char *unclosed;
};

const tConditionMessages IF_MESSAGES = {"Expected '(' if", "Expected ')' if", "Expected ')'"};
const tConditionMessages WHILE_MESSAGES = {"Expected '(' while", "Expected ')' while", "Expected ')'"};
const tConditionMessages DO_WHILE_MESSAGES = {"Expected '(' do-while expression", "Expected ')' do-while expression",
                                              "Expected ')' at line"};
// With a null `failed`, a broken switch value leaves just the message of the expression itself.
const tConditionMessages SWITCH_MESSAGES = {"Expected '(' switch", nullptr, "Expected ')' switch"};

// condition := "(" expression_node ")"   (not empty)
// The EXPRESSION_NODE in *expression and the line of "(" in *conditionLine;
// the position after ")".
const char *parseCondition(CParser &parser, const char *p, int *line, CScope *scope, const tConditionMessages &messages,
                           CASTNode **expression, int *conditionLine) {
    // Blanks are skipped before the line is taken, so a "(" on a later line than its keyword gives
    // its own line. The errors after this one use that line, even when the expression runs over
    // several more.
    p = CLexer::skipBlanks(p, line);
    *conditionLine = *line;
    if (*p != '(') return parser.fail(*line, "%s", messages.open);
    // The parser returns the position where the expression ended, which is not checked yet, and
    // leaves *expression null when there was nothing to parse.
    const char *close = parser.parse_expression_node(p + 1, line, scope, expression);
    if (close == nullptr) {
        return messages.failed != nullptr ? parser.fail(*conditionLine, "%s", messages.failed) : nullptr;
    }
    if (*close != ')') return parser.fail(*conditionLine, "%s", messages.unclosed);
    // Reached for "()": the expression parser succeeded without making a node. Callers can
    // therefore add *expression as a child without testing it.
    if (*expression == nullptr) return parser.fail(*conditionLine, "no conditional expression");
    return close + 1;
}

// condition (see parseCondition)
// A CONDITION_NODE holding the condition at the position.
const char *parseConditionNode(CParser &parser, const char *p, int *line, CScope *scope,
                               const tConditionMessages &messages, CASTNode **out) {
    CASTNode *expression = nullptr;
    int conditionLine = -1;
    // The condition node is made after the parse because its line, that of "(", is known by then.
    p = parseCondition(parser, p, line, scope, messages, &expression, &conditionLine);
    if (p == nullptr) return nullptr;
    *out = parser.newNode(CONDITION_NODE, conditionLine, scope);
    if (*out == nullptr) return nullptr;
    (*out)->addChild(expression, false);
    return p;
}

// block (see parse_block), in a scope of its own
// A block that must stand at the position (the caller has checked the "{").
const char *parseRequiredBlock(CParser &parser, const char *p, int *line, CScope *scope, CASTNode *owner) {
    // The flag can stay local: parse_block returns null without setting it just when no "{" stands
    // at the position, which the caller has ruled out. A null from here is therefore a real
    // failure.
    bool error = false;
    CASTNode *block = nullptr;
    p = parser.parse_block(p, line, scope, &error, &block, true);
    // The block is appended, so its place among the owner's children depends on when this is
    // called: a while node adds its condition first, a for node has its three clause slots filled
    // first.
    if (p != nullptr) owner->addChild(block, false);
    return p;
}

// Only `default` survives in a group that joins it with case labels.
void dropCasesJoinedByDefault(const CEngine *engine, CASTNode *labels) {
    // A single label, `default` included, has nothing to be joined with.
    if (labels->children.size() < 2) return;
    bool hasDefault = std::any_of(labels->children.begin(), labels->children.end(), [engine](int idx) {
        return CASTNode::getAstNode(engine, idx)->keyword_info == KW_DEFAULT;
    });
    if (!hasDefault) return;
    // For "case 1: default: case 2:" the list of three shrinks to the one `default` label, with a
    // warning each for 1 and 2. parse_switch relies on this when it looks at the first label
    // alone. The dropped texts stay in the switch's list of seen labels, so a later "case 1:" is
    // still refused as a repeat.
    tChildList kept;
    for (int idx : labels->children) {
        CASTNode *label = CASTNode::getAstNode(engine, idx);
        if (label->keyword_info == KW_DEFAULT) {
            kept.push_back(idx);
        } else {
            CLog::print(__FILE__, __LINE__, CLog::LEVEL_WARNING,
                        "Ignored case %s defined at line %i because is joined by default keyword",
                        label->symbol_value.c_str(), label->line_value);
        }
    }
    labels->children = kept;
}

// case_labels := (("case" ("+" | "-")? word | "default") ":")+
// The labels of one switch group; no label may repeat within the switch.
const char *parseCaseLabels(CParser &parser, const char *p, int *line, CScope *scope, CASTNode *labels,
                            std::vector<std::string> *seen) {
    // Takes labels until something else stands at the position, which is then the first statement
    // of the group. A group that starts without a label is an error.
    for (;;) {
        KEYWORD_TYPE keyword = CLexer::isKeyword(p);
        if (keyword != KW_CASE && keyword != KW_DEFAULT) {
            return labels->children.empty() ? parser.fail(*line, "Expected case or default in switch") : p;
        }
        int labelLine = *line;
        p = CParser::skipKeyword(p, keyword, line);
        std::string text = "default";
        if (keyword == KW_CASE) {
            // The start is kept from before the sign, so that the sign becomes part of the label's
            // text: "case -5:" gives "-5".
            const char *start = p;
            if (*p == '+' || *p == '-') p++;
            // What follows the optional sign must be a single word, so an operator or punctuator
            // here is refused by name before the token is scanned.
            PUNCTUATOR_TYPE op = CLexer::isOperator(p);
            if (op == OP_NONE) op = CLexer::isPunctuator(p);
            if (op != OP_NONE) return parser.fail(labelLine, "unexpected token %s", CLexer::getOperatorText(op));
            const char *end = CLexer::scanToken(parser.engine->errors, p, labelLine);
            if (end == nullptr) return nullptr;
            // An empty token means no word could be read here, as at the end of the text.
            if (end == p) return parser.fail(labelLine, "Expected '}' switch");
            text.assign(start, end);
            p = end;
        }
        p = CLexer::skipBlanks(p, line);
        if (*p != ':') return parser.fail(labelLine, "Expected ':' after case");
        // `seen` belongs to the whole switch and is passed to each group, so a repeat is found
        // across groups as well as within one. Labels are compared by their text, and `default` is
        // entered as a text too, which limits a switch to one `default`.
        if (std::find(seen->begin(), seen->end(), text) != seen->end()) {
            return parser.fail(labelLine, "Symbol %s repeteaded in switch", text.c_str());
        }
        seen->push_back(text);
        CASTNode *label = parser.newNode(KEYWORD_NODE, labelLine, scope);
        if (label == nullptr) return nullptr;
        label->keyword_info = keyword;
        label->symbol_value = text;
        labels->addChild(label, true);
        // Steps over ":" and the blanks after it, so that the next round, or the statement parser,
        // starts on a token.
        p = CLexer::skipBlanks(p + 1, line);
    }
}

// switch_group := case_labels statements "break" ";"
const char *parseSwitchGroup(CParser &parser, const char *p, int *line, CScope *scope, CASTNode *switchNode,
                             std::vector<std::string> *seen, CASTNode **group) {
    *group = parser.newNode(UNKNOWN_NODE, -1, scope);
    // The group has a fixed layout: child 0 holds the labels and child 1 the body. The second slot
    // is reserved with a null child and filled in once the statements have been parsed.
    CASTNode *labels = parser.newNode(CASE_LABELS_NODE, -1, scope);
    if (*group == nullptr || labels == nullptr) return nullptr;
    (*group)->addChild(labels, false);
    (*group)->addChild(nullptr, false);
    // Attached before its contents are parsed, so the groups stand under the switch in the order
    // of the text until parse_switch moves the default one.
    switchNode->addChild(*group, false);
    p = parseCaseLabels(parser, p, line, scope, labels, seen);
    if (p == nullptr) return nullptr;
    dropCasesJoinedByDefault(parser.engine, labels);

    // The statements get a scope of their own, so names declared in one group are kept apart from
    // those of the next.
    CScope *groupScope = scope->pushScope();
    (*group)->idxScope = groupScope->idxScope;
    bool error = false;
    CASTNode *body = nullptr;
    // With breaks allowed, the list stops at a "break" of its own level and leaves it unread. A
    // "break" deeper down, say in an if block, is parsed by that block's own list and goes to
    // parse_break.
    p = parser.parse_statements(p, line, groupScope, &error, &body, true, false);
    if (p == nullptr) return nullptr;
    body->node_type = BODY_NODE;
    (*group)->children[1] = body->idxAstNode;
    // The list may also have stopped at "}" or at the end of the text. Both are refused, so there
    // is no falling through from one group to the next: "case 1: f(); }" is an error.
    if (!CParser::startsWithKeyword(p, KW_BREAK)) return parser.fail(*line, "Expected break");
    p = CParser::skipKeyword(p, KW_BREAK, line);
    if (*p != ';') return parser.fail(*line, "Expected break");
    // Reached on success alone. After a failure the group's scope stays current, and parseProgram
    // returns to the top before it parses again.
    groupScope->popScope();
    // The caller's loop tests the character here for "}" directly, so the blanks must be gone.
    return CLexer::skipBlanks(p + 1, line);
}

// expression_statement := expression_node ";"
const char *parseExpressionStatement(CParser &parser, const char *p, int *line, CScope *scope, int statementLine,
                                     CASTNode **out) {
    const char *start = p;
    p = parser.parse_expression_node(p, line, scope, out);
    if (p == nullptr) return nullptr;
    // Kept before the blanks are skipped, so that the excerpt in the message ends with the
    // expression.
    const char *end = p;
    p = CLexer::skipBlanks(p, line);
    // A ")" left over after a complete expression has no "(" to match, which says more than asking
    // for ";". Both messages give the line where the statement starts, not the line where the
    // parser stopped.
    if (*p == ')') return parser.fail(statementLine, "missing open parenthesis");
    if (*p != ';')
        return parser.fail(statementLine, "Expected ';' at expression starting \"%s\"",
                           CLexer::excerpt(start, end).c_str());
    return p + 1;
}

// "var" name "in"   (how a for-in's header starts), without reporting anything
bool forInStandsAt(const char *p) {
    // For "var item in list" this is true. For "var index = 0" the name is read as a whole and "="
    // follows it, so the header is read as three clauses.
    if (!CParser::startsWithKeyword(p, KW_VAR)) return false;
    // A line counter of its own, because this is a look ahead: parse_for_in or parseForClauses
    // reads the same text again and counts its lines then.
    int line = 0;
    p = CParser::skipKeyword(p, KW_VAR, &line);
    const char *nameEnd = CLexer::skipName(p);
    if (nameEnd == p) return false;
    return CLexer::contextualWord(CLexer::skipBlanks(nameEnd, &line), "in") != nullptr;
}

// for_clauses := (var | expression_node? ";") expression_node ";" expression_node? ")" block
const char *parseForClauses(CParser &parser, const char *p, int *line, CASTNode *node, CScope *header) {
    // Indexed by slot: the first two clauses end at ";" and the third at the ")" of the header.
    static const NODE_TYPE clauseTypes[] = {FOR_INIT_NODE, CONDITION_NODE, FOR_POST_NODE};
    static const char clauseEnds[] = {';', ';', ')'};
    const int forLine = node->line_value;
    // The three slots are set up first and filled by index, so the body, appended at the end,
    // becomes child 3.
    node->children = {-1, -1, -1};
    for (int slot = 0; slot < 3; slot++) {
        // A wrapper is made even for an empty clause. In "for (; i < 3;)" slots 0 and 2 hold
        // wrappers without children, and the condition is still found at index 1.
        CASTNode *wrapper = parser.newNode(clauseTypes[slot], -1, header);
        if (wrapper == nullptr) return nullptr;
        CASTNode *clause = nullptr;
        // parse_var takes its own ";", so this path goes on to the next slot without looking for a
        // clause end.
        if (slot == 0 && CParser::startsWithKeyword(p, KW_VAR)) {
            p = parser.parse_var(p, line, header, &clause);
            if (p == nullptr) return nullptr;
        } else {
            p = parser.parse_expression_node(p, line, header, &clause);
            if (p == nullptr) return nullptr;
            p = CLexer::skipBlanks(p, line);
            if (*p != clauseEnds[slot]) return parser.fail(forLine, "Expected '%c' in for statment", clauseEnds[slot]);
            p++;
        }
        // Empty first and third clauses mean no initialisation and no step.
        if (clause == nullptr && slot == 1) return parser.fail(forLine, "Expected condition in for statment");
        if (clause != nullptr) wrapper->addChild(clause, false);
        node->children[slot] = wrapper->idxAstNode;
    }
    p = CLexer::skipBlanks(p, line);
    if (*p != '{') return parser.fail(forLine, "Expected '{' for-block");
    // Raised after the header has been parsed, so it covers the body. parse_break accepts a
    // "break" while the count is above zero.
    CBreakTargetsGuard inLoop(parser, parser.breakTargets + 1);
    return parseRequiredBlock(parser, p, line, header, node);
}

}  // namespace

bool CParser::startsWithKeyword(const char *p, int keyword) { return CLexer::isKeyword(p) == keyword; }

// True when the word is followed by the given character, with blanks allowed between. This is how
// "try" and "catch" are recognised without being keywords: "try {" starts a try statement, while
// "try = 1;" remains an expression. Nothing is consumed, and the lines passed are not counted.
bool CParser::startsWithWordBefore(const char *p, const char *word, char next) {
    int scratch = 0;
    const char *end = CLexer::contextualWord(CLexer::skipBlanks(p, &scratch), word);
    return end != nullptr && *CLexer::skipBlanks(end, &scratch) == next;
}

// Skips blanks, the keyword and the blanks after it, adding the lines passed to *line. It steps by
// the length of the keyword's text without comparing it, so the caller must already know that the
// keyword stands there.
const char *CParser::skipKeyword(const char *p, int keyword, int *line) {
    p = CLexer::skipBlanks(p, line);
    return CLexer::skipBlanks(p + strlen(CLexer::getKeywordText(keyword)), line);
}

// Parses into the engine's node 0, and fails if that node does not exist.
bool CParser::parseProgram(const char *text) {
    CASTNode *body = CASTNode::getAstNode(engine, 0);
    return body != nullptr && parseProgram(text, body);
}

// program := statements   (up to the end of the text: a "}" that closes nothing is refused)
bool CParser::parseProgram(const char *text, CASTNode *body) {
    // The scope comes from the body node, so the statements are declared in the scope that body
    // belongs to.
    CScope *global = CScope::getScopeNode(engine, body->idxScope);
    if (global == nullptr) return false;
    // A parse that failed part-way may have left the parser below the top.
    global->idxCurrentScope = global->idxScope;
    int line = 1;
    bool error = false;
    // Top level means that the statements go into the body passed in and that imports are
    // accepted. A "break" does not end the list here.
    const char *end = parse_statements(text, &line, global, &error, &body, false, true);
    if (end == nullptr) return false;
    if (*end != '\0') {
        // A "}" that closes nothing.
        CLexer::reportUnexpected(engine->errors, end, line);
        return false;
    }
    return true;
}

// statements := (";" | statement)*   up to the end of the text or "}", or "break" in a switch group
// statement := import | member_extension | keyword_statement | continue | block | expression_statement
const char *CParser::parse_statements(const char *p, int *line, CScope *scope, bool *error, CASTNode **body,
                                      bool breaksAllowed, bool topLevel) {
    // At the top level the caller supplies the body. parse_import relies on this: it passes the
    // importing file's body, so the imported statements land there in the place of the import.
    // Elsewhere a new node is made, which the caller turns into a BODY_NODE.
    if (!topLevel) {
        *body = newNode(UNKNOWN_NODE, -1, scope);
        if (*body == nullptr) return nullptr;
    }
    for (;;) {
        p = CLexer::skipBlanks(p, line);
        while (*p == ';') p = CLexer::skipBlanks(p + 1, line);
        // Which of the two ends is right depends on the caller: parse_block needs "}", while
        // parseProgram and parse_import need the end of the text.
        if (*p == '\0' || *p == '}') return p;
        int statementLine = *line;
        // Tested ahead of the rest, and true just when a quote follows the word, so a variable
        // named import can still start an expression.
        if (startsImport(p)) {
            p = parse_import(p, line, topLevel, scope, *body);
            if (p == nullptr) {
                *error = true;
                return nullptr;
            }
            // The imported statements are already in *body, so there is no node to add.
            continue;
        }
        KEYWORD_TYPE keyword = CLexer::isKeyword(p);
        if (keyword == KW_BREAK && breaksAllowed) return p;
        // A null result has two meanings here. With *error set, the extension was found and is
        // broken; with it clear, this is an ordinary var or function and goes on to the statement
        // parsers below.
        if (keyword == KW_VAR || keyword == KW_FUNCTION) {
            const char *q = parse_member_extension(p, keyword, line, error);
            if (q != nullptr) {
                p = q;
                continue;
            }
            if (*error) return nullptr;
        }
        CASTNode *statement = nullptr;
        if (keyword == KW_NONE && startsWithWordBefore(p, "try", '{')) {
            const char *q = parse_try(p, line, scope, &statement);
            if (q == nullptr) {
                *error = true;
                return nullptr;
            }
            (*body)->addChild(statement, false);
            p = q;
            continue;
        }
        // The readings are tried in turn: keyword statement, continue, block, and last an
        // expression. Null with *error clear means "not mine" and passes the text on; null with
        // *error set is a failure and ends the list. A parser called here must keep the two apart
        // and leave *line unchanged when it declines.
        const char *q = parse_keyword_statement(p, keyword, line, scope, error, &statement);
        if (q == nullptr && !*error && keyword == KW_NONE) q = parse_continue(p, line, scope, error, &statement);
        if (q == nullptr && !*error) q = parse_block(p, line, scope, error, &statement, true);
        if (q == nullptr && *error) return nullptr;
        if (q == nullptr) {
            q = parseExpressionStatement(*this, p, line, scope, statementLine, &statement);
            if (q == nullptr) {
                // Every failure is final: no other reading of the text is tried.
                *error = true;
                return nullptr;
            }
        }
        // A statement may be parsed successfully without giving a node, and then nothing is added.
        if (statement != nullptr) (*body)->addChild(statement, false);
        p = q;
    }
}

// keyword_statement := class | if | for | while | do_while | var | switch | return | break | function | delete
// Not mine at other keywords or "function (" (an expression); after the keyword, a keyword other than
// "function", "this" or "new" is refused.
const char *CParser::parse_keyword_statement(const char *at, int keyword, int *line, CScope *scope, bool *error,
                                             CASTNode **out) {
    int keywordLine = *line;
    if (keyword == KW_NONE) return nullptr;
    // The look past the keyword counts its lines in a copy, since the statement parser starts
    // again from the keyword.
    int scratch = keywordLine;
    const char *after = skipKeyword(at, keyword, &scratch);
    // `function (...)` here is an anonymous function in an expression statement.
    if (keyword == KW_FUNCTION && *after == '(') return nullptr;
    const char *result = nullptr;
    // Handled ahead of the check on a second keyword and of the table, whose slot for class is
    // null.
    if (keyword == KW_CLASS) {
        result = parse_class(at, line, scope, out);
    } else {
        KEYWORD_TYPE second = CLexer::isKeyword(after);
        // "return new", "return this" and "return function" pass, while "return var" is refused
        // here, before parse_return sees it.
        if (second != KW_NONE && second != KW_FUNCTION && second != KW_THIS && second != KW_NEW) {
            *error = true;
            return fail(keywordLine, "unexpected keyword \"%s\"", CLexer::getKeywordText(second));
        }
        const tStatementParser parser = statementParsers[keyword];
        // A keyword that starts an expression, such as "this" in "this.x = 1;", is declined
        // without an error, so that parse_statements reads it as an expression statement.
        if (parser == nullptr) return nullptr;
        result = (this->*parser)(at, line, scope, out);
    }
    // Once a parser has been chosen for the keyword, its null is final. Setting the flag here
    // spares each statement parser from doing so and stops the text from being read again as an
    // expression.
    if (result == nullptr) *error = true;
    return result;
}

// block := "{" statements "}"
const char *CParser::parse_block(const char *p, int *line, CScope *scope, bool *error, CASTNode **out,
                                 bool openScope) {
    // Counted in a copy, so that *line is untouched when no block stands here.
    int startLine = *line;
    const char *open = CLexer::skipBlanks(p, &startLine);
    // Declined with *error as it was. Past this point the flag is set in advance and cleared just
    // before the successful return, so an early return in between counts as a failure.
    if (*open != '{') return nullptr;
    *line = startLine;
    *error = true;
    // Must stand before the check and live until the return: the blocks inside are parsed by
    // recursion, and checkNesting refuses a block that lies too deep.
    CNestingGuard guard(*this);
    if (!checkNesting(startLine)) return nullptr;
    CScope *blockScope = scope->getCurrentScope();
    // Without openScope the caller has pushed the scope already and pops it itself. parse_for_in
    // and parse_try do this so that their variable and the names of the block share one scope.
    if (openScope) blockScope = blockScope->pushScope();
    CASTNode *body = nullptr;
    bool innerError = false;
    const char *close = parse_statements(open + 1, line, blockScope, &innerError, &body, false, false);
    if (close == nullptr) return nullptr;
    // The list ended at the end of the text. The error gives the line of the "{" that was left
    // open.
    if (*close != '}') return fail(startLine, "Expected }");
    if (openScope) blockScope->popScope();
    body->node_type = BODY_NODE;
    // The scope instructions of the block report errors at its "{".
    body->line_value = startLine;
    *out = body;
    *error = false;
    return close + 1;
}

// if := "if" condition block ("else" "if" condition block)* ("else" block)?
const char *CParser::parse_if(const char *p, int *line, CScope *scope, CASTNode **out) {
    if (!startsWithKeyword(p, KW_IF)) return nullptr;
    p = CLexer::skipBlanks(p, line);
    CASTNode *ifNode = newNode(KEYWORD_NODE, *line, scope);
    // Child 0 of the if node is this group, with one branch of condition and block for the "if"
    // and one for each "else if". A final "else" block becomes child 1. "if (a) {} else if (b) {}
    // else {}" gives two branches and an else block.
    CASTNode *group = newNode(GROUP_IF_NODES, -1, scope);
    if (ifNode == nullptr || group == nullptr) return nullptr;
    ifNode->keyword_info = KW_IF;
    ifNode->addChild(group, false);
    p = skipKeyword(p, KW_IF, line);
    for (;;) {
        CASTNode *branch = newNode(IF_BRANCH_NODE, -1, scope);
        if (branch == nullptr) return nullptr;
        group->addChild(branch, false);
        CASTNode *condition = nullptr;
        p = parseConditionNode(*this, p, line, scope, IF_MESSAGES, &condition);
        if (p == nullptr) return nullptr;
        branch->addChild(condition, false);
        p = CLexer::skipBlanks(p, line);
        if (*p != '{') {
            // reportUnexpected tells whether it had something to report about the token; the
            // general message is given when it had not.
            if (!CLexer::reportUnexpected(engine->errors, p, *line)) fail(*line, "Expected if-block open block ('{')");
            return nullptr;
        }
        p = parseRequiredBlock(*this, p, line, scope, branch);
        if (p == nullptr) return nullptr;
        // The search for "else" may cross several lines. They are added to *line when an "else" is
        // found; otherwise both the position and the line stay at the end of the block.
        int elseLine = *line;
        const char *next = CLexer::skipBlanks(p, &elseLine);
        if (!startsWithKeyword(next, KW_ELSE)) break;
        *line = elseLine;
        p = skipKeyword(next, KW_ELSE, line);
        // An "else if" goes round the loop and adds a branch to the same group, so a long chain
        // does not nest deeper with each step.
        if (startsWithKeyword(p, KW_IF)) {
            p = skipKeyword(p, KW_IF, line);
            continue;
        }
        if (*p != '{') return fail(*line, "Expected else-block open block ('{')");
        p = parseRequiredBlock(*this, p, line, scope, ifNode);
        if (p == nullptr) return nullptr;
        break;
    }
    *out = ifNode;
    return p;
}

// while := "while" condition block
const char *CParser::parse_while(const char *p, int *line, CScope *scope, CASTNode **out) {
    if (!startsWithKeyword(p, KW_WHILE)) return nullptr;
    p = CLexer::skipBlanks(p, line);
    CASTNode *node = newNode(KEYWORD_NODE, *line, scope);
    if (node == nullptr) return nullptr;
    node->keyword_info = KW_WHILE;
    CASTNode *condition = nullptr;
    p = parseConditionNode(*this, skipKeyword(p, KW_WHILE, line), line, scope, WHILE_MESSAGES, &condition);
    if (p == nullptr) return nullptr;
    node->addChild(condition, false);
    p = CLexer::skipBlanks(p, line);
    if (*p != '{') return fail(*line, "Expected while-block open block ('{')");
    // Made after the condition has been parsed, so the raised count applies to the body.
    CBreakTargetsGuard inLoop(*this, breakTargets + 1);
    p = parseRequiredBlock(*this, p, line, scope, node);
    if (p != nullptr) *out = node;
    return p;
}

// do_while := "do" block "while" condition   (no ";" of its own: one after it is an empty statement)
const char *CParser::parse_do_while(const char *p, int *line, CScope *scope, CASTNode **out) {
    if (!startsWithKeyword(p, KW_DO)) return nullptr;
    p = CLexer::skipBlanks(p, line);
    CASTNode *node = newNode(KEYWORD_NODE, *line, scope);
    if (node == nullptr) return nullptr;
    node->keyword_info = KW_DO;
    p = skipKeyword(p, KW_DO, line);
    if (*p != '{') return fail(*line, "Expected open block ('{') in do-while expression");
    bool error = false;
    CASTNode *block = nullptr;
    {
        // The braces end the guard before the "while" condition is read, which is not part of the
        // loop's body.
        CBreakTargetsGuard inLoop(*this, breakTargets + 1);
        p = parse_block(p, line, scope, &error, &block, true);
    }
    if (p == nullptr) return nullptr;
    p = CLexer::skipBlanks(p, line);
    if (!startsWithKeyword(p, KW_WHILE)) return fail(*line, "expected while keyword");
    CASTNode *condition = nullptr;
    p = parseConditionNode(*this, skipKeyword(p, KW_WHILE, line), line, scope, DO_WHILE_MESSAGES, &condition);
    if (p == nullptr) return nullptr;
    // The condition is read last but added first, so the node has the same layout as a while node:
    // child 0 the condition, child 1 the body. For this reason the block is held back instead of
    // being attached by parseRequiredBlock.
    node->addChild(condition, false);
    node->addChild(block, false);
    *out = node;
    return p;
}

// for := "for" "(" (for_in | for_clauses)
const char *CParser::parse_for(const char *p, int *line, CScope *scope, CASTNode **out) {
    if (!startsWithKeyword(p, KW_FOR)) return nullptr;
    p = CLexer::skipBlanks(p, line);
    int forLine = *line;
    CASTNode *node = newNode(KEYWORD_NODE, forLine, scope);
    if (node == nullptr) return nullptr;
    node->keyword_info = KW_FOR;
    p = skipKeyword(p, KW_FOR, line);
    if (*p != '(') return fail(forLine, "Expected '(' for");
    // The header has a scope around that of the body, so a variable declared in the first clause
    // is not visible after the loop.
    CScope *header = scope->pushScope();
    node->idxScope = header->idxScope;
    p = CLexer::skipBlanks(p + 1, line);
    // Both parsers start just after "(" and return the position after the body, having filled the
    // node.
    p = forInStandsAt(p) ? parse_for_in(p, line, node, header) : parseForClauses(*this, p, line, node, header);
    if (p == nullptr) return nullptr;
    header->popScope();
    *out = node;
    return p;
}

// for_in := "var" name "in" expression_node ")" block   (the expression not empty)
// The loop's variable is declared in the body's scope, as a variable of the
// body, so that each turn has it anew; the container and the position are
// hidden variables of the header, which no script text can name.
const char *CParser::parse_for_in(const char *p, int *line, CASTNode *node, CScope *header) {
    const int forLine = node->line_value;
    p = skipKeyword(p, KW_VAR, line);
    const int nameLine = *line;
    const char *nameEnd = CLexer::skipName(p);
    const std::string name(p, nameEnd);
    p = CLexer::skipBlanks(nameEnd, line);
    // The result needs no test for null: forInStandsAt has already found the name and "in" at this
    // position.
    p = CLexer::skipBlanks(CLexer::contextualWord(p, "in"), line);
    CASTNode *container = nullptr;
    // Parsed in the header's scope, outside the body's scope in which the loop's variable is
    // declared further down.
    p = parse_expression_node(p, line, header, &container);
    if (p == nullptr) return nullptr;
    p = CLexer::skipBlanks(p, line);
    if (*p != ')') return fail(forLine, "Expected ')' in for statment");
    if (container == nullptr) return fail(forLine, "Expected a value after \"in\" in for statment");
    p = CLexer::skipBlanks(p + 1, line);
    if (*p != '{') return fail(forLine, "Expected '{' for-block");
    // The node's index keeps the names of nested loops apart: node 12 gets "(for-in container 12)"
    // and "(for-in position 12)".
    const std::string hiddenSuffix = " " + std::to_string(node->idxAstNode) + ")";
    CASTNode *held = newNode(UNKNOWN_NODE, forLine, header);
    CASTNode *position = newNode(UNKNOWN_NODE, forLine, header);
    CASTNode *start = newNode(SYMBOL_NODE, forLine, header);
    if (held == nullptr || position == nullptr || start == nullptr) return nullptr;
    held->symbol_value = "(for-in container" + hiddenSuffix;
    position->symbol_value = "(for-in position" + hiddenSuffix;
    start->symbol_value = "0";
    // Pushed here and not by parse_block, because the variable must be declared before the body is
    // parsed.
    CScope *bodyScope = header->pushScope();
    CASTNode *variable = newNode(UNKNOWN_NODE, nameLine, bodyScope);
    if (variable == nullptr) return nullptr;
    variable->symbol_value = name;
    if (!declareName(bodyScope, name, variable, -1, nameLine)) return nullptr;
    bool error = false;
    CASTNode *body = nullptr;
    {
        CBreakTargetsGuard inLoop(*this, breakTargets + 1);
        p = parse_block(p, line, bodyScope, &error, &body, false);
    }
    if (p == nullptr) return nullptr;
    bodyScope->popScope();
    // parse_for made this a KW_FOR keyword node. It changes kind once the whole loop has been
    // read, and the keyword is cleared with it.
    node->node_type = FOR_IN_NODE;
    node->keyword_info = KW_NONE;
    // The order is the node's layout: 0 variable, 1 container, 2 held container, 3 position, 4
    // start value, 5 body. Code that reads these children by index depends on it.
    for (CASTNode *child : {variable, container, held, position, start, body}) node->addChild(child, false);
    return p;
}

// switch := "switch" condition "{" switch_group* "}"   (the default group is moved to the end)
const char *CParser::parse_switch(const char *p, int *line, CScope *scope, CASTNode **out) {
    if (!startsWithKeyword(p, KW_SWITCH)) return nullptr;
    p = CLexer::skipBlanks(p, line);
    int switchLine = *line;
    CASTNode *node = newNode(KEYWORD_NODE, switchLine, scope);
    if (node == nullptr) return nullptr;
    node->keyword_info = KW_SWITCH;
    CASTNode *value = nullptr;
    int valueLine = -1;
    p = parseCondition(*this, skipKeyword(p, KW_SWITCH, line), line, scope, SWITCH_MESSAGES, &value, &valueLine);
    if (p == nullptr) return nullptr;
    node->addChild(value, true);
    p = CLexer::skipBlanks(p, line);
    if (*p != '{') return fail(switchLine, "Expected '{' switch");
    p = CLexer::skipBlanks(p + 1, line);
    std::vector<std::string> seen;
    CASTNode *defaultGroup = nullptr;
    // One guard serves all the groups. It lets a "break" inside a nested block leave the switch,
    // while the "break" that closes a group is taken by parseSwitchGroup.
    CBreakTargetsGuard inSwitch(*this, breakTargets + 1);
    // An empty switch, "{}", is accepted and has the value as its one child.
    while (*p != '}') {
        if (*p == '\0') return fail(switchLine, "Expected '}' switch");
        CASTNode *group = nullptr;
        p = parseSwitchGroup(*this, p, line, scope, node, &seen, &group);
        if (p == nullptr) return nullptr;
        CASTNode *labels = CASTNode::getAstNode(engine, group->children[0]);
        // The first label is enough: a group with `default` has been cut down to that label alone.
        // Since a repeated `default` is refused, at most one group is found.
        if (CASTNode::getAstNode(engine, labels->children[0])->keyword_info == KW_DEFAULT) defaultGroup = group;
    }
    if (defaultGroup != nullptr) {
        auto &groups = node->children;
        // The groups follow the value, which is child 0. With the groups default, 1, 2 the
        // children become value, 1, 2, default, so the other groups keep their order. The search
        // succeeds because parseSwitchGroup attached the group to this node.
        groups.erase(std::find(groups.begin(), groups.end(), defaultGroup->idxAstNode));
        groups.push_back(defaultGroup->idxAstNode);
    }
    *out = node;
    return p + 1;
}

// return := "return" expression_node? ";"   (without a value, the call's value is undefined)
const char *CParser::parse_return(const char *p, int *line, CScope *scope, CASTNode **out) {
    if (!startsWithKeyword(p, KW_RETURN)) return nullptr;
    p = CLexer::skipBlanks(p, line);
    int returnLine = *line;
    CASTNode *node = newNode(KEYWORD_NODE, returnLine, scope);
    if (node == nullptr) return nullptr;
    node->keyword_info = KW_RETURN;
    p = skipKeyword(p, KW_RETURN, line);
    // "return;" skips this part and leaves the node without children, which is how a return
    // without a value is told from one with a value.
    if (*p != ';') {
        CASTNode *value = nullptr;
        p = parse_expression_node(p, line, scope, &value);
        if (p == nullptr) return nullptr;
        if (value == nullptr) return fail(returnLine, "parse_return: child_node null");
        node->addChild(value, false);
        p = CLexer::skipBlanks(p, line);
        if (*p != ';') return fail(returnLine, "Expected ';'");
    }
    *out = node;
    return p + 1;
}

// break := "break" ";"   (inside a loop or a switch of the same function)
const char *CParser::parse_break(const char *p, int *line, CScope *scope, CASTNode **out) {
    if (!startsWithKeyword(p, KW_BREAK)) return nullptr;
    p = CLexer::skipBlanks(p, line);
    int breakLine = *line;
    // The count is zero when no enclosing loop or switch has raised it.
    if (breakTargets == 0) return fail(breakLine, "break outside a loop or switch");
    p = skipKeyword(p, KW_BREAK, line);
    if (*p != ';') return fail(breakLine, "Expected ';'");
    *out = newNode(KEYWORD_NODE, breakLine, scope);
    if (*out == nullptr) return nullptr;
    (*out)->keyword_info = KW_BREAK;
    return p + 1;
}

// continue := "continue" ";"
// "continue" is no keyword, and a variable of that name may be declared
// further on (a global is visible from the whole text): whether the
// statement jumps or names that variable is the compiler's to decide.
const char *CParser::parse_continue(const char *p, int *line, CScope *scope, bool *error, CASTNode **out) {
    static const char WORD[] = "continue";
    // Lines are counted in copies until the ";" has been seen, so that declining leaves *line as
    // it was.
    int continueLine = *line;
    const char *at = CLexer::skipBlanks(p, &continueLine);
    const char *end = CLexer::contextualWord(at, WORD);
    if (end == nullptr) return nullptr;
    int endLine = continueLine;
    end = CLexer::skipBlanks(end, &endLine);
    // Text such as "continue = 1;" is left for the expression statement.
    if (*end != ';') return nullptr;
    *out = newNode(CONTINUE_NODE, continueLine, scope);
    // The flag is needed here because null alone would mean "not mine" and send the text on to the
    // next reading.
    if (*out == nullptr) {
        *error = true;
        return nullptr;
    }
    (*out)->symbol_value = WORD;
    *line = endLine;
    return end + 1;
}

// try := "try" block "catch" "(" name ")" block
// The catch block has a scope of its own, in which the name is declared.
const char *CParser::parse_try(const char *p, int *line, CScope *scope, CASTNode **out) {
    p = CLexer::skipBlanks(p, line);
    const int tryLine = *line;
    CASTNode *node = newNode(TRY_NODE, tryLine, scope);
    if (node == nullptr) return nullptr;
    p = CLexer::skipBlanks(p + strlen("try"), line);
    // Becomes child 0 of the node; the catch variable follows as child 1 and the catch block as
    // child 2. The "{" was checked by parse_statements before it called this method.
    p = parseRequiredBlock(*this, p, line, scope, node);
    if (p == nullptr) return nullptr;
    p = CLexer::skipBlanks(p, line);
    if (!startsWithWordBefore(p, "catch", '(')) return fail(*line, "Expected catch after the try block");
    const int catchLine = *line;
    p = CLexer::skipBlanks(p + strlen("catch"), line);
    // The "(" was confirmed by startsWithWordBefore, so it can be stepped over unchecked.
    p = CLexer::skipBlanks(p + 1, line);
    const int nameLine = *line;
    const char *start = p;
    p = CLexer::scanSymbolName(engine->errors, p, line);
    if (p == nullptr) return nullptr;
    const std::string name(start, p);
    p = CLexer::skipBlanks(p, line);
    if (*p != ')') return fail(catchLine, "Expected ')' after the catch variable");
    p = CLexer::skipBlanks(p + 1, line);
    if (*p != '{') return fail(*line, "Expected catch-block open block ('{')");
    // Pushed after the try block has been closed, so the two blocks have separate scopes and the
    // try block's names do not reach the catch block.
    CScope *catchScope = scope->getCurrentScope()->pushScope();
    CASTNode *variable = newNode(UNKNOWN_NODE, nameLine, catchScope);
    if (variable == nullptr) return nullptr;
    variable->symbol_value = name;
    if (!declareName(catchScope, name, variable, -1, nameLine)) return nullptr;
    node->addChild(variable, false);
    bool error = false;
    CASTNode *block = nullptr;
    // The scope is already open and holds the variable, so the block must not push another one.
    p = parse_block(p, line, catchScope, &error, &block, false);
    if (p == nullptr) return nullptr;
    catchScope->popScope();
    node->addChild(block, false);
    *out = node;
    return p;
}
