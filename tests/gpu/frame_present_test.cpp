// Clears of a whole target and of part of one, read back from the depth texture; headless frames that
// keep memory flat; frames shown from the presenting thread (under a display only).
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/gpu/device.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "player/player.h"
#include "runtime/demo_clock.h"
#include "runtime/display.h"
#include "support/headless_device.h"
#include "support/headless_player.h"
#include "support/program.h"
#include "support/viewport_rect.h"
#include "support/window_device.h"


namespace {

using gpu::Device;
using gpu::Viewport;

constexpr int kDepthEdge = 2048;

// A depth clear covers the viewport of the target where the shared 2048x2048 depth texture and the
// target overlap, whatever the depth write mask, and nothing else of the depth texture.
TEST(FrameClear, DepthClearCoversTheViewportOfTheTargetOnly) {
    std::string error;
    std::unique_ptr<Device> device = CreateHeadlessDevice(1280, 768, &error);
    ASSERT_NE(device, nullptr) << error;
    const gpu::TextureId big = device->CreateTexture(kDepthEdge, kDepthEdge, 1, gpu::Format::BGRA8, true);
    const gpu::TextureId small = device->CreateTexture(1024, 512, 1, gpu::Format::BGRA8, true);
    ASSERT_NE(big, gpu::kNoTexture);
    ASSERT_NE(small, gpu::kNoTexture);
    struct Case {
        const char* what;
        gpu::TextureId target;
        Viewport viewport;
        Viewport cleared;
    };
    const Case cases[] = {
        {"the whole back buffer", device->BackBuffer(), Rect(0, 0, 1280, 768), Rect(0, 0, 1280, 768)},
        {"a square of the back buffer", device->BackBuffer(), Rect(384, 128, 512, 512), Rect(384, 128, 512, 512)},
        {"a whole 2048 target", big, Rect(0, 0, 2048, 2048), Rect(0, 0, 2048, 2048)},
        {"the lower half of a 2048 target", big, Rect(0, 1024, 2048, 1024), Rect(0, 1024, 2048, 1024)},
        {"a whole 1024x512 target", small, Rect(0, 0, 1024, 512), Rect(0, 0, 1024, 512)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device->SetRenderTarget(big);
        device->Clear(false, true, 0, 0.f);
        device->SetRenderTarget(c.target);
        ASSERT_TRUE(device->SetViewport(c.viewport));
        // As a blend preset leaves it: depth writes off.
        device->Rs().zWrite = false;
        glDepthMask(GL_FALSE);
        device->Clear(false, true, 0, 8.0f);
        std::vector<float> depth;
        ASSERT_TRUE(device->ReadDepth(kDepthEdge, kDepthEdge, &depth));
        int wrongInside = 0, wrongOutside = 0;
        const Viewport& r = c.cleared;
        for (int y = 0; y < kDepthEdge; ++y) {
            for (int x = 0; x < kDepthEdge; ++x) {
                const bool in = Inside(r, x, y);
                const float d = depth[static_cast<std::size_t>(y) * kDepthEdge + x];
                wrongInside += in && d != 1.f;
                wrongOutside += !in && d != 0.f;
            }
        }
        EXPECT_EQ(wrongInside, 0);
        EXPECT_EQ(wrongOutside, 0);
        GLboolean depthMask = GL_TRUE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
        EXPECT_EQ(depthMask, GL_FALSE) << "the write mask is put back";
        EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST)) << "the scissor test is put back";
    }
    EXPECT_EQ(device->DebugErrorCount(), 0u);
}

std::int64_t s_nowNs = 1;
std::int64_t Now() { return s_nowNs; }

