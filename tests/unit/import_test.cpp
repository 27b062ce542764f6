// Imports as a host meets them: the errors an import reports at its line,
// what "once per program" means across evaluations, and a reload after a
// snapshot restore reading the imported files again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CVorla.h"
#include "core/CState.h"

namespace fs = std::filesystem;

namespace {

class EngineTeardown : public testing::Environment {
public:
    void TearDown() override { CVorla::destroy(); }
};
testing::Environment *const engineTeardown = testing::AddGlobalTestEnvironment(new EngineTeardown);

class Import : public testing::Test {
protected:
    void SetUp() override {
        vorla = CVorla::getInstance();
        if (startSnapshot == -1) startSnapshot = CState::saveState();
        char pattern[] = "/tmp/vorla_import_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        fs::create_directory(folder / "lib");
        write("lib/counted.vrl", "print(\"counted\");\n");
    }
    void TearDown() override {
        CState::setState(startSnapshot);
        fs::remove_all(folder);
    }

    void write(const std::string &name, const std::string &text) { std::ofstream(folder / name) << text; }
    std::string path(const std::string &name) const { return (folder / name).string(); }

    // Standard output of one evaluation of `text` named `name` in the folder
    // (no name: text without a file, whose imports start at the working
    // directory).
    std::string outputOf(const std::string &text, const char *name = nullptr) {
        const std::string source = name != nullptr ? path(name) : std::string();
        testing::internal::CaptureStdout();
        vorla->eval(text, true, name != nullptr ? source.c_str() : nullptr);
        return testing::internal::GetCapturedStdout();
    }

    CVorla *vorla = nullptr;
    fs::path folder;
    static int startSnapshot;
};

int Import::startSnapshot = -1;

TEST_F(Import, ErrorsNameTheImportOrTheImportedFile) {
    write("lib/calls_unknown.vrl", "// nothing here\nnothere();\n");
    struct Case {
        const char *text;
        std::string error;
    };
    const Case cases[] = {
        {"print(1);\nimport \"none.vrl\";", "[" + path("main.vrl") + ":2] Cannot import \"none.vrl\": no such file"},
        {"import \"lib\";", "[" + path("main.vrl") + ":1] Cannot import \"lib\": is a directory"},
        {"import \"\";", "[" + path("main.vrl") + ":1] Cannot import \"\": no such file"},
        {"import \"lib/counted.vrl\"\nprint(1);",
         "[" + path("main.vrl") + ":1] Expected ';' after import \"lib/counted.vrl\""},
        {"function f() {\n  import \"lib/counted.vrl\";\n}",
         "[" + path("main.vrl") + ":2] \"import\" is allowed only at the top level of a file"},
        {"if (true) { import \"lib/counted.vrl\"; }",
         "[" + path("main.vrl") + ":1] \"import\" is allowed only at the top level of a file"},
        // A link error: compiled after the whole parse, it still knows its file.
        {"import \"lib/calls_unknown.vrl\";",
         "[" + path("lib/calls_unknown.vrl") + ":2] function \"nothere\" not registered"},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_FALSE(vorla->eval(c.text, true, path("main.vrl").c_str())) << c.text;
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::string(CVorla::getErrorMsg()), c.error + "\n") << c.text;
        CState::setState(startSnapshot);
    }
}

// Evaluations add to one program and each runs all of it, so a file imported
// by an earlier evaluation is not read again by a later one.
TEST_F(Import, AFileIsImportedOncePerProgram) {
    EXPECT_EQ(outputOf("import \"lib/counted.vrl\";", "first.vrl"), "counted\n");
    EXPECT_EQ(outputOf("import \"lib/counted.vrl\";\nimport \"first.vrl\";", "second.vrl"), "counted\n");
}

TEST_F(Import, AFailedParseForgetsItsImports) {
    EXPECT_EQ(outputOf("import \"lib/counted.vrl\";\nvar = 1;", "broken.vrl"), "");
    EXPECT_EQ(outputOf("import \"lib/counted.vrl\";", "fixed.vrl"), "counted\n");
}

TEST_F(Import, TextWithoutAFileImportsFromTheWorkingDirectory) {
    const fs::path before = fs::current_path();
    fs::current_path(folder);
    EXPECT_EQ(outputOf("import \"lib/counted.vrl\";"), "counted\n");
    fs::current_path(before);
}

// A host's reload: restore the snapshot taken before the script, evaluate
// the file again; the imported file's new text is what runs.
TEST_F(Import, AReloadReadsTheImportedFilesAgain) {
    write("game.vrl", "import \"lib/level.vrl\";\nprint(level());\n");
    write("lib/level.vrl", "function level() { return \"level one\"; }\n");
    const int clean = CState::saveState();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(vorla->eval_file(path("game.vrl").c_str(), true)) << CVorla::getErrorMsg();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "level one\n");

    write("lib/level.vrl", "function level() { return \"level two\"; }\n");
    CState::setState(clean);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(vorla->eval_file(path("game.vrl").c_str(), true)) << CVorla::getErrorMsg();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "level two\n");
    CState::deleteState(clean);
}

// What a host watches to reload on change: the files read, as canonical
// paths, however the script spelled them.
TEST_F(Import, SourceFilesAreTheFilesTheProgramWasReadFrom) {
    write("game.vrl", "import \"lib/../lib/level.vrl\";\n");
    write("lib/level.vrl", "import \"counted.vrl\";\n");
    write("broken.vrl", "import \"lib/level.vrl\";\nvar = 1;\n");
    const int clean = CState::saveState();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(vorla->eval_file(path("game.vrl").c_str(), true)) << CVorla::getErrorMsg();
    testing::internal::GetCapturedStdout();
    const std::string canonical = fs::canonical(folder).string();
    const std::vector<std::string> read = {canonical + "/game.vrl", canonical + "/lib/level.vrl",
                                           canonical + "/lib/counted.vrl"};
    EXPECT_EQ(vorla->sourceFiles(), read);

    EXPECT_FALSE(vorla->eval_file(path("broken.vrl").c_str(), true));
    EXPECT_EQ(vorla->sourceFiles(), read);

    CState::setState(clean);
    EXPECT_TRUE(vorla->sourceFiles().empty());
    EXPECT_TRUE(vorla->eval("print(1);", false, "named text"));
    EXPECT_TRUE(vorla->sourceFiles().empty());
    CState::deleteState(clean);
}

}  // namespace
