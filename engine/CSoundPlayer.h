// The sound player: a process-wide table of 20 voices mixed into SDL's audio
// output by a callback on SDL's audio thread. Each voice plays one sound
// once or in a loop, at its own volume.
#pragma once

#include <SDL.h>

class CSound;
struct tStackElement;

class CSoundPlayer {
public:
    static constexpr int MAX_VOICES = 20;

    // The player; creating it empties the voice table.
    static CSoundPlayer *getInstance();
    // Pauses and closes audio and releases the player.
    static void destroy();

    // Opens the audio device in this format, which becomes the one sounds
    // are converted to (SDL converts for a device that differs). Without a
    // device the program runs silent.
    void open(Uint16 format, int frequency, Uint16 samples, Uint8 channels);
    // The format sounds are mixed in: the one open asked for, or signed
    // 16-bit stereo at 22050 Hz before it.
    static const SDL_AudioSpec &mixFormat();

    // Script members. play and playLoop start the sound on the first free
    // voice and return its number, or MAX_VOICES when every voice is busy.
    // Volumes run from 0.0 to 1.0 (beyond is taken as the nearer end).
    int play(CSound *sound);
    int play(CSound *sound, float volume);
    // The script's form: the volume an int or a float.
    int play(CSound *sound, tStackElement *volume);
    // Plays until stopped (or until the sound is destroyed).
    int playLoop(CSound *sound);
    // A voice number that is not busy is left alone.
    void stop(int voice);
    void stopAll();
    void setVolume(int voice, float volume);
    void setVolume(int voice, tStackElement *volume);

    // Frees every voice that plays the given samples.
    static void stopSound(const Uint8 *buffer, Uint32 length);

    // SDL's audio callback: fills the stream with the mix of all busy voices.
    static void mix(void *userdata, Uint8 *stream, int length);

    // Bytes still to play on a voice before its end or its loop's end (0
    // when it is free).
    static Uint32 getRemaining(int voice);

private:
    CSoundPlayer();
    int start(CSound *sound, float volume, bool loop);

    struct tVoice {
        const Uint8 *samples; // null while the voice is free
        Uint32 length;
        Uint32 position;
        int volume; // 0 to SDL_MIX_MAXVOLUME
        bool loop;
    };
    static const tVoice FREE_VOICE;

    // The table is read by the audio thread, so every access from the main
    // thread holds the audio device lock.
    static tVoice voices[MAX_VOICES];
    static CSoundPlayer *instance;
    static SDL_AudioSpec spec;

    bool opened = false;
};
