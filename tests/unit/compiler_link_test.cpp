// Linking: where each name, member and function call is bound after a
// compilation, super calls, the scope tables of functions, the link errors
// with their lines and the metamethod warning.
#include <typeinfo>

#include "compiler_fixture.h"
#include "core/binding/CScriptClassBinding.h"
#include "core/model/CScope.h"

using namespace compiler_test;

namespace {

// A program that parses and compiles but must fail to link, with the fragment of the error text,
// line included, that it has to produce.
struct tLinkCase {
    const char *source;
    const char *error;
};

class CompilerLink : public CompilerTest {};

// Position of the global function `name` in the main function's list.
std::string globalAt(const std::string &name) {
    // The position, not the function's own index, is what a linked "LOAD fun:f@n" prints. The
    // search stops at the first match, so functions sharing a name cannot be told apart here, and
    // a name that is absent yields a text that makes the comparison fail visibly.
    const std::vector<int> &functions = mainFunction()->localFunctions;
    for (size_t i = 0; i < functions.size(); i++) {
        if (CScriptFunctionObject::getScriptFunctionObject(functions[i])->symbol.name == name) {
            return std::to_string(i);
        }
    }
    return "<missing>";
}

}  // namespace

TEST_F(CompilerLink, NamesBindToTheRunningFunctionThenToGlobals) {
    // Positions of script globals follow the library's native globals.
    ASSERT_TRUE(
        compileAndLink("var a; var o; a = o.x + 1; function f(p) { var b; b = p; o.m(b); g(); } "
                       "function g() { } f(1);"))
        << errors();
    // The program declares two globals, a and o, which are the last two entries; what remains is
    // the number of native ones. With n native variables, a is at n and o at n + 1.
    size_t nativeVariables = mainFunction()->localVariables.size() - 2;
    std::string a = std::to_string(nativeVariables), o = std::to_string(nativeVariables + 1);
    EXPECT_EQ(codeText(mainFunction()), "LOAD var:a@" + a + "+LOCAL; LOAD var:o@" + o +
                                            "+LOCAL; LOAD var:x@1+ACCESS; LOAD =1; ADD; STORE | LOAD fun:f@" +
                                            globalAt("f") + "+LOCAL; LOAD =1; CALL(0,1)");
    // LOCAL marks what the running function declares itself, so b has it while o and g, found in
    // the main function, do not. The member m keeps position -1 because the type of o is not known
    // when linking.
    EXPECT_EQ(codeText(function("f")), "LOAD var:b@0+LOCAL; LOAD arg:p@0; STORE | LOAD var:o@" + o +
                                           "; LOAD fun:m@-1+ACCESS; LOAD var:b@0+LOCAL; CALL(1,1) | LOAD fun:g@" +
                                           globalAt("g") + "; CALL(0,0)");
}

// Position -1 means that no entry of the main function's list was bound, unlike script functions,
// whose loads carry their position.
TEST_F(CompilerLink, NativeGlobalFunctionsAreFoundByNameAtCallTime) {
    ASSERT_TRUE(compileAndLink("print(\"x\");")) << errors();
    EXPECT_EQ(codeText(mainFunction()), "LOAD fun:print@-1+LOCAL; LOAD ='x'; CALL(0,1)");
}

// The global is declared after the function, yet the load in f must still bind to f's own first
// variable, position 0 with LOCAL.
TEST_F(CompilerLink, ALocalWinsOverAGlobalOfTheSameName) {
    ASSERT_TRUE(compileAndLink("function f() { var a; a = 1; } var a; a = 2;")) << errors();
    EXPECT_EQ(codeText(function("f")), "LOAD var:a@0+LOCAL; LOAD =1; STORE");
}

