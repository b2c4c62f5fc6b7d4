// Programs of random commands on the real headless device: every operator and the device under it,
// fed garbage, must neither crash nor leave OpenGL in error. A second run mixes in shader texts of
// random HLSL (assembled from the pieces real shader texts are made of, now and then mangled) and the
// commands that apply and draw them.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/resources.h"
#include "player/player.h"
#include "render/project_shaders.h"
#include "runtime/command.h"
#include "runtime/demo_clock.h"
#include "runtime/display.h"
#include "runtime/engine_buffers.h"
#include "runtime/opcodes.h"
#include "support/headless_player.h"
#include "support/program.h"

namespace {

struct Random {
    std::uint32_t state;
    std::uint32_t operator()() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    std::uint32_t Below(std::uint32_t n) { return (*this)() % n; }
    template <std::size_t N>
    const char* Pick(const char* const (&items)[N]) {
        return items[Below(N)];
    }
};

// OpenGL errors reported through the debug output of the player's own context.
int s_glErrors = 0;

void GLAPIENTRY CountError(GLenum source, GLenum type, GLuint, GLenum, GLsizei, const GLchar* message,
                           const void*) {
    // A shader that does not compile is reported through the shader's log; the texts are random.
    if (type == GL_DEBUG_TYPE_ERROR && source != GL_DEBUG_SOURCE_SHADER_COMPILER) {
        if (++s_glErrors <= 5) ADD_FAILURE() << "OpenGL error: " << message;
    }
}

void StartPlayer() {
    const std::vector<std::uint8_t> empty = AssembleOrDie("Header \"random\"\nEnd\n");
    platform::RegisterResource(platform::kProjectResource, empty);
    ASSERT_EQ(InitHeadlessPlayer(), 1);
    s_glErrors = 0;
    glEnable(GL_DEBUG_OUTPUT);
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(CountError, nullptr);
    glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
    glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_ERROR, GL_DONT_CARE, 0, nullptr, GL_TRUE);
}

void StopPlayer() {
    glDebugMessageCallback(nullptr, nullptr);
    glDisable(GL_DEBUG_OUTPUT);
    std::vector<std::uint8_t> picture;
    EXPECT_TRUE(g_device->ReadRenderTarget(g_backBuffer, &picture));
    EXPECT_EQ(s_glErrors, 0);
    ShutdownAudioAndDevice();
}

// Writes a command of random words at `offset`: mostly small values, as real commands have, now and then
// any 16-bit value; `slot` keeps p1 small, where the shader slots are.
void RandomCommand(Random& next, std::int32_t offset, std::int32_t opcode, bool slot) {
    WriteParam(offset, 0, opcode);
    for (int w = 1; w < 128; ++w) {
        // The low two bits choose the kind, the others the small value, so that every small value comes up.
        const std::uint32_t pick = next();
        WriteParam(offset, w, pick % 4 == 0 ? static_cast<std::int32_t>(next() & 0xFFFF)
                                            : static_cast<std::int32_t>((pick >> 2) % 600) - 100);
    }
    if (slot) WriteParam(offset, 1, static_cast<std::int32_t>(next.Below(24)) - 2);
}

