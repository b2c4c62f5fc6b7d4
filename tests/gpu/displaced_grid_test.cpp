// The displaced grid on a headless device: quads of the particle buffer placed by a project vertex
// shader that lifts each vertex by the red channel of the vertex texture. A texture black on its left
// half and white on its right half lifts the right half of the grid; the address mode decides whether
// the last column (u = 1) reads the right edge of the texture or wraps round to its black left edge.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "render/presets.h"
#include "render/project_shaders.h"
#include "render/texture_slots.h"
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/engine_buffers.h"
#include "runtime/opcodes.h"
#include "support/engine_fixture.h"

namespace {

// Grid column and row from the quad number, the corner from the corner number (two triangles: 0, 1, 2
// and 3, 4, 5 over the corners (0,0) (1,0) (1,1) (0,0) (1,1) (0,1)); x spans -0.8..0.8 and the flat grid
// y -0.6..0.2, lifted by 0.4 times the red channel.
const char* const kLiftText =
    "//vs:vs_lift\n//ps:ps_white\n"
    "sampler heights : register(s0);\n"
    "struct VO { float4 pos : POSITION; };\n"
    "VO vs_lift(float3 p : POSITION, float2 t : TEXCOORD0) {\n"
    "    float columns = 8;\n"
    "    float col = fmod(t.x, columns); float row = floor(t.x / columns);\n"
    "    float c = t.y;\n"
    "    float dx = (c == 1 || c == 2 || c == 4) ? 1 : 0;\n"
    "    float dy = (c == 2 || c == 4 || c == 5) ? 1 : 0;\n"
    "    float u = (col + dx) / columns; float v = (row + dy) / 8;\n"
    "    float h = tex2Dlod(heights, float4(u, v, 0, 0)).r;\n"
    "    VO o; o.pos = float4(u * 1.6 - 0.8, -0.6 + v * 0.8 + h * 0.4, 0.5, 1); return o; }\n"
    "float4 ps_white() : COLOR { return float4(1, 1, 1, 1); }\n";

class DisplacedGridDraw : public EngineTest {
protected:
    static constexpr int kEdge = 256;

    void SetUp() override {
        EngineTest::SetUp();
        UseHeadlessDevice(kEdge, kEdge);
        if (HasFatalFailure()) return;
        g_aspectFactorX = g_aspectFactorY = 1.f;
        // The particle buffer: u numbers the quad, v its corner, six vertices per quad.
        std::vector<float> particles(6 * 64 * 5, 0.f);
        for (int k = 0; k < 6 * 64; ++k) {
            particles[static_cast<std::size_t>(k) * 5 + 3] = static_cast<float>(k / 6);
            particles[static_cast<std::size_t>(k) * 5 + 4] = static_cast<float>(k % 6);
        }
        g_particleVB = device_->CreateBuffer(particles.size() * sizeof(float));
        ASSERT_TRUE(device_->WriteBuffer(g_particleVB, 0, particles.data(), particles.size() * sizeof(float)));
        // Slot 9: 8 x 8, columns 0..3 black, 4..7 white.
        std::vector<std::uint32_t> texels(64);
        for (int i = 0; i < 64; ++i) texels[static_cast<std::size_t>(i)] = (i % 8) < 4 ? 0xFF000000u : 0xFFFFFFFFu;
        g_textureSlots[9] = device_->CreateTexture(8, 8, 1, gpu::Format::BGRA8, false);
        g_textureSlotSize[9] = 8;
        ASSERT_TRUE(device_->WriteTexture(g_textureSlots[9], 0, texels.data(), 8 * 4));
    }
    void TearDown() override {
        g_particleVB = gpu::kNoBuffer;
        EngineTest::TearDown();
    }

    bool White(int x, int y) {
        std::vector<std::uint8_t> bgra;
        EXPECT_TRUE(device_->ReadRenderTarget(device_->BackBuffer(), &bgra));
        const std::size_t i = (static_cast<std::size_t>(y) * kEdge + x) * 4;
        return bgra[i] > 200 && bgra[i + 1] > 200 && bgra[i + 2] > 200;
    }
};

// Pixel row of a clip-space y on the 256-pixel target.
int RowOf(float y) { return static_cast<int>((1.f - y) * 0.5f * 256.f); }

struct LiftCase {
    int wrapU;          // p3
    bool edgeLifted;    // the last column stays up (clamp) or drops to the left edge's black (wrap)
};

TEST_F(DisplacedGridDraw, VertexTextureLiftsTheWhiteHalf) {
    const LiftCase cases[] = {{2, true}, {1, false}, {0, true}};
    for (const LiftCase& k : cases) {
        device_->Clear(true, true, 0xFF000000, 1.f);
        Load("ShaderText 1 <<EOF\n" + std::string(kLiftText) + "EOF\nDisplacedGrid 8 8 " +
             std::to_string(k.wrapU) + " 0 9\nUseShader 1\nEnd\n");
        g_pc = Offset(0);
        OpShaderText();
        ASSERT_NE(g_shaderSlots[1].vertexShader, gpu::kNoShader);
        // Chains animate their commands from the stored project: both buffers hold the program.
        std::memcpy(g_projectBase, program_.data(), program_.size());
        g_pc = Offset(1);
        OpDisplacedGrid();
        // Left half (u about 0.15): the grid's top edge at y 0.2; right half (u about 0.85) at 0.6.
        const int left = 40, right = 200, edge = 228;
        SCOPED_TRACE("p3 = " + std::to_string(k.wrapU));
        EXPECT_TRUE(White(left, RowOf(0.2f) + 4));
        EXPECT_FALSE(White(left, RowOf(0.2f) - 4));
        EXPECT_FALSE(White(left, RowOf(0.4f)));
        EXPECT_TRUE(White(right, RowOf(0.6f) + 4));
        EXPECT_FALSE(White(right, RowOf(0.6f) - 4));
        EXPECT_TRUE(White(right, RowOf(0.4f)));
        // The bottom edge is lifted with its half: y -0.6 on the left, -0.2 on the right.
        EXPECT_TRUE(White(left, RowOf(-0.6f) - 3));
        EXPECT_FALSE(White(left, RowOf(-0.6f) + 3));
        EXPECT_TRUE(White(right, RowOf(-0.2f) - 3));
        EXPECT_FALSE(White(right, RowOf(-0.2f) + 3));
        // Near the right edge of the grid the top stays high only when u = 1 reads the white edge.
        EXPECT_EQ(White(edge, RowOf(0.5f)), k.edgeLifted);
    }
}

}  // namespace
