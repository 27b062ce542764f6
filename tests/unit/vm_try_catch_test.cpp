// try/catch as a host meets it: what the abandoned calls held is gone when
// the catch block runs, exceptions of host functions and errors of scripts
// a host function calls back are caught by the script around the call, the
// caught error leaves nothing in the error store, and an interruption by the
// host ends the run through every try, with the engine usable afterwards.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "CVorla.h"
#include "core/vm/CVirtualMachine.h"

namespace {

// A host class that counts its live instances; scripts read live().
struct CTracked {
    static int live;
    CTracked() { live++; }
    ~CTracked() { live--; }
};
int CTracked::live = 0;
int liveTracked() { return CTracked::live; }

// The engine the host functions below call back into, and what they do.
CVorla *running = nullptr;
std::function<int()> hostAction;
int host() { return hostAction(); }

// A fresh engine with "Tracked", live() and host(), deleted at the end.
struct tEngine {
    CVorla *vorla = CVorla::newInstance();
    int clean = -1;
    tEngine() {
        EXPECT_NE(vorla, nullptr);
        EXPECT_TRUE(vorla->registerClass<CTracked>("Tracked"));
        EXPECT_TRUE(vorla->registerFunction(liveTracked, "live"));
        EXPECT_TRUE(vorla->registerFunction(host, "host"));
        clean = vorla->saveState();
        running = vorla;
    }
    ~tEngine() {
        CVorla::deleteInstance(vorla);
        running = nullptr;
    }
    CVorla *operator->() const { return vorla; }
};

const char *const THREE_CALLS_DEEP = "function c() { var t = new Tracked(); var v = [new Tracked()]; return 1 / 0; }\n"
                                     "function b() { var t = new Tracked(); return c() + 1; }\n"
                                     "function a() { var t = new Tracked(); return b() + 1; }\n";

}  // namespace

TEST(TryCatch, TheAbandonedCallsReleaseWhatTheyHeld) {
    const struct {
        const char *what;
        std::string script;
        int expected;
    } cases[] = {
        {"locals of three frames and of the try block", std::string(THREE_CALLS_DEEP) +
             "var n = -1;\ntry { var t = new Tracked(); a(); } catch (e) { n = live(); }\nn;", 0},
        {"the failing statement's temporaries", std::string(THREE_CALLS_DEEP) +
             "function two(x, y) { return 0; }\nvar n = -1;\n"
             "try { two(new Tracked(), a()); } catch (e) { n = live(); }\nn;", 0},
        {"error's value lives in e", "function f() { var t = new Tracked(); error(new Tracked()); }\nvar n = -1;\n"
             "try { f(); } catch (e) { n = live() * 10 + (e.value instanceof Tracked ? 1 : 0); }\nn;", 11},
        {"the value goes with e", "var n = -1;\ntry { error(new Tracked()); } catch (e) { }\nn = live();\nn;", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tEngine engine;
        EXPECT_EQ(engine->evalInt(c.script), c.expected) << engine->errorMessage();
        EXPECT_STREQ(engine->errorMessage(), "");
    }
    EXPECT_EQ(CTracked::live, 0);
}

// Out of memory is caught like any error: what the try block made goes
// with it, so the catch block and the program after it have room again.
TEST(TryCatch, OutOfMemoryIsCaughtAndTheMemoryComesBack) {
    tEngine engine;
    engine->setMemoryLimit(1 << 20);
    // Every round makes about as many objects as the first (the message
    // text and the list of counts keep a little room): none is left over.
    EXPECT_EQ(engine->evalString("class B { var a; var b; };\nvar message = \"\";\nvar made = [];\n"
                                 "for (var round = 0; round < 3; round++) {\n    var n = 0;\n"
                                 "    try { var v = []; while (true) { v.add(new B()); n++; } }\n"
                                 "    catch (e) { message = e.message + \" at \" + e.line; }\n    made.add(n);\n}\n"
                                 "message + \", \" + (made[0] > 100 && made[1] > made[0] - 3 && made[2] > made[0] - 3);")
                  .value_or(engine->errorMessage()),
              "Out of memory (limit 1048576 bytes) at 6, true");
}

TEST(TryCatch, HostExceptionsAndCallbackErrorsAreCaughtAroundTheCall) {
    const struct {
        const char *what;
        std::function<int()> action;
        const char *expected;  // e.message + "|" + e.line + "|" + e.value
    } cases[] = {
        {"a std::exception", [] () -> int { throw std::runtime_error("disk on fire"); }, "disk on fire|4|disk on fire"},
        {"another exception", [] () -> int { throw 7; },
         "Function host ended with an exception|4|Function host ended with an exception"},
        {"a callback's run-time error", [] { return running->bindScriptFunction<int()>("fails")(); },
         "Division by zero|1|Division by zero"},
        {"a callback's error value", [] { return running->bindScriptFunction<int()>("raises")(); },
         "code 7|2|code 7"},
        {"a callback's own try", [] { return running->bindScriptFunction<int()>("catches")(); }, "no error"},
    };
    const std::string script = "function fails() { return 1 / 0; }\n"
                               "function raises() { var s = {code: 7}; error(\"code \" + s.code); }\n"
                               "function catches() { try { return 1 / 0; } catch (e) { return 5; } }\n"
                               "function run() { try { return \"no error\" + host(); }\n"
                               "    catch (e) { return e.message + \"|\" + e.line + \"|\" + e.value; } }\n"
                               "run();";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tEngine engine;
        hostAction = c.action;
        std::string expected = c.expected;
        if (expected == "no error") expected += "5";
        EXPECT_EQ(engine->evalString(script).value_or("failed: " + std::string(engine->errorMessage())), expected);
        EXPECT_STREQ(engine->errorMessage(), "");
    }
}

