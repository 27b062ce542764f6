// Keyword and operator tables and the recognisers that read them from raw
// source text.
#include "core/CLexer.h"

#include <cstring>
#include <string>

#include "utils/CErrorStore.h"
#include "utils/CStringUtils.h"

namespace {

// Row order matters: getKeywordInfo and tKeywordIndex use a KEYWORD_TYPE value as the row's
// position, so a new keyword goes where its enum value puts it. Each text after the KW_NONE row
// must start with a lowercase letter, since that letter picks the index slot.
const tKeywordInfo keywordTable[] = {
    {KW_NONE, "none"},     {KW_IF, "if"},         {KW_ELSE, "else"},       {KW_FOR, "for"},
    {KW_WHILE, "while"},   {KW_DO, "do"},         {KW_VAR, "var"},         {KW_SWITCH, "switch"},
    {KW_CASE, "case"},     {KW_DEFAULT, "default"}, {KW_BREAK, "break"},   {KW_RETURN, "return"},
    {KW_FUNCTION, "function"}, {KW_CLASS, "class"}, {KW_THIS, "this"},     {KW_NEW, "new"},
    {KW_DELETE, "delete"},
};
// Compares only the number of rows; that each row sits at its own id has to be kept by hand.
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

// Splits the operator table in two: isOperator searches the rows before this id, isPunctuator
// those from it on. A new operator therefore belongs before PUNCT_COMMA, and a punctuator after it
// must be a single character.
constexpr int FIRST_PUNCTUATOR = PUNCT_COMMA;

// The keyword rows by first letter (bit id set for row id) and the length of
// each row's text, so that the keyword test of every statement and operand
// compares at most the few rows that can match.
struct tKeywordIndex {
    uint32_t rows[26] = {};
    size_t lengths[MAX_KEYWORD] = {};
    // Starts after KW_NONE, so the word "none" in a script is never taken for a keyword.
    tKeywordIndex() {
        for (int id = KW_NONE + 1; id < MAX_KEYWORD; id++) {
            rows[keywordTable[id].text[0] - 'a'] |= 1u << id;
            lengths[id] = strlen(keywordTable[id].text);
        }
    }
};
// The constructor shifts 1u by the row id, which is undefined from 32 on.
static_assert(MAX_KEYWORD <= 32, "keyword rows fit in a 32-bit mask");
const tKeywordIndex keywordsByLetter;

// True if the row's text is at `position` and the character behind it is not in notFollowedBy. For
// "+=" the OP_ADD row matches "+" but refuses the "=", which leaves the text to the OP_ADD_ASSIGN
// row.
bool rowStandsAt(const tPunctuatorInfo &row, const char *position) {
    if (*position != row.text[0]) return false;
    size_t length = strlen(row.text);
    if (strncmp(position, row.text, length) != 0) return false;
    char next = position[length];
    // The end of the text is tested apart because strchr also finds the terminating zero, which
    // would make an operator at the very end of the source look refused.
    return row.notFollowedBy == nullptr || next == '\0' || strchr(row.notFollowedBy, next) == nullptr;
}

// Characters that can start an operator; everything else is rejected at once,
// which keeps the per-character token scan cheap.
bool mayStartOperator(char c) { return c != '\0' && strchr("<>&|=!i+-*/%.^?:", c) != nullptr; }

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// An id out of range gives the KW_NONE row, so the reference is valid for any int.
const tKeywordInfo &CLexer::getKeywordInfo(int id) {
    return keywordTable[id >= 0 && id < MAX_KEYWORD ? id : KW_NONE];
}

const tPunctuatorInfo &CLexer::getPunctuatorInfo(int id) {
    return punctuatorTable[id >= 0 && id < MAX_PUNCTUATOR ? id : OP_NONE];
}

// Returns the first character that is neither blank, newline nor comment, and adds each newline
// passed to `*line`. A line comment stops in front of its newline, so that the shared code at the
// bottom of the loop counts it.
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

// Skips leading blanks and comments itself, but counts their lines in a local, so the caller's
// line number does not move.
KEYWORD_TYPE CLexer::isKeyword(const char *position) {
    int line = 0;
    const char *p = skipBlanks(position, &line);
    if (*p < 'a' || *p > 'z') return KW_NONE;
    // Only the rows starting with this letter, in row order.
    for (uint32_t rows = keywordsByLetter.rows[*p - 'a']; rows != 0; rows &= rows - 1) {
        // The lowest set bit is the lowest row id; the loop condition keeps the mask nonzero, as
        // __builtin_ctz requires.
        int id = __builtin_ctz(rows);
        const tKeywordInfo &row = keywordTable[id];
        size_t length = keywordsByLetter.lengths[id];
        if (strncmp(p, row.text, length) != 0) continue;
        const char *after = p + length;
        // The word must end here: "if(" is the keyword, while in "iffy" the "f" behind "if"
        // rejects the row and the search goes on.
        if (*after == '\0' || isBlank(*after) || (after[0] == '/' && after[1] == '*') || isOperator(after) != OP_NONE ||
            isPunctuator(after) != OP_NONE) {
            return row.id;
        }
    }
    return KW_NONE;
}

// The first matching row wins. For "++" and "--" that is the prefix id, since those rows come
// first; only postOperator gives the postfix ids.
PUNCTUATOR_TYPE CLexer::isOperator(const char *position) {
    if (!mayStartOperator(*position)) return OP_NONE;
    for (int id = OP_NONE + 1; id < FIRST_PUNCTUATOR; id++) {
        if (rowStandsAt(punctuatorTable[id], position)) return punctuatorTable[id].id;
    }
    return OP_NONE;
}

PUNCTUATOR_TYPE CLexer::isPunctuator(const char *position) {
    for (int id = FIRST_PUNCTUATOR; id < MAX_PUNCTUATOR; id++) {
        if (*position == punctuatorTable[id].text[0]) return punctuatorTable[id].id;
    }
    return OP_NONE;
}

PUNCTUATOR_TYPE CLexer::preOperator(const char *p) {
    if (p[0] == '+' && p[1] == '+') return OP_PRE_INC;
    if (p[0] == '-' && p[1] == '-') return OP_PRE_DEC;
    if (rowStandsAt(punctuatorTable[OP_ADD], p)) return OP_ADD;
    if (rowStandsAt(punctuatorTable[OP_SUB], p)) return OP_SUB;
    if (rowStandsAt(punctuatorTable[OP_NOT], p)) return OP_NOT;
    return OP_NONE;
}

// Accepts "++" or "--" as postfix only if the operand ends there: in "a++ + b" an operator
// follows, so it is OP_POST_INC, but "a++b" gives OP_NONE.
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

// Returns the position just past the token, or nullptr once an error has been written. `position`
// must be on the token's first character; on an operator or punctuator the result is `position`
// itself, an empty token.
const char *CLexer::scanToken(const char *position, int line) {
    const char *p = position;
    if (*p == '"') {
        for (p++; *p != '"'; p++) {
            if (*p == '\0' || *p == '\n') {
                writeError(getCurrentSourceName(), line, "Error \" not closed");
                return nullptr;
            }
        }
        return p + 1;
    }
    KEYWORD_TYPE keyword = isKeyword(p);
    // "this" passes because it can stand as an operand like a name.
    if (keyword != KW_NONE && keyword != KW_THIS) {
        writeError(getCurrentSourceName(), line, "Unexpected keyword \"%s\" at line %i. Forgot \";\" ?",
                   getKeywordText(keyword), line);
        return nullptr;
    }
    bool number = isDigit(*p);
    for (; *p != '\0' && !isBlank(*p) && isPunctuator(p) == OP_NONE; p++) {
        PUNCTUATOR_TYPE op = isOperator(p);
        // "^", "&" and "|" end a word even where no operator row accepts them
        // ("^=" has no row), so that a^=b is refused instead of naming "a^".
        if (op == OP_NONE && strchr("^&|", *p) != nullptr) break;
        if (op == OP_NONE) continue;
        // Keeps "1.5e+3" in one piece: the "." is allowed in a number, and the "+" because an "e"
        // precedes it. In "1+2" the "+" follows a digit and ends the token.
        bool insideNumber = number && (op == OP_FIELD || ((*p == '+' || *p == '-') && p > position && p[-1] == 'e'));
        if (!insideNumber) break;
    }
    if (number) {
        // The loop also takes letters after the digits, so the text is judged as a whole here.
        std::string text(position, p);
        if (!CStringUtils::isBinaryNumber(text) && CStringUtils::classifyNumber(text) == CStringUtils::NUMBER_NONE) {
            writeError(getCurrentSourceName(), line, "%s is not a valid number", text.c_str());
            return nullptr;
        }
    }
    return p;
}

// Returns the end of the name, not its start; `*line` advances over the blanks and comments in
// front of it.
const char *CLexer::scanSymbolName(const char *position, int *line) {
    const char *p = skipBlanks(position, line);
    PUNCTUATOR_TYPE op = isOperator(p);
    if (op == OP_NONE) op = isPunctuator(p);
    if (op != OP_NONE) {
        writeError(getCurrentSourceName(), *line, "Unexpected '%s'", getOperatorText(op));
        return nullptr;
    }
    if (!isLetter(*p) && *p != '_') {
        writeError(getCurrentSourceName(), *line, " Symbol name cannot begin with %c", *p);
        return nullptr;
    }
    while (isLetter(*p) || isDigit(*p) || *p == '_') p++;
    return p;
}

// Returns false without writing anything if no keyword, operator or punctuator is found, which
// leaves the message to the caller. Keywords go first, as words the operator tables do not hold.
bool CLexer::reportUnexpected(const char *position, int line) {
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
    writeError(getCurrentSourceName(), line, "Unexpected %s", text);
    return true;
}
