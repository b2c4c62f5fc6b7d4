// HLSL (shader model 3) to the device's GLSL: glslang's HLSL front end, a rewrite of the SPIR-V's
// interface through SPIRV-Cross, and the constant table from its reflection. The compiling process that
// runs this away from the caller is in hlsl_compile_process.cpp.

// glslang declares its HLSL settings only when this is defined (the installed libraries have them).
#define ENABLE_HLSL 1

#include "platform/gpu/hlsl.h"

#include <glslang/MachineIndependent/localintermediate.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_glsl.hpp>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <set>

namespace gpu {
namespace {

// Vertex sampler register sN is bound to texture unit 16 + N in TranslateSpirv, so pixel samplers
// s0..s15 keep units 0..15 and the two stages never share a unit; for example, vertex s1 goes to
// unit 17.
constexpr int kVertexSamplerUnit = 16;

// Truncates toward zero; NaN gives 0 and values beyond the int range give its nearest end.
std::int32_t TruncToInt(float v) {
    // NaN is the only value not equal to itself. These checks must come before the cast, because
    // converting a float outside the int range is undefined behaviour.
    if (!(v == v)) {
        return 0;
    }
    // The float literal rounds to 2^31, so every value at or above it saturates; for example, 3e9
    // gives 2147483647.
    if (v >= 2147483647.f) {
        return 2147483647;
    }
    if (v <= -2147483648.f) {
        // The minimum is written as -2147483647 - 1 because the literal 2147483648 does not fit an
        // int.
        return -2147483647 - 1;
    }
    return static_cast<std::int32_t>(v);
}

// `offset` counts bytes from the start of `registers.c`. A write whose four bytes would not fit
// within sizeof(RegisterFile) is dropped without a report.
void WriteBytes(RegisterFile& registers, std::uint32_t offset, const void* value) {
    if (offset > sizeof(RegisterFile) - 4) {
        return;
    }
    std::memcpy(reinterpret_cast<std::uint8_t*>(registers.c) + offset, value, 4);
}

void WriteFloat(RegisterFile& registers, std::uint32_t offset, float value) {
    WriteBytes(registers, offset, &value);
}

void WriteInt(RegisterFile& registers, std::uint32_t offset, std::int32_t value) {
    WriteBytes(registers, offset, &value);
}

// Writes one element of a constant, converting a float to the constant's type.
void StoreFloat(RegisterFile& registers, const ShaderConstant& c, int row, int column, float value) {
    // For example, a column-major float4x4 at offset 32 with rowStride 16 and elementStride 4 puts
    // element [2][1] at 32 + 2*16 + 1*4 = 68.
    const std::uint32_t offset = c.offset + static_cast<std::uint32_t>(row) * c.rowStride +
                                 static_cast<std::uint32_t>(column) * c.elementStride;
    if (c.type == ShaderConstant::Type::Float) {
        WriteFloat(registers, offset, value);
    } else if (c.type == ShaderConstant::Type::Int) {
        // Int constants take the truncated value; any other non-float type (Bool) stores 1 for a
        // nonzero value and 0 otherwise.
        WriteInt(registers, offset, TruncToInt(value));
    } else {
        WriteInt(registers, offset, value != 0.f ? 1 : 0);
    }
}

// A semantic split into its name (upper case) and index: "TEXCOORD3" -> ("TEXCOORD", 3).
struct Semantic {
    std::string name;
    int index = 0;
};

// Trailing digits are stripped from the name but parsed as the index only when there are at most
// three of them, so std::stoi cannot overflow; "TEXCOORD1234" gives ("TEXCOORD", 0), and a name
// with no digits has index 0. SV_Target maps to COLOR, so SV_Target1 becomes ("COLOR", 1).
Semantic ParseSemantic(const std::string& text) {
    Semantic s;
    std::size_t end = text.size();
    while (end > 0 && std::isdigit(static_cast<unsigned char>(text[end - 1]))) {
        --end;
    }
    for (std::size_t i = 0; i < end; ++i) {
        s.name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(text[i]))));
    }
    if (end < text.size() && text.size() - end <= 3) {
        s.index = std::stoi(text.substr(end));
    }
    if (s.name == "SV_TARGET") {
        s.name = "COLOR";
    }
    return s;
}

