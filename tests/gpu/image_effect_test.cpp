// The blur, displacement, generator, image-space and depth passes drawn on a headless device and read
// back, with values computed from their formulas.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gpu/math.h"
#include "render/presets.h"
#include "render/texture_slots.h"
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/engine_buffers.h"
#include "support/builtin_shader_pass.h"

namespace {

using passtest::Bgra;
using passtest::Picture;

void ExpectGrey(const Bgra& got, double grey, double alpha, double tolerance, const std::string& what) {
    EXPECT_NEAR(got.r, grey * 255.0, tolerance) << what << ": got " << got;
    EXPECT_NEAR(got.g, grey * 255.0, tolerance) << what << ": got " << got;
    EXPECT_NEAR(got.b, grey * 255.0, tolerance) << what << ": got " << got;
    EXPECT_NEAR(got.a, alpha * 255.0, tolerance) << what << ": got " << got;
}

// 8 x 8 blocks of 64 pixels, each of its own colour.
Picture Blocks() {
    Picture p = passtest::Solid(512, 512, 0);
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x) {
            const std::uint32_t bx = static_cast<std::uint32_t>(x / 64), by = static_cast<std::uint32_t>(y / 64);
            p.argb[static_cast<std::size_t>(y) * 512 + x] = 0xFF000000u | (bx * 32 + 16) << 16 | (by * 32 + 16) << 8 |
                                                            ((bx + by) * 16);
        }
    }
    return p;
}

// On a 512 x 512 back buffer screen copy #0 holds the picture texel for pixel, and the blur's tap spacing
// 2/px is 2 pixels.
class ImageEffect : public passtest::PassTest {
protected:
    void SetUp() override {
        MakeEngine(512, 512);
        SetColorWriteMode(0);
    }
};

// Alpha written too.
class ImageEffectScreen : public passtest::PassTest {
protected:
    void SetUp() override {
        MakeEngine(1280, 768);
        SetColorWriteMode(1);
    }

    // The flat frame: world and view the unit view, square projection, lighting off, depth tested.
    void FlatFrame() {
        device_->SetTransform(gpu::Transform::World, UnitViewMatrix);
        g_view = gpu::MatIdentity();
        ApplyViewTransform(0);
        SetProjectionMode(1);
        device_->Rs().lighting = false;
        device_->Clear(false, true, 0, 1.f);
    }
};

TEST_F(ImageEffect, DirectionalBlurSpreadsAColumnIntoASymmetricTriangleKeepingItsSum) {
    // A white column at x = 256 on black. One axis is a plus pass, (3 p(x) + 2 p(x + 2) + p(x + 4)) / 6,
    // then a minus pass the other way: weights 1, 8/3, 14/3, 8/3, 1 (of 12) two pixels apart.
    Picture column = passtest::Solid(512, 512, 0xFF000000);
    for (int y = 0; y < 512; ++y) column.argb[static_cast<std::size_t>(y) * 512 + 256] = 0xFFFFFFFF;
    struct Case {
        const char* command;
        std::vector<double> profile;  // x = 250 .. 262
    };
    const std::vector<double> unchanged = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    const Case cases[] = {
        {"DirectionalBlur 3 1", {0, 0, 3 / 36.0, 0, 8 / 36.0, 0, 14 / 36.0, 0, 8 / 36.0, 0, 3 / 36.0, 0, 0}},
        {"DirectionalBlur 3 0", {0, 0, 3 / 36.0, 0, 8 / 36.0, 0, 14 / 36.0, 0, 8 / 36.0, 0, 3 / 36.0, 0, 0}},
        {"DirectionalBlur 3 2", unchanged},  // along the column
        {"DirectionalBlur 0 0", unchanged},
        {"DirectionalBlur 1 0", unchanged},  // one tap at offset 0
        {"DirectionalBlur 3 5", unchanged},  // no such direction
        {"DirectionalBlur -5 1", std::vector<double>(13, -1.0)},  // no taps: black (alpha not written)
    };
    for (const Case& c : cases) {
        Put(column);
        RunProgram(c.command);
        const Picture out = GetBackBuffer();
        double sum = 0;
        for (int x = 0; x < 512; ++x) sum += out.Channels(x, 300).g;
        for (int i = 0; i < 13; ++i) {
            const Bgra got = out.Channels(250 + i, 300);
            if (c.profile[i] < 0) {
                EXPECT_EQ(got, (Bgra{0, 0, 0, 255})) << c.command << " at x " << 250 + i;
            } else {
                ExpectGrey(got, c.profile[i], 1.0, 2.0, std::string(c.command) + " at x " + std::to_string(250 + i));
            }
        }
        if (c.profile[0] >= 0) {
            EXPECT_NEAR(sum, 255.0, 255.0 * 0.02) << c.command;
        }
        EXPECT_EQ(g_grabFilter, 0) << c.command;
    }
}

