// Passes that read the scene's depth: the depth shown as grey, camera-space positions rebuilt from depth,
// and shadows from comparing positions with the depth seen from the light.
#include "image/screen_pass.h"
#include "platform/gpu/math.h"
#include "render/builtin_shaders.h"
#include "render/presets.h"
#include "render/texture_slots.h"
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/display.h"
#include "runtime/engine_buffers.h"
#include "runtime/screen.h"

namespace {

constexpr double kDepthEdge = 2048.0;  // edge of the depth texture

// The share of the depth texture that the depth of the current target covers; `backBuffer`: the share a
// scene drawn into the back buffer leaves, whatever the target.
void DepthFractions(bool backBuffer, float* rx, float* ry) {
    if (!backBuffer && g_renderTargetSlot >= 0 && g_renderTargetSlot < kTextureSlots) {
        *rx = *ry = static_cast<float>(g_textureSlotSize[g_renderTargetSlot] / kDepthEdge);
    } else {
        *rx = static_cast<float>(g_screenWidth / kDepthEdge);
        *ry = static_cast<float>(g_screenHeight / kDepthEdge);
    }
}

// Makes level 0 of a stock texture slot the render target with a viewport over the whole slot. A slot
// without a texture (a failed resize) or one the device does not take changes nothing.
void RedirectToSlot(int slot) {
    if (slot < 0 || slot >= kStockTextureSlots || g_textureSlots[slot] == gpu::kNoTexture) return;
    g_device->SetRenderTarget(g_textureSlots[slot]);
    if (g_device->RenderTarget() != g_textureSlots[slot]) return;
    g_renderTargetSlot = slot;
    gpu::Viewport v;
    v.width = v.height = static_cast<std::uint32_t>(g_textureSlotSize[slot]);
    if (g_device->SetViewport(v)) g_viewport = v;
}

}  // namespace

// p1 1 to render into texture slot p2 (0..68) and end on the back buffer, p2 the slot.
void OpDepthView() {
    // The depth texture over the target's share of it (the back buffer's when p1 is 1) as grey,
    // 32 x (1 - depth), alpha 1.
    const int redirect = ReadParam(g_pc, 1);
    if (redirect == 1) RedirectToSlot(ReadParam(g_pc, 2));
    g_device->SetVertexShader(PassThroughVS);
    g_device->SetPixelShader(DepthViewPS);
    BindTexture(0, kBindDepth, 0);
    float rx, ry;
    DepthFractions(redirect == 1, &rx, &ry);
    SetPassConstant(0, rx);
    SetPassConstant(1, ry);
    DrawScreenQuad();
    g_device->SetPixelShader(gpu::kNoShader);
    g_device->SetVertexShader(gpu::kNoShader);
    if (redirect == 1) {
        g_device->SetRenderTarget(g_backBuffer);
        SetViewportMode(kViewportScreen);
        g_renderTargetSlot = -1;
    }
}

// p1 depth texture (normally -3, the depth texture); writes camera-space positions as colours around 0.5.
void OpPositionFromDepth() {
    BindTexture(0, ReadParam(g_pc, 1), 0);
    const gpu::Mat4& v = g_view;
    gpu::RegisterFile& registers = g_device->Registers(gpu::ShaderStage::Pixel);
    g_positionFromDepthConstants.SetVector(
        registers, "v1", {v.m[2][0] + v.m[3][0], v.m[2][1] + v.m[3][1], v.m[2][2] + v.m[3][2] - 1.f, 0.f});
    g_positionFromDepthConstants.SetMatrix(registers, "tVI", gpu::MatTranspose(v));
    RunPass(PositionFromDepthPS);
}

// p1 position picture, p2 depth picture seen from the light, p3 picture to be shadowed (textures).
void OpShadow() {
    BindTexture(0, ReadParam(g_pc, 1), 0);
    BindTexture(1, ReadParam(g_pc, 2), 0);
    BindTexture(2, ReadParam(g_pc, 3), 0);
    g_shadowConstants.SetMatrix(g_device->Registers(gpu::ShaderStage::Pixel), "light", LightMatrix);
    RunPass(ShadowPS);
}
