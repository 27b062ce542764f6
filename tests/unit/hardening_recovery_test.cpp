// Recovery after a failure: a script fails (parse, compile or run time) and
// the same passing script then runs on that engine; its output, result and
// error store must equal those of a fresh engine. A failed parse or compile
// leaves nothing behind, so the passing script follows it directly; after a
// run-time error the failing statements are part of the program, so the host
// restores its start-up snapshot first, as it does to reload a script.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "CVorla.h"
#include "core/CState.h"
#include "core/binding/CScriptClassBinding.h"

namespace {

struct CPaddle {
    int x = 5;
    void move(int by) { x += by; }
};

int hostLives = 3;
int doubled(int value) { return value * 2; }

// Everything that a failure could leave half-used: deep calls near the frame
// limit, many locals, strings, objects shared by several holders, a
// metamethod, vectors, structs, nested blocks, the host's natives, and names
// that the failing scripts declare too.
const char *const PASSING_SCRIPT = R"(
class P {
    var n;
    function P(k) { this.n = k; }
    function _add(a, b) { return new P(a.n + b.n); }
};
function depth(n) { if (n == 0) { return 0; } return 1 + depth(n - 1); }
function locals(n) {
    var a = n, b = a + 1, c = b + 1, d = c + 1, e = d + 1, f = e + 1, g = f + 1, h = g + 1;
    if (n == 0) { return h; }
    return locals(n - 1);
}
var v = [new P(1), new P(2)];
var s = {a: "x", b: [1, 2], f: function(k) { return k + 1; }};
var t = v[0] + v[1];
v.add(t); v.add(t);
var text = "";
for (var i = 0; i < 20; i++) { { var w = "" + i; text = text + w; } }
var paddle = new Paddle();
paddle.move(doubled(2));
lives = lives + 1;
print("" + depth(250) + " " + locals(100) + " " + t.n + " " + v.size() + " " + s.a + s.b[1] + s.f(1));
print(text + " " + paddle.x + " " + lives);
)";

struct tFailingCase {
    const char *name;
    std::string script;
};

// Tens of thousands of nodes, after declarations of the passing script, and
// then a syntax error: the undo takes all of them back.
std::string longFailingText() {
    std::string text = "function depth(n) { return n; }\nvar v = 1";
    for (int i = 0; i < 17000; i++) text += "+1";
    return text + "+;";
}

// Parse errors: each declares names of the passing script before failing,
// some inside nested scopes that the parser never closes.
const tFailingCase PARSE_ERRORS[] = {
    {"LongStatementThenError", longFailingText()},
    {"MissingOperand", "class P { var n; };\nfunction depth(n) { return n; }\nvar v = 1 +;"},
    {"UnclosedBlocks", "var v = 1;\nfunction locals(a) { { var w = 2; { var text = 3;"},
    {"UnclosedClass", "class P { var n; function P(k) { var s = k; }"},
    {"MemberExtensionOfEarlierClass", "class Q { var m; };\nfunction Q::depth(n) { var t = ; }"},
    {"UnclosedString", "var t = 1; var s = \"abc;"},
    {"StrayBrace", "var i = 0; }"},
    // Enough global names for the scope's name table, which the undo must trim.
    {"ManyGlobalNames",
     "var a0; var a1; var a2; var a3; var a4; var a5; var a6; var a7; var a8; var a9;\n"
     "function depth(n) { return n; }\nfunction depth() { return 0; }\nvar t = 1; var v = 1 +;"},
};

// Compile and link errors, which an evaluation undoes as it undoes a failed parse.
const tFailingCase COMPILE_ERRORS[] = {
    {"UndefinedVariable", "var a = 1;\nprint(\"\" + nothing);"},
    {"UnknownFunction", "class P { var n; };\nfunction f() { return g(); }\nf();"},
    {"UnknownClass", "function depth(n) { return n; }\nvar q = new Missing();"},
};

const tFailingCase LATER_ERRORS[] = {
    {"UndefinedVariable", "var a = 1;\nprint(\"\" + nothing);"},
    {"UnknownFunction", "function f() { return g(); }\nf();"},
    {"EndlessRecursion", "function down(n) { var s = \"x\" + n; return down(n + 1); }\ndown(0);"},
    {"DataStackInMethod",
     "class D { function deep(n) { var a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, g = 7, h = 8; "
     "return this.deep(n + 1); } };\nvar d = new D(); d.deep(0);"},
    {"OverflowHoldingObjects",
     "class B { };\nfunction hold(n, o) { var v = [o, o]; return hold(n + 1, o); }\nvar b = new B(); hold(0, b);"},
    {"ErrorInsideNestedCallsAndBlocks",
     "class P0 { };\n"
     "function f(n) { { var o = new P0(); { if (n == 0) { error(\"stop \" + n); } } } return \"a\" + f(n - 1); }\n"
     "var r = \"\" + f(20);"},
    {"IndexInsideMetamethod",
     "class M { var v; function M() { this.v = [1]; } function _add(a, b) { return a.v[9]; } };\n"
     "var x = new M() + new M();"},
    {"NativeGlobalTypeChange", "var paddle = new Paddle();\nlives = \"many\";"},
};

