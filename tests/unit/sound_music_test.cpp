// The music voice: engine start and its failures, the music header, the play-begin position, the
// stream fill with its loop, and the music-file command.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/message_box.h"
#include "runtime/command.h"
#include "runtime/demo_clock.h"
#include "runtime/opcodes.h"
#include "sound/music.h"
#include "support/engine_fixture.h"
#include "support/program.h"

namespace {

// A device that plays nothing: it records the calls made on it and hands out the stream on request,
// as SDL's audio thread would pull it (silence while paused).
class FakeAudioDriver final : public platform::AudioDriver {
public:
    // The failure switches let each test make engine start-up, device open or voice creation fail.
    bool failInit = false;
    bool failOpen = false;
    bool refuseVoice = false;
    // A device starts paused, and Open pauses it again, as an opened device waits to be started.
    bool paused = true;
    // Lock and Unlock move this count, so it returns to 0 when every lock is released.
    int lockDepth = 0;
    // The log of driver calls in order, which tests compare against exact sequences.
    std::vector<std::string> calls;

    bool Init() override {
        calls.push_back("init");
        return !failInit;
    }
    void Quit() override { calls.push_back("quit"); }
    // A failed open stores no callback, so IsOpen stays false and Pull returns silence.
    bool Open(FillProc fill, void* user) override {
        calls.push_back("open");
        if (failOpen) return false;
        fill_ = fill;
        user_ = user;
        paused = true;
        return true;
    }
    void Close() override {
        calls.push_back("close");
        // Clearing the callback is what IsOpen reports as closed.
        fill_ = nullptr;
    }
    void SetPaused(bool p) override {
        calls.push_back(p ? "pause" : "unpause");
        paused = p;
    }
    void Lock() override {
        calls.push_back("lock");
        ++lockDepth;
    }
    void Unlock() override {
        calls.push_back("unlock");
        --lockDepth;
    }
    bool AcceptsVoice() override { return !refuseVoice; }

    bool IsOpen() const { return fill_ != nullptr; }

    // Pulls `frames` frames of output.
    std::vector<std::uint8_t> Pull(std::size_t frames) {
        // The 0xEE fill exposes any bytes the fill callback leaves unwritten.
        std::vector<std::uint8_t> out(frames * 4, 0xEE);
        // A paused or closed device yields zeros without calling the callback.
        if (paused || !fill_) {
            std::fill(out.begin(), out.end(), 0);
        } else {
            // Each frame is 4 bytes, two 16-bit channels, so the callback gets frames x 4 bytes.
            fill_(user_, out.data(), static_cast<int>(out.size()));
        }
        return out;
    }

private:
    FillProc fill_ = nullptr;
    void* user_ = nullptr;
};

// A frame of the music buffer's PCM that tells where it came from: its index in both channels.
void MarkFrame(std::uint32_t frame) {
    // Widening to size_t before the multiply keeps 4 x frame from wrapping in 32 bits for frames
    // near the buffer's end. The same 4 bytes fill both channels, so each output frame reads back
    // as its source index.
    std::memcpy(g_musicBuffer + kMusicHeaderBytes + 4 * std::size_t{frame}, &frame, 4);
}

// Reads output frame i back as the index MarkFrame wrote.
std::uint32_t FrameAt(const std::vector<std::uint8_t>& out, std::size_t i) {
    std::uint32_t v;
    std::memcpy(&v, out.data() + 4 * i, 4);
    return v;
}

class MusicTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Message boxes are recorded instead of shown, and cleared so each test sees only its own.
        platform::RecordMessageBoxes();
        platform::ClearRecordedMessageBoxes();
        platform::SetAudioDriver(&driver_);
        // calloc zeroes the buffer, so frames a test does not mark read back as 0.
        g_musicBuffer = static_cast<std::uint8_t*>(std::calloc(kMusicBufferBytes, 1));
        ASSERT_NE(g_musicBuffer, nullptr);
        record_.fill(0);
        // The command handlers read their fields from one record at g_pc 0.
        g_project = record_.data();
        g_pc = 0;
        // An infinite demo time stands for start-up, which plays from frame 0.
        g_frameTime = std::numeric_limits<double>::infinity();
    }

    void TearDown() override {
        // Audio is shut down before the driver is detached and the buffer freed, so no fill
        // callback can still reach the freed buffer.
        ShutdownAudio();
        platform::SetAudioDriver(nullptr);
        std::free(g_musicBuffer);
        g_musicBuffer = nullptr;
        g_project = nullptr;
    }

    // Sets the command's string field to `bytes` (no terminator is added).
    void SetName(const std::string& bytes) {
        // Zeroing the whole field first ends a shorter name with zero bytes.
        std::memset(record_.data() + kStringOffset, 0, kRecordSize - kStringOffset);
        std::memcpy(record_.data() + kStringOffset, bytes.data(), bytes.size());
    }

    FakeAudioDriver driver_;
    std::array<std::uint8_t, kRecordSize> record_{};
};

