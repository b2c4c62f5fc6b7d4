// The layer blend: two textures composited over the view with the fixed-function pipeline, by a blend
// preset, by a texture-stage operation in one draw, or by a bump-environment lookup.
#include "render/mesh_slots.h"
#include "render/presets.h"
#include "render/scratch_draw.h"
#include "render/scratch_mesh.h"
#include "render/texture_slots.h"
#include "render/texture_stages.h"
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/display.h"
#include "runtime/screen.h"

namespace {

constexpr float kTexelNudge = 1.f / 4096.f;
// Modes 0..4 draw the second texture over the first by the blend presets add, subtract, reverse
// subtract, min and max (preset kBlendAdd + mode); modes 5..14 take stage 1's operation from the stage
// operations in order; mode 16 is the bump-environment draw. Other modes draw nothing.
constexpr int kLastBlendPresetMode = kBlendMax - kBlendAdd;
constexpr int kFirstStageOperationMode = 5;
constexpr int kBumpEnvironmentMode = 16;

std::uint32_t GreyLevel(std::int32_t p) {
    const std::uint32_t g = static_cast<std::uint32_t>(p) & 0xFFu;
    return g << 16 | g << 8 | g;
}

void SetQuadDiffuse(std::uint32_t colour) {
    for (int i = 0; i < 4; ++i) g_scratchVertices[i].diffuse = colour;
}

void DrawLayerQuad() {
    FillMeshSlot(0);
    g_device->DrawIndexed(gpu::Prim::TriangleList, 0, 2);
}

}  // namespace

// p1 first texture, p2 second texture, p3 mode, p4 grey level of the first, p5 grey level of the second.
void OpLayerBlend() {
    const int first = ReadParam(g_pc, 1), second = ReadParam(g_pc, 2), mode = ReadParam(g_pc, 3);
    const std::uint32_t greyA = GreyLevel(ReadParam(g_pc, 4)), greyB = GreyLevel(ReadParam(g_pc, 5));
    gpu::Device& device = *g_device;
    GrabScreen(0);
    device.SetTransform(gpu::Transform::View, UnitViewMatrix);
    device.SetTransform(gpu::Transform::World, UnitViewMatrix);
    const float s = CentredSquareViewport() ? 4.f : 4.f / g_aspect;
    const float h = s / 2.f;
    const float right = static_cast<float>(2.0 - 0.5 / g_screenWidth);
    const float bottom = static_cast<float>(0.5 / g_screenHeight - h);
    WriteScratchQuad(0, {.x0 = -2.f, .y0 = h, .x1 = right, .y1 = bottom,
                         .u0 = kTexelNudge, .v0 = kTexelNudge, .u1 = 1.f + kTexelNudge, .v1 = 1.f + kTexelNudge,
                         .z = 0.f, .colour = greyA});
    SetScratchCounts(QuadListCounts(1));
    gpu::StageState& stage0 = device.Stage(0);
    stage0.colorOp = gpu::TexOp::Modulate;
    stage0.colorArg1 = gpu::TexArg::Texture;
    stage0.colorArg2 = gpu::TexArg::Current;
    gpu::StageState& stage1 = device.Stage(1);
    stage1.colorArg1 = gpu::TexArg::Texture;
    stage1.colorArg2 = gpu::TexArg::Current;
    SetBlendMode(kBlendOff);
    BindTexture(0, first, 0);
    UseVertexColours();
    stage1.textureTransformFlags = kTextureTransformCount2;
    stage1.texCoordIndex = 0;
    device.SetLayout(gpu::VertexLayout::Engine());
    device.SetStream(g_meshSlotVB[0]);
    device.SetIndices(g_meshSlotIB[0]);

    if (mode >= 0 && mode <= kLastBlendPresetMode) {
        DrawLayerQuad();
        SetBlendMode(kBlendAdd + mode);
        SetQuadDiffuse(greyB);
        BindTexture(0, second, 0);
        DrawLayerQuad();
    } else if (mode >= kFirstStageOperationMode && mode < kFirstStageOperationMode + kStageOperationCount) {
        stage1.colorOp = kStageOperations[mode - kFirstStageOperationMode];
        BindTexture(1, second, 1);
        DrawLayerQuad();
        stage1.colorOp = gpu::TexOp::Disable;
    } else if (mode == kBumpEnvironmentMode) {
        device.SetTexture(0, g_screenCopy[0]);
        BindTexture(1, first, 0);
        BindTexture(2, second, 1);
        SetBumpEnvironment(stage0, stage1);
        stage1.texCoordIndex = 0;
        gpu::StageState& stage2 = device.Stage(2);
        stage2.texCoordIndex = 0;
        SetStageModulateDiffuse(stage2);
        DrawLayerQuad();
        device.SetTexture(1, gpu::kNoTexture);
        stage1.colorOp = gpu::TexOp::Disable;
        stage2.colorOp = gpu::TexOp::Disable;
    }

    ApplyViewTransform(kCurrentMatrix);
    for (int sampler = 0; sampler < 2; ++sampler) {
        device.Sampler(sampler).mag = gpu::Filter::Linear;
        device.Sampler(sampler).min = gpu::Filter::Linear;
    }
}
