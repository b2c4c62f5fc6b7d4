// Project shaders end to end: shader texts assembled into a program, compiled into slots by the
// shader-text command, drawn by the shader-quad command on a headless device and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gpu/math.h"
#include "render/presets.h"
#include "render/project_shaders.h"
#include "render/scratch_mesh.h"
#include "render/texture_slots.h"
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/demo_clock.h"
#include "runtime/engine_buffers.h"
#include "runtime/opcodes.h"
#include "support/engine_fixture.h"
#include "support/pixels.h"

namespace {

using Pixel = RgbaPixel;

// The vertex shader of every text below: the position from the texture coordinate, which it passes on.
const char* const kQuadVs =
    "struct VO { float4 pos : POSITION; float2 uv : TEXCOORD0; };\n"
    "VO vs_quad(float4 p : POSITION, float2 uv : TEXCOORD0) {\n"
    "    VO o; o.pos = float4(uv.x * 2 - 1, 1 - uv.y * 2, 0, 1); o.uv = uv; return o; }\n";

// A full-screen gradient: red and green are the pixel's column and row, read from the coordinate. Pixel
// x is sampled where the quad's coordinate is x / 256 exactly, so the shader rounds rather than truncates.
const std::string kGradientText = std::string("//vs:vs_quad\n//ps:ps_gradient\n") + kQuadVs +
                                  "float4 ps_gradient(float2 uv : TEXCOORD0) : COLOR {\n"
                                  "    return float4(floor(uv * 256 + 0.5) / 255, 0.5, 1); };\n";

// Fixture whose tests load one assembled program, run its commands one at a time, and read back
// the 256 by 256 back buffer of a headless device.
class ProjectShaderTest : public EngineTest {
protected:
    // The gradient shader scales the coordinate by 256, so on a target of this edge each pixel's
    // red equals its column and its green equals its row.
    static constexpr int kEdge = 256;

    void SetUp() override {
        EngineTest::SetUp();
        UseHeadlessDevice(kEdge, kEdge);
        // If the device could not be made, the steps below would use a missing device, so setup
        // stops here.
        if (HasFatalFailure()) return;
        // These buffers are sized for one quad: four vertices and six indices for two triangles.
        g_quadVB = device_->CreateBuffer(4 * sizeof(EngineVertex));
        g_quadIB = device_->CreateBuffer(6 * sizeof(std::uint32_t));
        // The override globals persist between tests, so they are reset here to keep an earlier
        // override from changing this test's draw.
        g_pixelShaderOverrideOn = 0;
        g_pixelShaderOverrideSlot = 0;
        // Opaque black with depth 1, so any pixel the quad misses reads black.
        device_->Clear(true, true, 0xFF000000, 1.f);
    }

    // Runs command n of the loaded program.
    void Run(int n, void (*op)()) {
        // The operator reads its parameters from the command at g_pc, which is the byte offset of
        // command n.
        g_pc = Offset(n);
        op();
    }

    // A texture slot of one colour.
    void FillSlot(int slot, gpu::Argb color) {
        // Slot textures are 8 by 8 with one level, and the slot's recorded size is kept in step
        // with them.
        g_textureSlots[slot] = device_->CreateTexture(8, 8, 1, gpu::Format::BGRA8, false);
        g_textureSlotSize[slot] = 8;
        // A failed ASSERT here ends only this helper, not the calling test.
        ASSERT_TRUE(device_->FillTexture(g_textureSlots[slot], color));
    }

    Pixel At(int x, int y) {
        std::vector<std::uint8_t> bgra;
        EXPECT_TRUE(device_->ReadRenderTarget(device_->BackBuffer(), &bgra));
        // The back buffer holds BGRA rows of kEdge pixels, and RgbaAt turns the pixel at (x, y)
        // into RGBA.
        return RgbaAt(bgra, kEdge, x, y);
    }

