// Expression compilation: the instruction sequences of operators, loads,
// calls, subscripts, literals, new and the conditional operator, before
// linking, and the compile errors of expressions with their lines.
#include "compiler_fixture.h"

using namespace compiler_test;

namespace {

// Shared by two tables that compare differently: InstructionSequences needs the text to match
// exactly, while Errors only looks for it somewhere in the error text.
struct tCodeCase {
    const char *source;
    // Either the whole codeText of the main function, with statements joined by " | ", or a
    // fragment of the expected error message that includes its line number.
    const char *code;
};

class CompilerExpression : public CompilerTest {};

}  // namespace

// Operands are indexes into the instructions of the same statement. In "x = c ? 1 : 2" the
// instructions are 0 LOAD ?x, 1 LOAD ?c, 2 JNT, 3 LOAD =1, 4 JMP, 5 LOAD =2, 6 STORE, so JNT(5,0)
// goes to the second choice and JMP(6,0) skips it. A target may also lie one past the last
// instruction: in the chained choice both JMPs name 9, the end marker. CALL gives the index of the
// function's load, then the argument count. Adding or removing an instruction therefore shifts the
// operands after it.
TEST_F(CompilerExpression, InstructionSequences) {
    // Declarations without initialiser emit nothing, so the code is the last statement's.
    const tCodeCase cases[] = {
        {"var a, b; a = b + 1;", "LOAD ?a; LOAD ?b; LOAD =1; ADD; STORE"},
        {"var a; a -= 2;", "LOAD ?a; LOAD =2; NEG; ADD+KEEP; STORE"},
        {"var a; a *= 2;", "LOAD ?a; LOAD =2; MUL+KEEP; STORE"},
        {"var a; a %= 2;", "LOAD ?a; LOAD =2; MOD+KEEP; STORE"},
        {"var x, c; x = c ? 1 : 2;", "LOAD ?x; LOAD ?c; JNT(5,0); LOAD =1; JMP(6,0); LOAD =2; STORE"},
        {"var p, x, q, y, z; p ? x : q ? y : z;",
         "LOAD ?p; JNT(4,0); LOAD ?x; JMP(9,0); LOAD ?q; JNT(8,0); LOAD ?y; JMP(9,0); LOAD ?z"},
        {"var o; o.f(1);", "LOAD ?o; LOAD ?f+ACCESS; LOAD =1; CALL(1,1)"},
        {"var v; v = [1, 2];", "LOAD ?v; DECL_VEC; LOAD =1; VPUSH(1,2); LOAD =2; VPUSH(1,4); STORE"},
        {"var s; s = {k: 1};", "LOAD ?s; DECL_STRUCT; LOAD =1; LOAD ='k'; PUSH_ATTR(1,2); STORE"},
        {"var s; s = {\"k\": [1]};",
         "LOAD ?s; DECL_STRUCT; DECL_VEC; LOAD =1; VPUSH(2,3); LOAD ='k'; PUSH_ATTR(1,2); "
         "STORE"},
        {"var a, i; a[i]++;", "LOAD ?a; LOAD ?i; VGET(0,1)+POST_INC"},
        {"var a, i; ++a[i];", "LOAD ?a; LOAD ?i; VGET(0,1)+PRE_INC"},
        {"var x; -x;", "LOAD ?x; NEG"},
        {"var x; !x;", "LOAD ?x; NOT"},
        {"var a, b; -(a + b);", "LOAD ?a; LOAD ?b; ADD; NEG"},
        {"var a, b; a - b;", "LOAD ?a; LOAD ?b; NEG; ADD"},
        {"var a; ++a;", "LOAD ?a+PRE_INC"},
        {"var a; a--;", "LOAD ?a+POST_DEC"},
        {"var a; +(a);", "LOAD ?a"},
        // Words the float reader would take for numbers stay names.
        {"var inf, nan; inf = nan;", "LOAD ?inf; LOAD ?nan; STORE"},
        {"var a; a && f();", "LOAD ?a; LOAD ?f; CALL(1,0); LOGIC_AND"},
        {"f()(1);", "LOAD ?f; CALL(0,0); LOAD =1; CALL(1,1)"},
        {"f()[0];", "LOAD ?f; CALL(0,0); LOAD =0; VGET(1,2)"},
        {"var a; a.b.c;", "LOAD ?a; LOAD ?b+ACCESS; LOAD ?c+ACCESS"},
        {"var o; o.x = 3;", "LOAD ?o; LOAD ?x+ACCESS; LOAD =3; STORE"},
        {"var a; a[0] = 3;", "LOAD ?a; LOAD =0; VGET(0,1); LOAD =3; STORE"},
        {"var x; x instanceof int;", "LOAD ?x; LOAD =1; INSTANCEOF"},
        {"var x; x instanceof vector;", "LOAD ?x; LOAD =15; INSTANCEOF"},
        {"var x; x = null == undefined;", "LOAD ?x; LOAD null; LOAD undefined; EQU; STORE"},
        {"var x; x = 2.5 != true;", "LOAD ?x; LOAD =2.5; LOAD =true; NOT_EQU; STORE"},
        {"var x; x = \"hi\" + 0x10;", "LOAD ?x; LOAD ='hi'; LOAD =16; ADD; STORE"},
        {"var a, b; a << b; a >> b; a ^ b; a & b; a | b; a * b; a / b; a % b; a < b; a <= b; a > b; a >= b; "
         "a || b;",
         "LOAD ?a; LOAD ?b; SHL | LOAD ?a; LOAD ?b; SHR | LOAD ?a; LOAD ?b; XOR | LOAD ?a; LOAD ?b; AND | "
         "LOAD ?a; LOAD ?b; OR | LOAD ?a; LOAD ?b; MUL | LOAD ?a; LOAD ?b; DIV | LOAD ?a; LOAD ?b; MOD | "
         "LOAD ?a; LOAD ?b; LT | LOAD ?a; LOAD ?b; LTE | LOAD ?a; LOAD ?b; GT | LOAD ?a; LOAD ?b; GTE | "
         "LOAD ?a; LOAD ?b; LOGIC_OR"},
        {"f(1, 2, 3, 4, 5, 6);", "LOAD ?f; LOAD =1; LOAD =2; LOAD =3; LOAD =4; LOAD =5; LOAD =6; CALL(0,6)"},
    };
    // The tables run inside one test, and gtest calls SetUp only before the test body, so the loop
    // restores the start-up state itself after each program.
    for (const tCodeCase &c : cases) {
        // A program that fails to compile ends the whole table, since there would be no code to
        // compare; a difference in the text below is reported and the loop goes on.
        ASSERT_TRUE(compileOnly(c.source)) << c.source << "\n" << errors();
        EXPECT_EQ(codeText(mainFunction()), c.code) << c.source;
        SetUp();
    }
}