TEST_F(CompilerLink, CallsWithAnotherArgumentCount) {
    // Exact counts win; otherwise the last function of that name.
    ASSERT_TRUE(
        compileAndLink("function f(a) { } function f(a, b) { } function h(a, b) { } "
                       "f(1); f(1, 2); h(1); h(1, 2, 3);"))
        << errors();
    const std::vector<int> &functions = mainFunction()->localFunctions;
    // Script functions follow the native ones in the list, so the three declared here are the last
    // three: f(a), f(a, b) and h.
    size_t first = functions.size() - 3;
    std::string f1 = std::to_string(first), f2 = std::to_string(first + 1), h = std::to_string(first + 2);
    // h takes two parameters but is called with one and with three arguments. Both calls bind to
    // it, and CALL keeps the number actually passed, 1 and 3.
    EXPECT_EQ(codeText(mainFunction()), "LOAD fun:f@" + f1 + "+LOCAL; LOAD =1; CALL(0,1) | LOAD fun:f@" + f2 +
                                            "+LOCAL; LOAD =1; LOAD =2; CALL(0,2) | LOAD fun:h@" + h +
                                            "+LOCAL; LOAD =1; CALL(0,1) | LOAD fun:h@" + h +
                                            "+LOCAL; LOAD =1; LOAD =2; LOAD =3; CALL(0,3)");
}

// An override does not replace the inherited entry but is added after it, so both versions of m
// stay reachable: super(x) binds to position 0, this.m(1) to position 2.
TEST_F(CompilerLink, ClassMembersOverridesAndSuper) {
    ASSERT_TRUE(
        compileAndLink("function g() { }\n"
                       "class A { var v; function m(x) { g(); } function k() { } };\n"
                       "class B : A { function m(x) { this.v = super(x); this.m(1); this.k(); } };"))
        << errors();
    CScriptClass *b = CScriptClass::getScriptClassByName("B");
    ASSERT_NE(b, nullptr);
    // B's table: A's m (0), A's k (1), then B's own m (2).
    ASSERT_EQ(b->localFunctions.size(), 3u);
    // The positions read here rely on the size check above. The inherited m must be linked in B's
    // table as well, with its call to g bound to the global.
    CScriptFunctionObject *inherited = CScriptFunctionObject::getScriptFunctionObject(b->localFunctions[0]);
    CScriptFunctionObject *own = CScriptFunctionObject::getScriptFunctionObject(b->localFunctions[2]);
    EXPECT_EQ(codeText(inherited), "LOAD fun:g@" + globalAt("g") + "; CALL(0,0)");
    // The load of super is instruction 1, after the load of v, hence CALL(1,1). k is not
    // overridden and keeps its inherited position 1.
    EXPECT_EQ(codeText(own),
              "LOAD var:v@0+THIS; LOAD fun:super@0+SUPER; LOAD arg:x@0; CALL(1,1); STORE | "
              "LOAD fun:m@2+THIS; LOAD =1; CALL(0,1) | LOAD fun:k@1+THIS; CALL(0,0)");
}

TEST_F(CompilerLink, NestedFunctionsResolveThisLikeAnyName) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    bool linked = compileAndLink("var t; function f() { var h = function() { this.t = 1; }; }");
    // Both captures are ended before the first assertion, because a failing ASSERT returns at once
    // and would leave the output redirected for later tests.
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(linked) << errors();
    EXPECT_EQ(out + err, "") << "linking a nested function is no news to the user";
    CScriptFunctionObject *f = function("f");
    ASSERT_EQ(f->localFunctions.size(), 1u);
    CScriptFunctionObject *h = CScriptFunctionObject::getScriptFunctionObject(f->localFunctions[0]);
    // t is the only script variable of the main function and so its last one. The load of it in h
    // has neither THIS nor LOCAL: outside a class, this.t falls back to the global.
    size_t t = mainFunction()->localVariables.size() - 1;
    EXPECT_EQ(codeText(h), "LOAD var:t@" + std::to_string(t) + "; LOAD =1; STORE");
}

