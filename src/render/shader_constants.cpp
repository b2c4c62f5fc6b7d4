// Per-draw constants of project shaders: ApplyProjectShader and the shader commands around it (use, quad,
// fog values, material colours, vertex textures, pixel-shader override).
#include <cmath>

#include "platform/gpu/math.h"
#include "render/materials_lights.h"
#include "render/presets.h"
#include "render/project_shaders.h"
#include "render/scratch_draw.h"
#include "render/scratch_mesh.h"
#include "render/texture_slots.h"
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/demo_clock.h"
#include "runtime/display.h"
#include "runtime/engine_buffers.h"
#include "runtime/opcodes.h"
#include "runtime/scene_stack.h"
#include "runtime/screen.h"

std::int32_t g_shaderDrawOn = 0;
std::int32_t g_currentShaderSlot = 0;
std::int32_t g_shaderCommand = 0;
std::int32_t g_instanceNumber = 0;
std::int32_t g_pixelShaderOverrideOn = 0;
std::int32_t g_pixelShaderOverrideSlot = 0;
float g_fogStart = 0.f, g_fogEnd = 0.f;
float g_fogColor[4] = {};
float g_vertexFogStart = 0.f, g_vertexFogEnd = 0.f;
float g_vertexFogColor[4] = {};
// Written by the light-view commands; zero until the first one runs.
gpu::Mat4 g_lightView{};
gpu::Mat4 g_lightWorld{};

namespace {

constexpr int kBoundVariables = 20;  // variable entries 0..20 are fed from the command
constexpr int kVertexTextureSlots = 70;

// The bias of "mWLP": light clip space to shadow-map coordinates.
const gpu::Mat4 kShadowBias = {{{0.25f, 0.f, 0.f, 0.f},
                                {0.f, 0.25f, 0.f, 0.f},
                                {0.f, 0.f, -2.f / 1599.f, 0.f},
                                {0.f, 0.f, -1.f / 1599.f, 1.f}}};

bool IsShaderSlot(int slot) { return slot >= 0 && slot < kShaderSlots; }

gpu::Vec4 ToVec4(const gpu::ColorF& c) { return {c.r, c.g, c.b, c.a}; }
gpu::Vec4 ToVec4(const float (&v)[4]) { return {v[0], v[1], v[2], v[3]}; }

// The constant tables of one applied shader pair, writing into the device's register files.
struct TablePair {
    const gpu::ConstantTable* vertex;
    const gpu::ConstantTable* pixel;

    void Int(const char* name, int value) const {
        if (vertex) vertex->SetInt(g_device->Registers(gpu::ShaderStage::Vertex), name, value);
        if (pixel) pixel->SetInt(g_device->Registers(gpu::ShaderStage::Pixel), name, value);
    }
    void Float(const char* name, float value) const {
        if (vertex) vertex->SetFloat(g_device->Registers(gpu::ShaderStage::Vertex), name, value);
        if (pixel) pixel->SetFloat(g_device->Registers(gpu::ShaderStage::Pixel), name, value);
    }
    void Vector(const char* name, const gpu::Vec4& value) const {
        if (vertex) vertex->SetVector(g_device->Registers(gpu::ShaderStage::Vertex), name, value);
        if (pixel) pixel->SetVector(g_device->Registers(gpu::ShaderStage::Pixel), name, value);
    }
    void Matrix(const char* name, const gpu::Mat4& value) const {
        if (vertex) vertex->SetMatrix(g_device->Registers(gpu::ShaderStage::Vertex), name, value);
        if (pixel) pixel->SetMatrix(g_device->Registers(gpu::ShaderStage::Pixel), name, value);
    }
};

}  // namespace