// The constructor call is an ordinary member call on the new object: NEW is instruction 0, the
// load of C is instruction 1, and CALL(1,1) names that load and passes one argument.
TEST_F(CompilerExpression, NewLoadsTheConstructorOfTheNewObject) {
    ASSERT_TRUE(compileOnly("class C { function C(a) { } }; new C(1);")) << errors();
    // The index depends on how many classes are registered before C, so it is looked up after
    // compiling rather than written into the expected text.
    int idxC = CScriptClass::getIdxScriptClass("C");
    EXPECT_EQ(codeText(mainFunction()),
              "NEW(" + std::to_string(idxC) + "); LOAD ?C+ACCESS+CONSTRUCT; LOAD =1; CALL(1,1)");
}

// "this" has no load of its own. It becomes the THIS flag on the first member, and only later
// members of the chain carry ACCESS. That is why the load of m is instruction 0 and its call reads
// CALL(0,0).
TEST_F(CompilerExpression, MembersAfterThisBelongToTheRunningObject) {
    ASSERT_TRUE(compileOnly("class C { var a; function m() { this.a.b = 1; this.m(); } };")) << errors();
    CScriptFunctionObject *m = CScriptClass::getScriptFunctionObjectByClassFunctionName("C", "m");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(codeText(m), "LOAD ?a+THIS; LOAD ?b+ACCESS; LOAD =1; STORE | LOAD ?m+THIS; CALL(0,0)");
}

// The class name and the function collapse into one load of a function constant. In the first
// statement that load is instruction 1, after ?v, giving CALL(1,1); in the second it is
// instruction 0, giving CALL(0,1), and the load of size after the call is instruction 3, giving
// CALL(3,0).
TEST_F(CompilerExpression, StaticFunctionsAreCalledThroughTheirClassName) {
    ASSERT_TRUE(compileOnly("var v; v = JSON.parse(\"x\"); JSON.parse(\"y\").size();")) << errors();
    EXPECT_EQ(codeText(mainFunction()),
              "LOAD ?v; LOAD =fun:parse; LOAD ='x'; CALL(1,1); STORE | "
              "LOAD =fun:parse; LOAD ='y'; CALL(0,1); LOAD ?size+ACCESS; CALL(3,0)");
    // Only the base of a chain can name a class.
    SetUp();
    // JSON follows a dot here, so it stays a plain member load, and parse becomes instruction 2,
    // the one CALL names.
    ASSERT_TRUE(compileOnly("var o; o.JSON.parse(1);")) << errors();
    EXPECT_EQ(codeText(mainFunction()), "LOAD ?o; LOAD ?JSON+ACCESS; LOAD ?parse+ACCESS; LOAD =1; CALL(2,1)");
    // A variable of that name wins over the class.
    SetUp();
    ASSERT_TRUE(compileOnly("var JSON; JSON.parse(1);")) << errors();
    EXPECT_EQ(codeText(mainFunction()), "LOAD ?JSON; LOAD ?parse+ACCESS; LOAD =1; CALL(1,1)");
}

// The number after "@" is the parameter's position, so y is 1 and x is 0 although y is loaded
// first. RET names the instruction that yields the result, here the CALL at index 2, and that call
// is flagged RETURN_CALL because its value is returned directly.
TEST_F(CompilerExpression, ParametersLoadAsArguments) {
    ASSERT_TRUE(compileOnly("function f(x, y) { return y(x); }")) << errors();
    EXPECT_EQ(codeText(function("f")), "LOAD arg:y@1; LOAD arg:x@0; CALL(0,1)+RETURN_CALL; RET(2)");
}

