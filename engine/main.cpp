// `engine <script file>`: runs one script in a 320 by 200 window. The script's
// init() runs once after each successful load, update() once per frame and
// unload() before a reload and at the end. F5 reloads, F9 toggles full
// screen, Escape quits.
#include "CVorla.h"
#include "core/CState.h"
#include "engine/CInput.h"
#include "engine/CRender.h"
#include "engine/CSoundPlayer.h"
#include "engine/ScriptInterface.h"

#include <SDL.h>

#include <cstdio>
#include <functional>
#include <stdexcept>

namespace {

constexpr int WINDOW_WIDTH = 320;
constexpr int WINDOW_HEIGHT = 200;

typedef std::function<void()> tScriptCall;

// What the frame loop keeps between frames. While `error` is set, init and
// update are not called; frames are still drawn and keys still read.
struct tHost {
    const char *scriptPath;
    int snapshot;
    tScriptCall *init;
    tScriptCall *update;
    tScriptCall *unload;
    bool error;
};

void printUsage() {
    std::printf("Pass script file to parse.\n");
    std::printf("\n");
    std::printf("Example:\n");
    std::printf("\n");
    std::printf("engine file.vrl");
    std::printf("\n");
    std::printf("\n");
}

void evaluateScript(tHost &host) {
    if (!CVorla::getInstance()->eval_file(host.scriptPath, true)) {
        std::fprintf(stderr, "%s", CVorla::getErrorMsg());
        host.error = true;
    }
}

// A script run-time error stalls the program instead of ending it.
void callGuarded(tHost &host, tScriptCall *call) {
    try {
        (*call)();
    } catch (const std::runtime_error &) {
        std::fprintf(stderr, "%s\n", CVorla::getErrorMsg());
        host.error = true;
    }
}

// init runs only when all three functions exist.
void bindAndInit(tHost &host) {
    host.init = bindScriptFunction<void()>("init");
    host.update = bindScriptFunction<void()>("update");
    if (host.init == nullptr || host.update == nullptr) {
        host.error = true;
    }
    host.unload = bindScriptFunction<void()>("unload");
    if (host.unload == nullptr) {
        host.error = true;
    }
    if (!host.error) {
        callGuarded(host, host.init);
    }
}

void releaseCalls(tHost &host) {
    delete host.init;
    delete host.update;
    delete host.unload;
    host.init = nullptr;
    host.update = nullptr;
    host.unload = nullptr;
}

void startScript(tHost &host) {
    evaluateScript(host);
    if (!host.error) {
        bindAndInit(host);
    }
}

// Back to the registry as it was right after the host registered its
// interface, so nothing of the previous run survives.
void reload(tHost &host) {
    if (host.unload != nullptr) {
        callGuarded(host, host.unload);
    }
    releaseCalls(host);
    host.error = false;
    CState::setState(host.snapshot);
    startScript(host);
    std::printf("State restored\n");
}

void runFrames(tHost &host) {
    CRender *render = CRender::getInstance();
    CInput *input = CInput::getInstance();
    do {
        render->clear(0, 0, 0);
        input->update();
        if (input->isPressed(CInput::SLOT_F9)) {
            render->toggleFullscreen();
        }
        if (input->isPressed(CInput::SLOT_F5)) {
            reload(host);
        }
        if (!host.error && host.update != nullptr) {
            callGuarded(host, host.update);
        }
        render->present();
    } while (!input->isPressed(CInput::SLOT_ESCAPE));
}

void destroySingletons() {
    CInput::destroy();
    CRender::destroy();
    CSoundPlayer::destroy();
    CVorla::destroy();
}

} // namespace

int main(int argc, char *argv[]) {
    // Messages reach a log or a pipe as they happen.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("Vorla Game Engine %02i.%02i.%02i\n", 1, 1, 0);
    if (argc < 2) {
        printUsage();
        return 0;
    }
    CLog::setUseAnsiEscape(true);
    // The window's close request is ignored (only Escape quits), and SDL would
    // turn Ctrl+C and kill into that same request: keep their usual effect.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");

    CSoundPlayer::getInstance();
    CRender::getInstance();
    CInput::getInstance();
    CVorla::getInstance();

    int exitStatus = 0;
    if (!registerScriptInterface(&exitStatus)) {
        destroySingletons();
        return exitStatus;
    }

    tHost host = {argv[1], CState::saveState(), nullptr, nullptr, nullptr, false};
    evaluateScript(host);
    CRender::getInstance()->createWindow(WINDOW_WIDTH, WINDOW_HEIGHT);
    CSoundPlayer::getInstance()->open(AUDIO_S16LSB, 22050, 4096, 2);
    if (!host.error) {
        bindAndInit(host);
    }

    runFrames(host);

    // Guarded here too: a failing unload must not abort the program.
    if (host.unload != nullptr) {
        callGuarded(host, host.unload);
    }
    releaseCalls(host);
    destroySingletons();
    return 0;
}
