// Process-wide timing state: frame time, frame delta and blinker.
#include "engine/Timing.h"

#include <cstdlib>

namespace {

// Keeps the clock values that a frame loop sets through setFrameTime and markFrame and that
// sprites and scripts read back.
int frameTime = 0;
Uint32 nextBlinkToggle = 0;
bool blinkValue = false;
Uint64 lastFrameMark = 0;
float frameDelta = 0.0f;

} // namespace

int currentTime() { return static_cast<int>(SDL_GetTicks()); }

bool blink_500ms() { return blinkAt(SDL_GetTicks()); }

bool blinkAt(Uint32 ticks) {
    // After a toggle at 1000 the value holds through 1500 and flips at the first call from 1501
    // on.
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

void markFrame(Uint64 counter) {
    // The first mark has nothing to measure from, so the delta stays 0.
    if (lastFrameMark != 0) {
        frameDelta = static_cast<float>(static_cast<double>(counter - lastFrameMark) /
                                        static_cast<double>(SDL_GetPerformanceFrequency()));
    }
    lastFrameMark = counter;
}

float deltaTime() { return frameDelta; }
