// Statement compilation: how control flow is cut into statements, where
// scopes are entered and left, jump targets after patching, returns,
// classes, and the state the compiler is left in after a failure.
#include "compiler_fixture.h"
#include "core/model/CScope.h"

using namespace compiler_test;

namespace {

// One row of a table test: a script and the text expected from it. ControlFlowLayout and Returns
// compare code exactly with codeText(); Errors puts an error message there instead and only
// searches for it.
struct tCodeCase {
    const char *source;
    const char *code;
};

class CompilerStatement : public CompilerTest {};

}  // namespace

// In the expected text, " | " separates statements and "; " separates instructions, so nothing
// between two bars is a statement without instructions. The second number of a jump is the index
// of its target statement, counted from 0. In the first row the if block is statements 1 to 3 and
// the else block 4 to 6, so JNT goes to 4 and JMP to 7, one past the last statement. A change that
// adds or drops a statement shifts the later targets.
TEST_F(CompilerStatement, ControlFlowLayout) {
    const tCodeCase cases[] = {
        // The reference example: the JNT skips to the else block, the if block leaves past it.
        {"var a, b; if (a) { b = 1; } else { b = 2; }",
         "LOAD ?a; JNT(255,4) | PUSH_SCOPE | LOAD ?b; LOAD =1; STORE | POP_SCOPE; JMP(255,7) | PUSH_SCOPE | "
         "LOAD ?b; LOAD =2; STORE | POP_SCOPE"},
        {"var a, b; if (a) { } else if (b) { } else { }",
         "LOAD ?a; JNT(255,4) | PUSH_SCOPE |  | POP_SCOPE; JMP(255,11) | LOAD ?b; JNT(255,8) | PUSH_SCOPE |  | "
         "POP_SCOPE; JMP(255,11) | PUSH_SCOPE |  | POP_SCOPE"},
        {"var x; while (x) { }", "LOAD ?x; JNT(255,4) | PUSH_SCOPE |  | POP_SCOPE; JMP(255,0)"},
        {"var x; do { } while (x);", "PUSH_SCOPE |  | POP_SCOPE | LOAD ?x; JT(255,0)"},
        {"for (var i = 0; i < 3; i++) { }",
         "PUSH_SCOPE | LOAD ?i; LOAD =0; STORE | LOAD ?i; LOAD =3; LT; JNT(255,7) | PUSH_SCOPE |  | POP_SCOPE | "
         "LOAD ?i+POST_INC; JMP(255,2) | POP_SCOPE"},
        // An empty step is a statement too: continue jumps to the step.
        {"var i; for (; i < 3; ) { }",
         "PUSH_SCOPE | LOAD ?i; LOAD =3; LT; JNT(255,6) | PUSH_SCOPE |  | POP_SCOPE | JMP(255,1) | POP_SCOPE"},
        {"{ }", "PUSH_SCOPE |  | POP_SCOPE"},
        {"var x, y; switch (x) { case 1: case 2: y = 1; break; default: y = 2; break; }",
         " | LOAD ?x; LOAD =1; EQU+KEEP; JT(255,2); LOAD =2; EQU+KEEP; JT(255,2); JMP(255,5) | PUSH_SCOPE | "
         "LOAD ?y; LOAD =1; STORE | POP_SCOPE; JMP(255,8) | PUSH_SCOPE | LOAD ?y; LOAD =2; STORE | POP_SCOPE"},
        // Without a matching label and without default the switch is left.
        {"var x, y; switch (x) { case 1: y = 1; break; case -2: y = 2; break; }",
         " | LOAD ?x; LOAD =1; EQU+KEEP; JT(255,2); LOAD =-2; EQU+KEEP; JT(255,5); JMP(255,8) | PUSH_SCOPE | "
         "LOAD ?y; LOAD =1; STORE | POP_SCOPE; JMP(255,8) | PUSH_SCOPE | LOAD ?y; LOAD =2; STORE | POP_SCOPE"},
        {"var o; delete o;", "LOAD ?o; DELETE_OP"},
        {"var a = 1, b, c = a;", "LOAD ?a; LOAD =1; STORE | LOAD ?c; LOAD ?a; STORE"},
    };
    for (const tCodeCase &c : cases) {
        // ASSERT ends the whole test at the first source that does not compile, since the code
        // read below would mean nothing; a wrong layout only fails its own row.
        ASSERT_TRUE(compileOnly(c.source)) << c.source << "\n" << errors();
        EXPECT_EQ(codeText(mainFunction()), c.code) << c.source;
        // gtest runs SetUp() once per test, not per row, so the loop calls it again before the
        // next source, which may declare the same names.
        SetUp();
    }
}

TEST_F(CompilerStatement, BlocksEnterTheirOwnScope) {
    ASSERT_TRUE(compileOnly("{ var a; a = 1; }")) << errors();
    CASTNode *block = CASTNode::getAstNode(CASTNode::getAstNode(0)->children[0]);
    // Checked first because two zero indexes would also pass the comparison below.
    ASSERT_NE(block->idxScope, 0);
    // The first instruction of a block's first statement is its PUSH_SCOPE; its indexOp2 carries
    // the scope to enter.
    EXPECT_EQ(mainFunction()->statements[0][0].indexOp2, block->idxScope);
}