// Vertex attribute location of a semantic; -1 for one without a fixed place.
int AttributeLocation(const Semantic& s) {
    // Fixed attribute locations run from 0 to 11 (TEXCOORD0..7 take 4..11), which leaves 12..15
    // for the loose inputs that RewriteInterface places.
    if (s.name == "POSITION" && s.index == 0) return 0;
    if (s.name == "NORMAL" && s.index == 0) return 1;
    if (s.name == "COLOR" && s.index <= 1) return 2 + s.index;
    if (s.name == "TEXCOORD" && s.index <= 7) return 4 + s.index;
    return -1;
}

// Varying location of a semantic (vertex output and pixel input); -1 for a semantic that has none.
// Every semantic a shader-model-3 varying may carry has a place of its own, so a vertex shader and a
// pixel shader compiled from different texts meet by semantic, whatever order each declares them in.
int VaryingLocation(const Semantic& s) {
    // Each semantic maps to a distinct location in 0..31; for example, TEXCOORD9 goes to 14 + 1 =
    // 15 and COLOR3 to 23.
    if (s.name == "TEXCOORD" && s.index <= 7) return s.index;
    if (s.name == "TEXCOORD" && s.index <= 15) return 14 + (s.index - 8);
    if (s.name == "COLOR" && s.index <= 1) return 8 + s.index;
    if (s.name == "COLOR" && s.index <= 3) return 22 + (s.index - 2);
    if (s.name == "NORMAL" && s.index == 1) return 24;
    if (s.name == "TANGENT" && s.index == 1) return 25;
    if (s.name == "BINORMAL" && s.index == 1) return 26;
    if (s.name == "POSITION" && s.index <= 1) return 27 + s.index;  // a pixel input POSITION0 reads nothing
    // Past this point, only semantics with index 0 have a location.
    if (s.index != 0) return -1;
    if (s.name == "FOG") return 10;
    if (s.name == "TANGENT") return 11;
    if (s.name == "BINORMAL") return 12;
    if (s.name == "NORMAL") return 13;
    if (s.name == "BLENDWEIGHT") return 29;
    if (s.name == "BLENDINDICES") return 30;
    if (s.name == "PSIZE") return 31;
    return -1;
}

void InitGlslangOnce() {
    static std::once_flag once;
    // std::call_once runs glslang's process setup exactly once, even when several threads compile
    // at the same time.
    std::call_once(once, [] { glslang::InitializeProcess(); });
}

// The front end, link and SPIR-V builder messages are appended to *log, which must not be null.
// Success also requires that `spirv` ends up non-empty.
bool CompileToSpirv(std::string_view source, const std::string& entry, ShaderStage stage,
                    std::vector<std::uint32_t>* spirv, std::string* log) {
    InitGlslangOnce();
    const EShLanguage language = stage == ShaderStage::Vertex ? EShLangVertex : EShLangFragment;
    glslang::TShader shader(language);
    const char* text = source.data();
    const int length = static_cast<int>(source.size());
    shader.setStringsWithLengths(&text, &length, 1);
    shader.setEntryPoint(entry.c_str());
    shader.setSourceEntryPoint(entry.c_str());
    // The HLSL is read for a Vulkan 1.0 client and a SPIR-V 1.0 target; the stage interface this
    // produces is remapped later by RewriteInterface.
    shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setEnvTargetHlslFunctionality1();
    shader.setHlslIoMapping(true);
    const EShMessages messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules |
                                                          EShMsgReadHlsl | EShMsgHlslDX9Compatible);
    const bool parsed = shader.parse(GetDefaultResources(), 100, false, messages);
    *log += shader.getInfoLog();
    if (!parsed) {
        return false;
    }
    // The front end only warns when the entry point is missing; the extension library's compiler fails.
    if (shader.getIntermediate() == nullptr || shader.getIntermediate()->getNumEntryPoints() == 0) {
        *log += "error: entry point '" + entry + "' not found\n";
        return false;
    }
    glslang::TProgram program;
    program.addShader(&shader);
    // mapIO runs only after a successful link, and both must succeed.
    const bool linked = program.link(messages) && program.mapIO();
    *log += program.getInfoLog();
    if (!linked || program.getIntermediate(language) == nullptr) {
        return false;
    }
    glslang::SpvOptions options;
    options.disableOptimizer = true;
    spv::SpvBuildLogger logger;
    glslang::GlslangToSpv(*program.getIntermediate(language), *spirv, &logger, &options);
    *log += logger.getAllMessages();
    return !spirv->empty();
}

