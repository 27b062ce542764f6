// Input state shared by the host and scripts: the legacy per-key flags, the
// named keys of keyDown/keyPressed, the mouse in canvas pixels and the first
// game controller, all fed from SDL events once per frame.
#pragma once

#include <SDL.h>

class CInput {
public:
    // Key slots are numbers below KEY_SLOTS; the host keys and the script
    // flags live at these fixed slots.
    static constexpr int KEY_SLOTS = 323;
    enum {
        SLOT_ESCAPE = 27,
        SLOT_SPACE = 32,
        SLOT_UP = 273,
        SLOT_DOWN = 274,
        SLOT_RIGHT = 275,
        SLOT_LEFT = 276,
        SLOT_F5 = 286,
        SLOT_F9 = 290,
    };
    // Mouse buttons scripts ask for: 1 left, 2 middle, 3 right.
    static constexpr int MOUSE_BUTTONS = 3;
    // The letters, the digits and the words of CInput.cpp's table.
    static constexpr int NAMED_KEYS = 26 + 10 + 11;
    // Controller axes: SDL's left x, left y, right x, right y and the triggers.
    static constexpr int PAD_AXES = SDL_CONTROLLER_AXIS_MAX;

    static CInput *getInstance();
    // Closes the controller and its SDL subsystem and releases the input.
    static void destroy();

    // Starts a frame: clears the went-down flags and applies every pending
    // SDL event.
    void update();
    // The two halves of update for a host that reads the events itself:
    // beginFrame once per frame, then handleEvent for each event.
    void beginFrame();
    void handleEvent(const SDL_Event &e);

    bool isPressed(int slot) const { return pressed[slot]; }
    bool isHeld(int slot) const { return held[slot]; }

    // Addresses handed to scripts as global `bool *` variables.
    bool *pressedFlag(int slot) { return &pressed[slot]; }
    bool *heldFlag(int slot) { return &held[slot]; }

    // The slot of an SDL key symbol, or -1 when the key has none.
    static int slotOfKey(SDL_Keycode key);

    // A named key ("a".."z", "0".."9", "left", "space", "shift", ...):
    // its index, or -1 for a name that is none.
    static int namedKey(const char *name);
    // Held now / went down since the previous frame, by namedKey index.
    bool isKeyDown(int key) const { return namedHeld[key] != 0; }
    bool isKeyPressed(int key) const { return namedPressed[key]; }

    // The mouse in canvas pixels, as the last mouse event placed it.
    int getMouseX() const { return mouseX; }
    int getMouseY() const { return mouseY; }
    // Buttons 1 to MOUSE_BUTTONS.
    bool isMouseDown(int button) const { return mouseHeld[button - 1]; }
    bool isMousePressed(int button) const { return mousePressed[button - 1]; }

    // A controller button name ("a", "start", "left" for the d-pad, ...): its
    // SDL button, or SDL_CONTROLLER_BUTTON_INVALID for a name that is none.
    static SDL_GameControllerButton padButton(const char *name);
    // False / 0.0 while no controller is connected.
    bool isPadDown(SDL_GameControllerButton button) const;
    // Axis 0 to PAD_AXES - 1, from -1.0 to 1.0.
    float getPadAxis(int axis) const;
    bool hasController() const { return controller != nullptr; }

private:
    CInput();
    void handleKey(const SDL_KeyboardEvent &key);
    void handleMouseButton(const SDL_MouseButtonEvent &button);
    // Opens the first device SDL maps as a controller, if any.
    void openFirstController();
    void closeController();

    static CInput *instance;

    SDL_Event event{};
    bool pressed[KEY_SLOTS]{};
    bool held[KEY_SLOTS]{};
    // A bit per physical key, so a name with two keys (left and right
    // shift) stays held while either is.
    unsigned char namedHeld[NAMED_KEYS]{};
    bool namedPressed[NAMED_KEYS]{};
    int mouseX = 0;
    int mouseY = 0;
    bool mouseHeld[MOUSE_BUTTONS]{};
    bool mousePressed[MOUSE_BUTTONS]{};
    bool controllerSubsystem = false;
    SDL_GameController *controller = nullptr;
    SDL_JoystickID controllerId = -1;
};
