// Statement parser: statement lists, blocks, control flow and switch shapes,
// the scopes they open, and every statement error with its line.
#include "parser_fixture.h"

// Each text is parsed and the dump of its last statement is compared as a whole. The dumps fix
// where children sit: a final else BODY hangs under KW:if beside IF_GROUP, do-while stores COND
// before BODY although it is written after it, and a for loop keeps the INIT, COND, POST, BODY
// order with empty slots in place, so code may index them. Labels that share statements share one
// LABELS node, and the break that closes a group leaves no node.
TEST_F(ParserTest, StatementTreesHaveTheirShapes) {
    struct Case {
        const char *text;
        const char *tree;
    } cases[] = {
        {"if (x) { } else if (y) { } else { }",
         "KW:if{IF_GROUP{BRANCH{COND{E{x}}, BODY}, BRANCH{COND{E{y}}, BODY}}, BODY}"},
        {"if (x) { y = 1; }", "KW:if{IF_GROUP{BRANCH{COND{E{x}}, BODY{E{(y = 1)}}}}}"},
        {"while (x) { x--; }", "KW:while{COND{E{x}}, BODY{E{x--}}}"},
        {"do { } while (x)", "KW:do{COND{E{x}}, BODY}"},
        {"for (var i = 0; i < 3; i++) { }",
         "KW:for{INIT{KW:var{UNKNOWN'i'{E{(i = 0)}}}}, COND{E{(i < 3)}}, POST{E{i++}}, BODY}"},
        {"for (j = 0; j < 3; ) { }", "KW:for{INIT{E{(j = 0)}}, COND{E{(j < 3)}}, POST, BODY}"},
        {"for (; j; ) { }", "KW:for{INIT, COND{E{j}}, POST, BODY}"},
        {"switch (x) { case 1: case 2: y = 1; break; default: break; }",
         "KW:switch{E{x}, UNKNOWN{LABELS{KW:case'1', KW:case'2'}, BODY{E{(y = 1)}}}, "
         "UNKNOWN{LABELS{KW:default'default'}, BODY}}"},
        {"switch (x) { default: break; case -1: break; }",
         "KW:switch{E{x}, UNKNOWN{LABELS{KW:case'-1'}, BODY}, UNKNOWN{LABELS{KW:default'default'}, BODY}}"},
        {"switch (x) { }", "KW:switch{E{x}}"},
        {"return a + 1;", "KW:return{E{(a + 1)}}"},
        {"{ a = 1; { b = 2; } }", "BODY{E{(a = 1)}, BODY{E{(b = 2)}}}"},
        {"this.x = 1;", "E{((this . x) = 1)}"},
        {"new C();", "E{NEW'C'{ARGS}}"},
    };
    // There is no reset between the cases. Parses append to one program, so only the newest
    // statement is compared.
    for (const Case &c : cases) {
        // A failed parse ends the test here, because the tree compared next would not belong to
        // this text.
        ASSERT_TRUE(parse(c.text)) << c.text << "\n" << errors();
        EXPECT_EQ(lastTree(), c.tree) << c.text;
    }
}

TEST_F(ParserTest, EmptyStatementsAndCommentsParseToNothing) {
    ASSERT_TRUE(parse(";;  ; // line\n /* block\n */ ;"));
    EXPECT_EQ(statementCount(), 0u);
    // An unclosed block comment runs to the end of the text and is not an error, so only the
    // assignment before it counts. The first parse added nothing, which keeps the total at one.
    ASSERT_TRUE(parse("a = 1; /* unclosed comment hides the rest b c d"));
    EXPECT_EQ(statementCount(), 1u);
}

TEST_F(ParserTest, StatementsAppendToTheProgramBodyAcrossParses) {
    ASSERT_TRUE(parse("a = 1;"));
    ASSERT_TRUE(parse("b = 2; c = 3;"));
    // One statement from the first parse and two from the second give three.
    EXPECT_EQ(statementCount(), 3u);
    // Node 0 is the program body. Its first child is still the statement of the first parse, so a
    // later parse neither replaces nor reorders earlier ones.
    EXPECT_EQ(dump(node(0)->children[0]), "E{(a = 1)}");
}

