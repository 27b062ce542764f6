// Voice table, audio device and mixing callback of the sound player.
#include "engine/CSoundPlayer.h"

#include "engine/CSound.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

CSoundPlayer::tVoice CSoundPlayer::voices[CSoundPlayer::MAX_VOICES];
CSoundPlayer *CSoundPlayer::instance = nullptr;

CSoundPlayer::CSoundPlayer() {
    for (tVoice &voice : voices) {
        voice = {nullptr, 0};
    }
}

CSoundPlayer *CSoundPlayer::getInstance() {
    if (instance == nullptr) {
        instance = new CSoundPlayer();
    }
    return instance;
}

void CSoundPlayer::destroy() {
    if (instance != nullptr && instance->opened) {
        SDL_PauseAudio(1);
        SDL_CloseAudio();
    }
    delete instance;
    instance = nullptr;
}

void CSoundPlayer::open(Uint16 format, int frequency, Uint16 samples, Uint8 channels) {
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "Unable to init sound subsystem: %s\n", SDL_GetError());
        std::exit(1);
    }
    spec.format = format;
    spec.freq = frequency;
    spec.channels = channels;
    spec.samples = samples;
    spec.callback = mix;
    spec.userdata = nullptr;
    if (SDL_OpenAudio(&spec, nullptr) < 0) {
        std::fprintf(stderr, "Failed to open audio: %s", SDL_GetError());
        return;
    }
    opened = true;
    SDL_PauseAudio(0);
    std::printf("SoundPlayer initialized!\n");
}

int CSoundPlayer::play(CSound *sound) {
    int found = MAX_VOICES;
    SDL_LockAudio();
    for (int i = 0; i < MAX_VOICES; i++) {
        if (voices[i].count == 0) {
            voices[i] = {sound->getBuffer(), sound->getLength()};
            found = i;
            break;
        }
    }
    SDL_UnlockAudio();
    return found;
}

void CSoundPlayer::stopSound(const Uint8 *buffer, Uint32 length) {
    SDL_LockAudio();
    for (tVoice &voice : voices) {
        if (voice.count > 0 && voice.position >= buffer && voice.position < buffer + length) {
            voice = {nullptr, 0};
        }
    }
    SDL_UnlockAudio();
}

Uint32 CSoundPlayer::getRemaining(int voice) {
    SDL_LockAudio();
    Uint32 count = voices[voice].count;
    SDL_UnlockAudio();
    return count;
}

// SDL holds the device lock while it runs the callback.
void CSoundPlayer::mix(void *, Uint8 *stream, int length) {
    SDL_memset(stream, 0, length);
    for (tVoice &voice : voices) {
        if (voice.count == 0) {
            continue;
        }
        Uint32 n = std::min(voice.count, static_cast<Uint32>(length));
        SDL_MixAudio(stream, voice.position, n, SDL_MIX_MAXVOLUME);
        voice.count -= n;
        voice.position += n;
    }
}