TEST_F(CompilerLink, Errors) {
    const tLinkCase cases[] = {
        {"function f() {\n g(); }", "[unknown:2] function \"g\" not registered"},
        {"class C { function m() {\n this.zz = 1; } };", "[unknown:2] Symbol \"C::zz\"not found"},
        {"class A { function m() { }};\nclass B : A { function m() {\n super(1, 2); } };",
         "[unknown:3] Cannot find ancestor function for \"m(arg0,arg1)\". Is registered ?"},
        {"class C { var x; function m() {\n x = 1; } };", "[unknown:2] Symbol \"x\"not found"},
        {"function f() { var h = function() {\n q(); }; }", "[unknown:2] function \"q\" not registered"},
        {"class A { function m(a) { } };\nclass B : A { function m(a) { var h = function(a2) {\n super(a2); }; } };",
         "[unknown:3] super is not allowed here"},
    };
    for (const tLinkCase &c : cases) {
        // A good program is linked first so that the main function has code. Otherwise the null
        // check after the failure would hold even if nothing had been cleared.
        ASSERT_TRUE(compileAndLink("var ok; ok = 1;")) << errors();
        ASSERT_NE(mainFunction()->statements, nullptr);
        testing::internal::CaptureStderr();
        bool linked = compileAndLink(c.source);
        // The text is dropped on purpose; the call ends the capture, which keeps the expected
        // error output out of the test log.
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(linked) << c.source;
        EXPECT_NE(errors().find(c.error), std::string::npos) << c.source << "\n" << errors();
        // A failed link leaves no half-linked code, script function or class behind.
        EXPECT_EQ(mainFunction()->statements, nullptr);
        // B and C are the classes whose methods fail to link. In the cases that declare neither,
        // these two checks hold trivially.
        EXPECT_EQ(CScriptClass::getIdxScriptClass("B"), -1);
        EXPECT_EQ(CScriptClass::getIdxScriptClass("C"), -1);
        SetUp();
    }
}

// The locals are numbered in declaration order through all nested blocks: a is 0, b 1, c 2 and d
// 3.
TEST_F(CompilerLink, ScopeTablesListTheLocalsOfEachScope) {
    ASSERT_TRUE(compileAndLink("function f() { var a; { var b; var c; } { var d; } }")) << errors();
    CScriptFunctionObject *f = function("f");
    // The table spans the scopes from a's to d's, the first and last that hold a local.
    short scopeOfA = CASTNode::getAstNode(f->localVariables[0].idxAstNode)->idxScope;
    short scopeOfD = CASTNode::getAstNode(f->localVariables[3].idxAstNode)->idxScope;
    ASSERT_EQ(f->scopeLocalsFirst, scopeOfA);
    ASSERT_EQ(f->scopeLocalsCount, scopeOfD - scopeOfA + 1);
    int listed = 0;
    for (int s = f->scopeLocalsFirst; s < f->scopeLocalsFirst + f->scopeLocalsCount; s++) {
        // The table starts at the first scope that holds a local, so a scope number has to be
        // reduced by scopeLocalsFirst to get its entry.
        const tScopeLocals &entry = f->scopeLocals[s - f->scopeLocalsFirst];
        EXPECT_EQ(entry.idxScope, s);
        for (int v = 0; v < entry.varCount; v++) {
            // Every local is listed under the scope that declares it.
            short declarator = f->localVariables[entry.varIndexes[v]].idxAstNode;
            EXPECT_EQ(CASTNode::getAstNode(declarator)->idxScope, s);
            listed++;
        }
    }
    // Together with the scope check in the loop, a total of four shows that no local is missing
    // from the table.
    EXPECT_EQ(listed, 4);
    // b and c share a scope, in declaration order.
    short scopeOfB = CASTNode::getAstNode(f->localVariables[1].idxAstNode)->idxScope;
    // The lookup takes the scope number itself, without the offset. The entry holds positions in
    // localVariables, so b and c appear as 1 and 2.
    const tScopeLocals *ofB = f->scopeLocalsOf(scopeOfB);
    ASSERT_NE(ofB, nullptr);
    ASSERT_EQ(ofB->varCount, 2);
    EXPECT_EQ(ofB->varIndexes[0], 1);
    EXPECT_EQ(ofB->varIndexes[1], 2);
}

