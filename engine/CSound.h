// One sound held in memory, played through CSoundPlayer: a WAV file of any
// rate, sample format and channel count SDL reads, or an Ogg Vorbis file,
// converted when it loads to the format the player mixes.
#pragma once

#include <SDL.h>

#include <vector>

class CSound {
public:
    CSound() = default;
    CSound(const CSound &) = delete;
    CSound &operator=(const CSound &) = delete;
    // Stops the sound's voices first, so the audio thread never reads freed samples.
    ~CSound();

    // Loads the file, replacing a sound loaded earlier. False, with the
    // reason on standard error, when it is missing, truncated or damaged;
    // the sound is then as before.
    bool load(const char *file);

    const Uint8 *getBuffer() const { return samples.empty() ? nullptr : samples.data(); }
    Uint32 getLength() const { return static_cast<Uint32>(samples.size()); }

private:
    void release();

    // In the player's mixing format.
    std::vector<Uint8> samples;
};