// Replaces the first occurrence of `from` in `text`; false when there is none.
bool ReplaceFirst(std::string* text, const std::string& from, const std::string& to) {
    const std::size_t at = text->find(from);
    if (at == std::string::npos) {
        return false;
    }
    text->replace(at, from.size(), to);
    return true;
}

// Turns the input declaration of `name` into a plain global that the wrapper main fills.
bool MakeInputGlobal(std::string* glsl, const std::string& type, const std::string& name) {
    // Everything from the start of the declaration's line is replaced, so any qualifier before
    // "in" on that line goes too; for example, "layout(location = 0) in vec4 gpu_VPOS;" becomes
    // "vec4 gpu_VPOS;".
    const std::string declaration = "in " + type + " " + name + ";";
    const std::size_t at = glsl->find(declaration);
    if (at == std::string::npos) {
        return false;
    }
    std::size_t lineStart = glsl->rfind('\n', at);
    lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
    glsl->replace(lineStart, at + declaration.size() - lineStart, type + " " + name + ";");
    return true;
}

// Every size other than 1, 2 or 3, including 4, gives vec4.
const char* VecType(std::uint32_t size) {
    switch (size) {
        case 1: return "float";
        case 2: return "vec2";
        case 3: return "vec3";
        default: return "vec4";
    }
}

// An interpolated pixel input, read in the wrapper main through gpu_PixelInput.
struct PixelInput {
    spirv_cross::ID id = 0;
    std::string type;     // float, vec2, vec3 or vec4
    std::uint32_t array = 0;  // elements of a one-dimensional array; 0: not an array
    std::string name;     // as the translated text declares it
};

// What the rewrite noted for the wrapper main.
struct Interface {
    std::string colorOutput;  // pixel colour output (vec4) for the alpha test, empty when none
    std::string vposName, vposType;
    std::string vfaceName, vfaceType;
    std::vector<PixelInput> inputs;
};

// The resources the entry point reads (a text's other declarations are left out).
spirv_cross::ShaderResources ActiveResources(const spirv_cross::CompilerGLSL& compiler) {
    // Only the variables that the entry point reaches are included, unlike the plain
    // get_shader_resources used for the stage inputs and outputs.
    return compiler.get_shader_resources(compiler.get_active_interface_variables());
}

