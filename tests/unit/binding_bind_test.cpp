// A host calling script functions back through bindScriptFunction: paths of
// one, two and three parts, each resolution failure, a run-time error thrown
// as an exception, signatures of every argument and result type, the
// argument count checked when binding and the result type when calling.
#include <memory>
#include <stdexcept>

#include "binding_host.h"

namespace {

// Left unregistered on purpose, so that binding a signature that names it is refused. The expected
// message spells out the anonymous namespace, so moving this type changes that text.
struct CUnregisteredBall {};

// The names here are the paths the cases bind. P sets n to 1, which is why both player.hit and
// world.p.hit print "hit 1", while number and world.count hold plain numbers so that a path
// through them fails.
const char *const PROGRAM =
    "class P { var n; function hit() { print(\"hit \" + this.n); } function P() { this.n = 1; } };"
    "class W { var p; var count; function W() { this.p = new P(); this.count = 3; } };"
    "var player = new P(); var world = new W(); var number = 3;"
    "function init() { print(\"init\"); }"
    "function add(a, b) { return a + b; }"
    "function half(x) { return x / 2.0; }"
    "function bad() { error(\"boom\"); }";

// Runs PROGRAM before each test, so that its functions and objects exist when a path is looked up.
// The bindScriptFunction used here gives a pointer to a std::function, or null when refused, and
// the tests free it.
class BindingBind : public BindingHost {
protected:
    void SetUp() override {
        BindingHost::SetUp();
        run(PROGRAM);
    }

    // Calls a bound function and gives what it printed.
    std::string call(std::function<void()> *f) {
        // The pointer is not checked here, so callers must assert that it is not null first.
        // Googletest allows one stdout capture at a time, so this one has to be closed before the
        // next call.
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
        // Does nothing in the expected null case; it frees the function when a path resolves
        // against expectation and the check above has failed.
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
        // The second call shows that a binding is not used up by its first call.
        EXPECT_EQ(call(f.get()), c.second) << c.first << " (second call)";
    }
}

// The message depends on the part that fails. A plain number as the first part is reported like an
// unknown name, while one in the middle, such as count, is reported as not being a script
// variable.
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
        // rfind with position 0 matches only at the start, so this checks that the message begins
        // with the prefix.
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
    // The script divides by 2.0, so the int 5 gives 2.5, which a float holds exactly and can be
    // compared with EXPECT_EQ.
    EXPECT_EQ((*half)(5), 2.5f);

    testing::internal::CaptureStderr();
    // "init" does resolve, as the other tests show with a void signature, so the refusal comes
    // from the return type alone.
    std::function<short()> *unregistered = bindScriptFunction<short()>("init");
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(unregistered, nullptr);
    EXPECT_TRUE(contains(log, std::string("Return type \"") + demangle(typeid(short).name()) +
                                  "\" for bind function not registered"))
        << log;
}

// A host class the bound signatures below pass and get back.
struct CBall {
    // The starting value is what the tests count from: grow turns 3 into 4, and an object made by
    // the script's fresh must show 3.
    int size = 3;
};

// An engine of its own with CBall registered and the functions the cases bind.
class BindingSignature : public testing::Test {
protected:
    void SetUp() override {
        engine = CVorla::newInstance();
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(engine->registerClass<CBall>("Ball"));
        ASSERT_TRUE(engine->registerMemberVariable(&CBall::size, "size"));
        // The pieces join into one line of source without line breaks, so a run-time error in any
        // of these functions is placed at [bind.vrl:1], as one case expects. The two versions of
        // pick differ in their argument count and return different arguments.
        ASSERT_TRUE(engine->eval("function greet(who) { return \"hi \" + who; }"
                                 "function twice(x) { return x * 2; }"
                                 "function big(n) { return n > 10; }"
                                 "function grow(b) { b.size = b.size + 1; return b; }"
                                 "function fresh() { return new Ball(); }"
                                 "function nothing() { return null; }"
                                 "function pick(a) { return a; } function pick(a, b, c) { return c; }"
                                 "function one(x) { return x; }"
                                 "function text() { return \"3\"; }"
                                 "function number() { return 1; }"
                                 "function list() { return [new Ball()]; }"
                                 "var kept = null; function keep(b) { kept = b; } function keptSize() { return kept.size; }",
                                 true, "bind.vrl"))
            << engine->errorMessage();
    }
    void TearDown() override { CVorla::deleteInstance(engine); }

    // The message a call throws, or "" when it throws none.
    template <typename F>
    static std::string thrown(F call) {
        try {
            call();
        } catch (const std::runtime_error &e) {
            return e.what();
        }
        // An empty text contains none of the expected messages, so a call that wrongly succeeds
        // fails its case. Exceptions not derived from std::runtime_error pass through to the test.
        return "";
    }

    // Created in SetUp and deleted in TearDown for each test, so script variables such as kept do
    // not carry over.
    CVorla *engine = nullptr;
};

