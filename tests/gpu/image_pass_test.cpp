// The pass operators drawn on a headless device and read back: the pass machinery and the image command,
// the colour and alpha passes, the colour-write wrapping and the blend variant of the pass quad.
#include <cmath>
#include <string>
#include <vector>

#include "image/screen_pass.h"
#include "render/presets.h"
#include "render/texture_slots.h"
#include "support/builtin_shader_pass.h"

namespace {

using passtest::Bgra;
using passtest::Picture;

// Red 0.2, green 0.4, blue 0.6, alpha 0.8.
constexpr std::uint32_t kColour = 0xCC336699;

struct Rgba {
    double r, g, b, a;  // 0..1
};

void ExpectRgba(const Bgra& got, const Rgba& want, double tolerance, const std::string& what) {
    EXPECT_NEAR(got.r, want.r * 255.0, tolerance) << what << ": got " << got;
    EXPECT_NEAR(got.g, want.g * 255.0, tolerance) << what << ": got " << got;
    EXPECT_NEAR(got.b, want.b * 255.0, tolerance) << what << ": got " << got;
    EXPECT_NEAR(got.a, want.a * 255.0, tolerance) << what << ": got " << got;
}

class ImagePass : public passtest::PassTest {
protected:
    // As a frame starts: colour writes red, green and blue.
    void SetUp() override {
        PassTest::SetUp();
        SetColorWriteMode(0);
    }
};

class ImagePassScreen : public ImagePass {
protected:
    void SetUp() override {
        MakeEngine(1280, 768);
        SetColorWriteMode(0);
    }
};

// On a 512 x 512 back buffer screen copy #0 holds the picture texel for pixel.
class ImagePassSquare : public ImagePass {
protected:
    void SetUp() override {
        MakeEngine(512, 512);
        SetColorWriteMode(0);
    }
};

TEST_F(ImagePassScreen, DrawImageReplacesTheViewportWithTheSlotTexelForPixel) {
    // A one-texel checker of opaque black and transparent white: with bilinear reads every pixel must
    // land on its texel's centre, and the transparent texels replace the target's colour and alpha.
    Picture checker = passtest::Solid(512, 512, 0);
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x) {
            checker.argb[static_cast<std::size_t>(y) * 512 + x] = (x + y) % 2 == 0 ? 0xFF000000 : 0x00FFFFFF;
        }
    }
    Put(checker, g_textureSlots[7]);
    const Picture background = passtest::Solid(1280, 768, 0x80406080);
    Put(background);
    SetColorWriteMode(1);
    SetFilter(0, gpu::Filter::Linear);
    RunProgram("ViewportRect 0 0 512 512\nDrawImage 7");
    Picture out = GetBackBuffer();
    int wrong = 0;
    for (int y = 0; y < 768; ++y) {
        for (int x = 0; x < 1280; ++x) {
            const std::uint32_t want = x < 512 && y < 512 ? checker.At(x, y) : background.At(x, y);
            wrong += out.At(x, y) != want ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);

    // Orientation: the slot's top half comes out at the top of the viewport.
    Picture halves = passtest::Solid(512, 512, 0xFF0000FF);
    std::fill(halves.argb.begin(), halves.argb.begin() + 256 * 512, 0xFFFF0000);
    Put(halves, g_textureSlots[8]);
    SetFilter(0, gpu::Filter::Point);
    RunProgram("ViewportFull\nDrawImage 8");
    out = GetBackBuffer();
    for (int y : {0, 200, 383, 384, 600, 767}) {
        EXPECT_EQ(out.At(640, y), y < 384 ? 0xFFFF0000u : 0xFF0000FFu) << "row " << y;
    }

    // Slots outside 0..255 draw nothing.
    Put(background);
    RunProgram("DrawImage 256\nDrawImage -1\nDrawImage -5");
    EXPECT_EQ(GetBackBuffer().argb, background.argb);
}