bool RewriteInterface(spirv_cross::CompilerGLSL& compiler, ShaderStage stage, Interface* io,
                      std::string* log) {
    // Locations, built-ins and names are set as decorations here, before compile(), so that the
    // GLSL text later produced carries them.
    const spirv_cross::ShaderResources resources = compiler.get_shader_resources();
    auto semanticOf = [&](spirv_cross::ID id) {
        return ParseSemantic(compiler.get_decoration_string(id, spv::DecorationUserSemantic));
    };

    if (stage == ShaderStage::Vertex) {
        // Vertex inputs with a fixed semantic are placed first; the loose ones (for example
        // TANGENT0 or BLENDWEIGHT0) then take the lowest unused locations from 12 up. More than
        // four loose inputs is an error.
        std::set<std::uint32_t> used;
        std::vector<spirv_cross::ID> loose;
        for (const spirv_cross::Resource& r : resources.stage_inputs) {
            const int location = AttributeLocation(semanticOf(r.id));
            if (location < 0) {
                loose.push_back(r.id);
                continue;
            }
            compiler.set_decoration(r.id, spv::DecorationLocation, static_cast<std::uint32_t>(location));
            used.insert(static_cast<std::uint32_t>(location));
        }
        std::uint32_t next = 12;
        for (spirv_cross::ID id : loose) {
            while (used.count(next) != 0) ++next;
            if (next > 15) {
                *log += "error: too many vertex inputs\n";
                return false;
            }
            compiler.set_decoration(id, spv::DecorationLocation, next);
            used.insert(next);
        }
    }

    // Varyings: vertex outputs and pixel inputs.
    const auto& varyings = stage == ShaderStage::Vertex ? resources.stage_outputs : resources.stage_inputs;
    for (const spirv_cross::Resource& r : varyings) {
        const Semantic s = semanticOf(r.id);
        const spirv_cross::SPIRType& type = compiler.get_type(r.type_id);
        // POSITION0 and PSIZE0 outputs become gl_Position and gl_PointSize; built-ins take no
        // location, so it is removed.
        if (stage == ShaderStage::Vertex && s.name == "POSITION" && s.index == 0) {
            compiler.unset_decoration(r.id, spv::DecorationLocation);
            compiler.set_decoration(r.id, spv::DecorationBuiltIn, spv::BuiltInPosition);
            continue;
        }
        if (stage == ShaderStage::Vertex && s.name == "PSIZE" && s.index == 0) {
            compiler.unset_decoration(r.id, spv::DecorationLocation);
            compiler.set_decoration(r.id, spv::DecorationBuiltIn, spv::BuiltInPointSize);
            continue;
        }
        // VPOS and VFACE get fixed names and are recorded, so that TranslateSpirv can turn them
        // into globals and WrapperMain can fill them from gl_FragCoord and gl_FrontFacing.
        if (stage == ShaderStage::Pixel && (s.name == "VPOS" || s.name == "VFACE") && s.index == 0) {
            const bool vpos = s.name == "VPOS";
            const std::string name = vpos ? "gpu_VPOS" : "gpu_VFACE";
            compiler.unset_decoration(r.id, spv::DecorationLocation);
            compiler.set_name(r.id, name);
            (vpos ? io->vposName : io->vfaceName) = name;
            (vpos ? io->vposType : io->vfaceType) = VecType(type.vecsize);
            continue;
        }
        // Every other varying must have a location from VaryingLocation, or the whole shader is
        // refused.
        const int location = VaryingLocation(s);
        if (location < 0) {
            *log += "error: varying semantic '" + compiler.get_decoration_string(r.id, spv::DecorationUserSemantic) +
                    "' is not supported\n";
            return false;
        }
        compiler.set_decoration(r.id, spv::DecorationLocation, static_cast<std::uint32_t>(location));
    }

    if (stage == ShaderStage::Pixel) {
        // Every interpolated input of floats is read where Direct3D reads it (gpu_PixelInput); flat and
        // integer inputs, matrices and the pixel position and facing are left as they are.
        for (const spirv_cross::Resource& r : varyings) {
            const spirv_cross::SPIRType& type = compiler.get_type(r.type_id);
            const std::string name = compiler.get_name(r.id);
            // The inputs skipped here are VPOS/VFACE, flat inputs, non-float inputs, matrices,
            // multi-dimensional arrays, and arrays whose size is not a literal or is zero.
            if ((!name.empty() && (name == io->vposName || name == io->vfaceName)) ||
                compiler.has_decoration(r.id, spv::DecorationFlat) ||
                type.basetype != spirv_cross::SPIRType::Float || type.columns != 1 || type.array.size() > 1 ||
                (type.array.size() == 1 && (!type.array_size_literal[0] || type.array[0] == 0))) {
                continue;
            }
            PixelInput input;
            input.id = r.id;
            input.type = VecType(type.vecsize);
            // The name itself is read after compile() in TranslateSpirv. An unnamed input is given
            // gpu_Input<n> here, numbered by the count collected so far, so that the text has a
            // name to search for.
            input.array = type.array.empty() ? 0 : type.array[0];
            if (name.empty()) {
                compiler.set_name(r.id, "gpu_Input" + std::to_string(io->inputs.size()));
            }
            io->inputs.push_back(std::move(input));
        }
        // DEPTH0 becomes gl_FragDepth, and COLOR0..3 go to locations 0..3. Only a four-component
        // COLOR0 is renamed gpu_Color0 and alpha-tested, so a float3 COLOR0 skips the test.
        for (const spirv_cross::Resource& r : resources.stage_outputs) {
            const Semantic s = semanticOf(r.id);
            if (s.name == "DEPTH" && s.index == 0) {
                compiler.unset_decoration(r.id, spv::DecorationLocation);
                compiler.set_decoration(r.id, spv::DecorationBuiltIn, spv::BuiltInFragDepth);
                continue;
            }
            if (s.name != "COLOR" || s.index > 3) {
                *log += "error: pixel output semantic '" +
                        compiler.get_decoration_string(r.id, spv::DecorationUserSemantic) +
                        "' is not supported\n";
                return false;
            }
            compiler.set_decoration(r.id, spv::DecorationLocation, static_cast<std::uint32_t>(s.index));
            if (s.index == 0 && compiler.get_type(r.type_id).vecsize == 4) {
                compiler.set_name(r.id, "gpu_Color0");
                io->colorOutput = "gpu_Color0";
            }
        }
    }

    // Constants and samplers.
    if (!resources.storage_buffers.empty() || !resources.push_constant_buffers.empty() ||
        !resources.separate_images.empty() || !resources.separate_samplers.empty() ||
        !resources.storage_images.empty()) {
        *log += "error: only shader-model-3 constants and samplers are supported\n";
        return false;
    }
    if (resources.uniform_buffers.size() > 1) {
        *log += "error: constant buffers are not supported\n";
        return false;
    }
    // The constants bind to block 0 for vertex shaders and block 1 for pixel shaders, apart from
    // the prelude's draw block at binding 2. The descriptor set is removed because the GLSL is
    // written without Vulkan semantics.
    for (const spirv_cross::Resource& r : resources.uniform_buffers) {
        compiler.unset_decoration(r.id, spv::DecorationDescriptorSet);
        compiler.set_decoration(r.id, spv::DecorationBinding, stage == ShaderStage::Vertex ? 0u : 1u);
    }
    // Samplers without a register take the lowest free ones, in declaration order. A text declares the
    // samplers of both entry points; only those this entry point reads count.
    const spirv_cross::ShaderResources active = ActiveResources(compiler);
    std::set<std::uint32_t> taken;
    for (const spirv_cross::Resource& r : active.sampled_images) {
        if (compiler.has_decoration(r.id, spv::DecorationBinding)) {
            taken.insert(compiler.get_decoration(r.id, spv::DecorationBinding));
        }
    }
    for (const spirv_cross::Resource& r : active.sampled_images) {
        if (!compiler.has_decoration(r.id, spv::DecorationBinding)) {
            std::uint32_t reg = 0;
            while (taken.count(reg) != 0) ++reg;
            taken.insert(reg);
            compiler.set_decoration(r.id, spv::DecorationBinding, reg);
        }
        compiler.unset_decoration(r.id, spv::DecorationDescriptorSet);
    }
    return true;
}