std::size_t ResidentBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    unsigned long size = 0, resident = 0;
    if (statm != nullptr) {
        if (std::fscanf(statm, "%lu %lu", &size, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Each headless present hands the frame to the renderer: four hundred frames of a full-screen shader
// pass over a clear leave the memory where it was. The resident size is read after 50 frames (the
// settled size) and then after two equal spans of 200 frames: a leak grows in both spans, while a
// one-off step (the driver's or the allocator's own, as on a loaded machine) lands in one only. The
// bound is 4 MB a span, about 20 KB a frame.
TEST(FrameHeadless, MemoryStaysFlatOverHundredsOfFrames) {
    const std::vector<std::uint8_t> program = AssembleOrDie(R"(Header "flat"
MainStart
ShaderText 1 <<EOF
//vs:vs_quad
//ps:ps_wave
//vars
int speed;
//endvars
int time;
struct QuadOut { float4 pos : POSITION; float2 uv : TEXCOORD0; };
QuadOut vs_quad(float4 p : POSITION, float2 uv : TEXCOORD0)
{
    QuadOut o;
    o.pos = float4(uv.x * 2 - 1, 1 - uv.y * 2, 0, 1);
    o.uv = uv;
    return o;
}
float4 ps_wave(float2 uv : TEXCOORD0) : COLOR
{
    float t = time * speed / 1000.0;
    return float4(0.5 + 0.5 * sin(uv.x * 9 + t), 0.5 + 0.5 * cos(uv.y * 7 - t), 0.5, 1);
};
EOF
FrameLoopStart
Time
SceneCall 1
ProgramEnd
SceneStart
ClearColor 40 50 60 255
ShaderQuad 1 12
SceneReturn
End
)");
    platform::RegisterResource(platform::kProjectResource, program);
    ASSERT_EQ(StartHeadlessPlayer(&Now), 1);
    constexpr int kSettleFrames = 50, kSpanFrames = 200;
    constexpr std::int64_t kSpanBound = 4 * 1024 * 1024;
    std::vector<std::int64_t> resident;  // after the settling frames, then after each span
    for (int frame = 0; frame < kSettleFrames + 2 * kSpanFrames; ++frame) {
        s_nowNs = g_timerBase + static_cast<std::int64_t>(std::llround((frame * kFramePeriodMs + 1e-4) * 1e6));
        RenderFrame();
        if ((frame + 1 - kSettleFrames) % kSpanFrames == 0) {
            glFinish();
            resident.push_back(static_cast<std::int64_t>(ResidentBytes()));
        }
    }
    ASSERT_EQ(resident.size(), 3u);
    const std::int64_t first = resident[1] - resident[0], second = resident[2] - resident[1];
    EXPECT_FALSE(first > kSpanBound && second > kSpanBound)
        << "the resident size grew in both spans of " << kSpanFrames << " frames: by " << first << " and by "
        << second << " bytes (from " << resident[0] << ")";
    EXPECT_EQ(g_device->PresentCount(), 451u);
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
    ShutdownAudioAndDevice();
}

std::uint32_t Shown(const std::vector<std::uint32_t>& screen, int x, int y) {
    return screen[static_cast<std::size_t>(y) * 1280 + x];
}

using FrameWindow = WindowDeviceTest;

// Frames shown by the presenting thread: each appears as drawn, upright, and the back buffer keeps its
// content across a present (a frame that clears only its top half shows the last frame below it).
// Skipped where there is no display (the headless runs).
TEST_F(FrameWindow, PresentingThreadShowsEachFrameAndTheBackBufferKeepsItsContent) {
    ASSERT_NO_FATAL_FAILURE(OpenWindowAndDevice("present test", 1280, 768, true));
    ASSERT_TRUE(WaitWindowViewable(window_, 5000));  // a present to an unmapped window shows nothing
    std::vector<std::uint32_t> screen;
    // The X server may drop the first pictures of a new window: show a white frame until it stays.
    std::uint64_t presented = 0;
    for (int tries = 0; tries < 100; ++tries) {
        device_->BeginScene();
        device_->Clear(true, false, 0xFFFFFFFFu, 1.f);
        device_->EndScene();
        device_->Present();
        ++presented;
        device_->WaitUntilShown();
        ASSERT_TRUE(GrabWindow(window_, 1280, 768, &screen));
        if (Shown(screen, 0, 0) == 0xFFFFFFu) break;
        SDL_Delay(30);
    }
    struct Case {
        const char* what;
        bool clearAll;
        bool clearTop;
        std::uint32_t top, bottom;  // what the window shows, 0x00RRGGBB
    };
    const Case cases[] = {
        {"a red frame", true, false, 0xFF0000u, 0xFF0000u},
        {"blue over the top half only", false, true, 0x0000FFu, 0xFF0000u},
        {"a frame that draws nothing", false, false, 0x0000FFu, 0xFF0000u},
        {"a green frame", true, false, 0x00FF00u, 0x00FF00u},
        {"red over the top half only", false, true, 0xFF0000u, 0x00FF00u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        device_->BeginScene();
        ASSERT_TRUE(device_->SetViewport(Rect(0, 0, 1280, 768)));
        if (c.clearAll) device_->Clear(true, false, c.top | 0xFF000000u, 1.f);
        if (c.clearTop) {
            ASSERT_TRUE(device_->SetViewport(Rect(0, 0, 1280, 384)));
            device_->Clear(true, false, c.top | 0xFF000000u, 1.f);
        }
        device_->EndScene();
        device_->Present();
        ++presented;
        device_->WaitUntilShown();
        EXPECT_EQ(device_->ShownCount(), presented);
        ASSERT_TRUE(GrabWindowWhen(window_, 1280, 768, &screen,
                                   [&](const std::vector<std::uint32_t>& s) {
                                       return Shown(s, 0, 0) == c.top && Shown(s, 0, 384) == c.bottom;
                                   },
                                   3000));
        EXPECT_EQ(Shown(screen, 0, 0), c.top);
        EXPECT_EQ(Shown(screen, 1279, 383), c.top);
        EXPECT_EQ(Shown(screen, 0, 384), c.bottom);
        EXPECT_EQ(Shown(screen, 1279, 767), c.bottom);
    }
    // The back buffer, read back after a present, holds the last picture.
    std::vector<std::uint8_t> bgra;
    ASSERT_TRUE(device_->ReadRenderTarget(device_->BackBuffer(), &bgra));
    EXPECT_EQ(bgra[2], 0xFF);                         // red at the top
    EXPECT_EQ(bgra[(767u * 1280u) * 4u + 1u], 0xFF);  // green at the bottom
    EXPECT_EQ(device_->DebugErrorCount(), 0u);
}

}  // namespace
