// The window's default scale and the error screen's layout: how messages
// wrap to the canvas and which lines it shows.
#include "engine/CErrorOverlay.h"
#include "engine/CRender.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The tighter side decides. On 1920x1080, two thirds is 1280x720: 320 fits four times across but
// 200 fits only 3.6 times down, so the scale is 3. On the portrait desktop the width is the limit
// instead: 720 / 320 gives 2.
TEST(WindowScale, LargestWholeFactorWithinTwoThirdsOfTheDesktop) {
    struct {
        int desktopWidth;
        int desktopHeight;
        int scale;
    } cases[] = {
        {640, 480, 1}, {1280, 720, 2}, {1920, 1080, 3}, {2560, 1440, 4}, {3840, 2160, 7}, {1080, 1920, 2},
        {320, 200, 1}, // too small for any factor: still 1
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CRender::fittingScale(320, 200, c.desktopWidth, c.desktopHeight), c.scale)
            << c.desktopWidth << "x" << c.desktopHeight;
    }
}

// A word too long for a line starts on a line of its own: at 4 columns "cdefgh" is not begun after
// "ab" but cut into "cdef" and "gh". Empty text still gives one empty line, and a multi-byte
// character becomes one question mark, not one per byte.
TEST(ErrorScreen, TextWrapsAtSpacesAndCutsWordsLongerThanALine) {
    struct {
        const char *text;
        int columns;
        std::vector<std::string> lines;
    } cases[] = {
        {"hello world", 5, {"hello", "world"}},
        {"a b c", 3, {"a b", "c"}},
        {"ab cdefgh", 4, {"ab", "cdef", "gh"}},
        {"one\ntwo\n\nthree", 10, {"one", "two", "", "three"}},
        {"", 10, {""}},
        {"tab\there  twice", 20, {"tab here twice"}},
        {"caf\xc3\xa9 \xe2\x86\x92 ok\r", 20, {"caf? ? ok"}},
        {"\x01\x7f", 5, {"??"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CErrorOverlay::wrap(c.text, c.columns), c.lines) << c.text;
    }
}

TEST(ErrorScreen, EachEntryShowsItsPlaceThenItsMessage) {
    // A line without a leading bracket continues the entry before it, as "second line" does. An
    // empty MESSAGE separates entries, but none follows the last one despite the closing newline.
    std::string errors = "[game.vrl:3] Unexpected '{'\n[lib/a.vrl:10] first line\nsecond line\n[host] no place\n";
    std::vector<CErrorOverlay::tLine> lines = CErrorOverlay::layout(errors, "hint", 40, 20);
    std::vector<std::pair<CErrorOverlay::tLine::tKind, std::string>> expected = {
        {CErrorOverlay::tLine::HINT, "hint"},           {CErrorOverlay::tLine::LOCATION, "game.vrl:3"},
        {CErrorOverlay::tLine::MESSAGE, "Unexpected '{'"}, {CErrorOverlay::tLine::MESSAGE, ""},
        {CErrorOverlay::tLine::LOCATION, "lib/a.vrl:10"}, {CErrorOverlay::tLine::MESSAGE, "first line"},
        {CErrorOverlay::tLine::MESSAGE, "second line"},    {CErrorOverlay::tLine::MESSAGE, ""},
        {CErrorOverlay::tLine::LOCATION, "host"},         {CErrorOverlay::tLine::MESSAGE, "no place"},
    };
    // Fatal on a mismatch, because the loop indexes expected by the size of lines.
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); i++) {
        EXPECT_EQ(lines[i].kind, expected[i].first) << i;
        EXPECT_EQ(lines[i].text, expected[i].second) << i;
    }
}

// The hint and the place use two of the four lines, so only two of the wrapped message lines fit.
// "three" with its dots is 8 characters, within the 9 columns.
TEST(ErrorScreen, TextBeyondTheCanvasEndsInAnEllipsis) {
    std::vector<CErrorOverlay::tLine> lines =
        CErrorOverlay::layout("[a.vrl:1] one two three four five six", "hint", 9, 4);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2].text, "one two");
    EXPECT_EQ(lines[3].text, "three...");
    // The canvas of the host: 52 characters on 21 lines, the hint's included.
    EXPECT_EQ(CErrorOverlay::columnsFor(320), 52);
    EXPECT_EQ(CErrorOverlay::linesFor(200), 21);
}

} // namespace