// The data size 105,840,000 is 26,460,000 frames x 4 bytes, and the RIFF size adds 36 for the rest
// of the 44-byte header. The loop covers all 26,460,000 frames, 600 s at 44,100 frames per second.
TEST_F(MusicTest, StartMusicWritesTheHeaderOfTheWholeBuffer) {
    // The 0x5A fill shows that StartMusic writes its own header over whatever the loaded file
    // held.
    std::memset(g_musicBuffer, 0x5A, 44);  // the file's own header, overwritten
    InitXAudio2();
    StartMusic();
    const char expected[] =
        "RIFF" "\xA4\xFD\x4E\x06"  // 105,840,036
        "WAVE" "fmt " "\x10\x00\x00\x00"
        "\x01\x00" "\x02\x00"  // PCM, 2 channels
        "\x44\xAC\x00\x00" "\x10\xB1\x02\x00"  // 44,100 frames, 176,400 bytes per second
        "\x04\x00" "\x10\x00"  // 4 bytes per frame, 16 bits
        "data" "\x80\xFD\x4E\x06";  // 105,840,000
    // The header is 44 bytes plus the literal's terminator.
    static_assert(sizeof expected == 45);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g_musicBuffer), 44), std::string(expected, 44));
    EXPECT_EQ(g_musicFormat.formatTag, 1);
    EXPECT_EQ(g_musicFormat.avgBytesPerSec, 176400u);
    EXPECT_EQ(g_musicFormat.blockAlign, 4);
    EXPECT_EQ(g_musicSubmission.flags, 0x40u);
    EXPECT_EQ(g_musicSubmission.audioBytes, 105840000u);
    EXPECT_EQ(g_musicSubmission.audioData, g_musicBuffer + 44);
    EXPECT_EQ(g_musicSubmission.loopLength, 26460000u);
    EXPECT_EQ(g_musicSubmission.loopCount, 255u);
    EXPECT_TRUE(BoxTexts().empty());
}

// The demo time counts sixtieths of a second, and each unit is 44100 / 60 = 735 frames, truncated:
// 0.5 gives 367, and 4738 gives 3,482,430. 35999.99 gives 26,459,992. 36000 reaches 26,460,000,
// the buffer's end, so it gives 0, as do negative and non-finite times.
TEST(MusicPlayBegin, IsTheSampleFrameOfTheDemoTime) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double frameTime;
        std::uint32_t frame;
    };
    const Case cases[] = {
        {inf, 0},
        {-inf, 0},
        {nan, 0},
        {0.0, 0},
        {1.0, 735},
        {60.0, 44100},
        {0.5, 367},
        {-0.5, 0},
        {-60.0, 0},
        {4738.0, 3482430},     // the demo's last frame
        {35999.99, 26459992},  // the last second of the buffer
        {36000.0, 0},
        {1e12, 0},
        {1e300, 0}  // beyond the buffer
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MusicPlayBegin(c.frameTime), c.frame) << "frame time " << c.frameTime;
    }
}

TEST_F(MusicTest, PlaysFromTheFrameOfTheCurrentDemoTime) {
    // Marking frames on both sides of 44100 shows whether the start is off by one.
    for (std::uint32_t f = 44098; f < 44104; ++f) MarkFrame(f);
    MarkFrame(0);
    MarkFrame(1);
    InitXAudio2();
    g_frameTime = 60.0;
    StartMusic();
    auto out = driver_.Pull(4);
    EXPECT_EQ(FrameAt(out, 0), 44100u);
    EXPECT_EQ(FrameAt(out, 3), 44103u);

    // At start-up the demo time is not finite: the first frame.
    g_frameTime = std::numeric_limits<double>::infinity();
    // A second StartMusic restarts from the frame of the current time, here back to 0.
    StartMusic();
    out = driver_.Pull(2);
    EXPECT_EQ(FrameAt(out, 0), 0u);
    EXPECT_EQ(FrameAt(out, 1), 1u);
}

