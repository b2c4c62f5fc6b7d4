// HLSL shaders on the device, drawn headlessly and read back: linking by semantic, constants set by
// name (matrix majorness, int/float conversion), Direct3D's pixel position, vertex and pixel samplers,
// the alpha test, and compile errors as text.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/device.h"
#include "platform/gpu/hlsl.h"
#include "support/headless_device.h"
#include "support/pixels.h"

namespace {

using gpu::ShaderStage;

using Pixel = RgbaPixel;

// Rounds a 0..1 channel to the byte the read-back holds: 0.75 gives 191.25 + 0.5, which truncates
// to 191, and 0.375 gives 96.125, which truncates to 96.
int ToByte(float v) { return static_cast<int>(v * 255.f + 0.5f); }

// A vertex shader that passes the clip position and the coordinate pair through.
const char* const kPassVs = R"(
struct VO { float4 pos : POSITION; float2 uv : TEXCOORD0; };
VO vs_main(float4 p : POSITION, float2 uv : TEXCOORD0) { VO o; o.pos = p; o.uv = uv; return o; }
)";

// Each test gets its own 64x48 headless device with culling, depth testing and fixed-function
// lighting turned off. The quad buffer is shared by all draws, so only the compiled shaders and
// their constants change the picture.
class HlslDeviceTest : public HeadlessDeviceTest {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(OpenDevice(kWidth, kHeight));
        device_->Rs().cull = gpu::Cull::None;
        device_->Rs().zEnable = false;
        // Each row holds a clip position (x, y, z) and a coordinate pair. The top-left corner (-1,
        // 1) carries (0, 0), so the v coordinate grows downwards on the screen.
        device_->Rs().lighting = false;
        // A full-screen quad of the 20-byte layout (position, one coordinate pair), as two triangles.
        const float quad[6][5] = {{-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0},  {-1, -1, 0, 0, 1},
                                  {1, 1, 0, 1, 0},  {1, -1, 0, 1, 1}, {-1, -1, 0, 0, 1}};
        // Six rows of five floats each, so 120 bytes; DrawQuad reads them through the Particle
        // layout.
        quad_ = device_->CreateBuffer(sizeof quad);
        ASSERT_TRUE(device_->WriteBuffer(quad_, 0, quad, sizeof quad));
    }

    // Compiles an entry point and makes the device shader; the constant table stays in *shader.
    gpu::ShaderId Compile(const std::string& text, const std::string& entry, ShaderStage stage,
                          gpu::HlslShader* shader = nullptr) {
        // The local table lets callers that need no constants pass nothing.
        gpu::HlslShader local;
        gpu::HlslShader& out = shader != nullptr ? *shader : local;
        std::string log;
        // EXPECT rather than ASSERT, because the function returns a value; a failed compile still
        // reaches CreateShader, and its log plus the translated GLSL go into the failure message.
        EXPECT_TRUE(gpu::CompileHlsl(text, entry, stage, &out, &log)) << log;
        const gpu::ShaderId id = device_->CreateShader(stage, out.glsl, &log);
        EXPECT_NE(id, gpu::kNoShader) << log << "\n" << out.glsl;
        return id;
    }

    // Draws two triangles from vertex 0 of a triangle list, which uses all six rows of quad_.
    void DrawQuad(gpu::ShaderId vs, gpu::ShaderId ps) {
        device_->SetVertexShader(vs);
        device_->SetPixelShader(ps);
        device_->SetLayout(gpu::VertexLayout::Particle());
        device_->SetStream(quad_);
        device_->Draw(gpu::Prim::TriangleList, 0, 2);
    }

    // Reads back the whole back buffer on every call and converts the BGRA bytes at (x, y) into an
    // RGBA pixel.
    Pixel At(int x, int y) {
        std::vector<std::uint8_t> bgra;
        EXPECT_TRUE(device_->ReadRenderTarget(device_->BackBuffer(), &bgra));
        return RgbaAt(bgra, kWidth, x, y);
    }

    // ConstantTable setters write into this register file; the values must be set before the draw
    // that is to see them.
    gpu::RegisterFile& PixelRegisters() { return device_->Registers(ShaderStage::Pixel); }

    gpu::BufferId quad_ = gpu::kNoBuffer;
};

