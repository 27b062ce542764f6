// Keyboard flags, named keys, the mouse and a (virtual) game controller from
// synthetic SDL events; the 500 ms blinker and the frame time.
#include "engine/CInput.h"
#include "engine/Timing.h"

#include <gtest/gtest.h>

namespace {

// Drives CInput with made-up SDL events and checks the flags it keeps from frame to frame. A test
// pushes events into SDL's queue, and they take effect only when update drains it, so each check
// follows an update. Pressed flags last for one update, held flags until the key goes up. The
// fixture starts SDL's events before it fetches the shared CInput and destroys that object before
// it stops them. The tests of names, slots, blinker and frame time need no fixture and pass their
// values straight in.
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

    // The assertion makes this a void function, and a failed push leaves only this helper: the
    // calling test runs on with the failure recorded.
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
    // One update sees both events. The press is kept although the key is already up again, so a
    // tap shorter than a frame is not lost.
    input->update();
    EXPECT_TRUE(input->isPressed(CInput::SLOT_UP));
    EXPECT_FALSE(input->isHeld(CInput::SLOT_UP));
}

TEST_F(InputTest, HeldLastsUntilKeyUpWhilePressedLastsOneFrame) {
    pushKey(SDL_KEYDOWN, SDLK_LEFT);
    input->update();
    EXPECT_TRUE(input->isPressed(CInput::SLOT_LEFT));
    EXPECT_TRUE(input->isHeld(CInput::SLOT_LEFT));

    // No event is waiting here, so it is the update itself that ends the pressed flag.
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
    // Only the repeat field differs from a real press. Counted as one, it would set the pressed
    // flag again in this frame.
    pushKey(SDL_KEYDOWN, SDLK_RIGHT, 1);
    input->update();
    EXPECT_FALSE(input->isPressed(CInput::SLOT_RIGHT));
    EXPECT_TRUE(input->isHeld(CInput::SLOT_RIGHT));

    pushKey(SDL_KEYUP, SDLK_RIGHT);
    // A repeat that arrives after the key up must not bring the key back to held.
    pushKey(SDL_KEYDOWN, SDLK_RIGHT, 1);
    input->update();
    EXPECT_FALSE(input->isPressed(CInput::SLOT_RIGHT));
    EXPECT_FALSE(input->isHeld(CInput::SLOT_RIGHT));
}

TEST_F(InputTest, BackspaceActsAsSpaceBar) {
    pushKey(SDL_KEYDOWN, SDLK_BACKSPACE);
    input->update();
    EXPECT_TRUE(input->isPressed(CInput::SLOT_SPACE));
    // pressedFlag hands out a pointer to the flag, which has to agree with isPressed.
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
    // SDL_PollEvent returns 0 only on an empty queue, so update must also take out the events it
    // has no use for.
    EXPECT_EQ(SDL_PollEvent(&left), 0);
}

TEST_F(InputTest, NamedKeysFollowTheirKeys) {
    struct {
        SDL_Keycode key;
        const char *name;
    } cases[] = {
        {SDLK_a, "a"},         {SDLK_z, "z"},         {SDLK_0, "0"},       {SDLK_9, "9"},
        {SDLK_LEFT, "left"},   {SDLK_RIGHT, "right"}, {SDLK_UP, "up"},     {SDLK_DOWN, "down"},
        {SDLK_SPACE, "space"}, {SDLK_RETURN, "enter"}, {SDLK_KP_ENTER, "enter"}, {SDLK_LSHIFT, "shift"},
        {SDLK_RSHIFT, "shift"}, {SDLK_LCTRL, "ctrl"}, {SDLK_RALT, "alt"},  {SDLK_TAB, "tab"},
        {SDLK_BACKSPACE, "backspace"},
    };
    for (const auto &c : cases) {
        int key = CInput::namedKey(c.name);
        // An unknown name gives -1, which must not go on to the calls below as a key number.
        ASSERT_GE(key, 0) << c.name;
        pushKey(SDL_KEYDOWN, c.key);
        input->update();
        EXPECT_TRUE(input->isKeyPressed(key) && input->isKeyDown(key)) << SDL_GetKeyName(c.key);
        // The other names must stay up, which catches two names sharing a number. It works because
        // each round releases its key before the next one starts.
        for (int other = 0; other < CInput::NAMED_KEYS; other++) {
            EXPECT_TRUE(other == key || !input->isKeyDown(other)) << SDL_GetKeyName(c.key) << " holds " << other;
        }
        input->update();
        EXPECT_FALSE(input->isKeyPressed(key)) << SDL_GetKeyName(c.key);
        pushKey(SDL_KEYUP, c.key);
        input->update();
        EXPECT_FALSE(input->isKeyDown(key)) << SDL_GetKeyName(c.key);
    }
    // Names match in lower case and as a whole: "Space" is not "space", and "ab" is not taken for
    // "a".
    EXPECT_EQ(CInput::namedKey("Space"), -1);
    EXPECT_EQ(CInput::namedKey(""), -1);
    EXPECT_EQ(CInput::namedKey("ab"), -1);
}

TEST_F(InputTest, AKeyNameWithTwoKeysStaysDownWhileEitherIs) {
    int shift = CInput::namedKey("shift");
    pushKey(SDL_KEYDOWN, SDLK_LSHIFT);
    pushKey(SDL_KEYDOWN, SDLK_RSHIFT);
    // The right key is still down here. With a single flag for both keys, this release would
    // wrongly end "shift".
    pushKey(SDL_KEYUP, SDLK_LSHIFT);
    input->update();
    EXPECT_TRUE(input->isKeyDown(shift));
    pushKey(SDL_KEYUP, SDLK_RSHIFT);
    input->update();
    EXPECT_FALSE(input->isKeyDown(shift));
}

