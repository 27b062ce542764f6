// Several engines in one process: each has its own registrations, scripts,
// errors and snapshots, and two of them run at the same time on two threads.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "CVorla.h"
#include "core/var/CStructScriptVariable.h"

namespace {

int twice(int n) { return 2 * n; }
int thrice(int n) { return 3 * n; }

struct tCounter {
    int count = 0;
    int add(int n) { return count += n; }
};

// A fresh engine, deleted at the end of the test.
struct tEngine {
    CVorla *vorla = CVorla::newInstance();
    tEngine() { EXPECT_NE(vorla, nullptr); }
    ~tEngine() { CVorla::deleteInstance(vorla); }
    CVorla *operator->() const { return vorla; }
};

}  // namespace

TEST(EngineInstances, RegistrationsScriptsAndErrorsStayInTheirEngine) {
    tEngine a, b;
    ASSERT_TRUE(a->registerFunction(twice, "scale"));
    ASSERT_TRUE(b->registerFunction(thrice, "scale"));
    ASSERT_TRUE(a->registerClass<tCounter>("Counter"));
    ASSERT_TRUE(a->registerMemberFunction(&tCounter::add, "add"));
    int lives = 3;
    ASSERT_TRUE(a->registerVariable("lives", &lives));

    EXPECT_EQ(a->evalInt("scale(5);"), 10);
    EXPECT_EQ(b->evalInt("scale(5);"), 15);
    EXPECT_EQ(a->evalInt("var c = new Counter(); c.add(4); c.add(lives);"), 7);

    // Globals of the same name are two variables.
    ASSERT_TRUE(a->eval("var g = 1;"));
    ASSERT_TRUE(b->eval("var g = 2;"));
    EXPECT_EQ(a->evalInt("g;"), 1);
    EXPECT_EQ(b->evalInt("g;"), 2);

    // What one engine has, the other does not know; its error is its own.
    EXPECT_FALSE(b->eval("lives = 1;"));
    EXPECT_NE(std::string(b->errorMessage()).find("lives"), std::string::npos) << b->errorMessage();
    EXPECT_STREQ(a->errorMessage(), "");
    EXPECT_EQ(lives, 3);
    tEngine c;
    EXPECT_FALSE(c->eval("var k = new Counter();"));
    EXPECT_EQ(a->evalInt("c.add(1);"), 8);
}

// An object's messages go to the engine of its class, whichever engine runs.
TEST(EngineInstances, AnObjectReportsToTheEngineOfItsClass) {
    tEngine a, b;
    {
        CEngineScope running(b->getEngine());
        CStructScriptVariable *object = new CStructScriptVariable(a->getEngine());
        ASSERT_NE(object->addVariableSymbol("x", -1), nullptr);
        EXPECT_EQ(object->addVariableSymbol("x", -1), nullptr);
        EXPECT_EQ(object->getVariableSymbolByIndex(3), nullptr);
        delete object;
    }
    std::string errors = a->errorMessage();
    EXPECT_NE(errors.find("symbol already exists!"), std::string::npos) << errors;
    EXPECT_NE(errors.find("idx symbol index out of bounds (3)"), std::string::npos) << errors;
    EXPECT_STREQ(b->errorMessage(), "");
}