TEST_F(ImagePassSquare, InvertTwiceRestoresThePictureAndASlotTargetLeavesTheBackBufferAlone) {
    const Picture picture = passtest::Pattern(512, 512);
    Put(picture);
    RunProgram("Invert");
    Picture once = GetBackBuffer();
    int wrong = 0;
    for (std::size_t i = 0; i < once.argb.size(); ++i) {
        wrong += once.argb[i] != (picture.argb[i] ^ 0x00FFFFFFu) ? 1 : 0;  // RGB inverted, alpha kept
    }
    EXPECT_EQ(wrong, 0);
    RunProgram("Invert");
    EXPECT_EQ(GetBackBuffer().argb, picture.argb);

    // A pass on a texture target reads and writes that slot.
    const Picture other = passtest::Pattern(512, 512);
    Put(passtest::Solid(512, 512, 0xFF102030));
    Put(other, g_textureSlots[5]);
    RunProgram("RenderTarget 5\nInvert");
    const Picture slot = Get(g_textureSlots[5]);
    wrong = 0;
    for (std::size_t i = 0; i < slot.argb.size(); ++i) {
        wrong += slot.argb[i] != (other.argb[i] ^ 0x00FFFFFFu) ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(GetBackBuffer().argb, passtest::Solid(512, 512, 0xFF102030).argb);
}

TEST_F(ImagePass, ColourAndAlphaPassesOnOneColour) {
    // Stage-1 textures: a reversed grey ramp (texel x holds 255 - x/2) and a mask of alpha 64.
    Picture ramp = passtest::Solid(512, 512, 0);
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 512; ++x) {
            const std::uint32_t v = 255u - static_cast<std::uint32_t>(x / 2);
            ramp.argb[static_cast<std::size_t>(y) * 512 + x] = 0xFF000000u | v << 16 | v << 8 | v;
        }
    }
    Put(ramp, g_textureSlots[9]);
    Put(passtest::Solid(512, 512, 0x40FFFFFF), g_textureSlots[10]);
    const double mask = 64.0 / 255.0;
    struct Case {
        const char* command;
        Rgba want;
    };
    const Case cases[] = {
        {"Desaturate 128", {0.3, 0.4, 0.5, 0.8}},
        // The hue shift 180 becomes pi turns: frac(0.5833 + 3.1416) = 0.7249.
        {"AdjustHSL 180 0 0 0", {0.3398, 0.2, 0.6, 0.8}},
        {"AdjustHSL 0 0 0 0", {0.2, 0.4, 0.6, 0.8}},
        {"Levels 512 -128", {0.0, 0.3, 0.7, 1.0}},
        {"Levels 256 0", {0.2, 0.4, 0.6, 0.8}},
        {"ColorMultiply 128 256 512 256", {0.1, 0.4, 1.0, 0.8}},
        {"SineColor 0 157 157 100", {0.0, std::sin(0.4 * 1.57), std::sin(0.6 * 1.57), 0.0}},
        // u = 0.2 reads texel 102 (204), 0.4 texel 204 (153), 0.6 texel 307 (102).
        {"GradientMap 9", {0.8, 0.6, 0.4, 0.8}},
        {"Invert", {0.8, 0.6, 0.4, 0.8}},
        {"AlphaFromLuma", {0.2, 0.4, 0.6, 0.4}},
        {"ShowAlpha", {0.8, 0.8, 0.8, 0.8}},
        {"AlphaMask 10 0", {0.2, 0.4, 0.6, 0.8 * mask}},
        {"AlphaMask 10 1", {0.2, 0.4, 0.6, 0.8 * (1.0 - mask)}},
        {"AlphaMask 10 2", {0.2, 0.4, 0.6, 0.8}},
        {"CopyAlpha 10", {0.2, 0.4, 0.6, mask}},
        {"InvertAlpha", {0.2, 0.4, 0.6, 0.2}},
        {"SetAlpha 51", {0.2, 0.4, 0.6, 0.2}},
        {"FillColorKeepAlpha 255 0 0", {1.0, 0.0, 0.0, 0.8}},
        {"Posterize 0 0", {0.0, 0.0, 0.0, 0.8}},
    };
    for (const Case& c : cases) {
        Put(passtest::Solid(64, 48, kColour));
        RunProgram(std::string("ColorWriteMode 1\n") + c.command);
        ExpectRgba(GetBackBuffer().Channels(30, 20), c.want, 2.0, c.command);
    }
}

