// Turns SDL keyboard events into the pressed and held flags of CInput.
#include "engine/CInput.h"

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

} // namespace

CInput *CInput::getInstance() {
    if (instance == nullptr) {
        instance = new CInput();
    }
    return instance;
}

void CInput::destroy() {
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

void CInput::update() {
    for (bool &flag : pressed) {
        flag = false;
    }
    while (SDL_PollEvent(&event)) {
        handleEvent(event);
    }
}

// Everything but first key-downs and key-ups is dropped, the window's close
// request included: only Escape ends the program.
void CInput::handleEvent(const SDL_Event &e) {
    if ((e.type != SDL_KEYDOWN && e.type != SDL_KEYUP) || e.key.repeat != 0) {
        return;
    }
    int slot = slotOfKey(e.key.keysym.sym);
    if (slot < 0) {
        return;
    }
    held[slot] = false;
    if (e.type == SDL_KEYDOWN) {
        pressed[slot] = true;
        held[slot] = true;
    }
}