// A recompilation replaces the script classes while objects of the old ones
// still wait for their release: they must not need their class record to go.
TEST(EngineInstances, ObjectsOutliveTheirClassAcrossARecompilation) {
    tEngine e;
    ASSERT_TRUE(e->eval(R"(
        class Inner { var v; function Inner(n) { this.v = n; } };
        class Outer { var inner; function Outer() { this.inner = new Inner(7); } };
        var o = new Outer();
        var held = o.inner;
    )"));
    ASSERT_TRUE(e->eval("o = 0;"));
    EXPECT_EQ(e->evalInt("held.v;"), 7);
}

TEST(EngineInstances, TypedEvaluationIsEmptyOnAnErrorOrAnotherType) {
    tEngine e;
    EXPECT_EQ(e->evalInt("1 + 2;"), 3);
    EXPECT_EQ(e->evalBool("1 < 2;"), true);
    EXPECT_EQ(e->evalFloat("1.5 * 2.0;"), 3.0f);
    EXPECT_EQ(e->evalString("\"a\" + \"b\";"), "ab");

    EXPECT_EQ(e->evalInt("1.5;"), std::nullopt);
    EXPECT_NE(std::string(e->errorMessage()).find("not an integer"), std::string::npos) << e->errorMessage();
    EXPECT_EQ(e->evalString("1;"), std::nullopt);
    // The engine goes on after a result of another type.
    EXPECT_EQ(e->evalInt("2 * 21;"), 42);
    EXPECT_EQ(e->evalBool("undefinedName;"), std::nullopt);
    EXPECT_NE(std::string(e->errorMessage()), "");
}

TEST(EngineInstances, BoundScriptFunctionsAndSnapshotsBelongToTheirEngine) {
    tEngine a, b;
    ASSERT_TRUE(a->eval("function f(n) { return n + 1; }"));
    ASSERT_TRUE(b->eval("function f(n) { return n + 100; }"));
    std::function<int(int)> fa = a->bindScriptFunction<int(int)>("f");
    std::function<int(int)> fb = b->bindScriptFunction<int(int)>("f");
    ASSERT_TRUE(fa && fb);
    EXPECT_EQ(fa(1), 2);
    EXPECT_EQ(fb(1), 101);
    EXPECT_FALSE(a->bindScriptFunction<int(int)>("missing"));

    int snapshot = a->saveState();
    ASSERT_GE(snapshot, 0);
    ASSERT_TRUE(a->eval("var later = 5;"));
    ASSERT_TRUE(a->setState(snapshot));
    EXPECT_EQ(a->evalInt("later;"), std::nullopt);
    // Restoring one engine leaves the other as it was.
    EXPECT_EQ(b->evalInt("f(2);"), 102);
    EXPECT_TRUE(a->deleteState(snapshot));
    EXPECT_FALSE(a->setState(snapshot));
}

// Every failing host call leaves its reason, and only its reason, in the store
// of the engine it was made on, also when that is not the default engine.
TEST(EngineInstances, EachFailingCallLeavesItsOwnEntryInItsEngine) {
    CVorla::getInstance();
    tEngine a;
    ASSERT_TRUE(a->registerClass<tCounter>("Counter"));
    ASSERT_TRUE(a->parse("function f(n) { return n; }", "same.vrl"));
    ASSERT_TRUE(a->compile());
    struct tCase {
        const char *what;
        std::function<bool()> call;
        std::string entry;
    };
    const tCase cases[] = {
        {"registration refused", [&a] { return a->registerClass<tCounter>("Counter"); }, "Counter already exist"},
        {"file name parsed before", [&a] { return a->parse("var y = 1;", "same.vrl"); },
         "Filename \"same.vrl\" already parsed"},
        {"missing file", [&a] { return a->eval_file("/nonexistent/game.vrl", true); },
         "I can't open file \"/nonexistent/game.vrl\""},
        {"no such snapshot", [&a] { return a->setState(99); }, "index out of bounds"},
        {"no such snapshot to delete", [&a] { return a->deleteState(-1); }, "index out of bounds"},
        {"bound path leads nowhere", [&a] { return bool(a->bindScriptFunction<int(int)>("missing")); },
         "error evaluating \"missing\". Variable name \"missing\" is not function type"},
        {"bound result type unknown", [&a] { return bool(a->bindScriptFunction<short(int)>("f")); },
         "Return type \"" + demangle(typeid(short).name()) + "\" for bind function not registered"},
    };
    for (const tCase &c : cases) {
        testing::internal::CaptureStderr();
        bool succeeded = c.call();
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(succeeded) << c.what;
        EXPECT_EQ(log, c.entry + "\n") << c.what;
        EXPECT_EQ(a->errorMessage(), "[host] " + c.entry + "\n") << c.what;
        EXPECT_STREQ(CVorla::getErrorMsg(), "") << c.what;
    }
    EXPECT_TRUE(a->eval("var ok = 1;"));
    EXPECT_STREQ(a->errorMessage(), "");
    CVorla::destroy();
}

// A bound function that fails reports its own run-time error, not the
// entries of an earlier failure.
TEST(EngineInstances, ABoundFunctionFailsWithItsOwnErrorOnly) {
    tEngine a;
    ASSERT_TRUE(a->eval("function boom() { var v = [];\n v[2] = 1; }", true, "boom.vrl"));
    std::function<void()> boom = a->bindScriptFunction<void()>("boom");
    ASSERT_TRUE(boom);
    EXPECT_FALSE(a->eval("var = ;", true, "broken.vrl"));
    try {
        boom();
        ADD_FAILURE() << "boom() did not throw";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(std::string(error.what()), "run-time error: [boom.vrl:2] Index vector out of bounds (2)!\n");
    }
}

// A host function that uses the static interface while an engine runs it
// reaches that engine, not the default one.
bool knowsClassK() { return CScriptClass::isClassRegistered("K"); }

TEST(EngineInstances, StaticCallsFromANativeActOnTheEngineRunningIt) {
    CVorla::getInstance();
    tEngine e;
    ASSERT_TRUE(e->registerFunction(knowsClassK, "knowsK"));
    EXPECT_EQ(e->evalBool("class K { var x; }; knowsK();"), true);
    EXPECT_FALSE(knowsClassK());
    CVorla::destroy();
}

// Before anything else, a registration starts the default engine; a null
// file name is an error, not an exception out of the library.
TEST(EngineInstances, TheDefaultEngineStartsAtTheFirstRegistration) {
    if (CVorla::peekInstance() != nullptr) CVorla::destroy();
    ASSERT_TRUE(registerNativeFunction(twice, "twice"));
    ASSERT_NE(CVorla::peekInstance(), nullptr);
    EXPECT_EQ(CVorla::eval_int("twice(4);"), 8);
    EXPECT_FALSE(CVorla::getInstance()->eval_file(nullptr, true));
    EXPECT_FALSE(CVorla::getInstance()->parse_file(nullptr));
    EXPECT_NE(std::string(CVorla::getErrorMsg()).find("No file name given"), std::string::npos);
    CVorla::destroy();
}

TEST(EngineInstances, TheDefaultEngineAndInstancesLiveSideBySide) {
    CVorla *shared = CVorla::getInstance();
    ASSERT_TRUE(shared->eval("var whose = \"default\";", true, nullptr));
    {
        tEngine own;
        EXPECT_EQ(own->evalString("var whose = \"own\"; whose;"), "own");
        EXPECT_EQ(CVorla::eval_string("whose;"), "default");
    }
    EXPECT_EQ(CVorla::eval_int("1 + 1;"), 2);
    CVorla::destroy();
}

// Each thread makes its engine, registers, compiles and runs a loop with
// objects, texts and calls while the other does the same.
TEST(EngineInstances, TwoEnginesRunAtTheSameTimeOnTwoThreads) {
    const char *program = R"(
        class Cell { var v; function Cell(x) { this.v = x; } function get() { return this.v; } };
        function sum(n) {
            var total = 0;
            var text = 0;
            for (var i = 0; i < n; i++) {
                var c = new Cell(scale(i));
                total = total + c.get();
                if (i % 100 == 0) { text = text + 1; }
            }
            return total + text;
        }
    )";
    std::vector<int> results(2, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; t++) {
        threads.emplace_back([t, program, &results]() {
            CVorla *vorla = CVorla::newInstance();
            if (vorla == nullptr) return;
            if (vorla->registerFunction(t == 0 ? twice : thrice, "scale") && vorla->eval(program)) {
                std::optional<int> value = vorla->evalInt("sum(20000);");
                results[t] = value.value_or(-2);
            }
            if (results[t] < 0) ADD_FAILURE() << vorla->errorMessage();
            CVorla::deleteInstance(vorla);
        });
    }
    for (std::thread &thread : threads) thread.join();
    // sum of scale(i) for i < 20000, plus one for every hundredth.
    EXPECT_EQ(results[0], 2 * (19999 * 20000 / 2) + 200);
    EXPECT_EQ(results[1], 3 * (19999 * 20000 / 2) + 200);
}