TEST_F(HlslDeviceTest, VaryingsLinkBySemanticNotByOrder) {
    const char* const vs = R"(
struct VO { float4 pos : POSITION; float4 b : TEXCOORD1; float4 c : COLOR0; float2 a : TEXCOORD0;
            float4 f : FOG; };
VO vs_main(float4 p : POSITION) {
    VO o; o.pos = p; o.b = float4(0.25, 0, 0, 0); o.c = float4(0, 0.5, 0, 0); o.a = float2(0, 0.75);
    o.f = 0.375; return o;
})";
    const char* const ps = R"(
float4 ps_main(float f : FOG, float4 c : COLOR0, float2 a : TEXCOORD0, float b : TEXCOORD1) : COLOR {
    return float4(b, c.g, a.y, f);
})";
    // Opaque black first, so a pixel the quad misses reads as zeros.
    device_->Clear(true, false, 0xFF000000, 1.f);
    DrawQuad(Compile(vs, "vs_main", ShaderStage::Vertex), Compile(ps, "ps_main", ShaderStage::Pixel));
    EXPECT_TRUE(Near(At(5, 5), {64, 128, 191, 96})) << At(5, 5);
    EXPECT_TRUE(Near(At(60, 40), {64, 128, 191, 96})) << At(60, 40);
}

// Semantics beyond the first texture pairs and colours keep their places too: a vertex shader of one
// text meets pixel shaders of others that declare those inputs in another order, or only some of them.
TEST_F(HlslDeviceTest, EverySemanticHasItsOwnPlace) {
    // Each scalar is broadcast into all four components of its output, so any .x read in the pixel
    // shaders sees the value.
    const char* const vs = R"(
struct VO { float4 pos : POSITION; float4 a : TEXCOORD9; float4 b : COLOR2; float4 c : NORMAL1;
            float4 d : BLENDWEIGHT0; };
VO vs_main(float4 p : POSITION) {
    VO o; o.pos = p; o.a = 0.25; o.b = 0.5; o.c = 0.75; o.d = 0.375; return o;
})";
    struct Case {
        const char* ps;
        Pixel expected;
    };
    // One case takes every input in reverse order, one takes a single input (NORMAL1 0.75 gives
    // 191), and one takes a subset; the missing channels are constants.
    const Case cases[] = {
        {"float4 ps_main(float4 d : BLENDWEIGHT0, float4 c : NORMAL1, float4 a : TEXCOORD9, float4 b : COLOR2)"
         " : COLOR { return float4(a.x, b.x, c.x, d.x); }",
         {64, 128, 191, 96}},
        {"float4 ps_main(float4 c : NORMAL1) : COLOR { return float4(c.x, 0, 0, 1); }", {191, 0, 0, 255}},
        {"float4 ps_main(float4 b : COLOR2, float4 d : BLENDWEIGHT0) : COLOR { return float4(0, b.x, d.x, 1); }",
         {0, 128, 96, 255}},
    };
    // One vertex shader is paired with three different pixel shaders, so the varyings must be
    // matched for each pair, not fixed when the vertex shader is compiled.
    const gpu::ShaderId vsId = Compile(vs, "vs_main", ShaderStage::Vertex);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ps);
        device_->Clear(true, false, 0xFF000000, 1.f);
        DrawQuad(vsId, Compile(c.ps, "ps_main", ShaderStage::Pixel));
        EXPECT_TRUE(Near(At(5, 5), c.expected)) << At(5, 5);
        EXPECT_TRUE(Near(At(60, 40), c.expected)) << At(60, 40);
    }
}

