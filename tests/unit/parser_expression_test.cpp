// Expression parser: tree shapes by precedence and grouping, operands with
// their prefix and postfix operators, access chains, literals, and every
// expression error with its line.
#include "parser_fixture.h"

// Subtraction is stored as the addition of a negated right operand: "a - b - c" becomes ((a + -b)
// + -c), which keeps left-to-right grouping. In "a - b * c" the minus goes to the first factor,
// giving (a + (-b * c)). Access chains nest to the right, and a ternary keeps both results under a
// ":" node that is the right child of "?".
TEST_F(ParserTest, ExpressionTreesFollowPrecedenceAndGrouping) {
    struct Case {
        const char *text;
        const char *tree;
    } cases[] = {
        {"2 * 3 + 4", "E{((2 * 3) + 4)}"},
        {"8 / 4 / 2", "E{((8 / 4) / 2)}"},
        {"a * b / c", "E{((a * b) / c)}"},
        {"a - b - c", "E{((a + -b) + -c)}"},
        {"a - b > 0", "E{((a + -b) > 0)}"},
        {"a == b - c", "E{(a == (b + -c))}"},
        {"a - b * c", "E{(a + (-b * c))}"},
        {"a != b == c", "E{((a != b) == c)}"},
        {"a || b && c", "E{(a || (b && c))}"},
        {"a && b || c && d", "E{((a && b) || (c && d))}"},
        {"a < b == c instanceof D", "E{(((a < b) == c) instanceof D)}"},
        {"a << 1 | b ^ c", "E{(((a << 1) | b) ^ c)}"},
        {"a = b = c", "E{(a = (b = c))}"},
        {"x += y * 2", "E{(x += (y * 2))}"},
        {"c ? x : y", "E{(c ? (x : y))}"},
        {"x = c ? 1 : 2", "E{(x = (c ? (1 : 2)))}"},
        {"a.b.c", "E{(a . (b . c))}"},
        {"this.x.y = 1", "E{((this . (x . y)) = 1)}"},
        {"-(a + b)", "E{-[<(a + b)>]}"},
        {"-x * (y)", "E{(-x * <y>)}"},
        {"!x", "E{!x}"},
        {"x++", "E{x++}"},
        {"++(x)", "E{++[<x>]}"},
        {"(x) + 1", "E{(<x> + 1)}"},
        {"a - -b", "E{(a + -[-b])}"},
        {"a - b++", "E{(a + -[b++])}"},
        {"a - (b)", "E{(a + -[<b>])}"},
        {"a - b.c", "E{(a + -(b . c))}"},
        {"-a.b++", "E{-(a . b++)}"},
        {"(-a).b", "E{(-<a> . b)}"},
        {"-(a).b", "E{(-[<a>] . b)}"},
        {"x instanceof function", "E{(x instanceof function)}"},
        {"a --b", "E{(a + --b)}"},
        {"a ++ b == c", "E{((a + +b) == c)}"},
        {"a+++b", "E{(a++ + b)}"},
        {"1e-5 + 1.5", "E{(1e-5 + 1.5)}"},
        {"\"a b\" + s", "E{(\"a b\" + s)}"},
    };
    // Rows share one program body without a reset, which works because expressionTree reads the
    // last statement only. A failed parse gives an empty string, so the stored errors are added to
    // explain the mismatch.
    for (const Case &c : cases) EXPECT_EQ(expressionTree(c.text), c.tree) << c.text << "\n" << errors();
}

// A call or subscript is a CALLING node whose first child is what it applies to. Subscripts in a
// row share one ACCESS node, so v[i][j] has two INDEX children. Switching between call and
// subscript, or calling a result again, nests a further CALLING whose reference is named "--", as
// in f()(1)[2]. A trailing comma in a call adds no argument: f(1,) gives the same tree as f(1).
TEST_F(ParserTest, ExpressionOperandsBuildCallsSubscriptsAndLiterals) {
    struct Case {
        const char *text;
        const char *tree;
    } cases[] = {
        {"f(1, 2)", "E{CALLING{FREF'f', ARGS{E{1}, E{2}}}}"},
        {"f(1,)", "E{CALLING{FREF'f', ARGS{E{1}}}}"},
        {"f()", "E{CALLING{FREF'f', ARGS}}"},
        {"v[i][j]", "E{CALLING{AREF'v', ACCESS{INDEX{E{i}}, INDEX{E{j}}}}}"},
        {"a[0](1)", "E{CALLING{AREF'a', ACCESS{INDEX{E{0}}}, CALLING{FREF'--', ARGS{E{1}}}}}"},
        {"f()(1)[2]", "E{CALLING{FREF'f', ARGS, CALLING{FREF'--', ARGS{E{1}}, CALLING{AREF'--', ACCESS{INDEX{E{2}}}}}}}"},
        {"a[i]++", "E{CALLING{AREF'a', ACCESS{INDEX{E{i}}}}++}"},
        {"o.f(x)", "E{(o . CALLING{FREF'f', ARGS{E{x}}})}"},
        {"[1, 2]", "E{VECTOR{E{1}, E{2}}}"},
        {"[1, 2][0]", "E{CALLING{VECTOR{E{1}, E{2}}, ACCESS{INDEX{E{0}}}}}"},
        {"x = {a: 1, \"b\": 2}", "E{(x = STRUCT{E{a: 1}, E{\"b\": 2}})}"},
        {"x = {}", "E{(x = STRUCT)}"},
        {"f({k: [1]})", "E{CALLING{FREF'f', ARGS{E{STRUCT{E{k: VECTOR{E{1}}}}}}}}"},
        {"new C(1, x)", "E{NEW'C'{ARGS{E{1}, E{x}}}}"},
        {"super(a)", "E{CALLING{FREF'super', ARGS{E{a}}}}"},
    };
    for (const Case &c : cases) EXPECT_EQ(expressionTree(c.text), c.tree) << c.text << "\n" << errors();
}

