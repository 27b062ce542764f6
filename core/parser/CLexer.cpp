// Keyword and operator tables and the recognisers that read them from raw
// source text.
#include "core/parser/CLexer.h"

#include <cstring>
#include <string>

#include "utils/CErrorStore.h"
#include "utils/CStringUtils.h"

namespace {

const tKeywordInfo keywordTable[] = {
    {KW_NONE, "none"},     {KW_IF, "if"},         {KW_ELSE, "else"},       {KW_FOR, "for"},
    {KW_WHILE, "while"},   {KW_DO, "do"},         {KW_VAR, "var"},         {KW_SWITCH, "switch"},
    {KW_CASE, "case"},     {KW_DEFAULT, "default"}, {KW_BREAK, "break"},   {KW_RETURN, "return"},
    {KW_FUNCTION, "function"}, {KW_CLASS, "class"}, {KW_THIS, "this"},     {KW_NEW, "new"},
    {KW_DELETE, "delete"},
};
static_assert(sizeof(keywordTable) / sizeof(keywordTable[0]) == MAX_KEYWORD, "one keyword row per KEYWORD_TYPE");

// Operators are tried in row order, so a longer operator comes before the
// shorter one it starts with ("<<" before "<", ">=" before ">").
const tPunctuatorInfo punctuatorTable[] = {
    {OP_NONE, "none", nullptr, -1},
    {OP_SHL, "<<", nullptr, 5},
    {OP_SHR, ">>", nullptr, 5},
    {OP_LOGIC_AND, "&&", nullptr, 3},
    {OP_LOGIC_OR, "||", nullptr, 2},
    {OP_EQUAL, "==", nullptr, 4},
    {OP_NOT_EQUAL, "!=", nullptr, 4},
    {OP_GTE, ">=", nullptr, 4},
    {OP_LTE, "<=", nullptr, 4},
    {OP_INSTANCEOF, "instanceof", nullptr, 4},
    {OP_PRE_INC, "++", nullptr, -1},
    {OP_PRE_DEC, "--", nullptr, -1},
    {OP_POST_INC, "++", nullptr, -1},
    {OP_POST_DEC, "--", nullptr, -1},
    {OP_ADD, "+", "+=", 5},
    {OP_SUB, "-", "-=", 5},
    {OP_MUL, "*", "=", 6},
    {OP_DIV, "/", "=", 6},
    {OP_MOD, "%", "=", 6},
    {OP_FIELD, ".", nullptr, 8},
    {OP_ASSIGN, "=", "=", 0},
    {OP_ADD_ASSIGN, "+=", nullptr, 0},
    {OP_SUB_ASSIGN, "-=", nullptr, 0},
    {OP_MUL_ASSIGN, "*=", nullptr, 0},
    {OP_DIV_ASSIGN, "/=", nullptr, 0},
    {OP_MOD_ASSIGN, "%=", nullptr, 0},
    {OP_XOR, "^", "=", 5},
    {OP_BIT_AND, "&", "&=", 5},
    {OP_BIT_OR, "|", "|=", 5},
    {OP_GT, ">", ">", 4},
    {OP_LT, "<", "<", 4},
    {OP_NOT, "!", "=", 7},
    {OP_TERNARY_IF, "?", nullptr, 1},
    {OP_TERNARY_ELSE, ":", nullptr, 1},
    {PUNCT_COMMA, ",", nullptr, -1},
    {PUNCT_SEMICOLON, ";", nullptr, -1},
    {PUNCT_OPEN_PAREN, "(", nullptr, -1},
    {PUNCT_CLOSE_PAREN, ")", nullptr, -1},
    {PUNCT_OPEN_BRACE, "{", nullptr, -1},
    {PUNCT_CLOSE_BRACE, "}", nullptr, -1},
    {PUNCT_OPEN_BRACKET, "[", nullptr, -1},
    {PUNCT_CLOSE_BRACKET, "]", nullptr, -1},
};
static_assert(sizeof(punctuatorTable) / sizeof(punctuatorTable[0]) == MAX_PUNCTUATOR,
              "one operator row per PUNCTUATOR_TYPE");

constexpr int FIRST_PUNCTUATOR = PUNCT_COMMA;

// Per first character: the keyword rows and the operator rows (1 to 33)
// that start with it (bit id for row id) and the punctuator row it is; and
// the length of every row's text. The tests that run at nearly every
// character of a source compare only the rows that can match.
struct tLexIndex {
    uint32_t keywordRows[256] = {};
    uint64_t operatorRows[256] = {};
    uint8_t punctuator[256] = {};
    uint8_t keywordLengths[MAX_KEYWORD] = {};
    uint8_t rowLengths[MAX_PUNCTUATOR] = {};
    tLexIndex() {
        for (int id = KW_NONE + 1; id < MAX_KEYWORD; id++) {
            keywordRows[static_cast<unsigned char>(keywordTable[id].text[0])] |= 1u << id;
            keywordLengths[id] = static_cast<uint8_t>(strlen(keywordTable[id].text));
        }
        for (int id = OP_NONE + 1; id < MAX_PUNCTUATOR; id++) {
            unsigned char first = static_cast<unsigned char>(punctuatorTable[id].text[0]);
            rowLengths[id] = static_cast<uint8_t>(strlen(punctuatorTable[id].text));
            if (id < FIRST_PUNCTUATOR) {
                operatorRows[first] |= uint64_t(1) << id;
            } else if (punctuator[first] == OP_NONE) {
                punctuator[first] = static_cast<uint8_t>(id);
            }
        }
    }
};
static_assert(MAX_KEYWORD <= 32 && FIRST_PUNCTUATOR <= 64, "rows fit in the masks");
const tLexIndex lexIndex;

// Whether `text` stands at the position, its first character known to match.
// A mismatch ends the compare, so nothing past the end of the source is read.
bool restStandsAt(const char *position, const char *text, size_t length) {
    for (size_t i = 1; i < length; i++) {
        if (position[i] != text[i]) return false;
    }
    return true;
}

// row(id) := the row's text, followed by none of its notFollowedBy characters
bool rowStandsAt(int id, const char *position) {
    const tPunctuatorInfo &row = punctuatorTable[id];
    if (*position != row.text[0]) return false;
    size_t length = lexIndex.rowLengths[id];
    if (!restStandsAt(position, row.text, length)) return false;
    char next = position[length];
    return row.notFollowedBy == nullptr || next == '\0' || strchr(row.notFollowedBy, next) == nullptr;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

const tKeywordInfo &CLexer::getKeywordInfo(int id) {
    return keywordTable[id >= 0 && id < MAX_KEYWORD ? id : KW_NONE];
}

const tPunctuatorInfo &CLexer::getPunctuatorInfo(int id) {
    return punctuatorTable[id >= 0 && id < MAX_PUNCTUATOR ? id : OP_NONE];
}

// blanks := (" " | "\t" | "\r" | "\n" | "//" up to the line end | "/*" up to "*/" or the end of the text)*
const char *CLexer::skipBlanks(const char *p, int *line) {
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\r') p++;
        if (p[0] == '/' && p[1] == '/') {
            while (*p != '\0' && *p != '\n') p++;
        } else if (p[0] == '/' && p[1] == '*') {
            // An unclosed block comment runs to the end of the text.
            for (p += 2; *p != '\0' && !(p[0] == '*' && p[1] == '/'); p++) {
                if (*p == '\n') (*line)++;
            }
            if (*p != '\0') p += 2;
            continue;
        }
        if (*p != '\n') return p;
        (*line)++;
        p++;
    }
}

// keyword := blanks (the text of a keyword row) followed by the end, a blank, "/*", an operator or a punctuator
KEYWORD_TYPE CLexer::isKeyword(const char *position) {
    int line = 0;
    const char *p = skipBlanks(position, &line);
    // Only the rows starting with this character, in row order.
    for (uint32_t rows = lexIndex.keywordRows[static_cast<unsigned char>(*p)]; rows != 0; rows &= rows - 1) {
        int id = __builtin_ctz(rows);
        const tKeywordInfo &row = keywordTable[id];
        size_t length = lexIndex.keywordLengths[id];
        if (!restStandsAt(p, row.text, length)) continue;
        const char *after = p + length;
        if (*after == '\0' || isBlank(*after) || (after[0] == '/' && after[1] == '*') || isOperator(after) != OP_NONE ||
            isPunctuator(after) != OP_NONE) {
            return row.id;
        }
    }
    return KW_NONE;
}

const char *CLexer::contextualWord(const char *position, const char *word) {
    size_t length = strlen(word);
    if (strncmp(position, word, length) != 0) return nullptr;
    char next = position[length];
    return isLetter(next) || isDigit(next) || next == '_' ? nullptr : position + length;
}

const char *CLexer::skipName(const char *position) {
    const char *p = position;
    if (!isLetter(*p) && *p != '_') return position;
    while (isLetter(*p) || isDigit(*p) || *p == '_') p++;
    return p;
}

// operator := row(id) for the first operator row that stands here, in table order
PUNCTUATOR_TYPE CLexer::isOperator(const char *position) {
    for (uint64_t rows = lexIndex.operatorRows[static_cast<unsigned char>(*position)]; rows != 0; rows &= rows - 1) {
        int id = __builtin_ctzll(rows);
        if (rowStandsAt(id, position)) return punctuatorTable[id].id;
    }
    return OP_NONE;
}

// punctuator := "," | ";" | "(" | ")" | "{" | "}" | "[" | "]"
PUNCTUATOR_TYPE CLexer::isPunctuator(const char *position) {
    return static_cast<PUNCTUATOR_TYPE>(lexIndex.punctuator[static_cast<unsigned char>(*position)]);
}

// prefix := "++" | "--" | "+" | "-" | "!"   (where "+" is not "+=", "-" not "-=", "!" not "!=")
PUNCTUATOR_TYPE CLexer::preOperator(const char *p) {
    if (p[0] == '+' && p[1] == '+') return OP_PRE_INC;
    if (p[0] == '-' && p[1] == '-') return OP_PRE_DEC;
    if (rowStandsAt(OP_ADD, p)) return OP_ADD;
    if (rowStandsAt(OP_SUB, p)) return OP_SUB;
    if (rowStandsAt(OP_NOT, p)) return OP_NOT;
    return OP_NONE;
}

// postfix := ("++" | "--") followed by the end, an operator, "," ";" ")" or "]"
PUNCTUATOR_TYPE CLexer::postOperator(const char *p) {
    PUNCTUATOR_TYPE op = OP_NONE;
    if (p[0] == '+' && p[1] == '+') op = OP_POST_INC;
    if (p[0] == '-' && p[1] == '-') op = OP_POST_DEC;
    if (op == OP_NONE) return OP_NONE;
    int line = 0;
    const char *after = skipBlanks(p + 2, &line);
    bool ends = *after == '\0' || isOperator(after) != OP_NONE || strchr(",;)]", *after) != nullptr;
    return ends ? op : OP_NONE;
}

// word := '"' (any character but '"' or a line end)* '"' | (any character but a blank, punctuator, operator, "^&|")*
// A word starting with a digit is a number: "." and an "e" followed by "+" or "-" do not end it, and it must read
// as one. A keyword other than "this" is refused.
const char *CLexer::scanToken(CErrorStore &errors, const char *position, int line) {
    const char *p = position;
    if (*p == '"') {
        for (p++; *p != '"'; p++) {
            if (*p == '\0' || *p == '\n') {
                errors.writeAtLine(line, "Error \" not closed");
                return nullptr;
            }
        }
        return p + 1;
    }
    KEYWORD_TYPE keyword = isKeyword(p);
    if (keyword != KW_NONE && keyword != KW_THIS) {
        errors.writeAtLine(line, "Unexpected keyword \"%s\" at line %i. Forgot \";\" ?", getKeywordText(keyword), line);
        return nullptr;
    }
    bool number = isDigit(*p);
    for (; *p != '\0' && !isBlank(*p) && isPunctuator(p) == OP_NONE; p++) {
        PUNCTUATOR_TYPE op = isOperator(p);
        // "^", "&" and "|" end a word even where no operator row accepts them
        // ("^=" has no row), so that a^=b is refused instead of naming "a^".
        if (op == OP_NONE && strchr("^&|", *p) != nullptr) break;
        if (op == OP_NONE) continue;
        bool insideNumber = number && (op == OP_FIELD || ((*p == '+' || *p == '-') && p > position && p[-1] == 'e'));
        if (!insideNumber) break;
    }
    if (number) {
        std::string text(position, p);
        if (!CStringUtils::isBinaryNumber(text) && CStringUtils::classifyNumber(text) == CStringUtils::NUMBER_NONE) {
            errors.writeAtLine(line, "%s is not a valid number", text.c_str());
            return nullptr;
        }
        if (!CStringUtils::integerFits32Bits(text)) {
            errors.writeAtLine(line, "Number literal out of range");
            return nullptr;
        }
    }
    return p;
}

// name := blanks (letter | "_") (letter | digit | "_")*   (an operator or punctuator there is refused)
const char *CLexer::scanSymbolName(CErrorStore &errors, const char *position, int *line) {
    const char *p = skipBlanks(position, line);
    PUNCTUATOR_TYPE op = isOperator(p);
    if (op == OP_NONE) op = isPunctuator(p);
    if (op != OP_NONE) {
        errors.writeAtLine(*line, "Unexpected '%s'", getOperatorText(op));
        return nullptr;
    }
    if (!isLetter(*p) && *p != '_') {
        errors.writeAtLine(*line, " Symbol name cannot begin with %c", *p);
        return nullptr;
    }
    while (isLetter(*p) || isDigit(*p) || *p == '_') p++;
    return p;
}

std::string CLexer::excerpt(const char *start, const char *end) {
    const char *stop = start;
    while (stop < end && *stop != '\n' && *stop != '\0') stop++;
    bool clipped = stop < end;
    if (static_cast<size_t>(stop - start) > EXCERPT_LENGTH) {
        stop = start + EXCERPT_LENGTH;
        // Not inside a UTF-8 character: its continuation bytes are 10xxxxxx.
        while (stop > start && (static_cast<unsigned char>(*stop) & 0xC0) == 0x80) stop--;
        clipped = true;
    }
    while (stop > start && (stop[-1] == ' ' || stop[-1] == '\t' || stop[-1] == '\r')) stop--;
    std::string text(start, stop);
    if (clipped) text += "...";
    return text;
}

bool CLexer::reportUnexpected(CErrorStore &errors, const char *position, int line) {
    const char *text = nullptr;
    KEYWORD_TYPE keyword = isKeyword(position);
    if (keyword != KW_NONE) {
        text = getKeywordText(keyword);
    } else {
        PUNCTUATOR_TYPE op = isOperator(position);
        if (op == OP_NONE) op = isPunctuator(position);
        if (op != OP_NONE) text = getOperatorText(op);
    }
    if (text == nullptr) return false;
    errors.writeAtLine(line, "Unexpected %s", text);
    return true;
}

// Walks the text as the lexer reads it: texts in quotes end at their quote or
// the line end, line comments at the line end, block comments at "*/".
bool CLexer::checkSource(CErrorStore &errors, const char *text, size_t length) {
    int line = 1;
    for (size_t i = 0; i < length; i++) {
        const char c = text[i];
        if (c == '\0') {
            errors.writeAtLine(line, "NUL byte in source");
            return false;
        }
        if (c == '\n') {
            line++;
        } else if (c == '"') {
            while (i + 1 < length && text[i + 1] != '"' && text[i + 1] != '\n' && text[i + 1] != '\0') i++;
            if (i + 1 < length && text[i + 1] == '"') i++;
        } else if (c == '/' && i + 1 < length && text[i + 1] == '/') {
            while (i + 1 < length && text[i + 1] != '\n' && text[i + 1] != '\0') i++;
        } else if (c == '/' && i + 1 < length && text[i + 1] == '*') {
            const int opened = line;
            for (i += 2; i < length && !(text[i] == '*' && i + 1 < length && text[i + 1] == '/'); i++) {
                if (text[i] == '\n') line++;
                if (text[i] == '\0') {
                    errors.writeAtLine(line, "NUL byte in source");
                    return false;
                }
            }
            if (i >= length) {
                errors.writeAtLine(opened, "Comment \"/*\" opened here is never closed");
                return false;
            }
            i++;
        }
    }
    return true;
}

size_t CLexer::byteOrderMarkLength(const char *text, size_t length) {
    return length >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}
