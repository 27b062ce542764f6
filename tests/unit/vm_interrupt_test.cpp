// Interruption of a run by the host: a time limit and an interrupt handler
// stop endless scripts at the line they reached, the engine runs the next
// script normally, and the step limit keeps its exact count beside them.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "CVorla.h"
#include "core/vm/CVirtualMachine.h"

namespace {

// A fresh engine with its start-up snapshot, deleted at the end of the test.
struct tEngine {
    CVorla *vorla = CVorla::newInstance();
    int clean = -1;
    tEngine() {
        EXPECT_NE(vorla, nullptr);
        if (vorla != nullptr) clean = vorla->saveState();
    }
    ~tEngine() { CVorla::deleteInstance(vorla); }
    CVorla *operator->() const { return vorla; }
};

// Endless scripts, each with the line where a stop must be reported.
const struct tEndless {
    const char *name;
    const char *script;
    const char *line;
} ENDLESS[] = {
    {"EmptyLoop", "var n = 0;\nwhile (true) {}", ":2] "},
    {"CallLoop", "function tick(n) {\n    return n + 1;\n}\nvar n = 0;\nwhile (true) { n = tick(n); }", ":5] "},
    {"LoopInMethod",
     "class Spinner {\n    var name;\n    function spin(text) {\n        var parts = [text, \"\"];\n"
     "        while (true) { parts[1] = text + this.name; }\n    }\n};\n"
     "var s = new Spinner();\ns.name = \"x\";\ns.spin(\"a\");",
     ":5] "},
    {"LoopUnderDeepCalls",
     "class Held { var v; };\nfunction deep(n) {\n    var held = new Held();\n    if (n > 0) { return deep(n - 1); }\n"
     "    for (var i = 0; true; i++) {}\n}\ndeep(60);",
     ":5] "},
};

// The two ways a host stops a run; armStop arms one on an engine, and
// `asked` counts how often the handler was consulted.
enum class eStop { BY_TIME, BY_HANDLER };
const eStop STOPS[] = {eStop::BY_TIME, eStop::BY_HANDLER};

void armStop(CVorla *vorla, eStop stop, int *asked) {
    if (stop == eStop::BY_TIME) {
        vorla->setTimeLimit(100);
        return;
    }
    // Stops at the third check: the first two answers let the run go on.
    vorla->setInterruptHandler([asked] { return ++*asked >= 3; });
}

// Steps for two checks, which the armed limits let pass: the handler stops
// at the third, and the run takes a small part of the time limit.
const char *const FINITE = "var s = 0;\nfor (var i = 0; i < 25000; i++) { s++; }\ns;";
constexpr int FINITE_RESULT = 25000;

}  // namespace

TEST(Interrupt, EndlessScriptsStopAtTheirLineAndTheEngineGoesOn) {
    for (eStop stop : STOPS) {
        for (const tEndless &c : ENDLESS) {
            SCOPED_TRACE(std::string(c.name) + (stop == eStop::BY_TIME ? " by time" : " by handler"));
            tEngine engine;
            int asked = 0;
            armStop(engine.vorla, stop, &asked);
            EXPECT_FALSE(engine->eval(c.script));
            const std::string error = engine->errorMessage();
            EXPECT_NE(error.find(std::string(c.line) + "Execution interrupted"), std::string::npos) << error;
            if (stop == eStop::BY_HANDLER) {
                EXPECT_EQ(asked, 3);
            }
            // The limits stay armed; the next run starts with the whole time.
            asked = 0;
            ASSERT_TRUE(engine->setState(engine.clean));
            EXPECT_EQ(engine->evalInt(FINITE), FINITE_RESULT) << engine->errorMessage();
        }
    }
}

// A host call into a script is a run of its own: an interrupted bound
// function throws, and the next call of another runs normally.
TEST(Interrupt, BoundFunctionsAreInterruptedAndTheNextCallRuns) {
    for (eStop stop : STOPS) {
        SCOPED_TRACE(stop == eStop::BY_TIME ? "by time" : "by handler");
        tEngine engine;
        ASSERT_TRUE(engine->eval("var calls = 0;\nfunction spin() {\n    while (true) { calls++; }\n}\n"
                                 "function count(n) {\n    var c = 0;\n    for (var i = 0; i < n; i++) { c++; }\n"
                                 "    return c;\n}\nfunction getCalls() { return calls; }\n"))
            << engine->errorMessage();
        int asked = 0;
        armStop(engine.vorla, stop, &asked);
        std::function<void()> spin = engine->bindScriptFunction<void()>("spin");
        std::function<int(int)> count = engine->bindScriptFunction<int(int)>("count");
        ASSERT_TRUE(spin && count);
        try {
            spin();
            ADD_FAILURE() << "spin returned";
        } catch (const std::runtime_error &error) {
            EXPECT_NE(std::string(error.what()).find(":3] Execution interrupted"), std::string::npos) << error.what();
        }
        asked = 0;
        EXPECT_EQ(count(25000), 25000);
        // The globals keep what the interrupted run did.
        EXPECT_GT(engine->bindScriptFunction<int()>("getCalls")(), 0);
    }
}

// The default engine takes the limits through the same interface; clearing
// them lets a long run finish.
TEST(Interrupt, TheDefaultEngineStopsAndClearedLimitsStopNothing) {
    CVorla *vorla = CVorla::getInstance();
    const int clean = vorla->saveState();
    int asked = 0;
    vorla->setInterruptHandler([&asked] { return ++asked >= 2; });
    EXPECT_FALSE(vorla->eval("var k = 0;\nwhile (k >= 0) { k++; }"));
    EXPECT_NE(std::string(CVorla::getErrorMsg()).find(":2] Execution interrupted"), std::string::npos)
        << CVorla::getErrorMsg();
    EXPECT_EQ(asked, 2);
    ASSERT_TRUE(vorla->setState(clean));
    vorla->setInterruptHandler(nullptr);
    vorla->setTimeLimit(0);
    EXPECT_EQ(CVorla::eval_int("var k = 0;\nwhile (k < 200000) { k++; }\nk;"), 200000) << CVorla::getErrorMsg();
    CVorla::destroy();
}

// The step budget runs in the same chunks as the checks: across several
// chunks it still ends a run at exactly its count, whatever the handler says.
TEST(Interrupt, TheStepLimitKeepsItsCountAcrossChecks) {
    const struct {
        int loops;
        bool passes;
    } cases[] = {{24990, true}, {25010, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.loops);
        tEngine engine;
        int asked = 0;
        engine->setInterruptHandler([&asked] { return ++asked < 0; });
        engine->getVirtualMachine()->setStepLimit(25000);
        const std::string script = "var k = 0;\nwhile (k < " + std::to_string(c.loops) + ") { k++; }";
        EXPECT_EQ(engine->eval(script), c.passes) << engine->errorMessage();
        if (!c.passes) {
            EXPECT_NE(std::string(engine->errorMessage()).find(":2] Execution step limit reached"), std::string::npos)
                << engine->errorMessage();
        }
        EXPECT_EQ(asked, 2);
    }
}