// The member bindScriptFunction gives the callable itself instead of a pointer, so each one can be
// called on the spot. Each line pairs argument and result types to cover the conversions in both
// directions.
TEST_F(BindingSignature, EveryArgumentAndResultType) {
    EXPECT_EQ(engine->bindScriptFunction<std::string(const char *)>("greet")("Ann"), "hi Ann");
    EXPECT_EQ(engine->bindScriptFunction<std::string(const std::string &)>("greet")(std::string("Bo")), "hi Bo");
    EXPECT_EQ(engine->bindScriptFunction<std::string(std::string)>("greet")("Cy"), "hi Cy");
    EXPECT_EQ(engine->bindScriptFunction<float(float)>("twice")(1.25f), 2.5f);
    EXPECT_EQ(engine->bindScriptFunction<int(float)>("twice")(1.75f), 3);  // 3.5 truncates toward zero
    EXPECT_EQ(engine->bindScriptFunction<float(int)>("twice")(4), 8.0f);
    // 11 and 10 lie on either side of the script's n > 10, so both bool results are seen.
    EXPECT_TRUE(engine->bindScriptFunction<bool(int)>("big")(11));
    EXPECT_FALSE(engine->bindScriptFunction<bool(int)>("big")(10));
    EXPECT_EQ(engine->bindScriptFunction<std::string(bool)>("greet")(true), "hi true");

    CBall ball;
    // The same address comes back and the script's change shows in ball, so the object is passed
    // by reference and not copied.
    EXPECT_EQ(engine->bindScriptFunction<CBall *(CBall *)>("grow")(&ball), &ball);
    EXPECT_EQ(ball.size, 4);
    EXPECT_EQ(engine->bindScriptFunction<CBall *()>("nothing")(), nullptr);
    // A null pointer reaches the script as null, the reverse of the line before, where the
    // script's null becomes nullptr.
    EXPECT_EQ(engine->bindScriptFunction<std::string(CBall *)>("greet")(nullptr), "hi null");
    CBall *made = engine->bindScriptFunction<CBall *()>("fresh")();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->size, 3);
    // A host object the script keeps is still the host's.
    engine->bindScriptFunction<void(CBall *)>("keep")(&ball);
    // The change is made after keep has returned. Reading 9 and not 4 shows that kept refers to
    // ball itself, so ball must outlive the script's use of it.
    ball.size = 9;
    EXPECT_EQ(engine->bindScriptFunction<int()>("keptSize")(), 9);
    // Of two functions of one name, the one that takes the argument count.
    EXPECT_EQ(engine->bindScriptFunction<int(int, int, int)>("pick")(1, 2, 3), 3);
    EXPECT_EQ(engine->bindScriptFunction<int(int)>("pick")(7), 7);
}

// Argument count and argument types are checked when binding, which gives a callable that tests
// false and leaves the reason in errorMessage. A result's type is known only after the script has
// run, so a bad one is thrown by the call.
TEST_F(BindingSignature, RefusedWhenBindingAndThrownWhenCalling) {
    EXPECT_FALSE(engine->bindScriptFunction<int(int, int, int)>("one"));
    EXPECT_TRUE(contains(engine->errorMessage(), "error evaluating \"one\". No function \"one\" takes 3 arguments"))
        << engine->errorMessage();
    EXPECT_FALSE(engine->bindScriptFunction<void(CUnregisteredBall *)>("one"));
    EXPECT_TRUE(contains(engine->errorMessage(), "Argument (0) type \"(anonymous namespace)::CUnregisteredBall*\" for "
                                                 "bind function not registered"))
        << engine->errorMessage();

    // The lambdas delay binding and calling until thrown runs them inside its try block. The first
    // four fail on converting the result; the last fails inside the script, where "x" is
    // multiplied by 2, so its message carries a script position.
    const std::pair<std::function<void()>, const char *> cases[] = {
        {[this] { engine->bindScriptFunction<int()>("text")(); },
         "run-time error: the result of \"text\": cannot convert string into int"},
        {[this] { engine->bindScriptFunction<bool()>("number")(); },
         "run-time error: the result of \"number\": cannot convert int into bool"},
        {[this] { engine->bindScriptFunction<std::string()>("number")(); },
         "run-time error: the result of \"number\": cannot convert int into char const*"},
        {[this] { engine->bindScriptFunction<CBall *()>("list")(); },
         "run-time error: the result of \"list\": cannot convert CVectorScriptVariable* into (anonymous "
         "namespace)::CBall*"},
        {[this] { engine->bindScriptFunction<float(const char *)>("twice")("x"); }, "run-time error: [bind.vrl:1]"},
    };
    // The text after << is evaluated only on failure, and it then runs the case a second time to
    // show the message.
    for (const auto &c : cases) EXPECT_TRUE(contains(thrown(c.first), c.second)) << c.second << "\n" << thrown(c.first);
    // The engine goes on working.
    EXPECT_EQ(engine->bindScriptFunction<int(int)>("one")(5), 5);
}

}  // namespace
