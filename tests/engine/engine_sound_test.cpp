// The sound player's voice table and mixing callback, driven on fake stream
// buffers with SDL's dummy audio driver (paused, so only the test mixes).
#include "engine/CSound.h"
#include "engine/CSoundPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Plays sounds through the voice table and calls the mixing callback by hand, then checks the
// mixed samples and the bytes each voice has left. The device is paused during the tests, so
// voices advance only when mixOnce is called, by up to 4096 bytes or 1024 stereo frames each time.
// writeWav makes files of one constant sample, so a mix is known in advance: two voices of 1000
// add up to 2000. Each test opens the player in SetUp and destroys it in TearDown, which is why
// voice numbers start at 0 again.
constexpr int STREAM_BYTES = 4096;

// How a WAV file stores its samples.
struct tWavFormat {
    int rate;
    int channels;
    int formatTag; // 1 integer PCM, 3 IEEE float
    int bits;
};

// Equal to the format SetUp opens the player with, so makeSound's samples need no conversion and a
// frame is 4 bytes.
const tWavFormat DEVICE_FORMAT = {22050, 2, 1, 16};

// A WAV of `frames` frames whose every sample is the `bits`-wide value
// `sample`. CTest runs each test in its own process, in parallel, so the
// file name carries the process id: two tests must never share a
// half-written file.
std::string writeWav(const std::string &name, const tWavFormat &format, int frames, uint32_t sample) {
    std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
    std::vector<unsigned char> bytes;
    auto put = [&](uint32_t v, int size) {
        // Lowest byte first, as WAV demands, whatever the byte order of the machine.
        for (int i = 0; i < size; i++) bytes.push_back((v >> (8 * i)) & 0xFF);
    };
    int sampleBytes = format.bits / 8;
    uint32_t dataBytes = frames * format.channels * sampleBytes;
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: a 44-byte header less 8 is 36, plus the
    // samples.
    put(36 + dataBytes, 4);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4);
    put(format.formatTag, 2);
    put(format.channels, 2);
    put(format.rate, 4);
    // Bytes per second, followed by bytes per frame: 88200 and 4 for the device format.
    put(format.rate * format.channels * sampleBytes, 4);
    put(format.channels * sampleBytes, 2);
    put(format.bits, 2);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    put(dataBytes, 4);
    for (int i = 0; i < frames * format.channels; i++) put(sample, sampleBytes);
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

uint32_t floatBits(float value) {
    uint32_t bits = 0;
    // Copies the bit pattern, where a cast would convert the value: 0.25f gives 0x3E800000, not 0.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before the player opens the device, since SDL picks its driver then.
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        player = CSoundPlayer::getInstance();
        player->open(AUDIO_S16LSB, 22050, 4096, 2);
        ASSERT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PLAYING) << "no audio device";
        // Otherwise SDL's audio thread would also call the mixer and use up bytes the tests count.
        SDL_PauseAudio(1);
    }
    void TearDown() override {
        CSoundPlayer::destroy();
        SDL_Quit();
    }

    // A loaded sound of `frames` stereo frames of constant `value`.
    static CSound *makeSound(int frames, int16_t value) {
        std::string path = writeWav("sound" + std::to_string(frames) + "_" + std::to_string(value) + ".wav",
                                    DEVICE_FORMAT, frames, static_cast<uint16_t>(value));
        CSound *sound = new CSound();
        EXPECT_TRUE(sound->load(path.c_str()));
        // The samples are in memory once load returns, so the file can go. The caller owns the
        // returned sound and deletes it.
        std::remove(path.c_str());
        return sound;
    }

    static std::vector<int16_t> mixOnce() {
        // The filler is neither silence nor a level used here, so samples the mixer left unwritten
        // would show up.
        std::vector<int16_t> stream(STREAM_BYTES / 2, 0x5555);
        CSoundPlayer::mix(nullptr, reinterpret_cast<Uint8 *>(stream.data()), STREAM_BYTES);
        return stream;
    }

    CSoundPlayer *player = nullptr;
};

TEST_F(SoundTest, SameSoundTwiceUsesTwoVoicesAndMixesBoth) {
    CSound *sound = makeSound(4000, 1000);
    EXPECT_EQ(player->play(sound), 0);
    EXPECT_EQ(player->play(sound), 1);
    std::vector<int16_t> stream = mixOnce();
    EXPECT_EQ(stream.front(), 2000);
    EXPECT_EQ(stream.back(), 2000);
    // 4000 frames are 16000 bytes, so one callback leaves 11904. Each voice keeps its own position
    // in the shared sound.
    EXPECT_EQ(CSoundPlayer::getRemaining(0), sound->getLength() - STREAM_BYTES);
    EXPECT_EQ(CSoundPlayer::getRemaining(1), sound->getLength() - STREAM_BYTES);
    delete sound;
}

