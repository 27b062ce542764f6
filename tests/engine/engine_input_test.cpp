// Keyboard flags from synthetic SDL events, and the 500 ms blinker.
#include "engine/CInput.h"
#include "engine/Timing.h"

#include <gtest/gtest.h>

namespace {

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
        input = CInput::getInstance();
    }
    void TearDown() override {
        CInput::destroy();
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }

    static void pushKey(Uint32 type, SDL_Keycode key, Uint8 repeat = 0) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.sym = key;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }

    CInput *input = nullptr;
};

TEST_F(InputTest, DownAndUpWithinOneFrameLeavesPressedButNotHeld) {
    pushKey(SDL_KEYDOWN, SDLK_UP);
    pushKey(SDL_KEYUP, SDLK_UP);
    input->update();
    EXPECT_TRUE(input->isPressed(CInput::SLOT_UP));
    EXPECT_FALSE(input->isHeld(CInput::SLOT_UP));
}

TEST_F(InputTest, HeldLastsUntilKeyUpWhilePressedLastsOneFrame) {
    pushKey(SDL_KEYDOWN, SDLK_LEFT);
    input->update();
    EXPECT_TRUE(input->isPressed(CInput::SLOT_LEFT));
    EXPECT_TRUE(input->isHeld(CInput::SLOT_LEFT));

    input->update();
    EXPECT_FALSE(input->isPressed(CInput::SLOT_LEFT));
    EXPECT_TRUE(input->isHeld(CInput::SLOT_LEFT));

    pushKey(SDL_KEYUP, SDLK_LEFT);
    input->update();
    EXPECT_FALSE(input->isHeld(CInput::SLOT_LEFT));
}

TEST_F(InputTest, AutoRepeatChangesNothing) {
    pushKey(SDL_KEYDOWN, SDLK_RIGHT);
    input->update();
    pushKey(SDL_KEYDOWN, SDLK_RIGHT, 1);
    input->update();
    EXPECT_FALSE(input->isPressed(CInput::SLOT_RIGHT));
    EXPECT_TRUE(input->isHeld(CInput::SLOT_RIGHT));

    pushKey(SDL_KEYUP, SDLK_RIGHT);
    pushKey(SDL_KEYDOWN, SDLK_RIGHT, 1);
    input->update();
    EXPECT_FALSE(input->isPressed(CInput::SLOT_RIGHT));
    EXPECT_FALSE(input->isHeld(CInput::SLOT_RIGHT));
}

TEST_F(InputTest, BackspaceActsAsSpaceBar) {
    pushKey(SDL_KEYDOWN, SDLK_BACKSPACE);
    input->update();
    EXPECT_TRUE(input->isPressed(CInput::SLOT_SPACE));
    EXPECT_TRUE(*input->pressedFlag(CInput::SLOT_SPACE));
}

TEST_F(InputTest, OtherEventsAreConsumedAndIgnored) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    pushKey(SDL_KEYDOWN, SDLK_F1); // a symbol past the slots
    input->update();
    for (int slot = 0; slot < CInput::KEY_SLOTS; slot++) {
        EXPECT_FALSE(input->isPressed(slot)) << slot;
    }
    SDL_Event left;
    EXPECT_EQ(SDL_PollEvent(&left), 0);
}

TEST(InputSlots, KeySymbolsMapToTheirSlots) {
    struct {
        SDL_Keycode key;
        int slot;
    } cases[] = {
        {SDLK_BACKSPACE, 32}, {SDLK_SPACE, 32}, {SDLK_ESCAPE, 27}, {SDLK_UP, 273}, {SDLK_DOWN, 274},
        {SDLK_RIGHT, 275},    {SDLK_LEFT, 276}, {SDLK_F5, 286},    {SDLK_F9, 290}, {SDLK_a, 'a'},
        {SDLK_F1, -1},        {SDLK_LCTRL, -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CInput::slotOfKey(c.key), c.slot) << SDL_GetKeyName(c.key);
    }
}

TEST(Blinker, StartsTrueAndFlipsAfter500Milliseconds) {
    EXPECT_TRUE(blinkAt(1000));
    EXPECT_TRUE(blinkAt(1300));
    EXPECT_TRUE(blinkAt(1500));
    EXPECT_FALSE(blinkAt(1501));
    EXPECT_FALSE(blinkAt(2001));
    EXPECT_TRUE(blinkAt(2002));
}

} // namespace