bool ReflectConstants(const spirv_cross::CompilerGLSL& compiler, ShaderStage stage, ConstantTable* table,
                      std::string* log) {
    // A block larger than the stage's register file fails the compile; only the first array
    // dimension of a member is recorded.
    const spirv_cross::ShaderResources resources = compiler.get_shader_resources();
    for (const spirv_cross::Resource& r : resources.uniform_buffers) {
        const spirv_cross::SPIRType& block = compiler.get_type(r.base_type_id);
        table->blockBytes = static_cast<std::uint32_t>(compiler.get_declared_struct_size(block));
        if (table->blockBytes > RegisterFileBytes(stage)) {
            *log += "error: the constants need more than " + std::to_string(RegisterFileBytes(stage) / 16) +
                    " registers\n";
            return false;
        }
        for (std::uint32_t i = 0; i < block.member_types.size(); ++i) {
            const spirv_cross::SPIRType& type = compiler.get_type(block.member_types[i]);
            ShaderConstant c;
            c.name = compiler.get_member_name(r.base_type_id, i);
            switch (type.basetype) {
                case spirv_cross::SPIRType::Float: c.type = ShaderConstant::Type::Float; break;
                case spirv_cross::SPIRType::Int:
                case spirv_cross::SPIRType::UInt: c.type = ShaderConstant::Type::Int; break;
                case spirv_cross::SPIRType::Boolean: c.type = ShaderConstant::Type::Bool; break;
                // Only scalar, vector and matrix members get a table entry, so structures cannot
                // be set by name.
                default: continue;  // structures and other kinds are not set by name
            }
            c.offset = compiler.type_struct_member_offset(block, i);
            if (!type.array.empty()) {
                c.arraySize = static_cast<int>(type.array[0]);
            }
            // With RowMajor, the HLSL columns (SPIR-V rows) lie `stride` apart, so element [i][j]
            // sits at i*4 + j*stride. Otherwise it sits at i*stride + j*4; for example, [1][2] of
            // a column-major float4x4 with stride 16 is at 16 + 8 = 24.
            if (type.columns > 1) {
                // SPIR-V columns are the HLSL rows: HLSL element [i][j] is SPIR-V column i, row j.
                c.matrix = true;
                c.rows = static_cast<int>(type.columns);
                c.columns = static_cast<int>(type.vecsize);
                const std::uint32_t stride = compiler.type_struct_member_matrix_stride(block, i);
                if (compiler.has_member_decoration(r.base_type_id, i, spv::DecorationRowMajor)) {
                    c.rowStride = 4;
                    c.elementStride = stride;
                } else {
                    c.rowStride = stride;
                    c.elementStride = 4;
                }
            } else {
                // A non-matrix constant has one row; rowStride 16 is one four-float register.
                c.rows = 1;
                c.columns = static_cast<int>(type.vecsize);
                c.rowStride = 16;
                c.elementStride = 4;
            }
            table->constants.push_back(std::move(c));
        }
    }
    return true;
}

