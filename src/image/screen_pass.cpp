// The pass quad, the mask passes, the steps shared by the pass operators, and the image-drawing command.
#include "image/screen_pass.h"

#include "render/builtin_shaders.h"
#include "render/materials_lights.h"
#include "render/mesh_slots.h"
#include "render/presets.h"
#include "render/scratch_mesh.h"
#include "render/texture_slots.h"
#include "render/transforms.h"
#include "runtime/engine_state.h"

namespace {

// Corners of the pass quad in clip space and their texture pair 0 before the texel offset.
constexpr float kQuadCorners[4][4] = {
    {-1.f, 1.f, 0.f, 0.f}, {1.f, 1.f, 1.f, 0.f}, {1.f, -1.f, 1.f, 1.f}, {-1.f, -1.f, 0.f, 1.f}};
constexpr std::uint32_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

// k texels of a viewport edge as a texture offset; an empty edge gives none.
float TexelOffset(float k, std::uint32_t edge) { return edge > 0 ? k / static_cast<float>(edge) : 0.f; }

// Writes the quad into the first four scratch vertices and six indices; the normals and the other
// texture pairs keep what the scratch mesh held.
void WritePassQuad(float k) {
    const float du = TexelOffset(k, g_viewport.width), dv = TexelOffset(k, g_viewport.height);
    for (int i = 0; i < 4; ++i) {
        EngineVertex& v = g_scratchVertices[i];
        v.x = kQuadCorners[i][0];
        v.y = kQuadCorners[i][1];
        v.z = 0.f;
        v.uv[0][0] = kQuadCorners[i][2] + du;
        v.uv[0][1] = kQuadCorners[i][3] + dv;
        v.diffuse = 0x00FFFFFF;
    }
    for (int i = 0; i < 6; ++i) g_scratchIndices[i] = kQuadIndices[i];
}

// The steps of both quad procedures; `opaque` selects blend preset 0 for the draw.
void DrawPassQuad(float k, bool opaque) {
    gpu::Device& device = *g_device;
    device.SetTransform(gpu::Transform::View, UnitViewMatrix);
    device.Rs().cull = gpu::Cull::None;
    OpDepthOff();
    WritePassQuad(k);
    GrabScreen(0);
    SetMaterialChecked(&g_materialTable[kMaterialCount - 1]);
    if (opaque) SetBlendMode(0);
    device.Rs().colorVertex = true;
    device.Rs().ambientSource = gpu::MatSource::Color1;
    g_scratchVertexCount = 4;
    g_scratchIndexCount = 6;
    g_scratchTriangleCount = 2;
    FillMeshSlot(0);
    device.SetLayout(gpu::VertexLayout::Engine());
    device.SetStream(g_meshSlotVB[0]);
    device.SetIndices(g_meshSlotIB[0]);
    device.DrawIndexed(gpu::Prim::TriangleList, 0, 2);
    device.Rs().alphaBlend = false;
    ApplyViewTransform(0);
}

}  // namespace

void DrawScreenQuad() { DrawPassQuad(0.5f, true); }

void DrawScreenQuadBlend() { DrawPassQuad(0.75f, false); }

void DrawMaskBlack() { RunPass(MaskBlackPS); }

void DrawMaskWhite() { RunPass(MaskWhitePS); }

void SetPassConstant(int reg, float value) {
    const gpu::Vec4 v = {value, 0.f, 0.f, 0.f};
    g_device->SetPixelConstantF(reg, &v);
}

void BindScreenCopySource() { g_device->SetTexture(0, g_screenCopy[0]); }

void RunPass(gpu::ShaderId pixelShader) {
    g_device->SetVertexShader(PassThroughVS);
    g_device->SetPixelShader(pixelShader);
    DrawScreenQuad();
    g_device->SetPixelShader(gpu::kNoShader);
    g_device->SetVertexShader(gpu::kNoShader);
}

void RunPassBlend(gpu::ShaderId pixelShader) {
    g_device->SetVertexShader(PassThroughVS);
    g_device->SetPixelShader(pixelShader);
    DrawScreenQuadBlend();
    g_device->SetPixelShader(gpu::kNoShader);
    g_device->SetVertexShader(gpu::kNoShader);
}

void RunAlphaPass(gpu::ShaderId pixelShader) {
    const bool forced = g_alphaWritesOn == 0;
    if (forced) SetColorWriteMode(1);
    RunPass(pixelShader);
    if (forced) SetColorWriteMode(0);
}

// p1 texture slot 0..255 (any other value draws nothing).
void OpDrawImage() {
    // The slot's picture, stretched over the viewport, replaces the target's content, alpha included where
    // alpha writes are on.
    const int slot = ReadParam(g_pc, 1);
    if (slot < 0 || slot >= kTextureSlots) return;
    g_device->SetTexture(0, g_textureSlots[slot]);
    RunPass(CopyPS);
}