TEST_F(SoundTest, AllVoicesBusyMakesPlayReturnTwentyAndChangeNothing) {
    CSound *sound = makeSound(4000, 100);
    for (int i = 0; i < CSoundPlayer::MAX_VOICES; i++) {
        ASSERT_EQ(player->play(sound), i);
    }
    // Moves the voices on from the start, so that a refused play which restarted one of them would
    // be noticed below.
    mixOnce();
    // The number just past the last voice means that none was free.
    EXPECT_EQ(player->play(sound), CSoundPlayer::MAX_VOICES);
    for (int i = 0; i < CSoundPlayer::MAX_VOICES; i++) {
        EXPECT_EQ(CSoundPlayer::getRemaining(i), sound->getLength() - STREAM_BYTES) << i;
    }
    delete sound;
}

TEST_F(SoundTest, SoundShorterThanOneBufferFreesItsVoiceWithinOneCallback) {
    CSound *sound = makeSound(25, 300); // 100 bytes
    EXPECT_EQ(player->play(sound), 0);
    std::vector<int16_t> stream = mixOnce();
    EXPECT_EQ(CSoundPlayer::getRemaining(0), 0u);
    // 25 stereo frames are 50 samples, so index 49 is the last of the sound and 50 the first of
    // the silence after it.
    EXPECT_EQ(stream[49], 300);
    EXPECT_EQ(stream[50], 0);
    EXPECT_EQ(player->play(sound), 0);
    delete sound;
}

TEST_F(SoundTest, DestroyingAPlayingSoundFreesOnlyItsVoices) {
    CSound *a = makeSound(4000, 1000);
    CSound *b = makeSound(4000, 7);
    player->play(a);
    player->play(a);
    player->play(b);
    mixOnce();
    // The sound goes while two voices still play it. They must be freed, or the next mix would
    // read a deleted buffer.
    delete a;
    EXPECT_EQ(CSoundPlayer::getRemaining(0), 0u);
    EXPECT_EQ(CSoundPlayer::getRemaining(1), 0u);
    EXPECT_GT(CSoundPlayer::getRemaining(2), 0u);
    std::vector<int16_t> stream = mixOnce();
    EXPECT_EQ(stream.front(), 7);
    // The lowest free voice is taken, while voice 2 is still playing this same sound.
    EXPECT_EQ(player->play(b), 0);
    delete b;
}

TEST_F(SoundTest, LoadingAMissingFileFailsAndLeavesNothingToPlay) {
    CSound sound;
    std::string path = ::testing::TempDir() + "missing.wav";
    EXPECT_FALSE(sound.load(path.c_str()));
    EXPECT_EQ(sound.getLength(), 0u);
    EXPECT_EQ(sound.getBuffer(), nullptr);
}

// Converted to 16-bit stereo at 22050 Hz: the level and the length (in
// device frames) a constant sound of each stored format arrives with.
TEST_F(SoundTest, EveryWavFormatIsConvertedToTheMixingFormat) {
    // Levels are scaled to 16 bits: unsigned 8-bit 192 is 64 above its midpoint 128, and 64 * 256
    // = 16384; the float 0.25 * 32768 = 8192. Lengths follow the rates: 9600 frames at 48000 Hz
    // become 9600 * 22050 / 48000 = 4410.
    struct {
        const char *name;
        tWavFormat format;
        int frames;
        uint32_t sample;
        int level;
        int deviceFrames;
    } cases[] = {
        {"u8_mono_11025.wav", {11025, 1, 1, 8}, 2000, 192, 16384, 4000},
        {"s16_stereo_44100.wav", {44100, 2, 1, 16}, 8000, 4660, 4660, 4000},
        {"s16_mono_48000.wav", {48000, 1, 1, 16}, 9600, static_cast<uint16_t>(-3000), -3000, 4410},
        {"f32_stereo_22050.wav", {22050, 2, 3, 32}, 3000, floatBits(0.25f), 8192, 3000},
        {"s32_mono_8000.wav", {8000, 1, 1, 32}, 800, 0x20000000u, 8192, 2205},
    };
    for (const auto &c : cases) {
        std::string path = writeWav(c.name, c.format, c.frames, c.sample);
        CSound sound;
        ASSERT_TRUE(sound.load(path.c_str())) << c.name;
        std::remove(path.c_str());
        int frames = static_cast<int>(sound.getLength() / 4);
        // Resampling may gain or lose a few frames, so about one percent plus 2 is allowed.
        EXPECT_NEAR(frames, c.deviceFrames, c.deviceFrames / 100 + 2) << c.name;
        // Two samples make a frame, so the index `frames` used below is halfway through the
        // buffer.
        const int16_t *samples = reinterpret_cast<const int16_t *>(sound.getBuffer());
        // The middle, away from the resampler's edges, which ripples by a few parts in a thousand.
        EXPECT_NEAR(samples[frames], c.level, std::abs(c.level) / 100) << c.name;
        // The next sample belongs to the other channel, so a mono file must have filled both.
        EXPECT_NEAR(samples[frames + 1], c.level, std::abs(c.level) / 100) << c.name;
    }
}

