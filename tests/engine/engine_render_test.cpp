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

TEST_F(RenderTest, FontWithoutGlyphSizeIsRefused) {
    CFont font;
    std::string file = std::string(ASSETS_DIR) + "/font.bmp";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(font.load(file.c_str(), 0, 8));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(font.getTexture(), nullptr);
}

} // namespace
