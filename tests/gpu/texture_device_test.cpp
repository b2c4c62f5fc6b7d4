// Texture contents and copies of the device on a headless context: level uploads and read-backs in the
// four colour formats, fills, and the StretchRect stand-in with its rectangles, filters and refusals.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/device.h"
#include "support/headless_device.h"

namespace {

using gpu::Device;
using gpu::Filter;
using gpu::Format;
using gpu::Rect;
using gpu::TextureId;

class TextureDevice : public HeadlessDeviceTest {
protected:
    void SetUp() override { OpenDevice(64, 48); }

    // A BGRA8 texture (one level unless asked) holding the given 0xAARRGGBB texels.
    TextureId Make(int width, int height, const std::vector<std::uint32_t>& argb, bool target = true) {
        const TextureId t = device_->CreateTexture(width, height, 1, Format::BGRA8, target);
        EXPECT_NE(t, gpu::kNoTexture);
        EXPECT_TRUE(device_->WriteTexture(t, 0, argb.data(), width * 4u));
        return t;
    }
    std::vector<std::uint32_t> Texels(TextureId t, int level = 0) {
        std::vector<std::uint8_t> bytes;
        EXPECT_TRUE(device_->ReadTexture(t, level, &bytes));
        std::vector<std::uint32_t> argb(bytes.size() / 4);
        std::memcpy(argb.data(), bytes.data(), argb.size() * 4);
        return argb;
    }
};

TEST_F(TextureDevice, LevelsRoundTripInEveryFormatWithAnyPitch) {
    struct Case {
        Format format;
        std::vector<std::uint8_t> texel;  // one texel in the format
    };
    auto bytesOf = [](const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        return std::vector<std::uint8_t>(b, b + n);
    };
    const std::uint16_t halves[4] = {0x3400, 0x3C00, 0xC000, 0x4000};  // 0.25, 1, -2, 2
    const float floats[4] = {0.25f, -1.5f, 3.0e5f, 1.0f};
    const std::uint16_t shorts[4] = {1, 0x8000, 0xFFFF, 12345};
    const Case cases[] = {
        {Format::BGRA8, {0x10, 0x20, 0x30, 0x40}},
        {Format::RGBA16F, bytesOf(halves, 8)},
        {Format::RGBA32F, bytesOf(floats, 16)},
        {Format::RGBA16, bytesOf(shorts, 8)},
    };
    for (const Case& c : cases) {
        const int bytes = Device::TexelBytes(c.format);
        ASSERT_EQ(static_cast<std::size_t>(bytes), c.texel.size());
        const TextureId t = device_->CreateTexture(8, 4, 0, c.format, true);
        ASSERT_EQ(device_->TextureLevels(t), 4);
        // Level 1 is 4 x 2; rows of the source are 3 texels longer than the level's.
        ASSERT_EQ(device_->LevelWidth(t, 1), 4);
        ASSERT_EQ(device_->LevelHeight(t, 1), 2);
        const std::size_t pitch = static_cast<std::size_t>(7 * bytes);
        std::vector<std::uint8_t> source(pitch * 2, 0xEE);
        std::vector<std::uint8_t> want;
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x) {
                std::vector<std::uint8_t> texel = c.texel;
                texel[0] = static_cast<std::uint8_t>(texel[0] + x + 4 * y);  // every texel its own
                std::memcpy(source.data() + y * pitch + x * bytes, texel.data(), bytes);
                want.insert(want.end(), texel.begin(), texel.end());
            }
        }
        ASSERT_TRUE(device_->WriteTexture(t, 1, source.data(), pitch));
        std::vector<std::uint8_t> read;
        ASSERT_TRUE(device_->ReadTexture(t, 1, &read));
        EXPECT_EQ(read, want) << "format " << int(c.format);
    }
}

