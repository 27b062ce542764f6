// Loading and releasing WAV sample data.
#include "engine/CSound.h"

#include "engine/CSoundPlayer.h"

#include <cstdio>

CSound::~CSound() { release(); }

void CSound::release() {
    if (buffer == nullptr) {
        return;
    }
    CSoundPlayer::stopSound(buffer, length);
    SDL_FreeWAV(buffer);
    buffer = nullptr;
    length = 0;
}

bool CSound::load(std::string *file) {
    release();
    SDL_AudioSpec spec;
    if (SDL_LoadWAV_RW(SDL_RWFromFile(file->c_str(), "rb"), 1, &spec, &buffer, &length) == nullptr) {
        std::fprintf(stderr, "%s\n", SDL_GetError());
        buffer = nullptr;
        length = 0;
        return false;
    }
    return true;
}