TEST_F(ImageEffect, PassesOnAUniformPictureAndDisplacementByAMap) {
    // Uniform grey 0.25 (64), alpha written.
    struct Uniform {
        const char* command;
        double grey, alpha;
    };
    const double g = 64 / 255.0;
    const Uniform uniform[] = {
        {"Emboss 3 0 0 0", 0.5, 0.5},        // 0.5 - p/2 + p/2
        {"Sharpen 0 0 10", g, 1.0},          // nothing blurred: nothing to sharpen
        {"Glow 0 0 10", 2 * g, 1.0},         // picture + 1 x picture
        {"Glow 4 0 10", 2 * g, 1.0},         // a blurred uniform picture is the same
        {"LodBlur 20 0 0 0 0", g, 1.0},      // nine taps of level 2.9
        {"LodBlur 200 0 0 0 50", g, 1.0},    // level 20.9 and more, read at level 8
        {"LodBlur 1 0 0 0 0", g, 1.0},       // width 0: nine reads of the same texel of level 1
        {"LodBlur 0 0 0 0 0", g, 1.0},       // only a grab
        {"MaskedLodBlur 200 0 0 0 0 -1 0 0 0", g, 1.0},
        {"LodBlur 5 0 0 100 0", 2 * g, 1.0},  // gain 2
        {"NormalMap", 0.5, 1.0},              // flat: (0.5, 0.5, 1)
    };
    for (const Uniform& c : uniform) {
        Put(passtest::Solid(512, 512, 0xFF404040));
        RunProgram(std::string("ColorWriteMode 1\n") + c.command);
        const Bgra got = GetBackBuffer().Channels(100, 400);
        if (std::string(c.command) == "NormalMap") {
            EXPECT_EQ(got.b, 255) << got;
            EXPECT_NEAR(got.g, 127.5, 1.0) << got;
            EXPECT_NEAR(got.r, 127.5, 1.0) << got;
            EXPECT_EQ(got.a, 255) << got;
        } else {
            ExpectGrey(got, c.grey, c.alpha, 2.0, c.command);
        }
        EXPECT_EQ(g_grabBuildsMips, std::string(c.command).starts_with("LodBlur 0 ") ? 1 : 0) << c.command;
        g_grabBuildsMips = 0;
    }

    // Displacement of 8 x 8 blocks read at block centres: a neutral map moves nothing, a map of red 1
    // with amplitude 1/2 reads a quarter of the width further right.
    const Picture blocks = Blocks();
    struct Displace {
        const char* command;
        std::uint32_t map;  // uniform map in slot 10
        int shiftBlocks;
    };
    const Displace displace[] = {
        {"Displace -1 10 512 512 0 0", 0xFF808080, 0},
        {"Displace -1 10 256 0 0 0", 0xFFFF8080, 2},
        {"Displace -1 10 256 0 250 -250", 0xFFFF8080, 2},  // the map offset moves within a uniform map
        {"DisplaceRGB -1 10 0 0 0 0 0 0", 0xFFFF8080, 0},
        {"DisplaceRGB -1 10 128 128 128 0 0 0", 0xFFFF0000, 2},  // u + r x 0.25
        {"ZoomDisplaceRGB -1 10 0 0 0", 0xFFFF8080, 0},
    };
    for (const Displace& c : displace) {
        Put(blocks);
        Put(passtest::Solid(512, 512, c.map), g_textureSlots[10]);
        RunProgram(c.command);
        const Picture out = GetBackBuffer();
        for (int by = 0; by < 8; ++by) {
            for (int bx = 0; bx < 8; ++bx) {
                const int sx = (bx + c.shiftBlocks) % 8;
                const std::uint32_t want = blocks.At(sx * 64 + 32, by * 64 + 32) & 0x00FFFFFFu;
                EXPECT_EQ(out.At(bx * 64 + 32, by * 64 + 32) & 0x00FFFFFFu, want)
                    << c.command << " block " << bx << ", " << by;
            }
        }
    }
}

