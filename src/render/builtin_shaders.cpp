// Start-up creation of the built-in shaders, and the constant tables of the three that are fed by name.
#include "render/builtin_shaders.h"

#include <cstdio>
#include <string>

#include "platform/message_box.h"
#include "render/project_shaders.h"
#include "runtime/display.h"

namespace {

// What every built-in vertex shader shares: the vertex register file.
const char kVertexCommon[] = R"(
layout(std140, binding = 0) uniform gpu_VertexRegisters { vec4 c[256]; };
)";

// What every built-in pixel shader shares: the pixel register file, the input u (texture pair 0), the
// output, and small helpers that keep the formulas close to their written form. The shader's own main
// becomes gpu_ShaderMain, which the main of kPixelEnd calls once u is set.
//
// u is read through the device's gpu_PixelInput, 1/128 pixel up and to the left of the pixel centre: the
// device moves geometry 63/128 of a pixel (not a full half) right and down, so this is where Direct3D 9
// would have read the value. With linear filtering a pass that copies its picture then reproduces it
// exactly instead of mixing in 1/128 of the neighbouring texels at every pass. A shader that reads
// another input reads it through gpu_PixelInput too.
const char kPixelCommon[] = R"(
layout(std140, binding = 1) uniform gpu_PixelRegisters { vec4 c[256]; };
layout(location = 0) in vec2 gpu_TexCoord0;
layout(location = 0) out vec4 gpu_Colour;
vec2 u;
#define main gpu_ShaderMain

#define C(n) c[n].x

float Sat(float x) { return clamp(x, 0.0, 1.0); }
vec3 Sat(vec3 x) { return clamp(x, vec3(0.0), vec3(1.0)); }
vec4 Sat(vec4 x) { return clamp(x, vec4(0.0), vec4(1.0)); }
float Frac(float x) { return x - floor(x); }
float Mix(float a, float b, float t) { return a + t * (b - a); }
vec3 Mix(vec3 a, vec3 b, float t) { return a + t * (b - a); }
vec4 Mix(vec4 a, vec4 b, float t) { return a + t * (b - a); }

// Writes the colour: a NaN channel is written as 0, then the alpha test applies.
void Finish(vec4 colour) { gpu_Colour = gpu_AlphaTest(mix(colour, vec4(0.0), isnan(colour))); }
)";

const char kPixelEnd[] = R"(
#undef main
void main() {
    u = gpu_PixelInput(gpu_TexCoord0);
    gpu_ShaderMain();
}
)";

constexpr BuiltinConstant kDisplacedLitEntries[] = {
    {"matWorldViewProjection", 0, 4},
    {"matWorld", 4, 4},
    {"matView", 8, 4},
    {"vecLight", 12, 1},
    {"vecViewPos", 13, 1},
    {"ambient", 14, 1},
    {"diffuse", 15, 1},
    {"height", 16, 1},
};
constexpr BuiltinConstant kPositionFromDepthEntries[] = {{"tVI", 0, 4}, {"v1", 4, 1}};
constexpr BuiltinConstant kShadowEntries[] = {{"light", 0, 4}};

}  // namespace

const BuiltinConstantTable g_displacedLitConstants(kDisplacedLitEntries, 8);
const BuiltinConstantTable g_positionFromDepthConstants(kPositionFromDepthEntries, 2);
const BuiltinConstantTable g_shadowConstants(kShadowEntries, 1);

const BuiltinConstant* BuiltinConstantTable::Find(std::string_view name) const {
    for (int i = 0; i < count_; ++i) {
        if (name == entries_[i].name) {
            return &entries_[i];
        }
    }
    return nullptr;
}

bool BuiltinConstantTable::SetFloat(gpu::RegisterFile& registers, std::string_view name, float value) const {
    return SetVector(registers, name, {value, 0.f, 0.f, 0.f});
}

bool BuiltinConstantTable::SetVector(gpu::RegisterFile& registers, std::string_view name,
                                     const gpu::Vec4& value) const {
    const BuiltinConstant* constant = Find(name);
    if (constant == nullptr || constant->registers != 1) {
        return false;
    }
    registers.c[constant->reg] = value;
    return true;
}

bool BuiltinConstantTable::SetMatrix(gpu::RegisterFile& registers, std::string_view name,
                                     const gpu::Mat4& value) const {
    const BuiltinConstant* constant = Find(name);
    if (constant == nullptr || constant->registers != 4) {
        return false;
    }
    for (int row = 0; row < 4; ++row) {
        const float* m = value.m[row];
        registers.c[constant->reg + row] = {m[0], m[1], m[2], m[3]};
    }
    return true;
}

std::string ComposeBuiltinShaderText(const BuiltinShader& shader) {
    std::string text = shader.stage == gpu::ShaderStage::Vertex ? kVertexCommon : kPixelCommon;
    if (shader.library != nullptr) {
        text += shader.library;
    }
    text += shader.source;
    if (shader.stage == gpu::ShaderStage::Pixel) {
        text += kPixelEnd;
    }
    return text;
}

void CompileBuiltinShaders() {
    const BuiltinShader* failed = nullptr;
    for (const BuiltinShader& shader : g_builtinShaders) {
        std::string log;
        *shader.handle = g_device->CreateShader(shader.stage, ComposeBuiltinShaderText(shader), &log);
        if (*shader.handle == gpu::kNoShader) {
            std::fprintf(stderr, "built-in shader %s does not compile:\n%s\n", shader.name, log.c_str());
            if (failed == nullptr) {
                failed = &shader;
            }
        }
    }
    if (failed != nullptr) {
        platform::MessageBox("a built-in shader does not compile", failed->name, platform::BoxIcon::Error);
    }
    // Every project shader slot starts without shaders (and so without constant tables).
    for (ShaderSlot& slot : g_shaderSlots) {
        slot.pixelShader = gpu::kNoShader;
        slot.pixelConstants.reset();
    }
    for (ShaderSlot& slot : g_shaderSlots) {
        slot.vertexShader = gpu::kNoShader;
        slot.vertexConstants.reset();
    }
}