gpu::Vec4 EyeInObjectSpace(const gpu::Mat4& worldView) {
    gpu::Mat4 inverse;
    float determinant = 0.f;
    if (!gpu::MatInverse(worldView, &inverse, &determinant) || !std::isfinite(determinant)) {
        return {0.f, 0.f, 0.f, 1.f};
    }
    // The origin (0, 0, 0, 1) as a row vector picks the fourth row.
    return {inverse.m[3][0], inverse.m[3][1], inverse.m[3][2], inverse.m[3][3]};
}

void ApplyProjectShader(int slot, int command, int constantsOnly) {
    if (slot <= 0) {
        g_device->SetVertexShader(gpu::kNoShader);
        g_device->SetPixelShader(gpu::kNoShader);
        g_shaderDrawOn = 0;
        return;
    }
    if (!IsShaderSlot(slot)) {
        return;
    }
    g_shaderDrawOn = 1;
    g_currentShaderSlot = slot;
    const bool useOverride = g_pixelShaderOverrideOn != 0 && g_pixelShaderOverrideSlot > 0 &&
                          IsShaderSlot(g_pixelShaderOverrideSlot);
    const int pixelSlot = useOverride ? g_pixelShaderOverrideSlot : slot;
    const ShaderSlot& vs = g_shaderSlots[slot];
    const ShaderSlot& ps = g_shaderSlots[pixelSlot];
    const TablePair both{vs.vertexConstants.get(), ps.pixelConstants.get()};
    const TablePair vertexOnly{vs.vertexConstants.get(), nullptr};
    gpu::RegisterFile& vertexRegisters = g_device->Registers(gpu::ShaderStage::Vertex);
    gpu::RegisterFile& pixelRegisters = g_device->Registers(gpu::ShaderStage::Pixel);

    if (constantsOnly == 0) {
        for (int i = 0; i <= kBoundVariables; ++i) {
            const ShaderVariable& v = vs.variables[i];
            if (v.name[0] == '\0' || v.kind != -1) continue;
            const int value = ReadParam(command, i);
            if (both.vertex) both.vertex->SetInt(vertexRegisters, v.name, value);
            if (both.pixel) both.pixel->SetInt(pixelRegisters, ps.variables[i].name, value);
        }
        both.Int("time", ToInt32Trunc(g_frameTime));
        both.Int("sceneStart", g_sceneWindowStart);
        both.Int("sceneFinish", g_sceneWindowEnd);
        vertexOnly.Int("greedx", g_gridColumns);
        vertexOnly.Int("greedy", g_gridRows);
        both.Vector("FogColor", ToVec4(g_fogColor));
        both.Vector("VFogColor", ToVec4(g_vertexFogColor));
        both.Float("FogStart", g_fogStart);
        both.Float("FogEnd", g_fogEnd);
        both.Float("VFogStart", g_vertexFogStart);
        both.Float("VFogEnd", g_vertexFogEnd);
        both.Int("scrW", ToInt32Trunc(g_screenWidth));
        both.Int("scrH", g_screenHeight);
    }

    both.Int("instN", g_instanceNumber);
    const gpu::Mat4 worldView = gpu::MatMultiply(g_world, g_view);
    const gpu::Mat4 worldViewProjection = gpu::MatMultiply(worldView, g_projection);
    both.Matrix("mW", g_world);
    both.Matrix("mWV", worldView);
    both.Matrix("mWVP", worldViewProjection);
    both.Matrix("mWVPt", gpu::MatTranspose(worldViewProjection));
    both.Matrix("mV", g_view);
    both.Matrix("mP", g_projection);
    const gpu::Light& light = g_lightTable[0];
    both.Vector("vL", {light.direction[0], light.direction[1], light.direction[2], 0.f});
    both.Vector("vVP", EyeInObjectSpace(worldView));
    both.Matrix("mL", g_lightView);
    both.Matrix("mWLP", gpu::MatMultiply(gpu::MatMultiply(g_lightWorld, g_lightView), kShadowBias));

    if (constantsOnly == 0) {
        for (int i = 0; i <= kBoundVariables; ++i) {
            const ShaderVariable& v = vs.variables[i];
            if (v.name[0] == '\0' || v.kind < 0) continue;
            BindTexture(v.kind, ReadParam(command, i), 0);
        }
        g_device->SetVertexShader(vs.vertexShader);
        g_device->SetPixelShader(ps.pixelShader);
    }
}