    void ExpectGradient() {
        // At (17, 200), red is floor(17 / 256 * 256 + 0.5) / 255, which reads back as 17. Blue is
        // 0.5 * 255 = 127.5, which reads back as 128.
        for (const auto& [x, y] : {std::pair{0, 0}, {17, 200}, {128, 1}, {255, 255}}) {
            EXPECT_EQ(At(x, y), (Pixel{x, y, 128, 255})) << "at " << x << "," << y;
        }
    }
};

TEST_F(ProjectShaderTest, ShaderQuadDrawsTheGradientOfAnAssembledText) {
    Load("ShaderText 1 <<EOF\n" + kGradientText + "EOF\nShaderQuad 1\nEnd\n");
    Run(0, OpShaderText);
    // On failure, the compile log is printed to show why.
    ASSERT_NE(g_shaderSlots[1].vertexShader, gpu::kNoShader) << LastShaderCompileLog();
    ASSERT_NE(g_shaderSlots[1].pixelShader, gpu::kNoShader) << LastShaderCompileLog();
    Run(1, OpShaderQuad);
    ExpectGradient();
    // After the draw, the shader state stays set, naming slot 1 and the command that drew.
    EXPECT_EQ(g_shaderDrawOn, 1);
    EXPECT_EQ(g_currentShaderSlot, 1);
    EXPECT_EQ(g_shaderCommand, Offset(1));
    EXPECT_EQ(device_->VertexShader(), g_shaderSlots[1].vertexShader);  // left bound
}

TEST_F(ProjectShaderTest, FailedTextKeepsTheSlotsShadersAndReportsIt) {
    Load("ShaderText 1 <<EOF\n" + kGradientText + "EOF\n" +
         "ShaderText 1 <<EOF\n//vs:vs_quad\n//ps:ps_broken\n" + kQuadVs +
         "float4 ps_broken(float2 uv : TEXCOORD0) : COLOR { return undefinedColour; };\nEOF\n"
         "ShaderQuad 1\nEnd\n");
    Run(0, OpShaderText);
    // A copy of the slot taken before the broken text is compiled into it.
    const ShaderSlot before = g_shaderSlots[1];
    Run(1, OpShaderText);
    // The log names the undefined identifier, which shows that the broken text was the one
    // compiled.
    EXPECT_NE(LastShaderCompileLog().find("undefinedColour"), std::string::npos) << LastShaderCompileLog();
    // The whole text is compiled for either stage, so both fail and both stay.
    EXPECT_EQ(g_shaderSlots[1].vertexShader, before.vertexShader);
    EXPECT_EQ(g_shaderSlots[1].pixelShader, before.pixelShader);
    EXPECT_EQ(ParseShaderText(reinterpret_cast<const char*>(g_project + Offset(1) + 4), 1), 3);
    Run(2, OpShaderQuad);
    ExpectGradient();
}

TEST_F(ProjectShaderTest, VarsBlockFeedsIntegersAndTexturesFromTheCommand) {
    FillSlot(5, 0xFF204080);  // green 0x40
    FillSlot(6, 0xFFFFFFFF);
    Load(std::string("ShaderText 2 <<EOF\n//vs:vs_quad\n//ps:ps_vars\n//vars\n"
                     "int a;\nsampler t : register(s3);\nint b;\n//endvars\n") +
         kQuadVs +
         "float4 ps_vars(float2 uv : TEXCOORD0) : COLOR {\n"
         "    return float4(a / 255.0, tex2D(t, uv).g, b / 255.0, 1); };\nEOF\n"
         "ShaderQuad 2 7 5 200\nEnd\n");
    Run(0, OpShaderText);
    // Stage 3 first holds the white slot 6. If the command did not rebind it, the sampled green
    // would be 255 rather than 0x40.
    device_->SetTexture(3, g_textureSlots[6]);
    Run(1, OpShaderQuad);
    // The vars are fed in order from the command: a is 7, t is slot 5 on stage 3, and b is 200.
    EXPECT_TRUE(Near(At(100, 100), {7, 0x40, 200, 255})) << At(100, 100);
    EXPECT_EQ(device_->Texture(3), g_textureSlots[5]);
}

TEST_F(ProjectShaderTest, MatrixAndTimeConstantsByName) {
    // Multiplying the origin by mW gives the translation. This becomes 0.25 * 255, 0.5 * 255 and
    // 0.75 * 255, which read back as 64, 128 and 191.
    g_world = gpu::MatTranslation(0.25f, 0.5f, 0.75f);
    // The shader's int time turns 42.9 into 42, which the alpha reads back.
    g_frameTime = 42.9;
    Load(std::string("ShaderText 3 <<EOF\n//vs:vs_quad\n//ps:ps_matrix\n") + kQuadVs +
         "float4x4 mW; int time;\n"
         "float4 ps_matrix(float2 uv : TEXCOORD0) : COLOR {\n"
         "    return float4(mul(float4(0, 0, 0, 1), mW).xyz, time / 255.0); };\nEOF\n"
         "ShaderQuad 3\nEnd\n");
    Run(0, OpShaderText);
    Run(1, OpShaderQuad);
    EXPECT_TRUE(Near(At(40, 40), {64, 128, 191, 42})) << At(40, 40);
}

TEST_F(ProjectShaderTest, PixelShaderOverridePairsAnotherSlotsPixelShader) {
    Load("ShaderText 1 <<EOF\n" + kGradientText + "EOF\n" +
         "ShaderText 2 <<EOF\n//vs:vs_quad\n//ps:ps_flat\n" + kQuadVs +
         "float4 ps_flat(float2 uv : TEXCOORD0) : COLOR { return float4(0.2, 0.4, 0.6, 1); };\nEOF\n"
         "PixelShaderOverride 1 2\nShaderQuad 1\nPixelShaderOverride 0 2\nShaderQuad 1\nEnd\n");
    Run(0, OpShaderText);
    Run(1, OpShaderText);
    // Slot 1's shaders are paired with slot 2's pixel shader.
    Run(2, OpPixelShaderOverride);
    Run(3, OpShaderQuad);
    // The flat colour 0.2, 0.4, 0.6 reads back as 51, 102, 153. The vertex shader stays slot 1's.
    EXPECT_TRUE(Near(At(200, 30), {51, 102, 153, 255})) << At(200, 30);
    EXPECT_EQ(device_->VertexShader(), g_shaderSlots[1].vertexShader);
    // With 0 as the first parameter the override is off, and slot 1 draws its own gradient again.
    Run(4, OpPixelShaderOverride);
    Run(5, OpShaderQuad);
    ExpectGradient();
}

TEST_F(ProjectShaderTest, VertexTextureReachesTheVertexShader) {
    FillSlot(9, 0xFF336699);
    Load(std::string("ShaderText 4 <<EOF\n//vs:vs_fetch\n//ps:ps_colour\n"
                     "sampler heights : register(s0);\n"
                     "struct VO { float4 pos : POSITION; float4 c : COLOR0; };\n"
                     "VO vs_fetch(float2 uv : TEXCOORD0) {\n"
                     "    VO o; o.pos = float4(uv.x * 2 - 1, 1 - uv.y * 2, 0, 1);\n"
                     "    o.c = tex2Dlod(heights, float4(0.5, 0.5, 0, 0)); return o; }\n"
                     "float4 ps_colour(float4 c : COLOR0) : COLOR { return c; };\nEOF\n"
                     "VertexTexture 0 9\nShaderQuad 4\nEnd\n"));
    Run(0, OpShaderText);
    // Slot 9's texture is bound to vertex sampler 0, where vs_fetch reads it at the centre with
    // tex2Dlod.
    Run(1, OpVertexTexture);
    Run(2, OpShaderQuad);
    // Every vertex gets the same sampled colour, so the interpolated pixel is 0x33, 0x66, 0x99
    // anywhere on the quad.
    EXPECT_TRUE(Near(At(10, 250), {0x33, 0x66, 0x99, 255})) << At(10, 250);
}

TEST_F(ProjectShaderTest, UseShaderWithSlotZeroUnsetsTheShaders) {
    Load("ShaderText 1 <<EOF\n" + kGradientText + "EOF\nUseShader 1\nUseShader 0\nEnd\n");
    Run(0, OpShaderText);
    Run(1, OpUseShader);
    EXPECT_EQ(device_->PixelShader(), g_shaderSlots[1].pixelShader);
    // Slot 0 unbinds both stages and clears the shader-draw flag.
    Run(2, OpUseShader);
    EXPECT_EQ(device_->VertexShader(), gpu::kNoShader);
    EXPECT_EQ(device_->PixelShader(), gpu::kNoShader);
    EXPECT_EQ(g_shaderDrawOn, 0);
}

}  // namespace
