// The host's script interface, one binding call per entry, in the order
// scripts and snapshots rely on. A refused global function or key flag ends
// the program with -1, any other refusal with 0.
#include "engine/ScriptInterface.h"

#include "CVorla.h"
#include "engine/CFont.h"
#include "engine/CImage.h"
#include "engine/CInput.h"
#include "engine/CRender.h"
#include "engine/CSound.h"
#include "engine/CSoundPlayer.h"
#include "engine/CSprite.h"
#include "engine/ScriptCall.h"
#include "engine/Timing.h"

#include <string>
#include <typeinfo>

namespace {

// Gives scripts their classes, functions and key variables by running a table of binding calls
// from top to bottom. The small functions ahead of the table are what scripts call: they fetch the
// process-wide render, sound and input objects at the time of the call, and they check names and
// numbers before passing them on. A bad argument fails only the script's call, through
// failScriptCall, and the function still returns a filler value. A refused registration, in
// contrast, ends the walk and hands back an exit status.
CRender *getRender() { return CRender::getInstance(); }

CSoundPlayer *getSoundPlayer() { return CSoundPlayer::getInstance(); }

// A mistyped key, button or axis fails the script's call instead of reading
// as a silent false.
int namedKeyOrFail(const char *name) {
    int key = CInput::namedKey(name);
    // A negative key means the name is unknown. It is still returned after the failure is set, so
    // callers have to test the sign before using it.
    if (key < 0) {
        failScriptCall(std::string("Unknown key \"") + name +
                       "\" (keys: a to z, 0 to 9, left, right, up, down, space, enter, shift, ctrl, alt, tab, backspace)");
    }
    return key;
}

bool keyDown(const char *name) {
    int key = namedKeyOrFail(name);
    // The test on the left ends the expression for an unknown name, so isKeyDown is not asked
    // about a negative key. The false that results is only a filler, as the call is already marked
    // to fail.
    return key >= 0 && CInput::getInstance()->isKeyDown(key);
}

bool keyPressed(const char *name) {
    int key = namedKeyOrFail(name);
    return key >= 0 && CInput::getInstance()->isKeyPressed(key);
}

int mouseX() { return CInput::getInstance()->getMouseX(); }

int mouseY() { return CInput::getInstance()->getMouseY(); }

bool isMouseButton(int button) {
    // Buttons count from 1, so MOUSE_BUTTONS itself is a valid number, unlike the axis count in
    // padAxis.
    if (button < 1 || button > CInput::MOUSE_BUTTONS) {
        failScriptCall("Unknown mouse button " + std::to_string(button) + " (buttons: 1 to " +
                       std::to_string(CInput::MOUSE_BUTTONS) + ")");
        return false;
    }
    return true;
}

// The check has to stay on the left of the &&, which keeps a number out of range from reaching
// isMouseDown.
bool mouseDown(int button) { return isMouseButton(button) && CInput::getInstance()->isMouseDown(button); }

bool mousePressed(int button) { return isMouseButton(button) && CInput::getInstance()->isMousePressed(button); }

bool padDown(const char *name) {
    SDL_GameControllerButton button = CInput::padButton(name);
    // SDL's value for no button has to be caught here, before isPadDown receives it.
    if (button == SDL_CONTROLLER_BUTTON_INVALID) {
        failScriptCall(std::string("Unknown controller button \"") + name +
                       "\" (buttons: a, b, x, y, start, back, left, right, up, down)");
        return false;
    }
    return CInput::getInstance()->isPadDown(button);
}

float padAxis(int axis) {
    // Axes count from 0, so PAD_AXES itself is refused and the last valid axis is PAD_AXES - 1,
    // the number the message shows.
    if (axis < 0 || axis >= CInput::PAD_AXES) {
        failScriptCall("Unknown controller axis " + std::to_string(axis) + " (axes: 0 to " +
                       std::to_string(CInput::PAD_AXES - 1) + ")");
        return 0.0f;
    }
    return CInput::getInstance()->getPadAxis(axis);
}

// Hands over the flag's address, not its present value, with the type name that typeid gives for a
// bool pointer.
bool registerKeyFlag(const char *name, bool *flag) { return register_C_VariableInt(name, flag, typeid(bool *).name()); }

// One step of the registration. The lambdas in the table capture nothing, so they convert to plain
// function pointers, and building the table registers nothing: the work waits until
// registerScriptInterface calls them.
struct tRegistration {
    bool (*registerEntry)();
    int exitStatus;
};

// Each class comes before its members and before the functions that take it: CSprite, for example,
// before checkCollision and drawSprite. The exit status is set entry by entry: the first three
// functions and the five key flags carry -1 and the rest 0, later functions such as keyDown
// included.
const tRegistration SCRIPT_INTERFACE[] = {
    {[] { return registerNativeFunction(currentTime, "currentTime"); }, -1},
    {[] { return registerNativeFunction(blink_500ms, "blink_500ms"); }, -1},
    {[] { return registerNativeFunction(randomNumber, "rand"); }, -1},

    {[] { return registerNativeClass<CImage>("CImage"); }, 0},
    {[] { return registerNativeMemberFunction(&CImage::createFromVector, "CImage"); }, 0},
    {[] { return registerNativeMemberFunction(&CImage::createFromPart, "CImage"); }, 0},
    {[] { return registerNativeMemberFunction(&CImage::load, "load"); }, 0},

    {[] { return registerNativeClass<CSprite>("CSprite"); }, 0},
    {[] {
         // The cast picks one of the two C++ overloads, as the bare name would be ambiguous. Both
         // are registered under the same script name and differ in their number of parameters.
         return registerNativeFunction(static_cast<bool (*)(int, int, CSprite *, CSprite *)>(checkCollision),
                                       "checkCollision");
     },
     0},
    {[] { return registerNativeFunction(static_cast<bool (*)(CSprite *, CSprite *)>(checkCollision), "checkCollision"); },
     0},
    {[] { return registerNativeMemberVariable(&CSprite::x, "x"); }, 0},
    {[] { return registerNativeMemberVariable(&CSprite::y, "y"); }, 0},
    {[] { return registerNativeMemberVariable(&CSprite::dx, "dx"); }, 0},
    {[] { return registerNativeMemberVariable(&CSprite::dy, "dy"); }, 0},
    {[] { return registerNativeMemberVariable(&CSprite::width, "width"); }, 0},
    {[] { return registerNativeMemberVariable(&CSprite::height, "height"); }, 0},
    {[] { return registerNativeMemberFunction(&CSprite::setTimeFrame, "setTimeFrame"); }, 0},
    {[] { return registerNativeMemberFunction(&CSprite::update, "update"); }, 0},
    {[] { return registerNativeMemberFunction(&CSprite::addFrame, "addFrame"); }, 0},

    {[] { return registerNativeClass<CFont>("CFont"); }, 0},
    {[] { return registerNativeMemberFunction(&CFont::load, "load"); }, 0},

    {[] { return registerNativeClass<CSound>("CSound"); }, 0},
    {[] { return registerNativeMemberFunction(&CSound::load, "load"); }, 0},

    {[] { return register_C_SingletonClassInt<CRender>("CRender"); }, 0},
    {[] { return registerNativeFunction(getRender, "getRender"); }, 0},
    {[] {
         return registerNativeMemberFunction(static_cast<void (CRender::*)(int, int, CImage *)>(&CRender::drawImage),
                                             "drawImage");
     },
     0},
    {[] {
         // The form with one more int than the entry before it, under the same script name.
         return registerNativeMemberFunction(
             static_cast<void (CRender::*)(int, int, CImage *, int)>(&CRender::drawImage), "drawImage");
     },
     0},
    {[] {
         // The script name differs from the C++ one: drawText in a script runs drawValue, which
         // takes the stack element itself and not a string.
         return registerNativeMemberFunction(
             static_cast<void (CRender::*)(int, int, CFont *, tStackElement *)>(&CRender::drawValue), "drawText");
     },
     0},
    {[] {
         return registerNativeMemberFunction(
             static_cast<void (CRender::*)(int, int, CFont *, tStackElement *, int)>(&CRender::drawValue), "drawText");
     },
     0},
    {[] { return registerNativeMemberFunction(static_cast<void (CRender::*)(int)>(&CRender::clear), "clear"); }, 0},
    {[] { return registerNativeMemberFunction(&CRender::fillRect, "fillRect"); }, 0},
    {[] { return registerNativeMemberFunction(&CRender::drawRect, "drawRect"); }, 0},
    {[] { return registerNativeMemberFunction(&CRender::drawLine, "drawLine"); }, 0},
    {[] {
         return registerNativeMemberFunction(static_cast<void (CRender::*)(int, int, CSprite *)>(&CRender::drawSprite),
                                             "drawSprite");
     },
     0},
    {[] {
         return registerNativeMemberFunction(static_cast<void (CRender::*)(CSprite *)>(&CRender::drawSprite),
                                             "drawSprite");
     },
     0},
    {[] { return registerNativeMemberFunction(&CRender::getWidth, "getWidth"); }, 0},
    {[] { return registerNativeMemberFunction(&CRender::getHeight, "getHeight"); }, 0},

    {[] { return register_C_SingletonClassInt<CSoundPlayer>("CSoundPlayer"); }, 0},
    {[] { return registerNativeFunction(getSoundPlayer, "getSoundPlayer"); }, 0},
    {[] {
         return registerNativeMemberFunction(static_cast<int (CSoundPlayer::*)(CSound *)>(&CSoundPlayer::play), "play");
     },
     0},
    {[] {
         // Registers the overload that takes a stack element, so that a script may give the volume
         // as an int or a float; scriptNumber converts it. The overload with a plain float stays
         // for C++ callers and has no entry.
         return registerNativeMemberFunction(
             static_cast<int (CSoundPlayer::*)(CSound *, tStackElement *)>(&CSoundPlayer::play), "play");
     },
     0},
    {[] { return registerNativeMemberFunction(&CSoundPlayer::playLoop, "playLoop"); }, 0},
    {[] { return registerNativeMemberFunction(&CSoundPlayer::stop, "stop"); }, 0},
    {[] { return registerNativeMemberFunction(&CSoundPlayer::stopAll, "stopAll"); }, 0},
    {[] {
         // As with play, the stack element form is the one registered. A value that is not a
         // number fails the call and leaves the voice's volume as it was.
         return registerNativeMemberFunction(
             static_cast<void (CSoundPlayer::*)(int, tStackElement *)>(&CSoundPlayer::setVolume), "setVolume");
     },
     0},

    {[] { return registerKeyFlag("TR_UP", CInput::getInstance()->heldFlag(CInput::SLOT_UP)); }, -1},
    {[] { return registerKeyFlag("TR_DOWN", CInput::getInstance()->heldFlag(CInput::SLOT_DOWN)); }, -1},
    {[] { return registerKeyFlag("TR_LEFT", CInput::getInstance()->heldFlag(CInput::SLOT_LEFT)); }, -1},
    {[] { return registerKeyFlag("TR_RIGHT", CInput::getInstance()->heldFlag(CInput::SLOT_RIGHT)); }, -1},
    {[] { return registerKeyFlag("T_SPACE", CInput::getInstance()->pressedFlag(CInput::SLOT_SPACE)); }, -1},

    {[] { return registerNativeFunction(keyDown, "keyDown"); }, 0},
    {[] { return registerNativeFunction(keyPressed, "keyPressed"); }, 0},
    {[] { return registerNativeFunction(mouseX, "mouseX"); }, 0},
    {[] { return registerNativeFunction(mouseY, "mouseY"); }, 0},
    {[] { return registerNativeFunction(mouseDown, "mouseDown"); }, 0},
    {[] { return registerNativeFunction(mousePressed, "mousePressed"); }, 0},
    {[] { return registerNativeFunction(padDown, "padDown"); }, 0},
    {[] { return registerNativeFunction(padAxis, "padAxis"); }, 0},
    {[] { return registerNativeFunction(deltaTime, "deltaTime"); }, 0},
};

} // namespace

// Writes *exitStatus only on a refusal, so a caller may read it only after false.
bool registerScriptInterface(int *exitStatus) {
    for (const tRegistration &entry : SCRIPT_INTERFACE) {
        // Stops at the first refusal without undoing anything: the entries before it stay
        // registered and those after it are not tried.
        if (!entry.registerEntry()) {
            *exitStatus = entry.exitStatus;
            return false;
        }
    }
    return true;
}
