// The device's shader and geometry path: separable shaders with the prelude, register files, layouts,
// primitive counts, culling, the alpha test, the pixel-centre shift and sampling the render target.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/draw_helpers.h"

namespace {

using drawtest::Bgra;
using drawtest::PosUv;
using gpu::ShaderStage;

// Clip-space positions straight through, the pair as TEXCOORD0.
const char* const kPassVs = R"(
layout(location = 0) in vec3 inPosition;
layout(location = 4) in vec2 inUv;
layout(location = 0) out vec4 texCoord0;
void main() {
    texCoord0 = vec4(inUv, 0.0, 1.0);
    gl_Position = gpu_PixelCentre(vec4(inPosition, 1.0));
}
)";

// Pixel register c2 as the colour.
const char* const kConstantPs = R"(
layout(std140, binding = 1) uniform PixelConstants { vec4 c[256]; };
layout(location = 0) out vec4 colour;
void main() { colour = gpu_AlphaTest(c[2]); }
)";

// Sampler 0 at TEXCOORD0.
const char* const kSamplePs = R"(
layout(binding = 0) uniform sampler2D s0;
layout(location = 0) in vec4 texCoord0;
layout(location = 0) out vec4 colour;
void main() { colour = gpu_AlphaTest(texture(s0, texCoord0.xy)); }
)";

// A picture made from the integer pixel position, so every pixel differs from its neighbours.
const char* const kPatternPs = R"(
layout(location = 0) out vec4 colour;
void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    colour = vec4(float((p.x * 7 + p.y * 13) & 255), float((p.x ^ p.y) * 5 & 255),
                  float((p.x * 3 + p.y * 11) & 255), float((p.x + p.y * 2) & 255)) / 255.0;
    colour = gpu_AlphaTest(colour);
}
)";

// The inverted sample of sampler 0.
const char* const kInvertPs = R"(
layout(binding = 0) uniform sampler2D s0;
layout(location = 0) in vec4 texCoord0;
layout(location = 0) out vec4 colour;
void main() { colour = gpu_AlphaTest(vec4(1.0) - texture(s0, texCoord0.xy)); }
)";

Bgra Pattern(int x, int y) {
    return {(x * 3 + y * 11) & 255, ((x ^ y) * 5) & 255, (x * 7 + y * 13) & 255, (x + y * 2) & 255};
}

// A full-viewport quad as two triangles of a list, texture coordinates moved by (du, dv).
std::vector<PosUv> FullQuad(float du, float dv) {
    return {{-1, 1, 0.5f, 0 + du, 0 + dv}, {1, 1, 0.5f, 1 + du, 0 + dv},  {1, -1, 0.5f, 1 + du, 1 + dv},
            {-1, 1, 0.5f, 0 + du, 0 + dv}, {1, -1, 0.5f, 1 + du, 1 + dv}, {-1, -1, 0.5f, 0 + du, 1 + dv}};
}

class DrawCore : public drawtest::DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        device_->SetLayout(gpu::VertexLayout::Particle());
        device_->Rs().cull = gpu::Cull::None;
        device_->Rs().zEnable = false;
    }
    void SetConstantColour(float r, float g, float b, float a) {
        const gpu::Vec4 value{r, g, b, a};
        device_->SetPixelConstantF(2, &value);
    }
};

TEST_F(DrawCore, ShaderFailureGivesNoShaderAndTheLog) {
    std::string log;
    EXPECT_EQ(device_->CreateShader(ShaderStage::Pixel, "void main() { undefined_thing = 1; }", &log),
              gpu::kNoShader);
    EXPECT_NE(log.find("undefined_thing"), std::string::npos) << log;
    // A released shader's id names nothing, also once its place holds a new shader.
    const gpu::ShaderId a = Shader(ShaderStage::Pixel, kConstantPs);
    device_->ReleaseShader(a);
    const gpu::ShaderId b = Shader(ShaderStage::Pixel, kConstantPs);
    EXPECT_NE(b, a);
    device_->ReleaseShader(a);  // the stale id: nothing happens to b
    EXPECT_EQ(device_->Counters().refusedCalls, 1u);
    device_->ResetCounters();
    device_->SetPixelShader(b);
    EXPECT_EQ(device_->PixelShader(), b);
    device_->SetVertexShader(Shader(ShaderStage::Vertex, kPassVs));
    SetConstantColour(0.f, 1.f, 0.f, 1.f);
    device_->SetStream(Upload(FullQuad(0, 0)));
    device_->Draw(gpu::Prim::TriangleList, 0, 2);
    EXPECT_EQ(At(Read(), 10, 10), (Bgra{0, 255, 0, 255}));
}

