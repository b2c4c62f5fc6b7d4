// The layer blend: two textures composited over the view with the fixed-function pipeline, by a blend
// preset, by a texture-stage operation in one draw, or by a bump-environment lookup.
#include "image/flat_drawing.h"
#include "render/materials_lights.h"
#include "render/mesh_slots.h"
#include "render/presets.h"
#include "render/scratch_mesh.h"
#include "render/texture_slots.h"
#include "render/transforms.h"
#include "runtime/engine_state.h"

namespace {

constexpr std::uint32_t kTextureTransformCount2 = 2;
constexpr float kTexelNudge = 1.f / 4096.f;

// Stage-1 operations of modes 5..14.
constexpr gpu::TexOp kStageOps[10] = {
    gpu::TexOp::Modulate, gpu::TexOp::Modulate2x,  gpu::TexOp::Modulate4x, gpu::TexOp::Add,
    gpu::TexOp::AddSigned, gpu::TexOp::AddSigned2x, gpu::TexOp::Subtract,  gpu::TexOp::AddSmooth,
    gpu::TexOp::ModulateAlphaAddColor, gpu::TexOp::DotProduct3};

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
    const float s = g_aspectFactorX == g_aspectFactorY ? 4.f / g_aspect : 4.f;
    const float h = s / 2.f;
    const float right = static_cast<float>(2.0 - 0.5 / g_screenWidth);
    const float bottom = static_cast<float>(0.5 / g_screenHeight - h);
    const float corners[4][4] = {{-2.f, h, 0.f, 0.f}, {right, h, 1.f, 0.f}, {right, bottom, 1.f, 1.f},
                                 {-2.f, bottom, 0.f, 1.f}};
    for (int i = 0; i < 4; ++i) {
        EngineVertex& v = g_scratchVertices[i];
        v.x = corners[i][0];
        v.y = corners[i][1];
        v.z = 0.f;
        v.uv[0][0] = corners[i][2] + kTexelNudge;
        v.uv[0][1] = corners[i][3] + kTexelNudge;
        v.diffuse = greyA;
    }
    const std::uint32_t order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) g_scratchIndices[i] = order[i];
    g_scratchVertexCount = 4;
    g_scratchIndexCount = 6;
    g_scratchTriangleCount = 2;
    device.Rs().colorVertex = true;
    device.Rs().ambientSource = gpu::MatSource::Color1;
    gpu::StageState& stage0 = device.Stage(0);
    stage0.colorOp = gpu::TexOp::Modulate;
    stage0.colorArg1 = gpu::TexArg::Texture;
    stage0.colorArg2 = gpu::TexArg::Current;
    gpu::StageState& stage1 = device.Stage(1);
    stage1.colorArg1 = gpu::TexArg::Texture;
    stage1.colorArg2 = gpu::TexArg::Current;
    SetBlendMode(0);
    BindTexture(0, first, 0);
    SetMaterialChecked(&g_materialTable[kMaterialCount - 1]);
    stage1.textureTransformFlags = kTextureTransformCount2;
    stage1.texCoordIndex = 0;
    device.SetLayout(gpu::VertexLayout::Engine());
    device.SetStream(g_meshSlotVB[0]);
    device.SetIndices(g_meshSlotIB[0]);

    if (mode >= 0 && mode <= 4) {
        DrawLayerQuad();
        SetBlendMode(mode + 1);
        SetQuadDiffuse(greyB);
        BindTexture(0, second, 0);
        DrawLayerQuad();
    } else if (mode >= 5 && mode <= 14) {
        stage1.colorOp = kStageOps[mode - 5];
        BindTexture(1, second, 1);
        DrawLayerQuad();
        stage1.colorOp = gpu::TexOp::Disable;
    } else if (mode == 16) {
        device.SetTexture(0, g_screenCopy[0]);
        BindTexture(1, first, 0);
        BindTexture(2, second, 1);
        stage0.colorOp = gpu::TexOp::Modulate;
        stage0.colorArg1 = gpu::TexArg::Texture;
        stage0.colorArg2 = gpu::TexArg::Diffuse;
        stage0.alphaOp = gpu::TexOp::SelectArg1;
        stage0.alphaArg1 = gpu::TexArg::Texture;
        stage1.texCoordIndex = 0;
        stage1.colorOp = gpu::TexOp::BumpEnvMap;
        stage1.colorArg1 = gpu::TexArg::Texture;
        stage1.colorArg2 = gpu::TexArg::Current;
        stage1.bumpMat[0][0] = 1.f;
        stage1.bumpMat[0][1] = 0.f;
        stage1.bumpMat[1][0] = 0.f;
        stage1.bumpMat[1][1] = 1.f;
        gpu::StageState& stage2 = device.Stage(2);
        stage2.texCoordIndex = 0;
        stage2.colorOp = gpu::TexOp::Modulate;
        stage2.colorArg1 = gpu::TexArg::Texture;
        stage2.colorArg2 = gpu::TexArg::Diffuse;
        DrawLayerQuad();
        device.SetTexture(1, gpu::kNoTexture);
        stage1.colorOp = gpu::TexOp::Disable;
        stage2.colorOp = gpu::TexOp::Disable;
    }

    ApplyViewTransform(0);
    for (int sampler = 0; sampler < 2; ++sampler) {
        device.Sampler(sampler).mag = gpu::Filter::Linear;
        device.Sampler(sampler).min = gpu::Filter::Linear;
    }
}
