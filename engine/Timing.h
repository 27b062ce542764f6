// Time for scripts and sprites: the current tick count, the frame time sampled
// at each present, the time between frames, the 500 ms blinker and the C
// runtime's random numbers.
#pragma once

#include <SDL.h>

// Milliseconds since SDL was initialised, at the moment of the call.
int currentTime();

// A value that flips at most every 500 ms; the first call after start-up
// returns true.
bool blink_500ms();

// The blinker at a given tick count (what blink_500ms runs on SDL's ticks).
bool blinkAt(Uint32 ticks);

// The C runtime's next pseudo-random number.
int randomNumber();

// The time of the last presented frame, which drives sprite animation.
int getFrameTime();
void setFrameTime(int milliseconds);

// Marks a presented frame at a performance-counter reading: deltaTime()
// becomes the seconds since the previous mark (0 before the second mark).
void markFrame(Uint64 counter);
float deltaTime();
