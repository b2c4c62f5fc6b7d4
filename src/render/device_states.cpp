// Render-state presets and the device-state commands.
#include "render/presets.h"
#include "render/texture_slots.h"
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/display.h"
#include "runtime/engine_buffers.h"
#include "runtime/screen.h"

namespace {

std::uint32_t LowByte(std::int32_t v) { return static_cast<std::uint32_t>(v) & 0xFFu; }

// Address values of the sampler command: 0 wrap, 1 clamp, 2 mirror, 3 border; others leave the mode.
void SetAddress(gpu::Address* mode, std::int32_t value) {
    static const gpu::Address kModes[4] = {gpu::Address::Wrap, gpu::Address::Clamp, gpu::Address::Mirror,
                                           gpu::Address::Border};
    if (value >= 0 && value <= 3) *mode = kModes[value];
}

}  // namespace

int g_blendMode = 0;
int g_alphaWritesOn = 0;
gpu::Viewport g_viewport;
float g_aspectFactorX = 1.f, g_aspectFactorY = 1.f;
int g_cullOverride = -1;
int g_renderTargetSlot = -1;

void SetBlendMode(int preset) {
    g_blendMode = preset;
    gpu::RenderState& rs = g_device->Rs();
    if (preset == kBlendOff) {
        rs.alphaBlend = false;
        rs.alphaTest = false;
    } else if (preset >= kBlendAdd && preset <= kBlendMax) {
        rs.zWrite = false;
        rs.alphaTest = false;
        rs.alphaBlend = true;
        rs.srcBlend = gpu::BlendFactor::One;
        rs.dstBlend = gpu::BlendFactor::One;
        rs.blendOp = static_cast<gpu::BlendOp>(preset);
    } else if (preset == kBlendAlphaTested) {
        rs.zWrite = false;
        rs.alphaBlend = true;
        rs.alphaRef = 1;
        rs.alphaTest = true;
        rs.alphaFunc = gpu::Cmp::GreaterEqual;
        rs.blendOp = gpu::BlendOp::Add;
        rs.srcBlend = gpu::BlendFactor::SrcAlpha;
        rs.dstBlend = gpu::BlendFactor::InvSrcAlpha;
    } else if (preset == kBlendAddKeepAlphaTest) {
        rs.zWrite = false;
        rs.alphaBlend = true;
        rs.blendOp = gpu::BlendOp::Add;
        rs.srcBlend = gpu::BlendFactor::One;
        rs.dstBlend = gpu::BlendFactor::One;
    }
}

void SetColorWriteMode(int mode) {
    if (mode == kWriteRgb) {
        g_device->Rs().colorWrite = 7;
        g_alphaWritesOn = 0;
    } else if (mode == kWriteRgba) {
        g_device->Rs().colorWrite = 15;
        g_alphaWritesOn = 1;
    } else if (mode == kWriteAlphaOnly) {
        g_device->Rs().colorWrite = 8;
        g_alphaWritesOn = 1;
    }
}

// Sets the viewport on the device and, when the device takes it, records it with its aspect factors.
// A rectangle that does not fit the render target changes nothing, so g_viewport always describes the
// rectangle that is drawn into.
static void ApplyViewport(const gpu::Viewport& v, float factorX) {
    if (!g_device->SetViewport(v)) return;
    g_viewport = v;
    g_aspectFactorX = factorX;
    g_aspectFactorY = 1.f;
}

void SetViewportMode(int mode) {
    gpu::Viewport v;
    float factorX = 1.f;
    switch (mode) {
        case kViewportScreen:
            v.width = static_cast<std::uint32_t>(ToInt32Trunc(g_screenWidth));
            v.height = static_cast<std::uint32_t>(g_screenHeight);
            break;
        case kViewportCentredSquare:
            v.x = static_cast<std::uint32_t>(ToInt32Trunc((g_screenWidth - 512.0) * 0.5));
            v.y = static_cast<std::uint32_t>((g_screenHeight - 512) / 2);
            v.width = 512;
            v.height = 512;
            factorX = static_cast<float>(g_screenWidth / g_screenHeight);
            break;
        case kViewport1280x800:
            v.width = 1280;
            v.height = 800;
            break;
        case kViewport1024:
            v.width = 1024;
            v.height = 1024;
            break;
        default:
            return;
    }
    // The preset is recorded whatever the device makes of it: passes and flat drawing size themselves
    // by it. Only the device keeps its previous viewport when the rectangle does not fit the target.
    g_viewport = v;
    g_aspectFactorX = factorX;
    g_aspectFactorY = 1.f;
    g_device->SetViewport(v);
}

// p1..p4 red, green, blue and alpha, 0..255 (the low 8 bits of each).
void OpClearColor() {
    const std::uint32_t color = (static_cast<std::uint32_t>(ReadParam(g_pc, 4)) & 0xFFu) << 24 |
                                PackColor(ReadParam(g_pc, 1), ReadParam(g_pc, 2), ReadParam(g_pc, 3));
    g_device->Clear(true, false, color, 8.0f);
}