TEST_F(ImageEffect, GeneratorsAndImageSpacePasses) {
    // Fractal noise: an x offset of 0.25 at zoom 1 moves the picture right by a quarter of the width.
    RunProgram("ColorWriteMode 1\nFbmNoise 0 0 10");
    const Picture noise = GetBackBuffer();
    RunProgram("FbmNoise 250 0 10");
    const Picture shifted = GetBackBuffer();
    int wrong = 0, distinct = 0;
    for (int y = 0; y < 512; y += 7) {
        for (int x = 0; x + 128 < 512; ++x) {
            const Bgra a = noise.Channels(x, y), b = shifted.Channels(x + 128, y);
            wrong += std::abs(a.g - b.g) > 1 || b.a != 255 ? 1 : 0;
            distinct += a.g != noise.Channels(0, 0).g ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(distinct, 1000) << "the noise is not flat";

    // Mirrored edges across the whole width: a horizontal ramp becomes half and half at the edges and
    // stays itself in the middle.
    Picture ramp = passtest::Solid(512, 512, 0);
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x) {
            const std::uint32_t v = static_cast<std::uint32_t>(x / 2);
            ramp.argb[static_cast<std::size_t>(y) * 512 + x] = 0xFF000000u | v << 16 | v << 8 | v;
        }
    }
    Put(ramp);
    RunProgram("MirrorEdges 128 0");
    const Picture mirrored = GetBackBuffer();
    EXPECT_NEAR(mirrored.Channels(0, 300).g, 127.5, 1.0);
    EXPECT_NEAR(mirrored.Channels(511, 300).g, 127.5, 1.0);
    EXPECT_NEAR(mirrored.Channels(256, 300).g, 128.0, 1.0);
    // A quarter in: q = 0.25, so 3/4 of the picture and 1/4 of the mirror.
    EXPECT_NEAR(mirrored.Channels(128, 300).g, 0.75 * 64 + 0.25 * 191.5, 1.5);
}

TEST_F(ImageEffect, FormulaLimitsGiveFinitePicturesOnAFloatTarget) {
    const gpu::TextureId target = device_->CreateTexture(64, 64, 1, gpu::Format::RGBA32F, true);
    ASSERT_NE(target, gpu::kNoTexture);
    device_->SetRenderTarget(target);
    g_viewport = device_->GetViewport();
    struct Case {
        const char* command;
        std::vector<float> allowed;  // every channel of every pixel is one of these (empty: any finite)
    };
    const Case cases[] = {
        {"Fractal 0 0 0 512 0 0 0", {0.f}},  // no iterations: the formula's 0/0 is written as 0
        {"Fractal 0 0 -20 512 0 128 0", {}},
        {"Fractal 64 64 32767 512 0 0 0", {}},  // 255 iterations at most
        // A threshold of 1: the raster is hard, grey 0 or 1 times the colour 0.5, alpha 1.
        {"Halftone 10 103 0 256", {0.f, 0.5f, 1.f}},
        {"Halftone 10 32767 45 256", {0.f, 0.5f, 1.f}},
    };
    for (const Case& c : cases) {
        device_->Clear(true, false, 0x80808080, 1.f);
        RunProgram(std::string("ColorWriteMode 1\n") + c.command);
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(device_->ReadTexture(target, 0, &bytes));
        std::vector<float> texels(bytes.size() / 4);
        std::memcpy(texels.data(), bytes.data(), bytes.size());
        int bad = 0;
        for (float v : texels) {
            bool ok = std::isfinite(v);
            if (ok && !c.allowed.empty()) {
                ok = false;
                for (float a : c.allowed) ok = ok || std::fabs(v - a) < 0.003f;
            }
            bad += ok ? 0 : 1;
        }
        EXPECT_EQ(bad, 0) << c.command;
    }
}