TEST_F(MusicTest, DeviceStaysPausedAndSilentUntilTheMusicStarts) {
    MarkFrame(0);
    MarkFrame(1);
    InitXAudio2();
    EXPECT_TRUE(driver_.IsOpen());
    EXPECT_TRUE(driver_.paused);
    // Opening the device must not unpause it. Only StartMusic starts playback.
    EXPECT_EQ(std::count(driver_.calls.begin(), driver_.calls.end(), "unpause"), 0);
    // Even a device that pulls while paused gets silence: no voice plays yet.
    std::vector<std::uint8_t> out(64, 0xEE);
    // Calling the engine's fill directly covers a device that pulls while paused. With no voice,
    // it writes zeros.
    platform::AudioEngine::Fill(g_xaudio2, out.data(), static_cast<int>(out.size()));
    EXPECT_EQ(out, std::vector<std::uint8_t>(64, 0));

    StartMusic();
    EXPECT_FALSE(driver_.paused);
    // StartMusic unpauses exactly once.
    EXPECT_EQ(std::count(driver_.calls.begin(), driver_.calls.end(), "unpause"), 1);
    out = driver_.Pull(2);
    EXPECT_EQ(FrameAt(out, 1), 1u);

    ShutdownAudio();
    // Shutdown ends with quit and leaves the device closed.
    EXPECT_EQ(driver_.calls.back(), "quit");
    EXPECT_FALSE(driver_.IsOpen());
    ShutdownAudio();  // a second tear-down does nothing
}

TEST_F(MusicTest, PlaybackWrapsFromTheEndOfTheBufferToItsFirstFrame) {
    for (std::uint32_t f = kMusicFrames - 10; f < kMusicFrames; ++f) MarkFrame(f);
    for (std::uint32_t f = 0; f < 10; ++f) MarkFrame(f);
    // Without InitXAudio2 there is no engine, yet StartMusic still fills g_musicSubmission, which
    // this test reuses.
    StartMusic();  // no engine: only the submission is built
    platform::AudioBuffer submission = g_musicSubmission;
    // Starting 10 frames before the end makes a 20-frame render cross the wrap.
    submission.playBegin = kMusicFrames - 10;
    platform::VoiceStream stream;
    ASSERT_TRUE(platform::PrepareVoiceStream(submission, 4, &stream));
    // The stream is set playing by hand, since no device drives it.
    stream.playing = true;
    for (int pass = 0; pass < 2; ++pass) {  // the loop has no end
        std::vector<std::uint8_t> out(20 * 4);
        platform::RenderVoiceStream(stream, out.data(), out.size());
        for (std::uint32_t i = 0; i < 10; ++i) EXPECT_EQ(FrameAt(out, i), kMusicFrames - 10 + i);
        for (std::uint32_t i = 0; i < 10; ++i) EXPECT_EQ(FrameAt(out, 10 + i), i);
        // Rewinding for a second pass shows the loop count of 255 keeps wrapping rather than
        // ending.
        stream.position = kMusicFrames - 10;
    }
}

// Trace: play begins at frame 1 (101). The loop over frames 2..3 plays once and repeats loopCount
// = 2 more times. Frames 4..7 play out, the rest is silence, and the stream is no longer queued.
TEST(VoiceStream, AFiniteLoopRepeatsItsCountThenPlaysOutToSilence) {
    std::vector<std::uint32_t> frames(8);
    for (std::uint32_t i = 0; i < 8; ++i) frames[i] = 100 + i;
    platform::AudioBuffer buffer;
    buffer.audioData = reinterpret_cast<const std::uint8_t*>(frames.data());
    buffer.audioBytes = 8 * 4;
    buffer.playBegin = 1;
    buffer.loopBegin = 2;
    buffer.loopLength = 2;
    buffer.loopCount = 2;
    platform::VoiceStream stream;
    ASSERT_TRUE(platform::PrepareVoiceStream(buffer, 4, &stream));
    stream.playing = true;
    // 1, loop 2-3 three times, 4..7, then silence; the trailing half frame is silence too.
    std::vector<std::uint8_t> out(16 * 4 + 2, 0xEE);
    platform::RenderVoiceStream(stream, out.data(), out.size());
    const std::uint32_t expected[16] = {101, 102, 103, 102, 103, 102, 103, 104, 105, 106, 107, 0, 0, 0, 0, 0};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(FrameAt(out, i), expected[i]) << "frame " << i;
    EXPECT_EQ(out[64], 0);
    EXPECT_EQ(out[65], 0);
    EXPECT_FALSE(stream.queued);
}

