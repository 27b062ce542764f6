// Declaration parser: var, functions, classes, member extension, delete and
// new, the names they register, and every declaration error with its line.
#include "parser_fixture.h"

// An initialiser is kept as a complete assignment below its declarator: b holds the expression (b
// = 2), not just the value 2. Declarators without one have no children.
TEST_F(ParserTest, VarDeclaratorsCarryTheirInitialisingAssignment) {
    ASSERT_TRUE(parse("var a, b = 2,\n c;"));
    EXPECT_EQ(lastTree(), "KW:var{UNKNOWN'a', UNKNOWN'b'{E{(b = 2)}}, UNKNOWN'c'}");
    CASTNode *declaration = statement(0);
    EXPECT_EQ(node(declaration->children[2])->line_value, 2);
    CScope *global = CScope::getScopeNode(0);
    // The second argument of lookupSymbol is the argument count for a function and -1 for a
    // variable.
    for (const char *name : {"a", "b", "c"}) EXPECT_NE(global->lookupSymbol(name, -1), nullptr) << name;
}

// A function is identified by its name and argument count, so f(a) and f(a, b) live side by side.
// The later f(b) clashes with f(a), because argument names play no part.
TEST_F(ParserTest, FunctionsRegisterByNameAndArgumentCount) {
    ASSERT_TRUE(parse("function f(a) { }\nfunction f(a, b) { return a; }"));
    EXPECT_EQ(lastTree(), "KW:function'f'{ARGS_DECL{UNKNOWN'a', UNKNOWN'b'}, BODY{KW:return{E{a}}}}");
    CScope *global = CScope::getScopeNode(0);
    EXPECT_NE(global->lookupSymbol("f", 1), nullptr);
    EXPECT_NE(global->lookupSymbol("f", 2), nullptr);
    // Arguments belong to the function's own scope and must not show up in the global one.
    EXPECT_EQ(global->lookupSymbol("a", -1), nullptr);
    // No reset() comes before this second parse: parse() clears only the errors, so both earlier
    // functions are still registered and the clash can be found.
    EXPECT_FALSE(parse("function f(b) { }"));
    EXPECT_EQ(errors(), "[unknown:1] Function name \"f\" is already defined with same args at line 1\n");
}

TEST_F(ParserTest, NativeFunctionNamesCannotBeRedefined) {
    // The symbol is registered by hand with a null second argument, and the parser then answers
    // with the message for native functions instead of the one for a repeated script function.
    CScope::getScopeNode(0)->registerSymbol("print", nullptr, 1);
    EXPECT_FALSE(parse("function print(x) { }"));
    EXPECT_EQ(errors(), "[unknown:1] Function name \"print\" is no allowed it has conflict with name of already "
                        "registered function in C/C++\n");
}

TEST_F(ParserTest, AnonymousFunctionsAreNamedInTheBaseScope) {
    // Expected names are built from the counter's current value, so the test does not depend on
    // how many anonymous functions were made before. If it reads 4, the two functions become
    // _afun_4 and _afun_5 and the counter ends at 6.
    int first = CScope::getAnonymousFunctionCount();
    ASSERT_TRUE(parse("var g = function(a) { return a; };\nvar h = function() { return 1; };"));
    std::string name = "_afun_" + std::to_string(first);
    EXPECT_EQ(dump(node(statement(0)->children[0])->children[0]),
              "E{(g = FUNCTION'" + name + "'{ARGS_DECL{UNKNOWN'a'}, BODY{KW:return{E{a}}}})}");
    tScopeVar *symbol = CScope::getScopeNode(0)->lookupSymbol(name, 1);
    ASSERT_NE(symbol, nullptr);
    // The reference text puts the argument count in front of the name: a function with one
    // argument gets "_p1_" and then its name.
    EXPECT_EQ(symbol->symbolRef, "_p1_" + name);
    EXPECT_EQ(CScope::getAnonymousFunctionCount(), first + 2);
}

// The first child of a class node lists its attributes and the second its functions, whatever
// order they are written in; a base class adds a third child.
TEST_F(ParserTest, ClassesHaveAttributeAndFunctionListsAndABaseScope) {
    ASSERT_TRUE(parse("class A { };\nclass B : A { var x, y; function B() { } function f(a) { } };"));
    EXPECT_EQ(lastTree(),
              "KW:class'B'{UNKNOWN{KW:var{UNKNOWN'x', UNKNOWN'y'}}, "
              "UNKNOWN{KW:function'B'{ARGS_DECL, BODY}, KW:function'f'{ARGS_DECL{UNKNOWN'a'}, BODY}}, BASE'A'}");
    CScope *classScope = CScope::getScopeNode(statement(1)->idxScope);
    // A class scope has no parent and is its own base scope, so a lookup from it does not climb
    // into the global scope through a parent link.
    EXPECT_EQ(classScope->idxParentScope, -1);
    EXPECT_EQ(classScope->idxBaseScope, classScope->idxScope);
    EXPECT_NE(classScope->lookupSymbol("x", -1), nullptr);
    EXPECT_NE(classScope->lookupSymbol("f", 1), nullptr);
    EXPECT_EQ(CScope::getScopeNode(0)->lookupSymbol("x", -1), nullptr);
}

