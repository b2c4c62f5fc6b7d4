// Render-state presets and the device-state commands.
#include "render/render_state.h"
#include "runtime/engine_state.h"

int g_blendMode = 0;
int g_alphaWritesOn = 0;
gpu::Viewport g_viewport;
float g_aspectFactorX = 1.f, g_aspectFactorY = 1.f;
int g_cullOverride = -1;
int g_renderTargetSlot = -1;

void SetBlendMode(int preset) {
    g_blendMode = preset;
    gpu::RenderState& rs = g_device->Rs();
    if (preset == 0) {
        rs.alphaBlend = false;
        rs.alphaTest = false;
    } else if (preset >= 1 && preset <= 5) {
        rs.zWrite = false;
        rs.alphaTest = false;
        rs.alphaBlend = true;
        rs.srcBlend = gpu::BlendFactor::One;
        rs.dstBlend = gpu::BlendFactor::One;
        rs.blendOp = static_cast<gpu::BlendOp>(preset);
    } else if (preset == 6) {
        rs.zWrite = false;
        rs.alphaBlend = true;
        rs.alphaRef = 1;
        rs.alphaTest = true;
        rs.alphaFunc = gpu::Cmp::GreaterEqual;
        rs.blendOp = gpu::BlendOp::Add;
        rs.srcBlend = gpu::BlendFactor::SrcAlpha;
        rs.dstBlend = gpu::BlendFactor::InvSrcAlpha;
    } else if (preset == 7) {
        rs.zWrite = false;
        rs.alphaBlend = true;
        rs.blendOp = gpu::BlendOp::Add;
        rs.srcBlend = gpu::BlendFactor::One;
        rs.dstBlend = gpu::BlendFactor::One;
    }
}

void SetColorWriteMode(int mode) {
    if (mode == 0) {
        g_device->Rs().colorWrite = 7;
        g_alphaWritesOn = 0;
    } else if (mode == 1) {
        g_device->Rs().colorWrite = 15;
        g_alphaWritesOn = 1;
    } else if (mode == 2) {
        g_device->Rs().colorWrite = 8;
        g_alphaWritesOn = 1;
    }
}

void SetViewportMode(int mode) {
    gpu::Viewport v;
    float factorX = 1.f;
    switch (mode) {
        case 0:
            v.width = static_cast<std::uint32_t>(g_screenWidth);
            v.height = static_cast<std::uint32_t>(g_screenHeight);
            break;
        case 1:
            v.x = static_cast<std::uint32_t>((g_screenWidth - 512.0) * 0.5);
            v.y = static_cast<std::uint32_t>((g_screenHeight - 512) / 2);
            v.width = 512;
            v.height = 512;
            factorX = static_cast<float>(g_screenWidth / g_screenHeight);
            break;
        case 2:
            v.width = 1280;
            v.height = 800;
            break;
        case 3:
            v.width = 1024;
            v.height = 1024;
            break;
        default:
            return;
    }
    g_viewport = v;
    g_aspectFactorX = factorX;
    g_aspectFactorY = 1.f;
    g_device->SetViewport(g_viewport);
}

void OpClearColor() {
    const std::uint32_t color = (static_cast<std::uint32_t>(ReadParam(g_pc, 4)) & 0xFFu) << 24 |
                                PackColor(ReadParam(g_pc, 1), ReadParam(g_pc, 2), ReadParam(g_pc, 3));
    g_device->Clear(true, false, color, 8.0f);
}

void OpLightingOff() { g_device->Rs().lighting = false; }

void OpLightingOn() { g_device->Rs().lighting = true; }

void OpFogOff() { g_device->Rs().fogEnable = false; }
