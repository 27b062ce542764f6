// The sound player: a process-wide table of 20 voices mixed into SDL's audio
// output by a callback on SDL's audio thread.
#pragma once

#include <SDL.h>

class CSound;

class CSoundPlayer {
public:
    static constexpr int MAX_VOICES = 20;

    // The player; creating it empties the voice table.
    static CSoundPlayer *getInstance();
    // Pauses and closes audio and releases the player.
    static void destroy();

    // Opens the audio device; without a device the program runs silent.
    void open(Uint16 format, int frequency, Uint16 samples, Uint8 channels);

    // Starts the sound on the first free voice and returns its index, or
    // MAX_VOICES when every voice is busy.
    int play(CSound *sound);

    // Frees every voice that plays from the given samples.
    static void stopSound(const Uint8 *buffer, Uint32 length);

    // SDL's audio callback: fills the stream with the mix of all busy voices.
    static void mix(void *userdata, Uint8 *stream, int length);

    // Bytes still to play on a voice (0 when it is free).
    static Uint32 getRemaining(int voice);

private:
    CSoundPlayer();

    struct tVoice {
        const Uint8 *position;
        Uint32 count;
    };

    // The table is read by the audio thread, so every access from the main
    // thread holds the audio device lock.
    static tVoice voices[MAX_VOICES];
    static CSoundPlayer *instance;

    SDL_AudioSpec spec{};
    bool opened = false;
};
