// The music path through real SDL audio drivers: the disk driver captures exactly what the player
// sends to the device; a driver that does not exist is the engine failure; the dummy driver pulls.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio.h"
#include "platform/message_box.h"
#include "runtime/command.h"
#include "runtime/demo_clock.h"
#include "runtime/opcodes.h"
#include "sound/music.h"
#include "support/program.h"
#include "support/sound_fixture.h"

namespace {

// A canonical 44.1 kHz 16-bit stereo WAV of `frames` frames; no frame is silent.
std::string MakeWav(std::uint32_t frames) {
    std::vector<std::uint8_t> data;
    auto put = [&data](std::uint32_t v) {
        data.push_back(static_cast<std::uint8_t>(v & 0xFF));
        data.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    for (std::uint32_t f = 0; f < frames; ++f) {
        put(1 + (f * 37) % 30000);              // left
        put(0x8000 | ((f * 11) % 0x7FFF + 1));  // right, negative
    }
    return WavFile(16, 2, data);
}

class AudioOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::RecordMessageBoxes();
        platform::ClearRecordedMessageBoxes();
        g_musicBuffer = static_cast<std::uint8_t*>(std::calloc(kMusicBufferBytes, 1));
        ASSERT_NE(g_musicBuffer, nullptr);
        record_.fill(0);
        g_project = record_.data();
        g_pc = 0;
        g_frameTime = std::numeric_limits<double>::infinity();  // as the precalculation frame leaves it
    }

    void TearDown() override {
        ShutdownAudio();  // the device goes before the buffer it reads
        std::free(g_musicBuffer);
        g_musicBuffer = nullptr;
        g_project = nullptr;
    }

    void SetName(const char* name) {
        std::strcpy(reinterpret_cast<char*>(record_.data() + kStringOffset), name);
    }

    std::array<std::uint8_t, kRecordSize> record_{};
};

TEST_F(AudioOutputTest, DiskDriverCapturesTheMusicFromItsFirstSample) {
    const std::filesystem::path capture = TempDir() / "capture.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
    const std::string wav = MakeWav(44100);
    WriteTempFile("music.wav", wav);
    std::filesystem::current_path(TempDir());

    InitXAudio2();
    ASSERT_TRUE(BoxTexts().empty());
    SetName("music.wav");
    OpLoadMusicFile();
    StartMusic();
    ASSERT_NE(g_musicVoice, nullptr);

    // The driver writes at the pace of real time; wait for a good part of a second of output.
    constexpr std::size_t kCompared = 96 * 1024;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string out;
    for (;;) {
        out = ReadFile(capture);
        const std::size_t first = out.find_first_not_of('\0');
        if (first != std::string::npos && out.size() >= first + kCompared) break;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "only " << out.size() << " bytes captured";
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ShutdownAudio();
    out = ReadFile(capture);

    // Whatever the device sent before the voice started is silence, in whole frames; then the music's
    // frames follow from frame 0, byte for byte.
    const std::size_t first = out.find_first_not_of('\0');
    EXPECT_EQ(first % 4, 0u);
    const std::string played = out.substr(first, kCompared);
    EXPECT_TRUE(played == wav.substr(44, kCompared)) << "the captured output differs from the file's frames";
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(AudioOutputTest, MissingDriverIsTheEngineFailureShownOnce) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    InitXAudio2();
    StartMusic();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"XA create fail"});
    EXPECT_EQ(g_xaudio2, nullptr);
    EXPECT_EQ(g_musicVoice, nullptr);
}

TEST_F(AudioOutputTest, DummyDriverPullsTheVoiceOnlyOnceStarted) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    InitXAudio2();
    ASSERT_TRUE(BoxTexts().empty());
    StartMusic();
    ASSERT_NE(g_musicVoice, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (g_musicVoice->Snapshot().position == 0) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the device never pulled the voice";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(g_musicVoice->Snapshot().playing);
}

}  // namespace