struct tOutcome {
    bool succeeded;
    std::string output;
    std::string errors;
};

class Recovery : public ::testing::Test {
protected:
    void SetUp() override {
        vorla = CVorla::getInstance();
        registerHost();
        startSnapshot = CState::saveState();
        hostLives = 3;
    }
    void TearDown() override { CVorla::destroy(); }

    static void registerHost() {
        ASSERT_TRUE(registerNativeClass<CPaddle>("Paddle"));
        ASSERT_TRUE(registerNativeMemberFunction(&CPaddle::move, "move"));
        ASSERT_TRUE(registerNativeMemberVariable(&CPaddle::x, "x"));
        ASSERT_TRUE(registerNativeFunction(doubled, "doubled"));
        ASSERT_TRUE(register_C_VariableInt("lives", &hostLives, typeid(int *).name()));
    }

    tOutcome run(const std::string &script, const char *filename = "case.vrl") {
        testing::internal::CaptureStdout();
        bool ok = vorla->eval(script, true, filename);
        std::string output = testing::internal::GetCapturedStdout();
        return {ok, output, CVorla::getErrorMsg()};
    }

    // The passing script on a fresh engine: the reference.
    tOutcome fresh() {
        tOutcome outcome = run(PASSING_SCRIPT);
        TearDown();
        SetUp();
        return outcome;
    }

    // The passing script after a failure on the same engine.
    void expectRecovery(const tFailingCase &failing, const tOutcome &reference, bool restoreFirst) {
        SCOPED_TRACE(failing.name);
        tOutcome failed = run(failing.script);
        EXPECT_FALSE(failed.succeeded) << failed.output;
        EXPECT_NE(failed.errors, "");
        if (restoreFirst) restore();
        tOutcome after = run(PASSING_SCRIPT);
        EXPECT_EQ(after.succeeded, reference.succeeded) << after.errors;
        EXPECT_EQ(after.output, reference.output);
        EXPECT_EQ(after.errors, reference.errors);
    }

    // Each case on an engine of its own.
    template <size_t N>
    void expectRecoveryOnFreshEngines(const tFailingCase (&cases)[N], bool restoreFirst) {
        tOutcome reference = fresh();
        for (const tFailingCase &failing : cases) {
            expectRecovery(failing, reference, restoreFirst);
            TearDown();
            SetUp();
        }
    }

    void restore() {
        CState::setState(startSnapshot);
        hostLives = 3;
    }

    CVorla *vorla = nullptr;
    int startSnapshot = -1;
};

TEST_F(Recovery, PassingScriptRunsOnAFreshEngine) {
    tOutcome reference = fresh();
    EXPECT_TRUE(reference.succeeded) << reference.errors;
    EXPECT_EQ(reference.output, "250 7 3 4 x22\n012345678910111213141516171819 9 4\n");
}

TEST_F(Recovery, AfterAParseErrorWithoutRestoring) { expectRecoveryOnFreshEngines(PARSE_ERRORS, false); }

TEST_F(Recovery, AfterACompileErrorWithoutRestoring) { expectRecoveryOnFreshEngines(COMPILE_ERRORS, false); }

TEST_F(Recovery, AfterACompileOrRunTimeErrorAndARestore) { expectRecoveryOnFreshEngines(LATER_ERRORS, true); }

// Not a failure, but the same path: what the program returns must not
// outlive the restore (found by the fuzzer).
TEST_F(Recovery, ObjectReturnedByTheProgramThenReload) {
    tOutcome reference = fresh();
    for (const char *returning : {"return [8, 9];", "var s = {a: [1]};\nreturn s;", "return \"text\" + 1;"}) {
        SCOPED_TRACE(returning);
        EXPECT_TRUE(run(returning).succeeded) << CVorla::getErrorMsg();
        restore();
        tOutcome after = run(PASSING_SCRIPT);
        EXPECT_EQ(after.output, reference.output) << after.errors;
        restore();
    }
}

// A later evaluation adds globals in the cells where the earlier run kept
// its temporaries; they must start empty, not release the old objects again.
TEST_F(Recovery, GlobalsAddedByALaterEvaluationStartEmpty) {
    ASSERT_TRUE(run("class B { };\nvar a = 1;\nvar c = [new B(), new B()];\nc = 0;", nullptr).succeeded)
        << CVorla::getErrorMsg();
    tOutcome later = run("var z1, z2 = 3, z3, z4;\nprint(\"\" + z1 + z2 + z3 + z4);", nullptr);
    EXPECT_TRUE(later.succeeded) << later.errors;
    EXPECT_EQ(later.output, "undefined3undefinedundefined\n");
}

// Several failures of every kind in a row on one engine, with the passing
// script between them.
TEST_F(Recovery, ManyFailuresOnOneEngine) {
    tOutcome reference = fresh();
    for (int round = 0; round < 3; round++) {
        for (const tFailingCase &failing : PARSE_ERRORS) {
            restore();
            expectRecovery(failing, reference, true);
        }
        for (const tFailingCase &failing : LATER_ERRORS) {
            restore();
            expectRecovery(failing, reference, true);
        }
    }
}

}  // namespace
