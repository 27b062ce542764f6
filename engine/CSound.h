// One WAV file held in memory, played through CSoundPlayer. The samples are
// mixed as they are stored, so sounds should use the player's format
// (signed 16-bit little-endian, 2 channels, 22050 Hz).
#pragma once

#include <SDL.h>

#include <string>

class CSound {
public:
    CSound() = default;
    CSound(const CSound &) = delete;
    CSound &operator=(const CSound &) = delete;
    // Stops the sound's voices first, so the audio thread never reads freed samples.
    ~CSound();

    // Loads the WAV file, replacing a sound loaded earlier. True on success.
    bool load(std::string *file);

    const Uint8 *getBuffer() const { return buffer; }
    Uint32 getLength() const { return length; }

private:
    void release();

    Uint32 length = 0;
    Uint8 *buffer = nullptr;
};
