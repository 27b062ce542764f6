// Voice table, audio device and mixing callback of the sound player.
#include "engine/CSoundPlayer.h"

#include "engine/CSound.h"
#include "engine/VerboseLog.h"
#include "engine/ScriptCall.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Plays sounds from a fixed table of voices that the main thread edits and mix reads on SDL's
// audio thread. A start copies a sound's buffer pointer, length and converted volume into a free
// entry; from then on mix moves the position along and, at the end, frees the entry or rewinds it
// for a loop. The device lock guards this shared table. The samples stay owned by the sound, so
// its voices have to be freed through stopSound before the buffer goes.
CSoundPlayer::tVoice CSoundPlayer::voices[CSoundPlayer::MAX_VOICES];
CSoundPlayer *CSoundPlayer::instance = nullptr;
SDL_AudioSpec CSoundPlayer::spec = [] {
    SDL_AudioSpec initial{};
    initial.format = AUDIO_S16LSB;
    initial.freq = 22050;
    initial.channels = 2;
    return initial;
}();

const CSoundPlayer::tVoice CSoundPlayer::FREE_VOICE = {nullptr, 0, 0, 0, false};

namespace {

int mixVolume(float volume) {
    // Written so that NaN lands on silence.
    if (!(volume > 0.0f)) {
        return 0;
    }
    // Adding 0.5 before the cast rounds to the nearest step: with SDL's maximum of 128, a volume
    // of 0.3 gives 38.9 and so 38.
    return volume >= 1.0f ? SDL_MIX_MAXVOLUME : static_cast<int>(volume * SDL_MIX_MAXVOLUME + 0.5f);
}

} // namespace

CSoundPlayer::CSoundPlayer() {
    // No lock is needed here: only open starts the device, it needs an instance, and destroy
    // closes the device before deleting one.
    for (tVoice &voice : voices) {
        voice = FREE_VOICE;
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

const SDL_AudioSpec &CSoundPlayer::mixFormat() { return spec; }

void CSoundPlayer::open(Uint16 format, int frequency, Uint16 samples, Uint8 channels) {
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "Unable to init sound subsystem: %s\n", SDL_GetError());
        std::exit(1);
    }
    // The format is stored before the device opens and stays even when opening fails, so mixFormat
    // still tells loading sounds what to convert to.
    spec.format = format;
    spec.freq = frequency;
    spec.channels = channels;
    spec.samples = samples;
    spec.callback = mix;
    spec.userdata = nullptr;
    if (SDL_OpenAudio(&spec, nullptr) < 0) {
        std::fprintf(stderr, "Failed to open audio: %s\n", SDL_GetError());
        return;
    }
    opened = true;
    SDL_PauseAudio(0);
    logVerbose("SoundPlayer initialized!\n");
}

int CSoundPlayer::start(CSound *sound, float volume, bool loop) {
    if (sound == nullptr) {
        return MAX_VOICES;
    }
    int found = MAX_VOICES;
    SDL_LockAudio();
    for (int i = 0; i < MAX_VOICES; i++) {
        if (voices[i].samples == nullptr) {
            // An empty sound takes a voice that is free again at once.
            if (sound->getLength() > 0) {
                // A zero length must not get into the table: a looping voice with nothing to play
                // would keep mix in its inner loop for good.
                voices[i] = {sound->getBuffer(), sound->getLength(), 0, mixVolume(volume), loop};
            }
            found = i;
            break;
        }
    }
    SDL_UnlockAudio();
    return found;
}

int CSoundPlayer::play(CSound *sound) { return start(sound, 1.0f, false); }

int CSoundPlayer::play(CSound *sound, float volume) { return start(sound, volume, false); }

int CSoundPlayer::play(CSound *sound, tStackElement *volume) {
    float number = 0.0f;
    return scriptNumber(volume, "The volume", &number) ? play(sound, number) : MAX_VOICES;
}

int CSoundPlayer::playLoop(CSound *sound) { return start(sound, 1.0f, true); }

void CSoundPlayer::stop(int voice) {
    // This also catches MAX_VOICES, which play returns when it found no voice, so a script may
    // pass that result on unchecked.
    if (voice < 0 || voice >= MAX_VOICES) {
        return;
    }
    SDL_LockAudio();
    voices[voice] = FREE_VOICE;
    SDL_UnlockAudio();
}

void CSoundPlayer::stopAll() {
    SDL_LockAudio();
    for (tVoice &voice : voices) {
        voice = FREE_VOICE;
    }
    SDL_UnlockAudio();
}

void CSoundPlayer::setVolume(int voice, float volume) {
    if (voice < 0 || voice >= MAX_VOICES) {
        return;
    }
    SDL_LockAudio();
    voices[voice].volume = mixVolume(volume);
    SDL_UnlockAudio();
}

void CSoundPlayer::setVolume(int voice, tStackElement *volume) {
    float number = 0.0f;
    if (scriptNumber(volume, "The volume", &number)) {
        setVolume(voice, number);
    }
}

void CSoundPlayer::stopSound(const Uint8 *buffer, Uint32 length) {
    SDL_LockAudio();
    for (tVoice &voice : voices) {
        // start stores the address of the buffer's first byte, which lies in this range; a voice
        // playing another sound points outside it.
        if (voice.samples != nullptr && voice.samples >= buffer && voice.samples < buffer + length) {
            voice = FREE_VOICE;
        }
    }
    SDL_UnlockAudio();
}

Uint32 CSoundPlayer::getRemaining(int voice) {
    SDL_LockAudio();
    Uint32 count = voices[voice].samples != nullptr ? voices[voice].length - voices[voice].position : 0;
    SDL_UnlockAudio();
    return count;
}

// SDL holds the device lock while it runs the callback. A looping voice
// starts over within the same buffer, however short its sound.
void CSoundPlayer::mix(void *, Uint8 *stream, int length) {
    SDL_memset(stream, 0, length);
    for (tVoice &voice : voices) {
        Uint32 filled = 0;
        while (voice.samples != nullptr && filled < static_cast<Uint32>(length)) {
            // Takes the smaller of what the sound and the stream have left. A looping sound of
            // 1000 bytes fills a 4096-byte stream with four whole passes and 96 bytes more, and
            // the next call goes on from position 96.
            Uint32 n = std::min(voice.length - voice.position, static_cast<Uint32>(length) - filled);
            SDL_MixAudioFormat(stream + filled, voice.samples + voice.position, spec.format, n, voice.volume);
            filled += n;
            voice.position += n;
            if (voice.position < voice.length) {
                continue;
            }
            if (voice.loop) {
                voice.position = 0;
            } else {
                voice = FREE_VOICE;
            }
        }
    }
}
