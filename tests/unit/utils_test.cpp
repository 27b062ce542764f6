// Literal recognition, source ranges, the log, the error store and the source
// registry.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "utils/CErrorStore.h"
#include "utils/CIO_Utils.h"
#include "utils/CLog.h"
#include "utils/CStringUtils.h"

// The expected numbers are the classes returned: 1 for hexadecimal, 2 for a decimal integer, 3 for
// a float and 0 for text that is none of these. The table also pins edge cases: an empty text and
// a lone minus give 2, so a 2 does not prove that a digit was seen; a minus before 0x and a
// capital E both give 0.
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

// Each target starts with a value that differs from the expected result, so a conversion that
// returns true without writing is noticed.
TEST(StringUtils, ConvertsLiterals) {
    int binary = 0, hex = 0, decimal = 0, untouched = 7;
    // The trailing b marks binary: 101b is 4 + 0 + 1 = 5. The conversions are asserted because
    // comparing the values below makes no sense after a refusal.
    ASSERT_TRUE(CStringUtils::toInteger("101b", &binary));
    ASSERT_TRUE(CStringUtils::toInteger("0x10", &hex));
    ASSERT_TRUE(CStringUtils::toInteger("-42", &decimal));
    EXPECT_EQ(binary, 5);
    EXPECT_EQ(hex, 16);
    EXPECT_EQ(decimal, -42);
    // A fraction is refused rather than cut to 1, and the 7 shows that a refusal leaves the
    // caller's variable alone.
    EXPECT_FALSE(CStringUtils::toInteger("1.5", &untouched));
    EXPECT_EQ(untouched, 7);

    float f = 0.0f;
    ASSERT_TRUE(CStringUtils::toFloat("2.5", &f));
    EXPECT_FLOAT_EQ(f, 2.5f);
    // The whole text has to be a number; a valid start such as 2.5 is not enough.
    EXPECT_FALSE(CStringUtils::toFloat("2.5x", &f));

    // Case does not matter but the whole word does, hence the rows one letter short and one letter
    // long. In rows that do not convert, the last column is a filler.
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

// Both refusals return null and explain themselves on standard error, which is captured across all
// three calls so that the two messages can be searched together.
TEST(StringUtils, CopyRangeRefusesEmptyAndOversizedRanges) {
    const char *text = "hello world";
    testing::internal::CaptureStderr();
    EXPECT_EQ(CStringUtils::copyRange(text, text), nullptr);
    // Here the start lies three characters past the end, so the length would be negative.
    EXPECT_EQ(CStringUtils::copyRange(text + 3, text), nullptr);
    std::string big(5000, 'x');
    EXPECT_EQ(CStringUtils::copyRange(big.c_str(), big.c_str() + big.size()), nullptr);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Nothing to copy"), std::string::npos);
    EXPECT_NE(log.find("array out of bounds (Max:4096 Min:0 Current:5000)"), std::string::npos);
    // The end pointer is exclusive: text + 5 points at the space, and characters 0 to 4 are
    // copied.
    EXPECT_STREQ(CStringUtils::copyRange(text, text + 5), "hello");
}

// The two adjacent dots produce the empty third piece, which is kept; the nothing after the final
// dot would be a fifth piece and is dropped.
TEST(StringUtils, SplitDropsOnlyAnEmptyLastPiece) {
    EXPECT_EQ(CStringUtils::split("a.b..c.", '.'), (std::vector<std::string>{"a", "b", "", "c"}));
}

namespace {

// What one log message of `level` writes while standard error is a terminal
// (the far end of a pseudo-terminal in raw mode, so the text comes as written).
std::string logLineOnATerminal(int level) {
    // The far end can be opened once grantpt and unlockpt have succeeded. On failure the returned
    // marker matches no expected log line, so the calling test fails with a readable reason.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "<no pseudo-terminal>";
    int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (terminal < 0) {
        close(master);
        return "<no pseudo-terminal>";
    }
    termios mode;
    tcgetattr(terminal, &mode);
    // Without raw mode the terminal would turn the newline into a carriage return and a newline,
    // and the exact comparisons would fail.
    cfmakeraw(&mode);
    tcsetattr(terminal, TCSANOW, &mode);
    // Pending text must leave before descriptor 2 is switched, or it would end up in the captured
    // line.
    fflush(stderr);
    int savedStderr = dup(STDERR_FILENO);
    dup2(terminal, STDERR_FILENO);
    CLog::print(__FILE__, __LINE__, level, "%s", "boom");
    dup2(savedStderr, STDERR_FILENO);
    close(savedStderr);
    // With the last descriptor of the far end closed, a read that finds nothing left fails instead
    // of blocking, which ends the loop below.
    close(terminal);
    std::string text;
    pollfd ready = {master, POLLIN, 0};
    char buffer[256];
    ssize_t n;
    // The line may arrive in several parts, so they are collected until a newline, five seconds of
    // silence, or a read that gives nothing.
    while (text.find('\n') == std::string::npos && poll(&ready, 1, 5000) == 1 &&
           (n = read(master, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(master);
    return text;
}

}  // namespace

// The %s inside the first argument must come out as typed, and print adds the newline itself.
TEST(Log, MessagesAreWholeLinesOnStandardError) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "%s", "first 100%s");
    CLog::print(__FILE__, __LINE__, CLog::LEVEL_WARNING, "second %d", 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "first 100%s\nsecond 2\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Log, ColourNeedsTheHostsWishAndATerminal) {
    // The setting is shared by the whole program, so it is switched off again before the test
    // ends.
    CLog::setUseAnsiEscape(true);
    testing::internal::CaptureStderr();
    CLog::print(__FILE__, __LINE__, CLog::LEVEL_ERROR, "%s", "boom");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "boom\n") << "no escapes into a file";
    // Each coloured message sets its level's colours and resets them before its line ends.
    EXPECT_EQ(logLineOnATerminal(CLog::LEVEL_ERROR), "\033[1;36;41mboom\033[0m\n");
    EXPECT_EQ(logLineOnATerminal(CLog::LEVEL_WARNING), "\033[1;36;43mboom\033[0m\n");
    // The terminal is still there but the wish is withdrawn: each condition alone gives plain
    // text.
    CLog::setUseAnsiEscape(false);
    EXPECT_EQ(logLineOnATerminal(CLog::LEVEL_ERROR), "boom\n");
}

TEST(ErrorStore, FormatsEntriesAndDropsOldOnesWhenFull) {
    clearErrors();
    writeError("a", 12, "%s", "x");
    EXPECT_STREQ(getErrorStoreText(), "[a:12] x\n");

    // Two messages of this length are expected not to fit together, which forces the first one
    // out.
    std::string message(3000, 'm');
    writeError("a", 1, "%s", message.c_str());
    writeError("b", 2, "%s", message.c_str());
    std::string store = getErrorStoreText();
    EXPECT_LT(store.size(), static_cast<size_t>(ERROR_STORE_SIZE));
    // Searching backwards from position 0 can match at the very start alone, so this is a prefix
    // test: entry b now opens the store.
    EXPECT_EQ(store.rfind("[b:2] ", 0), 0u) << "older entries are dropped first";

    // A single message larger than the store must not overrun it either; how much of it survives
    // is left open.
    std::string huge(10000, 'h');
    writeError("c", 3, "%s", huge.c_str());
    EXPECT_LT(std::string(getErrorStoreText()).size(), static_cast<size_t>(ERROR_STORE_SIZE));
    clearErrors();
    EXPECT_STREQ(getErrorStoreText(), "");
}

// If the text were taken as a format, %n would write through an argument that was never passed.
TEST(ErrorStore, ScriptTextIsNeverAFormat) {
    clearErrors();
    writeError("s", 1, "%s", "100%s %n %d");
    EXPECT_STREQ(getErrorStoreText(), "[s:1] 100%s %n %d\n");
}

TEST(ParsedSources, RegistersEachNameOnce) {
    // The registry works on the caller's vector. Entry 0 is already taken, so the first file
    // registered gets index 1.
    std::vector<tInfoParsedSource> sources{{"undefined"}};
    bindParsedSources(&sources);
    EXPECT_EQ(registerSource("game.vrl"), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(registerSource("game.vrl"), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Filename \"game.vrl\" already parsed"), std::string::npos);
    setCurrentSource(1);
    EXPECT_STREQ(getCurrentSourceName(), "game.vrl");
    setCurrentSource(-1);
    EXPECT_STREQ(getCurrentSourceName(), "unknown");
    testing::internal::CaptureStderr();
    EXPECT_STREQ(getParsedSourceName(7), "unknown");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("out of bounds"), std::string::npos);
    // The vector is local, so it is unbound before it goes out of scope; otherwise the registry
    // would keep a dangling pointer.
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
    // The length counts the terminating zero: four bytes of text plus one.
    EXPECT_EQ(length, 5);
    // The buffer belongs to the caller and is released with free, not delete.
    free(text);
    remove(path.c_str());

    testing::internal::CaptureStderr();
    EXPECT_EQ(CIO_Utils::loadFile("/nonexistent/file.vrl", &length), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("I can't open file \"/nonexistent/file.vrl\""),
              std::string::npos);
    EXPECT_EQ(CIO_Utils::fileSize("/nonexistent/file.vrl"), -1);
}