TEST_F(ImageEffectScreen, DotsDrawOnePixelPerPointWhereTheHashPutsIt) {
    FlatFrame();
    const int counts[] = {1, 6};
    for (int n : counts) {
        Put(passtest::Solid(1280, 768, 0xFF000000));
        RunProgram("Dots " + std::to_string(n));
        const Picture out = GetBackBuffer();
        // Point i: x = (low byte of trunc(sinf(i) 32768))/64 - 2, y = (low byte of trunc(cosf(i) 32768))
        // /128 x 1.5 - 1.5; z = 2 after world and view, so the pixel is ((x/2 + 1) 640, (1 - y/2) 384).
        std::vector<std::pair<int, int>> expected;
        for (int i = 0; i < n; ++i) {
            const int s = ToInt32Trunc(static_cast<float>(std::sin(i)) * 32768.0) & 255;
            const int c = ToInt32Trunc(static_cast<float>(std::cos(i)) * 32768.0) & 255;
            const double x = s / 64.0 - 2.0, y = c / 128.0 * 1.5 - 1.5;
            expected.emplace_back(static_cast<int>((x / 2 + 1) * 640), static_cast<int>((1 - y / 2) * 384));
        }
        int lit = 0;
        for (int py = 0; py < 768; ++py) {
            for (int px = 0; px < 1280; ++px) {
                if ((out.At(px, py) & 0x00FFFFFFu) == 0) continue;
                ++lit;
                EXPECT_EQ(out.At(px, py) & 0x00FFFFFFu, 0x00FFFFFFu) << px << ", " << py;
                bool near = false;
                for (const auto& [ex, ey] : expected) near = near || (std::abs(px - ex) <= 1 && std::abs(py - ey) <= 1);
                EXPECT_TRUE(near) << "unexpected lit pixel " << px << ", " << py;
            }
        }
        EXPECT_EQ(lit, n);
        EXPECT_EQ(g_blendMode, 1);
    }
    EXPECT_TRUE(std::memcmp(&device_->GetTransform(gpu::Transform::View), &g_view, sizeof g_view) == 0);
}

TEST_F(ImageEffectScreen, DepthViewShowsTheTargetsShareOfTheDepthTexture) {
    // Depth 1 everywhere, 0.99 over the back buffer's top-left quarter: grey 32 x 0.01 there.
    const double grey = 0.32;
    auto clearDepth = [&] {
        device_->Clear(false, true, 0, 1.f);
        gpu::Viewport quarter;
        quarter.width = 640;
        quarter.height = 384;
        ASSERT_TRUE(device_->SetViewport(quarter));
        device_->Clear(false, true, 0, 0.99f);
        SetViewportMode(0);
    };
    clearDepth();
    RunProgram("DepthView 0");
    Picture out = GetBackBuffer();
    ExpectGrey(out.Channels(100, 100), grey, 1.0, 2.0, "inside the quarter");
    ExpectGrey(out.Channels(639, 383), grey, 1.0, 2.0, "corner of the quarter");
    ExpectGrey(out.Channels(700, 100), 0.0, 1.0, 2.0, "right of it");
    ExpectGrey(out.Channels(100, 500), 0.0, 1.0, 2.0, "below it");

    // Into slot 5: the back buffer's share fills the slot, and the back buffer is the target again.
    Put(passtest::Solid(1280, 768, 0xFF203040));
    clearDepth();
    RunProgram("DepthView 1 5");
    const Picture slot = Get(g_textureSlots[5]);
    ExpectGrey(slot.Channels(200, 200), grey, 1.0, 2.0, "slot 5, top-left quarter");
    ExpectGrey(slot.Channels(300, 100), 0.0, 1.0, 2.0, "slot 5, right half");
    EXPECT_EQ(GetBackBuffer().argb, passtest::Solid(1280, 768, 0xFF203040).argb);
    EXPECT_EQ(device_->RenderTarget(), g_backBuffer);
    EXPECT_EQ(g_renderTargetSlot, -1);
    EXPECT_EQ(g_viewport.width, 1280u);
    EXPECT_EQ(g_viewport.height, 768u);

    // A slot target of 512 shows a 512 x 512 share (0.25 of the texture).
    Put(passtest::Solid(512, 512, 0xFF203040), g_textureSlots[6]);
    RunProgram("RenderTarget 6\nDepthView 0");
    const Picture share = Get(g_textureSlots[6]);
    ExpectGrey(share.Channels(500, 300), grey, 1.0, 2.0, "slot target, inside the quarter");
    ExpectGrey(share.Channels(500, 400), 0.0, 1.0, 2.0, "slot target, below row 384");

    // A slot outside 0..68, or one without a texture, draws into the current target and still ends on
    // the back buffer.
    device_->ReleaseTexture(g_textureSlots[7]);
    g_textureSlots[7] = gpu::kNoTexture;
    for (const char* command : {"RenderTarget 6\nDepthView 1 69", "RenderTarget 6\nDepthView 1 7"}) {
        Put(passtest::Solid(512, 512, 0xFF203040), g_textureSlots[6]);
        RunProgram(command);
        // Slot pixel (100, 100) reads depth texel (250, 150) of the back buffer's share.
        ExpectGrey(Get(g_textureSlots[6]).Channels(100, 100), grey, 1.0, 2.0, command);
        EXPECT_EQ(device_->RenderTarget(), g_backBuffer) << command;
        EXPECT_EQ(g_renderTargetSlot, -1) << command;
    }
}

