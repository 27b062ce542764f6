// Images from bit rows, files and sheet parts, font glyph lookup and the
// drawing calls, on SDL's dummy video driver.
#include "engine/CFont.h"
#include "engine/CImage.h"
#include "engine/CRender.h"

#include <gtest/gtest.h>

#include <SDL_image.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

namespace {

// Builds images and fonts, draws them on a 320 by 200 canvas and checks sizes, glyph boxes and
// pixels read back from the renderer. The suite opens the window once, before the first test,
// because textures belong to its renderer, and closes it after the last. The canvas is shared too,
// so a test that reads pixels clears it first. Images come from bit rows where only the size
// matters and from a small PNG sheet where the colours do.
class RenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1); // no window
        // SDL reads the driver variable when its video part starts, so it has to be set before
        // this call.
        CRender::getInstance()->createWindow(320, 200);
    }
    static void TearDownTestSuite() { CRender::destroy(); }
};

TEST_F(RenderTest, RowsGiveWidthOfRightmostBitAndHeightOfRowCount) {
    CImage image;
    // The highest bit in the rows sets the width: 4 is binary 100, so three columns.
    ASSERT_TRUE(image.createFromRows({1, 2, 4}));
    EXPECT_EQ(image.getWidth(), 3);
    EXPECT_EQ(image.getHeight(), 3);
    // INT_MIN has only bit 31 set, which makes 32 columns even though the number is negative. The
    // empty first row still counts for the height.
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
    EXPECT_EQ(out, "") << "normal operation logs only under --verbose";
    // rfind with position 0 tests for a prefix, so the reason after the colon may vary. The -1 is
    // the width found when no row has a bit set.
    EXPECT_EQ(err.rfind("Cannot create a -1x3 image: ", 0), 0u) << err;
    EXPECT_EQ(image.getTexture(), nullptr);
}

TEST_F(RenderTest, MissingBitmapFailsNamingTheFile) {
    CImage image;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(image.load("/nonexistent/image.bmp"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot load \"/nonexistent/image.bmp\": no such file\n");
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
    // As a signed char 200 would be -56, an index before the first glyph. The answer is the box at
    // 0, 0 instead.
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
    // The sizes are a zero width, a negative height, one pixel more than the bitmap's width, one
    // more than its height, and a pair so large that multiplying them would overflow an int.
    const int sizes[][2] = {{0, 8}, {8, -1}, {129, 8}, {8, 65}, {INT_MAX, INT_MAX}};
    for (const auto &size : sizes) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(font.load(file.c_str(), size[0], size[1])) << size[0] << "x" << size[1];
        testing::internal::GetCapturedStderr();
        // A width of 0 for real text shows that no glyphs are left to measure.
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
    // At 8 pixels a glyph the text is 8000 wide, so it overhangs the window wherever it is drawn.
    std::string longText(1000, 'W');
    CRender *render = CRender::getInstance();
    // The two extremes, the pixel just before the window, and its first and last column.
    const int ends[] = {INT_MIN, -1, 0, 319, INT_MAX};
    for (int x : ends) {
        for (int y : ends) {
            render->drawImage(x, y, &image, -1);
            render->drawText(x, y, &font, longText.c_str());
        }
    }
    for (int a : ends) {
        for (int b : ends) {
            render->fillRect(a, b, INT_MAX, INT_MAX, -1);
            // Here the coordinates serve as width and height too, which brings in zero and
            // negative sizes.
            render->fillRect(a, b, b, a, -1);
            render->drawRect(a, b, INT_MAX, INT_MAX, -1);
            render->drawLine(a, b, b, a, -1);
            // The two x values are further apart than an int can hold, so a plain subtraction of
            // them would overflow.
            render->drawLine(INT_MIN, a, INT_MAX, b, -1);
        }
    }
    // Wipes what the loops drew, so a pixel that is not black below can only come from the text.
    render->clear(0, 0, 0);
    render->drawText(160, 0, &font, longText.c_str()); // wider than the window, centred
    Uint32 pixels[320 * 8];
    SDL_Rect top = {0, 0, 320, 8};
    ASSERT_EQ(SDL_RenderReadPixels(render->getRenderer(), &top, SDL_PIXELFORMAT_ARGB8888, pixels, 320 * 4), 0);
    // The text starts 3840 pixels left of the window: glyph 480 fills x 0 to 7.
    bool drewLeftGlyph = false;
    for (int row = 0; row < 8; row++) {
        for (int column = 0; column < 8; column++) {
            // The mask drops the alpha byte, which would make even opaque black differ from 0.
            drewLeftGlyph = drewLeftGlyph || (pixels[row * 320 + column] & 0xFFFFFF) != 0;
        }
    }
    EXPECT_TRUE(drewLeftGlyph) << "the glyph at the left edge was not drawn";
}

// The colour of the canvas pixel at (x, y), 0xRRGGBB.
Uint32 pixelAt(int x, int y) {
    // Stays black if the read fails, as its result is not checked here.
    Uint32 pixel = 0;
    SDL_Rect one = {x, y, 1, 1};
    SDL_RenderReadPixels(CRender::getInstance()->getRenderer(), &one, SDL_PIXELFORMAT_ARGB8888, &pixel, 4);
    return pixel & 0xFFFFFF;
}

// A 4 by 2 sheet: red, green, blue, and a clear pixel on the top row.
std::string writeSheet() {
    // RGBA32 means the bytes red, green, blue, alpha in memory order on either kind of machine.
    SDL_Surface *sheet = SDL_CreateRGBSurfaceWithFormat(0, 4, 2, 32, SDL_PIXELFORMAT_RGBA32);
    const Uint8 colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 0}};
    for (int y = 0; y < 2; y++) {
        for (int x = 0; x < 4; x++) {
            const Uint8 *c = colours[x];
            // The pitch is in bytes and may include padding, so the row offset is divided by 4 to
            // count in pixels.
            static_cast<Uint32 *>(sheet->pixels)[y * sheet->pitch / 4 + x] =
                SDL_MapRGBA(sheet->format, c[0], c[1], c[2], c[3]);
        }
    }
    // The process id keeps test processes running at the same time from sharing one file.
    std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_sheet.png";
    EXPECT_EQ(IMG_SavePNG(sheet, path.c_str()), 0) << IMG_GetError();
    SDL_FreeSurface(sheet);
    return path;
}