// Entry (i, j) is (4i + j) / 64. The expected result is the row vector times the matrix:
// expected[0] = (0 + 0.5·4 + 0.25·8 + 0.125·12) / 64 = 5.5/64. That converts to 21.9 + 0.5, which
// truncates to the byte 22.
TEST_F(HlslDeviceTest, MatricesSetByNameMultiplyAsRowVectorTimesMatrix) {
    gpu::Mat4 m{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m.m[i][j] = static_cast<float>(i * 4 + j) / 64.f;
    const float v[4] = {1.f, 0.5f, 0.25f, 0.125f};
    float expected[4] = {};
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) expected[j] += v[i] * m.m[i][j];

    struct Case {
        const char* declaration;
        const char* result;  // a float4 expression of mul(v, M)
    };
    // The cases cover the default, explicit row and column majorness, a 4x3 matrix giving three
    // components, and a matrix placed after another constant (pad), so M does not start at the
    // first register.
    const Case cases[] = {
        {"float4x4 M;", "mul(v, M)"},
        {"row_major float4x4 M;", "mul(v, M)"},
        {"column_major float4x4 M;", "mul(v, M)"},
        {"float4x3 M;", "float4(mul(v, M), 1.0)"},
        {"float4 pad; float4x4 M;", "mul(v, M)"},
    };
    const gpu::ShaderId vs = Compile(kPassVs, "vs_main", ShaderStage::Vertex);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declaration);
        const std::string ps = std::string(c.declaration) + "\nfloat4 v;\n"
                               "float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return " + c.result + "; }\n";
        gpu::HlslShader shader;
        const gpu::ShaderId id = Compile(ps, "ps_main", ShaderStage::Pixel, &shader);
        ASSERT_TRUE(shader.constants.SetMatrix(PixelRegisters(), "M", m));
        ASSERT_TRUE(shader.constants.SetVector(PixelRegisters(), "v", {v[0], v[1], v[2], v[3]}));
        device_->Clear(true, false, 0xFF000000, 1.f);
        DrawQuad(vs, id);
        // The 4x3 product has no fourth component; the shader pads it with 1.0, so the expected
        // alpha is 255.
        const bool three = std::string(c.declaration).find("4x3") != std::string::npos;
        const Pixel want{ToByte(expected[0]), ToByte(expected[1]), ToByte(expected[2]),
                         three ? 255 : ToByte(expected[3])};
        EXPECT_TRUE(Near(At(30, 20), want)) << At(30, 20) << " want " << want;
    }
}

// n is set from the float 37.9 and truncates to 37, giving red 37/255. f is set from the int 200.
// yes is set from 5, which is nonzero and therefore true, selecting pair.y = 0.5, which gives 128.
// A name the shader never declared makes the setter return false.
TEST_F(HlslDeviceTest, ConstantsConvertToTheDeclaredType) {
    const char* const ps = R"(
int n; float f; bool yes; float2 pair; int unusedLater;
float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return float4(n / 255.0, f / 255.0, yes ? pair.y : 0, 1); }
)";
    gpu::HlslShader shader;
    const gpu::ShaderId id = Compile(ps, "ps_main", ShaderStage::Pixel, &shader);
    const gpu::ConstantTable& t = shader.constants;
    EXPECT_TRUE(t.SetFloat(PixelRegisters(), "n", 37.9f));  // truncated into the int
    EXPECT_TRUE(t.SetInt(PixelRegisters(), "f", 200));      // converted into the float
    EXPECT_TRUE(t.SetInt(PixelRegisters(), "yes", 5));
    EXPECT_TRUE(t.SetVector(PixelRegisters(), "pair", {0.f, 0.5f, 9.f, 9.f}));
    EXPECT_FALSE(t.SetInt(PixelRegisters(), "undeclared", 1));
    device_->Clear(true, false, 0xFF000000, 1.f);
    DrawQuad(Compile(kPassVs, "vs_main", ShaderStage::Vertex), id);
    EXPECT_TRUE(Near(At(10, 10), {37, 200, 128, 255})) << At(10, 10);
}

// With Direct3D's convention, VPOS at pixel (13, 7) is the integer pair, not the GL centre (13.5,
// 7.5). Dividing by 255 brings back exactly 13 and 7.
TEST_F(HlslDeviceTest, VposIsTheIntegerPixelPosition) {
    const char* const ps = R"(
float4 ps_main(float2 p : VPOS, float face : VFACE) : COLOR {
    return float4(p.x / 255.0, p.y / 255.0, face > 0 ? 1 : 0.5, 1);
})";
    device_->Clear(true, false, 0xFF000000, 1.f);
    DrawQuad(Compile(kPassVs, "vs_main", ShaderStage::Vertex), Compile(ps, "ps_main", ShaderStage::Pixel));
    for (const auto& [x, y] : {std::pair{0, 0}, {13, 7}, {63, 47}}) {
        const Pixel p = At(x, y);
        EXPECT_EQ(p.r, x);
        EXPECT_EQ(p.g, y);
        EXPECT_EQ(p.b, 255) << "the quad is clockwise on the screen: front facing";
    }
}

