// Run-time errors of the virtual machine: each message at its line, the
// limits answered with an error instead of ending the process, stacks that
// grow with the run, and an engine that runs the next program normally
// after any of them.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "CVorla.h"
#include "core/CState.h"
#include "core/binding/CScriptClassBinding.h"
#include "core/vm/CVirtualMachine.h"

namespace {

// The engine is torn down once all tests ran, so that the leak check sees
// only what the engine itself failed to free.
class EngineTeardown : public ::testing::Environment {
public:
    void TearDown() override { CVorla::destroy(); }
};
::testing::Environment *const engineTeardown = ::testing::AddGlobalTestEnvironment(new EngineTeardown);

struct tErrorCase {
    const char *script;
    const char *expected;  // ":line] message" as the error store holds it
};

// Runs the script on a restored engine; true when it failed with `expected`.
::testing::AssertionResult failsWith(const char *script, const char *expected) {
    CVorla *vorla = CVorla::getInstance();
    if (!CState::setState(0)) return ::testing::AssertionFailure() << "setState(0) failed";
    if (vorla->eval(script, true, nullptr)) return ::testing::AssertionFailure() << "ran without error";
    std::string errors = CVorla::getErrorMsg();
    if (errors.find(expected) == std::string::npos) return ::testing::AssertionFailure() << "error store: " << errors;
    return ::testing::AssertionSuccess();
}

// A program that touches objects, texts, scopes and calls: after an error
// it must give what it gives on a fresh engine.
const char *const healthyProgram =
    "class P { var x; function P(a) { this.x = a; } function _add(p, q) { return new P(p.x + q.x); } };"
    "function sum(n) { var t = new P(0); for (var i = 0; i < n; i++) { { t = t + new P(i); } } return t.x; }"
    "var s = \"\"; for (var k = 0; k < 3; k++) { s += k; }"
    "sum(10) * 1000 + (s == \"012\" ? 1 : 0);";

TEST(VmErrors, MessagesCarryTheLineOfTheFailingInstruction) {
    const tErrorCase cases[] = {
        {"var a = 1;\nvar b = a / 0;", ":2] Division by zero"},
        {"var a = 1;\nvar b = a % 0;", ":2] Division by zero"},
        {"var v = [1];\nv[1];", ":2] Index vector out of bounds (1)!"},
        {"var v = [1];\nvar i = -1;\nv[i];", ":3] Negative index vector (-1)!"},
        {"var v = [1];\nv[\"a\"];", ":2] Expected vector-index as integer"},
        {"var n = 1;\nn[0];", ":2] Variable \"n\" is not type vector"},
        {"class A { };\nvar o = new A();\no.y;", ":3] Variable o as type A has not symbol y"},
        {"var s = \"x\";\ns++;", ":2]  Cannot perform pre/post operator (string)"},
        {"var t = null * \"x\";",
         ":1] cannot perform operator \"undefined\" *  \"string\". Check whether op1 and op2 are same type, or class "
         "implements the metamethod"},
        {"var r = 1 && true;", ":1] cannot perform operator \"int\" &&  \"bool\"."},
        {"class P { };\nvar p = new P();\nvar q = p * 2;", ":3] cannot perform operator \"P\" *  \"int\"."},
        {"class P { function _add(a, b) { return 1; } };\nvar p = new P();\nvar q = -p;",
         ":3] cannot perform preoperator -\"P\". Check whether op1 implements the metamethod"},
        {"class A { function A(x) { } };\nvar a = new A(1, 2);", ":2] Cannot match constructor \"A::A("},
        {"class A { };\nvar a = new A();\na.nothing(1);", ":3] Cannot find function \"A::nothing("},
        {"var o = 3;\no.f();", ":2] Cannot access symbol \"f\" (type of o is int)"},
        {"var x = 5;\nvar y = x.z;", ":2] var is not scriptvariable"},
        {"function f() {\n  var q = 1;\n  q();\n}\nf();", ":3] Cannot call a value of type int"},
        {"function f(n) {\n  return 10 / n;\n}\nvar r = f(2) + f(0);", ":2] Division by zero"},
        {"error(\"bad %s %n\");", ":1] bad %s %n"},
        {"var v = [1, 2];\nfunction empty() { v.pop(); v.pop(); return 3; }\nv[1] += empty();",
         ":3] Index vector out of bounds (1)!"},
    };
    for (const tErrorCase &c : cases) EXPECT_TRUE(failsWith(c.script, c.expected)) << c.script;
}

TEST(VmErrors, LimitsAreErrorsNotExits) {
    const tErrorCase cases[] = {
        {"function down(n) {\n  return down(n + 1);\n}\ndown(0);",
         ":2] Stack overflow (more than 200000 nested calls)"},
        // An operator's metamethod that uses the operator again nests on the
        // native stack, which is bounded apart.
        {"class N { function _add(a, o) { var m = new N();\n  return m + o; } };\nvar a = new N();\nvar b = a + 1;",
         ":2] Stack overflow (more than 128 nested calls through operators or host functions)"},
    };
    for (const tErrorCase &c : cases) EXPECT_TRUE(failsWith(c.script, c.expected)) << c.script;
}

// What was once refused for the size of the machine's stacks now runs: deep
// frames with locals, open blocks and pending texts.
TEST(VmErrors, TheStacksGrowWithTheRun) {
    const std::pair<const char *, int> cases[] = {
        {"function deep(n) { var a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, g = 7, h = 8, k = 9, l = 10;\n"
         "  if (n == 0) { return 0; } return a + deep(n - 1); }\ndeep(100000);",
         100000},
        {"function f(n) { { { { { { { { { { if (n == 0) { return 0; } return 1 + f(n - 1); } } } } } } } } } }\n"
         "f(20000);",
         20000},
        {"function f(n) { if (n == 0) { return 0; } var t = (\"a\" + n) + (\"b\" + n) + (\"c\" + n);\n"
         "  return f(n - 1) + 1; }\nf(20000);",
         20000},
    };
    CVorla::getInstance();
    for (const auto &c : cases) {
        ASSERT_TRUE(CState::setState(0));
        EXPECT_EQ(CVorla::eval_int(c.first), c.second) << c.first << "\n" << CVorla::getErrorMsg();
    }
}

int sum16(int a, int b, int c, int d, int e, int f, int g, int h, int i, int j, int k, int l, int m, int n, int o,
          int p) {
    return a + b + c + d + e + f + g + h + i + j + k + l + m + n + o + p;
}

// A host object whose script objects are counted as they go.
struct tCounted {
    static int destroyed;
    ~tCounted() { destroyed++; }
};
int tCounted::destroyed = 0;
int destroyedCount() { return tCounted::destroyed; }

// An object held by a million elements stays while one holds it and goes
// once, when the last lets go (the sanitizer build checks the once).
TEST(VmErrors, AnObjectHasAnyNumberOfHolders) {
    CVorla *vorla = CVorla::getInstance();
    ASSERT_TRUE(CState::setState(0));
    ASSERT_TRUE(registerNativeClass<tCounted>("Counted"));
    ASSERT_TRUE(registerNativeFunction(destroyedCount, "destroyedCount"));
    tCounted::destroyed = 0;
    // While one element holds it, nothing is destroyed; released by the
    // last, it goes (by the end of the run) once.
    EXPECT_EQ(vorla->evalInt("var c = new Counted();\nvar v = [];\nfor (var i = 0; i < 1000000; i++) { v.add(c); }\n"
                             "c = null;\nfor (var i = 0; i < 999999; i++) { v[i] = 0; }\n"
                             "var before = destroyedCount();\nv[999999] = 0;\nbefore;"),
              0)
        << CVorla::getErrorMsg();
    EXPECT_EQ(tCounted::destroyed, 1);
    ASSERT_TRUE(CState::setState(0));
    EXPECT_EQ(tCounted::destroyed, 1);
}

// Calls with many arguments: 255 for a script function, 16 for a host one.
TEST(VmErrors, CallsTakeManyArguments) {
    CVorla *vorla = CVorla::getInstance();
    ASSERT_TRUE(CState::setState(0));
    ASSERT_TRUE(registerNativeFunction(sum16, "sum16"));
    EXPECT_EQ(CVorla::eval_int("sum16(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);"), 136) << CVorla::getErrorMsg();
    ASSERT_TRUE(CState::setState(0));
    EXPECT_EQ(CVorla::eval_int("function f(p0, p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12, p13, p14, p15, p16, p17, p18, p19) { return p0 + p1 + p2 + p3 + p4 + p5 + p6 + p7 + p8 + p9 + p10 + p11 + p12 + p13 + p14 + p15 + p16 + p17 + p18 + p19; }\nf(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20);"), 210) << CVorla::getErrorMsg();
    // Beyond 63 arguments an object argument is held as the others are.
    std::string parameters, arguments;
    for (int i = 0; i < 255; i++) {
        parameters += (i ? ", p" : "p") + std::to_string(i);
        arguments += (i ? ", " : "") + (i == 100 || i == 254 ? std::string("o") : std::to_string(i));
    }
    ASSERT_TRUE(CState::setState(0));
    EXPECT_TRUE(vorla->eval("class O { var n; };\nvar o = new O(); o.n = 7;\nfunction g(" + parameters +
                                ") { p200 = new O(); p201 = p254; return p254.n; }\nvar r = g(" + arguments + ");",
                            true, nullptr))
        << CVorla::getErrorMsg();
    EXPECT_EQ(CVorla::eval_int("r + o.n;"), 14) << CVorla::getErrorMsg();
}

TEST(VmErrors, TheDeepestAllowedRecursionRuns) {
    const char *const down = "function down(n) { if (n == 0) { return 0; } return down(n - 1) + 1; }";
    CVorla *vorla = CVorla::getInstance();
    ASSERT_TRUE(CState::setState(0));
    // The main function's frame and 199,999 nested ones: 200,000 frames.
    EXPECT_EQ(CVorla::eval_int(std::string(down) + " down(199998);"), 199998);
    ASSERT_TRUE(CState::setState(0));
    EXPECT_TRUE(failsWith((std::string(down) + " down(199999);").c_str(), "Stack overflow (more than 200000 nested calls)"));
    // The host sets its own limit; the engine goes on after an overflow.
    ASSERT_TRUE(vorla->setMaxCallDepth(1000));
    ASSERT_TRUE(CState::setState(0));
    EXPECT_TRUE(failsWith((std::string(down) + " down(999);").c_str(), "Stack overflow (more than 1000 nested calls)"));
    ASSERT_TRUE(CState::setState(0));
    EXPECT_EQ(CVorla::eval_int(std::string(down) + " down(998);"), 998);
    EXPECT_FALSE(vorla->setMaxCallDepth(0));
    ASSERT_TRUE(vorla->setMaxCallDepth(CVirtualMachine::DEFAULT_MAX_CALL_DEPTH));
}

TEST(VmErrors, TheHostSetsTheLongestText) {
    CVorla *vorla = CVorla::getInstance();
    ASSERT_TRUE(vorla->setMaxStringLength(1 << 20));
    ASSERT_TRUE(CState::setState(0));
    EXPECT_TRUE(failsWith("var s = \"x\";\nfor (var i = 0; i < 36; i++) { s = s + s; }",
                          ":2] Max string length reached (1048576)"));
    ASSERT_TRUE(CState::setState(0));
    EXPECT_EQ(CVorla::eval_int("var s = \"x\"; for (var i = 0; i < 20; i++) { s = s + s; } 1;"), 1);
    EXPECT_FALSE(vorla->setMaxStringLength(0));
    ASSERT_TRUE(vorla->setMaxStringLength(CVirtualMachine::DEFAULT_MAX_STRING_LENGTH));
}

// Past the host's memory limit, what would take more fails at its line; the
// run's objects go with a restore and the engine runs the next program.
TEST(VmErrors, TheHostSetsAMemoryLimit) {
    const std::pair<const char *, const char *> cases[] = {
        {"class B { var a; var b; };\nvar v = [];\nwhile (true) { v.add(new B()); }", ":3] Out of memory"},
        {"var v = [];\nwhile (true) { v.add(1); }", ":2] Out of memory"},
        {"var v = [];\nfor (var i = 0; true; i++) { v.add(\"t\" + i); }", ":2] Out of memory"},
        {"var s = \"x\";\nwhile (true) { s = s + s; }", ":2] Out of memory (limit 8388608 bytes)"},
        {"var t = \"[\" + \"[1],\".repeat(200000) + \"1]\";\nvar v = JSON.decode(t);", ":2] Out of memory"},
        {"var v = [];\nfor (var i = 0; i < 22; i++) { v = [v, v]; }\nvar t = JSON.encode(v);", ":3] Out of memory"},
    };
    CVorla *e = CVorla::newInstance();
    ASSERT_NE(e, nullptr);
    const int start = e->saveState();
    const int64_t baseline = e->getEngine()->scriptMemory;
    e->setMemoryLimit(8 << 20);
    for (const auto &c : cases) {
        EXPECT_FALSE(e->eval(c.first, true, "memory.vrl")) << c.first;
        EXPECT_NE(std::string(e->errorMessage()).find(c.second), std::string::npos) << e->errorMessage();
        ASSERT_TRUE(e->setState(start));
        EXPECT_LT(e->getEngine()->scriptMemory, baseline + 4096) << c.first;
        EXPECT_EQ(e->evalInt("var small = [1, 2, 3]; small[2];"), 3) << e->errorMessage();
        ASSERT_TRUE(e->setState(start));
    }
    CVorla::deleteInstance(e);
}

// Script calls take no native stack: a host thread of 1 MiB runs the deepest
// recursion, and the deepest nesting through operators.
TEST(VmErrors, DeepRecursionRunsOnASmallThreadStack) {
    CVorla::destroy();
    std::string results;
    auto run = [&results] {
        CVorla *engine = CVorla::newInstance();
        std::optional<int> deep = engine->evalInt(
            "function down(n) { if (n == 0) { return 0; } return down(n - 1) + 1; } down(199998);");
        std::optional<int> nested = engine->evalInt(
            "class N { function _add(a, o) { if (o == 0) { return 0; } var m = new N(); return (m + (o - 1)) + 1; } };\n"
            "var a = new N(); a + 120;");
        results = std::to_string(deep.value_or(-1)) + " " + std::to_string(nested.value_or(-1));
        CVorla::deleteInstance(engine);
    };
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 1 << 20);
    pthread_t thread;
    auto body = [](void *argument) -> void * {
        (*static_cast<std::function<void()> *>(argument))();
        return nullptr;
    };
    std::function<void()> task = run;
    ASSERT_EQ(pthread_create(&thread, &attributes, body, &task), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    EXPECT_EQ(results, "199998 120");
}

int explode(int n) {
    if (n > 2) throw std::runtime_error("boom");
    return n;
}

TEST(VmErrors, AHostExceptionIsARunTimeErrorAtTheCall) {
    CVorla *vorla = CVorla::getInstance();
    ASSERT_TRUE(CState::setState(0));
    ASSERT_TRUE(registerNativeFunction(explode, "explode"));
    EXPECT_FALSE(vorla->eval("function f(n) { { var t = [n]; return explode(n); } }\nvar a = f(1);\nvar b = f(3);",
                             true, nullptr));
    EXPECT_NE(std::string(CVorla::getErrorMsg()).find(":1] boom"), std::string::npos) << CVorla::getErrorMsg();
    ASSERT_TRUE(CState::setState(0));
    EXPECT_EQ(CVorla::eval_int("function g(n) { return n + 1; } g(41);"), 42);
}

int hostCount = 0;

TEST(VmErrors, HostFunctionsAndVariablesRefuseWrongTypes) {
    CVorla *vorla = CVorla::getInstance();
    ASSERT_TRUE(CState::setState(0));
    ASSERT_TRUE(registerNativeFunction(explode, "explode"));
    ASSERT_TRUE(register_C_VariableInt("hostCount", &hostCount, typeid(int *).name()));
    hostCount = 5;
    // Increments and assignments act on the host's int.
    ASSERT_TRUE(vorla->eval("hostCount++;\nhostCount += 10;", true, nullptr)) << CVorla::getErrorMsg();
    EXPECT_EQ(hostCount, 16);
    EXPECT_FALSE(vorla->eval("var t = explode(\"x\");", true, nullptr));
    EXPECT_NE(std::string(CVorla::getErrorMsg()).find(":1] Cannot match function \"explode("), std::string::npos)
        << CVorla::getErrorMsg();
    ASSERT_TRUE(CState::setState(0));
    ASSERT_TRUE(registerNativeFunction(explode, "explode"));
    ASSERT_TRUE(register_C_VariableInt("hostCount", &hostCount, typeid(int *).name()));
    EXPECT_FALSE(vorla->eval("hostCount = 1;\nhostCount = \"many\";", true, nullptr));
    EXPECT_NE(std::string(CVorla::getErrorMsg())
                  .find(":2] Cannot assign string to int variable \"hostCount\""),
              std::string::npos)
        << CVorla::getErrorMsg();
    EXPECT_EQ(hostCount, 1);
}

TEST(VmErrors, TheNextProgramRunsAsOnAFreshEngine) {
    CVorla::getInstance();
    ASSERT_TRUE(CState::setState(0));
    const int fresh = CVorla::eval_int(healthyProgram);
    ASSERT_EQ(fresh, 45001) << CVorla::getErrorMsg();
    const char *const failing[] = {
        "function down(n) { { var x = new P(n); return down(n + 1); } } class P { var v; function P(a) { this.v = a; } "
        "}; down(0);",
        "function deep(n) { var a, b, c, d, e, f, g, h, i, j, k, l; var s = \"t\" + n; return deep(n + 1); } deep(0);",
        "var v = [new P(1)]; class P { var v; function P(a) { this.v = a; } }; { var w = v; var q = w[0].v / 0; }",
        "function f(o) { { var t = o; error(\"stop\"); } } class P { }; f(new P());",
        "var t = 1; t += \"x\"; t = t * 2;",
    };
    for (const char *script : failing) {
        ASSERT_TRUE(CState::setState(0));
        EXPECT_FALSE(CVorla::getInstance()->eval(script, true, nullptr)) << script;
        ASSERT_TRUE(CState::setState(0));
        EXPECT_EQ(CVorla::eval_int(healthyProgram), fresh) << "after: " << script;
    }
}

}  // namespace
