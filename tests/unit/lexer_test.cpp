// Lexical recognisers: blanks and comments with line counting, keywords,
// operators, prefix and postfix operators, tokens and identifiers.
#include "parser_fixture.h"

// Each row gives the characters passed over and the newlines counted on the way. "\n\r\n x" skips
// 4 characters but adds 2 lines, because a carriage return adds none. A comment left open is
// skipped to the end of the text, and the newline inside it still counts.
TEST(Lexer, SkipBlanksCountsLinesThroughComments) {
    struct Case {
        const char *text;
        size_t skipped;
        int lines;
    } cases[] = {
        {"  \t x", 4, 0},
        {"\n\r\n x", 4, 2},
        {"// c\n x", 6, 1},
        {"/* a\n b\n */x", 11, 2},
        {"/* open\n comment", 16, 1},
        {"// end", 6, 0},
        {"x", 0, 0},
    };
    for (const Case &c : cases) {
        int line = 0;
        // EXPECT_EQ compares two const char pointers by address, so this checks the exact stopping
        // place rather than equal text.
        EXPECT_EQ(CLexer::skipBlanks(c.text, &line), c.text + c.skipped) << c.text;
        EXPECT_EQ(line, c.lines) << c.text;
    }
}

TEST(Lexer, KeywordsEndAtSeparators) {
    struct Case {
        const char *text;
        KEYWORD_TYPE keyword;
    } cases[] = {
        {"if(", KW_IF},        {"return;", KW_RETURN}, {"  while\n", KW_WHILE}, {"do/*x*/", KW_DO},
        {"else//x", KW_ELSE},  {"var\r", KW_VAR},      {"double", KW_NONE},     {"iffy", KW_NONE},
        {"new2", KW_NONE},     {"this.x", KW_THIS},    {"delete", KW_DELETE},   {"none", KW_NONE},
    };
    for (const Case &c : cases) EXPECT_EQ(CLexer::isKeyword(c.text), c.keyword) << c.text;
}

// "++" comes back as OP_PRE_INC here; telling prefix from postfix is left to preOperator and
// postOperator. "&=" gives OP_NONE rather than OP_BIT_AND, and "instanceofX" matches without a
// separator, unlike the keywords.
TEST(Lexer, OperatorsArePickedLongestFirst) {
    struct Case {
        const char *text;
        PUNCTUATOR_TYPE op;
    } cases[] = {
        {"<<", OP_SHL},         {"<=", OP_LTE},        {"<a", OP_LT},       {">>", OP_SHR},     {">=", OP_GTE},
        {"==", OP_EQUAL},       {"=a", OP_ASSIGN},     {"!=", OP_NOT_EQUAL}, {"!a", OP_NOT},    {"++", OP_PRE_INC},
        {"+=", OP_ADD_ASSIGN},  {"+a", OP_ADD},        {"--", OP_PRE_DEC},  {"-=", OP_SUB_ASSIGN}, {"&&", OP_LOGIC_AND},
        {"&a", OP_BIT_AND},     {"&=", OP_NONE},       {"^=", OP_NONE},     {"||", OP_LOGIC_OR}, {"instanceofX", OP_INSTANCEOF},
        {"?", OP_TERNARY_IF},   {":", OP_TERNARY_ELSE}, {".", OP_FIELD},    {"%=", OP_MOD_ASSIGN}, {"a", OP_NONE},
    };
    for (const Case &c : cases) EXPECT_EQ(CLexer::isOperator(c.text), c.op) << c.text;
    EXPECT_EQ(CLexer::isPunctuator("]"), PUNCT_CLOSE_BRACKET);
    EXPECT_EQ(CLexer::isPunctuator("+"), OP_NONE);
}

// postOperator decides by what follows: "++" before ")", ";", another operator or the end of the
// text is postfix, but before an operand such as "b" or "(" it is OP_NONE. preOperator turns down
// "!=" and "+=", whose first character alone would be a valid prefix.
TEST(Lexer, PrefixAndPostfixOperators) {
    EXPECT_EQ(CLexer::preOperator("++x"), OP_PRE_INC);
    EXPECT_EQ(CLexer::preOperator("-x"), OP_SUB);
    EXPECT_EQ(CLexer::preOperator("!x"), OP_NOT);
    EXPECT_EQ(CLexer::preOperator("!=x"), OP_NONE);
    EXPECT_EQ(CLexer::preOperator("+=x"), OP_NONE);
    EXPECT_EQ(CLexer::postOperator("++)"), OP_POST_INC);
    EXPECT_EQ(CLexer::postOperator("-- ;"), OP_POST_DEC);
    EXPECT_EQ(CLexer::postOperator("++ + b"), OP_POST_INC);
    EXPECT_EQ(CLexer::postOperator("++"), OP_POST_INC);
    EXPECT_EQ(CLexer::postOperator("++ b"), OP_NONE);
    EXPECT_EQ(CLexer::postOperator("++("), OP_NONE);
}

TEST_F(ParserTest, TokensAndTheirErrors) {
    struct Case {
        const char *text;
        int length;  // -1: refused
        const char *error;
    } cases[] = {
        {"abc12+1", 5, ""},
        {"a$b;", 3, ""},
        {"1e-5)", 4, ""},
        {"1.5.2", -1, "[unknown:3] 1.5.2 is not a valid number\n"},
        {"12abc", -1, "[unknown:3] 12abc is not a valid number\n"},
        {"0x1F,", 4, ""},
        {"101b", 4, ""},
        {"\"a b\\\" c", 6, ""},
        {"\"open\nx\"", -1, "[unknown:3] Error \" not closed\n"},
        {"else", -1, "[unknown:3] Unexpected keyword \"else\" at line 3. Forgot \";\" ?\n"},
        {"this.a", 4, ""},
        {";", 0, ""},
    };
    for (const Case &c : cases) {
        // scanToken is called without going through parse(), which would clear the store, so each
        // row has to start from empty errors itself.
        clearErrors();
        const char *end = CLexer::scanToken(engine.errors, c.text, 3);
        // A null result becomes -1 to keep a refusal apart from 0, which ";" gives: no token is
        // taken there, yet no error is stored.
        EXPECT_EQ(end == nullptr ? -1 : static_cast<int>(end - c.text), c.length) << c.text;
        EXPECT_EQ(errors(), c.error) << c.text;
    }
}

// Unlike scanToken, which refuses "else", scanSymbolName takes a keyword as a name: "if" gives
// length 2 and no error.
TEST_F(ParserTest, SymbolNamesAndTheirErrors) {
    struct Case {
        const char *text;
        int length;
        const char *error;
    } cases[] = {
        {"_a1 x", 3, ""},
        {"if", 2, ""},
        {"1a", -1, "[unknown:1]  Symbol name cannot begin with 1\n"},
        {"+a", -1, "[unknown:1] Unexpected '+'\n"},
        {"(a", -1, "[unknown:1] Unexpected '('\n"},
    };
    for (const Case &c : cases) {
        clearErrors();
        int line = 1;
        const char *end = CLexer::scanSymbolName(engine.errors, c.text, &line);
        EXPECT_EQ(end == nullptr ? -1 : static_cast<int>(end - c.text), c.length) << c.text;
        EXPECT_EQ(errors(), c.error) << c.text;
    }
}
