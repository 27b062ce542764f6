// The facade as a host meets it: evaluation results, the order in which
// repeated evaluations run, file names, the error store after each call, and
// the host access paths to script functions.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "CVorla.h"
#include "core/CState.h"
#include "core/vm/tStackElement.h"

namespace {

// The engine lives for the whole program; tear it down at the end so that the
// leak checker sees only real leaks.
class EngineTeardown : public testing::Environment {
public:
    void TearDown() override { CVorla::destroy(); }
};
testing::Environment *const engineTeardown = testing::AddGlobalTestEnvironment(new EngineTeardown);

class Facade : public testing::Test {
protected:
    void SetUp() override {
        vorla = CVorla::getInstance();
        if (startSnapshot == -1) startSnapshot = CState::saveState();
    }
    void TearDown() override { CState::setState(startSnapshot); }

    // Standard output of one evaluation.
    std::string outputOf(const std::string &text) {
        testing::internal::CaptureStdout();
        vorla->eval(text, true, nullptr);
        return testing::internal::GetCapturedStdout();
    }

    CVorla *vorla = nullptr;
    static int startSnapshot;
};

int Facade::startSnapshot = -1;

TEST_F(Facade, EvaluatesTypedResults) {
    EXPECT_EQ(CVorla::eval_int("1+2;"), 3);
    EXPECT_TRUE(CVorla::eval_bool("3 > 2;"));
    EXPECT_FLOAT_EQ(CVorla::eval_float("1.5 * 2;"), 3.0f);
    EXPECT_EQ(CVorla::eval_string("\"a\" + 1;"), "a1");
}

TEST_F(Facade, FailuresGiveTheNeutralValueAndAnError) {
    EXPECT_EQ(CVorla::eval_int("1+2"), 0);
    EXPECT_NE(std::string(CVorla::getErrorMsg()).find("Expected ';' at expression starting "), std::string::npos)
        << CVorla::getErrorMsg();
    EXPECT_EQ(CVorla::eval_string("var = ;"), "---");
    EXPECT_FALSE(CVorla::eval_bool("undefinedFunction();"));
}

TEST_F(Facade, EachEvaluationRunsEverythingParsedSoFar) {
    EXPECT_EQ(outputOf("print(\"A\");"), "A\n");
    EXPECT_EQ(outputOf("print(\"B\");"), "A\nB\n");
}

TEST_F(Facade, AFileNameCanBeParsedOnce) {
    EXPECT_TRUE(vorla->parse("var x = 1;", "same.vrl"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(vorla->parse("var y = 1;", "same.vrl"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Filename \"same.vrl\" already parsed"),
              std::string::npos);

    testing::internal::CaptureStderr();
    EXPECT_FALSE(vorla->parse("var = ;", "broken.vrl"));
    EXPECT_FALSE(vorla->parse("var z = 1;", "broken.vrl")) << "a failed parse keeps its name";
    testing::internal::GetCapturedStderr();
}

TEST_F(Facade, ErrorsNameTheFileAndLine) {
    EXPECT_FALSE(vorla->eval("var a = 1;\nvar b = [1];\nb[3] = a;\n", true, "lines.vrl"));
    EXPECT_EQ(std::string(CVorla::getErrorMsg()).rfind("[lines.vrl:3] ", 0), 0u) << CVorla::getErrorMsg();
    // The next evaluation runs the failing statement again; its store holds
    // that run's entry only.
    EXPECT_FALSE(vorla->eval("var c = 2;", true, "next.vrl"));
    EXPECT_STREQ(CVorla::getErrorMsg(), "[lines.vrl:3] Index vector out of bounds (3)!\n");
}

TEST_F(Facade, MissingFilesFailWithTheLoaderMessage) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(vorla->eval_file("/nonexistent/game.vrl", true));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("I can't open file \"/nonexistent/game.vrl\""),
              std::string::npos);
    EXPECT_STREQ(CVorla::getErrorMsg(), "[host] I can't open file \"/nonexistent/game.vrl\"\n");
}

TEST_F(Facade, AccessPathsReachGlobalAndMemberFunctions) {
    ASSERT_TRUE(vorla->eval("class P { var inner; function go() { } };\n"
                            "function tick() { }\n"
                            "var p = new P();\n"
                            "var n = 5;\n"
                            "p.inner = 3;\n",
                            true, nullptr));
    CScriptVariable *object = nullptr;
    CScriptFunctionObject *function = nullptr;
    EXPECT_TRUE(vorla->getScriptObjectFromFunctionAccess("tick", &object, &function));
    EXPECT_EQ(object, vorla->getMainObject());
    EXPECT_TRUE(vorla->getScriptObjectFromFunctionAccess("p.go", &object, &function));
    EXPECT_NE(object, vorla->getMainObject());

    struct Case {
        const char *path;
        const char *message;
    } failures[] = {
        {"missing", "error evaluating \"missing\". Variable name \"missing\" is not function type"},
        {"n.go", "error evaluating \"n.go\". Variable name \"n\" doesn't exist"},
        {"p.inner.go", "error evaluating \"p.inner.go\". Variable name \"inner\" not script variable"},
        {"p.stop", "error evaluating \"p.stop\". Cannot find function \"stop\""},
    };
    for (const Case &c : failures) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(vorla->getScriptObjectFromFunctionAccess(c.path, &object, &function)) << c.path;
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos) << c.path;
        EXPECT_EQ(function, nullptr);
    }
}