TEST_F(RenderTest, APartOfASheetDrawsOnlyItsPixelsAndOutlivesTheSheet) {
    std::string path = writeSheet();
    CImage *sheet = new CImage();
    ASSERT_TRUE(sheet->load(path.c_str()));
    std::remove(path.c_str());
    EXPECT_EQ(sheet->getWidth(), 4);
    EXPECT_EQ(sheet->getHeight(), 2);
    CImage part;
    // Takes columns 1 to 3 of both rows: green, blue and the clear pixel, leaving out the red.
    ASSERT_TRUE(part.createFromPart(sheet, 1, 0, 3, 2));
    CImage inner;
    // Offsets add up through the chain: column 1 of the part is column 1 + 1 = 2 of the sheet.
    ASSERT_TRUE(inner.createFromPart(&part, 1, 1, 1, 1)); // the sheet's blue at (2, 1)
    // Both parts are drawn only after this, so they must keep the shared texture alive themselves.
    delete sheet;

    CRender *render = CRender::getInstance();
    render->clear(0x00FF00FF); // magenta shows through the clear pixel
    // Images are centred on the given point: 11 - 3 / 2 = 10 and 21 - 2 / 2 = 20. For the single
    // pixel below both halves are 0, so it lands on 30, 30 itself.
    render->drawImage(11, 21, &part); // covers x 10 to 12, y 20 to 21
    render->drawImage(30, 30, &inner);
    EXPECT_EQ(pixelAt(10, 20), 0x00FF00u);
    EXPECT_EQ(pixelAt(11, 21), 0x0000FFu);
    EXPECT_EQ(pixelAt(12, 20), 0xFF00FFu);
    // The sheet's red lies just left of the part and must not show here.
    EXPECT_EQ(pixelAt(9, 20), 0xFF00FFu);
    EXPECT_EQ(pixelAt(13, 20), 0xFF00FFu);
    EXPECT_EQ(pixelAt(30, 30), 0x0000FFu);
    EXPECT_EQ(pixelAt(31, 30), 0xFF00FFu);
}

TEST_F(RenderTest, PartsOutsideTheSheetAreRefused) {
    CImage sheet;
    ASSERT_TRUE(sheet.createFromRows({15, 15})); // 4 by 2
    // In turn: a negative left edge, 5 columns out of 4, 3 + 2 = 5 past the right edge, no width
    // at all, and a size where 1 + INT_MAX would overflow in a careless bounds check.
    const int parts[][4] = {{-1, 0, 2, 2}, {0, 0, 5, 1}, {3, 1, 2, 1}, {0, 0, 0, 1}, {1, 1, INT_MAX, INT_MAX}};
    for (const auto &p : parts) {
        CImage part;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(part.createFromPart(&sheet, p[0], p[1], p[2], p[3])) << p[0] << " " << p[1];
        EXPECT_NE(testing::internal::GetCapturedStderr().find("not inside the 4x2 sheet"), std::string::npos);
        EXPECT_EQ(part.getTexture(), nullptr);
    }
    // Never loaded, so it has no texture to take a part from.
    CImage empty;
    CImage part;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(part.createFromPart(&empty, 0, 0, 1, 1));
    testing::internal::GetCapturedStderr();
}

TEST_F(RenderTest, RectanglesAndLinesCoverTheirPixels) {
    CRender *render = CRender::getInstance();
    render->clear(0);
    // The drawing calls take blue in the high byte but pixelAt returns red there, so the samples
    // below expect 0xFF0000 for this colour.
    render->fillRect(10, 10, 3, 2, 0x0000FF); // red in 0xBBGGRR
    // An outline only: it runs through 20 to 23 across and 10 to 13 down, and 21, 11 inside it
    // stays black.
    render->drawRect(20, 10, 4, 4, 0x00FF00);
    // Both end points belong to the line, so 43, 13 is drawn as well.
    render->drawLine(40, 10, 43, 13, 0xFF0000);
    const struct {
        int x, y;
        Uint32 rgb;
    } samples[] = {
        {10, 10, 0xFF0000}, {12, 11, 0xFF0000}, {13, 10, 0}, {10, 12, 0},        {20, 10, 0x00FF00},
        {23, 13, 0x00FF00}, {21, 11, 0},        {24, 10, 0}, {40, 10, 0x0000FF}, {43, 13, 0x0000FF},
        {42, 12, 0x0000FF}, {41, 12, 0},
    };
    for (const auto &s : samples) {
        EXPECT_EQ(pixelAt(s.x, s.y), s.rgb) << s.x << ", " << s.y;
    }
}

} // namespace
