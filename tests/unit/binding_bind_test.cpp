// A host calling script functions back through bindScriptFunction: paths of
// one, two and three parts, each resolution failure, a run-time error thrown
// as an exception, and signatures with arguments and a result.
#include <memory>
#include <stdexcept>

#include "binding_host.h"

namespace {

const char *const PROGRAM =
    "class P { var n; function hit() { print(\"hit \" + this.n); } function P() { this.n = 1; } };"
    "class W { var p; var count; function W() { this.p = new P(); this.count = 3; } };"
    "var player = new P(); var world = new W(); var number = 3;"
    "function init() { print(\"init\"); }"
    "function add(a, b) { return a + b; }"
    "function half(x) { return x / 2.0; }"
    "function bad() { error(\"boom\"); }";

class BindingBind : public BindingHost {
protected:
    void SetUp() override {
        BindingHost::SetUp();
        run(PROGRAM);
    }

    // Calls a bound function and gives what it printed.
    std::string call(std::function<void()> *f) {
        testing::internal::CaptureStdout();
        (*f)();
        return testing::internal::GetCapturedStdout();
    }

    // Binds a path that must not resolve and gives the log.
    std::string bindFailing(const std::string &path) {
        testing::internal::CaptureStderr();
        std::function<void()> *f = bindScriptFunction<void()>(path);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(f, nullptr) << path;
        delete f;
        return log;
    }
};

TEST_F(BindingBind, PathsOfOneTwoAndThreeParts) {
    const std::pair<const char *, const char *> cases[] = {
        {"init", "init\n"}, {"player.hit", "hit 1\n"}, {"world.p.hit", "hit 1\n"}};
    for (const auto &c : cases) {
        std::unique_ptr<std::function<void()>> f(bindScriptFunction<void()>(c.first));
        ASSERT_NE(f, nullptr) << c.first;
        EXPECT_EQ(call(f.get()), c.second) << c.first;
        EXPECT_EQ(call(f.get()), c.second) << c.first << " (second call)";
    }
}

TEST_F(BindingBind, PathsThatDoNotResolve) {
    const std::pair<const char *, const char *> cases[] = {
        {"nothing", "error evaluating \"nothing\". Variable name \"nothing\" is not function type"},
        {"number.hit", "error evaluating \"number.hit\". Variable name \"number\" doesn't exist"},
        {"ghost.hit", "error evaluating \"ghost.hit\". Variable name \"ghost\" doesn't exist"},
        {"world.count.hit", "error evaluating \"world.count.hit\". Variable name \"count\" not script variable"},
        {"world.nobody.hit", "error evaluating \"world.nobody.hit\". Variable name \"nobody\" doesn't exist"},
        {"player.jump", "error evaluating \"player.jump\". Cannot find function \"jump\""},
    };
    for (const auto &c : cases) {
        std::string log = bindFailing(c.first);
        EXPECT_TRUE(contains(log, c.second)) << c.first << "\n  log: " << log;
    }
}

TEST_F(BindingBind, RunTimeErrorThrows) {
    std::unique_ptr<std::function<void()>> f(bindScriptFunction<void()>("bad"));
    ASSERT_NE(f, nullptr);
    try {
        (*f)();
        FAIL() << "no exception";
    } catch (const std::runtime_error &e) {
        std::string text = e.what();
        EXPECT_EQ(text.rfind("run-time error: ", 0), 0u) << text;
        EXPECT_TRUE(contains(text, "boom")) << text;
    }
    // The engine is usable after the error.
    std::unique_ptr<std::function<void()>> init(bindScriptFunction<void()>("init"));
    EXPECT_EQ(call(init.get()), "init\n");
}

TEST_F(BindingBind, ArgumentsAndResults) {
    std::unique_ptr<std::function<int(int, int)>> add(bindScriptFunction<int(int, int)>("add"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ((*add)(2, 3), 5);
    std::unique_ptr<std::function<float(int)>> half(bindScriptFunction<float(int)>("half"));
    ASSERT_NE(half, nullptr);
    EXPECT_EQ((*half)(5), 2.5f);

    testing::internal::CaptureStderr();
    std::function<short()> *unregistered = bindScriptFunction<short()>("init");
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(unregistered, nullptr);
    EXPECT_TRUE(contains(log, std::string("Return type \"") + demangle(typeid(short).name()) +
                                  "\" for bind function not registered"))
        << log;
}

}  // namespace
