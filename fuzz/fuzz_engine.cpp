// libFuzzer target: each input is a game script run as the game host runs
// one, against the host's own script interface (engine/ScriptInterface.cpp)
// on SDL's dummy video and audio drivers: evaluated, then init, a few frames
// of update with the arrow keys and space held in some of them, and unload;
// an error stalls the script as in the host. The engine then goes back to
// the snapshot taken after the registrations, as an F5 reload does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

#include "CVorla.h"
#include "core/CState.h"
#include "core/vm/CVirtualMachine.h"
#include "engine/CInput.h"
#include "engine/CRender.h"
#include "engine/CSoundPlayer.h"
#include "engine/ScriptInterface.h"
#include "engine/Timing.h"
#include "fuzz/fuzz_host.h"

namespace {

constexpr int FRAMES = 4;
constexpr int SLOTS_HELD[] = {CInput::SLOT_UP, CInput::SLOT_DOWN, CInput::SLOT_LEFT, CInput::SLOT_RIGHT};

int startSnapshot = -1;

// The engine first, as the host does: its images and sounds release their
// textures and voices while the renderer and the player still exist.
void destroyHost() {
    CVorla::destroy();
    CInput::destroy();
    CRender::destroy();
    CSoundPlayer::destroy();
}

// Odd frames hold every arrow key and press space, even ones release them.
void setKeys(int frame) {
    CInput *input = CInput::getInstance();
    for (int slot : SLOTS_HELD) *input->heldFlag(slot) = frame % 2 == 1;
    *input->pressedFlag(CInput::SLOT_SPACE) = frame % 2 == 1;
}

// A run-time error of the script: the host prints it and stalls.
bool callScript(std::function<void()> *call) {
    try {
        (*call)();
        return true;
    } catch (const std::runtime_error &) {
        return false;
    }
}

void runScript() {
    std::function<void()> *init = bindScriptFunction<void()>("init");
    std::function<void()> *update = bindScriptFunction<void()>("update");
    std::function<void()> *unload = bindScriptFunction<void()>("unload");
    if (init != nullptr && update != nullptr && unload != nullptr && callScript(init)) {
        CRender *render = CRender::getInstance();
        for (int frame = 0; frame < FRAMES; frame++) {
            render->clear(0, 0, 0);
            setKeys(frame);
            // Frame times two seconds apart, so that animations advance.
            setFrameTime(frame * 2000);
            if (!callScript(update)) break;
        }
        callScript(unload);
    }
    delete init;
    delete update;
    delete unload;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    CSoundPlayer::getInstance();
    CRender::getInstance();
    CInput::getInstance();
    CVorla::getInstance()->getVirtualMachine()->setStepLimit(fuzzhost::STEP_LIMIT);
    CVorla::getInstance()->setMaxStringLength(fuzzhost::MAX_STRING_LENGTH);
    int exitStatus = 0;
    if (!registerScriptInterface(&exitStatus)) abort();
    startSnapshot = CState::saveState();
    // The host opens them after the first evaluation; here every input
    // meets them open, top-level statements too.
    CRender::getInstance()->createWindow(320, 200);
    CSoundPlayer::getInstance()->open(AUDIO_S16LSB, 22050, 4096, 2);
    atexit(destroyHost);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string script(reinterpret_cast<const char *>(data), size);
    if (CVorla::getInstance()->eval(script, true, nullptr)) runScript();
    CState::setState(startSnapshot);
    return 0;
}