TEST_F(ImageEffectScreen, PositionFromDepthRebuildsCameraSpaceThroughTheTransposedView) {
    // Depth 1 (d = 0) and a view that is the identity but for V12 = 0.5. At u = 0.5, v = 0.25:
    // c - 0.5 = (0, 0.25, -0.53125, -0.5); times transpose(view) x = 0.125; scaled by 0.25/1.03125 and
    // moved by 0.5 - v1/4 with v1 = 0: (0.5303, 1 - 0.5606, 0.3712).
    device_->Clear(false, true, 0, 1.f);
    g_view = gpu::MatIdentity();
    g_view.m[0][1] = 0.5f;
    RunProgram("PositionFromDepth -3");
    const Bgra got = GetBackBuffer().Channels(640, 192);
    const double scale = 0.25 / (1.0 + 1.0 / 32);
    EXPECT_NEAR(got.r, (scale * 0.125 + 0.5) * 255, 2.0) << got;
    EXPECT_NEAR(got.g, (1.0 - (scale * 0.25 + 0.5)) * 255, 2.0) << got;
    EXPECT_NEAR(got.b, (scale * -0.53125 + 0.5) * 255, 2.0) << got;
    EXPECT_EQ(got.a, 255);
}

TEST_F(ImageEffect, ShadowDarkensWhereThePositionLiesBehindTheLightsDepth) {
    // Positions (0.5, 0.5, 0.4, 1) in slot 10, the picture 0.8 in slot 12. With p = position - 0.5 the
    // light depth is read at (p x light) / (z + 1/32) + 0.5 and s = depth - 0.4: below 0.1 the picture
    // stays, else it loses 1 - s.
    Put(passtest::Solid(512, 512, 0xFF808066), g_textureSlots[10]);
    Put(passtest::Solid(512, 512, 0xCCCCCCCC), g_textureSlots[12]);
    struct Case {
        const char* what;
        std::uint32_t leftDepth, rightDepth;  // grey of the light depth picture's halves (slot 11)
        float m30;                            // row 4, column 1 of the light matrix
        double want;
    };
    const Case cases[] = {
        {"0.45: within 0.1, lit", 115, 115, 0.f, 0.8},
        {"0.9: s = 0.5", 230, 230, 0.f, 0.8 - (1.0 - (230 / 255.0 - 0.4))},
        {"0.3: in front, lit", 77, 77, 0.f, 0.8},
        // p = (0, 0, -0.1, 0.5): x reads 0.5 - 0.5 m30 / 0.06875 from the row vector times the matrix.
        {"light matrix moves the look-up into the right half", 230, 115, -0.03f, 0.8},
        {"without the move it reads the left half", 230, 115, 0.f, 0.8 - (1.0 - (230 / 255.0 - 0.4))},
    };
    for (const Case& c : cases) {
        Picture depth = passtest::Solid(512, 512, 0xFF000000u | c.rightDepth * 0x010101u);
        for (int y = 0; y < 512; ++y) {
            for (int x = 0; x < 256; ++x) {
                depth.argb[static_cast<std::size_t>(y) * 512 + x] = 0xFF000000u | c.leftDepth * 0x010101u;
            }
        }
        Put(depth, g_textureSlots[11]);
        LightMatrix = gpu::MatIdentity();
        LightMatrix.m[3][0] = c.m30;
        RunProgram("ColorWriteMode 1\nShadow 10 11 12");
        const Picture out = GetBackBuffer();
        for (int x : {20, 250, 260, 500}) ExpectGrey(out.Channels(x, 300), c.want, c.want, 2.0, c.what);
    }
}

}  // namespace