// p1 shader slot (0 or less switches the shaders off), p2..p20 the shader's declared values and textures in order.
void OpUseShader() {
    ApplyProjectShader(ReadParam(g_pc, 1), g_pc, 0);
    g_shaderCommand = g_pc;
}

// p1..p20 as OpUseShader: a quad over the whole target drawn with that shader.
void OpShaderQuad() {
    ApplyViewTransform(kUnitViewMatrix);
    OpUseShader();

    // The corners reach half a texel beyond the target's edge (the back buffer counts by its width).
    int size = 0;
    if (g_renderTargetSlot >= 0 && g_renderTargetSlot < kTextureSlots) {
        size = g_textureSlotSize[g_renderTargetSlot];
    } else {
        size = g_device->TextureWidth(g_backBuffer);
    }
    const float h = size > 0 ? 1.f + 0.5f / static_cast<float>(size) : 1.f;
    WriteShaderQuad(*g_device, h);
    g_device->SetLayout(gpu::VertexLayout::Engine());
    g_device->SetStream(g_quadVB);
    g_device->SetIndices(g_quadIB);
    g_device->DrawIndexed(gpu::Prim::TriangleList, 0, 2);
    ApplyViewTransform(kCurrentMatrix);
}

// p1, p2 fog start and end 1/32768, p3..p6 colour RGBA 1/255; p7..p12 the same for the vertex fog.
void OpFogParams() {
    g_fogStart = static_cast<float>(ReadParam(g_pc, 1)) / 32768.f;
    g_fogEnd = static_cast<float>(ReadParam(g_pc, 2)) / 32768.f;
    for (int i = 0; i < 4; ++i) g_fogColor[i] = static_cast<float>(ReadParam(g_pc, 3 + i)) / 255.f;
    g_vertexFogStart = static_cast<float>(ReadParam(g_pc, 7)) / 32768.f;
    g_vertexFogEnd = static_cast<float>(ReadParam(g_pc, 8)) / 32768.f;
    for (int i = 0; i < 4; ++i) g_vertexFogColor[i] = static_cast<float>(ReadParam(g_pc, 9 + i)) / 255.f;
}

// p1 material whose colours and power go to the current shader slot's constants.
void OpMaterialConstants() {
    const int slot = g_currentShaderSlot;
    const int material = ReadParam(g_pc, 1);
    if (slot < 1 || !IsShaderSlot(slot) || material < 0 || material >= kMaterialCount) {
        return;
    }
    const ShaderSlot& s = g_shaderSlots[slot];
    const TablePair both{s.vertexConstants.get(), s.pixelConstants.get()};
    const gpu::Material& m = g_materialTable[material];
    both.Vector("cA", ToVec4(m.ambient));
    both.Vector("cD", ToVec4(m.diffuse));
    both.Vector("cS", ToVec4(m.specular));
    both.Float("cSP", m.power / 10.f);
}

// p1 vertex sampler 0..3, p2 texture slot 0..69.
void OpVertexTexture() {
    const int sampler = ReadParam(g_pc, 1);
    const int slot = ReadParam(g_pc, 2);
    if (sampler < 0 || sampler >= gpu::kVertexSamplers || slot < 0 || slot >= kVertexTextureSlots) {
        return;
    }
    g_device->SetTexture(gpu::kVertexSamplerBase + sampler, g_textureSlots[slot]);
}

// p1 override on (not 0) or off, p2 shader slot whose pixel shader the override takes.
void OpPixelShaderOverride() {
    g_pixelShaderOverrideOn = ReadParam(g_pc, 1);
    g_pixelShaderOverrideSlot = ReadParam(g_pc, 2);
}
