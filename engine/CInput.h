// Keyboard state shared by the host and scripts: per-key flags for the keys
// that went down during the current frame and for the keys held down.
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

    static CInput *getInstance();
    static void destroy();

    // Clears the pressed flags and applies every pending SDL event.
    void update();

    bool isPressed(int slot) const { return pressed[slot]; }
    bool isHeld(int slot) const { return held[slot]; }

    // Addresses handed to scripts as global `bool *` variables.
    bool *pressedFlag(int slot) { return &pressed[slot]; }
    bool *heldFlag(int slot) { return &held[slot]; }

    // The slot of an SDL key symbol, or -1 when the key has none.
    static int slotOfKey(SDL_Keycode key);

private:
    CInput() = default;
    void handleEvent(const SDL_Event &e);

    static CInput *instance;

    SDL_Event event{};
    bool pressed[KEY_SLOTS]{};
    bool held[KEY_SLOTS]{};
};
