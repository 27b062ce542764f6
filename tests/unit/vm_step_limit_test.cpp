// The step budget a host sets against runaway scripts: loops and calls
// count, an exhausted budget is a run-time error at the looping line, and
// every outermost execute starts with the whole budget again.
#include <gtest/gtest.h>

#include <string>

#include "CVorla.h"
#include "core/CState.h"
#include "core/vm/CVirtualMachine.h"

namespace {

class EngineTeardown : public ::testing::Environment {
public:
    void TearDown() override { CVorla::destroy(); }
};
::testing::Environment *const engineTeardown = ::testing::AddGlobalTestEnvironment(new EngineTeardown);

class StepLimit : public ::testing::Test {
protected:
    void SetUp() override {
        vorla = CVorla::getInstance();
        ASSERT_TRUE(CState::setState(0));
    }
    void TearDown() override { vorla->getVirtualMachine()->setStepLimit(0); }

    bool run(const char *script) { return vorla->eval(script, true, nullptr); }

    CVorla *vorla = nullptr;
};

TEST_F(StepLimit, RunawayLoopsAndRecursionStopAtTheirLine) {
    const struct {
        const char *script;
        const char *expected;
    } cases[] = {
        {"var n = 0;\nwhile (true) { n++; }", ":2] Execution step limit reached"},
        {"for (var i = 0; i >= 0; i++) {\n}", ":1] Execution step limit reached"},
        {"var s = 0;\nfor (var i = 0; i < 100000; i++) {\n    s = (s + i * 2) % 7;\n}", ":2] Execution step limit reached"},
        {"function f(n) {\n    return f(n + 1) + 1;\n}\nf(0);", ":2] Execution step limit reached"},
        // A loop that only ever continues loops back at its continue.
        {"var n = 0;\nwhile (true) {\n    n++;\n    if (n > 0) {\n        continue;\n    }\n}",
         ":5] Execution step limit reached"},
        // A for-in whose vector grows at every turn.
        {"var v = [1];\nfor (var x in v) {\n    v.add(x);\n}", ":2] Execution step limit reached"},
    };
    vorla->getVirtualMachine()->setStepLimit(200);
    for (const auto &c : cases) {
        ASSERT_TRUE(CState::setState(0));
        EXPECT_FALSE(run(c.script)) << c.script;
        EXPECT_NE(std::string(CVorla::getErrorMsg()).find(c.expected), std::string::npos)
            << c.script << "\nerror store: " << CVorla::getErrorMsg();
    }
}

TEST_F(StepLimit, EachExecuteHasTheWholeBudget) {
    // 100 loop steps and one call fit a budget of 150; a second execute of
    // the same program gets the whole budget again.
    const char *script = "var s = 0;\nfor (var i = 0; i < 100; i++) { s += i; }\nprint(\"\" + s);";
    vorla->getVirtualMachine()->setStepLimit(150);
    EXPECT_TRUE(run(script)) << CVorla::getErrorMsg();
    EXPECT_TRUE(vorla->execute()) << CVorla::getErrorMsg();
    vorla->getVirtualMachine()->setStepLimit(0);
    EXPECT_EQ(CVorla::eval_int("s;"), 4950);
}

TEST_F(StepLimit, NoLimitByDefaultAndAfterClearing) {
    vorla->getVirtualMachine()->setStepLimit(10);
    EXPECT_FALSE(run("var k = 0;\nwhile (k < 1000) { k++; }"));
    vorla->getVirtualMachine()->setStepLimit(0);
    ASSERT_TRUE(CState::setState(0));
    EXPECT_TRUE(run("var k = 0;\nwhile (k < 100000) { k++; }")) << CVorla::getErrorMsg();
    EXPECT_EQ(CVorla::eval_int("k;"), 100000);
}

}  // namespace
