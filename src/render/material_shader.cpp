// The material shader: a project shader slot fed with a fixed set of inputs (a material, five textures,
// a height, a bump factor, two texture-coordinate factors) under fixed constant names.
#include "platform/gpu/math.h"
#include "render/materials_lights.h"
#include "render/project_shaders.h"
#include "render/texture_slots.h"
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/display.h"

// Inputs of the last material-shader command, kept between calls so that ApplyMaterialShader can
// feed them again; they are zero until the first command.
MaterialShaderSettings g_materialShaderSettings = {};
// The slot chosen by the last OpMaterialShader that named a non-zero slot in range.
std::int32_t g_materialShaderSlot = 0;

namespace {

// Binds a texture slot's texture to a sampler; a slot outside 0..kTextureSlots-1 leaves the
// sampler's current texture in place.
void SetSlotTexture(int sampler, int slot) {
    if (slot >= 0 && slot < kTextureSlots) {
        g_device->SetTexture(sampler, g_textureSlots[slot]);
    }
}

// Writes every input under its fixed name into one stage's register file through that stage's
// constant table, so the same set of inputs serves both the vertex and the pixel shader.
void SetConstants(const gpu::ConstantTable& table, gpu::RegisterFile& registers, const gpu::Mat4& worldView,
                  const gpu::Mat4& worldViewProjection, const gpu::Vec4& eye) {
    const MaterialShaderSettings& s = g_materialShaderSettings;
    table.SetMatrix(registers, "matWorldView", worldView);
    table.SetMatrix(registers, "matWorldViewProjection", worldViewProjection);
    table.SetMatrix(registers, "matView", g_view);
    // A material number out of range writes no material constants, so those registers keep their
    // earlier values.
    if (s.material >= 0 && s.material < kMaterialCount) {
        const gpu::Material& m = g_materialTable[s.material];
        table.SetVector(registers, "ambient", {m.ambient.r, m.ambient.g, m.ambient.b, m.ambient.a});
        table.SetVector(registers, "diffuse", {m.diffuse.r, m.diffuse.g, m.diffuse.b, m.diffuse.a});
        table.SetVector(registers, "specular", {m.specular.r, m.specular.g, m.specular.b, m.specular.a});
        // The material power is scaled by 1/10: a power of 200 becomes 20.
        table.SetFloat(registers, "specularPower", m.power / 10.f);
    }
    const gpu::Light& light = g_lightTable[0];
    // Only light 0 feeds the shader, and w is 0 so the light vector is a direction.
    table.SetVector(registers, "vecLight", {light.direction[0], light.direction[1], light.direction[2], 0.f});
    table.SetFloat(registers, "height", s.height);
    table.SetFloat(registers, "bumpV", s.bump);
    // The command values are tenths added to 1: a uvScaleD of 5 gives 1.5, and 0 gives 1.
    table.SetFloat(registers, "dUV", s.uvScaleD / 10.f + 1.f);
    table.SetFloat(registers, "nUV", s.uvScaleN / 10.f + 1.f);
    table.SetVector(registers, "vecViewPos", eye);
    table.SetMatrix(registers, "matWorld", g_world);
}

}  // namespace

// Does nothing unless the slot is in range and holds both a vertex and a pixel shader.
void ApplyMaterialShader(int slot) {
    if (slot < 0 || slot >= kShaderSlots) {
        return;
    }
    const ShaderSlot& shader = g_shaderSlots[slot];
    if (shader.pixelShader == gpu::kNoShader || shader.vertexShader == gpu::kNoShader) {
        return;
    }
    // Multiplies world by view, then by projection; the eye position in object space is derived
    // from the world-view matrix.
    const gpu::Mat4 worldView = gpu::MatMultiply(g_world, g_view);
    const gpu::Mat4 worldViewProjection = gpu::MatMultiply(worldView, g_projection);
    const gpu::Vec4 eye = EyeInObjectSpace(worldView);
    // A stage without a constant table gets no constants.
    if (shader.vertexConstants) {
        SetConstants(*shader.vertexConstants, g_device->Registers(gpu::ShaderStage::Vertex), worldView,
                     worldViewProjection, eye);
    }
    if (shader.pixelConstants) {
        SetConstants(*shader.pixelConstants, g_device->Registers(gpu::ShaderStage::Pixel), worldView,
                     worldViewProjection, eye);
    }

    const MaterialShaderSettings& s = g_materialShaderSettings;
    const int vertexSampler0 = gpu::kVertexSamplerBase;
    const int vertexSampler1 = gpu::kVertexSamplerBase + 1;
    SetSlotTexture(vertexSampler0, s.vertexTextureA);
    SetSlotTexture(vertexSampler1, s.vertexTextureB);
    // Vertex texture B is also bound to pixel sampler 1, so both stages can read it.
    SetSlotTexture(1, s.vertexTextureB);
    g_device->Sampler(1).mag = gpu::Filter::Linear;
    g_device->Sampler(1).min = gpu::Filter::Linear;
    g_device->Sampler(vertexSampler0).mag = gpu::Filter::Linear;
    g_device->Sampler(vertexSampler1).min = gpu::Filter::Linear;
    SetSlotTexture(2, s.pixelTexture);
    g_device->Sampler(2).mag = gpu::Filter::Linear;
    g_device->Sampler(2).min = gpu::Filter::Linear;
    // Stages 6 and 7 take texture numbers that are stored as floats and truncated back to
    // integers.
    BindTexture(6, ToInt32Trunc(s.stage6Texture), 0);
    BindTexture(7, ToInt32Trunc(s.stage7Texture), 0);
    // The shaders are set last, after their constants and textures.
    g_device->SetVertexShader(shader.vertexShader);
    g_device->SetPixelShader(shader.pixelShader);
}

// p1 material-shader slot (0 switches the shaders off), p2, p3 vertex textures A and B, p4 material,
// p5 height 1/255, p6 pixel texture, p7 bump 1/10, p8, p9 textures of stages 6 and 7, p10, p11 dUV and nUV 1/10 + 1.
void OpMaterialShader() {
    const int slot = ReadParam(g_pc, 1);
    // Slot 0 turns off both shaders and shader drawing; the stored settings are kept.
    if (slot == 0) {
        g_device->SetPixelShader(gpu::kNoShader);
        g_device->SetVertexShader(gpu::kNoShader);
        g_shaderDrawOn = 0;
        return;
    }
    // A slot out of range changes nothing, not even the stored settings.
    if (slot < 0 || slot >= kShaderSlots) {
        return;
    }
    g_materialShaderSlot = slot;
    g_shaderDrawOn = 1;
    MaterialShaderSettings& s = g_materialShaderSettings;
    s.vertexTextureA = ReadParam(g_pc, 2);
    s.vertexTextureB = ReadParam(g_pc, 3);
    s.material = ReadParam(g_pc, 4);
    // A p5 of 255 gives a height of 1.0, and a p7 of 15 gives a bump of 1.5.
    s.height = static_cast<float>(ReadParam(g_pc, 5)) / 255.f;
    s.pixelTexture = ReadParam(g_pc, 6);
    s.bump = static_cast<float>(ReadParam(g_pc, 7)) / 10.f;
    s.stage6Texture = static_cast<float>(ReadParam(g_pc, 8));
    s.stage7Texture = static_cast<float>(ReadParam(g_pc, 9));
    s.uvScaleD = static_cast<float>(ReadParam(g_pc, 10));
    s.uvScaleN = static_cast<float>(ReadParam(g_pc, 11));
    ApplyMaterialShader(slot);
}
