// The built-in shaders drawn as full-screen passes on a headless 512 x 512 back buffer (so that screen copy
// #0 holds the picture texel for pixel), read back at chosen pixels and compared with their formulas.
#include <cmath>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "render/builtin_shaders.h"
#include "render/project_shaders.h"
#include "render/texture_slots.h"
#include "runtime/engine_buffers.h"
#include "support/builtin_shader_pass.h"

namespace {

using passtest::Bgra;
using passtest::Picture;

class BuiltinShaders : public passtest::PassTest {
protected:
    void SetUp() override { MakeEngine(512, 512); }

    // Draws a pass reading the back buffer on stage 0 and returns the back buffer.
    Picture Pass(gpu::ShaderId shader) {
        device_->SetTexture(0, g_screenCopy[0]);
        DrawPass(shader);
        return GetBackBuffer();
    }
};

void ExpectNear(const Bgra& got, const Bgra& want, int tolerance, const std::string& what) {
    EXPECT_NEAR(got.b, want.b, tolerance) << what << ": got " << got << ", want " << want;
    EXPECT_NEAR(got.g, want.g, tolerance) << what << ": got " << got << ", want " << want;
    EXPECT_NEAR(got.r, want.r, tolerance) << what << ": got " << got << ", want " << want;
    EXPECT_NEAR(got.a, want.a, tolerance) << what << ": got " << got << ", want " << want;
}

TEST_F(BuiltinShaders, AllFortyFiveAreCreatedAtStartUpPassThroughFirst) {
    ASSERT_EQ(kBuiltinShaderCount, 45);
    EXPECT_EQ(g_builtinShaders[0].handle, &PassThroughVS);
    int vertex = 0;
    for (const BuiltinShader& shader : g_builtinShaders) {
        EXPECT_NE(*shader.handle, gpu::kNoShader) << shader.name;
        vertex += shader.stage == gpu::ShaderStage::Vertex ? 1 : 0;
    }
    EXPECT_EQ(vertex, 2);
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());

    // The same step leaves every project shader slot without shaders.
    g_shaderSlots[3].vertexShader = PassThroughVS;
    g_shaderSlots[63].pixelShader = CopyPS;
    CompileBuiltinShaders();
    EXPECT_EQ(g_shaderSlots[3].vertexShader, gpu::kNoShader);
    EXPECT_EQ(g_shaderSlots[63].pixelShader, gpu::kNoShader);
}

// Guards the pixel-centre emulation: a pass that copies its input reproduces it exactly, with nearest-
// texel and with bilinear reads.
TEST_F(BuiltinShaders, AnIdentityCopyPassReproducesThePictureExactly) {
    const Picture picture = passtest::Pattern(512, 512);
    for (gpu::Filter filter : {gpu::Filter::Point, gpu::Filter::Linear}) {
        Put(picture);
        SetFilter(0, filter);
        const Picture out = Pass(CopyPS);
        int wrong = 0;
        for (std::size_t i = 0; i < out.argb.size(); ++i) {
            wrong += out.argb[i] != picture.argb[i] ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0) << "filter " << static_cast<int>(filter);
    }
}

TEST_F(BuiltinShaders, SimplePixelFormulas) {
    // Input colour: red 0.2, green 0.4, blue 0.6, alpha 0.8.
    const std::uint32_t input = 0xCC336699;
    struct Case {
        const char* what;
        gpu::ShaderId* shader;
        std::vector<float> registers;
        Bgra want;
    };
    const Case cases[] = {
        {"invert: 1 - S0, all four", &InvertPS, {}, {102, 153, 204, 51}},
        {"levels: saturate(S0 * 1.5 + 0.1)", &LevelsPS, {1.5f, 0.1f}, {255, 178, 102, 255}},
        {"desaturate fully: the mean", &DesaturatePS, {1.f}, {102, 102, 102, 204}},
        {"desaturate half", &DesaturatePS, {0.5f}, {128, 102, 77, 204}},
        {"fill colour, alpha kept", &FillColorKeepAlphaPS, {0.f, 1.f, 0.5f}, {128, 255, 0, 204}},
        {"sine colour with r = 0: alpha 0", &SineColorPS, {0.f, 1.f, 2.f, 3.f}, {238, 99, 0, 0}},
        {"colour multiply", &ColorMultiplyPS, {2.f, 0.5f, 1.f, 0.25f}, {153, 51, 102, 51}},
        {"posterize with no levels: black (NaN written as 0)", &PosterizePS, {0.f, 1.f}, {0, 0, 0, 204}},
        {"posterize 2 levels, gamma 1", &PosterizePS, {2.f, 1.f}, {128, 0, 0, 204}},
        {"show alpha", &ShowAlphaPS, {}, {204, 204, 204, 204}},
    };
    for (const Case& c : cases) {
        Put(passtest::Solid(512, 512, input));
        for (std::size_t r = 0; r < c.registers.size(); ++r) {
            SetRegister(static_cast<int>(r), c.registers[r]);
        }
        const Picture out = Pass(*c.shader);
        ExpectNear(out.Channels(200, 300), c.want, 1, c.what);
    }
}

