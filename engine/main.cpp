// `engine [OPTIONS] SCRIPT`: runs one script on a 320 by 200 canvas, shown
// in a window scaled by a whole factor. The script's init() runs once after
// each successful load, update() once per frame and unload() before a
// reload and at the end. Saving the script or a file it imports reloads it,
// as F5 does; F9 toggles full screen, F12 saves a screenshot, Escape or
// closing the window quits. An error pauses the game and shows in the
// window until a reload succeeds.
#include "CVorla.h"
#include "core/CState.h"
#include "engine/AssetFile.h"
#include "engine/CErrorOverlay.h"
#include "engine/CFileWatch.h"
#include "engine/CInput.h"
#include "engine/CRender.h"
#include "engine/CSoundPlayer.h"
#include "engine/HostOptions.h"
#include "engine/ScriptInterface.h"
#include "engine/VerboseLog.h"

#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr int CANVAS_WIDTH = 320;
constexpr int CANVAS_HEIGHT = 200;

typedef std::function<void()> tScriptCall;

// What the frame loop keeps between frames. While `error` is set, init and
// update are not called; the last kept frame shows under the error text,
// and the host's keys still work.
struct tHost {
    tHostOptions options;
    int snapshot = -1;
    tScriptCall *init = nullptr;
    tScriptCall *update = nullptr;
    tScriptCall *unload = nullptr;
    bool error = false;
    std::string errorText;
    CFileWatch watch;
    // What the keys and the window asked for during the frame's events.
    bool quit = false;
    bool reload = false;
    bool fullscreen = false;
    bool screenshot = false;
};

// The file of the first "[file:line] message" entry of an error text, or "".
std::string fileOfError(const std::string &text) {
    size_t close = text.find("] ");
    if (text.empty() || text[0] != '[' || close == std::string::npos) {
        return "";
    }
    std::string location = text.substr(1, close - 1);
    size_t colon = location.rfind(':');
    if (colon != std::string::npos && location.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
        location.erase(colon);
    }
    return location;
}

// Pauses the game on the error, which shows in the window; `print` says
// whether it still has to go to standard error.
void pauseOnError(tHost &host, const std::string &text, bool print) {
    std::string message = !text.empty() ? text : "[host] Script failed\n";
    if (message.back() != '\n') {
        message += '\n';
    }
    if (print) {
        std::fputs(message.c_str(), stderr);
    }
    host.error = true;
    host.errorText = message;
}

// What to watch after an evaluation: the files the program was read from
// and the script itself. A failed one keeps the files of the last good one
// watched (an import that now fails is among them) and adds the file the
// error is in (a newly imported file).
void watchSources(tHost &host, bool evaluated) {
    if (!host.options.watch) {
        return;
    }
    if (evaluated) {
        host.watch.clear();
    }
    for (const std::string &file : CVorla::getInstance()->sourceFiles()) {
        host.watch.add(file);
    }
    std::error_code failure;
    std::string errorFile = fileOfError(host.errorText);
    if (!evaluated && std::filesystem::is_regular_file(errorFile, failure)) {
        host.watch.add(std::filesystem::canonical(errorFile, failure).string());
    }
    std::string script = std::filesystem::weakly_canonical(host.options.script, failure).string();
    host.watch.add(failure ? host.options.script : script);
}

void evaluateScript(tHost &host) {
    bool evaluated = CVorla::getInstance()->eval_file(host.options.script, true);
    if (!evaluated) {
        pauseOnError(host, CVorla::getErrorMsg(), true);
    }
    watchSources(host, evaluated);
}

// A script run-time error or an interruption stalls the game instead of
// ending the program.
void callGuarded(tHost &host, tScriptCall *call) {
    try {
        (*call)();
    } catch (const std::runtime_error &) {
        pauseOnError(host, CVorla::getErrorMsg(), true);
    }
}

// A function of the script the host calls, or null after the binding has
// logged why not (its message added to `refusals`).
tScriptCall *bindCall(const char *name, std::string *refusals) {
    tScriptCall *call = bindScriptFunction<void()>(name);
    if (call == nullptr) {
        *refusals += CVorla::getErrorMsg();
    }
    return call;
}

// init runs only when all three functions exist.
void bindAndInit(tHost &host) {
    std::string refusals;
    host.init = bindCall("init", &refusals);
    host.update = bindCall("update", &refusals);
    host.unload = bindCall("unload", &refusals);
    if (host.init == nullptr || host.update == nullptr || host.unload == nullptr) {
        pauseOnError(host, refusals, false);
        return;
    }
    callGuarded(host, host.init);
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
    host.errorText.clear();
    CState::setState(host.snapshot);
    startScript(host);
    std::printf("State restored\n");
}

// The first screenshot-NNN.png the working folder does not hold yet.
std::string nextScreenshotName() {
    for (int number = 1;; number++) {
        char name[32];
        std::snprintf(name, sizeof name, "screenshot-%03d.png", number);
        std::error_code failure;
        if (!std::filesystem::exists(name, failure)) {
            return name;
        }
    }
}