TEST_F(TextureDevice, WritesAndReadsRefuseWhatDoesNotExist) {
    const TextureId t = device_->CreateTexture(4, 4, 0, Format::BGRA8, false);
    const std::vector<std::uint32_t> texels(16, 0);
    std::vector<std::uint8_t> read;
    EXPECT_FALSE(device_->WriteTexture(t, 3, texels.data(), 16));  // levels 0..2
    EXPECT_FALSE(device_->WriteTexture(t, -1, texels.data(), 16));
    EXPECT_FALSE(device_->WriteTexture(t, 0, texels.data(), 15));  // shorter than a row
    EXPECT_FALSE(device_->WriteTexture(t, 0, nullptr, 16));
    EXPECT_FALSE(device_->WriteTexture(TextureId{999}, 0, texels.data(), 16));
    EXPECT_FALSE(device_->WriteTexture(device_->DepthTexture(), 0, texels.data(), 16));
    EXPECT_FALSE(device_->ReadTexture(device_->DepthTexture(), 0, &read));
    EXPECT_FALSE(device_->ReadTexture(t, 3, &read));
    EXPECT_EQ(device_->LevelWidth(t, 3), 0);
    EXPECT_EQ(device_->Counters().refusedCalls, 8u);  // not the size query
    device_->ResetCounters();
    EXPECT_TRUE(device_->WriteTexture(t, 2, texels.data(), 4));  // the 1 x 1 level
}

TEST_F(TextureDevice, FillSetsEveryLevel) {
    const TextureId t = device_->CreateTexture(8, 8, 0, Format::BGRA8, true);
    ASSERT_TRUE(device_->FillTexture(t, 0x80402010));
    for (int level = 0; level < 4; ++level) {
        for (std::uint32_t texel : Texels(t, level)) {
            ASSERT_EQ(texel, 0x80402010u) << "level " << level;
        }
    }
}

TEST_F(TextureDevice, StretchRectCopiesRectanglesWithPointOrLinearReads) {
    // 4 x 4 source, texel value = 0xFF000000 | index.
    std::vector<std::uint32_t> source(16);
    for (int i = 0; i < 16; ++i) {
        source[i] = 0xFF000000u | static_cast<std::uint32_t>(i * 0x101010);
    }
    const TextureId from = Make(4, 4, source);
    const TextureId to = Make(4, 4, std::vector<std::uint32_t>(16, 0x11223344));

    // One to one: rectangle (1, 1)-(3, 2) onto (2, 0)-(4, 1); the rest of the target keeps its texels.
    const Rect s = {1, 1, 3, 2}, d = {2, 0, 4, 1};
    ASSERT_TRUE(device_->StretchRect(from, 0, &s, to, 0, &d, Filter::None));
    std::vector<std::uint32_t> out = Texels(to);
    EXPECT_EQ(out[2], source[5]);
    EXPECT_EQ(out[3], source[6]);
    EXPECT_EQ(out[0], 0x11223344u);
    EXPECT_EQ(out[4], 0x11223344u);

    // Doubling with point reads repeats every texel.
    const Rect two = {0, 3, 2, 4};
    ASSERT_TRUE(device_->StretchRect(from, 0, &two, to, 0, nullptr, Filter::Point));
    out = Texels(to);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(out[y * 4 + x], source[12 + x / 2]) << x << "," << y;
        }
    }

    // Halving a 2 x 2 square with linear reads gives its average; point reads of a 3 x 3 square give the
    // centre texel.
    const TextureId one = Make(1, 1, {0});
    const std::vector<std::uint32_t> quad = {0x00000000, 0x64646464, 0xC8C8C8C8, 0x28282828};  // mean 85
    const TextureId square = Make(2, 2, quad);
    ASSERT_TRUE(device_->StretchRect(square, 0, nullptr, one, 0, nullptr, Filter::Linear));
    EXPECT_EQ(Texels(one)[0], 0x55555555u);
    const Rect three = {0, 0, 3, 3};
    ASSERT_TRUE(device_->StretchRect(from, 0, &three, one, 0, nullptr, Filter::Point));
    EXPECT_EQ(Texels(one)[0], source[5]);
}

