// Operators that make a picture instead of filtering one: scattered points, fractal value noise and an
// escape-time fractal.
#include <cmath>

#include "image/screen_pass.h"
#include "platform/crt_random.h"
#include "render/builtin_shaders.h"
#include "render/presets.h"
#include "render/scratch_draw.h"
#include "render/scratch_mesh.h"
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/display.h"

namespace {

// The low eight bits of a 32-bit float times 32768, truncated toward zero.
std::uint32_t HashByte(float value) {
    return static_cast<std::uint32_t>(ToInt32Trunc(static_cast<double>(value) * 32768.0)) & 0xFFu;
}

}  // namespace

// p1 number of points: white, added, placed by a hash of the point index, drawn with the unit view.
void OpDots() {
    gpu::Device& device = *g_device;
    device.SetTransform(gpu::Transform::View, UnitViewMatrix);
    const std::int32_t n = ReadParam(g_pc, 1);
    if (n < 1) return;
    SetBlendMode(kBlendAdd);
    platform::CrtSrand(0);
    for (std::int32_t i = 0; i < n; ++i) {
        EngineVertex& v = g_scratchVertices[i];
        const float s = static_cast<float>(std::sin(static_cast<double>(i)));
        const float c = static_cast<float>(std::cos(static_cast<double>(i)));
        v.x = static_cast<float>(HashByte(s)) / 64.f - 2.f;
        v.y = (static_cast<float>(HashByte(c)) / 128.f * 1.5f - 1.5f) * g_aspectFactorX;
        v.z = 0.f;
        v.nx = 0.f;
        v.diffuse = 0x00FFFFFF;
    }
    gpu::RenderState& rs = device.Rs();
    rs.zWrite = false;
    rs.alphaTest = false;
    rs.alphaBlend = true;
    rs.srcBlend = gpu::BlendFactor::One;
    rs.dstBlend = gpu::BlendFactor::One;
    rs.blendOp = gpu::BlendOp::Add;
    UseVertexColours();
    device.SetTexture(0, gpu::kNoTexture);
    g_scratchVertexCount = n;
    // Points need no indices: only the vertices go to mesh slot 0. A copy that does not fit is skipped.
    CopyScratchVerticesToSlot0(n);
    device.Draw(gpu::Prim::PointList, 0, static_cast<std::uint32_t>(n));
    ApplyViewTransform(kCurrentMatrix);
}

// p1, p2 x and y offsets 1/1000, p3 zoom 1/10, p4..p11 vertical offsets of octaves 1 to 8, 1/100.
void OpFbmNoise() {
    for (int octave = 0; octave < 8; ++octave) {
        SetPassConstant(3 + octave, ScaledParam(4 + octave, 100.0));
    }
    SetPassConstant(0, ScaledParam(1, 1000.0));
    SetPassConstant(1, ScaledParam(2, 1000.0));
    SetPassConstant(2, ScaledParam(3, 10.0));
    RunPass(FbmNoisePS);
}

// p1, p2 constant 1/256, p3 iterations (at most 255), p4 zoom, p5 cross term + 2, p6 end blend, p7 twist 1/256.
void OpFractal() {
    BindScreenCopySource();
    SetPassConstant(0, ScaledParam(1, 256.0));
    SetPassConstant(1, ScaledParam(2, 256.0));
    SetPassConstant(2, ScaledParam(3, 1.0));
    SetPassConstant(3, ScaledParam(4, 256.0));
    SetPassConstant(4, ScaledParam(5, 256.0, 2.0));
    SetPassConstant(5, ScaledParam(6, 256.0));
    SetPassConstant(6, ScaledParam(7, 256.0));
    RunPass(FractalPS);
}