TEST(TryCatch, ErrorValuesCrossACallbackUnchanged) {
    tEngine engine;
    hostAction = [] { return running->bindScriptFunction<int()>("raises")(); };
    EXPECT_EQ(engine->evalInt("function raises() { error({code: 7, what: \"x\"}); }\n"
                              "var code = 0;\ntry { host(); } catch (e) { code = e.value.code; }\ncode;"),
              7)
        << engine->errorMessage();
}

TEST(TryCatch, AnInterruptionEndsTheRunThroughEveryTry) {
    const struct {
        const char *what;
        std::function<void(CVorla *)> arm;
        const char *message;
    } stops[] = {
        {"time limit", [](CVorla *e) { e->setTimeLimit(50); }, "Execution interrupted"},
        {"interrupt handler", [](CVorla *e) { e->setInterruptHandler([] { return true; }); }, "Execution interrupted"},
        {"step limit", [](CVorla *e) { e->getVirtualMachine()->setStepLimit(50000); },
         "Execution step limit reached"},
    };
    const struct {
        const char *what;
        const char *script;
    } loops[] = {
        {"a loop in a try", "var caught = 0;\ntry {\n    while (true) {}\n} catch (e) { caught = 1; }\ncaught;"},
        {"a loop in a catch in a try",
         "var caught = 0;\ntry { try { error(1); } catch (e) {\n    while (true) {}\n} } catch (e) { caught = 1; }\n"},
        {"a callback the host lets fail",
         "function spin() { while (true) {} }\nvar caught = 0;\ntry {\n    host();\n    while (true) {}\n"
         "} catch (e) { caught = 1; }\ncaught;"},
    };
    for (const auto &stop : stops) {
        for (const auto &loop : loops) {
            SCOPED_TRACE(std::string(stop.what) + ", " + loop.what);
            tEngine engine;
            // The host swallows the exception of the stopped callback.
            hostAction = [] {
                try {
                    running->bindScriptFunction<void()>("spin")();
                } catch (const std::runtime_error &) {
                }
                return 0;
            };
            stop.arm(engine.vorla);
            EXPECT_FALSE(engine->eval(loop.script));
            EXPECT_NE(std::string(engine->errorMessage()).find(stop.message), std::string::npos)
                << engine->errorMessage();
            // The next run has its whole budget and works.
            engine->getVirtualMachine()->setStepLimit(0);
            engine->setTimeLimit(0);
            engine->setInterruptHandler(nullptr);
            ASSERT_TRUE(engine->setState(engine.clean));
            EXPECT_EQ(engine->evalInt("var r = 0;\ntry { error(2); } catch (e) { r = e.value; }\nr;"), 2)
                << engine->errorMessage();
        }
    }
}