TEST_F(ImagePass, AlphaPassesForceAlphaWritesAndInvertWritesColourOnly) {
    struct Case {
        int mode;             // colour-write mode before
        const char* command;
        Rgba want;
        std::uint32_t maskAfter;
        int alphaWritesAfter;
    };
    const Case cases[] = {
        {0, "Invert", {0.8, 0.6, 0.4, 0.8}, 7, 0},
        {1, "Invert", {0.8, 0.6, 0.4, 0.8}, 15, 1},
        {2, "Invert", {0.8, 0.6, 0.4, 0.8}, 15, 1},  // alpha-only becomes red, green, blue and alpha
        {0, "SetAlpha 0", {0.2, 0.4, 0.6, 0.0}, 7, 0},
        {1, "SetAlpha 0", {0.2, 0.4, 0.6, 0.0}, 15, 1},
        {2, "SetAlpha 0", {0.2, 0.4, 0.6, 0.0}, 8, 1},
        {0, "FillColorKeepAlpha 255 0 0", {1.0, 0.0, 0.0, 0.8}, 7, 0},
        {1, "FillColorKeepAlpha 255 0 0", {1.0, 0.0, 0.0, 0.8}, 15, 1},
        {2, "FillColorKeepAlpha 255 0 0", {0.2, 0.4, 0.6, 0.8}, 8, 1},  // alpha only: colour untouched
    };
    for (const Case& c : cases) {
        const std::string what = "mode " + std::to_string(c.mode) + ", " + c.command;
        Put(passtest::Solid(64, 48, kColour));
        RunProgram("ColorWriteMode " + std::to_string(c.mode) + "\n" + c.command);
        ExpectRgba(GetBackBuffer().Channels(10, 40), c.want, 2.0, what);
        EXPECT_EQ(device_->Rs().colorWrite, c.maskAfter) << what;
        EXPECT_EQ(g_alphaWritesOn, c.alphaWritesAfter) << what;
    }
}

TEST_F(ImagePass, ThePlainQuadDrawsOpaquelyAndTheBlendQuadUnderTheCallersPreset) {
    struct Case {
        const char* program;
        double grey;
    };
    const Case cases[] = {
        {"BlendMode 1\nInvert", 0.75},  // the preset does not reach the plain quad
        // One tap of mip level 0 at the pixel itself, gain 1, under preset p2.
        {"ZoomBlur 0 1 0 0 1 0 0 0", 0.5},
        {"ZoomBlur 0 0 0 0 1 0 0 0", 0.25},
        {"ZoomBlur 0 1 0 0 0 0 0 0", 0.25},  // no taps: black, added
    };
    for (const Case& c : cases) {
        Put(passtest::Solid(64, 48, 0xFF404040));
        RunProgram(c.program);
        ExpectRgba(GetBackBuffer().Channels(20, 20), {c.grey, c.grey, c.grey, 1.0}, 2.0, c.program);
        EXPECT_EQ(g_blendMode, 0) << c.program;
        EXPECT_FALSE(device_->Rs().alphaBlend) << c.program;
    }
}

TEST_F(ImagePass, MaskPassesWriteBlackOrWhiteWithTheAlphaOfStageZero) {
    Put(passtest::Solid(512, 512, 0x40123456), g_textureSlots[10]);
    struct Case {
        void (*mask)();
        double grey;
    };
    for (const Case& c : {Case{DrawMaskBlack, 0.0}, Case{DrawMaskWhite, 1.0}}) {
        Put(passtest::Solid(64, 48, kColour));
        SetColorWriteMode(1);
        device_->SetTexture(0, g_textureSlots[10]);
        c.mask();
        ExpectRgba(GetBackBuffer().Channels(5, 5), {c.grey, c.grey, c.grey, 64 / 255.0}, 1.0, "mask");
        EXPECT_EQ(device_->PixelShader(), gpu::kNoShader);
    }
}

}  // namespace
