// The sound player's voice table and mixing callback, driven on fake stream
// buffers with SDL's dummy audio driver (paused, so only the test mixes).
#include "engine/CSound.h"
#include "engine/CSoundPlayer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int STREAM_BYTES = 4096;

// A 16-bit stereo WAV whose every sample is `value`. CTest runs each test in its own process, in
// parallel, so the file name carries the process id: two tests must never share a half-written file.
std::string writeConstantWav(const std::string &name, int frames, int16_t value) {
    std::string path = ::testing::TempDir() + std::to_string(getpid()) + "_" + name;
    std::vector<unsigned char> bytes;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++) bytes.push_back((v >> (8 * i)) & 0xFF);
    };
    auto put16 = [&](uint16_t v) {
        bytes.push_back(v & 0xFF);
        bytes.push_back(v >> 8);
    };
    uint32_t dataBytes = frames * 4;
    bytes.insert(bytes.end(), {'R', 'I', 'F', 'F'});
    put32(36 + dataBytes);
    bytes.insert(bytes.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(16);
    put16(1);
    put16(2);
    put32(22050);
    put32(22050 * 4);
    put16(4);
    put16(16);
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    put32(dataBytes);
    for (int i = 0; i < frames * 2; i++) put16(static_cast<uint16_t>(value));
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        player = CSoundPlayer::getInstance();
        player->open(AUDIO_S16LSB, 22050, 4096, 2);
        ASSERT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PLAYING) << "no audio device";
        SDL_PauseAudio(1);
    }
    void TearDown() override {
        CSoundPlayer::destroy();
        SDL_Quit();
    }

    // A loaded sound of `frames` stereo frames of constant `value`.
    static CSound *makeSound(int frames, int16_t value) {
        std::string path = writeConstantWav("sound" + std::to_string(frames) + "_" + std::to_string(value) + ".wav",
                                            frames, value);
        CSound *sound = new CSound();
        EXPECT_TRUE(sound->load(&path));
        std::remove(path.c_str());
        return sound;
    }

    static std::vector<int16_t> mixOnce() {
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
    EXPECT_EQ(CSoundPlayer::getRemaining(0), sound->getLength() - STREAM_BYTES);
    EXPECT_EQ(CSoundPlayer::getRemaining(1), sound->getLength() - STREAM_BYTES);
    delete sound;
}

TEST_F(SoundTest, AllVoicesBusyMakesPlayReturnTwentyAndChangeNothing) {
    CSound *sound = makeSound(4000, 100);
    for (int i = 0; i < CSoundPlayer::MAX_VOICES; i++) {
        ASSERT_EQ(player->play(sound), i);
    }
    mixOnce();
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
    delete a;
    EXPECT_EQ(CSoundPlayer::getRemaining(0), 0u);
    EXPECT_EQ(CSoundPlayer::getRemaining(1), 0u);
    EXPECT_GT(CSoundPlayer::getRemaining(2), 0u);
    std::vector<int16_t> stream = mixOnce();
    EXPECT_EQ(stream.front(), 7);
    EXPECT_EQ(player->play(b), 0);
    delete b;
}

TEST_F(SoundTest, LoadingAMissingFileFailsAndLeavesNothingToPlay) {
    CSound sound;
    std::string path = ::testing::TempDir() + "missing.wav";
    EXPECT_FALSE(sound.load(&path));
    EXPECT_EQ(sound.getLength(), 0u);
    EXPECT_EQ(sound.getBuffer(), nullptr);
}

} // namespace
