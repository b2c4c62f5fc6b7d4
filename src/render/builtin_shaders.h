// The 45 built-in shaders: two vertex shaders and the 43 pixel shaders of the full-screen passes, written
// in GLSL 4.50 after the device's conventions (device.h) and created once at start-up.
//
// Register conventions of the pixel shaders, which the pass operators rely on:
//   - one input, texture pair 0 (u); one RGBA output;
//   - samplers s0, s1, s2 on stages 0, 1, 2;
//   - every scalar parameter in the x component of its own float register c0, c1, ... of the pixel
//     register file (SetPixelConstantF, one register per value);
//   - the directional blurs read their tap count from c0 as a float (the device has no integer
//     registers), truncated and capped at 255 taps, the loop limit of shader model 3;
//   - PositionFromDepthPS, ShadowPS and DisplacedLitVS take their constants by name through the
//     constant tables below, which place them in registers of their own choosing.
// A channel that a formula makes NaN is written as 0, as the hardware the formulas were tuned on did.
#pragma once

#include <string>
#include <string_view>

#include "platform/gpu/device.h"
#include "platform/gpu/types.h"

// --- handles by role name (kNoShader until CompileBuiltinShaders has run) ---
#define BUILTIN_SHADER(name, stage, library) extern gpu::ShaderId name;
#include "render/builtin_shader_list.inc"
#undef BUILTIN_SHADER

// One built-in shader: its role name, stage, GLSL text (without the parts every shader of its stage
// shares, and after the functions it shares with related shaders, if any) and the handle it is created
// into.
struct BuiltinShader {
    const char* name;
    gpu::ShaderStage stage;
    const char* library;  // null, or functions shared with related shaders
    const char* source;
    gpu::ShaderId* handle;
};
constexpr int kBuiltinShaderCount =
#define BUILTIN_SHADER(name, stage, library) 1 +
#include "render/builtin_shader_list.inc"
#undef BUILTIN_SHADER
    0;
extern const BuiltinShader g_builtinShaders[kBuiltinShaderCount];  // PassThroughVS first

// The complete text CompileBuiltinShaders hands to the device for a shader.
std::string ComposeBuiltinShaderText(const BuiltinShader& shader);

// Creates every built-in shader, then empties the 64 project shader slots. A shader that fails to compile
// is reported on stderr and with one message box; its handle stays kNoShader.
void CompileBuiltinShaders();

// --- constants set by name ---
// The constant table of a built-in shader: each name's first register in the stage's register file.
// A matrix takes four registers, one row each; a vector or a float one register. Names the shader does
// not read are not listed, and setting them does nothing (false).
struct BuiltinConstant {
    const char* name;
    int reg;
    int registers;  // 4 for a matrix, 1 otherwise
};

class BuiltinConstantTable {
public:
    constexpr BuiltinConstantTable(const BuiltinConstant* entries, int count)
        : entries_(entries), count_(count) {}
    const BuiltinConstant* Find(std::string_view name) const;
    bool SetFloat(gpu::RegisterFile& registers, std::string_view name, float value) const;
    bool SetVector(gpu::RegisterFile& registers, std::string_view name, const gpu::Vec4& value) const;
    // The shader computes v * M (row vector times matrix) with the matrix as given.
    bool SetMatrix(gpu::RegisterFile& registers, std::string_view name, const gpu::Mat4& value) const;

private:
    const BuiltinConstant* entries_;
    int count_;
};

extern const BuiltinConstantTable g_displacedLitConstants;       // vertex registers
extern const BuiltinConstantTable g_positionFromDepthConstants;  // pixel registers: "tVI", "v1"
extern const BuiltinConstantTable g_shadowConstants;             // pixel registers: "light"
