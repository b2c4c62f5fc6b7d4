// The whole start-up and frame loop on the headless device: a project assembled from text runs for a
// few frames on simulated time, and the picture is read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "player/player.h"
#include "runtime/demo_clock.h"
#include "runtime/display.h"
#include "runtime/engine_buffers.h"
#include "runtime/interpreter.h"
#include "support/headless_player.h"
#include "support/program.h"

namespace {

std::int64_t s_nowNs = 1;
std::int64_t Now() { return s_nowNs; }

class PlayerHeadlessTest : public ::testing::Test {
protected:
    void Start(std::string_view projectText) {
        program_ = AssembleOrDie(projectText);
        platform::RegisterResource(platform::kProjectResource, program_);
        ASSERT_EQ(StartHeadlessPlayer(&Now), 1);
    }
    void TearDown() override {
        if (g_device != nullptr) {
            EXPECT_EQ(g_device->Counters().refusedCalls, 0u) << "the device refused a call in the last frame";
        }
        ShutdownAudioAndDevice();
    }

    // Runs the frame that sees `frame` as demo time and returns the pixel at (x, y) as 0xAARRGGBB.
    std::uint32_t FramePixel(double frame, int x, int y) {
        s_nowNs = g_timerBase + static_cast<std::int64_t>(std::llround((frame * kFramePeriodMs + 1e-4) * 1e6));
        RenderFrame();
        std::vector<std::uint8_t> bgra;
        EXPECT_TRUE(g_device->ReadRenderTarget(g_backBuffer, &bgra));
        const std::size_t i = (static_cast<std::size_t>(y) * 1280 + static_cast<std::size_t>(x)) * 4;
        return static_cast<std::uint32_t>(bgra[i]) | static_cast<std::uint32_t>(bgra[i + 1]) << 8 |
               static_cast<std::uint32_t>(bgra[i + 2]) << 16 | static_cast<std::uint32_t>(bgra[i + 3]) << 24;
    }

    std::vector<std::uint8_t> program_;
};

TEST_F(PlayerHeadlessTest, ScenesFollowDemoTimeOnScreen) {
    Start(R"(Header "headless"
MainStart
FrameLoopStart
Time
SceneCall 1 1 0 p5=99
SceneCall 2 1 100 p5=100
ProgramEnd
SceneStart
ClearColor 255 0 0 255
SceneReturn
SceneStart
ClearColor 0 0 255 255
SceneReturn
End
)");
    EXPECT_EQ(g_startMarkerSet, 1) << "the precalculation frame passed the start marker";
    EXPECT_EQ(FramePixel(10, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(FramePixel(150, 1279, 767), 0xFF0000FFu);
    EXPECT_EQ(FramePixel(99.5, 640, 300), 0xFF0000FFu) << "the frame before 100 keeps the last picture";
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

TEST_F(PlayerHeadlessTest, AnimatedClearFollowsTheSine) {
    // Red = 100 + 1000 sin(t / 100). The tables outlive the scene's return, so the scene zeroes the
    // amplitudes before it returns: otherwise the next frame's scene call would be animated too.
    Start(R"(Header "animated"
MainStart
FrameLoopStart
Time
SceneCall 1
ProgramEnd
SceneStart
AnimSpeed 10
AnimAmplitude 1000
ClearColor 100 0 0 255
AnimAmplitude
SceneReturn
End
)");
    const std::uint32_t at0 = FramePixel(0, 5, 5);
    EXPECT_EQ((at0 >> 16) & 0xFF, 100u);
    // At t = 157.08 (x = pi / 2): 1000 sin(x) rounds to 1000 in single precision, so p1 = 1100, whose
    // low 8 bits are the red level.
    EXPECT_EQ((FramePixel(157.08, 5, 5) >> 16) & 0xFF, 1100u & 0xFFu);
    EXPECT_EQ((FramePixel(0, 5, 5) >> 16) & 0xFF, 100u);
}

// Start-up plays the first frame of every scene window once, frame 0 last, and leaves the demo time as
// it found it (the music's start position is read from it). Windows that begin before 0 or after the
// demo's end, and calls without a window, add no frame.
TEST_F(PlayerHeadlessTest, WarmUpPlaysEverySceneWindowsFirstFrameOnce) {
    Start(R"(Header "warm-up"
MainStart
FrameLoopStart
Time
SceneCall 1 0 300 p5=50
SceneCall 2 1 100 p5=100
SceneCall 2 1 100 p5=50
SceneCall 2 1 -80 p5=50
SceneCall 2 1 5000 p5=50
SceneCall 2 1 250 p5=10
ProgramEnd
SceneStart
ClearColor 255 0 0 255
SceneReturn
SceneStart
ClearColor 0 0 255 255
SceneReturn
End
)");
    EXPECT_EQ(WarmUpFrames(), (std::vector<std::int32_t>{100, 250, 0}));
    const double frameTime = g_frameTime, demoStartMs = g_demoStartMs;
    WarmUpSceneFrames();
    EXPECT_EQ(std::memcmp(&frameTime, &g_frameTime, sizeof frameTime), 0);
    EXPECT_EQ(std::memcmp(&demoStartMs, &g_demoStartMs, sizeof demoStartMs), 0);
    std::vector<std::uint8_t> bgra;
    ASSERT_TRUE(g_device->ReadRenderTarget(g_backBuffer, &bgra));
    EXPECT_EQ(bgra[2], 255) << "frame 0, played last, is red";
    EXPECT_EQ(FramePixel(175, 0, 0), 0xFF0000FFu);
}

}  // namespace