// No parameters.
void OpLightingOff() { g_device->Rs().lighting = false; }

// No parameters.
void OpLightingOn() { g_device->Rs().lighting = true; }

// No parameters.
void OpFogOff() { g_device->Rs().fogEnable = false; }

// p1 blend preset.
void OpBlendMode() { SetBlendMode(ReadParam(g_pc, 1)); }

// No parameters.
void OpDepthOn() {
    g_device->Rs().zEnable = true;
    g_device->Rs().zWrite = true;
}

// No parameters.
void OpDepthOff() {
    g_device->Rs().zEnable = false;
    g_device->Rs().zWrite = false;
}

// p1 cull mode 0..2: none, clockwise, counter-clockwise (other values leave it).
void OpCullMode() {
    const std::int32_t mode = ReadParam(g_pc, 1);
    if (mode >= 0 && mode <= 2) g_device->Rs().cull = static_cast<gpu::Cull>(mode + 1);
}

// p1 fog start, p2 fog end, 1/100; p3..p5 colour red, green, blue, 0..255.
void OpFogOn() {
    gpu::RenderState& rs = g_device->Rs();
    rs.fogEnable = true;
    // Each component is taken as a byte, so an out-of-range value cannot spill into its neighbour.
    rs.fogColor = PackColor(ReadParam(g_pc, 3), ReadParam(g_pc, 4), ReadParam(g_pc, 5));
    rs.fogLinearTable = true;
    rs.fogStart = static_cast<float>(ReadParam(g_pc, 1)) / 100.f;
    rs.fogEnd = static_cast<float>(ReadParam(g_pc, 2)) / 100.f;
}

// p1, p2 x and y, p3 width, p4 height, in pixels.
void OpViewportRect() {
    gpu::Viewport v;
    v.x = static_cast<std::uint32_t>(static_cast<std::int32_t>(ReadParam(g_pc, 1)));
    v.y = static_cast<std::uint32_t>(static_cast<std::int32_t>(ReadParam(g_pc, 2)));
    v.width = static_cast<std::uint32_t>(static_cast<std::int32_t>(ReadParam(g_pc, 3)));
    v.height = static_cast<std::uint32_t>(static_cast<std::int32_t>(ReadParam(g_pc, 4)));
    ApplyViewport(v, 1.f);
}

// p1 colour-write mode: 0 red, green and blue, 1 all four channels, 2 alpha only.
void OpColorWriteMode() { SetColorWriteMode(ReadParam(g_pc, 1)); }

// p1 sampler, p2, p3 u and v address modes (0 wrap, 1 clamp, 2 mirror, 3 border), p4..p7 border RGBA.
void OpSamplerAddress() {
    const std::int32_t sampler = ReadParam(g_pc, 1);
    const bool pixelSampler = sampler >= 0 && sampler < gpu::kPixelSamplers;
    const bool vertexSampler =
        sampler >= gpu::kVertexSamplerBase && sampler < gpu::kVertexSamplerBase + gpu::kVertexSamplers;
    if (!pixelSampler && !vertexSampler) return;
    gpu::SamplerState& s = g_device->Sampler(sampler);
    s.border = LowByte(ReadParam(g_pc, 7)) << 24 | PackColor(ReadParam(g_pc, 4), ReadParam(g_pc, 5), ReadParam(g_pc, 6));
    SetAddress(&s.u, ReadParam(g_pc, 2));
    SetAddress(&s.v, ReadParam(g_pc, 3));
}

// p1 texture slot 0..68 to render into, -1 the back buffer.
void OpRenderTarget() {
    const std::int32_t slot = ReadParam(g_pc, 1);
    if (slot == -1) {
        g_device->SetRenderTarget(g_backBuffer);
        SetViewportMode(kViewportScreen);
        g_renderTargetSlot = -1;
    } else if (slot >= 0 && slot < kStockTextureSlots) {
        const gpu::TextureId texture = g_textureSlots[slot];
        if (texture == gpu::kNoTexture) return;  // a slot whose texture was never made
        g_device->SetRenderTarget(texture);
        if (g_device->RenderTarget() == texture) g_renderTargetSlot = slot;
    }
}

// p1 projection mode: 0 the screen's aspect, 1 square.
void OpProjection() { SetProjectionMode(ReadParam(g_pc, 1)); }

// p1 depth writes: 1 on, 0 off (other values leave them).
void OpDepthWrite() {
    const std::int32_t on = ReadParam(g_pc, 1);
    if (on == 0 || on == 1) g_device->Rs().zWrite = on == 1;
}

// p1 1 sets the scatter's cull override to p2 (a cull mode as OpCullMode's), any other value clears it.
void OpSetCullOverride() { g_cullOverride = ReadParam(g_pc, 1) == 1 ? ReadParam(g_pc, 2) : -1; }

// No parameters.
void OpViewportFull() { SetViewportMode(kViewportScreen); }