void saveScreenshot() {
    std::string name = nextScreenshotName();
    if (CRender::getInstance()->saveCanvas(name.c_str())) {
        std::printf("Screenshot saved: %s\n", name.c_str());
    } else {
        std::fprintf(stderr, "Cannot save the screenshot \"%s\": %s\n", name.c_str(), SDL_GetError());
    }
}

// One window event for the host: its own keys and the window's close
// request. Every event then goes to the script's input as well.
void handleHostEvent(tHost &host, const SDL_Event &event) {
    if (event.type == SDL_QUIT) {
        host.quit = true;
    }
    if (event.type != SDL_KEYDOWN || event.key.repeat != 0) {
        return;
    }
    switch (event.key.keysym.sym) {
    case SDLK_ESCAPE: host.quit = true; break;
    case SDLK_F5: host.reload = true; break;
    case SDLK_F9: host.fullscreen = true; break;
    case SDLK_F12: host.screenshot = true; break;
    default: break;
    }
}

void pollEvents(tHost &host) {
    CInput *input = CInput::getInstance();
    input->beginFrame();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        handleHostEvent(host, event);
        input->handleEvent(event);
    }
}

// What the events asked for, before the next frame is drawn: a screenshot
// shows the frame the player saw when pressing the key.
void handleRequests(tHost &host) {
    if (host.fullscreen) {
        CRender::getInstance()->toggleFullscreen();
    }
    if (host.screenshot) {
        saveScreenshot();
    }
    if (host.reload || (host.options.watch && host.watch.changed(SDL_GetTicks()))) {
        reload(host);
    }
    host.fullscreen = host.screenshot = host.reload = false;
}

void drawError(const tHost &host, const CErrorOverlay &overlay) {
    const char *hint = host.options.watch ? "Error: save the script or press F5 to reload" : "Error: press F5 to reload";
    overlay.draw(CErrorOverlay::layout(host.errorText, hint, CErrorOverlay::columnsFor(CANVAS_WIDTH),
                                       CErrorOverlay::linesFor(CANVAS_HEIGHT)),
                 CANVAS_WIDTH, CANVAS_HEIGHT);
}

void runFrames(tHost &host, const CErrorOverlay &overlay) {
    CRender *render = CRender::getInstance();
    for (;;) {
        pollEvents(host);
        if (host.quit) {
            return;
        }
        handleRequests(host);
        if (!host.error) {
            render->beginFrame();
            callGuarded(host, host.update);
            if (!host.error) {
                render->keepFrame();
            }
        }
        render->showCanvas();
        if (host.error) {
            drawError(host, overlay);
        }
        render->present();
    }
}

// The engine first: the script's images and sounds it destroys release their
// textures and voices while the renderer and the player still exist.
void destroySingletons() {
    CVorla::destroy();
    CInput::destroy();
    CRender::destroy();
    CSoundPlayer::destroy();
}

} // namespace

int main(int argc, char *argv[]) {
    // Messages reach a log or a pipe as they happen.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("Vorla Game Engine %02i.%02i.%02i\n", 1, 1, 0);
    tHost host;
    switch (parseHostOptions(argc, argv, &host.options)) {
    case OPTIONS_USAGE: printUsage(stdout); return 0;
    case OPTIONS_REFUSED: return 1;
    case OPTIONS_RUN: break;
    }
    setVerboseLog(host.options.verbose);
    CLog::setUseAnsiEscape(true);
    // SDL would turn Ctrl+C and kill into a close request, which a script
    // stuck without a budget never lets the host read: keep their usual
    // effect of ending the program at once.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");

    CSoundPlayer::getInstance();
    CRender::getInstance();
    CInput::getInstance();
    CVorla::getInstance()->setTimeLimit(host.options.budgetMs);
    // Scripts reach the files of their own folder only; assets are also
    // looked up there.
    const std::string scriptFolder = std::filesystem::path(host.options.script).parent_path().string();
    registerFileLibrary(scriptFolder.c_str());

    int exitStatus = 0;
    if (!registerScriptInterface(&exitStatus)) {
        destroySingletons();
        return exitStatus;
    }

    host.snapshot = CState::saveState();
    setScriptFolder(scriptFolder);
    evaluateScript(host);
    CRender::getInstance()->createWindow(CANVAS_WIDTH, CANVAS_HEIGHT, host.options.scale);
    CSoundPlayer::getInstance()->open(AUDIO_S16LSB, 22050, 4096, 2);
    if (!host.error) {
        bindAndInit(host);
    }

    {
        CErrorOverlay overlay(CRender::getInstance()->getRenderer());
        runFrames(host, overlay);
    }

    // Guarded here too: a failing unload must not abort the program.
    if (host.unload != nullptr) {
        callGuarded(host, host.unload);
    }
    releaseCalls(host);
    destroySingletons();
    return 0;
}
