// Turns SDL keyboard, mouse and controller events into the input state of
// CInput.
#include "engine/CInput.h"

#include <cstring>

CInput *CInput::instance = nullptr;

namespace {

struct tKeySlot {
    SDL_Keycode key;
    int slot;
};

// Keys whose slot is not their own symbol value. Backspace shares the space
// bar's slot, so it fires the same script flag.
const tKeySlot KEY_SLOT_TABLE[] = {
    {SDLK_BACKSPACE, CInput::SLOT_SPACE}, {SDLK_ESCAPE, CInput::SLOT_ESCAPE}, {SDLK_UP, CInput::SLOT_UP},
    {SDLK_DOWN, CInput::SLOT_DOWN},       {SDLK_RIGHT, CInput::SLOT_RIGHT},   {SDLK_LEFT, CInput::SLOT_LEFT},
    {SDLK_F5, CInput::SLOT_F5},           {SDLK_F9, CInput::SLOT_F9},
};

// The named keys besides the letters and digits, which are their own
// one-character names. A name may stand for two keys (either one counts).
struct tNamedKey {
    const char *name;
    SDL_Keycode keys[2];
};

constexpr int LETTERS = 26;
constexpr int DIGITS = 10;

const tNamedKey NAMED_KEY_TABLE[] = {
    {"left", {SDLK_LEFT, SDLK_UNKNOWN}},
    {"right", {SDLK_RIGHT, SDLK_UNKNOWN}},
    {"up", {SDLK_UP, SDLK_UNKNOWN}},
    {"down", {SDLK_DOWN, SDLK_UNKNOWN}},
    {"space", {SDLK_SPACE, SDLK_UNKNOWN}},
    {"enter", {SDLK_RETURN, SDLK_KP_ENTER}},
    {"shift", {SDLK_LSHIFT, SDLK_RSHIFT}},
    {"ctrl", {SDLK_LCTRL, SDLK_RCTRL}},
    {"alt", {SDLK_LALT, SDLK_RALT}},
    {"tab", {SDLK_TAB, SDLK_UNKNOWN}},
    {"backspace", {SDLK_BACKSPACE, SDLK_UNKNOWN}},
};

constexpr int NAMED_KEY_ROWS = sizeof(NAMED_KEY_TABLE) / sizeof(NAMED_KEY_TABLE[0]);

struct tPadButton {
    const char *name;
    SDL_GameControllerButton button;
};

const tPadButton PAD_BUTTON_TABLE[] = {
    {"a", SDL_CONTROLLER_BUTTON_A},
    {"b", SDL_CONTROLLER_BUTTON_B},
    {"x", SDL_CONTROLLER_BUTTON_X},
    {"y", SDL_CONTROLLER_BUTTON_Y},
    {"start", SDL_CONTROLLER_BUTTON_START},
    {"back", SDL_CONTROLLER_BUTTON_BACK},
    {"left", SDL_CONTROLLER_BUTTON_DPAD_LEFT},
    {"right", SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
    {"up", SDL_CONTROLLER_BUTTON_DPAD_UP},
    {"down", SDL_CONTROLLER_BUTTON_DPAD_DOWN},
};

// The named key of a key symbol and which of its keys it is (bit 0 or 1):
// false for a key without a name.
bool namedKeyOfSymbol(SDL_Keycode key, int *index, unsigned char *bit) {
    if (key >= SDLK_a && key <= SDLK_z) {
        *index = key - SDLK_a;
        *bit = 1;
        return true;
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        *index = LETTERS + (key - SDLK_0);
        *bit = 1;
        return true;
    }
    for (int row = 0; row < NAMED_KEY_ROWS; row++) {
        for (int k = 0; k < 2; k++) {
            if (NAMED_KEY_TABLE[row].keys[k] == key && key != SDLK_UNKNOWN) {
                *index = LETTERS + DIGITS + row;
                *bit = static_cast<unsigned char>(1 << k);
                return true;
            }
        }
    }
    return false;
}

} // namespace

static_assert(CInput::NAMED_KEYS == LETTERS + DIGITS + NAMED_KEY_ROWS, "one named key slot per name");

CInput::CInput() {
    // Without the subsystem (no joystick support) the game runs without a pad.
    controllerSubsystem = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (controllerSubsystem) {
        openFirstController();
    }
}

CInput *CInput::getInstance() {
    if (instance == nullptr) {
        instance = new CInput();
    }
    return instance;
}

void CInput::destroy() {
    if (instance == nullptr) {
        return;
    }
    instance->closeController();
    if (instance->controllerSubsystem) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    delete instance;
    instance = nullptr;
}

int CInput::slotOfKey(SDL_Keycode key) {
    for (const tKeySlot &entry : KEY_SLOT_TABLE) {
        if (entry.key == key) {
            return entry.slot;
        }
    }
    if (key >= 0 && key < KEY_SLOTS) {
        return key;
    }
    return -1;
}

int CInput::namedKey(const char *name) {
    if (name[0] != '\0' && name[1] == '\0') {
        if (name[0] >= 'a' && name[0] <= 'z') {
            return name[0] - 'a';
        }
        if (name[0] >= '0' && name[0] <= '9') {
            return LETTERS + (name[0] - '0');
        }
    }
    for (int row = 0; row < NAMED_KEY_ROWS; row++) {
        if (std::strcmp(NAMED_KEY_TABLE[row].name, name) == 0) {
            return LETTERS + DIGITS + row;
        }
    }
    return -1;
}

SDL_GameControllerButton CInput::padButton(const char *name) {
    for (const tPadButton &entry : PAD_BUTTON_TABLE) {
        if (std::strcmp(entry.name, name) == 0) {
            return entry.button;
        }
    }
    return SDL_CONTROLLER_BUTTON_INVALID;
}

void CInput::update() {
    beginFrame();
    while (SDL_PollEvent(&event)) {
        handleEvent(event);
    }
}

void CInput::beginFrame() {
    for (bool &flag : pressed) {
        flag = false;
    }
    for (bool &flag : namedPressed) {
        flag = false;
    }
    for (bool &flag : mousePressed) {
        flag = false;
    }
}

// Events of no interest are dropped (the host itself handles the window's
// close request).
void CInput::handleEvent(const SDL_Event &e) {
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: handleKey(e.key); break;
    // With the renderer's logical size set, SDL gives these in canvas pixels.
    case SDL_MOUSEMOTION:
        mouseX = e.motion.x;
        mouseY = e.motion.y;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: handleMouseButton(e.button); break;
    case SDL_CONTROLLERDEVICEADDED:
        if (controller == nullptr) {
            openFirstController();
        }
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (e.cdevice.which == controllerId) {
            closeController();
            openFirstController();
        }
        break;
    default: break;
    }
}