TEST_F(TextureDevice, StretchRectRefusesBadRectanglesFiltersAndSurfaces) {
    const TextureId a = device_->CreateTexture(8, 8, 0, Format::BGRA8, true);
    const TextureId b = device_->CreateTexture(8, 8, 0, Format::BGRA8, true);
    struct Case {
        const char* what;
        TextureId from;
        int fromLevel;
        Rect fromRect;  // {0, 0, 0, 0}: the whole level
        TextureId to;
        int toLevel;
        Filter filter;
        bool ok;
    };
    const Case cases[] = {
        {"whole to whole", a, 0, {}, b, 0, Filter::None, true},
        {"level to the next of the same texture", a, 0, {}, a, 1, Filter::Linear, true},
        {"the same level", a, 1, {}, a, 1, Filter::Linear, false},
        {"a level that does not exist", a, 4, {}, b, 0, Filter::None, false},
        {"rectangle beyond the level", a, 1, {0, 0, 5, 4}, b, 0, Filter::None, false},
        {"empty rectangle", a, 0, {2, 2, 2, 5}, b, 0, Filter::None, false},
        {"inverted rectangle", a, 0, {5, 2, 2, 5}, b, 0, Filter::None, false},
        {"negative rectangle", a, 0, {-1, 0, 2, 2}, b, 0, Filter::None, false},
        {"anisotropic filter", a, 0, {}, b, 0, Filter::Anisotropic, false},
        {"depth source", device_->DepthTexture(), 0, {}, b, 0, Filter::None, false},
        {"depth destination", a, 0, {}, device_->DepthTexture(), 0, Filter::None, false},
        {"unknown texture", TextureId{999}, 0, {}, b, 0, Filter::None, false},
        {"back buffer rectangle", device_->BackBuffer(), 0, {60, 40, 64, 48}, b, 0, Filter::Point, true},
        {"back buffer rectangle too low", device_->BackBuffer(), 0, {60, 40, 64, 49}, b, 0, Filter::Point,
         false},
    };
    for (const Case& c : cases) {
        const bool whole = c.fromRect.right == 0 && c.fromRect.bottom == 0 && c.fromRect.left == 0;
        device_->ResetCounters();
        EXPECT_EQ(device_->StretchRect(c.from, c.fromLevel, whole ? nullptr : &c.fromRect, c.to, c.toLevel,
                                       nullptr, c.filter),
                  c.ok)
            << c.what;
        EXPECT_EQ(device_->Counters().refusedCalls, c.ok ? 0u : 1u) << c.what;
    }
    const Rect outside = {0, 0, 9, 8};
    EXPECT_FALSE(device_->StretchRect(a, 0, nullptr, b, 0, &outside, Filter::None));
    device_->ResetCounters();
}

TEST_F(TextureDevice, StretchRectIgnoresTheWriteMasks) {
    // A draw with alpha writes off leaves OpenGL's colour mask closed for alpha.
    const gpu::ShaderId vs = device_->CreateShader(
        gpu::ShaderStage::Vertex,
        "layout(location = 0) in vec4 p;\nvoid main() { gl_Position = gpu_PixelCentre(p); }\n", nullptr);
    const gpu::ShaderId ps = device_->CreateShader(
        gpu::ShaderStage::Pixel,
        "layout(location = 0) out vec4 o;\nvoid main() { o = gpu_AlphaTest(vec4(1.0)); }\n", nullptr);
    ASSERT_NE(vs, gpu::kNoShader);
    ASSERT_NE(ps, gpu::kNoShader);
    const float vertices[3][5] = {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}};
    const std::uint32_t indices[3] = {0, 1, 2};
    const gpu::BufferId vb = device_->CreateBuffer(sizeof vertices);
    const gpu::BufferId ib = device_->CreateBuffer(sizeof indices);
    device_->WriteBuffer(vb, 0, vertices, sizeof vertices);
    device_->WriteBuffer(ib, 0, indices, sizeof indices);
    device_->SetLayout(gpu::VertexLayout::Particle());
    device_->SetStream(vb);
    device_->SetIndices(ib);
    device_->SetVertexShader(vs);
    device_->SetPixelShader(ps);
    device_->Rs().colorWrite = 7;
    device_->DrawIndexed(gpu::Prim::TriangleList, 0, 1);
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    ASSERT_FALSE(mask[3]);

    const TextureId from = Make(2, 2, std::vector<std::uint32_t>(4, 0x80FF0000));
    const TextureId to = Make(2, 2, std::vector<std::uint32_t>(4, 0x00000000));
    ASSERT_TRUE(device_->StretchRect(from, 0, nullptr, to, 0, nullptr, Filter::None));
    EXPECT_EQ(Texels(to)[3], 0x80FF0000u);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_FALSE(mask[3]);  // put back afterwards
}

