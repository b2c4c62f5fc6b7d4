// Texture operations on a device without graphics context (texture level 0 keeps what is written):
// pictures loaded into slots of each format and size, the resize table and its failure, the desktop
// sample and the sampler filters.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/texture_ops.h"
#include "platform/assets/image_file.h"
#include "platform/message_box.h"
#include "render/stock_textures.h"
#include "render/texture_slots.h"
#include "runtime/command.h"
#include "runtime/display.h"
#include "runtime/opcodes.h"
#include "support/engine_fixture.h"
#include "support/program.h"
#include "support/stb.h"

namespace {

namespace fs = std::filesystem;

// One colour of the test picture as plain ints, in the order red, green, blue, alpha; the expected
// texels are compared against these.
struct Rgba {
    int r, g, b, a;
};

// A 64 x 64 picture of four quadrants: red top left, green top right, blue bottom left and a half
// transparent yellow bottom right.
constexpr Rgba kQuadrants[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 128}};

// Builds the picture as row-major RGBA bytes. The quadrant index is 2 for the bottom half plus 1
// for the right half, which matches the order of kQuadrants. For example, at edge 64 the pixel
// (40, 10) is top right and so green. With alpha false every pixel is opaque.
std::vector<std::uint8_t> QuadrantPixels(int edge, bool alpha) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(edge) * edge * 4);
    for (int y = 0; y < edge; ++y) {
        for (int x = 0; x < edge; ++x) {
            const Rgba& q = kQuadrants[(y >= edge / 2 ? 2 : 0) + (x >= edge / 2 ? 1 : 0)];
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * edge + x) * 4];
            p[0] = static_cast<std::uint8_t>(q.r);
            p[1] = static_cast<std::uint8_t>(q.g);
            p[2] = static_cast<std::uint8_t>(q.b);
            p[3] = static_cast<std::uint8_t>(alpha ? q.a : 255);
        }
    }
    return rgba;
}

class TextureOps : public EngineTest {
protected:
    // The real slot-texture maker is set again here because one test swaps in a maker that always
    // fails. EnterTempDir's result is kept so that TearDown can go back to that directory. The two
    // picture files are then written into the temporary directory for every test.
    void SetUp() override {
        EngineTest::SetUp();
        CreateStockTextures();
        g_makeSlotTexture = &MakeSlotTexture;
        fixtures_ = EnterTempDir();
        const std::vector<std::uint8_t> png = QuadrantPixels(64, true);
        // A 64 x 64 PNG that keeps the half-transparent yellow. It is smaller than slot 5's 512
        // edge, so loading it must scale it up.
        ASSERT_NE(stbi_write_png("quads.png", 64, 64, 4, png.data(), 64 * 4), 0);
        const std::vector<std::uint8_t> jpg = QuadrantPixels(512, false);
        // A 512 x 512 JPEG at quality 95, built opaque, so its checks use alpha 255 and a wider
        // tolerance.
        ASSERT_NE(stbi_write_jpg("quads.jpg", 512, 512, 4, jpg.data(), 95), 0);
    }
    void TearDown() override {
        // Leaves the temporary directory before the engine fixture is torn down.
        fs::current_path(fixtures_);
        g_makeSlotTexture = &MakeSlotTexture;
        EngineTest::TearDown();
    }

    // Level 0 of a slot's texture as 8-bit BGRA bytes.
    static std::vector<std::uint8_t> Texels(gpu::TextureId texture) {
        std::vector<std::uint8_t> out;
        // EXPECT rather than ASSERT, since an ASSERT cannot be used in a function that returns a
        // value. A failed read leaves `out` empty, so the comparison that follows fails too.
        EXPECT_TRUE(g_device->ReadTexture(texture, 0, &out));
        return out;
    }

    // Checks the centre of each quadrant of a BGRA8 level of the given edge against the picture.
    static void ExpectQuadrants(const std::vector<std::uint8_t>& bgra, int edge, int tolerance, bool alpha) {
        ASSERT_EQ(bgra.size(), static_cast<std::size_t>(edge) * edge * 4);
        for (int q = 0; q < 4; ++q) {
            // The centre of quadrant q. For edge 512 and q = 3 this is x = 256 + 128 = 384 and y =
            // 384. The centre lies far from the edges, where scaling blends neighbouring colours.
            const int x = (q % 2) * edge / 2 + edge / 4, y = (q / 2) * edge / 2 + edge / 4;
            const std::uint8_t* p = &bgra[(static_cast<std::size_t>(y) * edge + x) * 4];
            const Rgba& want = kQuadrants[q];
            SCOPED_TRACE("quadrant " + std::to_string(q));
            // The level is BGRA, so byte 2 is red and byte 0 is blue.
            EXPECT_NEAR(p[2], want.r, tolerance);
            EXPECT_NEAR(p[1], want.g, tolerance);
            EXPECT_NEAR(p[0], want.b, tolerance);
            EXPECT_NEAR(p[3], alpha ? want.a : 255, tolerance);
        }
    }