// With 10 frames: a play begin of 10 is past the last frame, and 5 + 6 runs past the end. A loop
// at 5 of length 6 ends past the region, a loop at 0 begins before play begin 6, and a zero-length
// loop is refused. A refused stream is left unqueued.
TEST(VoiceStream, RefusesSubmissionsOutsideTheBuffer) {
    std::vector<std::uint8_t> data(40);
    platform::AudioBuffer ok;
    ok.audioData = data.data();
    ok.audioBytes = 40;  // 10 frames
    struct Case {
        const char* what;
        std::uint32_t playBegin, playLength, loopBegin, loopLength, loopCount;
    };
    const Case refused[] = {
        {"play begin at the end", 10, 0, 0, 0, 0},      {"play region past the end", 5, 6, 0, 0, 0},
        {"loop past the play region", 0, 0, 5, 6, 255}, {"loop behind the play begin", 6, 0, 0, 5, 255},
        {"loop of no length", 0, 4, 4, 0, 1},
    };
    for (const Case& c : refused) {
        platform::AudioBuffer b = ok;
        b.playBegin = c.playBegin;
        b.playLength = c.playLength;
        b.loopBegin = c.loopBegin;
        b.loopLength = c.loopLength;
        b.loopCount = c.loopCount;
        platform::VoiceStream stream;
        EXPECT_FALSE(platform::PrepareVoiceStream(b, 4, &stream)) << c.what;
        EXPECT_FALSE(stream.queued) << c.what;
    }
    platform::VoiceStream stream;
    EXPECT_TRUE(platform::PrepareVoiceStream(ok, 4, &stream));
    ok.audioData = nullptr;
    // A null data pointer is refused even with sizes that passed.
    EXPECT_FALSE(platform::PrepareVoiceStream(ok, 4, &stream));
}

struct FailureCase {
    const char* name;
    bool failInit, failOpen, refuseVoice;
    const char* message;
};

// Gives each parameter its name in gtest output.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class MusicFailureTest : public MusicTest, public ::testing::WithParamInterface<FailureCase> {};

// The sequence covers engine start, StartMusic, loading a missing file and StartMusic again. Each
// failure shows one box, except a refused voice, which StartMusic retries and reports each time.
// The missing file adds no box, the box captions are empty, no voice exists, the device never
// unpauses, and it stays silent.
TEST_P(MusicFailureTest, ShowsItsOneMessageAndTheRestIsSilent) {
    const FailureCase& c = GetParam();
    driver_.failInit = c.failInit;
    driver_.failOpen = c.failOpen;
    driver_.refuseVoice = c.refuseVoice;
    MarkFrame(0);

    InitXAudio2();
    StartMusic();
    SetName("missing.wav");
    OpLoadMusicFile();
    StartMusic();

    EXPECT_EQ(BoxTexts(), std::vector<std::string>(c.refuseVoice ? 2 : 1, c.message));
    for (const auto& box : platform::RecordedMessageBoxes()) EXPECT_EQ(box.caption, "");
    EXPECT_EQ(g_musicVoice, nullptr);
    EXPECT_EQ(std::count(driver_.calls.begin(), driver_.calls.end(), "unpause"), 0);
    EXPECT_EQ(driver_.Pull(4), std::vector<std::uint8_t>(16, 0));
    if (c.failInit) {
        // With no engine, the driver sees only the failed init call.
        EXPECT_EQ(driver_.calls, std::vector<std::string>{"init"});  // nothing acts on a missing engine
    }
    ShutdownAudio();
}

