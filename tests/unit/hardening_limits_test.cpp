// Limits that only show across many evaluations on one engine, the way a
// host that reloads its script meets them. The limits of a single script are
// in tests/scripts/limit_*.vrl.
#include <gtest/gtest.h>

#include <string>

#include "CVorla.h"
#include "core/CState.h"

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

}  // namespace