// The vertex sampler s1 maps to unit 17 (kVertexSamplerBase + 1), while the pixel sampler s2 stays
// on unit 2. Red and blue come from texture a through the vertex stage, and green comes from b. If
// unit 1 (texture b) leaked into the vertex stage, red would read 0x10.
TEST_F(HlslDeviceTest, VertexAndPixelSamplersUseTheirOwnUnits) {
    const char* const vs = R"(
sampler height : register(s1);
struct VO { float4 pos : POSITION; float4 c : COLOR0; float2 uv : TEXCOORD0; };
VO vs_main(float4 p : POSITION, float2 uv : TEXCOORD0) {
    VO o; o.pos = p; o.uv = uv; o.c = tex2Dlod(height, float4(0.5, 0.5, 0, 0)); return o;
})";
    const char* const ps = R"(
sampler picture : register(s2);
float4 ps_main(float4 c : COLOR0, float2 uv : TEXCOORD0) : COLOR {
    return float4(c.r, tex2D(picture, uv).g, c.b, 1);
})";
    gpu::HlslShader vertex, pixel;
    const gpu::ShaderId vsId = Compile(vs, "vs_main", ShaderStage::Vertex, &vertex);
    const gpu::ShaderId psId = Compile(ps, "ps_main", ShaderStage::Pixel, &pixel);
    ASSERT_EQ(vertex.samplers.size(), 1u);
    EXPECT_EQ(vertex.samplers[0], std::make_pair(1, 17));
    ASSERT_EQ(pixel.samplers.size(), 1u);
    EXPECT_EQ(pixel.samplers[0], std::make_pair(2, 2));

    const gpu::TextureId a = device_->CreateTexture(4, 4, 1, gpu::Format::BGRA8, false);
    const gpu::TextureId b = device_->CreateTexture(4, 4, 1, gpu::Format::BGRA8, false);
    ASSERT_TRUE(device_->FillTexture(a, 0xFF4080C0));  // red 0x40, green 0x80, blue 0xC0
    ASSERT_TRUE(device_->FillTexture(b, 0xFF102030));
    device_->SetTexture(gpu::kVertexSamplerBase + 1, a);
    device_->SetTexture(2, b);
    device_->SetTexture(1, b);  // a pixel sampler of the same number must not reach the vertex shader
    device_->Clear(true, false, 0xFF000000, 1.f);
    DrawQuad(vsId, psId);
    EXPECT_TRUE(Near(At(32, 24), {0x40, 0x20, 0xC0, 255})) << At(32, 24);
}

// A picture copied by an HLSL pixel shader through a quad whose coordinates carry Direct3D's half-texel
// offset comes out exactly, also with bilinear reads: the translated pixel shader reads its inputs where
// Direct3D does. The colour input rides along to show that every interpolated input is read there.
TEST_F(HlslDeviceTest, LinearCopyThroughHlslShadersReproducesThePicture) {
    // The colour carries the same coordinate pair as uv. The pixel shader writes zero wherever the
    // two interpolated values disagree, so both inputs must be sampled at the same point.
    const char* const vs = R"(
struct VO { float4 pos : POSITION; float2 uv : TEXCOORD0; float4 c : COLOR0; };
VO vs_main(float4 p : POSITION, float2 uv : TEXCOORD0) {
    VO o; o.pos = p; o.uv = uv; o.c = float4(uv, 0, 1); return o;
})";
    const char* const ps = R"(