// An anonymous function can be called where it is written: it takes the place of the function
// reference inside the CALLING node, followed by the arguments.
TEST_F(ParserTest, AnonymousFunctionsAreOperands) {
    // The name has to be worked out before parsing, since parsing the function advances the
    // counter.
    std::string name = "_afun_" + std::to_string(CScope::getAnonymousFunctionCount());
    EXPECT_EQ(expressionTree("function(a){ return a; }(3)"),
              "E{CALLING{FUNCTION'" + name + "'{ARGS_DECL{UNKNOWN'a'}, BODY{KW:return{E{a}}}}, ARGS{E{3}}}}");
    CASTNode *function = node(node(statement(0)->children[0])->children[0]);
    // The dump prints a keyword only for keyword nodes, so the one kept on this function object
    // node has to be checked directly.
    EXPECT_EQ(function->keyword_info, KW_FUNCTION);
}

TEST_F(ParserTest, ExpressionNodesRecordParentsLinesAndScope) {
    ASSERT_TRUE(parse("x =\n a +\n f(b);"));
    CASTNode *expression = statement(0);
    CASTNode *assign = node(expression->children[0]);
    EXPECT_EQ(assign->idxAstParent, expression->idxAstNode);
    EXPECT_EQ(assign->line_value, 1);
    CASTNode *add = node(assign->children[1]);
    EXPECT_EQ(add->idxAstParent, assign->idxAstNode);
    EXPECT_EQ(add->line_value, 2);
    CASTNode *call = node(add->children[1]);
    EXPECT_EQ(call->line_value, 3);
    EXPECT_EQ(node(call->children[0])->idxAstParent, call->idxAstNode);
    EXPECT_EQ(node(add->children[0])->idxScope, 0);
}

// An empty expression is not an error at this level. The parser skips the blanks, returns the
// position of ";" and leaves out null, so a caller has to test the node as well as the returned
// pointer. Where a value is required, as in "x = ();", the parse fails with "Expected expression".
TEST_F(ParserTest, EmptyExpressionBuildsNoNode) {
    int line = 1;
    CASTNode *out = nullptr;
    const char *text = "  ;";
    CParser parser(&engine);
    EXPECT_EQ(parser.parse_expression_node(text, &line, CScope::getScopeNode(0), &out), text + 2);
    EXPECT_EQ(out, nullptr);
}

TEST_F(ParserTest, ExpressionErrorsNameTheirLine) {
    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"a b;", "[unknown:1] expected ';' or operator or punctuator after \"a\"\n"},
        {"a^=b;", "[unknown:1] expected ';' or operator or punctuator after \"a\"\n"},
        {"++x++;", "[unknown:1] object \"x\" has left \"++\" and right \"++\" is ambiguous\n"},
        {"-x++;", "[unknown:1] object \"x\" has left \"-\" and right \"++\" is ambiguous\n"},
        {"\n(a + b;", "[unknown:2] Not closed parenthesis starting \"(a + b\"\n"},
        {"x = ();", "[unknown:1] Expected expression\n"},
        {"f(,1);", "[unknown:1] Unexpected , at line 1\n"},
        {"f(1,,2);", "[unknown:1] Unexpected , at line 1\n"},
        {"f(1;", "[unknown:1] Expected )\n"},
        {"v[1, 2];", "[unknown:1] Invalid array access\n"},
        {"v[];", "[unknown:1] Invalid array access\n"},
        {"a +\n;", "[unknown:2] Unexpected ;\n"},
        {"x = {a 1};", "[unknown:1] Expected ':'\n"},
        {"x = {a: 1; b: 2};", "[unknown:1] expected '}' or ','\n"},
        {"x = {a: 1,};", "[unknown:1] Expected symbol after ','\n"},
        {"x = {a: };", "[unknown:1] Expected expression\n"},
        {"super + 1;", "[unknown:1] Invalid using \"super\" keyword\n"},
        {"x = ++function(){};", "[unknown:1] Unexpected '++' before '('\n"},
        {"x = new C;", "[unknown:1] Expected '(' after 'new'\n"},
        {"x = new (1);", "[unknown:1] Expected symbol\n"},
        {"x = new C()(1);", "[unknown:1] expected ';' or operator or punctuator after \"new C()\"\n"},
        {"x = 1.5.2;", "[unknown:1] 1.5.2 is not a valid number\n"},
        {"x = 12abc;", "[unknown:1] 12abc is not a valid number\n"},
        {"x = \"abc\n\";", "[unknown:1] Error \" not closed\n"},
        {"x = 1 +", "[unknown:1] Expected symbol\n"},
        {"return", "[unknown:1] End string\n"},
        {"x = a ? {b: 1} : 2;", "[unknown:1] Unexpected {\n"},
    };
    for (const Case &c : cases) {
        reset();
        // The text goes to parse() as it stands rather than through expressionTree, which appends
        // ";": rows such as "x = 1 +" and "return" depend on the text ending there.
        EXPECT_FALSE(parse(c.text)) << c.text;
        EXPECT_EQ(errors(), c.error) << c.text;
    }
}

// delete is a statement of its own and yields no value, so it is refused as the right side of an
// assignment, while "delete o.x" alone is accepted.
TEST_F(ParserTest, DeleteInsideAnExpressionIsRefused) {
    EXPECT_FALSE(parse("x = delete y;"));
    EXPECT_EQ(errors(), "[unknown:1] Unexpected delete\n");
}
