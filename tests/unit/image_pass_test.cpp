// The pass operators on a device without graphics context: the pass quad they write, the constants they
// hand their shaders, and the state they leave.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "image/screen_pass.h"
#include "platform/crt_random.h"
#include "platform/gpu/math.h"
#include "render/builtin_shaders.h"
#include "render/mesh_slots.h"
#include "render/presets.h"
#include "render/scratch_mesh.h"
#include "render/texture_slots.h"
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/demo_clock.h"
#include "runtime/display.h"
#include "runtime/opcodes.h"
#include "support/engine_fixture.h"

namespace {

class ImagePassTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Screen state must be prepared after the base fixture's SetUp, before any pass command
        // runs in a test.
        PrepareScreenState(4096);
        // The observer keeps a copy of every draw the device reports, in order. Tests clear draws_
        // before a command, so its size then counts only that command's draws.
        g_device->SetDrawObserver([this](const gpu::DrawRecord& d) { draws_.push_back(d); });
    }
    // Only the x lane of pixel-shader constant register reg is read. Every expected register value
    // in these tests is compared against that lane.
    float Register(int reg) { return g_device->Registers(gpu::ShaderStage::Pixel).c[reg].x; }
    std::vector<gpu::DrawRecord> draws_;
    // The comparison is byte for byte, so it checks that a transform was put back exactly, bit
    // pattern included, not merely to equal floats.
    static bool SameMatrix(const gpu::Mat4& a, const gpu::Mat4& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
};

