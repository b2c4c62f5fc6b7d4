// Shader-model-3 HLSL for the device: our stand-in for the extension library's shader compiler and its
// constant tables.
//
// A text is compiled per entry point by glslang's HLSL front end (DX9-style samplers and semantics) to
// SPIR-V, which is rewritten so that it meets the device's conventions (device.h): varyings and vertex
// attributes located by semantic, the POSITION output as the clip position, PSIZE as the point size,
// VPOS as Direct3D's integer pixel position, VFACE as +1/-1, vertex samplers on units 16 and up, the
// loose constants as a std140 block at binding 0 (vertex) or 1 (pixel) laid over the stage's register
// file. SPIRV-Cross then writes GLSL 4.50 without a #version line, whose main ends with the pixel-centre
// shift (vertex) or, in a pixel shader, first reads every interpolated input through gpu_PixelInput and
// ends with the alpha test; ready for Device::CreateShader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/gpu/device.h"
#include "platform/gpu/types.h"

namespace gpu {

// One loose constant of a shader: where it lies in the stage's register file and how it is stored.
struct ShaderConstant {
    enum class Type { Float, Int, Bool };
    std::string name;
    Type type = Type::Float;
    int rows = 1;                 // HLSL rows: 1 for scalars and vectors
    int columns = 1;              // HLSL columns: the vector size for vectors
    bool matrix = false;
    int arraySize = 0;            // 0: not an array (an array is set at its element 0 only)
    std::uint32_t offset = 0;     // byte offset in the register file
    std::uint32_t rowStride = 0;  // bytes between two HLSL rows of a matrix
    std::uint32_t elementStride = 4;  // bytes between two elements of one HLSL row
};

// The constants of a compiled shader by name. Setting a name the shader does not declare does nothing
// (and returns false). Values are converted to the declared type; a matrix is set so that the shader's
// mul(v, M) computes v * M in the row-vector convention of Mat4.
class ConstantTable {
public:
    const ShaderConstant* Find(std::string_view name) const;
    bool SetInt(RegisterFile& registers, std::string_view name, int value) const;
    bool SetFloat(RegisterFile& registers, std::string_view name, float value) const;
    bool SetVector(RegisterFile& registers, std::string_view name, const Vec4& value) const;
    bool SetMatrix(RegisterFile& registers, std::string_view name, const Mat4& value) const;

    std::vector<ShaderConstant> constants;
    std::uint32_t blockBytes = 0;  // bytes of the register file the shader reads
};

struct HlslShader {
    ShaderStage stage = ShaderStage::Vertex;
    std::string glsl;  // for Device::CreateShader
    ConstantTable constants;
    // Sampler register (sN of the stage) and the texture unit it reads: N for pixel shaders, 16 + N for
    // vertex shaders.
    std::vector<std::pair<int, int>> samplers;
};

// Compiles the entry point of an HLSL text for a stage (vs_3_0 or ps_3_0). False on failure, with the
// compiler's messages in *log; on success *log holds any warnings. The compile runs in a child process
// (in this one only when no child can be made) under limits of processor time and memory: glslang's
// HLSL front end crashes on some malformed texts and runs away on others, and there that is just a
// failed compile. A text that ended the process is not tried again.
bool CompileHlsl(std::string_view source, const std::string& entry, ShaderStage stage, HlslShader* out,
                 std::string* log);

// The same compile in the calling process, without the protection of a child process: what the compiling
// process runs for each text (hlsl_compile_process.cpp). Appends the compiler's messages to *log.
bool CompileHlslInProcess(std::string_view source, const std::string& entry, ShaderStage stage, HlslShader* out,
                          std::string* log);

// How many compiling processes have been started so far (one, and one more after each text that ended
// the last).
std::uint64_t CompileProcessesStarted();

// The register file size of a stage in bytes: 256 registers for vertex shaders, 224 for pixel shaders.
std::uint32_t RegisterFileBytes(ShaderStage stage);

}  // namespace gpu