// Renames the declaration of an interpolated input to gpu_In_<name> and declares a plain global of the
// original name in its place, which the wrapper main fills. False when the declaration is not found (an
// input the translation left out).
bool MakeInterpolatedGlobal(std::string* glsl, const PixelInput& input) {
    // For example, "in vec4 v[2];" becomes "in vec4 gpu_In_v[2];" followed by a plain "vec4
    // v[2];". The leading space in the pattern keeps it from matching a name that merely ends in
    // the input's name.
    const std::string arrayPart = input.array > 0 ? "[" + std::to_string(input.array) + "]" : std::string();
    const std::string declaration = " in " + input.type + " " + input.name + arrayPart + ";";
    const std::size_t at = glsl->find(declaration);
    if (at == std::string::npos) {
        return false;
    }
    glsl->replace(at, declaration.size(),
                  " in " + input.type + " gpu_In_" + input.name + arrayPart + ";\n" + input.type + " " +
                      input.name + arrayPart + ";");
    return true;
}

// The inputs, VPOS and VFACE are filled before gpu_main reads them. The vertex stage's gl_Position
// is moved by the prelude's gpu_PixelCentre only after gpu_main has written it, and the colour is
// alpha-tested only after gpu_main has set it.
std::string WrapperMain(ShaderStage stage, const Interface& io) {
    std::string text = "\nvoid main()\n{\n";
    for (const PixelInput& input : io.inputs) {
        if (input.array == 0) {
            text += "    " + input.name + " = gpu_PixelInput(gpu_In_" + input.name + ");\n";
        }
        // An array input is copied one element at a time, each element through gpu_PixelInput; a
        // two-element array gives two lines.
        for (std::uint32_t i = 0; i < input.array; ++i) {
            const std::string element = "[" + std::to_string(i) + "]";
            text +=
                "    " + input.name + element + " = gpu_PixelInput(gpu_In_" + input.name + element + ");\n";
        }
    }
    if (!io.vposName.empty()) {
        // Direct3D 9's pixel position is the integer one; OpenGL's lies half a pixel further.
        static const char* const kVpos[] = {"gl_FragCoord.x - 0.5", "gl_FragCoord.xy - 0.5",
                                            "vec3(gl_FragCoord.xy - 0.5, 0.0)",
                                            "vec4(gl_FragCoord.xy - 0.5, 0.0, 0.0)"};
        // The index follows the declared width; for example, a pixel centre at (10.5, 3.5) gives a
        // float2 VPOS of (10, 3).
        const int size = io.vposType == "float"  ? 0
                         : io.vposType == "vec2" ? 1
                         : io.vposType == "vec3" ? 2
                                                 : 3;
        text += "    " + io.vposName + " = " + kVpos[size] + ";\n";
    }
    if (!io.vfaceName.empty()) {
        // The value is +1 for front faces and -1 for back faces, written in the declared type.
        text += "    " + io.vfaceName + " = " + io.vfaceType + "(gl_FrontFacing ? 1.0 : -1.0);\n";
    }
    text += "    gpu_main();\n";
    if (stage == ShaderStage::Vertex) {
        text += "    gl_Position = gpu_PixelCentre(gl_Position);\n";
    } else if (!io.colorOutput.empty()) {
        text += "    " + io.colorOutput + " = gpu_AlphaTest(" + io.colorOutput + ");\n";
    }
    text += "}\n";
    return text;
}