TEST_F(BuiltinShaders, DirectionalBlursWeighTheirTapsLinearly) {
    // A white texel on opaque black; with px = 512 the taps lie 2 texels apart.
    Picture impulse = passtest::Solid(512, 512, 0xFF000000);
    impulse.argb[200 * 512 + 100] = 0xFFFFFFFF;
    SetFilter(0, gpu::Filter::Point);
    struct Case {
        gpu::ShaderId* shader;
        int dx, dy;  // the blur direction
    };
    for (const Case& c : {Case{&VerticalBlurPlusPS, 0, 1}, Case{&HorizontalBlurMinusPS, -1, 0}}) {
        Put(impulse);
        SetRegister(0, 3.f);  // taps
        SetRegister(1, 512.f);
        const Picture out = Pass(*c.shader);
        // Pixel p reads p + d * 2k for k = 2, 1, 0 with weights 1, 2, 3 (of 6).
        const int weights[5] = {3, 0, 2, 0, 1};
        for (int step = 0; step < 5; ++step) {
            const int x = 100 - c.dx * step, y = 200 - c.dy * step;
            EXPECT_NEAR(out.Channels(x, y).g, 255.0 * weights[step] / 6.0, 1.0) << "step " << step;
            EXPECT_EQ(out.Channels(x, y).a, 255);
        }
        EXPECT_EQ(out.Channels(100 + c.dx, 200 + c.dy).g, 0);
    }

    // One tap copies; no taps give black; more than 255 taps count as 255.
    Put(impulse);
    SetRegister(0, 1.f);
    EXPECT_EQ(Pass(VerticalBlurMinusPS).argb, impulse.argb);
    SetRegister(0, 0.f);
    EXPECT_EQ(Pass(VerticalBlurMinusPS).At(100, 200), 0u);
    Put(impulse);
    SetRegister(0, 255.f);
    const Picture capped = Pass(HorizontalBlurPlusPS);
    Put(impulse);
    SetRegister(0, 30000.f);
    EXPECT_EQ(Pass(HorizontalBlurPlusPS).argb, capped.argb);
}

