// The pass quad, the mask passes, the steps shared by the pass operators, and the image-drawing command.
#include "image/screen_pass.h"

#include "render/builtin_shaders.h"
#include "render/presets.h"
#include "render/scratch_draw.h"
#include "render/texture_slots.h"
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/display.h"
#include "runtime/opcodes.h"

namespace {

// k texels of a viewport edge as a texture offset; an empty edge gives none.
float TexelOffset(float k, std::uint32_t edge) { return edge > 0 ? k / static_cast<float>(edge) : 0.f; }

// Writes the pass quad over clip space, texture pair 0 moved by k texels, as scratch quad 0.
void WritePassQuad(float k) {
    const float du = TexelOffset(k, g_viewport.width), dv = TexelOffset(k, g_viewport.height);
    WriteScratchQuad(0, {.x0 = -1.f, .y0 = 1.f, .x1 = 1.f, .y1 = -1.f,
                         .u0 = du, .v0 = dv, .u1 = 1.f + du, .v1 = 1.f + dv,
                         .z = 0.f, .colour = 0x00FFFFFF});
}

// The steps of both quad procedures; `opaque` selects blend preset 0 for the draw.
void DrawPassQuad(float k, bool opaque) {
    gpu::Device& device = *g_device;
    device.SetTransform(gpu::Transform::View, UnitViewMatrix);
    device.Rs().cull = gpu::Cull::None;
    OpDepthOff();
    WritePassQuad(k);
    GrabScreen(0);
    UseVertexColours();
    if (opaque) SetBlendMode(kBlendOff);
    SetScratchCounts(QuadListCounts(1));
    DrawScratchFromSlot0();
    device.Rs().alphaBlend = false;
    ApplyViewTransform(kCurrentMatrix);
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
    if (forced) SetColorWriteMode(kWriteRgba);
    RunPass(pixelShader);
    if (forced) SetColorWriteMode(kWriteRgb);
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
