// Lexical elements of the script language: the keyword table, the operator
// and punctuator table with the precedence level of every operator, and the
// recognisers that the parser runs directly on NUL-terminated source text
// (there is no token stream).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CErrorStore;

enum KEYWORD_TYPE : uint8_t {
    KW_NONE = 0,
    KW_IF,
    KW_ELSE,
    KW_FOR,
    KW_WHILE,
    KW_DO,
    KW_VAR,
    KW_SWITCH,
    KW_CASE,
    KW_DEFAULT,
    KW_BREAK,
    KW_RETURN,
    KW_FUNCTION,
    KW_CLASS,
    KW_THIS,
    KW_NEW,
    KW_DELETE,
    MAX_KEYWORD
};

// Rows 1 to 33 are operators, 34 to 41 punctuators. Rows 10 to 13 share their
// texts: the parser, not the text, decides between prefix and postfix.
enum PUNCTUATOR_TYPE : uint8_t {
    OP_NONE = 0,
    OP_SHL,
    OP_SHR,
    OP_LOGIC_AND,
    OP_LOGIC_OR,
    OP_EQUAL,
    OP_NOT_EQUAL,
    OP_GTE,
    OP_LTE,
    OP_INSTANCEOF,
    OP_PRE_INC,
    OP_PRE_DEC,
    OP_POST_INC,
    OP_POST_DEC,
    OP_ADD,
    OP_SUB,
    OP_MUL,
    OP_DIV,
    OP_MOD,
    OP_FIELD,
    OP_ASSIGN,
    OP_ADD_ASSIGN,
    OP_SUB_ASSIGN,
    OP_MUL_ASSIGN,
    OP_DIV_ASSIGN,
    OP_MOD_ASSIGN,
    OP_XOR,
    OP_BIT_AND,
    OP_BIT_OR,
    OP_GT,
    OP_LT,
    OP_NOT,
    OP_TERNARY_IF,
    OP_TERNARY_ELSE,
    PUNCT_COMMA,
    PUNCT_SEMICOLON,
    PUNCT_OPEN_PAREN,
    PUNCT_CLOSE_PAREN,
    PUNCT_OPEN_BRACE,
    PUNCT_CLOSE_BRACE,
    PUNCT_OPEN_BRACKET,
    PUNCT_CLOSE_BRACKET,
    MAX_PUNCTUATOR
};

struct tKeywordInfo {
    KEYWORD_TYPE id;
    const char *text;
};

// An operator stands at a position when the text starts with `text` and the
// character after it is not one of `notFollowedBy` (null: anything may follow).
struct tPunctuatorInfo {
    PUNCTUATOR_TYPE id;
    const char *text;
    const char *notFollowedBy;
    // Binary precedence, 0 binding loosest; -1 for rows that never stand
    // between two operands (prefix/postfix rows and punctuators).
    int8_t level;
};

class CLexer {
public:
    static constexpr int MAX_PRECEDENCE_LEVEL = 8;

    static const tKeywordInfo &getKeywordInfo(int id);
    static const tPunctuatorInfo &getPunctuatorInfo(int id);
    static const char *getKeywordText(int id) { return getKeywordInfo(id).text; }
    static const char *getOperatorText(int id) { return getPunctuatorInfo(id).text; }
    // Levels 0 (assignments), 1 (ternary) and 8 (member access) group to the
    // right; every other level groups to the left.
    static bool groupsToRight(int level) { return level <= 1 || level == MAX_PRECEDENCE_LEVEL; }

    // Next non-blank position, after spaces, tabs, line ends and comments;
    // every line feed passed increments *line.
    static const char *skipBlanks(const char *position, int *line);
    // The source from `start` to `end` as a message quotes it: its first
    // line, blanks at its end dropped, at most EXCERPT_LENGTH bytes (cut
    // between characters), with "..." where something is left out.
    static std::string excerpt(const char *start, const char *end);
    static constexpr size_t EXCERPT_LENGTH = 40;
    // The keyword standing at the position (after blanks), or KW_NONE.
    static KEYWORD_TYPE isKeyword(const char *position);
    // The position after `word` when it stands at the position (no blanks
    // before it) as a whole name, not the start of a longer one; else null.
    // For the words that are keywords only where they begin their construct.
    static const char *contextualWord(const char *position, const char *word);
    // The position after the name standing at the position (letters,
    // digits and "_", not starting with a digit); the position itself when
    // none does.
    static const char *skipName(const char *position);
    // The first operator row (1 to 33) that stands at the position, or OP_NONE.
    static PUNCTUATOR_TYPE isOperator(const char *position);
    // The punctuator row (34 to 41) of the character at the position, or OP_NONE.
    static PUNCTUATOR_TYPE isPunctuator(const char *position);
    static PUNCTUATOR_TYPE preOperator(const char *position);
    static PUNCTUATOR_TYPE postOperator(const char *position);
    // The recognisers that can refuse what they read write their message to
    // `errors`, the store of the engine being parsed into.
    // The position after the string literal, number or word at the position
    // (the position itself when nothing stands there); null after an error.
    static const char *scanToken(CErrorStore &errors, const char *position, int line);
    // The position after the identifier at the position; null after an error.
    static const char *scanSymbolName(CErrorStore &errors, const char *position, int *line);
    // Writes "Unexpected %s" when a keyword, operator or punctuator stands at
    // the position and returns true; otherwise writes nothing, returns false.
    static bool reportUnexpected(CErrorStore &errors, const char *position, int line);
    // The whole source before its parse: a NUL byte, which the parse would
    // take for the end, and a block comment never closed, which it would
    // take for the rest of the text, are errors at their line. False after
    // writing the error.
    static bool checkSource(CErrorStore &errors, const char *text, size_t length);
    // The length of a UTF-8 byte-order mark at the start of `text`, or 0.
    static size_t byteOrderMarkLength(const char *text, size_t length);

    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
};