// Rewrites the interface, reflects the constants, moves the samplers to their units and writes the GLSL
// with the wrapper main. Throws spirv_cross::CompilerError on malformed input.
bool TranslateSpirv(std::vector<std::uint32_t> spirv, ShaderStage stage, HlslShader* result,
                    std::string* log) {
    // The interface rewrite and the constant reflection must both succeed before any sampler is
    // moved or any text is produced.
    spirv_cross::CompilerGLSL compiler(std::move(spirv));
    Interface io;
    if (!RewriteInterface(compiler, stage, &io, log) ||
        !ReflectConstants(compiler, stage, &result->constants, log)) {
        return false;
    }
    const bool vertex = stage == ShaderStage::Vertex;
    // Pixel registers must be below 16 and vertex registers below kVertexSamplers. Each (register,
    // unit) pair is recorded in result->samplers.
    for (const spirv_cross::Resource& r : ActiveResources(compiler).sampled_images) {
        const int reg = static_cast<int>(compiler.get_decoration(r.id, spv::DecorationBinding));
        if (reg >= (vertex ? kVertexSamplers : 16)) {
            *log += "error: sampler register s" + std::to_string(reg) + " is out of range\n";
            return false;
        }
        const int unit = vertex ? kVertexSamplerUnit + reg : reg;
        compiler.set_decoration(r.id, spv::DecorationBinding, static_cast<std::uint32_t>(unit));
        result->samplers.emplace_back(reg, unit);
    }
    // The output is core GLSL 450 with separate shader objects, matching the separable programs
    // that CompileSeparable builds.
    spirv_cross::CompilerGLSL::Options options;
    options.version = 450;
    options.es = false;
    options.separate_shader_objects = true;
    options.vulkan_semantics = false;
    compiler.set_common_options(options);
    std::string glsl = compiler.compile();
    // CompileSeparable writes the #version line itself, followed by the stage define and the
    // prelude, so the translator's own #version line is dropped.
    if (glsl.rfind("#version", 0) == 0) {
        glsl.erase(0, glsl.find('\n') + 1);  // the device writes its own
    }
    // Any #extension line makes the shader fail, since the device's text requests none.
    if (glsl.find("#extension") != std::string::npos) {
        *log += "error: the shader needs an OpenGL extension\n";
        return false;
    }
    // main is renamed gpu_main so that the appended wrapper main can call it. The newlines in the
    // pattern keep it from matching any other use of "main".
    if (!ReplaceFirst(&glsl, "\nvoid main()\n", "\nvoid gpu_main()\n")) {
        *log += "error: no main function in the translated shader\n";
        return false;
    }
    // Only the inputs whose declaration was rewritten are kept, so the wrapper never assigns a
    // name that the text lacks.
    std::vector<PixelInput> found;
    for (PixelInput& input : io.inputs) {
        input.name = compiler.get_name(input.id);
        if (!input.name.empty() && MakeInterpolatedGlobal(&glsl, input)) {
            found.push_back(std::move(input));
        }
    }
    io.inputs = std::move(found);
    // VPOS and VFACE must both be found, because the wrapper assigns them unconditionally.
    if ((!io.vposName.empty() && !MakeInputGlobal(&glsl, io.vposType, io.vposName)) ||
        (!io.vfaceName.empty() && !MakeInputGlobal(&glsl, io.vfaceType, io.vfaceName))) {
        *log += "error: pixel position or facing input not found in the translated shader\n";
        return false;
    }
    result->glsl = glsl + WrapperMain(stage, io);
    return true;
}

}  // namespace