// Auto-repeat changes nothing: a held key is already held.
void CInput::handleKey(const SDL_KeyboardEvent &key) {
    if (key.repeat != 0) {
        return;
    }
    bool down = key.type == SDL_KEYDOWN;
    int slot = slotOfKey(key.keysym.sym);
    if (slot >= 0) {
        held[slot] = down;
        pressed[slot] = pressed[slot] || down;
    }
    int index = 0;
    unsigned char bit = 0;
    if (namedKeyOfSymbol(key.keysym.sym, &index, &bit)) {
        namedHeld[index] = down ? (namedHeld[index] | bit) : (namedHeld[index] & ~bit);
        namedPressed[index] = namedPressed[index] || down;
    }
}

void CInput::handleMouseButton(const SDL_MouseButtonEvent &button) {
    mouseX = button.x;
    mouseY = button.y;
    if (button.button < 1 || button.button > MOUSE_BUTTONS) {
        return;
    }
    bool down = button.type == SDL_MOUSEBUTTONDOWN;
    mouseHeld[button.button - 1] = down;
    mousePressed[button.button - 1] = mousePressed[button.button - 1] || down;
}

void CInput::openFirstController() {
    for (int device = 0; device < SDL_NumJoysticks() && controller == nullptr; device++) {
        if (SDL_IsGameController(device)) {
            controller = SDL_GameControllerOpen(device);
        }
    }
    if (controller != nullptr) {
        controllerId = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    }
}

void CInput::closeController() {
    if (controller != nullptr) {
        SDL_GameControllerClose(controller);
    }
    controller = nullptr;
    controllerId = -1;
}

bool CInput::isPadDown(SDL_GameControllerButton button) const {
    return controller != nullptr && SDL_GameControllerGetButton(controller, button) != 0;
}

float CInput::getPadAxis(int axis) const {
    if (controller == nullptr) {
        return 0.0f;
    }
    // SDL's range is -32768 to 32767: both ends reach exactly -1.0 and 1.0.
    float value = SDL_GameControllerGetAxis(controller, static_cast<SDL_GameControllerAxis>(axis)) / 32767.0f;
    return value < -1.0f ? -1.0f : value;
}
