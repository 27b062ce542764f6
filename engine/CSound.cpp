// Decoding WAV (SDL) and Ogg Vorbis (libvorbisfile) files and converting
// their samples to the player's format (SDL's audio converter).
#include "engine/CSound.h"

#include "engine/AssetFile.h"
#include "engine/CSoundPlayer.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>

namespace {

// Decoded samples as the file holds them.
struct tDecoded {
    SDL_AudioFormat format;
    int channels;
    int rate;
    std::vector<Uint8> bytes;
};

// A WAV whose data ends before its header says is refused rather than played
// short ("strict"); the environment may still choose otherwise.
bool decodeWav(SDL_RWops *stream, tDecoded &decoded, std::string &reason) {
    SDL_SetHintWithPriority(SDL_HINT_WAVE_TRUNCATION, "strict", SDL_HINT_DEFAULT);
    SDL_AudioSpec spec{};
    Uint8 *buffer = nullptr;
    Uint32 length = 0;
    if (SDL_LoadWAV_RW(stream, 0, &spec, &buffer, &length) == nullptr) {
        reason = std::string("not a WAV or Ogg Vorbis file, or damaged (") + SDL_GetError() + ")";
        return false;
    }
    decoded = {spec.format, spec.channels, spec.freq, std::vector<Uint8>(buffer, buffer + length)};
    SDL_FreeWAV(buffer);
    return true;
}

size_t readStream(void *to, size_t size, size_t count, void *stream) {
    return SDL_RWread(static_cast<SDL_RWops *>(stream), to, size, count);
}

// vorbisfile's whence values are stdio's, which SDL's equal.
int seekStream(void *stream, ogg_int64_t offset, int whence) {
    return SDL_RWseek(static_cast<SDL_RWops *>(stream), offset, whence) < 0 ? -1 : 0;
}

long tellStream(void *stream) { return static_cast<long>(SDL_RWtell(static_cast<SDL_RWops *>(stream))); }

// vorbisfile steps over damaged pages and stops at a cut without a word, so
// libogg's page reader checks the container first: every byte in a page
// whose checksum holds, and the last page ending the stream.
bool checkOggPages(SDL_RWops *stream, std::string &reason) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    bool damaged = false;
    bool ended = false;
    size_t got = 0;
    do {
        char *buffer = ogg_sync_buffer(&sync, 4096);
        got = SDL_RWread(stream, buffer, 1, 4096);
        ogg_sync_wrote(&sync, static_cast<long>(got));
        ogg_page page;
        long step = 0;
        while ((step = ogg_sync_pageseek(&sync, &page)) != 0) {
            damaged = damaged || step < 0;
            ended = step > 0 && ogg_page_eos(&page) != 0;
        }
    } while (got > 0 && !damaged);
    bool leftover = sync.fill > sync.returned;
    ogg_sync_clear(&sync);
    SDL_RWseek(stream, 0, RW_SEEK_SET);
    if (damaged) {
        reason = "the Ogg data is damaged";
    } else if (leftover || !ended) {
        reason = "the Ogg file is cut short";
    }
    return !damaged && !leftover && ended;
}

// Signed 16-bit little-endian samples, interleaved.
bool decodeOgg(SDL_RWops *stream, tDecoded &decoded, std::string &reason) {
    if (!checkOggPages(stream, reason)) {
        return false;
    }
    const ov_callbacks callbacks = {readStream, seekStream, nullptr, tellStream};
    OggVorbis_File file;
    if (ov_open_callbacks(stream, &file, nullptr, 0, callbacks) != 0) {
        reason = "not an Ogg Vorbis file, or damaged";
        return false;
    }
    vorbis_info *info = ov_info(&file, -1);
    decoded = {AUDIO_S16LSB, info->channels, static_cast<int>(info->rate), {}};
    char block[16384];
    int section = 0;
    long got = 0;
    while ((got = ov_read(&file, block, sizeof block, 0, 2, 1, &section)) > 0) {
        decoded.bytes.insert(decoded.bytes.end(), block, block + got);
    }
    ov_clear(&file);
    if (got < 0) {
        reason = "the Vorbis data is damaged";
    }
    return got == 0;
}

// To the player's format through SDL's converter, which resamples and
// converts sample format and channels in one pass over the whole sound.
bool convert(const tDecoded &decoded, const SDL_AudioSpec &to, std::vector<Uint8> &out, std::string &reason) {
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, decoded.format, static_cast<Uint8>(decoded.channels), decoded.rate, to.format,
                          to.channels, to.freq) < 0) {
        reason = std::string("cannot convert its samples (") + SDL_GetError() + ")";
        return false;
    }
    // Whole frames only: a file may end inside one.
    size_t frame = SDL_AUDIO_BITSIZE(decoded.format) / 8 * static_cast<size_t>(decoded.channels);
    size_t length = decoded.bytes.size() / frame * frame;
    out.assign(length * static_cast<size_t>(cvt.len_mult), 0);
    std::copy(decoded.bytes.begin(), decoded.bytes.begin() + static_cast<std::ptrdiff_t>(length), out.begin());
    cvt.buf = out.data();
    cvt.len = static_cast<int>(length);
    if (cvt.needed && length > 0 && SDL_ConvertAudio(&cvt) < 0) {
        reason = std::string("cannot convert its samples (") + SDL_GetError() + ")";
        return false;
    }
    out.resize(cvt.needed ? static_cast<size_t>(cvt.len_cvt) : length);
    return true;
}

bool isOgg(SDL_RWops *stream) {
    char magic[4] = {};
    bool ogg = SDL_RWread(stream, magic, 1, sizeof magic) == sizeof magic && std::memcmp(magic, "OggS", 4) == 0;
    SDL_RWseek(stream, 0, RW_SEEK_SET);
    return ogg;
}

} // namespace

CSound::~CSound() { release(); }

void CSound::release() {
    if (samples.empty()) {
        return;
    }
    CSoundPlayer::stopSound(samples.data(), getLength());
    samples.clear();
    samples.shrink_to_fit();
}

bool CSound::load(const char *file) {
    SDL_RWops *stream = openAsset(file);
    if (stream == nullptr) {
        return false;
    }
    tDecoded decoded{};
    std::string reason;
    bool ok = isOgg(stream) ? decodeOgg(stream, decoded, reason) : decodeWav(stream, decoded, reason);
    SDL_RWclose(stream);
    std::vector<Uint8> converted;
    if (ok && decoded.channels <= 0) {
        reason = "it has no channels";
        ok = false;
    }
    ok = ok && convert(decoded, CSoundPlayer::mixFormat(), converted, reason);
    if (!ok) {
        reportLoadError(file, reason);
        return false;
    }
    release();
    samples = std::move(converted);
    return true;
}
