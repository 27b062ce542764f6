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
#include "engine/Timing.h"

#include <typeinfo>

namespace {

CRender *getRender() { return CRender::getInstance(); }

CSoundPlayer *getSoundPlayer() { return CSoundPlayer::getInstance(); }

bool registerKeyFlag(const char *name, bool *flag) { return register_C_VariableInt(name, flag, typeid(bool *).name()); }

struct tRegistration {
    bool (*registerEntry)();
    int exitStatus;
};

const tRegistration SCRIPT_INTERFACE[] = {
    {[] { return registerNativeFunction(currentTime, "currentTime"); }, -1},
    {[] { return registerNativeFunction(blink_500ms, "blink_500ms"); }, -1},
    {[] { return registerNativeFunction(randomNumber, "rand"); }, -1},

    {[] { return registerNativeClass<CImage>("CImage"); }, 0},
    {[] { return registerNativeMemberFunction(&CImage::createFromVector, "CImage"); }, 0},
    {[] { return registerNativeMemberFunction(&CImage::load, "load"); }, 0},

    {[] { return registerNativeClass<CSprite>("CSprite"); }, 0},
    {[] {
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
         return registerNativeMemberFunction(
             static_cast<void (CRender::*)(int, int, CImage *, int)>(&CRender::drawImage), "drawImage");
     },
     0},
    {[] { return registerNativeMemberFunction(&CRender::drawText, "drawText"); }, 0},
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
    {[] { return registerNativeMemberFunction(&CSoundPlayer::play, "play"); }, 0},

    {[] { return registerKeyFlag("TR_UP", CInput::getInstance()->heldFlag(CInput::SLOT_UP)); }, -1},
    {[] { return registerKeyFlag("TR_DOWN", CInput::getInstance()->heldFlag(CInput::SLOT_DOWN)); }, -1},
    {[] { return registerKeyFlag("TR_LEFT", CInput::getInstance()->heldFlag(CInput::SLOT_LEFT)); }, -1},
    {[] { return registerKeyFlag("TR_RIGHT", CInput::getInstance()->heldFlag(CInput::SLOT_RIGHT)); }, -1},
    {[] { return registerKeyFlag("T_SPACE", CInput::getInstance()->pressedFlag(CInput::SLOT_SPACE)); }, -1},
};

} // namespace

bool registerScriptInterface(int *exitStatus) {
    for (const tRegistration &entry : SCRIPT_INTERFACE) {
        if (!entry.registerEntry()) {
            *exitStatus = entry.exitStatus;
            return false;
        }
    }
    return true;
}