TEST_F(TextureDevice, CopiesConvertBetweenFormats) {
    const TextureId wide = device_->CreateTexture(1, 1, 1, Format::RGBA32F, true);
    const float texel[4] = {0.25f, 0.75f, 2.0f, -1.0f};
    ASSERT_TRUE(device_->WriteTexture(wide, 0, texel, sizeof texel));
    const TextureId narrow = Make(1, 1, {0});
    ASSERT_TRUE(device_->StretchRect(wide, 0, nullptr, narrow, 0, nullptr, Filter::Linear));
    EXPECT_EQ(Texels(narrow)[0], 0x0040BFFFu);  // red 64, green 191, blue clamped to 255, alpha to 0
}

// Mip levels owed by BuildMipChainLater are made from the level 0 they were asked for: before a level
// above 0 is read, and before anything writes the texture (an upload, a copy into it, a fill, drawing
// into it as the render target), never from what is written afterwards. A copy over all of level 0 sets
// the old level 0 aside instead, so this holds however many copies follow, until the chain is asked for
// again.
TEST_F(TextureDevice, MipChainsBuiltLaterHoldTheLevelZeroTheyWereAskedFor) {
    // 4 x 4 level 0 of two greys: left half 0x20, right half 0x60; level 1 averages 2 x 2 squares, level 2
    // all of it (0x40).
    std::vector<std::uint32_t> halves(16);
    for (int i = 0; i < 16; ++i) halves[i] = (i % 4) < 2 ? 0xFF202020u : 0xFF606060u;
    const std::vector<std::uint32_t> white(16, 0xFFFFFFFFu);
    const TextureId whiteTexture = Make(4, 4, white);
    const TextureId blackTexture = Make(4, 4, std::vector<std::uint32_t>(16, 0xFF000000u));
    const auto copy = [&](TextureId from, TextureId t) {
        ASSERT_TRUE(device_->StretchRect(from, 0, nullptr, t, 0, nullptr, Filter::None));
    };
    const auto clear = [&](TextureId t, gpu::Argb colour) {
        device_->SetRenderTarget(t);
        device_->Clear(true, false, colour, 1.f);
        device_->SetRenderTarget(device_->BackBuffer());
    };
    constexpr std::uint32_t kOld[3] = {0xFF202020u, 0xFF606060u, 0xFF404040u};  // level 1 left, right; 2
    constexpr std::uint32_t kWhite[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    struct Case {
        const char* what;
        std::function<void(TextureId)> next;
        std::uint32_t levelZero;
        const std::uint32_t* chain;
    };
    const Case cases[] = {
        {"nothing written", [](TextureId) {}, 0xFF202020u, kOld},
        {"an upload to level 0", [&](TextureId t) { ASSERT_TRUE(device_->WriteTexture(t, 0, white.data(), 16)); },
         0xFFFFFFFFu, kOld},
        {"a copy into level 0", [&](TextureId t) { copy(whiteTexture, t); }, 0xFFFFFFFFu, kOld},
        {"two copies into level 0", [&](TextureId t) {
             copy(whiteTexture, t);
             copy(blackTexture, t);
         }, 0xFF000000u,
         kOld},
        {"a copy into part of level 0",
         [&](TextureId t) {
             const gpu::Rect part{0, 0, 2, 4};
             ASSERT_TRUE(device_->StretchRect(whiteTexture, 0, &part, t, 0, &part, Filter::None));
         },
         0xFFFFFFFFu, kOld},
        {"a copy, then the chain asked for again",
         [&](TextureId t) {
             copy(whiteTexture, t);
             ASSERT_TRUE(device_->BuildMipChainLater(t, 2));
         }, 0xFFFFFFFFu,
         kWhite},
        {"a copy, then a clear as render target", [&](TextureId t) {
             copy(whiteTexture, t);
             clear(t, 0xFF000000u);
         },
         0xFF000000u, kOld},
        {"a fill", [&](TextureId t) { ASSERT_TRUE(device_->FillTexture(t, 0xFFFFFFFFu)); }, 0xFFFFFFFFu,
         kWhite},  // a fill sets the made levels too
        {"a clear as render target", [&](TextureId t) { clear(t, 0xFFFFFFFFu); }, 0xFFFFFFFFu, kOld},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TextureId t = device_->CreateTexture(4, 4, 3, Format::BGRA8, true);
        ASSERT_TRUE(device_->WriteTexture(t, 0, halves.data(), 16));
        ASSERT_TRUE(device_->BuildMipChainLater(t, 2));
        c.next(t);
        const std::vector<std::uint32_t> zero = Texels(t, 0), one = Texels(t, 1), two = Texels(t, 2);
        ASSERT_EQ(one.size(), 4u);
        EXPECT_EQ(zero[0], c.levelZero);
        EXPECT_EQ(one[0], c.chain[0]);
        EXPECT_EQ(one[1], c.chain[1]);
        EXPECT_EQ(two[0], c.chain[2]);
        device_->ReleaseTexture(t);
    }
    // A chain shorter than the texture's: the level above it keeps what was written there, through
    // copies over level 0 and the chain asked for again in between.
    {
        const TextureId t = device_->CreateTexture(4, 4, 3, Format::BGRA8, true);
        const std::uint32_t top = 0xFF123456u;
        const TextureId halvesTexture = Make(4, 4, halves);
        ASSERT_TRUE(device_->WriteTexture(t, 0, halves.data(), 16));
        ASSERT_TRUE(device_->WriteTexture(t, 2, &top, 4));
        ASSERT_TRUE(device_->BuildMipChainLater(t, 1));
        copy(whiteTexture, t);
        EXPECT_EQ(Texels(t, 2)[0], top);
        EXPECT_EQ(Texels(t, 1)[1], 0xFF606060u);
        ASSERT_TRUE(device_->BuildMipChainLater(t, 1));
        copy(blackTexture, t);
        ASSERT_TRUE(device_->BuildMipChainLater(t, 1));
        copy(whiteTexture, t);
        copy(halvesTexture, t);
        EXPECT_EQ(Texels(t, 1)[1], 0xFF000000u);  // from the black level 0 of when it was asked for
        EXPECT_EQ(Texels(t, 2)[0], top);
        EXPECT_EQ(Texels(t, 0)[0], 0xFF202020u);
        device_->ReleaseTexture(t);
    }
    // Refused: an unknown texture, a chain longer than the texture's, none at all.
    EXPECT_FALSE(device_->BuildMipChainLater(gpu::kNoTexture, 1));
    EXPECT_FALSE(device_->BuildMipChainLater(whiteTexture, 1));
    const TextureId three = device_->CreateTexture(4, 4, 3, Format::BGRA8, true);
    EXPECT_FALSE(device_->BuildMipChainLater(three, 3));
    EXPECT_FALSE(device_->BuildMipChainLater(three, 0));
    EXPECT_EQ(device_->Counters().refusedCalls, 4u);
    device_->ResetCounters();
}

// A copy repeated with nothing written since is skipped; anything written in between (to the source or to
// the destination) makes the repeated copy copy again.
TEST_F(TextureDevice, ARepeatedCopyCopiesAgainAfterAnyWrite) {
    const std::vector<std::uint32_t> red(16, 0xFFFF0000u), green(16, 0xFF00FF00u);
    struct Case {
        const char* what;
        std::function<void(TextureId from, TextureId to)> between;
        std::uint32_t expected;  // the destination's texel after the second copy
    };
    const Case cases[] = {
        {"nothing", [](TextureId, TextureId) {}, 0xFFFF0000u},
        {"an upload to the source",
         [&](TextureId from, TextureId) { ASSERT_TRUE(device_->WriteTexture(from, 0, green.data(), 16)); }, 0xFF00FF00u},
        {"a clear of the source",
         [&](TextureId from, TextureId) {
             device_->SetRenderTarget(from);
             device_->Clear(true, false, 0xFF00FF00u, 1.f);
             device_->SetRenderTarget(device_->BackBuffer());
         },
         0xFF00FF00u},
        {"a fill of the destination", [&](TextureId, TextureId to) { ASSERT_TRUE(device_->FillTexture(to, 0xFF0000FFu)); },
         0xFFFF0000u},
        {"an upload to the destination",
         [&](TextureId, TextureId to) { ASSERT_TRUE(device_->WriteTexture(to, 0, green.data(), 16)); }, 0xFFFF0000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TextureId from = Make(4, 4, red), to = Make(4, 4, std::vector<std::uint32_t>(16, 0u));
        ASSERT_TRUE(device_->StretchRect(from, 0, nullptr, to, 0, nullptr, Filter::None));
        c.between(from, to);
        ASSERT_TRUE(device_->StretchRect(from, 0, nullptr, to, 0, nullptr, Filter::None));
        EXPECT_EQ(Texels(to)[5], c.expected);
        device_->ReleaseTexture(from);
        device_->ReleaseTexture(to);
    }
}

// A released texture that render target 0 or a sampler (pixel or vertex) still holds lives on for them,
// with its texels, under an id of the device's own; each holder lets go when it changes (another texture
// bound, the sampler cleared, another target), and the last one to let go frees it.
TEST_F(TextureDevice, AReleasedTextureLivesUntilItsLastTargetOrSamplerLetsGo) {
    constexpr int kTarget = -1;  // render target 0 among the holders
    struct Case {
        const char* what;
        std::vector<int> holders;  // in the order they let go
    };
    const Case cases[] = {
        {"pixel sampler 0", {0}},
        {"pixel sampler 7", {7}},
        {"vertex sampler 260", {260}},
        {"pixel samplers 1 and 3 and vertex sampler 257", {3, 257, 1}},
        {"the target, then sampler 2", {kTarget, 2}},
        {"sampler 2, then the target", {2, kTarget}},
    };
    const std::vector<std::uint32_t> texels = {0xFF102030u, 0xFF405060u, 0x80708090u, 0x00A0B0C0u,
                                               0xFFFFFFFFu, 0x01020304u, 0xFF000000u, 0x7F7F7F7Fu};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TextureId texture = Make(4, 2, texels);
        const TextureId other = Make(4, 2, std::vector<std::uint32_t>(8, 0xFF00FF00u));
        for (const int holder : c.holders) {
            if (holder == kTarget) {
                device_->SetRenderTarget(texture);
            } else {
                device_->SetTexture(holder, texture);
            }
        }
        device_->ReleaseTexture(texture);
        EXPECT_EQ(device_->TextureWidth(texture), 0) << "the owner's id names nothing";
        const int first = c.holders.front();
        const TextureId kept = first == kTarget ? device_->RenderTarget() : device_->Texture(first);
        ASSERT_NE(kept, gpu::kNoTexture);
        EXPECT_NE(kept, texture);
        for (const int holder : c.holders) {
            EXPECT_EQ(holder == kTarget ? device_->RenderTarget() : device_->Texture(holder), kept) << holder;
        }
        EXPECT_EQ(Texels(kept), texels);

        for (std::size_t i = 0; i < c.holders.size(); ++i) {
            EXPECT_EQ(device_->TextureWidth(kept), 4) << "held by " << c.holders.size() - i;
            const int holder = c.holders[i];
            // Setting the same texture again is no change; then the holder takes another or none.
            if (holder == kTarget) {
                device_->SetRenderTarget(kept);
                EXPECT_EQ(device_->TextureWidth(kept), 4);
                device_->SetRenderTarget(device_->BackBuffer());
            } else {
                device_->SetTexture(holder, kept);
                EXPECT_EQ(device_->TextureWidth(kept), 4);
                device_->SetTexture(holder, i % 2 == 0 ? other : gpu::kNoTexture);
            }
        }
        EXPECT_EQ(device_->TextureWidth(kept), 0) << "freed when the last holder let go";
        EXPECT_EQ(device_->TextureLevels(kept), 0);
        for (const int holder : c.holders) {
            if (holder != kTarget) device_->SetTexture(holder, gpu::kNoTexture);
        }
        device_->ReleaseTexture(other);
        EXPECT_EQ(device_->TextureWidth(other), 0);
    }
}

}  // namespace