// The triangle covers the top-left half of the viewport; the pixel shader reads the register file.
TEST_F(DrawCore, CustomShaderPairDrawsWithPixelRegisters) {
    device_->Clear(true, false, 0xFF000000, 1.f);
    device_->SetStream(Upload(std::vector<PosUv>{{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 0, 0}, {-1, -1, 0.5f, 0, 0}}));
    device_->SetVertexShader(Shader(ShaderStage::Vertex, kPassVs));
    device_->SetPixelShader(Shader(ShaderStage::Pixel, kConstantPs));
    SetConstantColour(1.f, 0.5f, 0.25f, 1.f);
    device_->Draw(gpu::Prim::TriangleList, 0, 1);

    const auto bgra = Read();
    const Bgra drawn{64, 128, 255, 255}, background{0, 0, 0, 255};
    EXPECT_TRUE(drawtest::Near(At(bgra, 0, 0), drawn, 1)) << At(bgra, 0, 0);
    EXPECT_TRUE(drawtest::Near(At(bgra, 10, 30), drawn, 1)) << At(bgra, 10, 30);
    EXPECT_EQ(At(bgra, 63, 47), background);
    EXPECT_EQ(At(bgra, 50, 40), background);
    // A count of 0 draws nothing; the constants are read at draw time.
    SetConstantColour(0.f, 1.f, 0.f, 1.f);
    device_->Draw(gpu::Prim::TriangleList, 0, 0);
    EXPECT_EQ(Read(), bgra);
}

