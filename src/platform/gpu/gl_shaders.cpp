// Shaders: the prelude every program gets, separable single-stage programs, and the register files.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/gpu/device.h"
#include "platform/gpu/gl_device.h"

namespace gpu {

// The draw block (binding 2) is filled by the device before every draw:
//   gpu_ViewportSize.xy  the device viewport's width and height in pixels;
//   gpu_AlphaTestState   x: 1 when the alpha test is on, y: the Direct3D compare function (1..8),
//                        z: the reference value 0..255;
//   gpu_Primitive        x: 1 when the draw is of points.
// The device defines GPU_VERTEX_STAGE or GPU_PIXEL_STAGE in front of this text.
const char* const kShaderPrelude = R"(
layout(std140, binding = 2) uniform gpu_DrawBlock {
    vec4 gpu_ViewportSize;
    ivec4 gpu_AlphaTestState;
    ivec4 gpu_Primitive;
};

// Direct3D 9 samples pixels at integer positions, OpenGL at half-integer ones: move the geometry just
// under half a pixel right and down (63/64 keeps pixel-aligned edges off the sample centres).
vec4 gpu_PixelCentre(vec4 p) {
    p.x += p.w * (63.0 / 64.0) / gpu_ViewportSize.x;
    p.y -= p.w * (63.0 / 64.0) / gpu_ViewportSize.y;
    return p;
}

#if defined(GPU_PIXEL_STAGE)
// An interpolated input read where Direct3D 9 evaluates it. The geometry moved 63/128 of a pixel, not a
// full half, so at the pixel centre the varyings lie 1/128 pixel right of and below Direct3D's values;
// reading them 1/128 pixel up and to the left undoes that. Without it every linearly filtered copy
// mixes in 1/128 of the neighbouring texels, and chained passes drift. Every pixel program reads its
// interpolated (not flat) inputs through this. A point's inputs do not vary over it (and an offset
// read of them gives nothing sound): they are read as they are.
#define gpu_PixelInput(v) (gpu_Primitive.x != 0 ? (v) : interpolateAtOffset(v, vec2(-1.0 / 128.0)))

// The alpha test of the output merger: the 8-bit alpha compared with the reference value.
vec4 gpu_AlphaTest(vec4 colour) {
    if (gpu_AlphaTestState.x != 0) {
        int a = int(floor(clamp(colour.a, 0.0, 1.0) * 255.0 + 0.5));
        int r = gpu_AlphaTestState.z;
        bool pass = true;
        switch (gpu_AlphaTestState.y) {
            case 1: pass = false; break;
            case 2: pass = a < r; break;
            case 3: pass = a == r; break;
            case 4: pass = a <= r; break;
            case 5: pass = a > r; break;
            case 6: pass = a != r; break;
            case 7: pass = a >= r; break;
            default: pass = true; break;
        }
        if (!pass) {
            discard;
        }
    }
    return colour;
}
#endif
)";

ShaderEntry* Device::Impl::FindShader(ShaderId id) { return FindEntry(shaders, id); }

// Compiles one stage as a separable program; 0 and the log on failure.
GLuint CompileSeparable(ShaderStage stage, const std::string& glsl, std::string* log) {
    std::string text = "#version 450 core\n";
    text += stage == ShaderStage::Vertex ? "#define GPU_VERTEX_STAGE 1\n" : "#define GPU_PIXEL_STAGE 1\n";
    text += kShaderPrelude;
    text += "#line 1\n";
    text += glsl;
    const char* source = text.c_str();
    const GLenum type = stage == ShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER;
    const GLuint program = glCreateShaderProgramv(type, 1, &source);
    if (program == 0) {
        if (log != nullptr) {
            *log = "cannot create a program object";
        }
        return 0;
    }
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (log != nullptr) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        log->assign(static_cast<std::size_t>(std::max(length, 0)), '\0');
        if (length > 0) {
            glGetProgramInfoLog(program, length, nullptr, log->data());
            log->resize(std::strlen(log->c_str()));
        }
    }
    if (linked != GL_TRUE) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

ShaderId Device::CreateShader(ShaderStage stage, const std::string& glsl, std::string* log) {
    Impl& impl = *impl_;
    if (log != nullptr) {
        log->clear();
    }
    ShaderEntry entry;
    entry.stage = stage;
    if (impl.hasContext) {
        entry.program = CompileSeparable(stage, glsl, log);
        if (entry.program == 0) {
            return kNoShader;
        }
    }
    const ShaderId id = AddEntry<ShaderId>(impl.shaders, entry);
    if (id == kNoShader && entry.program != 0) {  // the table is full
        glDeleteProgram(entry.program);
    }
    return id;
}

void Device::ReleaseShader(ShaderId shader) {
    Impl& impl = *impl_;
    ShaderEntry* entry = impl.EntryToRelease(impl.shaders, shader, "ReleaseShader: unknown shader");
    if (entry == nullptr) {
        return;
    }
    if (entry->program != 0) {
        if (impl.drawGl.vertexProgram == entry->program) {
            impl.drawGl.vertexProgram = 0;
        }
        if (impl.drawGl.pixelProgram == entry->program) {
            impl.drawGl.pixelProgram = 0;
        }
        glDeleteProgram(entry->program);
    }
    RetireEntry(*entry);
    if (vertexShader_ == shader) {
        vertexShader_ = kNoShader;
    }
    if (pixelShader_ == shader) {
        pixelShader_ = kNoShader;
    }
}

RegisterFile& Device::Registers(ShaderStage stage) {
    return stage == ShaderStage::Vertex ? impl_->vertexRegisters : impl_->pixelRegisters;
}

namespace {

// Registers from `reg` on; those past the last register are left out. False (nothing set) when there
// are no values or the first register does not exist; a count of 0 sets nothing.
bool SetRegisters(RegisterFile& file, int reg, const Vec4* values, int count) {
    if (count == 0) {
        return true;
    }
    if (values == nullptr || reg < 0 || count < 0 || reg >= 256) {
        return false;
    }
    const int n = std::min(count, 256 - reg);
    std::copy(values, values + n, file.c + reg);
    return true;
}

}  // namespace

void Device::SetVertexConstantF(int reg, const Vec4* values, int count) {
    if (!SetRegisters(impl_->vertexRegisters, reg, values, count)) {
        impl_->Refuse("SetVertexConstantF: no values, or no such register");
    }
}

void Device::SetPixelConstantF(int reg, const Vec4* values, int count) {
    if (!SetRegisters(impl_->pixelRegisters, reg, values, count)) {
        impl_->Refuse("SetPixelConstantF: no values, or no such register");
    }
}

}  // namespace gpu