TEST_F(BuiltinShaders, DisplaceMovesThePictureByTheCentredMap) {
    const Picture picture = passtest::Pattern(512, 512);
    Put(picture);
    // Map red 1 and green 0: centred, +0.5 and -0.5.
    device_->FillTexture(g_textureSlots[20], 0xFFFF0000);
    device_->SetTexture(1, g_textureSlots[20]);
    SetFilter(0, gpu::Filter::Point);
    SetRegister(0, 16.f / 512.f);  // amp1: 8 texels right
    SetRegister(1, 8.f / 512.f);   // amp2: 4 texels up
    SetRegister(2, 0.3f);          // map offsets: the map is uniform
    SetRegister(3, -0.2f);
    const Picture out = Pass(DisplacePS);
    int wrong = 0;
    for (int y = 4; y < 512; y += 3) {
        for (int x = 0; x < 504; x += 5) {
            wrong += out.At(x, y) != picture.At(x + 8, y - 4) ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);

    // DisplaceRgbPS: each channel moved by its own amplitudes, alpha from the map.
    Put(picture);
    device_->FillTexture(g_textureSlots[20], 0x40FFFF00);  // red 1, green 1, alpha 0.25
    const float amplitudes[6] = {2.f / 512, 0.f, -3.f / 512, 0.f, 1.f / 512, 0.f};
    for (int r = 0; r < 6; ++r) {
        SetRegister(r, amplitudes[r]);
    }
    const Picture rgb = Pass(DisplaceRgbPS);
    const Bgra got = rgb.Channels(100, 100);
    EXPECT_EQ(got.r, picture.Channels(102, 100).r);
    EXPECT_EQ(got.g, picture.Channels(100, 101).g);
    EXPECT_EQ(got.b, picture.Channels(97, 100).b);
    EXPECT_EQ(got.a, 64);
}

TEST_F(BuiltinShaders, AdjustHslRotatesHueAndScalesTheColourLength) {
    struct Case {
        const char* what;
        std::uint32_t input;
        float hue, saturation, contrast, brightness;
        Bgra want;
    };
    const Case cases[] = {
        {"red turned a third: green", 0x80FF0000, 1.f / 3, 1.f, 0.f, 0.f, {0, 255, 0, 128}},
        {"identity on a mid colour", 0xFF996633, 0.f, 1.f, 0.f, 0.f, {51, 102, 153, 255}},
        {"no saturation: grey of the lightness", 0xFF996633, 0.f, 0.f, 0.f, 0.f, {102, 102, 102, 255}},
        {"brightness 1 doubles a grey", 0x10333333, 0.f, 1.f, 0.f, 1.f, {102, 102, 102, 16}},
        {"contrast 1 squares the relative length", 0xFF808080, 0.f, 1.f, 1.f, 0.f, {64, 64, 64, 255}},
        {"black stays black", 0xFF000000, 0.5f, 2.f, 1.f, 1.f, {0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        Put(passtest::Solid(512, 512, c.input));
        SetRegister(0, c.hue);
        SetRegister(1, c.saturation);
        SetRegister(2, c.contrast);
        SetRegister(3, c.brightness);
        SetRegister(4, 1.f);  // HueCycles
        ExpectNear(Pass(AdjustHslPS).Channels(10, 20), c.want, 1, c.what);
    }
}

TEST_F(BuiltinShaders, DepthShadersReadTheDepthTextureAsTextureMinusThree) {
    Put(passtest::Solid(512, 512, 0xFF204060));
    // DepthViewPS: d = (1 - depth) * 32, from the depth texture's top-left quarter.
    device_->Clear(false, true, 0, 31.f / 32.f);
    BindTexture(0, -3, 0);
    EXPECT_EQ(device_->Texture(0), g_depthTexture);
    SetRegister(0, 512.f / 2048.f);
    SetRegister(1, 512.f / 2048.f);
    DrawPass(DepthViewPS);
    ExpectNear(GetBackBuffer().Channels(300, 100), {255, 255, 255, 255}, 1, "depth 31/32");
    device_->Clear(false, true, 0, 1.f);
    DrawPass(DepthViewPS);
    ExpectNear(GetBackBuffer().Channels(300, 100), {0, 0, 0, 255}, 1, "depth 1");

    // PositionFromDepthPS by name: c2 = (c - 0.5) * tVI as a row vector, c3 = 0.25 c2 / (1 - d + 1/32)
    // + 0.5 - v1 / 4, with d = 0 here. A translation row in tVI moves x by -0.5 * 0.2.
    gpu::Mat4 tvi = {};
    for (int i = 0; i < 4; ++i) {
        tvi.m[i][i] = 1.f;
    }
    tvi.m[3][0] = 0.2f;
    gpu::RegisterFile& registers = device_->Registers(gpu::ShaderStage::Pixel);
    ASSERT_TRUE(g_positionFromDepthConstants.SetMatrix(registers, "tVI", tvi));
    ASSERT_TRUE(g_positionFromDepthConstants.SetVector(registers, "v1", {0.4f, 0.f, 0.f, 0.f}));
    EXPECT_FALSE(g_positionFromDepthConstants.SetFloat(registers, "rx", 1.f));  // declared, not read
    DrawPass(PositionFromDepthPS);
    // (Pixel (100, 60) reads depth texel (402, 242), inside the square the clears reached.)
    const Bgra got = GetBackBuffer().Channels(100, 60);
    const double u = 100.5 / 512, v = 60.5 / 512, scale = 0.25 / (1.0 + 1.0 / 32);
    const double x = scale * (u - 0.5 - 0.1) + 0.5 - 0.1;
    const double y = 1.0 - (scale * (0.5 - v) + 0.5);
    const double z = scale * (-1.0 / 32 - 0.5) + 0.5;
    ExpectNear(got, {static_cast<int>(std::lround(z * 255)), static_cast<int>(std::lround(y * 255)),
                     static_cast<int>(std::lround(x * 255)), 255},
               1, "position from depth");
}

// The level-of-detail blur spreads its taps by the level asked for, (1/R) 2^lod, also where the level it
// reads stops at 8. Left half white, right half black: level 8 is one white and one black texel, and with
// wrapping addresses pixel x = 128 (u = 0.251) finds white at u, u + 1, u + 2 ... and black at u + 0.5.
TEST_F(BuiltinShaders, LodBlurSpreadsItsTapsByTheLevelAskedForBeyondTheLastLevelRead) {
    Picture halves = passtest::Solid(512, 512, 0xFF000000);
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 256; ++x) {
            halves.argb[static_cast<std::size_t>(y) * 512 + x] = 0xFFFFFFFF;
        }
    }
    SetFilter(0, gpu::Filter::Point);
    device_->Sampler(0).mip = gpu::Filter::Point;
    g_grabBuildsMips = 1;
    struct Case {
        float width;  // lod = 1 + width
        int white;    // taps of nine that read white
    };
    // lod 9, offset 1: the four diagonal taps land on u again, the two horizontal ones at u +- 1.6 on
    // black. lod 10, offset 2: every tap reads white (u +- 3.2 wraps to 0.45 and 0.05).
    for (const Case& c : {Case{8.f, 7}, Case{9.f, 9}}) {
        Put(halves);
        SetRegister(0, 512.f);  // R
        SetRegister(1, c.width);
        SetRegister(2, 0.f);    // bp
        SetRegister(3, 1.f);    // sc
        SetRegister(4, 0.f);    // no jitter
        SetRegister(5, 0.f);
        const Picture out = Pass(LodBlurPS);
        EXPECT_NEAR(out.Channels(128, 200).g, 255.0 * c.white / 9.0, 1.0) << "lod " << 1 + c.width;
    }
    g_grabBuildsMips = 0;
}

}  // namespace