TEST_F(ParserTest, BlocksAndLoopsOpenScopes) {
    // The loop opens two scopes, one for the header that holds i and one for the block that holds
    // j.
    ASSERT_TRUE(parse("for (var i = 0; i < 3; i++) { var j; }"));
    CASTNode *loop = statement(0);
    CScope *header = CScope::getScopeNode(loop->idxScope);
    ASSERT_NE(header, nullptr);
    // Index 0 is the global scope.
    EXPECT_EQ(header->idxParentScope, 0);
    ASSERT_NE(header->lookupSymbol("i", -1), nullptr);
    // The loop variable must not leak out, so the global scope does not find it.
    EXPECT_EQ(CScope::getScopeNode(0)->lookupSymbol("i", -1), nullptr);
    // Child 3 is BODY, after INIT, COND and POST.
    CASTNode *body = node(loop->children[3]);
    CScope *bodyScope = CScope::getScopeNode(body->idxScope);
    // The body scope hangs under the header scope, which is how statements in the block can see i.
    EXPECT_EQ(bodyScope->idxParentScope, header->idxScope);
    EXPECT_NE(bodyScope->lookupSymbol("j", -1), nullptr);
    // Both scopes are closed again after the parse, so the next statement would register its names
    // globally.
    EXPECT_EQ(CScope::getScopeNode(0)->getCurrentScope()->idxScope, 0);
}

// Case 1 falls straight into default, so its label adds nothing: the parser drops it with a notice
// on stderr, and the parse still succeeds.
TEST_F(ParserTest, SwitchGroupsGetScopesAndCaseJoinedByDefaultIsDropped) {
    testing::internal::CaptureStderr();
    ASSERT_TRUE(parse("switch (x) { case 1: default: var k; break; }")) << errors();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Ignored case 1 defined at line 1 because is joined by default keyword\n");
    // Child 0 of the switch is the tested expression, so the first group is child 1.
    CASTNode *group = node(statement(0)->children[1]);
    EXPECT_EQ(dump(group->idxAstNode), "UNKNOWN{LABELS{KW:default'default'}, BODY{KW:var{UNKNOWN'k'}}}");
    EXPECT_NE(CScope::getScopeNode(group->idxScope)->lookupSymbol("k", -1), nullptr);
    // Within a group, child 0 is LABELS and child 1 is BODY.
    CASTNode *labels = node(group->children[0]);
    // The dump shows only the links from parent to child. These two checks cover the links back
    // up, for the label that remains and for the switch expression.
    EXPECT_EQ(node(labels->children[0])->idxAstParent, labels->idxAstNode);
    EXPECT_EQ(node(statement(0)->children[0])->idxAstParent, statement(0)->idxAstNode);
}