// The number in RET is the index of the instruction that yields the value, not simply the one
// before it: in f(x) + 1 it is the ADD at 4, but for [1] it is the DECL_VEC at 0, although VPUSH
// comes later. RETURN_CALL marks a call whose result is returned directly, and is absent once + 1
// follows.
TEST_F(CompilerStatement, Returns) {
    const tCodeCase cases[] = {
        {"function g(x) { return f(x); }", "LOAD ?f; LOAD arg:x@0; CALL(0,1)+RETURN_CALL; RET(2)"},
        {"function g(x) { return f(x) + 1; }", "LOAD ?f; LOAD arg:x@0; CALL(0,1); LOAD =1; ADD; RET(4)"},
        {"function g() { return [1]; }", "DECL_VEC; LOAD =1; VPUSH(0,1); RET(0)"},
        {"function g() { return {a: 1}; }", "DECL_STRUCT; LOAD =1; LOAD ='a'; PUSH_ATTR(0,1); RET(0)"},
    };
    for (const tCodeCase &c : cases) {
        ASSERT_TRUE(compileOnly(c.source)) << c.source << "\n" << errors();
        ASSERT_NE(function("g"), nullptr) << c.source;
        EXPECT_EQ(codeText(function("g")), c.code) << c.source;
        SetUp();
    }
}

// With one instruction for each of the 201 operands and 200 additions, the value sits at index
// 400, which does not fit in 8 bits.
TEST_F(CompilerStatement, ALongReturnValueCompiles) {
    std::string sum = "1";
    for (int i = 0; i < 200; i++) sum += " + 1";
    ASSERT_TRUE(compileOnly("function g() { return " + sum + "; }")) << errors();
    const tInstruction *statement = function("g")->statements[0];
    // The scan looks one entry ahead, so it stops on the last real instruction. It relies on the
    // statement having at least one.
    int last = 0;
    while (statement[last + 1].operatorType != END_OF_STATEMENT) last++;
    EXPECT_EQ(statement[last].operatorType, RET);
    EXPECT_EQ(statement[last].indexOp1, last - 1);
}

TEST_F(CompilerStatement, VariablesAndFunctionsOfTheirFunction) {
    ASSERT_TRUE(compileOnly("var a; function f(x) { var b; function g() { } } if (a) { var c; }")) << errors();
    const tFunctionInfo *main = mainFunction();
    // c counts although it is declared inside the if block: variables belong to the enclosing
    // function, not to the block. b belongs to f and must not appear here.
    ASSERT_EQ(main->localVariables.size(), 2u);
    EXPECT_EQ(main->localVariables[0].name, "a");
    EXPECT_EQ(main->localVariables[1].name, "c");
    CScriptFunctionObject *f = function("f");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->args.size(), 1u);
    EXPECT_EQ(f->args[0].name, "x");
    EXPECT_EQ(f->args[0].idxType, -1);
    ASSERT_EQ(f->localVariables.size(), 1u);
    EXPECT_EQ(f->localVariables[0].name, "b");
    EXPECT_NE(function("g", f), nullptr);
    // Without an owner the lookup is global, so a nested function must not be found by its bare
    // name.
    EXPECT_EQ(function("g"), nullptr);
    // A function without statements still has its (empty) code.
    ASSERT_NE(function("g", f)->statements, nullptr);
    EXPECT_EQ(function("g", f)->statements[0], nullptr);
}

TEST_F(CompilerStatement, ClassesRegisterTheirMembers) {
    ASSERT_TRUE(
        compileOnly("class A { var x; function A() { x = 1; } function m() { } };"
                    "class B : A { var y; function m() { } };"))
        << errors();
    CScriptClass *b = CScriptClass::getScriptClassByName("B");
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->localVariables.size(), 2u);
    // Inherited variables come before the class's own, so x precedes y.
    EXPECT_EQ(b->localVariables[0].name, "x");
    EXPECT_EQ(b->localFunctions.size(), 3u);
    // A class has no code itself, only its functions do. This differs from a function with an
    // empty body, whose statements array exists and starts with a null entry.
    EXPECT_EQ(b->statements, nullptr);
    // The inherited constructor is compiled for B too.
    CScriptFunctionObject *constructor = CScriptFunctionObject::getScriptFunctionObject(b->localFunctions[0]);
    EXPECT_EQ(codeText(constructor), "LOAD ?x; LOAD =1; STORE");
}

TEST_F(CompilerStatement, Errors) {
    const tCodeCase cases[] = {
        {"class C { function C() {\n return 1; } };", "[unknown:2] return keyword is not allowed in constructor"},
        {"function f() { function g() {\n zz = 1; } }", "[unknown:2]  variable \"zz\" not defined"},
        {"class A { function m() {\n var q = function() { w = 1; }; } };", "[unknown:2]  variable \"w\" not defined"},
        {"var x; switch (x) { case 1:\n continue; break; }", "[unknown:2] continue outside a loop"},
        {"while (true) { var f = function() {\ncontinue; }; }", "[unknown:2] continue outside a loop"},
        {"class C { function C() { while (true) {\n continue; } } function m() {\n continue; } };",
         "[unknown:3] continue outside a loop"},
    };
    for (const tCodeCase &c : cases) {
        // A good compilation comes first so that main has code to lose; otherwise the null check
        // after the failure would prove nothing.
        ASSERT_TRUE(compileOnly("var ok; ok = 1;")) << errors();
        ASSERT_NE(mainFunction()->statements, nullptr);
        EXPECT_FALSE(compileOnly(c.source)) << c.source;
        EXPECT_NE(errors().find(c.code), std::string::npos) << c.source << "\n" << errors();
        // A failed compilation leaves no function state and no stale main code behind.
        EXPECT_EQ(CVorla::getInstance()->getEngine()->compiler->functionStackSize(), 0u);
        EXPECT_EQ(mainFunction()->statements, nullptr);
        SetUp();
        // After the reset a plain script must compile to its usual code, with nothing carried over
        // from the failed one.
        ASSERT_TRUE(compileOnly("var a; a = 1;")) << errors();
        EXPECT_EQ(codeText(mainFunction()), "LOAD ?a; LOAD =1; STORE");
        SetUp();
    }
}