// A parameter is not a local variable, so f gets no table although it takes x. The global a counts
// as a local of the main function and gives it one scope.
TEST_F(CompilerLink, FunctionsWithoutLocalsHaveNoScopeTable) {
    ASSERT_TRUE(compileAndLink("var a; function f(x) { return x; }")) << errors();
    EXPECT_EQ(function("f")->scopeLocals, nullptr);
    EXPECT_EQ(function("f")->scopeLocalsCount, 0);
    EXPECT_EQ(mainFunction()->scopeLocalsCount, 1);
}

// All 200 variables sit in the inner block, so one entry must list them all; the count is beyond
// what a signed byte can hold.
TEST_F(CompilerLink, ScopeTableOfManyLocals) {
    std::string program = "function f() { {";
    for (int i = 0; i < 200; i++) program += " var v" + std::to_string(i) + ";";
    program += " } }";
    ASSERT_TRUE(compileAndLink(program)) << errors();
    CScriptFunctionObject *f = function("f");
    short scope = CASTNode::getAstNode(f->localVariables[0].idxAstNode)->idxScope;
    ASSERT_NE(f->scopeLocalsOf(scope), nullptr);
    EXPECT_EQ(f->scopeLocalsOf(scope)->varCount, 200);
}

// The warning goes to stderr and not to the error store, so it has to be captured, and linking
// still succeeds. V defines _add alone and is warned about; W also defines _set and must stay
// silent.
TEST_F(CompilerLink, MetamethodsWithoutSetAreWarnedAbout) {
    testing::internal::CaptureStderr();
    ASSERT_TRUE(compileAndLink("class V { function _add(a, b) { } };")) << errors();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "class \"V\" it has some metamethods but it doesn't have _set metamethod (aka '='). The variable "
              "will be override on assigment.\n");
    EXPECT_EQ(errors(), "") << "a warning is no error";
    SetUp();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(compileAndLink("class W { function _add(a, b) { } function _set(a) { } };")) << errors();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(CompilerLink, HostVariablesAreVisibleWithTheirValueAtLinkTime) {
    // Registration takes the variable's address, so it is static to remain valid after the test
    // returns, while the engine lives on until the suite ends.
    static int hostValue = 1;
    ASSERT_TRUE(register_C_VariableInt("hostValue", &hostValue, typeid(int *).name()));
    // Changed after registering and before evaluating: a result of 1 would mean that the value had
    // been fixed at registration.
    hostValue = 42;
    EXPECT_EQ(CVorla::eval_int("hostValue + 0;"), 42) << errors();
}

// The state is deliberately not restored between the programs, so the first one's declarations are
// still present when the second is compiled.
TEST_F(CompilerLink, EachCompilationStartsFromTheNativeEntries) {
    size_t nativeFunctions = CScriptFunctionObject::getVecScriptFunctionObjectNode()->size();
    size_t nativeGlobals = mainFunction()->localFunctions.size();
    ASSERT_TRUE(compileAndLink("class Q { function m() { } }; function f() { } var a;")) << errors();
    // A second compilation rebuilds the same functions, it does not add to them.
    ASSERT_TRUE(compileAndLink("var b;")) << errors();
    // Only f is added to the main function's list. The method m belongs to Q, so it counts only in
    // the table of all functions, which grows by two.
    EXPECT_EQ(mainFunction()->localFunctions.size(), nativeGlobals + 1);
    EXPECT_EQ(CScriptFunctionObject::getVecScriptFunctionObjectNode()->size(), nativeFunctions + 2);
    // A failed compilation leaves no script function or class behind.
    EXPECT_FALSE(compileAndLink("zz = 1;"));
    // The failure also removes Q, f and m, which came from the first program and had compiled
    // without error; both counts return to their native values.
    EXPECT_EQ(CScriptClass::getIdxScriptClass("Q"), -1);
    EXPECT_EQ(CScriptFunctionObject::getVecScriptFunctionObjectNode()->size(), nativeFunctions);
    EXPECT_EQ(mainFunction()->localFunctions.size(), nativeGlobals);
}
