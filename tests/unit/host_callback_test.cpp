// A host that calls back into an engine: host functions that evaluate,
// restore or delete while the script that called them runs, and bound script
// functions kept across later evaluations, restores and the engine's end.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "CVorla.h"

namespace {

// The engine the host functions below call back into, and what they saw.
CVorla *engine = nullptr;
std::string seen;

// A host function registered as "callBack": runs one call of the table below.
std::function<bool()> callBackAction;
bool callBack() { return callBackAction(); }

struct tCallBackCase {
    const char *what;
    std::function<bool()> action;
    bool expectedResult;
    const char *expectedError;  // empty when the call works
};

// The script around the call: it must go on and finish with its own result.
const char *const SCRIPT = "var before = 20;\n"
                           "function g(n) { return n + 1; }\n"
                           "var ok = callBack();\n"
                           "before + 22;\n";

TEST(HostCallback, AHostFunctionMayCallScriptsBackButNotChangeTheRun) {
    CVorla *other = CVorla::newInstance();
    ASSERT_NE(other, nullptr);
    const tCallBackCase cases[] = {
        {"eval", [] { return engine->eval("var x = 1;"); }, false,
         "[unknown:3] Cannot evaluate while a script is running"},
        {"evalInt", [] { return engine->evalInt("1 + 1;").has_value(); }, false,
         "Cannot evaluate while a script is running"},
        {"eval_file", [] { return engine->eval_file("/nonexistent.vrl", true); }, false,
         "Cannot evaluate while a script is running"},
        {"compile", [] { return engine->compile(); }, false, "Cannot evaluate while a script is running"},
        {"execute", [] { return engine->execute(); }, false, "Cannot evaluate while a script is running"},
        {"setState", [] { return engine->setState(0); }, false,
         "Cannot restore a snapshot while a script is running"},
        {"deleteInstance",
         [] {
             CVorla::deleteInstance(engine);
             return false;
         },
         false, "Cannot delete the engine while a script is running"},
        {"destroyMainObject",
         [] {
             engine->destroyMainObject();
             return false;
         },
         false, "Cannot delete the main object while a script is running"},
        // What leaves the run intact works.
        {"a bound script function",
         [] { return engine->bindScriptFunction<int(int)>("g")(1) == 2; }, true, ""},
        {"saveState", [] { return engine->saveState() != -1; }, false,
         "Cannot save a snapshot while a script is running"},
        {"deleteState", [] { return engine->deleteState(0); }, true, ""},
        {"another engine", [other] { return other->evalInt("6 * 7;") == 42; }, true, ""},
    };
    for (const tCallBackCase &c : cases) {
        engine = CVorla::newInstance();
        ASSERT_NE(engine, nullptr);
        ASSERT_TRUE(engine->registerFunction(callBack, "callBack"));
        bool result = !c.expectedResult;
        callBackAction = [&c, &result] {
            result = c.action();
            seen = engine->errorMessage();
            return result;
        };
        EXPECT_EQ(engine->evalInt(SCRIPT), 42) << c.what << ": " << engine->errorMessage();
        EXPECT_EQ(result, c.expectedResult) << c.what;
        if (*c.expectedError != 0) {
            EXPECT_NE(seen.find(c.expectedError), std::string::npos) << c.what << ": " << seen;
        }
        // The engine is whole: the next evaluation sees the program.
        EXPECT_EQ(engine->evalInt("before;"), 20) << c.what << ": " << engine->errorMessage();
        CVorla::deleteInstance(engine);
    }
    CVorla::deleteInstance(other);
}

TEST(HostCallback, TheDefaultEngineIsNotDestroyedUnderItsRun) {
    engine = CVorla::getInstance();
    ASSERT_TRUE(registerNativeFunction(callBack, "callBack"));
    callBackAction = [] {
        CVorla::destroy();
        seen = CVorla::getErrorMsg();
        return true;
    };
    EXPECT_EQ(CVorla::eval_int(SCRIPT), 42);
    EXPECT_NE(seen.find("Cannot delete the engine while a script is running"), std::string::npos) << seen;
    EXPECT_EQ(CVorla::peekInstance(), engine);
    CVorla::destroy();
    EXPECT_EQ(CVorla::peekInstance(), nullptr);
}

// The run-time error a bound function throws, or "" when it returns `expected`.
template <typename F>
std::string failureOf(F &bound, int expected) {
    try {
        const int result = bound();
        return result == expected ? "" : "returned " + std::to_string(result);
    } catch (const std::runtime_error &e) {
        return e.what();
    }
}

TEST(HostCallback, ABoundFunctionFollowsItsPathOrFails) {
    CVorla *e = CVorla::newInstance();
    ASSERT_NE(e, nullptr);
    const int start = e->saveState();
    ASSERT_TRUE(e->eval("function f() { return 1; }\n"
                        "class C { var n; function get() { return this.n; } };\n"
                        "var o = new C(); o.n = 10;"));
    std::function<int()> f = e->bindScriptFunction<int()>("f");
    std::function<int()> get = e->bindScriptFunction<int()>("o.get");
    ASSERT_TRUE(f && get);
    EXPECT_EQ(failureOf(f, 1), "");
    EXPECT_EQ(failureOf(get, 10), "");

    // A later evaluation makes every function object anew, and the script
    // may replace the object on the path (the old one is freed).
    ASSERT_TRUE(e->eval("o = new C(); o.n = 20;"));
    EXPECT_EQ(failureOf(f, 1), "");
    EXPECT_EQ(failureOf(get, 20), "");

    // A restore to before the functions existed.
    ASSERT_TRUE(e->setState(start));
    EXPECT_NE(failureOf(f, 1).find("run-time error: "), std::string::npos);
    EXPECT_NE(failureOf(get, 10).find("run-time error: "), std::string::npos);

    // The same program again: the bound functions find it.
    ASSERT_TRUE(e->eval("function f() { return 3; }"));
    EXPECT_EQ(failureOf(f, 3), "");

    CVorla::deleteInstance(e);
    EXPECT_EQ(failureOf(f, 3), "run-time error: the engine of \"f\" is deleted");
}

}  // namespace