// 4096 bytes is 256 registers of 16 bytes for vertex shaders; 3584 bytes is 224 registers for
// pixel shaders.
std::uint32_t RegisterFileBytes(ShaderStage stage) { return stage == ShaderStage::Vertex ? 4096u : 3584u; }

// The search is linear, with an exact, case-sensitive comparison; the first match wins.
const ShaderConstant* ConstantTable::Find(std::string_view name) const {
    for (const ShaderConstant& c : constants) {
        if (c.name == name) {
            return &c;
        }
    }
    return nullptr;
}

// Only the constant's first element, at its base offset, is written. A float constant receives the
// converted value, and a bool receives 0 or 1.
bool ConstantTable::SetInt(RegisterFile& registers, std::string_view name, int value) const {
    const ShaderConstant* c = Find(name);
    if (c == nullptr) {
        return false;
    }
    const std::uint32_t offset = c->offset;
    if (c->type == ShaderConstant::Type::Float) {
        WriteFloat(registers, offset, static_cast<float>(value));
    } else {
        WriteInt(registers, offset, c->type == ShaderConstant::Type::Bool ? (value != 0 ? 1 : 0) : value);
    }
    return true;
}

bool ConstantTable::SetFloat(RegisterFile& registers, std::string_view name, float value) const {
    const ShaderConstant* c = Find(name);
    if (c == nullptr) {
        return false;
    }
    // Only element [0][0] is written, converted to the constant's type.
    StoreFloat(registers, *c, 0, 0, value);
    return true;
}

bool ConstantTable::SetVector(RegisterFile& registers, std::string_view name, const Vec4& value) const {
    const ShaderConstant* c = Find(name);
    if (c == nullptr) {
        return false;
    }
    const float v[4] = {value.x, value.y, value.z, value.w};
    // The value fills row 0 up to the constant's column count; for example, a float3 takes x, y
    // and z and drops w, and a matrix constant takes only its first HLSL row.
    for (int j = 0; j < std::min(c->columns, 4); ++j) {
        StoreFloat(registers, *c, 0, j, v[j]);
    }
    return true;
}

bool ConstantTable::SetMatrix(RegisterFile& registers, std::string_view name, const Mat4& value) const {
    const ShaderConstant* c = Find(name);
    if (c == nullptr) {
        return false;
    }
    // value.m[i][j] goes to HLSL element [i][j]; for example, a float3x3 takes the upper-left 3x3
    // of the Mat4.
    for (int i = 0; i < std::min(c->rows, 4); ++i) {
        for (int j = 0; j < std::min(c->columns, 4); ++j) {
            StoreFloat(registers, *c, i, j, value.m[i][j]);
        }
    }
    return true;
}

// Messages are appended to *messages, which must not be null. A CompilerError thrown while
// translating is turned into a message and a false result.
bool CompileHlslInProcess(std::string_view source, const std::string& entry, ShaderStage stage,
                          HlslShader* result, std::string* messages) {
    std::vector<std::uint32_t> spirv;
    if (entry.empty()) {
        *messages += "error: no entry point\n";
        return false;
    }
    if (!CompileToSpirv(source, entry, stage, &spirv, messages)) {
        return false;
    }
    try {
        return TranslateSpirv(std::move(spirv), stage, result, messages);
    } catch (const spirv_cross::CompilerError& e) {
        *messages += std::string("error: ") + e.what() + "\n";
        return false;
    }
}

}  // namespace gpu