// Members declared outside the class are put into the lists of the existing class node, so the
// program still has one top-level statement. The parse succeeds although the error store is not
// empty: "registered symbol" is a notice, and tests cannot take stored text alone as a failure.
TEST_F(ParserTest, MembersCanBeAddedToADeclaredClass) {
    ASSERT_TRUE(parse("class C { };\nfunction C::g() { }\nvar C::z;")) << errors();
    EXPECT_EQ(statementCount(), 1u);
    EXPECT_EQ(lastTree(), "KW:class'C'{UNKNOWN{KW:var'z'{UNKNOWN'z'}}, UNKNOWN{KW:function'g'{ARGS_DECL, BODY}}}");
    EXPECT_EQ(errors(), "[unknown:3] registered symbol \"C::z\"\n");
    CScope *classScope = CScope::getScopeNode(statement(0)->idxScope);
    EXPECT_NE(classScope->lookupSymbol("g", 0), nullptr);
    EXPECT_NE(classScope->lookupSymbol("z", -1), nullptr);
}

// The parser does not check that a name exists: C, v and o are never declared here. A delete
// statement is also accepted without a closing semicolon.
TEST_F(ParserTest, DeleteAndNew) {
    ASSERT_TRUE(parse("delete o.x"));
    EXPECT_EQ(lastTree(), "DELETE'o'{E{(o . x)}}");
    ASSERT_TRUE(parse("v = new C(1);"));
    EXPECT_EQ(lastTree(), "E{(v = NEW'C'{ARGS{E{1}}})}");
}

TEST_F(ParserTest, DeclarationErrorsNameTheirLine) {
    struct Case {
        const char *text;
        const char *error;
    } cases[] = {
        {"var a", "[unknown:1] Expected ';' \n"},
        {"var a b;", "[unknown:1] expected ',',';' or '=' but it was 'b'\n"},
        {"var a = 1 b;", "[unknown:1] expected ';' or operator or punctuator after \"1\"\n"},
        {"var a = 1 ) ;", "[unknown:1] expected ',',';' or '=' but it was ')'\n"},
        {"var 1a;", "[unknown:1]  Symbol name cannot begin with 1\n"},
        {"var +;", "[unknown:1] Unexpected '+'\n"},
        {"var a;\nvar a;", "[unknown:2] (line 2): error var \"a\" already registered at line 1!\n"},
        {"var q;\n{ var q; }", "[unknown:2] (line 2): error var \"q\" already registered at line 1!\n"},
        {"function f2 { }", "[unknown:1] Unclosed function defined\n"},
        {"function f3(a { }", "[unknown:1] Expected ','\n"},
        {"function f4(a, a) { }", "[unknown:1] Repeated argument 'a'\n"},
        {"function f6( ) { }", "[unknown:1] Expected arg\n"},
        {"function f7(a,) { }", "[unknown:1] Expected arg\n"},
        {"function f8(a", "[unknown:1] Expected ')'\n"},
        {"function f9() x", "[unknown:1] Expected '{'\n"},
        {"function k() { }\nvar k;", "[unknown:2] (line 2): error var \"k\" already registered at line 1!\n"},
        {"{ class D { }; }", "[unknown:1] class keyword is not allowed\n"},
        {"class { };", "[unknown:1] Expected name class\n"},
        {"class E : { };", "[unknown:1] Expected class name\n"},
        {"class F x", "[unknown:1] Expected '{'\n"},
        {"class G {\n var a;", "[unknown:1] class \"G\" declared is not closed\n"},
        {"class H {\n}\n", "[unknown:1] class \"H\" not end with ;\n"},
        {"class I { x = 1; };", "[unknown:1] Expected \"var\" or \"function\" keyword\n"},
        {"class J { function() { } };", "[unknown:1] Expected symbol after function\n"},
        {"class K { var a b; };", "[unknown:1] unexpected 'b'\n"},
        {"class L { var a", "[unknown:1] Expected ';'\n"},
        {"function Nope::f() { }", "[unknown:1] Class \"Nope\" is no defined\n"},
        {"class M { };\nvar M::q x", "[unknown:2] registered symbol \"M::q\"\n[unknown:2] expected ';' after extension "
                                   "class attribute\n"},
        {"delete ;", "[unknown:1] Expected symbol\n"},
    };
    for (const Case &c : cases) {
        reset();
        EXPECT_FALSE(parse(c.text)) << c.text;
        EXPECT_EQ(errors(), c.error) << c.text;
    }
}