// Indexed draws read 32-bit indices from the start index on; a range past the buffer draws nothing.
TEST_F(DrawCore, IndexedDrawStartsAtTheStartIndex) {
    device_->Clear(true, false, 0xFF000000, 1.f);
    device_->SetStream(Upload(FullQuad(0, 0)));
    // Indices 0..2 are the upper-right triangle, 3..5 the lower-left one.
    device_->SetIndices(Upload(std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    device_->SetVertexShader(Shader(ShaderStage::Vertex, kPassVs));
    device_->SetPixelShader(Shader(ShaderStage::Pixel, kConstantPs));
    SetConstantColour(1.f, 1.f, 1.f, 1.f);
    device_->DrawIndexed(gpu::Prim::TriangleList, 3, 1);
    device_->DrawIndexed(gpu::Prim::TriangleList, 3, 2);  // would read past the buffer
    EXPECT_EQ(device_->Counters().refusedCalls, 1u);
    EXPECT_EQ(device_->Counters().draws, 1u);
    device_->ResetCounters();
    const auto bgra = Read();
    EXPECT_EQ(At(bgra, 2, 45), (Bgra{255, 255, 255, 255}));
    EXPECT_EQ(At(bgra, 60, 2), (Bgra{0, 0, 0, 255}));
}

// Direct3D's default culling (CCW) removes the triangle that is counter-clockwise on the screen.
TEST_F(DrawCore, CullModesFollowScreenWinding) {
    // Left triangle clockwise on the screen (top-left, top-right, bottom-left of its half: y is up in
    // clip space), right triangle counter-clockwise.
    device_->SetStream(Upload(std::vector<PosUv>{{-0.9f, 0.9f, 0.5f, 0, 0},
                                                 {-0.1f, 0.9f, 0.5f, 0, 0},
                                                 {-0.9f, -0.9f, 0.5f, 0, 0},
                                                 {0.1f, 0.9f, 0.5f, 0, 0},
                                                 {0.1f, -0.9f, 0.5f, 0, 0},
                                                 {0.9f, 0.9f, 0.5f, 0, 0}}));
    device_->SetVertexShader(Shader(ShaderStage::Vertex, kPassVs));
    device_->SetPixelShader(Shader(ShaderStage::Pixel, kConstantPs));
    SetConstantColour(1.f, 1.f, 1.f, 1.f);
    struct Case {
        gpu::Cull cull;
        bool left, right;
    };
    for (const Case c : {Case{gpu::Cull::CCW, true, false}, Case{gpu::Cull::CW, false, true},
                         Case{gpu::Cull::None, true, true}}) {
        device_->Clear(true, false, 0xFF000000, 1.f);
        device_->Rs().cull = c.cull;
        device_->Draw(gpu::Prim::TriangleList, 0, 2);
        const auto bgra = Read();
        EXPECT_EQ(At(bgra, 8, 8).r == 255, c.left) << "cull " << static_cast<int>(c.cull);
        EXPECT_EQ(At(bgra, 40, 8).r == 255, c.right) << "cull " << static_cast<int>(c.cull);
    }
}

TEST_F(DrawCore, AlphaTestDiscardsByTheEightBitAlpha) {
    device_->SetStream(Upload(FullQuad(0, 0)));
    device_->SetVertexShader(Shader(ShaderStage::Vertex, kPassVs));
    device_->SetPixelShader(Shader(ShaderStage::Pixel, kConstantPs));
    struct Case {
        gpu::Cmp func;
        std::uint32_t ref;
        float alpha;
        bool drawn;
    };
    const Case cases[] = {{gpu::Cmp::GreaterEqual, 1, 1.f / 255.f, true},
                          {gpu::Cmp::GreaterEqual, 1, 0.f, false},
                          {gpu::Cmp::Less, 128, 0.5f, false},  // 0.5 is the 8-bit 128
                          {gpu::Cmp::Equal, 128, 0.5f, true},
                          {gpu::Cmp::Never, 0, 1.f, false},
                          {gpu::Cmp::Always, 255, 0.f, true}};
    for (const Case& c : cases) {
        device_->Clear(true, false, 0xFF000000, 1.f);
        device_->Rs().alphaTest = true;
        device_->Rs().alphaFunc = c.func;
        device_->Rs().alphaRef = c.ref;
        SetConstantColour(1.f, 1.f, 1.f, c.alpha);
        device_->Draw(gpu::Prim::TriangleList, 0, 2);
        const bool drawn = At(Read(), 5, 5).r == 255;
        EXPECT_EQ(drawn, c.drawn) << "func " << static_cast<int>(c.func) << " alpha " << c.alpha;
    }
}

// A full-screen quad whose coordinates are moved by half a texel (Direct3D's convention) copies a
// picture exactly with point sampling; a pixel-aligned quad covers every pixel once.
TEST_F(DrawCore, HalfTexelQuadCopiesAPictureExactly) {
    const int w = width_, h = height_;
    const gpu::TextureId picture = device_->CreateTexture(w, h, 1, gpu::Format::BGRA8, true);
    ASSERT_NE(picture, gpu::kNoTexture);
    device_->SetVertexShader(Shader(ShaderStage::Vertex, kPassVs));

    device_->SetRenderTarget(picture);
    device_->SetStream(Upload(FullQuad(0, 0)));
    device_->SetPixelShader(Shader(ShaderStage::Pixel, kPatternPs));
    device_->Draw(gpu::Prim::TriangleList, 0, 2);
    const auto source = Read(picture);
    int wrongSource = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            wrongSource += At(source, x, y) == Pattern(x, y) ? 0 : 1;
    EXPECT_EQ(wrongSource, 0);

    device_->SetRenderTarget(device_->BackBuffer());
    device_->Clear(true, false, 0x00000000, 1.f);
    device_->SetStream(Upload(FullQuad(0.5f / w, 0.5f / h)));
    device_->SetPixelShader(Shader(ShaderStage::Pixel, kSamplePs));
    device_->SetTexture(0, picture);
    device_->Draw(gpu::Prim::TriangleList, 0, 2);
    const auto copy = Read();
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (!(At(copy, x, y) == Pattern(x, y)) && ++wrong <= 3)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << At(copy, x, y);
    EXPECT_EQ(wrong, 0);
}

// Sampling the render target itself reads the picture as it was before the draw.
TEST_F(DrawCore, SamplingTheRenderTargetReadsACopy) {
    const int w = width_, h = height_;
    device_->SetVertexShader(Shader(ShaderStage::Vertex, kPassVs));
    device_->SetStream(Upload(FullQuad(0, 0)));
    device_->SetPixelShader(Shader(ShaderStage::Pixel, kPatternPs));
    device_->Draw(gpu::Prim::TriangleList, 0, 2);

    device_->SetStream(Upload(FullQuad(0.5f / w, 0.5f / h)));
    device_->SetPixelShader(Shader(ShaderStage::Pixel, kInvertPs));
    device_->SetTexture(0, device_->BackBuffer());
    device_->Draw(gpu::Prim::TriangleList, 0, 2);
    const auto bgra = Read();
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Bgra p = Pattern(x, y);
            wrong += At(bgra, x, y) == Bgra{255 - p.b, 255 - p.g, 255 - p.r, 255 - p.a} ? 0 : 1;
        }
    EXPECT_EQ(wrong, 0);
}

// Line strips, fans and point lists count their primitives as Direct3D does.
TEST_F(DrawCore, PrimitiveCountsBecomeVertexCounts) {
    device_->SetVertexShader(Shader(ShaderStage::Vertex, kPassVs));
    device_->SetPixelShader(Shader(ShaderStage::Pixel, kConstantPs));
    SetConstantColour(1.f, 1.f, 1.f, 1.f);
    // A fan of 2 triangles over the left half (4 vertices); the 5th vertex would widen it to the right.
    device_->SetStream(Upload(std::vector<PosUv>{{-1, 1, 0.5f, 0, 0},
                                                 {0, 1, 0.5f, 0, 0},
                                                 {0, -1, 0.5f, 0, 0},
                                                 {-1, -1, 0.5f, 0, 0},
                                                 {1, -1, 0.5f, 0, 0}}));
    device_->Clear(true, false, 0xFF000000, 1.f);
    device_->Draw(gpu::Prim::TriangleFan, 0, 2);
    auto bgra = Read();
    EXPECT_EQ(At(bgra, 5, 40).r, 255);
    EXPECT_EQ(At(bgra, 60, 46).r, 0);

    // Three points at pixel centres.
    const float px = 2.f / width_, py = 2.f / height_;
    device_->SetStream(Upload(std::vector<PosUv>{{-1 + 3 * px, 1 - 3 * py, 0.5f, 0, 0},
                                                 {-1 + 10 * px, 1 - 3 * py, 0.5f, 0, 0},
                                                 {-1 + 20 * px, 1 - 3 * py, 0.5f, 0, 0}}));
    device_->Clear(true, false, 0xFF000000, 1.f);
    device_->Draw(gpu::Prim::PointList, 0, 2);
    bgra = Read();
    EXPECT_EQ(At(bgra, 3, 3).r, 255);
    EXPECT_EQ(At(bgra, 10, 3).r, 255);
    EXPECT_EQ(At(bgra, 20, 3).r, 0);
}

}  // namespace

