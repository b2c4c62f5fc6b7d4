// Project shaders: the HLSL texts of the shader-text commands compiled into 64 shader slots, the
// per-draw constants that the shader commands feed them, and the material shader.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gpu/hlsl.h"
#include "platform/gpu/types.h"

constexpr int kShaderSlots = 64;
constexpr int kShaderVariables = 64;
constexpr int kShaderVariableNameChars = 31;
constexpr int kShaderEntryNameChars = 31;
constexpr int kShaderTextMaxChars = 65532;  // the parser reads at most this much of a shader text
constexpr int kShaderEditBufferBytes = 65535;

// A declaration of a shader text's "//vars" block: entry i of a slot pairs with parameter p_i of the
// applying command. kind -1: an integer parameter; 0..9: a texture on that sampler register.
struct ShaderVariable {
    char name[32];  // empty: an unused entry
    std::int32_t kind;
};

struct ShaderSlot {
    gpu::ShaderId vertexShader = gpu::kNoShader;
    gpu::ShaderId pixelShader = gpu::kNoShader;
    // Each table belongs to the shader beside it: both are replaced together, and a slot without a
    // shader has no table.
    std::shared_ptr<const gpu::ConstantTable> vertexConstants;
    std::shared_ptr<const gpu::ConstantTable> pixelConstants;
    char vertexEntry[64] = {};
    char pixelEntry[64] = {};
    ShaderVariable variables[kShaderVariables] = {};
};

extern ShaderSlot g_shaderSlots[kShaderSlots];
// The edit buffer that OpCompileEditedShader compiles (kShaderEditBufferBytes when allocated); nothing
// in the player writes it, so its length stays 0.
extern char* g_shaderEditBuffer;
extern std::int32_t g_shaderEditLength;

// Parses a shader text (NUL-terminated, at most kShaderTextMaxChars read) into the slot's entry names and
// variables and compiles it. 0: both shaders compiled or the text is empty; 1: the vertex shader failed;
// 2: the pixel shader failed; 3: both failed. A slot outside 0..63 is left alone (result 3).
int ParseShaderText(const char* text, int slot);
// Compiles `length` characters of `source` with the entry points "vs_" + name and "ps_" + name into the
// slot named by p1 of the command recorded by OpCompileEditedShader. Results as ParseShaderText.
int CompileShaderSlotByName(const char* source, int length, const char* name);
// The compiler's messages of the last failed compile of ParseShaderText or CompileShaderSlotByName.
const std::string& LastShaderCompileLog();

// --- per-draw constants ---
extern std::int32_t g_shaderDrawOn;          // 1 while a project or material shader drives mesh draws
extern std::int32_t g_currentShaderSlot;     // the slot last applied by ApplyProjectShader
extern std::int32_t g_shaderCommand;         // byte offset of the last OpUseShader command
extern std::int32_t g_instanceNumber;        // "instN", written by the scatter command
extern std::int32_t g_pixelShaderOverrideOn;
extern std::int32_t g_pixelShaderOverrideSlot;
extern float g_fogStart, g_fogEnd;
extern float g_fogColor[4];
extern float g_vertexFogStart, g_vertexFogEnd;
extern float g_vertexFogColor[4];

// Binds a shader slot and sets its constants from the global state and from the parameters of the
// command at byte offset `command`. constantsOnly = 1 sets only the per-draw constants (instance number,
// matrices, light, eye). A slot of 0 or less unsets both shaders and clears g_shaderDrawOn.
void ApplyProjectShader(int slot, int command, int constantsOnly);

// The eye position in object space: the origin through the inverse of world * view; (0, 0, 0, 1) when
// that matrix has no inverse.
gpu::Vec4 EyeInObjectSpace(const gpu::Mat4& worldView);

// --- material shader ---
struct MaterialShaderSettings {
    std::int32_t vertexTextureA;
    std::int32_t vertexTextureB;
    std::int32_t material;
    float height;
    std::int32_t pixelTexture;
    float bump;
    float stage6Texture;
    float stage7Texture;
    float uvScaleD;
    float uvScaleN;
};
extern MaterialShaderSettings g_materialShaderSettings;
extern std::int32_t g_materialShaderSlot;
// Sets the material-shader constants, textures and both shaders of the slot; nothing when the slot is
// negative, above 63 or lacks either shader.
void ApplyMaterialShader(int slot);