TEST_F(CompilerExpression, AnonymousFunctionIsDeclaredAndLoadedByName) {
    ASSERT_TRUE(compileOnly("var g = function(a) { return a; };")) << errors();
    const tFunctionInfo *main = mainFunction();
    // localFunctions holds indexes into the table of script functions, not pointers. The program
    // declares no other function, so the anonymous one is the last in the list.
    CScriptFunctionObject *anonymous = CScriptFunctionObject::getScriptFunctionObject(main->localFunctions.back());
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    // The rest of the name is generated, which is why the expected code below is built from
    // symbol.name.
    EXPECT_EQ(anonymous->symbol.name.rfind("_afun_", 0), 0u);
    EXPECT_EQ(codeText(main), "LOAD ?g; LOAD ?" + anonymous->symbol.name + "; STORE");
    EXPECT_EQ(codeText(anonymous), "LOAD arg:a@0; RET(0)");
}

TEST_F(CompilerExpression, LongStatements) {
    // Operands name any instruction of their statement: the jumps of the
    // choice lie beyond instruction 254.
    std::string elements;
    // Each element costs a LOAD and a VPUSH, so 400 of them make 800 instructions. With the LOAD
    // of x and DECL_VEC in front, the JNT lands at index 802.
    for (int i = 0; i < 400; i++) elements += (i ? "," : "") + std::to_string(i);
    ASSERT_TRUE(compileOnly("var v; v = [" + elements + "];")) << errors();
    SetUp();
    ASSERT_TRUE(compileOnly("var x, v;\nx = [" + elements + "] ? 1 : 2;")) << errors();
    // Without this flag the test would pass when no JNT was emitted at all, because the checks in
    // the loop would never run.
    bool found = false;
    for (int s = 0; mainFunction()->statements[s] != nullptr; s++) {
        const tInstruction *statement = mainFunction()->statements[s];
        for (int i = 0; statement[i].operatorType != END_OF_STATEMENT; i++) {
            if (statement[i].operatorType != JNT) continue;
            found = true;
            EXPECT_GT(i, 400);
            // The jump must go forwards; an index cut down to a narrower type would come out
            // smaller than i.
            EXPECT_GT(statement[i].indexOp1, i);
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(CompilerExpression, Errors) {
    const tCodeCase cases[] = {
        {"\n1++;", "[unknown:2] operation \"++\" not allowed for constants "},
        {"var a, b;\n\na + b = 3;", "[unknown:3] left operand must be l-value for '=' operator"},
        {"var a;\nf() = a;", "[unknown:2] left operand must be l-value for '=' operator"},
        {"\nzz = 1;", "[unknown:2]  variable \"zz\" not defined"},
        {"var x;\nx instanceof Foo;", "[unknown:2]  in instenceof operator  class \"Foo\" is not registered"},
        {"var p, x, q, y, z;\np ? q ? y : z : x;", "[unknown:2]  Put parenthesis on the inner ternary conditional"},
        {"\nJSON.nothing(1);", "[unknown:2] static function \"JSON::nothing\" not found"},
        {"var x;\nx = JSON;", "[unknown:2]  variable \"JSON\" not defined"},
        {"\nthis;", "[unknown:2] \"this\" cannot be processed here!"},
        {"var a;\n this == a;", "[unknown:2] \"this\" cannot be processed here!"},
        {"\nnew Nope();", "[unknown:2] class \"Nope\" is not registered"},
        {"\nf(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175, 176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223, 224, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239, 240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255, 256);", "[unknown:2] Max arguments reached function at line 2"},
        {"class C { };\nnew C(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174, 175, 176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, 219, 220, 221, 222, 223, 224, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239, 240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, 251, 252, 253, 254, 255, 256);", "[unknown:2] Max arguments reached function at line 2"},
    };
    for (const tCodeCase &c : cases) {
        // compileOnly also returns false when parsing fails, but then it adds a test failure of
        // its own, so these cases have to get through the parser and fail in the compiler.
        EXPECT_FALSE(compileOnly(c.source)) << c.source;
        EXPECT_NE(errors().find(c.code), std::string::npos) << c.source << "\n" << errors();
        // An error leaves compilation part-way through a function; the compiler must still take
        // every function it entered off its stack.
        EXPECT_EQ(CVorla::getInstance()->getEngine()->compiler->functionStackSize(), 0u);
        SetUp();
    }
}

// What a member or super refers to is not known before linking, so compiling alone must succeed. A
// bare undeclared name is different: "zz = 1;" is already refused by the compiler, as the table in
// Errors shows.
TEST_F(CompilerExpression, UndeclaredNamesAfterDotOrSuperAreLeftToTheLinker) {
    EXPECT_TRUE(compileOnly("var o; o.undeclared = 1;")) << errors();
    SetUp();
    EXPECT_TRUE(compileOnly("class A { function f(x) { } }; class B : A { function f(x) { super(x); } };")) << errors();
}