namespace {

// The depth texture is attached to every target: sampling it reads a copy taken before the draw, in
// every channel, while the draw itself still tests and writes depth.
TEST_F(DrawCore, DepthTextureSamplesWhileAttached) {
    device_->Clear(true, true, 0xFF000000, 0.25f);
    device_->Rs().zEnable = true;
    // At depth 0.5, behind the cleared 0.25; every pixel reads depth texel (5, 5), inside the cleared area
    // (the clears cover the viewport's part of the 2048 x 2048 depth texture only).
    std::vector<PosUv> quad = FullQuad(0, 0);
    for (PosUv& v : quad) v.u = v.v = 5.5f / 2048.f;
    device_->SetStream(Upload(quad));
    device_->SetVertexShader(Shader(ShaderStage::Vertex, kPassVs));
    device_->SetPixelShader(Shader(ShaderStage::Pixel, kSamplePs));
    device_->SetTexture(0, device_->DepthTexture());
    device_->Draw(gpu::Prim::TriangleList, 0, 2);
    EXPECT_EQ(At(Read(), 10, 10), (Bgra{0, 0, 0, 255}));  // failed the depth test
    device_->Clear(false, true, 0, 0.75f);
    device_->Draw(gpu::Prim::TriangleList, 0, 2);
    EXPECT_TRUE(drawtest::Near(At(Read(), 10, 10), (Bgra{191, 191, 191, 191}), 1)) << At(Read(), 10, 10);
}

// A vertex shader of the caller's pairs with the fixed-function pixel stages: they read TEXCOORD0.
TEST_F(DrawCore, FixedFunctionPixelStagesPairWithACustomVertexShader) {
    const gpu::TextureId texture = device_->CreateTexture(2, 1, 1, gpu::Format::BGRA8, false);
    const std::uint32_t texels[2] = {0xFF0000FF, 0xFFFF0000};  // blue, red
    ASSERT_TRUE(device_->WriteTexture(texture, 0, texels, 8));
    device_->SetTexture(0, texture);
    device_->Stage(0).colorOp = gpu::TexOp::SelectArg1;
    device_->SetStream(Upload(FullQuad(0.5f / width_, 0.5f / height_)));
    device_->SetVertexShader(Shader(ShaderStage::Vertex, kPassVs));
    device_->Draw(gpu::Prim::TriangleList, 0, 2);
    const auto bgra = Read();
    EXPECT_EQ(At(bgra, 5, 5), (Bgra{255, 0, 0, 255}));
    EXPECT_EQ(At(bgra, 60, 5), (Bgra{0, 0, 255, 255}));
}

}  // namespace