// A shader text of random HLSL: the marker lines, a vars block, constants the engine sets by name, a
// vertex and a pixel entry point with random semantics, types and expressions.
std::string RandomShaderText(Random& next) {
    static const char* const kTypes[] = {"float", "float2", "float3", "float4", "float4x4", "int", "int2",
                                         "bool",  "half4",  "float3x3", "float4x3"};
    static const char* const kSemantics[] = {
        "POSITION", "POSITION0", "TEXCOORD0", "TEXCOORD1", "TEXCOORD3", "TEXCOORD7", "TEXCOORD9", "COLOR",
        "COLOR0",   "COLOR1",    "COLOR2",    "NORMAL",    "TANGENT",   "BINORMAL",  "FOG",       "PSIZE",
        "VPOS",     "VFACE",     "DEPTH",     "SV_Target", "BLENDWEIGHT", "WHATEVER3"};
    static const char* const kExpressions[] = {
        "tex2D(t, uv)", "tex2Dlod(t, float4(uv, 0, 0))", "float4(time / 255.0, 0, 0, 1)", "sin(uv.xyxy * 9)",
        "mul(float4(uv, 0, 1), mWVP)", "cA * FogStart", "1 / (uv.x - uv.x)", "frac(uv.yxyx * scrW)",
        "float4(i.m0, 1)", "i.m1", "a * 0.01", "tex2D(s9, uv * 3)", "lerp(cA, FogColor, 0.5)",
        "float4(vp, 0, 1)", "face", "sqrt(-1)", "normalize(float4(0, 0, 0, 0))", "undefinedName"};
    const auto semantic = [&] { return std::string(next.Pick(kSemantics)); };
    const auto type = [&] { return std::string(next.Pick(kTypes)); };
    const auto expression = [&] { return std::string(next.Pick(kExpressions)); };

    std::string t = "//vs:vs_r\r\n//ps:ps_r\r\n//vars\r\nint a;\r\nsampler t : register(s" +
                    std::to_string(next.Below(10)) + ");\r\n//endvars\r\n";
    t += "float4x4 mWVP; float4x4 mW; int time; int instN; float scrW; float FogStart; float4 FogColor;\n";
    t += "float4 cA; " + type() + " loose" + std::to_string(next.Below(3)) + ";\n";
    t += "sampler s9 : register(s" + std::to_string(next.Below(20)) + ");\n";
    t += "struct VO { float4 pos : POSITION; " + type() + " m0 : " + semantic() + "; " + type() + " m1 : " +
         semantic() + "; float2 uv : TEXCOORD0; };\n";
    t += "VO vs_r(float4 p : POSITION, float2 uv : TEXCOORD0, " + type() + " x : " + semantic() + ") {\n";
    t += "    VO o = (VO)0; o.pos = " + std::string(next.Below(2) ? "p" : "mul(p, mWVP)") + "; o.uv = uv;\n";
    t += "    o.m0 = (" + type() + ")" + expression() + "; o.m1 = " + expression() + "; return o; }\n";
    const bool position = next.Below(3) == 0;
    t += "float4 ps_r(VO i" + std::string(position ? ", float2 vp : VPOS, float face : VFACE" : "") + ") : " +
         semantic() + " {\n    float2 uv = i.uv;\n";
    t += "    return " + expression() + " + " + expression() + "; }\n";
    // Now and then the text is mangled: characters inserted, a stretch dropped, or the rest cut off.
    static const char kNoise[] = "{}();:,.+-*/<>=! abcxyz019\n\"#\\[]";
    for (std::uint32_t n = next.Below(4) == 0 ? 1 + next.Below(6) : 0; n > 0 && !t.empty(); --n) {
        const std::size_t at = next.Below(static_cast<std::uint32_t>(t.size()));
        switch (next.Below(3)) {
            case 0: t.insert(at, 1, kNoise[next.Below(sizeof kNoise - 1)]); break;
            case 1: t.erase(at, next.Below(12)); break;
            default: t.resize(at); break;
        }
    }
    return t + ";";
}

TEST(RandomProgramGpuTest, GarbageProgramsRunWithoutFault) {
    StartPlayer();
    Random next{777};
    for (int program = 0; program < 40; ++program) {
        std::memset(g_project, 0, kProjectBytes);
        for (int r = 0; r < 40; ++r) {
            std::int32_t opcode;
            do opcode = static_cast<std::int32_t>(next() % 257);
            while (opcode == kOpShaderText);
            RandomCommand(next, r * kRecordSize, opcode, false);
        }
        for (int frame = 0; frame < 2; ++frame) {
            g_frameTime = frame * 61.0;
            RenderFrame();
        }
    }
    StopPlayer();
}

TEST(RandomProgramGpuTest, RandomShaderTextsCompileOrFailCleanlyAndDraw) {
    StartPlayer();
    static const std::int32_t kShaderCommands[] = {
        kOpUseShader,        kOpShaderQuad,   kOpShaderQuad,      kOpMaterialConstants,   kOpVertexTexture,
        kOpMaterialShader,   kOpFogParams,    kOpRenderTarget,    kOpPixelShaderOverride, kOpBlendMode,
        kOpColorWriteMode,   kOpViewportRect, kOpSamplerAddress,  kOpTextureStage,        kOpDepthOn,
        kOpCaptureToTexture, kOpClearColor,   kOpCompileEditedShader};
    Random next{4242};
    int compiled = 0;
    for (int program = 0; program < 30; ++program) {
        std::memset(g_project, 0, kProjectBytes);
        std::int32_t offset = 0;
        for (int r = 0; r < 30; ++r) {
            if (next.Below(4) == 0) {
                RandomCommand(next, offset, kOpShaderText, true);
                const std::string text = RandomShaderText(next);
                std::memcpy(g_project + offset + kShaderTextOffset, text.c_str(), text.size() + 1);
                offset += kRecordSize + 65536;
            } else {
                const bool shaderCommand = next.Below(3) != 0;
                RandomCommand(next, offset,
                              shaderCommand ? kShaderCommands[next.Below(std::size(kShaderCommands))]
                                            : static_cast<std::int32_t>(next() % 257),
                              shaderCommand);
                if (ReadWordAt(offset) == kOpShaderText) WriteParam(offset, 0, kOpShaderQuad);
                offset += kRecordSize;
            }
        }
        for (int frame = 0; frame < 2; ++frame) {
            g_frameTime = frame * 61.0;
            RenderFrame();
        }
        for (const ShaderSlot& slot : g_shaderSlots) {
            compiled += slot.pixelShader != gpu::kNoShader ? 1 : 0;
        }
    }
    EXPECT_GT(compiled, 0) << "no random text compiled: the draws with shaders were not reached";
    StopPlayer();
}

}  // namespace
