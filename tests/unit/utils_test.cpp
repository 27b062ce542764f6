// Literal recognition, source ranges, the error store and the source registry.
#include <gtest/gtest.h>

#include <string>

#include "utils/CErrorStore.h"
#include "utils/CIO_Utils.h"
#include "utils/CStringUtils.h"

TEST(StringUtils, ClassifiesNumberLiterals) {
    struct Case {
        const char *text;
        int expected;
    } cases[] = {
        {"12", 2},  {"-12", 2}, {"0x1F", 1}, {"0x", 0},  {"-0x1F", 0}, {"1.5", 3}, {"1.", 3},   {".5", 3},
        {"1e5", 3}, {"1.5e-3", 3}, {"1E5", 0}, {"12a", 0}, {"-", 2},     {"", 2},    {"12 x", 2},
    };
    for (const Case &c : cases) EXPECT_EQ(CStringUtils::classifyNumber(c.text), c.expected) << c.text;
}

TEST(StringUtils, ConvertsLiterals) {
    int binary = 0, hex = 0, decimal = 0, untouched = 7;
    ASSERT_TRUE(CStringUtils::toInteger("101b", &binary));
    ASSERT_TRUE(CStringUtils::toInteger("0x10", &hex));
    ASSERT_TRUE(CStringUtils::toInteger("-42", &decimal));
    EXPECT_EQ(binary, 5);
    EXPECT_EQ(hex, 16);
    EXPECT_EQ(decimal, -42);
    EXPECT_FALSE(CStringUtils::toInteger("1.5", &untouched));
    EXPECT_EQ(untouched, 7);

    float f = 0.0f;
    ASSERT_TRUE(CStringUtils::toFloat("2.5", &f));
    EXPECT_FLOAT_EQ(f, 2.5f);
    EXPECT_FALSE(CStringUtils::toFloat("2.5x", &f));

    struct {
        const char *text;
        bool converts;
        bool value;
    } booleans[] = {{"TRUE", true, true}, {"False", true, false}, {"yes", false, false},
                    {"tru", false, false}, {"truex", false, false}, {"", false, false}};
    for (const auto &c : booleans) {
        bool value = false;
        EXPECT_EQ(CStringUtils::toBoolean(c.text, &value), c.converts) << c.text;
        if (c.converts) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(StringUtils, CopyRangeRefusesEmptyAndOversizedRanges) {
    const char *text = "hello world";
    testing::internal::CaptureStdout();
    EXPECT_EQ(CStringUtils::copyRange(text, text), nullptr);
    EXPECT_EQ(CStringUtils::copyRange(text + 3, text), nullptr);
    std::string big(5000, 'x');
    EXPECT_EQ(CStringUtils::copyRange(big.c_str(), big.c_str() + big.size()), nullptr);
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Nothing to copy"), std::string::npos);
    EXPECT_NE(log.find("array out of bounds (Max:4096 Min:0 Current:5000)"), std::string::npos);
    EXPECT_STREQ(CStringUtils::copyRange(text, text + 5), "hello");
}

TEST(StringUtils, SplitDropsOnlyAnEmptyLastPiece) {
    EXPECT_EQ(CStringUtils::split("a.b..c.", '.'), (std::vector<std::string>{"a", "b", "", "c"}));
}

TEST(ErrorStore, FormatsEntriesAndDropsOldOnesWhenFull) {
    clearErrors();
    writeError("a", 12, "%s", "x");
    EXPECT_STREQ(getErrorStoreText(), "[a:12] x\n");

    std::string message(3000, 'm');
    writeError("a", 1, "%s", message.c_str());
    writeError("b", 2, "%s", message.c_str());
    std::string store = getErrorStoreText();
    EXPECT_LT(store.size(), static_cast<size_t>(ERROR_STORE_SIZE));
    EXPECT_EQ(store.rfind("[b:2] ", 0), 0u) << "older entries are dropped first";

    std::string huge(10000, 'h');
    writeError("c", 3, "%s", huge.c_str());
    EXPECT_LT(std::string(getErrorStoreText()).size(), static_cast<size_t>(ERROR_STORE_SIZE));
    clearErrors();
    EXPECT_STREQ(getErrorStoreText(), "");
}

TEST(ErrorStore, ScriptTextIsNeverAFormat) {
    clearErrors();
    writeError("s", 1, "%s", "100%s %n %d");
    EXPECT_STREQ(getErrorStoreText(), "[s:1] 100%s %n %d\n");
}

TEST(ParsedSources, RegistersEachNameOnce) {
    std::vector<tInfoParsedSource> sources{{"undefined"}};
    bindParsedSources(&sources);
    EXPECT_EQ(registerSource("game.vrl"), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(registerSource("game.vrl"), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Filename \"game.vrl\" already parsed"), std::string::npos);
    setCurrentSource(1);
    EXPECT_STREQ(getCurrentSourceName(), "game.vrl");
    setCurrentSource(-1);
    EXPECT_STREQ(getCurrentSourceName(), "unknown");
    testing::internal::CaptureStdout();
    EXPECT_STREQ(getParsedSourceName(7), "unknown");
    EXPECT_NE(testing::internal::GetCapturedStdout().find("out of bounds"), std::string::npos);
    bindParsedSources(nullptr);
}

TEST(IOUtils, LoadsWholeFilesAndReportsMissingOnes) {
    std::string path = testing::TempDir() + "vorla_io_test.txt";
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs("abc\n", file);
    fclose(file);
    int length = 0;
    char *text = CIO_Utils::loadFile(path, &length);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "abc\n");
    EXPECT_EQ(length, 5);
    free(text);
    remove(path.c_str());

    testing::internal::CaptureStdout();
    EXPECT_EQ(CIO_Utils::loadFile("/nonexistent/file.vrl", &length), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("I can't open file \"/nonexistent/file.vrl\""),
              std::string::npos);
    EXPECT_EQ(CIO_Utils::fileSize("/nonexistent/file.vrl"), -1);
}