INSTANTIATE_TEST_SUITE_P(Audio, MusicFailureTest,
                         ::testing::Values(FailureCase{"NoEngine", true, false, false, "XA create fail"},
                                           FailureCase{"NoDevice", false, true, false, "XA MVoice fail"},
                                           // each StartMusic tries again, so each shows the box once
                                           FailureCase{"NoVoice", false, false, true, "XA SVoice fail"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The file is copied byte for byte over the buffer's start, header included, with no parsing. The
// playing voice is held off by one lock and unlock pair.
TEST_F(MusicTest, LoadMusicFileReadsTheNamedFileRaw) {
    std::string wav(44, 'h');
    for (int i = 0; i < 400; ++i) wav.push_back(static_cast<char>(i * 7 + 3));
    WriteTempFile("tiny.wav", wav);
    // Names are relative, so the working folder becomes the temporary folder.
    std::filesystem::current_path(TempDir());
    std::memset(g_musicBuffer + wav.size(), 0x77, 64);  // what the buffer held before

    InitXAudio2();
    StartMusic();  // playing: the load must hold the audio thread off
    // Clearing the log leaves only the calls made by the load.
    driver_.calls.clear();
    SetName("tiny.wav");
    OpLoadMusicFile();

    EXPECT_EQ(0, std::memcmp(g_musicBuffer, wav.data(), wav.size()));
    EXPECT_EQ(g_musicBuffer[wav.size()], 0x77);  // a short file fills only its own length
    EXPECT_EQ(g_musicBuffer[wav.size() + 63], 0x77);
    EXPECT_EQ(driver_.calls, (std::vector<std::string>{"lock", "unlock"}));
    EXPECT_EQ(driver_.lockDepth, 0);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(MusicTest, LoadMusicFileNameRules) {
    const std::string name32(32, 'n');
    WriteTempFile(name32, "thirty-two");
    WriteTempFile("short.wav", "short");
    std::filesystem::current_path(TempDir());
    // Not regular files: opening the pipe for reading would wait for a writer for ever.
    ASSERT_EQ(::mkfifo("music.wav", 0600), 0);
    std::filesystem::create_directory("folder.wav");
    struct Case {
        const char* what;
        std::string field;   // the bytes of the string field (zero after them)
        const char* loaded;  // null: the buffer keeps its content
    };
    const Case cases[] = {
        {"a plain name", "short.wav", "short"},
        {"a 32-character name ending at the record's last byte", name32, "thirty-two"},
        {"no terminator in the field", std::string(33, 'n'), nullptr},
        {"a missing file", "nothing.wav", nullptr},
        {"an empty name", "", nullptr},
        {"a named pipe", "music.wav", nullptr},
        {"a folder", "folder.wav", nullptr},
    };
    for (const Case& c : cases) {
        // The 0xAB marker shows whether a load touched the buffer.
        std::memset(g_musicBuffer, 0xAB, 16);
        SetName(c.field);
        OpLoadMusicFile();
        if (c.loaded) {
            EXPECT_EQ(0, std::memcmp(g_musicBuffer, c.loaded, std::strlen(c.loaded))) << c.what;
        } else {
            EXPECT_EQ(g_musicBuffer[0], 0xAB) << c.what;
            EXPECT_EQ(g_musicBuffer[15], 0xAB) << c.what;
        }
    }
    // None of these failed loads shows a message box.
    EXPECT_TRUE(BoxTexts().empty());
}

// A pass of 3 clears three bytes, 44, 46 and 48, every second byte from 44. Byte 50 keeps 0xFF,
// and the event is signalled once.
TEST(VoiceCallback, ClearsEverySecondScratchByteWithinTheBuffer) {
    std::vector<std::uint8_t> scratch(kVoiceScratchBytes, 0xFF);
    // The global points at this local buffer and is reset at the end, so no pointer into it
    // outlives the test.
    g_voiceScratchBuffer = scratch.data();
    g_voiceCallback.OnVoiceProcessingPassStart(3);
    EXPECT_EQ(scratch[43], 0xFF);
    EXPECT_EQ(scratch[44], 0);
    EXPECT_EQ(scratch[45], 0xFF);
    EXPECT_EQ(scratch[48], 0);
    EXPECT_EQ(scratch[50], 0xFF);
    EXPECT_TRUE(g_voiceCallback.event.TryWait());
    EXPECT_FALSE(g_voiceCallback.event.TryWait());  // auto-reset
    // A pass larger than the buffer stops at its end.
    g_voiceCallback.OnVoiceProcessingPassStart(0xFFFFFFFFu);
    EXPECT_EQ(scratch[kVoiceScratchBytes - 2], 0);
    EXPECT_EQ(scratch[kVoiceScratchBytes - 1], 0xFF);
    g_voiceScratchBuffer = nullptr;
}

}  // namespace