    fs::path fixtures_;
};

TEST_F(TextureOps, LoadImageResamplesToTheSlotSizeAndKeepsThePictureWhenTheFileIsMissing) {
    // Slot 5 as made at start-up: 512 x 512 ARGB.
    Run("LoadImage 5 \"quads.png\"", &OpLoadImage);
    // The 64-pixel picture is scaled up to the slot's 512 edge. Tolerance 2 allows for the
    // resampling.
    ExpectQuadrants(Texels(g_textureSlots[5]), 512, 2, true);
    // The top-left texel is red, the bottom-right one the yellow, and the edges are not blended with the
    // opposite side (edges clamp).
    const std::vector<std::uint8_t> texels = Texels(g_textureSlots[5]);
    // Texel 0 is the top-left one: its red byte (2) is full and its green byte (1) is 0.
    EXPECT_EQ(texels[2], 255);
    EXPECT_EQ(texels[1], 0);
    // The green byte of the last texel. The bottom-right yellow has full green, whereas blending
    // with the red or blue of the opposite corner would lower it.
    EXPECT_EQ(texels[texels.size() - 4 + 1], 255);

    // After a resize to 128 x 128 the picture is shrunk to it; a JPEG within the coding error.
    Run("TextureResize 5 2 0", &OpTextureResize);
    ASSERT_EQ(g_textureSlotSize[5], 128);
    Run("LoadImage 5 \"quads.jpg\"", &OpLoadImage);
    ExpectQuadrants(Texels(g_textureSlots[5]), 128, 8, false);

    // A missing or unreadable file, an empty slot and slots out of range change nothing and show nothing.
    const std::vector<std::uint8_t> before = Texels(g_textureSlots[5]);
    WriteTempFile("text.png", "not a picture");
    // In order: a missing file, a file that is no picture, an empty name, slot 100 (which has no
    // texture), and slots 256 and -1, which are outside the table.
    for (const char* command : {"LoadImage 5 \"none.png\"", "LoadImage 5 \"text.png\"", "LoadImage 5 \"\"",
                                "LoadImage 100 \"quads.png\"", "LoadImage 256 \"quads.png\"",
                                "LoadImage -1 \"quads.png\""}) {
        Run(command, &OpLoadImage);
        EXPECT_EQ(Texels(g_textureSlots[5]), before) << command;
    }
    EXPECT_EQ(g_textureSlots[100], gpu::kNoTexture);
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

// Every truncation of the PNG (and of the JPEG in steps) loads or fails without harm; a failed load
// leaves the slot's picture as it was.
TEST_F(TextureOps, TruncatedPicturesLoadOrFailCleanly) {
    Run("LoadImage 5 \"quads.png\"", &OpLoadImage);
    const std::vector<std::uint8_t> loaded = Texels(g_textureSlots[5]);
    for (const char* name : {"quads.png", "quads.jpg"}) {
        std::ifstream in(name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_GT(bytes.size(), 100u);
        // The PNG is cut at every byte and the JPEG every 13 bytes, which keeps the larger file's
        // loop short.
        const std::size_t step = std::string(name).ends_with(".png") ? 1 : 13;
        for (std::size_t n = 0; n < bytes.size(); n += step) {
            WriteTempFile("cut.img", bytes.substr(0, n));
            platform::Picture picture;
            // If the loader accepts a cut file, the picture must at least be consistent with its
            // own size. Only the cuts that fail go on to the operator.
            if (platform::LoadPicture("cut.img", &picture)) {
                EXPECT_EQ(picture.rgba.size(), static_cast<std::size_t>(picture.width) * picture.height * 4);
                continue;
            }
            Run("LoadImage 5 \"cut.img\"", &OpLoadImage);
            ASSERT_EQ(Texels(g_textureSlots[5]), loaded) << name << " cut at " << n;
        }
    }
}

TEST_F(TextureOps, LoadImageConvertsToTheFormatOfAResizedSlot) {
    struct Case {
        int format;  // p3 of the resize
        int bytes;   // per texel
    };
    // Resize format 1 is RGBA16F (8 bytes per texel), 2 is RGBA32F (16 bytes) and 3 is RGBA16 (8
    // bytes). Exponent 0 makes the slot 32 x 32.
    for (const Case c : {Case{1, 8}, Case{2, 16}, Case{3, 8}}) {
        SCOPED_TRACE(c.format);
        Run("TextureResize 7 0 " + std::to_string(c.format), &OpTextureResize);
        Run("LoadImage 7 \"quads.png\"", &OpLoadImage);
        std::vector<std::uint8_t> texels;
        ASSERT_TRUE(g_device->ReadTexture(g_textureSlots[7], 0, &texels));
        ASSERT_EQ(texels.size(), 32u * 32u * static_cast<std::size_t>(c.bytes));
        for (int q = 0; q < 4; ++q) {
            // The quadrant centres of a 32 edge lie at 8 and 24. Unlike BGRA8, these formats store
            // the channels in R, G, B, A order, so k indexes want directly.
            const int x = (q % 2) * 16 + 8, y = (q / 2) * 16 + 8;
            const std::uint8_t* p = &texels[(static_cast<std::size_t>(y) * 32 + x) * c.bytes];
            const int want[4] = {kQuadrants[q].r, kQuadrants[q].g, kQuadrants[q].b, kQuadrants[q].a};
            for (int k = 0; k < 4; ++k) {
                float value = 0.f;
                if (c.format == 2) {
                    std::memcpy(&value, p + 4 * k, 4);
                    EXPECT_FLOAT_EQ(value, static_cast<float>(want[k]) / 255.f);
                } else {
                    std::uint16_t u = 0;
                    std::memcpy(&u, p + 2 * k, 2);
                    if (c.format == 3) {
                        // The 16-bit normalized form maps 8-bit v to v * 257, so 255 becomes 65535
                        // and 128 becomes 32896.
                        EXPECT_EQ(u, want[k] * 257);
                    } else {
                        EXPECT_EQ(u, platform::HalfFromFloat(static_cast<float>(want[k]) / 255.f));
                    }
                }
            }
        }
    }
}

TEST_F(TextureOps, HalfFloatsRoundToNearest) {
    struct Case {
        float in;
        std::uint16_t out;
    };
    // 65504 is the largest finite half; 1e6 overflows to infinity (0x7C00); 5.96e-8 is the
    // smallest subnormal; 1e-9 underflows to zero; and NaN comes out as the quiet NaN 0x7E00. 1 +
    // 2^-11 lies halfway between 0x3C00 and 0x3C01, and 1 + 3 * 2^-11 lies halfway between 0x3C01
    // and 0x3C02.
    const Case cases[] = {
        {0.f, 0x0000},      {1.f, 0x3C00},      {0.5f, 0x3800},        {-2.f, 0xC000},
        {1.f / 255.f, 0x1C04}, {65504.f, 0x7BFF}, {1e6f, 0x7C00},      {5.9604645e-8f, 0x0001},
        {1e-9f, 0x0000},    {1.00048828125f, 0x3C00},  // halfway: ties to even
        {1.00146484375f, 0x3C02},                       // halfway: ties to even upwards
        {std::nanf(""), 0x7E00},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::HalfFromFloat(c.in), c.out) << c.in;
}

TEST_F(TextureOps, TextureResizeTable) {
    struct Case {
        const char* params;
        int slot;
        int edge;  // 0: nothing changes
        gpu::Format format;
    };
    // The parameters are slot, size exponent and format, and the edge is 32 << exponent. Slot 69
    // is accepted while 70 is refused, and so are exponent 8, format 4 and every negative value.
    // The row for slot -1 checks slot 0, since index -1 cannot be read.
    const Case cases[] = {
        {"69 2 0", 69, 128, gpu::Format::BGRA8},   // slot 69 has no texture after start-up
        {"5 2 0", 5, 128, gpu::Format::BGRA8},
        {"5 6 2", 5, 2048, gpu::Format::RGBA32F},
        {"6 0 1", 6, 32, gpu::Format::RGBA16F},
        {"6 7 3", 6, 4096, gpu::Format::RGBA16},
        {"8 8 0", 8, 0, gpu::Format::BGRA8},
        {"8 2 4", 8, 0, gpu::Format::BGRA8},
        {"70 2 0", 70, 0, gpu::Format::BGRA8},
        {"-1 2 0", 0, 0, gpu::Format::BGRA8},
        {"8 -1 0", 8, 0, gpu::Format::BGRA8},
        {"8 2 -1", 8, 0, gpu::Format::BGRA8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        // Taken before the command so that a refused resize can be shown to leave both the texture
        // and the recorded size as they were.
        const gpu::TextureId before = g_textureSlots[c.slot];
        const std::int32_t sizeBefore = g_textureSlotSize[c.slot];
        Run(std::string("TextureResize ") + c.params, &OpTextureResize);
        if (c.edge == 0) {
            EXPECT_EQ(g_textureSlots[c.slot], before);
            EXPECT_EQ(g_textureSlotSize[c.slot], sizeBefore);
            continue;
        }
        ASSERT_NE(g_textureSlots[c.slot], gpu::kNoTexture);
        EXPECT_EQ(g_textureSlotSize[c.slot], c.edge);
        EXPECT_EQ(g_device->TextureWidth(g_textureSlots[c.slot]), c.edge);
        EXPECT_EQ(g_device->TextureHeight(g_textureSlots[c.slot]), c.edge);
        gpu::Format format = gpu::Format::BGRA8;
        ASSERT_TRUE(g_device->TextureFormat(g_textureSlots[c.slot], &format));
        EXPECT_EQ(format, c.format);
        int levels = 1;
        // A full mip chain, down to 1 x 1. For example, edge 128 gives 8 levels: 128, 64, 32, 16,
        // 8, 4, 2, 1.
        for (int e = c.edge; e > 1; e /= 2) ++levels;
        EXPECT_EQ(g_device->TextureLevels(g_textureSlots[c.slot]), levels);
        if (before != gpu::kNoTexture) {
            // A released texture reports width 0. If the device hands the same id back for the new
            // texture, that id reports the new edge instead.
            EXPECT_EQ(g_device->TextureWidth(before), before == g_textureSlots[c.slot] ? c.edge : 0)
                << "the old texture is released";
        }
    }
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

TEST_F(TextureOps, AFailedResizeShowsOneBoxLeavesTheSlotEmptyAndRecordsItsSize) {
    // Every texture the slot maker is asked for fails, which sends the resize down its error path.
    g_makeSlotTexture = [](int, gpu::Format) { return gpu::kNoTexture; };
    const gpu::TextureId old = g_textureSlots[5];
    Run("TextureResize 5 3 1", &OpTextureResize);
    ASSERT_EQ(platform::RecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(platform::RecordedMessageBoxes()[0].text, "texture resize");
    EXPECT_EQ(platform::RecordedMessageBoxes()[0].caption, "error");
    EXPECT_EQ(g_textureSlots[5], gpu::kNoTexture);
    // Exponent 3 gives 32 << 3 = 256, and this size is kept even though no texture was made.
    EXPECT_EQ(g_textureSlotSize[5], 256);
    EXPECT_EQ(g_device->TextureWidth(old), 0) << "the old texture is released";

    // The empty slot is harmless to the texture commands that follow.
    BindTexture(0, 5, 0);
    EXPECT_EQ(g_device->Texture(0), gpu::kNoTexture);
    BuildMipsForSlot(5);
    Run("LoadImage 5 \"quads.png\"", &OpLoadImage);
    Run("DesktopToTexture 5", &OpDesktopToTexture);
    Run("CaptureToTexture 5 2 1", &OpCaptureToTexture);
    EXPECT_EQ(platform::RecordedMessageBoxes().size(), 1u);

    // With the real maker restored, the same slot can be resized again.
    g_makeSlotTexture = &MakeSlotTexture;
    Run("TextureResize 5 3 0", &OpTextureResize);
    EXPECT_NE(g_textureSlots[5], gpu::kNoTexture);
}

TEST_F(TextureOps, DesktopToTextureSamplesTheCaptureByItsOwnSize) {
    platform::DesktopCapture desktop;
    desktop.width = 1920;
    desktop.height = 1080;
    desktop.pixels.resize(1920u * 1080u);
    for (int y = 0; y < 1080; ++y) {
        for (int x = 0; x < 1920; ++x) {
            // red x & 255, green y & 255, blue x >> 8 (0x00RRGGBB)
            desktop.pixels[static_cast<std::size_t>(y) * 1920 + x] =
                static_cast<std::uint32_t>(((x & 255) << 16) | ((y & 255) << 8) | (x >> 8));
        }
    }
    g_desktopCapture = desktop;
    Run("DesktopToTexture 3", &OpDesktopToTexture);
    const std::vector<std::uint8_t> texels = Texels(DesktopTexture);
    ASSERT_EQ(texels.size(), 1024u * 1024u * 4u);
    int wrong = 0;
    for (int r = 0; r < 1024; ++r) {
        for (int c = 0; c < 1024; ++c) {
            // Nearest sampling by integer scaling. Texel column c takes desktop column c * 1920 /
            // 1024, rounded down, and rows work the same way with 1080.
            const int x = (c * 1920) / 1024, y = (r * 1080) / 1024;
            const std::uint8_t* p = &texels[(static_cast<std::size_t>(r) * 1024 + c) * 4];
            wrong += (p[2] != (x & 255) || p[1] != (y & 255) || p[0] != (x >> 8) || p[3] != 255) ? 1 : 0;
        }
    }
    EXPECT_EQ(wrong, 0);
    // Columns 0, 1, 3, 5, ... of the desktop (1920/1024 = 1.875 per step).
    EXPECT_EQ(texels[4 * 1 + 2], 1);
    EXPECT_EQ(texels[4 * 2 + 2], 3);
    EXPECT_EQ(texels[4 * 3 + 2], 5);

    // Slots out of range or without a texture: nothing is sampled.
    const std::vector<std::uint8_t> marker(1024u * 1024u * 4u, 0x5A);
    ASSERT_TRUE(g_device->WriteTexture(DesktopTexture, 0, marker.data(), 1024 * 4));
    for (const char* command : {"DesktopToTexture 300", "DesktopToTexture -1", "DesktopToTexture 100"}) {
        Run(command, &OpDesktopToTexture);
        EXPECT_EQ(Texels(DesktopTexture), marker) << command;
    }

    // An empty capture gives opaque black.
    g_desktopCapture = platform::DesktopCapture{};
    Run("DesktopToTexture 3", &OpDesktopToTexture);
    const std::vector<std::uint8_t> black = Texels(DesktopTexture);
    for (std::size_t i = 0; i < black.size(); i += 4) {
        ASSERT_EQ(black[i] | black[i + 1] | black[i + 2], 0) << i;
        ASSERT_EQ(black[i + 3], 255) << i;
    }
}

TEST_F(TextureOps, SamplerFilterTable) {
    struct Case {
        const char* params;
        int sampler;
        gpu::Filter mag, min, mip;
        std::uint32_t anisotropy;
    };
    using F = gpu::Filter;
    // The parameters are sampler, mag, min, mip and anisotropy. Filter 0 is None, 1 Point, 2
    // Linear and 3 Anisotropic, and other numbers become Linear. Anisotropy is held to 1..16.
    // Samplers 257 to 260 are accepted; 256 and 261 are not.
    const Case cases[] = {
        {"0 2 2 2 0", 0, F::Linear, F::Linear, F::Linear, 1},
        {"3 3 3 0 8", 3, F::Anisotropic, F::Anisotropic, F::None, 8},
        {"7 1 1 1 16", 7, F::Point, F::Point, F::Point, 16},
        {"1 7 -1 4 99", 1, F::Linear, F::Linear, F::Linear, 16},  // unknown filters sample linearly
        {"2 0 0 0 -5", 2, F::None, F::None, F::None, 1},
        {"257 2 1 0 4", 257, F::Linear, F::Point, F::None, 4},    // a vertex sampler
        {"260 1 2 2 2", 260, F::Point, F::Linear, F::Linear, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        Run(std::string("SamplerFilter ") + c.params, &OpSamplerFilter);
        const gpu::SamplerState& s = g_device->Sampler(c.sampler);
        EXPECT_EQ(s.mag, c.mag);
        EXPECT_EQ(s.min, c.min);
        EXPECT_EQ(s.mip, c.mip);
        EXPECT_EQ(s.maxAnisotropy, c.anisotropy);
    }
    // Sampler numbers the device does not have are ignored.
    std::vector<gpu::SamplerState> before;
    // Only samplers 0..7 are kept for comparison, so the check covers what the ignored commands
    // could have changed there.
    for (int s = 0; s < 8; ++s) before.push_back(g_device->Sampler(s));
    for (const char* command : {"SamplerFilter 8 2 2 2 4", "SamplerFilter -1 2 2 2 4", "SamplerFilter 256 2 2 2 4",
                                "SamplerFilter 261 2 2 2 4", "SamplerFilter 32767 2 2 2 4"}) {
        Run(command, &OpSamplerFilter);
    }
    for (int s = 0; s < 8; ++s) {
        // The states are compared byte by byte, so a change to any field, not only the filters, is
        // caught.
        EXPECT_EQ(std::memcmp(&g_device->Sampler(s), &before[static_cast<std::size_t>(s)], sizeof(gpu::SamplerState)),
                  0)
            << s;
    }
}

}  // namespace
