// Images from bit rows and font glyph lookup, on SDL's dummy video driver.
#include "engine/CFont.h"
#include "engine/CImage.h"
#include "engine/CRender.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

class RenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1); // no window
        CRender::getInstance()->createWindow(320, 200);
    }
    static void TearDownTestSuite() { CRender::destroy(); }
};

TEST_F(RenderTest, RowsGiveWidthOfRightmostBitAndHeightOfRowCount) {
    CImage image;
    ASSERT_TRUE(image.createFromRows({1, 2, 4}));
    EXPECT_EQ(image.getWidth(), 3);
    EXPECT_EQ(image.getHeight(), 3);
    ASSERT_TRUE(image.createFromRows({0, INT_MIN}));
    EXPECT_EQ(image.getWidth(), 32);
    EXPECT_EQ(image.getHeight(), 2);
}

TEST_F(RenderTest, RowsWithoutSetBitsFailWithWidthMinusOne) {
    CImage image;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(image.createFromRows({0, 0, 0}));
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("creating texture map of -1x3"), std::string::npos) << out;
    EXPECT_EQ(err.rfind("Error creating surface ", 0), 0u) << err;
    EXPECT_EQ(image.getTexture(), nullptr);
}

TEST_F(RenderTest, MissingBitmapFailsWithTheLoadError) {
    CImage image;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(image.load("/nonexistent/image.bmp"));
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("SDL_LoadBMP:", 0), 0u);
    EXPECT_EQ(image.getTexture(), nullptr);
}

TEST_F(RenderTest, FontGlyphsFollowTheGridAndHighCodesAreUnsigned) {
    CFont font;
    std::string file = std::string(ASSETS_DIR) + "/font.bmp";
    ASSERT_TRUE(font.load(file.c_str(), 8, 8));
    SDL_Rect a = *font.getGlyph('A'); // 65: column 1, row 4 of 16 columns
    EXPECT_EQ(a.x, 8);
    EXPECT_EQ(a.y, 32);
    EXPECT_EQ(a.w, 8);
    EXPECT_EQ(a.h, 8);
    SDL_Rect high = *font.getGlyph(200); // past the 128 glyphs
    EXPECT_EQ(high.x, 0);
    EXPECT_EQ(high.y, 0);
    EXPECT_EQ(font.getTextWidth("Hello"), 40);
    EXPECT_EQ(font.getTextWidth(""), 0);
}

// A refused glyph size leaves a font without glyphs, also when the bitmap loaded.
TEST_F(RenderTest, GlyphSizesOutsideTheBitmapAreRefused) {
    CFont font;
    std::string file = std::string(ASSETS_DIR) + "/font.bmp"; // 128 by 64
    const int sizes[][2] = {{0, 8}, {8, -1}, {129, 8}, {8, 65}, {INT_MAX, INT_MAX}};
    for (const auto &size : sizes) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(font.load(file.c_str(), size[0], size[1])) << size[0] << "x" << size[1];
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(font.getTextWidth("Hi"), 0) << size[0] << "x" << size[1];
    }
}

// Scripts may draw anywhere in the int range; far outside the window the
// boxes must neither overflow (the sanitizer build halts on that) nor reach
// SDL, and text still draws the glyphs that fall inside.
TEST_F(RenderTest, DrawingAtTheEndsOfTheIntRange) {
    CImage image;
    ASSERT_TRUE(image.createFromRows({31, 31, 31}));
    CFont font;
    std::string file = std::string(ASSETS_DIR) + "/font.bmp";
    testing::internal::CaptureStdout();
    ASSERT_TRUE(font.load(file.c_str(), 8, 8));
    testing::internal::GetCapturedStdout();
    std::string longText(1000, 'W');
    CRender *render = CRender::getInstance();
    const int ends[] = {INT_MIN, -1, 0, 319, INT_MAX};
    for (int x : ends) {
        for (int y : ends) {
            render->drawImage(x, y, &image, -1);
            render->drawText(x, y, &font, longText.c_str());
        }
    }
    render->clear(0, 0, 0);
    render->drawText(160, 0, &font, longText.c_str()); // wider than the window, centred
    Uint32 pixels[320 * 8];
    SDL_Rect top = {0, 0, 320, 8};
    ASSERT_EQ(SDL_RenderReadPixels(render->getRenderer(), &top, SDL_PIXELFORMAT_ARGB8888, pixels, 320 * 4), 0);
    // The text starts 3840 pixels left of the window: glyph 480 fills x 0 to 7.
    bool drewLeftGlyph = false;
    for (int row = 0; row < 8; row++) {
        for (int column = 0; column < 8; column++) {
            drewLeftGlyph = drewLeftGlyph || (pixels[row * 320 + column] & 0xFFFFFF) != 0;
        }
    }
    EXPECT_TRUE(drewLeftGlyph) << "the glyph at the left edge was not drawn";
}

} // namespace