// The draw path applies only what changed since the last draw. A fixed-function draw that differs from
// the one before only by its world matrix changes no program and no OpenGL state and sends only the
// registers from the first to the last that changed: for a new translation, row 3 of the
// world-view-projection (register 3) to row 0 of the normal matrix, the inverse transpose of the
// world-view (register 8), 6 registers of 16 bytes. A project-shader draw likewise sends only the
// registers that were written with new values.
TEST_F(DrawCore, DrawsApplyOnlyWhatChanged) {
    device_->Rs().lighting = false;
    device_->SetStream(Upload(FullQuad(0, 0)));
    device_->Draw(gpu::Prim::TriangleList, 0, 2);
    EXPECT_EQ(device_->Counters().programChanges, 2u);

    struct Step {
        const char* what;
        bool moveWorld;
        std::uint64_t bytes;
    };
    const Step fixedSteps[] = {{"new world matrix", true, 96}, {"nothing changed", false, 0}};
    float x = 0.f;
    for (const Step& step : fixedSteps) {
        SCOPED_TRACE(step.what);
        device_->ResetCounters();
        if (step.moveWorld) {
            x += 0.25f;
            device_->SetTransform(gpu::Transform::World, gpu::Mat4{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, 0, 0, 1}}});
        }
        device_->Draw(gpu::Prim::TriangleList, 0, 2);
        const gpu::DeviceCounters& c = device_->Counters();
        EXPECT_EQ(c.draws, 1u);
        EXPECT_EQ(c.programChanges, 0u);
        EXPECT_EQ(c.stateApplications, 0u);
        EXPECT_EQ(c.bytesUploaded, step.bytes);
    }

    device_->SetVertexShader(Shader(ShaderStage::Vertex, kPassVs));
    device_->SetPixelShader(Shader(ShaderStage::Pixel, kConstantPs));
    SetConstantColour(1.f, 1.f, 1.f, 1.f);
    device_->Draw(gpu::Prim::TriangleList, 0, 2);
    const gpu::Vec4 same{1.f, 1.f, 1.f, 1.f}, other{0.f, 1.f, 0.f, 1.f};
    struct ShaderStep {
        const char* what;
        int reg;
        gpu::Vec4 value;
        std::uint64_t bytes;
    };
    const ShaderStep shaderSteps[] = {
        {"one new register", 2, other, 16}, {"the same value again", 2, other, 0}, {"c2 and c5", 5, same, 64}};
    for (const ShaderStep& step : shaderSteps) {
        SCOPED_TRACE(step.what);
        device_->ResetCounters();
        if (step.reg == 5) device_->SetPixelConstantF(2, &same, 1);  // c2 .. c5 go together
        device_->SetPixelConstantF(step.reg, &step.value, 1);
        device_->Draw(gpu::Prim::TriangleList, 0, 2);
        EXPECT_EQ(device_->Counters().programChanges, 0u);
        EXPECT_EQ(device_->Counters().stateApplications, 0u);
        EXPECT_EQ(device_->Counters().bytesUploaded, step.bytes);
    }
    EXPECT_EQ(At(Read(), 10, 10), (Bgra{255, 255, 255, 255}));
}
