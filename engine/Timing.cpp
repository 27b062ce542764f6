// Process-wide timing state: frame time and blinker.
#include "engine/Timing.h"

#include <cstdlib>

namespace {

int frameTime = 0;
Uint32 nextBlinkToggle = 0;
bool blinkValue = false;

} // namespace

int currentTime() { return static_cast<int>(SDL_GetTicks()); }

bool blink_500ms() { return blinkAt(SDL_GetTicks()); }

bool blinkAt(Uint32 ticks) {
    if (nextBlinkToggle >= ticks) {
        return blinkValue;
    }
    nextBlinkToggle = ticks + 500;
    blinkValue = !blinkValue;
    return blinkValue;
}

int randomNumber() { return std::rand(); }

int getFrameTime() { return frameTime; }

void setFrameTime(int milliseconds) { frameTime = milliseconds; }