TEST_F(ParserTest, StatementErrorsNameTheirLine) {
    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"a = 1", "[unknown:1] Expected ';' at expression starting \"a = 1\"\n"},
        {"\na = 1 )", "[unknown:2] missing open parenthesis\n"},
        {"x = 1; }", "[unknown:1] Unexpected }\n"},
        {"{ a = 1;", "[unknown:1] Expected }\n"},
        {"return if;", "[unknown:1] unexpected keyword \"if\"\n"},
        {"else { }", "[unknown:1] Unexpected keyword \"else\" at line 1. Forgot \";\" ?\n"},
        {"if x { }", "[unknown:1] Expected '(' if\n"},
        {"if (x; { }", "[unknown:1] Expected ')'\n"},
        {"if () { }", "[unknown:1] no conditional expression\n"},
        {"if (a b) { }", "[unknown:1] expected ';' or operator or punctuator after \"a\"\n[unknown:1] Expected ')' if\n"},
        {"if (x) y = 1;", "[unknown:1] Expected if-block open block ('{')\n"},
        {"if (x) ;", "[unknown:1] Unexpected ;\n"},
        {"if (x) { } else y = 1;", "[unknown:1] Expected else-block open block ('{')\n"},
        {"while x { }", "[unknown:1] Expected '(' while\n"},
        {"while (x;) { }", "[unknown:1] Expected ')'\n"},
        {"while ( ) { }", "[unknown:1] no conditional expression\n"},
        {"while () { }", "[unknown:1] no conditional expression\n"},
        {"while (x) y;", "[unknown:1] Expected while-block open block ('{')\n"},
        {"do x; while (y)", "[unknown:1] Expected open block ('{') in do-while expression\n"},
        {"do { } (y)", "[unknown:1] expected while keyword\n"},
        {"do { } while y", "[unknown:1] Expected '(' do-while expression\n"},
        {"do { } while (y;", "[unknown:1] Expected ')' at line\n"},
        {"do { } while ( )", "[unknown:1] no conditional expression\n"},
        {"for x { }", "[unknown:1] Expected '(' for\n"},
        {"for (a = 1, b; c; d) { }", "[unknown:1] Expected ';' in for statment\n"},
        {"for (a; b; c; { }", "[unknown:1] Expected ')' in for statment\n"},
        {"\nfor (a;\n;) { }", "[unknown:2] Expected condition in for statment\n"},
        {"for (a; b; c) d;", "[unknown:1] Expected '{' for-block\n"},
        {"switch x { }", "[unknown:1] Expected '(' switch\n"},
        {"switch (x; { }", "[unknown:1] Expected ')' switch\n"},
        {"switch ( ) { }", "[unknown:1] no conditional expression\n"},
        {"switch (x) case 1: break;", "[unknown:1] Expected '{' switch\n"},
        {"switch (x) { case 1: break;", "[unknown:1] Expected '}' switch\n"},
        {"switch (x) { y = 1; }", "[unknown:1] Expected case or default in switch\n"},
        {"switch (x) { case ;: break; }", "[unknown:1] unexpected token ;\n"},
        {"switch (x) { case 1 break; }", "[unknown:1] Expected ':' after case\n"},
        {"switch (x) {\ncase 1: break;\ncase 1: break; }", "[unknown:3] Symbol 1 repeteaded in switch\n"},
        {"switch (x) { case 1: y = 1; }", "[unknown:1] Expected break\n"},
        {"switch (x) { case 1: break }", "[unknown:1] Expected break\n"},
        {"return );", "[unknown:1] parse_return: child_node null\n"},
        {"\nbreak;", "[unknown:2] break outside a loop or switch\n"},
        {"while (x) { function f() { break; } }", "[unknown:1] break outside a loop or switch\n"},
        {"while (x) { break }", "[unknown:1] Expected ';'\n"},
        {"for (var e in ) { }", "[unknown:1] Expected a value after \"in\" in for statment\n"},
        {"for (var e in v; ) { }", "[unknown:1] Expected ')' in for statment\n"},
        {"for (var e in v) e;", "[unknown:1] Expected '{' for-block\n"},
        {"return x", "[unknown:1] Expected ';'\n"},
    };
    for (const Case &c : cases) {
        // Nodes, scopes and messages of a failed text must not reach the next case, whose error
        // text is compared in full.
        reset();
        EXPECT_FALSE(parse(c.text)) << c.text;
        // Full equality also catches follow-up errors. Only the "if (a b)" text expects two lines.
        EXPECT_EQ(errors(), c.error) << c.text;
    }
}

// A parser writes to the engine it was made for, with that engine's source
// name, whichever engine is current on the thread. The texts fail before
// any node is made, so the other engine needs no pools.
TEST_F(ParserTest, ErrorsGoToTheParsersEngineWhileAnotherIsCurrent) {
    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"1a;", "[undefined:1] 1a is not a valid number\n"},
        {"\nbreak;", "[undefined:2] break outside a loop or switch\n"},
        {"}", "[undefined:1] Unexpected }\n"},
    };
    // Source 0 gives the "undefined" prefix, where the other tests of this file see "unknown".
    engine.errors.setCurrentSource(0);
    CEngine other;
    // From here to the end of the test the other engine is the current one, while the parser below
    // is built for the fixture's engine.
    CEngineScope otherCurrent(&other);
    for (const Case &c : cases) {
        // The messages of the previous text would otherwise stand in front of this one's.
        engine.errors.clear();
        EXPECT_FALSE(CParser(&engine).parseProgram(c.text)) << c.text;
        EXPECT_STREQ(engine.errors.text(), c.error) << c.text;
        // An empty text here shows that nothing was written through the thread's current engine.
        EXPECT_STREQ(other.errors.text(), "") << c.text;
    }
}