TEST_F(InputTest, MouseEventsGivePositionAndButtons) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 17;
    motion.motion.y = 42;
    SDL_PushEvent(&motion);
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_RIGHT;
    click.button.x = 20;
    click.button.y = 40;
    SDL_PushEvent(&click);
    // The event is reused with only the button changed, so the position stays at 20, 40.
    click.button.button = 5; // a side button: no script number
    SDL_PushEvent(&click);
    input->update();
    // The click came after the motion and carries its own position, so 20, 40 replaces 17, 42.
    EXPECT_EQ(input->getMouseX(), 20);
    EXPECT_EQ(input->getMouseY(), 40);
    EXPECT_TRUE(input->isMousePressed(3) && input->isMouseDown(3));
    EXPECT_FALSE(input->isMouseDown(1) || input->isMousePressed(2));
    input->update();
    EXPECT_FALSE(input->isMousePressed(3));
    EXPECT_TRUE(input->isMouseDown(3));
    click.type = SDL_MOUSEBUTTONUP;
    click.button.button = SDL_BUTTON_RIGHT;
    SDL_PushEvent(&click);
    input->update();
    EXPECT_FALSE(input->isMouseDown(3));
}

// A controller plugged in while the game runs is opened, its buttons and
// axes read through SDL's mapping, and unplugging it leaves no controller.
TEST_F(InputTest, ControllerHotPlugButtonsAndAxes) {
    // The checks need the virtual pad to be the one in use, and no controller to remain once it is
    // detached.
    if (input->hasController()) {
        GTEST_SKIP() << "a real controller is connected";
    }
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "test pad";
    int device = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(device, 0) << SDL_GetError();
    // Attaching queues a device event, and this update is what opens the pad.
    input->update();
    ASSERT_TRUE(input->hasController());
    // The test needs a handle of its own to set buttons and axes. SDL counts the opens, so closing
    // this one leaves CInput's open.
    SDL_Joystick *joystick = SDL_JoystickOpen(device);
    ASSERT_NE(joystick, nullptr) << SDL_GetError();

    EXPECT_FALSE(input->isPadDown(CInput::padButton("a")));
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
    // The range is lopsided, yet both ends must come out as exactly 1 in size. Dividing by 32767
    // alone would give about -1.00003 here, and by 32768 about 0.99997 for the other end.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_RIGHTY, 32767);
    input->update();
    EXPECT_TRUE(input->isPadDown(CInput::padButton("a")));
    EXPECT_TRUE(input->isPadDown(CInput::padButton("left")));
    EXPECT_FALSE(input->isPadDown(CInput::padButton("b")));
    EXPECT_FLOAT_EQ(input->getPadAxis(SDL_CONTROLLER_AXIS_LEFTX), -1.0f);
    EXPECT_FLOAT_EQ(input->getPadAxis(SDL_CONTROLLER_AXIS_RIGHTY), 1.0f);
    EXPECT_FLOAT_EQ(input->getPadAxis(SDL_CONTROLLER_AXIS_LEFTY), 0.0f);

    SDL_JoystickClose(joystick);
    SDL_JoystickDetachVirtual(device);
    // The removal also arrives as an event. After it, the button and axis that were still set must
    // read as released and 0.
    input->update();
    EXPECT_FALSE(input->hasController());
    EXPECT_FALSE(input->isPadDown(CInput::padButton("a")));
    EXPECT_FLOAT_EQ(input->getPadAxis(SDL_CONTROLLER_AXIS_LEFTX), 0.0f);
}

TEST(InputNames, PadButtonNames) {
    EXPECT_EQ(CInput::padButton("start"), SDL_CONTROLLER_BUTTON_START);
    EXPECT_EQ(CInput::padButton("down"), SDL_CONTROLLER_BUTTON_DPAD_DOWN);
    EXPECT_EQ(CInput::padButton("z"), SDL_CONTROLLER_BUTTON_INVALID);
}

TEST(InputSlots, KeySymbolsMapToTheirSlots) {
    // Letters keep their character code, while arrows and function keys, whose SDL symbols are far
    // too large for an array index, get small numbers. Backspace shares slot 32 with space, and -1
    // means the key has no slot.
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
    // The calls build on each other, so their order matters. The first one starts the clock at
    // 1000, and a flip needs more than 500 ms: 1500 is still true, 1501 flips and restarts the
    // count, 2001 is exactly 500 later and stays, 2002 flips back.
    EXPECT_TRUE(blinkAt(1000));
    EXPECT_TRUE(blinkAt(1300));
    EXPECT_TRUE(blinkAt(1500));
    EXPECT_FALSE(blinkAt(1501));
    EXPECT_FALSE(blinkAt(2001));
    EXPECT_TRUE(blinkAt(2002));
}

TEST(FrameTime, DeltaIsTheTimeBetweenTheLastTwoFrames) {
    Uint64 second = SDL_GetPerformanceFrequency();
    // Times are in performance counter ticks, hence the multiples of one second. This first mark
    // only sets the starting point, as the delta before it depends on earlier calls.
    markFrame(5 * second);
    markFrame(5 * second + second / 4);
    EXPECT_FLOAT_EQ(deltaTime(), 0.25f);
    markFrame(6 * second);
    // Measured from the previous frame at 5.25 s, not from the first one at 5 s, which would give
    // 1.
    EXPECT_FLOAT_EQ(deltaTime(), 0.75f);
}

} // namespace
