// The parser: expressions (CParserExpression.cpp), statements
// (CParserStatement.cpp) and declarations (CParserDeclaration.cpp), read
// directly from the NUL-terminated source text without a token stream.
//
// Calling convention: every parse function takes the position, the line
// counter (advanced by every line feed consumed), the current scope and a
// node out-parameter, and returns the position after what it consumed, or
// null. Where an error flag is passed, null with the flag clear means "not
// mine" (nothing written) and null with the flag set means "mine and faulty"
// (a message is in the error store of the parser's engine).
//
// Above each parse function stands the rule it recognises: "x" is literal
// text, a b a sequence, a | b a choice, ( ) groups, x? is optional, x* and x+
// repeat. name is an identifier (a letter or "_", then letters, digits and
// "_"); word is what CLexer::scanToken reads (a string or number literal, or
// any run of other characters up to a blank, an operator or a punctuator).
// Blanks and comments may stand between any two elements.
#pragma once

#include <string>

#include "utils/CLog.h"

class CASTNode;
class CEngine;
class CScope;

class CParser {
public:
    // Deepest nesting of expressions, blocks and calls accepted; deeper
    // nesting is refused with "nested too deeply" before the C++ stack can
    // overflow.
    static constexpr int MAX_NESTING_DEPTH = 512;

    // A parser for one parse into `owner`: its nodes, scopes, classes and
    // errors go there.
    explicit CParser(CEngine *owner) : engine(owner) {}
    CParser(const CParser &) = delete;
    CParser &operator=(const CParser &) = delete;

    // Parses a whole source text and appends its statements to node 0, the
    // program body, with the current source of the error store; false after
    // writing the errors.
    bool parseProgram(const char *text);
    // The same, appending to `body`.
    bool parseProgram(const char *text, CASTNode *body);

    // Expressions. An expression ends before ")", ",", ";", "]", "}" or the
    // end of the text; an empty expression gives no node.
    const char *parse_expression_node(const char *p, int *line, CScope *scope, CASTNode **out);
    const char *parse_expression(const char *p, int *line, CScope *scope, CASTNode **out, int level, CASTNode *parent);
    const char *parse_list(char open, char close, const char *p, int *line, CScope *scope, CASTNode **out);
    const char *parse_struct(const char *p, int *line, CScope *scope, CASTNode **out);
    // Calls and subscripts after an operand. `objectText` names the accessed
    // object ("--": the result of the previous access); a literal or function
    // node given as `object` is accessed itself.
    const char *parse_access_chain(const char *p, int *line, CScope *scope, CASTNode **out,
                                   const std::string &objectText, CASTNode *object);

    // Statements.
    const char *parse_statements(const char *p, int *line, CScope *scope, bool *error, CASTNode **body,
                                 bool breaksAllowed, bool topLevel);
    const char *parse_block(const char *p, int *line, CScope *scope, bool *error, CASTNode **out, bool openScope);
    // Whether `import "` stands at the position: elsewhere "import" is an
    // ordinary name.
    static bool startsImport(const char *p);
    // The import standing at `p` (past blanks): the imported file's statements
    // go into `body` (core/parser/CParserImport.cpp); refused where
    // `topLevel` is false.
    const char *parse_import(const char *p, int *line, bool topLevel, CScope *scope, CASTNode *body);
    // `keyword` is the one standing at `p` (already past blanks), as the
    // statement list found it.
    const char *parse_keyword_statement(const char *p, int keyword, int *line, CScope *scope, bool *error,
                                        CASTNode **out);
    const char *parse_if(const char *p, int *line, CScope *scope, CASTNode **out);
    const char *parse_while(const char *p, int *line, CScope *scope, CASTNode **out);
    const char *parse_do_while(const char *p, int *line, CScope *scope, CASTNode **out);
    const char *parse_for(const char *p, int *line, CScope *scope, CASTNode **out);
    const char *parse_switch(const char *p, int *line, CScope *scope, CASTNode **out);
    const char *parse_return(const char *p, int *line, CScope *scope, CASTNode **out);
    const char *parse_break(const char *p, int *line, CScope *scope, CASTNode **out);
    // "continue" is no keyword: null with *error clear when `p` is not
    // "continue;", which the compiler reads as a jump or, where a variable of
    // that name is visible, as the statement naming it.
    const char *parse_continue(const char *p, int *line, CScope *scope, bool *error, CASTNode **out);
    // The rest of a for-in after "for (" (`p` at "var"), with the loop's node
    // and its header scope made by parse_for.
    const char *parse_for_in(const char *p, int *line, CASTNode *node, CScope *header);
    const char *parse_try(const char *p, int *line, CScope *scope, CASTNode **out);