sampler picture : register(s0);
float4 ps_main(float2 uv : TEXCOORD0, float4 c : COLOR0) : COLOR {
    return tex2D(picture, uv) * (abs(c.x - uv.x) + abs(c.y - uv.y) < 1e-5 ? 1 : 0);
})";
    const std::vector<std::uint32_t> picture = PatternArgb(kWidth, kHeight);
    const gpu::TextureId t = device_->CreateTexture(kWidth, kHeight, 1, gpu::Format::BGRA8, false);
    ASSERT_TRUE(device_->WriteTexture(t, 0, picture.data(), kWidth * 4u));
    device_->SetTexture(0, t);
    device_->Sampler(0).mag = gpu::Filter::Linear;
    device_->Sampler(0).min = gpu::Filter::Linear;
    // In Direct3D, pixel x has uv x/64 + du = (x + 0.5)/64, which is the centre of texel x. A
    // bilinear read there returns that texel alone; at GL's pixel centres, without the shift, it
    // would blend two neighbouring texels.
    const float du = 0.5f / kWidth, dv = 0.5f / kHeight;
    const float quad[6][5] = {{-1, 1, 0, du, dv},     {1, 1, 0, 1 + du, dv},      {-1, -1, 0, du, 1 + dv},
                              {1, 1, 0, 1 + du, dv}, {1, -1, 0, 1 + du, 1 + dv}, {-1, -1, 0, du, 1 + dv}};
    ASSERT_TRUE(device_->WriteBuffer(quad_, 0, quad, sizeof quad));
    DrawQuad(Compile(vs, "vs_main", ShaderStage::Vertex), Compile(ps, "ps_main", ShaderStage::Pixel));

    std::vector<std::uint8_t> bgra;
    ASSERT_TRUE(device_->ReadRenderTarget(device_->BackBuffer(), &bgra));
    int wrong = 0;
    // The BGRA bytes are reassembled into ARGB words to compare with the pattern. Only the first
    // three mismatches are reported, to keep the output short.
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const std::uint32_t got = bgra[4 * i] | bgra[4 * i + 1] << 8 | bgra[4 * i + 2] << 16 |
                                  static_cast<std::uint32_t>(bgra[4 * i + 3]) << 24;
        if (got != picture[i] && ++wrong <= 3) {
            ADD_FAILURE() << "pixel " << i % kWidth << "," << i / kWidth << ": " << std::hex << got
                          << ", want " << picture[i];
        }
    }
    EXPECT_EQ(wrong, 0);
}

// With the Greater test against 128, alpha 0.25 (64) is discarded and the pixel stays black. Alpha
// 0.75 (191) passes and draws white over the same target without a clear, so the second SetFloat
// must reach the next draw.
TEST_F(HlslDeviceTest, AlphaTestAppliesToHlslPixelShaders) {
    const char* const ps = R"(
float alpha;
float4 ps_main(float2 uv : TEXCOORD0) : COLOR { return float4(1, 1, 1, alpha); })";
    gpu::HlslShader shader;
    const gpu::ShaderId psId = Compile(ps, "ps_main", ShaderStage::Pixel, &shader);
    const gpu::ShaderId vsId = Compile(kPassVs, "vs_main", ShaderStage::Vertex);
    device_->Rs().alphaTest = true;
    device_->Rs().alphaFunc = gpu::Cmp::Greater;
    device_->Rs().alphaRef = 128;
    device_->Clear(true, false, 0xFF000000, 1.f);
    shader.constants.SetFloat(PixelRegisters(), "alpha", 0.25f);
    DrawQuad(vsId, psId);
    EXPECT_EQ(At(8, 8).r, 0);
    shader.constants.SetFloat(PixelRegisters(), "alpha", 0.75f);
    DrawQuad(vsId, psId);
    EXPECT_EQ(At(8, 8).r, 255);
}

// An unknown identifier and an entry point that does not exist are both named in the log. An empty
// entry name only has to produce some log text.
TEST_F(HlslDeviceTest, ErrorsComeBackAsText) {
    gpu::HlslShader shader;
    std::string log;
    EXPECT_FALSE(gpu::CompileHlsl("float4 ps_main() : COLOR { return undefinedThing; }", "ps_main",
                                  ShaderStage::Pixel, &shader, &log));
    EXPECT_NE(log.find("undefinedThing"), std::string::npos) << log;
    EXPECT_FALSE(gpu::CompileHlsl(kPassVs, "vs_other", ShaderStage::Vertex, &shader, &log));
    EXPECT_NE(log.find("vs_other"), std::string::npos) << log;
    EXPECT_FALSE(gpu::CompileHlsl(kPassVs, "", ShaderStage::Vertex, &shader, &log));
    EXPECT_FALSE(log.empty());
}

}  // namespace
