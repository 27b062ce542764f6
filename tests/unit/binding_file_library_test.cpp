// The File library as a host meets it: absent until registered, confined to
// a root folder when given one (absolute paths and ".." refused by every
// member), and kept across a snapshot restore.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "CVorla.h"

namespace fs = std::filesystem;

namespace {

// Each test owns a separate engine and a new temporary folder holding sub/level.txt, whose content
// is the single word wall.
struct FileLibrary : ::testing::Test {
    CVorla *vorla = CVorla::newInstance();
    fs::path root;

    void SetUp() override {
        ASSERT_NE(vorla, nullptr);
        // mkdtemp replaces the six X characters in place, so the template must sit in writable
        // memory; afterwards pattern holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "vorla-files-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root = pattern;
        fs::create_directory(root / "sub");
        // The unnamed stream closes at the end of the statement, so the text is on disk before a
        // script reads it.
        std::ofstream(root / "sub" / "level.txt") << "wall";
    }
    void TearDown() override {
        CVorla::deleteInstance(vorla);
        fs::remove_all(root);
    }

    // The text of the value of one entry, run on its own (the statements of
    // earlier entries do not run again); the error entry when it fails.
    std::string run(const std::string &text) {
        // Three outcomes come back as one string: the error text on failure, an empty string when
        // the entry has no value, and "?" when the value's text cannot be produced.
        const tStackElement *value = nullptr;
        if (!vorla->evalEntry(text, "host", &value)) return vorla->errorMessage();
        return value != nullptr ? vorla->valueText(*value).value_or("?") : "";
    }
};

}  // namespace

TEST_F(FileLibrary, OnlyAHostThatRegistersItHasFile) {
    EXPECT_NE(run("File.exists(\"x\");").find("File"), std::string::npos);
    ASSERT_TRUE(vorla->registerFileLibrary(root.c_str()));
    EXPECT_EQ(run("File.exists(\"sub/level.txt\");"), "true");
}

TEST_F(FileLibrary, PathsResolveAgainstTheRoot) {
    ASSERT_TRUE(vorla->registerFileLibrary(root.c_str()));
    EXPECT_EQ(run("File.read(\"sub/level.txt\");"), "wall");
    // && yields true only if both calls succeed, and the append must keep the earlier text, so the
    // file read back in C++ holds ab.
    EXPECT_EQ(run("File.write(\"save.txt\", \"a\") && File.append(\"save.txt\", \"b\");"), "true");
    std::string saved;
    std::ifstream(root / "save.txt") >> saved;
    EXPECT_EQ(saved, "ab");
    // Dots that are not a ".." part are ordinary names.
    EXPECT_EQ(run("File.write(\"..a.b..\", \"x\");"), "true");
    EXPECT_TRUE(fs::exists(root / "..a.b.."));
    EXPECT_EQ(run("File.exists(\"./sub/level.txt\") && !File.exists(\"sub/none.txt\");"), "true");
}

TEST_F(FileLibrary, EveryMemberRefusesPathsLeavingTheRoot) {
    // The first path names an existing file inside the root, and "sub/.." leads back to the root
    // itself. Both are refused, so the rule looks at how a path is written and not at where it
    // ends. A backslash also separates parts.
    ASSERT_TRUE(vorla->registerFileLibrary(root.c_str()));
    const char *const absolute = "absolute paths are not allowed";
    const char *const climbing = "\"..\" is not allowed in paths";
    const struct {
        std::string path;
        const char *reason;
    } cases[] = {
        {(root / "sub" / "level.txt").string(), absolute},
        {"/etc/passwd", absolute},
        {"../escape.txt", climbing},
        {"sub/../../escape.txt", climbing},
        {"sub/..", climbing},
        {"..", climbing},
        {"sub\\..\\..\\escape.txt", climbing},
    };
    const struct {
        const char *call;
        const char *rest;
        const char *verb;
    } members[] = {{"File.read(\"", "\");", "read"},
                   {"File.write(\"", "\", \"x\");", "write"},
                   {"File.append(\"", "\", \"x\");", "write"},
                   {"File.exists(\"", "\");", "check"}};
    for (const auto &c : cases) {
        for (const auto &member : members) {
            const std::string call = member.call + c.path + member.rest;
            // Write and append share the verb write. host and 1 are the entry name given by run
            // and the line in that entry.
            EXPECT_EQ(run(call), "[host:1] Cannot " + std::string(member.verb) + " \"" + c.path + "\": " + c.reason + "\n")
                << call;
        }
    }
    EXPECT_FALSE(fs::exists(root.parent_path() / "escape.txt"));
}

TEST_F(FileLibrary, ASecondCallChangesTheRootAndNoRootLiftsTheRule) {
    ASSERT_TRUE(vorla->registerFileLibrary(root.c_str()));
    ASSERT_TRUE(vorla->registerFileLibrary((root / "sub").c_str()));
    EXPECT_EQ(run("File.read(\"level.txt\");"), "wall");
    ASSERT_TRUE(vorla->registerFileLibrary());
    EXPECT_EQ(run("File.read(\"" + (root / "sub" / "level.txt").string() + "\");"), "wall");
}

TEST_F(FileLibrary, ASnapshotTakenAfterRegisteringKeepsFile) {
    ASSERT_TRUE(vorla->registerFileLibrary(root.c_str()));
    // The snapshot is taken after registration, and going back to it must restore more than the
    // File name: the refusal of "../x" shows that the root rule is kept too.
    const int snapshot = vorla->saveState();
    ASSERT_TRUE(vorla->eval("var n = 1;"));
    ASSERT_TRUE(vorla->setState(snapshot));
    EXPECT_EQ(run("File.read(\"sub/level.txt\");"), "wall");
    EXPECT_EQ(run("File.read(\"../x\");"), "[host:1] Cannot read \"../x\": \"..\" is not allowed in paths\n");
}

TEST_F(FileLibrary, TheFreeFunctionRegistersOnTheDefaultEngine) {
    ASSERT_TRUE(registerFileLibrary(root.c_str()));
    // This engine is not the fixture's own, which TearDown deletes, so the test has to destroy it
    // itself.
    CVorla *engine = CVorla::getInstance();
    EXPECT_EQ(engine->evalString("File.read(\"sub/level.txt\");"), "wall");
    EXPECT_FALSE(engine->eval("File.read(\"/etc/passwd\");"));
    EXPECT_NE(std::string(engine->errorMessage()).find("absolute paths are not allowed"), std::string::npos);
    CVorla::destroy();
}
