// The material and light tables and their commands.
#include <cmath>

#include "render/materials_lights.h"
#include "render/texture_slots.h"
#include "runtime/command.h"
#include "runtime/display.h"

namespace {

float Colour(std::int32_t p) { return static_cast<float>(p) / 256.f; }
float Length(std::int32_t p) { return static_cast<float>(p) / 1000.f; }

void ReadRgb(int first, gpu::ColorF* colour) {
    colour->r = Colour(ReadParam(g_pc, first));
    colour->g = Colour(ReadParam(g_pc, first + 1));
    colour->b = Colour(ReadParam(g_pc, first + 2));
}

// The device takes a light only when it is well formed (as Direct3D's SetLight refuses others): a
// directional light needs a direction; a point light a range of at least 0 and attenuation factors of
// at least 0, not all three 0 (its attenuation 1 / (a0 + a1 d + a2 d^2) would be infinite everywhere).
// Otherwise the device keeps the light it had under that index.
bool LightIsValid(const gpu::Light& light) {
    if (light.type == gpu::LightType::Directional) {
        const float d = light.direction[0] * light.direction[0] + light.direction[1] * light.direction[1] +
                        light.direction[2] * light.direction[2];
        return d > 0.f && std::isfinite(d);
    }
    const bool attenuationValid = light.att0 >= 0.f && light.att1 >= 0.f && light.att2 >= 0.f &&
                                  (light.att0 > 0.f || light.att1 > 0.f || light.att2 > 0.f);
    return light.range >= 0.f && attenuationValid;
}

void EnableAndSet(int index) {
    g_device->EnableLight(index, true);
    if (LightIsValid(g_lightTable[index])) g_device->SetLight(index, g_lightTable[index]);
}

}  // namespace

void SetMaterialChecked(const gpu::Material* material) {
    if (g_bindLock == 1 || material == nullptr) return;
    g_device->SetMaterial(*material);
}

// p1 entry 0..255; p2..p5 ambient, p6..p9 diffuse, p10..p12 specular (RGB), p14..p17 emissive, 1/256; p13 power.
void OpMaterial() {
    const std::int32_t entry = ReadParam(g_pc, 1);
    if (entry < 0 || entry > 255) return;
    gpu::Material& m = g_materialTable[entry];
    ReadRgb(2, &m.ambient);
    m.ambient.a = Colour(ReadParam(g_pc, 5));
    ReadRgb(6, &m.diffuse);
    m.diffuse.a = Colour(ReadParam(g_pc, 9));
    ReadRgb(10, &m.specular);
    m.power = static_cast<float>(ReadParam(g_pc, 13));
    ReadRgb(14, &m.emissive);
    m.emissive.a = Colour(ReadParam(g_pc, 17));
}

// p1 light 0..8, p2..p4 position 1/1000 (z raised by 1), p5 range 1/1000; 1/256: p6..p8 ambient, p9..p11 diffuse
// and p12..p14 specular red, green and blue, p15..p17 attenuation factors 0, 1 and 2.
void OpPointLight() {
    const std::int32_t index = ReadParam(g_pc, 1);
    if (index < 0 || index >= kLightCount) return;
    gpu::Light& light = g_lightTable[index];
    light.direction[0] = light.direction[1] = light.direction[2] = 0.f;
    light.type = gpu::LightType::Point;
    light.position[0] = Length(ReadParam(g_pc, 2));
    light.position[1] = Length(ReadParam(g_pc, 3));
    light.position[2] = Length(ReadParam(g_pc, 4)) + 1.f;
    light.range = Length(ReadParam(g_pc, 5));
    ReadRgb(6, &light.ambient);
    ReadRgb(9, &light.diffuse);
    ReadRgb(12, &light.specular);
    light.att0 = Colour(ReadParam(g_pc, 15));
    light.att1 = Colour(ReadParam(g_pc, 16));
    light.att2 = Colour(ReadParam(g_pc, 17));
    EnableAndSet(index);
}

// p1 light 0..8, p2..p4 vector toward the light 1/1000; red, green and blue 1/256: p5..p7 ambient,
// p8..p10 diffuse, p11..p13 specular.
void OpDirectionalLight() {
    const std::int32_t index = ReadParam(g_pc, 1);
    if (index < 0 || index >= kLightCount) return;
    gpu::Light& light = g_lightTable[index];
    light.att0 = 0.f;
    light.type = gpu::LightType::Directional;
    light.att1 = 1.f;
    light.att2 = 1.f;
    light.falloff = 1.f;
    light.direction[0] = -Length(ReadParam(g_pc, 2));
    light.direction[1] = -Length(ReadParam(g_pc, 3));
    light.direction[2] = -Length(ReadParam(g_pc, 4));
    ReadRgb(5, &light.ambient);
    ReadRgb(8, &light.diffuse);
    ReadRgb(11, &light.specular);
    EnableAndSet(index);
}