    // Declarations.
    const char *parse_var(const char *p, int *line, CScope *scope, CASTNode **out);
    const char *parse_function(const char *p, int *line, CScope *scope, CASTNode **out);
    const char *parse_class(const char *p, int *line, CScope *scope, CASTNode **out);
    const char *parse_class_attribute(const char *p, int *line, CScope *scope, CASTNode **out);
    // "Class::member": null with *error clear when no "::" follows the first
    // name (not this form); null with *error set after a message.
    const char *parse_member_name(const char *p, int *line, std::string *className, std::string *memberName,
                                  CASTNode **classNode, bool *error);
    // The symbol after `keyword` ("delete x", "new C()"): its start, with its
    // end in *end and the keyword's line in *keywordLine; null when the
    // keyword is not there, or after a message when no symbol follows.
    const char *parse_keyword_symbol(const char *p, int keyword, int *line, int *keywordLine, const char **end);
    const char *parse_delete(const char *p, int *line, CScope *scope, CASTNode **out);
    const char *parse_new(const char *p, int *line, CScope *scope, CASTNode **out);

    // Helpers shared by the three parser files.
    // A new node of `type` with line and scope set; null (after writing the
    // pool's message to the error store) when the pool is full.
    CASTNode *newNode(int type, int line, CScope *scope);
    // Writes `format` to the error store at `line` of the current source and
    // returns null, so that a parse function can `return fail(...)`.
    const char *fail(int line, const char *format, ...) VORLA_PRINTF_LIKE(3, 4);
    // False (after a message) when the nesting limit is passed.
    bool checkNesting(int line);
    static bool isTerminator(char c) { return c == '\0' || c == ')' || c == ',' || c == ';' || c == ']' || c == '}'; }
    // Whether `keyword` stands at the position (after blanks).
    static bool startsWithKeyword(const char *p, int keyword);
    // Whether the name `word` stands at the position (after blanks), followed
    // by `next` after blanks: a word that is a keyword only there ("try {").
    static bool startsWithWordBefore(const char *p, const char *word, char next);
    // The position after `keyword` and the blanks around it.
    static const char *skipKeyword(const char *p, int keyword, int *line);
    // "var" at the position: a new KW_VAR node in `declaring` at the line
    // where the declaration starts; the position after the keyword, or null.
    const char *beginVarNode(const char *p, int *line, CScope *declaring, CASTNode **node);
    // Registers a name; when it is already visible, writes the "already
    // registered" message to the error store instead and returns false.
    bool declareName(CScope *scope, const std::string &name, CASTNode *node, int nArgs, int line);
    // `var Class::x;` or `function Class::f() {}` outside the class body:
    // the member joins the class's attribute or function list. `keyword`
    // (var or function) stands at `p`.
    const char *parse_member_extension(const char *p, int keyword, int *line, bool *error);

    CEngine *const engine;

    // The loops and switches around the position being read within its
    // function: the ones a break there may leave.
    int breakTargets = 0;

private:
    friend class CNestingGuard;
    // Levels of nesting open at the position being read.
    int nestingDepth = 0;
};

// Sets the parser's count of break targets while it lives: one more around
// a loop's or switch's body, none in a function body.
class CBreakTargetsGuard {
public:
    CBreakTargetsGuard(CParser &parser, int inner) : count(parser.breakTargets), saved(parser.breakTargets) {
        count = inner;
    }
    ~CBreakTargetsGuard() { count = saved; }
    CBreakTargetsGuard(const CBreakTargetsGuard &) = delete;
    CBreakTargetsGuard &operator=(const CBreakTargetsGuard &) = delete;

private:
    int &count;
    const int saved;
};

// Counts one level of nesting of `parser` while it lives.
class CNestingGuard {
public:
    explicit CNestingGuard(CParser &parser) : depth(parser.nestingDepth) { depth++; }
    ~CNestingGuard() { depth--; }
    CNestingGuard(const CNestingGuard &) = delete;
    CNestingGuard &operator=(const CNestingGuard &) = delete;

private:
    int &depth;
};