TEST_F(SoundTest, OggVorbisLoadsAsEightSecondsOfMusic) {
    CSound sound;
    ASSERT_TRUE(sound.load(ASSETS_DIR "/music.ogg"));
    // Bytes become frames at 4 each, then seconds at 22050 frames each.
    EXPECT_NEAR(sound.getLength() / 4.0 / 22050.0, 8.0, 0.01);
}

TEST_F(SoundTest, AFailedLoadKeepsTheSoundLoadedBefore) {
    CSound *sound = makeSound(1000, 100);
    Uint32 length = sound->getLength();
    std::string path = writeWav("cut.wav", DEVICE_FORMAT, 1000, 1);
    // The header still promises 4000 bytes of samples, but only 500 - 44 = 456 are left.
    ASSERT_EQ(truncate(path.c_str(), 500), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(sound->load(path.c_str()));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("Cannot load \"" + path + "\": ", 0), 0u) << err;
    std::remove(path.c_str());
    // The old length must survive, so a load may replace the sound only once the new one is
    // complete.
    EXPECT_EQ(sound->getLength(), length);
    delete sound;
}

TEST_F(SoundTest, VolumeScalesTheVoiceAndStaysWithinZeroAndOne) {
    CSound *sound = makeSound(4000, 1000);
    int voice = player->play(sound, 0.5f);
    EXPECT_EQ(mixOnce().front(), 500);
    // The level is the volume times 1000, and a volume above 1 counts as 1: 2.0 still gives 1000.
    struct {
        float volume;
        int16_t level;
    } cases[] = {{0.25f, 250}, {1.0f, 1000}, {2.0f, 1000}, {0.0f, 0}, {-1.0f, 0}, {NAN, 0}};
    for (const auto &c : cases) {
        player->setVolume(voice, c.volume);
        EXPECT_EQ(mixOnce().front(), c.level) << c.volume;
    }
    player->setVolume(CSoundPlayer::MAX_VOICES, 1.0f); // no such voice: nothing happens
    player->setVolume(-1, 1.0f);
    delete sound;
}

TEST_F(SoundTest, ALoopRepeatsUntilStoppedWithinEachBuffer) {
    CSound *sound = makeSound(25, 300); // 100 bytes, far shorter than a buffer
    // One buffer holds almost 41 rounds of this sound, so the voice has to wrap many times inside
    // a single callback.
    int voice = player->playLoop(sound);
    for (int i = 0; i < 3; i++) {
        std::vector<int16_t> stream = mixOnce();
        EXPECT_EQ(stream.front(), 300);
        // The last sample would be 0 if the loop resumed only at the next callback.
        EXPECT_EQ(stream.back(), 300);
    }
    EXPECT_GT(CSoundPlayer::getRemaining(voice), 0u);
    player->stop(voice);
    EXPECT_EQ(CSoundPlayer::getRemaining(voice), 0u);
    EXPECT_EQ(mixOnce().front(), 0);
    player->stop(voice); // already free
    player->stop(CSoundPlayer::MAX_VOICES);
    delete sound;
}

TEST_F(SoundTest, StopAllFreesEveryVoice) {
    CSound *sound = makeSound(4000, 10);
    player->play(sound);
    // A looping voice never runs out by itself, so it is the one that most needs stopAll.
    player->playLoop(sound);
    player->play(sound, 0.3f);
    player->stopAll();
    for (int i = 0; i < CSoundPlayer::MAX_VOICES; i++) {
        EXPECT_EQ(CSoundPlayer::getRemaining(i), 0u) << i;
    }
    EXPECT_EQ(mixOnce().front(), 0);
    // Voice 0 is handed out again, so stopping returned it to the table.
    EXPECT_EQ(player->play(sound), 0);
    delete sound;
}

} // namespace
