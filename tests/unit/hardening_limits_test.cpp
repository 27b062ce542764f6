// Limits that only show across many evaluations on one engine, the way a
// host that reloads its script meets them. The limits of a single script are
// in tests/scripts/limit_*.vrl.
#include <gtest/gtest.h>

#include <string>

#include "CVorla.h"
#include "core/CState.h"
#include "core/vm/CVirtualMachine.h"

namespace {

class Limits : public ::testing::Test {
protected:
    void SetUp() override {
        vorla = CVorla::getInstance();
        startSnapshot = CState::saveState();
    }
    void TearDown() override { CVorla::destroy(); }

    CVorla *vorla = nullptr;
    int startSnapshot = -1;
};

// 700 reloads of 100 literals never seen before each: 70,000 in all, more
// than the constant pool holds at once.
TEST_F(Limits, ReloadsWithNewLiteralsDoNotFillTheConstantPool) {
    int next = 1000000;
    for (int reload = 0; reload < 700; reload++) {
        CState::setState(startSnapshot);
        std::string text = "var v = [";
        for (int i = 0; i < 100; i++) text += (i ? "," : "") + std::to_string(next++);
        text += "];\nv[99] - v[0];";
        ASSERT_EQ(CVorla::eval_int(text), 99) << "reload " << reload << ": " << CVorla::getErrorMsg();
    }
}

// A host that sets a step limit gets runaway scripts back as run-time
// errors, and the engine stays usable.
TEST_F(Limits, AStepLimitEndsRunawayScripts) {
    CVirtualMachine *vm = vorla->getVirtualMachine();
    vm->setStepLimit(10000);
    const char *const runaway[] = {
        "var i = 0;\nwhile (true) { i++; }",
        "for (var i = 0; true; i++) { }",
        "function f(n) { if (n == 0) { return 0; } return f(n - 1) + f(n - 1); }\nvar k = f(40);",
        "var n = 0;\ndo { n = n + 1; } while (n > 0);",
    };
    for (const char *script : runaway) {
        SCOPED_TRACE(script);
        CState::setState(startSnapshot);
        EXPECT_FALSE(vorla->eval(script, true, nullptr));
        EXPECT_NE(std::string(CVorla::getErrorMsg()).find("Execution step limit reached"), std::string::npos)
            << CVorla::getErrorMsg();
    }
    CState::setState(startSnapshot);
    EXPECT_EQ(CVorla::eval_int("var s = 0;\nfor (var i = 0; i < 1000; i++) { s += i; }\ns;"), 499500)
        << CVorla::getErrorMsg();
    vm->setStepLimit(0);
    CState::setState(startSnapshot);
    EXPECT_EQ(CVorla::eval_int("var s = 0;\nfor (var i = 0; i < 100000; i++) { s++; }\ns;"), 100000)
        << CVorla::getErrorMsg();
}

}  // namespace
