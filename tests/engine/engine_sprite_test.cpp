// Sprite movement, frame timing and collision, with images built from bit
// rows on SDL's dummy video driver; the frames share script objects of class
// CImage, as in a game.
#include "CVorla.h"
#include "core/var/CObjectKeeper.h"
#include "engine/CImage.h"
#include "engine/CRender.h"
#include "engine/CSprite.h"
#include "engine/Timing.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

class SpriteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SDL_setenv("SDL_VIDEODRIVER", "dummy", 1); // no window
        CRender::getInstance()->createWindow(320, 200);
        ASSERT_TRUE(registerNativeClass<CImage>("CImage"));
        ASSERT_TRUE(registerNativeClass<CSprite>("CSprite"));
    }
    // The engine first: destroying its objects destroys their textures.
    static void TearDownTestSuite() {
        CVorla::destroy();
        CRender::destroy();
    }
    void SetUp() override { setFrameTime(0); }

    // A cell holding a new script object of `className`, filed in the pool
    // without a share, so that the engine destroys it when nothing holds it.
    static tStackElement newObject(const char *className) {
        CScriptVariable *object =
            CScriptVariable::instanceScriptVariableByClassName(CVorla::getInstance()->getEngine(), className);
        EXPECT_NE(object, nullptr);
        EXPECT_TRUE(object->initSharedPtr());
        return {STK_TYPE_OBJECT, 0, object};
    }

    // A filled square image of the given side.
    static tStackElement square(int side) {
        tStackElement cell = newObject("CImage");
        CImage *image = static_cast<CImage *>(static_cast<CScriptVariable *>(cell.varRef)->nativeObject());
        EXPECT_TRUE(image->createFromRows(std::vector<int>(side, (1 << side) - 1)));
        return cell;
    }
};

TEST_F(SpriteTest, NewSpriteHasDefaultsAndTakesTheFirstFrameSize) {
    tStackElement small = square(4);
    tStackElement big = square(10);
    CSprite sprite;
    EXPECT_EQ(sprite.x, 0);
    EXPECT_EQ(sprite.width, 0);
    EXPECT_EQ(sprite.height, 0);
    EXPECT_EQ(sprite.getCurrentFrame(), nullptr);

    EXPECT_TRUE(sprite.addFrame(&small, -1));
    EXPECT_TRUE(sprite.addFrame(&big, 0xFF));
    EXPECT_EQ(sprite.width, 4);
    EXPECT_EQ(sprite.height, 4);
}

TEST_F(SpriteTest, FramesAdvanceOnlyWhenTheirTimeHasCome) {
    tStackElement first = square(4);
    tStackElement second = square(6);
    CSprite sprite;
    sprite.addFrame(&first, 1);
    sprite.addFrame(&second, 2);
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
    tStackElement image = square(10);
    CSprite a, b;
    a.addFrame(&image, -1);
    b.addFrame(&image, -1);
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
}

TEST_F(SpriteTest, CollisionWithNullOrFramelessSprites) {
    tStackElement image = square(10);
    CSprite box, empty;
    box.addFrame(&image, -1);
    EXPECT_FALSE(checkCollision(&box, nullptr));
    EXPECT_FALSE(checkCollision(nullptr, &box));
    empty.x = 20;
    EXPECT_FALSE(checkCollision(&box, &empty));
    empty.x = 3; // a point inside the box
    EXPECT_TRUE(checkCollision(&box, &empty));
    EXPECT_FALSE(checkCollision(&empty, &empty));
}

// Script values anywhere in the int range: sums stop at its ends instead of
// overflowing (the sanitizer build halts on an overflow).
TEST_F(SpriteTest, MovesAndCollisionsAtTheEndsOfTheIntRange) {
    tStackElement image = square(4);
    CSprite a, b;
    a.addFrame(&image, 1);
    a.addFrame(&image, 2);
    b.addFrame(&image, -1);
    a.x = INT_MAX;
    a.dx = 5;
    a.y = INT_MIN;
    a.dy = -5;
    a.setTimeFrame(INT_MAX);
    setFrameTime(10);
    a.update();
    EXPECT_EQ(a.x, INT_MAX);
    EXPECT_EQ(a.y, INT_MIN);
    EXPECT_EQ(a.getCurrentFrame()->colour, 2);
    setFrameTime(INT_MAX); // the next change is due at the last tick there is
    a.update();
    EXPECT_EQ(a.getCurrentFrame()->colour, 2);

    struct {
        int ax, bx, ox;
        bool collide;
    } cases[] = {
        {INT_MAX, INT_MIN, 0, false},
        {INT_MAX, INT_MIN, INT_MAX, false},
        {INT_MAX, INT_MAX, INT_MIN, false},
        {INT_MIN, INT_MIN, 0, true},
        {0, 0, INT_MIN, false},
    };
    for (const auto &c : cases) {
        a.x = c.ax;
        a.y = 0;
        b.x = c.bx;
        b.y = 0;
        EXPECT_EQ(checkCollision(c.ox, c.ox, &a, &b), c.collide) << c.ax << " " << c.bx << " " << c.ox;
        CRender::getInstance()->drawSprite(c.ox, c.bx, &a);
    }
}

// A frame shares its image: the script may drop every variable of its own.
// Deleted by the script, the image is gone from the frame, not left dangling.
TEST_F(SpriteTest, FrameKeepsItsImageUntilTheScriptDeletesIt) {
    tStackElement image = square(6);
    CScriptVariable *object = static_cast<CScriptVariable *>(image.varRef);
    CSprite sprite;
    ASSERT_TRUE(sprite.addFrame(&image, -1));
    EXPECT_EQ(object->sharedNode()->shares, 1u);
    EXPECT_EQ(sprite.getFrameImage(), object->nativeObject());

    object->destroyContents(true); // what a script `delete` does
    EXPECT_EQ(sprite.getFrameImage(), nullptr);
    EXPECT_EQ(sprite.getFrameWidth(), 0);
}

// Two hundred bullets on one image: each frame holds it, and it is released
// with the last of them.
TEST_F(SpriteTest, AnyNumberOfFramesShareOneImage) {
    tStackElement image = square(2);
    CScriptVariable *object = static_cast<CScriptVariable *>(image.varRef);
    std::vector<CSprite> bullets(200);
    for (CSprite &bullet : bullets) ASSERT_TRUE(bullet.addFrame(&image, -1));
    EXPECT_EQ(object->sharedNode()->shares, 200u);
    bullets.resize(1);
    EXPECT_EQ(object->sharedNode()->shares, 1u);
    EXPECT_EQ(bullets[0].getFrameImage(), object->nativeObject());
    bullets.clear();
    EXPECT_EQ(object->sharedNode()->shares, 0u);
}

TEST_F(SpriteTest, AddFrameRefusesWhatIsNoImage) {
    tStackElement other = newObject("CSprite");
    tStackElement cells[] = {makeIntElement(3), STACK_ELEMENT_UNDEFINED, other};
    for (tStackElement &cell : cells) {
        CSprite sprite;
        EXPECT_FALSE(sprite.addFrame(&cell, -1));
        EXPECT_EQ(sprite.getCurrentFrame(), nullptr);
    }
    EXPECT_EQ(static_cast<CScriptVariable *>(other.varRef)->sharedNode()->shares, 0u);
}

} // namespace