// Each corner is checked twice: in the CPU scratch vertices and in what was uploaded to mesh slot
// 0's vertex buffer.
TEST_F(ImagePassTest, TheQuadCoversTheViewportWithItsTexelOffsetAndLeavesThePassState) {
    struct Case {
        void (*draw)();
        // k scales the texel offset added to every uv: u gains k/1280 and v gains k/768. For
        // example, k = 0.5 turns corner 1's u into 1 + 0.5/1280 = 1.000390625.
        float k;
        int presetBefore, presetAfter;
    };
    // Both draws start from blend preset 1. The plain quad is expected to leave preset 0 behind,
    // while the blended quad keeps 1.
    const Case cases[] = {{DrawScreenQuad, 0.5f, 1, 0}, {DrawScreenQuadBlend, 0.75f, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        // A non-identity view is set here so the check below shows the device's view transform
        // ends up equal to g_view after the draw.
        g_view = gpu::MatTranslation(1.f, 2.f, 3.f);
        SetBlendMode(c.presetBefore);
        OpDepthOn();
        g_scratchVertices[0].nx = 7.f;
        g_scratchVertices[2].uv[3][1] = 9.f;
        c.draw();

        // Each row is x, y, u, v, running top-left, top-right, bottom-right, bottom-left. With
        // indices 0,1,2 and 0,2,3 the two triangles share the 0-2 diagonal.
        const float corners[4][4] = {{-1, 1, 0, 0}, {1, 1, 1, 0}, {1, -1, 1, 1}, {-1, -1, 0, 1}};
        std::vector<EngineVertex> uploaded(4);
        ASSERT_TRUE(g_device->ReadBuffer(g_meshSlotVB[0], 0, uploaded.data(), 4 * sizeof(EngineVertex)));
        for (int i = 0; i < 4; ++i) {
            for (const EngineVertex& v : {g_scratchVertices[i], uploaded[i]}) {
                EXPECT_EQ(v.x, corners[i][0]);
                EXPECT_EQ(v.y, corners[i][1]);
                EXPECT_EQ(v.z, 0.f);
                EXPECT_FLOAT_EQ(v.uv[0][0], corners[i][2] + c.k / 1280.f);
                EXPECT_FLOAT_EQ(v.uv[0][1], corners[i][3] + c.k / 768.f);
                // Every corner gets white colour with a zero top byte.
                EXPECT_EQ(v.diffuse, 0x00FFFFFFu);
            }
        }
        EXPECT_EQ(g_scratchVertices[0].nx, 7.f) << "normals are not written";
        EXPECT_EQ(g_scratchVertices[2].uv[3][1], 9.f) << "other texture pairs are not written";
        std::uint32_t indices[6];
        ASSERT_TRUE(g_device->ReadBuffer(g_meshSlotIB[0], 0, indices, sizeof indices));
        EXPECT_EQ(std::vector<std::uint32_t>(indices, indices + 6), (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
        EXPECT_EQ(g_scratchVertexCount, 4);
        EXPECT_EQ(g_scratchIndexCount, 6);
        EXPECT_EQ(g_scratchTriangleCount, 2);

        // After the quad the device is left with culling off, depth test and depth writes off,
        // blending off, and vertex colour feeding the ambient source.
        const gpu::RenderState& rs = g_device->Rs();
        EXPECT_TRUE(SameMatrix(g_device->GetTransform(gpu::Transform::View), g_view));
        EXPECT_EQ(rs.cull, gpu::Cull::None);
        EXPECT_FALSE(rs.zEnable);
        EXPECT_FALSE(rs.zWrite);
        EXPECT_FALSE(rs.alphaBlend);
        EXPECT_EQ(g_blendMode, c.presetAfter);
        EXPECT_TRUE(rs.colorVertex);
        EXPECT_EQ(rs.ambientSource, gpu::MatSource::Color1);
    }
}

TEST_F(ImagePassTest, OperatorsHandTheirShadersTheScaledParameters) {
    // The frame time 250.5 is expected as the last listed register of LodBlur and as c5 of
    // MaskedLodBlur.
    g_frameTime = 250.5;
    const double kPi = 3.141592653589793;
    // The angle uses 3.14 rather than kPi, so the expected sine and cosine for Emboss equal the
    // float registers exactly.
    const double embossAngle = 90 * 3.14 / 180;
    struct Case {
        const char* command;
        // Each expected value is converted to float before it is compared with the register, so
        // the doubles only need to round to the same float.
        std::vector<double> registers;  // c0, c1, ...
    };
    const Case cases[] = {
        {"Desaturate 128", {0.5}},
        {"AdjustHSL 360 -128 256 -256", {2 * kPi, 0.5, 1.0, -1.0, 1.0}},
        {"Levels 512 -128", {2.0, -0.5}},
        {"ColorMultiply 128 256 512 -256", {0.5, 1.0, 2.0, -1.0}},
        {"SineColor 157 100 -50 1", {1.57, 1.0, -0.5, 0.01}},
        {"SetAlpha 51", {0.2}},
        {"FillColorKeepAlpha 255 51 0", {1.0, 0.2, 0.0}},
        {"ZoomDisplaceRGB -1 -1 512 256 128", {1.0, 0.5, 0.25}},
        {"Displace -1 -1 256 -512 500 -250", {0.5, -1.0, 0.5, -0.25}},
        {"SwirlDisplace -1 -1 1024", {2.0}},
        {"DisplaceRGB -1 -1 1 2 3 4 5 6", {1 / 512.0, 2 / 512.0, 3 / 512.0, 4 / 512.0, 5 / 512.0, 6 / 512.0}},
        {"DirectionalBlur 3 1", {3.0, 1280.0}},
        {"Sharpen 0 0 5", {1.5}},
        {"Glow 0 0 5", {0.5}},
        {"Emboss 3 0 90 256", {std::sin(embossAngle) * 3.5 / 512, std::cos(embossAngle) * 3.5 / 512}},
        {"LodBlur 21 0 51 50 25", {512.0, 2.0, 0.2, 1.5, 0.25, 250.5}},
        {"MaskedLodBlur 21 0 0 0 0 -1 51 102 255", {512.0, 2.0, 0.0, 1.0, 0.0, 250.5, 0.2, 0.4, 2.0}},
        {"ZoomBlur 2 0 51 50 8 512 -256 64", {2.0, 0.2, 1.5, 8.0, -0.5, -0.25, 0.0625}},
        {"FbmNoise 250 -500 25 100 200 300 400 500 600 700 800",
         {0.25, -0.5, 2.5, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0}},
        {"Fractal 128 -64 50 512 256 64 32", {0.5, -0.25, 50.0, 2.0, 3.0, 0.25, 0.125}},
        {"NormalMap", {512.0}},
        {"Halftone 40 51 30 128", {40.0, 51 / 256.0, 30.0, 0.5}},
        // The gamma sum is rounded to float first: -128 gives float(0.1), which is not below 0.1 and
        // stays; -129 gives 0.0961 and is raised to float(0.1).
        {"Posterize 0 -128", {1.0, static_cast<float>(-128 / 256.0 + 0.6)}},
        {"Posterize 4 -129", {4.0, 0.1}},
        {"Posterize -3 0", {1.0, 0.6}},
        {"MirrorEdges 128 0", {0.5, 0.0001}},
        {"MirrorEdges -5 64", {0.0001, 0.25}},
        {"DepthView 0", {1280 / 2048.0, 768 / 2048.0}},
    };
    for (const Case& c : cases) {
        const gpu::Vec4 unset = {-99.f, 0.f, 0.f, 0.f};
        // All sixteen registers are reset to -99 before each command. A register the command fails
        // to write then shows -99 rather than a value left by the previous case.
        for (int r = 0; r < 16; ++r) g_device->SetPixelConstantF(r, &unset);
        Run(c.command);
        for (std::size_t r = 0; r < c.registers.size(); ++r) {
            EXPECT_EQ(Register(static_cast<int>(r)), static_cast<float>(c.registers[r])) << c.command << ", c" << r;
        }
        // After each operator neither shader stage may be left with a shader bound.
        EXPECT_EQ(g_device->PixelShader(), gpu::kNoShader) << c.command;
        EXPECT_EQ(g_device->VertexShader(), gpu::kNoShader) << c.command;
    }

    // The tap spacing of the centred square viewport is 2/512.
    g_aspectFactorX = 1.6666666f;
    // With the default aspect, c1 of this command was 1280. Under the 1.6666666 factor it becomes
    // 512, the width of the centred square viewport.
    Run("DirectionalBlur 3 1");
    EXPECT_EQ(Register(1), 512.f);
}

// Only a time that is finite as a float reaches c5. Infinity, minus infinity, NaN and 1e300 (which
// is infinite once converted to float) all give 0, while 4738 is passed through unchanged.
TEST_F(ImagePassTest, BlurNoiseSeedIsZeroForATimeThatIsNotAFiniteFloat) {
    const double times[] = {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(), 1e300, 4738.0};
    for (double t : times) {
        g_frameTime = t;
        for (const char* command : {"LodBlur 21 0 0 0 100", "MaskedLodBlur 21 0 0 0 100 0 0 0 0"}) {
            Run(command);
            EXPECT_EQ(Register(5), t == 4738.0 ? 4738.f : 0.f) << command << " at " << t;
        }
    }
}

// What a command draws (seen by the device's draw observer) and the state it leaves.
TEST_F(ImagePassTest, DrawsEarlyStopsAndTheStateLeftBehind) {
    struct Case {
        const char* command;
        int draws;
        // grabBuildsMips and blendMode are the values expected after the command, since every case
        // starts from preset 3 with the mip flag cleared.
        int grabBuildsMips, blendMode;
    };
    // Arguments out of range (DrawImage 256 or -1, AlphaMask 2 or -1, DirectionalBlur 3 4, a Dots
    // count below one) draw nothing and leave preset 3 in place. Valid passes draw and reset the
    // preset to 0; Dots with points leaves preset 1.
    const Case cases[] = {
        {"DrawImage 256", 0, 0, 3},
        {"DrawImage -1", 0, 0, 3},
        {"DrawImage 255", 1, 0, 0},
        {"AlphaMask 0 2", 0, 0, 3},
        {"AlphaMask 0 -1", 0, 0, 3},
        {"AlphaMask 0 1", 1, 0, 0},
        {"DirectionalBlur 0 0", 0, 0, 3},  // a grab only
        {"DirectionalBlur 3 4", 0, 0, 3},
        {"DirectionalBlur 3 2", 2, 0, 0},
        {"DirectionalBlur -3 0", 4, 0, 0},
        {"Sharpen 3 1 0", 3, 0, 0},
        {"Emboss 0 0 0 0", 1, 0, 0},
        {"LodBlur 0 5 0 0 0", 0, 1, 3},  // a grab only; later grabs go on building mip levels
        {"LodBlur -7 5 0 0 0", 0, 1, 3},
        {"LodBlur 4 5 0 0 0", 1, 0, 0},
        {"MaskedLodBlur 4 1 0 0 0 3 0 0 0", 1, 0, 0},
        {"ZoomBlur 0 1 0 0 1 0 0 0", 1, 0, 0},
        {"Dots 0", 0, 0, 3},
        {"Dots -4", 0, 0, 3},
        {"Dots 7", 1, 0, 1},
    };
    for (const Case& c : cases) {
        SetBlendMode(3);
        g_grabBuildsMips = 0;
        // Sampler 0 is set to clamp before each command, so the wrap addressing checked for
        // ZoomBlur must have been set by the command itself.
        g_device->Sampler(0).u = gpu::Address::Clamp;
        draws_.clear();
        Run(c.command);
        EXPECT_EQ(static_cast<int>(draws_.size()), c.draws) << c.command;
        EXPECT_EQ(g_grabBuildsMips, c.grabBuildsMips) << c.command;
        EXPECT_EQ(g_blendMode, c.blendMode) << c.command;
        // Whatever path the command takes, it leaves grab filter 0, no mip filtering on sampler 0,
        // and colour-write mask 7 (bits 0 to 2).
        EXPECT_EQ(g_grabFilter, 0) << c.command;
        EXPECT_EQ(g_device->Sampler(0).mip, gpu::Filter::None) << c.command;
        EXPECT_EQ(g_device->Rs().colorWrite, 7u) << c.command;
        if (std::string(c.command).starts_with("ZoomBlur")) {
            EXPECT_EQ(g_device->Sampler(0).u, gpu::Address::Wrap);
            EXPECT_EQ(g_device->Sampler(0).v, gpu::Address::Wrap);
            EXPECT_EQ(g_device->Sampler(0).border, 0u);
        }
    }
    // Points below one leave the unit view in force.
    g_view = gpu::MatTranslation(1.f, 2.f, 3.f);
    Run("Dots 0");
    // Dots 0 draws nothing, yet the device keeps the unit view instead of g_view.
    EXPECT_TRUE(SameMatrix(g_device->GetTransform(gpu::Transform::View), UnitViewMatrix));
}

// The state the pass quad is drawn with: shaders, source texture, blending and the colour-write mask.
TEST_F(ImagePassTest, PassesDrawTheQuadWithTheirShaderSourceBlendAndWriteMask) {
    // This 512x512 texture in slot 7 is the source expected when DrawImage 7 runs.
    g_textureSlots[7] = g_device->CreateTexture(512, 512, 0, gpu::Format::BGRA8, true);
    struct Case {
        int mode;  // colour-write mode before
        const char* command;
        gpu::ShaderId* shader;
        gpu::TextureId* source;  // stage 0
        bool blend;
        // mask is the colour-write value seen during the draw, and it depends on both the command
        // and the mode. Invert writes 7 in every mode. SetAlpha writes 15 in mode 0 but 8 in mode
        // 2, and Levels writes 7 in mode 0 but 8 in mode 2.
        std::uint32_t mask;
    };
    // Of these cases, only ZoomBlur with a second argument of 1 draws with blending on.
    const Case cases[] = {
        {0, "DrawImage 7", &CopyPS, &g_textureSlots[7], false, 7},
        {0, "BlendMode 1", nullptr, nullptr, false, 0},  // not a pass: draws nothing
        {0, "Invert", &InvertPS, &g_screenCopy[0], false, 7},
        {1, "Invert", &InvertPS, &g_screenCopy[0], false, 7},
        {2, "Invert", &InvertPS, &g_screenCopy[0], false, 7},
        {0, "SetAlpha 0", &SetAlphaPS, &g_screenCopy[0], false, 15},
        {2, "SetAlpha 0", &SetAlphaPS, &g_screenCopy[0], false, 8},
        {0, "Levels 256 0", &LevelsPS, &g_screenCopy[0], false, 7},
        {2, "Levels 256 0", &LevelsPS, &g_screenCopy[0], false, 8},
        {0, "ZoomBlur 0 1 0 0 1 0 0 0", &ZoomBlurPS, &g_screenCopy[0], true, 7},
        {0, "ZoomBlur 0 0 0 0 1 0 0 0", &ZoomBlurPS, &g_screenCopy[0], false, 7},
        {0, "Fractal 0 0 10 256 0 0 0", &FractalPS, &g_screenCopy[0], false, 7},
    };
    for (const Case& c : cases) {
        SetBlendMode(1);  // the plain quad draws opaquely whatever the preset
        SetColorWriteMode(c.mode);
        draws_.clear();
        Run(c.command);
        // A null shader marks a command that must not draw at all.
        if (c.shader == nullptr) {
            EXPECT_TRUE(draws_.empty()) << c.command;
            continue;
        }
        // Every pass draws exactly once: an indexed list of two triangles from slot 0's vertices,
        // using PassThroughVS, the unit view and no depth test.
        ASSERT_EQ(draws_.size(), 1u) << c.command;
        const gpu::DrawRecord& d = draws_[0];
        EXPECT_EQ(d.prim, gpu::Prim::TriangleList) << c.command;
        EXPECT_TRUE(d.indexed) << c.command;
        EXPECT_EQ(d.primCount, 2u) << c.command;
        EXPECT_EQ(d.stream, g_meshSlotVB[0]) << c.command;
        EXPECT_EQ(d.vertexShader, PassThroughVS) << c.command;
        EXPECT_EQ(d.pixelShader, *c.shader) << c.command;
        // The expected stage 0 source is the slot texture for DrawImage and g_screenCopy[0] for
        // every other pass.
        EXPECT_EQ(d.textures[0], *c.source) << c.command;
        EXPECT_EQ(d.states.alphaBlend, c.blend) << c.command;
        EXPECT_FALSE(d.states.zEnable) << c.command;
        EXPECT_EQ(d.states.colorWrite, c.mask) << "mode " << c.mode << ", " << c.command;
        EXPECT_TRUE(SameMatrix(d.view, UnitViewMatrix)) << c.command;
    }
}

TEST_F(ImagePassTest, DotsPlaceTheirPointsByTheTrigonometricHash) {
    // The aspect factor 1.5 is the final multiplier applied to each point's y.
    g_aspectFactorX = 1.5f;
    g_view = gpu::MatTranslation(1.f, 2.f, 3.f);
    // Seeding with 77 first means the CrtRand check at the end can only pass if Dots itself
    // reseeded the generator.
    platform::CrtSrand(77);
    // Points need no indices: a stale index count larger than slot 0's index buffer copies nothing.
    g_scratchIndexCount = kScratchIndices;
    const std::uint32_t sentinel = 0xABCDEF01u;
    // A sentinel is placed in slot 0's index buffer; finding it unchanged afterwards shows no
    // indices were copied.
    ASSERT_TRUE(g_device->WriteBuffer(g_meshSlotIB[0], 0, &sentinel, sizeof sentinel));
    Run("Dots 300");
    std::uint32_t firstIndex = 0;
    ASSERT_TRUE(g_device->ReadBuffer(g_meshSlotIB[0], 0, &firstIndex, sizeof firstIndex));
    EXPECT_EQ(firstIndex, sentinel);
    // x = (low byte of trunc(sinf(i) x 32768))/64 - 2; y = ((low byte for cosf)/128 x 1.5 - 1.5) x 1.5.
    std::vector<EngineVertex> uploaded(300);
    ASSERT_TRUE(g_device->ReadBuffer(g_meshSlotVB[0], 0, uploaded.data(), 300 * sizeof(EngineVertex)));
    for (int i = 0; i < 300; ++i) {
        // Worked example for i = 1: sinf(1) x 32768 is about 27573.3, which truncates to 27573.
        // Its low byte is 181, so x = 181/64 - 2 = 0.828125.
        const int s = ToInt32Trunc(static_cast<float>(std::sin(i)) * 32768.0) & 255;
        const int c = ToInt32Trunc(static_cast<float>(std::cos(i)) * 32768.0) & 255;
        EXPECT_EQ(g_scratchVertices[i].x, s / 64.f - 2.f) << i;
        // c/128 x 1.5 - 1.5 spans -1.5 up to just under 1.5 before the 1.5 aspect factor is
        // applied.
        EXPECT_EQ(g_scratchVertices[i].y, (c / 128.f * 1.5f - 1.5f) * 1.5f) << i;
        EXPECT_EQ(g_scratchVertices[i].diffuse, 0x00FFFFFFu);
        EXPECT_EQ(uploaded[i].x, g_scratchVertices[i].x) << i;
    }
    // Point 0: sin 0 = 0 gives x = -2; cos 0 = 1 gives 32768, whose low byte is 0: y = -1.5 x 1.5.
    EXPECT_EQ(g_scratchVertices[0].x, -2.f);
    EXPECT_EQ(g_scratchVertices[0].y, -2.25f);
    EXPECT_EQ(g_scratchVertexCount, 300);
    ASSERT_EQ(draws_.size(), 1u);
    const gpu::DrawRecord& d = draws_[0];
    EXPECT_EQ(d.prim, gpu::Prim::PointList);
    EXPECT_FALSE(d.indexed);
    EXPECT_EQ(d.start, 0u);
    // The points are drawn once as a non-indexed list of 300 starting at vertex 0, with a stride
    // of 68, the size of one vertex record.
    EXPECT_EQ(d.primCount, 300u);
    EXPECT_EQ(d.stream, g_meshSlotVB[0]);
    EXPECT_EQ(d.stride, 68u);
    EXPECT_EQ(d.vertexShader, gpu::kNoShader);  // the fixed-function pipeline
    EXPECT_TRUE(SameMatrix(d.view, UnitViewMatrix));
    EXPECT_TRUE(d.states.alphaBlend);
    // Blending is additive, One plus One, with depth writes off.
    EXPECT_EQ(d.states.srcBlend, gpu::BlendFactor::One);
    EXPECT_EQ(d.states.dstBlend, gpu::BlendFactor::One);
    EXPECT_EQ(d.states.blendOp, gpu::BlendOp::Add);
    EXPECT_FALSE(d.states.zWrite);
    EXPECT_EQ(g_blendMode, 1);
    EXPECT_FALSE(g_device->Rs().zWrite);
    EXPECT_EQ(g_device->Texture(0), gpu::kNoTexture);
    // After the draw, stage 0 is left without a texture and the view is put back to g_view.
    EXPECT_TRUE(SameMatrix(g_device->GetTransform(gpu::Transform::View), g_view));
    // The generator is seeded with 0 and nothing is drawn from it: its first value follows.
    EXPECT_EQ(platform::CrtRand(), 38);
}

}  // namespace
