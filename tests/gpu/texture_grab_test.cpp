// Screen copies, captures and mip rebuilding on a headless device, read back: the grab stretches the
// viewport (or a texture target) onto the copy, drawing the copy back gives the picture at the copy's
// resolution, and rebuilt mip levels hold box averages.
#include <cmath>
#include <vector>

#include "render/builtin_shaders.h"
#include "render/presets.h"
#include "render/stock_textures.h"
#include "render/texture_slots.h"
#include "runtime/opcodes.h"
#include "support/builtin_shader_pass.h"

namespace {

using passtest::PassTest;
using passtest::Picture;

// The source index that a nearest-texel stretch of `from` onto `to` texels reads for destination `i`
// (texel centres mapped onto each other), and the second candidate where the position is a tie.
struct Pick {
    int first, second;
};
Pick Nearest(int i, int from, int to) {
    const double v = (i + 0.5) * from / to;
    return {static_cast<int>(std::floor(v - 1e-3)), static_cast<int>(std::floor(v + 1e-3))};
}

class ScreenGrab : public PassTest {
protected:
    void SetUp() override { MakeEngine(1280, 768); }
};

TEST_F(ScreenGrab, EachCopySetHoldsTheViewportScaledAndDrawsBackAtItsResolution) {
    const Picture picture = passtest::Pattern(1280, 768);
    SetFilter(0, gpu::Filter::Point);
    for (int set = 0; set < 3; ++set) {
        Put(picture);
        std::copy(g_screenCopySets[set], g_screenCopySets[set] + 3, g_screenCopy);
        const int edge = 512 << set;
        ASSERT_EQ(GetScreenCopyEdge(), edge);

        GrabScreen(2);
        const Picture copy = Get(g_screenCopy[2]);
        int wrong = 0;
        for (int y = 0; y < edge; ++y) {
            for (int x = 0; x < edge; ++x) {
                const Pick px = Nearest(x, 1280, edge), py = Nearest(y, 768, edge);
                wrong += copy.At(x, y) != picture.At(px.first, py.first) ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0) << "copy of set " << set;

        // Drawn back over the back buffer: pixel i reads copy texel floor((i + 0.5) * edge / 1280).
        device_->SetTexture(0, g_screenCopy[0]);
        DrawPass(CopyPS);
        const Picture back = GetBackBuffer();
        wrong = 0;
        for (int y = 0; y < 768; ++y) {
            for (int x = 0; x < 1280; ++x) {
                const Pick tx = Nearest(x, edge, 1280), ty = Nearest(y, edge, 768);
                bool match = false;
                for (int cx : {tx.first, tx.second}) {
                    for (int cy : {ty.first, ty.second}) {
                        const Pick sx = Nearest(cx, 1280, edge), sy = Nearest(cy, 768, edge);
                        match = match || back.At(x, y) == picture.At(sx.first, sy.first);
                    }
                }
                wrong += match ? 0 : 1;
            }
        }
        EXPECT_EQ(wrong, 0) << "drawn back from set " << set;
        if (set == 2) {
            // The 2048 copies enlarge the screen, so the picture comes back unchanged.
            EXPECT_EQ(back.argb, picture.argb);
        }
    }
}

TEST_F(ScreenGrab, AGrabFromTheBackBufferTakesTheViewportRectangle) {
    const Picture picture = passtest::Pattern(1280, 768);
    Put(picture);
    g_viewport.x = 100;
    g_viewport.y = 40;
    g_viewport.width = 256;
    g_viewport.height = 128;
    ASSERT_TRUE(device_->SetViewport(g_viewport));
    GrabScreen(0);
    const Picture copy = Get(g_screenCopy[0]);
    int wrong = 0;
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x) {
            wrong += copy.At(x, y) != picture.At(100 + x / 2, 40 + y / 4) ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);

    // A viewport that leaves the back buffer copies nothing: the copy keeps its picture.
    g_viewport.x = 1200;
    GrabScreen(0);
    EXPECT_EQ(Get(g_screenCopy[0]).argb, copy.argb);
    EXPECT_EQ(device_->Counters().refusedCalls, 1u);  // the copy
    device_->ResetCounters();
}

TEST_F(ScreenGrab, AGrabFromATextureTargetCopiesTheWholeSlotUnfiltered) {
    const Picture picture = passtest::Pattern(512, 512);
    Put(picture, g_textureSlots[3]);
    device_->SetRenderTarget(g_textureSlots[3]);
    g_renderTargetSlot = 3;
    g_viewport.x = 10;
    g_viewport.y = 10;
    g_viewport.width = 100;
    g_viewport.height = 50;
    g_grabFilter = 2;
    std::copy(g_screenCopySets[1], g_screenCopySets[1] + 3, g_screenCopy);
    BindTexture(4, -1, 1);  // grabs into copy #1 and binds it
    EXPECT_EQ(device_->Texture(4), g_screenCopy[1]);
    const Picture copy = Get(g_screenCopy[1]);
    int wrong = 0;
    for (int y = 0; y < 1024; ++y) {
        for (int x = 0; x < 1024; ++x) {
            wrong += copy.At(x, y) != picture.At(x / 2, y / 2) ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// A 512 picture of four quadrants, each a fine checker of two colours.
Picture Quadrants() {
    const std::uint32_t colours[4][2] = {{0x10203040, 0x30405060},   // mean 0x20304050
                                         {0xF0E0D0C0, 0x10305070},   // mean 0x80889098
                                         {0x00000000, 0xFEFEFEFE},   // mean 0x7F7F7F7F
                                         {0x80808080, 0x40404040}};  // mean 0x60606060
    Picture p = passtest::Solid(512, 512, 0);
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x) {
            p.argb[static_cast<std::size_t>(y) * 512 + x] = colours[(y / 256) * 2 + x / 256][(x + y) % 2];
        }
    }
    return p;
}

TEST_F(ScreenGrab, RebuildingTheMipsOfASlotGivesBoxAveragesDownToOnePixel) {
    Put(Quadrants(), g_textureSlots[7]);
    device_->FillTexture(g_textureSlots[7], 0);  // clears every level ...
    Put(Quadrants(), g_textureSlots[7]);          // ... then level 0 again
    device_->SetRenderTarget(g_textureSlots[7]);
    g_renderTargetSlot = 7;
    Run("RebuildTargetMips", &OpRebuildTargetMips);

    EXPECT_EQ(Get(g_textureSlots[7], 1).At(0, 0), 0x20304050u);
    const Picture level8 = Get(g_textureSlots[7], 8);
    ASSERT_EQ(level8.width, 2);
    EXPECT_EQ(level8.At(0, 0), 0x20304050u);
    EXPECT_EQ(level8.At(1, 0), 0x80889098u);
    EXPECT_EQ(level8.At(0, 1), 0x7F7F7F7Fu);
    EXPECT_EQ(level8.At(1, 1), 0x60606060u);
    const passtest::Bgra one = Get(g_textureSlots[7], 9).Channels(0, 0);  // mean of the four
    const passtest::Bgra want = {(0x50 + 0x98 + 0x7F + 0x60) / 4, (0x40 + 0x90 + 0x7F + 0x60) / 4,
                                 (0x30 + 0x88 + 0x7F + 0x60) / 4, (0x20 + 0x80 + 0x7F + 0x60) / 4};
    EXPECT_NEAR(one.b, want.b, 1);
    EXPECT_NEAR(one.g, want.g, 1);
    EXPECT_NEAR(one.r, want.r, 1);
    EXPECT_NEAR(one.a, want.a, 1);
}

TEST_F(ScreenGrab, AGrabThatBuildsMipsFillsLevelsOneToEightOnly) {
    const Picture picture = Quadrants();
    Put(picture, g_textureSlots[2]);
    device_->SetRenderTarget(g_textureSlots[2]);
    g_renderTargetSlot = 2;
    std::copy(g_screenCopySets[1], g_screenCopySets[1] + 3, g_screenCopy);  // 1024: levels 0..10
    device_->FillTexture(g_screenCopy[0], 0xABABABAB);
    g_grabBuildsMips = 1;
    GrabScreen(0);
    const Picture level8 = Get(g_screenCopy[0], 8);  // 4 x 4
    EXPECT_EQ(level8.At(0, 0), 0x20304050u);
    EXPECT_EQ(level8.At(3, 3), 0x60606060u);
    EXPECT_EQ(Get(g_screenCopy[0], 9).At(0, 0), 0xABABABABu);
    EXPECT_EQ(Get(g_screenCopy[0], 10).At(0, 0), 0xABABABABu);
}

TEST_F(ScreenGrab, CapturesCopyTheTargetIntoASlot) {
    const Picture picture = passtest::Pattern(1280, 768);
    Put(picture);
    // From the back buffer: the viewport rectangle, here at the slot's size, so nothing is stretched.
    g_viewport.x = 300;
    g_viewport.y = 200;
    g_viewport.width = 512;
    g_viewport.height = 512;
    Run("CaptureToTexture 12 1 1", &OpCaptureToTexture);
    const Picture slot = Get(g_textureSlots[12]);
    EXPECT_EQ(slot.At(0, 0), picture.At(300, 200));
    EXPECT_EQ(slot.At(511, 511), picture.At(811, 711));
    EXPECT_EQ(slot.At(17, 300), picture.At(317, 500));

    // The screen capture takes the whole 1280 x 768 screen whatever the viewport.
    Run("CaptureScreen 13 1 0", &OpCaptureScreen);
    const Picture screen = Get(g_textureSlots[13]);
    EXPECT_EQ(screen.At(0, 0), picture.At(1, 0));  // (0.5 * 2.5) = 1.25, (0.5 * 1.5) = 0.75
    EXPECT_EQ(screen.At(511, 511), picture.At(1278, 767));

    // On a 512 texture target the screen rectangle does not fit: nothing is copied.
    device_->SetRenderTarget(g_textureSlots[12]);
    g_renderTargetSlot = 12;
    Run("CaptureScreen 13 1 0", &OpCaptureScreen);
    EXPECT_EQ(Get(g_textureSlots[13]).argb, screen.argb);
    EXPECT_EQ(device_->Counters().refusedCalls, 1u);  // the copy
    device_->ResetCounters();
    // From a texture target the capture copies the whole slot.
    Run("CaptureToTexture 14 2 0", &OpCaptureToTexture);
    EXPECT_EQ(Get(g_textureSlots[14]).argb, slot.argb);
}

TEST_F(ScreenGrab, ProceduralTexturesGetDefinedMipLevels) {
    // Level 9 of the spot (1 x 1) is close to the mean of level 0, not what the memory held. Each of the
    // nine halvings rounds, so the result may lie a few steps off the exact mean.
    std::vector<std::uint8_t> level0;
    ASSERT_TRUE(device_->ReadTexture(SpotTexture, 0, &level0));
    double mean = 0;
    for (std::size_t i = 0; i < level0.size(); i += 4) {
        mean += level0[i];
    }
    mean /= static_cast<double>(level0.size() / 4);
    const passtest::Bgra one = Get(SpotTexture, 9).Channels(0, 0);
    EXPECT_NEAR(one.b, mean, 6.0);
    EXPECT_EQ(one.a, one.b);
    EXPECT_NEAR(Get(PlasmaTexture, 8).Channels(0, 0).r, 127, 6);  // the sines cancel over the picture
}

// The device keeps its own hold on the target: a slot recreated while it is the target goes on receiving
// the drawing in its old texture (the slot already names the new one) until the target changes.
TEST_F(ScreenGrab, ResizingTheTargetSlotDrawsOnIntoTheOldTextureUntilTheTargetChanges) {
    Put(passtest::Solid(1280, 768, 0xFF0000FF));
    RunProgram("RenderTarget 5\nTextureResize 5 2 0\nClearColor 255 0 0 255");
    EXPECT_EQ(g_renderTargetSlot, 5);
    EXPECT_EQ(device_->TextureWidth(g_textureSlots[5]), 128);
    EXPECT_EQ(g_textureSlotSize[5], 128);
    const gpu::TextureId held = device_->RenderTarget();
    EXPECT_NE(held, g_textureSlots[5]);
    EXPECT_NE(held, device_->BackBuffer());
    EXPECT_EQ(device_->GetViewport().width, 512u);
    const Picture old = Get(held);
    ASSERT_EQ(old.width, 512);
    EXPECT_EQ(old.At(0, 0), 0xFFFF0000u);
    EXPECT_EQ(old.At(511, 511), 0xFFFF0000u);
    const Picture back = GetBackBuffer();
    EXPECT_EQ(back.At(0, 0), 0xFF0000FFu);
    EXPECT_EQ(back.At(1279, 767), 0xFF0000FFu);

    // The next target change lets the old texture go: the slot's new texture takes the drawing.
    RunProgram("RenderTarget 5\nClearColor 0 255 0 255");
    EXPECT_EQ(device_->TextureWidth(held), 0);
    EXPECT_EQ(device_->RenderTarget(), g_textureSlots[5]);
    EXPECT_EQ(device_->GetViewport().width, 128u);
    EXPECT_EQ(Get(g_textureSlots[5]).At(127, 127), 0xFF00FF00u);
    EXPECT_EQ(GetBackBuffer().At(0, 0), 0xFF0000FFu);

    // A resize while the back buffer is the target changes nothing there.
    RunProgram("RenderTarget -1\nTextureResize 5 3 0\nClearColor 0 0 0 255");
    EXPECT_EQ(device_->RenderTarget(), device_->BackBuffer());
    EXPECT_EQ(GetBackBuffer().At(0, 0), 0xFF000000u);
}

// The stage the material-binding command set holds the slot's texture as the device's own reference: a
// resize of the slot leaves the stage sampling the old texture (the slot already names the new one)
// until the stage changes, which frees the old texture.
TEST_F(ScreenGrab, ResizingABoundSlotLeavesTheStageOnTheOldTextureUntilTheStageChanges) {
    SetFilter(0, gpu::Filter::Point);
    Put(passtest::Solid(512, 512, 0xFFFF0000u), g_textureSlots[5]);
    RunProgram("BindTextureMaterial 0 0 5 255\nTextureResize 5 2 0");
    const gpu::TextureId held = device_->Texture(0);
    ASSERT_NE(held, gpu::kNoTexture);
    EXPECT_NE(held, g_textureSlots[5]);
    EXPECT_EQ(device_->TextureWidth(held), 512);
    EXPECT_EQ(device_->TextureWidth(g_textureSlots[5]), 128);
    DrawPass(CopyPS);
    EXPECT_EQ(GetBackBuffer().At(0, 0), 0xFFFF0000u);
    EXPECT_EQ(GetBackBuffer().At(1279, 767), 0xFFFF0000u);

    // Binding the slot again puts its new texture on the stage and lets the old one go.
    Put(passtest::Solid(128, 128, 0xFF00FF00u), g_textureSlots[5]);
    RunProgram("BindTextureMaterial 0 0 5 255");
    EXPECT_EQ(device_->TextureWidth(held), 0);
    EXPECT_EQ(device_->Texture(0), g_textureSlots[5]);
    DrawPass(CopyPS);
    EXPECT_EQ(GetBackBuffer().At(0, 0), 0xFF00FF00u);
    EXPECT_EQ(GetBackBuffer().At(1279, 767), 0xFF00FF00u);

    // Emptying the stage lets go just as well.
    RunProgram("TextureResize 5 3 0");
    const gpu::TextureId again = device_->Texture(0);
    EXPECT_NE(again, g_textureSlots[5]);
    EXPECT_EQ(device_->TextureWidth(again), 128);
    device_->SetTexture(0, gpu::kNoTexture);
    EXPECT_EQ(device_->TextureWidth(again), 0);
}

}  // namespace
