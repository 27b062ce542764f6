// Sprite movement, frame timing and collision, with images built from bit
// rows on SDL's dummy video driver.
#include "engine/CImage.h"
#include "engine/CRender.h"
#include "engine/CSprite.h"
#include "engine/Timing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class SpriteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1); // no window
        CRender::getInstance()->createWindow(320, 200);
    }
    static void TearDownTestSuite() { CRender::destroy(); }
    void SetUp() override { setFrameTime(0); }

    // A filled square image of the given side.
    static CImage *square(int side) {
        CImage *image = new CImage();
        EXPECT_TRUE(image->createFromRows(std::vector<int>(side, (1 << side) - 1)));
        return image;
    }
};

TEST_F(SpriteTest, NewSpriteHasDefaultsAndTakesTheFirstFrameSize) {
    CImage *small = square(4);
    CImage *big = square(10);
    CSprite sprite;
    EXPECT_EQ(sprite.x, 0);
    EXPECT_EQ(sprite.width, 0);
    EXPECT_EQ(sprite.height, 0);
    EXPECT_EQ(sprite.getCurrentFrame(), nullptr);

    sprite.addFrame(small, -1);
    sprite.addFrame(big, 0xFF);
    EXPECT_EQ(sprite.width, 4);
    EXPECT_EQ(sprite.height, 4);
    delete small;
    delete big;
}

TEST_F(SpriteTest, FramesAdvanceOnlyWhenTheirTimeHasCome) {
    CImage *first = square(4);
    CImage *second = square(6);
    CSprite sprite;
    sprite.addFrame(first, 1);
    sprite.addFrame(second, 2);
    sprite.setTimeFrame(100);
    sprite.dx = 2;
    sprite.dy = -1;

    struct {
        int frameTime;
        int colour;
        int width;
    } steps[] = {{0, 1, 4}, {50, 2, 6}, {150, 2, 6}, {151, 1, 4}};
    for (const auto &step : steps) {
        setFrameTime(step.frameTime);
        sprite.update();
        EXPECT_EQ(sprite.getCurrentFrame()->colour, step.colour) << "at " << step.frameTime;
        EXPECT_EQ(sprite.width, step.width) << "at " << step.frameTime;
    }
    EXPECT_EQ(sprite.x, 8);
    EXPECT_EQ(sprite.y, -4);
    delete first;
    delete second;
}

TEST_F(SpriteTest, SpriteWithoutFramesOnlyMoves) {
    CSprite sprite;
    sprite.dx = 3;
    setFrameTime(5000);
    sprite.update();
    EXPECT_EQ(sprite.x, 3);
    EXPECT_EQ(sprite.getCurrentFrame(), nullptr);
    EXPECT_EQ(sprite.width, 0);
}

TEST_F(SpriteTest, CollisionOfTenByTenBoxes) {
    CImage *image = square(10);
    CSprite a, b;
    a.addFrame(image, -1);
    b.addFrame(image, -1);
    struct {
        int bx, by, ox, oy;
        bool collide;
    } cases[] = {
        {10, 0, 0, 0, false}, // edges touch
        {9, 0, 0, 0, true},   {-10, 0, 0, 0, false}, {-9, 0, 0, 0, true}, {0, 10, 0, 0, false},
        {0, 9, 0, 0, true},   {14, 0, 5, 0, true},   {15, 0, 5, 0, false}, {4, 0, -5, 0, true},
        {0, 14, 0, 5, true},
    };
    for (const auto &c : cases) {
        b.x = c.bx;
        b.y = c.by;
        EXPECT_EQ(checkCollision(c.ox, c.oy, &a, &b), c.collide) << c.bx << "," << c.by << " ox " << c.ox;
    }
    b.x = 9;
    b.y = 0;
    EXPECT_TRUE(checkCollision(&a, &b));
    delete image;
}

TEST_F(SpriteTest, CollisionWithNullOrFramelessSprites) {
    CImage *image = square(10);
    CSprite box, empty;
    box.addFrame(image, -1);
    EXPECT_FALSE(checkCollision(&box, nullptr));
    EXPECT_FALSE(checkCollision(nullptr, &box));
    empty.x = 20;
    EXPECT_FALSE(checkCollision(&box, &empty));
    empty.x = 3; // a point inside the box
    EXPECT_TRUE(checkCollision(&box, &empty));
    EXPECT_FALSE(checkCollision(&empty, &empty));
    delete image;
}

} // namespace