// Null pointers from the host are refused with a message, never followed.
int neverCalled(int n) { return n; }

TEST_F(Facade, NullPointersAreRefused) {
    CScriptVariable *object = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(vorla->eval_file(nullptr, true));
    EXPECT_STREQ(CVorla::getErrorMsg(), "[host] No file name given\n");
    EXPECT_EQ(vorla->callScriptFunction(nullptr, nullptr, {}), nullptr);
    EXPECT_STREQ(CVorla::getErrorMsg(), "[host] No function given\n");
    EXPECT_FALSE(vorla->getScriptObjectFromFunctionAccess("f", &object, nullptr));
    EXPECT_FALSE(vorla->registerFunction(static_cast<int (*)(int)>(nullptr), "nullFunction"));
    vorla->printGeneratedCode(nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("cannot register function \"nullFunction\" with a null pointer"), std::string::npos) << log;
    // The name stays free for a real function.
    EXPECT_TRUE(vorla->registerFunction(neverCalled, "nullFunction"));
}

// A host's call of a script function has no script line of its own: its
// errors name the function's.
TEST_F(Facade, HostCallErrorsNameTheFunction) {
    ASSERT_TRUE(vorla->eval("var x = 1;\nfunction f(a) { return a; }\n", true, "called.vrl"));
    CScriptVariable *object = nullptr;
    CScriptFunctionObject *function = nullptr;
    ASSERT_TRUE(vorla->getScriptObjectFromFunctionAccess("f", &object, &function));
    const std::vector<tStackElement> tooMany(40, makeIntElement(1));
    EXPECT_EQ(vorla->callScriptFunction(function, object, tooMany), nullptr);
    EXPECT_EQ(std::string(CVorla::getErrorMsg()).rfind("[called.vrl:2] ", 0), 0u) << CVorla::getErrorMsg();
}

// A process that ends inside the library keeps what the engine holds; the
// leak checker (in the sanitizer build) is told so by this hook.
bool endsWithoutTeardown = false;

}  // namespace

extern "C" int __lsan_is_turned_off() { return endsWithoutTeardown ? 1 : 0; }

namespace {

using FacadeDeath = Facade;

TEST_F(FacadeDeath, AResultOfTheWrongTypeEndsTheProcess) {
    auto evalText = [] {
        endsWithoutTeardown = true;
        CVorla::eval_int("\"text\";");
    };
    EXPECT_EXIT(evalText(), testing::ExitedWithCode(255),
                "eval_int\\(\\.\\.\\.\\): Error evaluating \"\"text\";\"\\. Property:0x");
}

}  // namespace
