// The generated fixed-function programs and their state block.
//
// The vertex half transforms, lights and generates the texture coordinates of every stage; the pixel
// half runs the texture-stage cascade, adds the specular colour, applies table fog and the alpha test.
// A program is generated for each distinct key: the states that change the program's text. Everything
// that only changes numbers (matrices, colours, light positions, fog range, bump matrices) lives in the
// state block and is uploaded per draw.
#include "platform/gpu/fixed_function.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "platform/gpu/gl_device.h"
#include "platform/gpu/math.h"

namespace gpu {
namespace {

// A texture argument: the TexArg in the low bits, Direct3D's modifier bits above.
constexpr std::uint32_t kArgSelectMask = 0x0F;
constexpr std::uint32_t kArgComplement = 0x10;
constexpr std::uint32_t kArgAlphaReplicate = 0x20;
// The bits of a texture argument that the program reads.
std::uint32_t ArgBits(TexArg arg) {
    return static_cast<std::uint32_t>(arg) & (kArgSelectMask | kArgComplement | kArgAlphaReplicate);
}

// The state block at binding 3, std140.
struct LightBlock {
    float diffuse[4], specular[4], ambient[4];
    float position[4];     // view space; w: range
    float direction[4];    // view space, towards the light, unit length
    float attenuation[4];  // att0, att1, att2, 1 when usable
};

// The state blocks, std140: the vertex half's at binding 3, the pixel half's at binding 4. They are
// apart so that a new world matrix leaves the pixel stage's constants as they were. Every member is a
// whole number of 16-byte registers, so a block can be compared register by register.
struct VertexBlock {
    float worldViewProjection[16];
    float worldView[16];
    float normalMatrix[16];
    float materialDiffuse[4], materialAmbient[4], materialSpecular[4], materialEmissive[4];
    float materialPower[4];
    float globalAmbient[4];
    LightBlock lights[kLights];
};
static_assert(sizeof(VertexBlock) % 16 == 0);

struct PixelBlock {
    float fogColour[4];
    float fogParams[4];  // start, end, 1 when the depth is the device z
    float textureFactor[4];
    float bumpMatrix[kStages][4];  // M00, M01, M10, M11
};
static_assert(sizeof(PixelBlock) % 16 == 0);

const char* const kVertexBlockText = R"(
struct gpu_FfLight {
    vec4 diffuse, specular, ambient, position, direction, attenuation;
};
layout(std140, binding = 3) uniform gpu_FixedVertexState {
    mat4 ffWorldViewProjection;
    mat4 ffWorldView;
    mat4 ffNormalMatrix;
    vec4 ffMaterialDiffuse, ffMaterialAmbient, ffMaterialSpecular, ffMaterialEmissive;
    vec4 ffMaterialPower;
    vec4 ffGlobalAmbient;
    gpu_FfLight ffLights[9];
};
)";

const char* const kPixelBlockText = R"(
layout(std140, binding = 4) uniform gpu_FixedPixelState {
    vec4 ffFogColour;
    vec4 ffFogParams;
    vec4 ffTextureFactor;
    vec4 ffBumpMatrix[8];
};
)";

// Writes into a buffer the 16-byte registers, from the first to the last, in which `now` differs from
// `was` (what the buffer holds; all of them when `valid` is false), and records them in `was`.
// Returns the bytes written.
template <typename Block>
std::size_t UploadChanged(GLuint buffer, const Block& now, Block& was, bool valid) {
    const auto* a = reinterpret_cast<const unsigned char*>(&now);
    auto* b = reinterpret_cast<unsigned char*>(&was);
    std::size_t first = 0, last = sizeof now;
    if (valid && !ChangedRegisters(&now, &was, sizeof now, &first, &last)) {
        return 0;
    }
    glNamedBufferSubData(buffer, static_cast<GLintptr>(first), static_cast<GLsizeiptr>(last - first), a + first);
    std::memcpy(b + first, a + first, last - first);
    return last - first;
}

void Store(float* out, const Mat4& m) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[i * 4 + j] = m.m[i][j];
}

void Store(float* out, const ColorF& c) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

void StoreArgb(float* out, Argb argb) {
    out[0] = static_cast<float>((argb >> 16) & 0xFFu) / 255.f;
    out[1] = static_cast<float>((argb >> 8) & 0xFFu) / 255.f;
    out[2] = static_cast<float>(argb & 0xFFu) / 255.f;
    out[3] = static_cast<float>((argb >> 24) & 0xFFu) / 255.f;
}

// --- keys ---

// The material source in effect: a vertex colour the layout lacks falls back to the material.
MatSource EffectiveSource(const RenderState& rs, MatSource source, const VertexLayout& layout) {
    if (!rs.colorVertex) {
        return MatSource::Material;
    }
    if (source == MatSource::Color1 && layout.diffuse >= 0) {
        return MatSource::Color1;
    }
    return MatSource::Material;  // no layout carries a specular colour
}

struct VertexKey {
    bool hasNormal = false, hasDiffuse = false;
    bool hasTexCoord[5] = {};
    bool lighting = false, specular = false, normalize = false;
    MatSource diffuseSource = MatSource::Material, ambientSource = MatSource::Material;
    MatSource specularSource = MatSource::Material, emissiveSource = MatSource::Material;
    int lightKind[kLights] = {};  // 0 off, 1 point, 2 directional
    std::uint32_t texSet[kStages] = {};
    TexGen texGen[kStages] = {};

    bool operator==(const VertexKey&) const = default;
};

// Keys are made with every byte zeroed first, padding included, so that they can be hashed as bytes.
template <typename Key>
void ZeroKey(Key* key) {
    static_assert(std::is_trivially_copyable_v<Key>);
    std::memset(static_cast<void*>(key), 0, sizeof *key);
}

template <typename Key>
struct KeyHash {
    std::size_t operator()(const Key& key) const {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&key);
        std::uint64_t h = 1469598103934665603ull;  // FNV-1a
        for (std::size_t i = 0; i < sizeof key; ++i) {
            h = (h ^ bytes[i]) * 1099511628211ull;
        }
        return static_cast<std::size_t>(h);
    }
};

VertexKey MakeVertexKey(Device& device, const VertexLayout& layout) {
    const RenderState& rs = device.Rs();
    VertexKey key;
    ZeroKey(&key);
    key.hasNormal = layout.normal >= 0;
    key.hasDiffuse = layout.diffuse >= 0;
    for (int i = 0; i < 5; ++i) key.hasTexCoord[i] = layout.texCoord[i] >= 0;
    key.lighting = rs.lighting;
    if (rs.lighting) {
        key.specular = rs.specularEnable;
        key.normalize = rs.normalizeNormals;
        key.diffuseSource = EffectiveSource(rs, rs.diffuseSource, layout);
        key.ambientSource = EffectiveSource(rs, rs.ambientSource, layout);
        key.specularSource = EffectiveSource(rs, rs.specularSource, layout);
        key.emissiveSource = EffectiveSource(rs, rs.emissiveSource, layout);
        for (int i = 0; i < kLights; ++i) {
            if (device.LightEnabled(i)) {
                key.lightKind[i] = device.GetLight(i).type == LightType::Directional ? 2 : 1;
            }
        }
    }
    for (int s = 0; s < kStages; ++s) {
        const std::uint32_t tci = device.Stage(s).texCoordIndex;
        key.texSet[s] = std::min<std::uint32_t>(TexCoordSetOf(tci), 7u);
        const TexGen gen = TexGenOf(tci);
        key.texGen[s] = gen <= TexGen::SphereMap ? gen : TexGen::PassThrough;
    }
    return key;
}

struct StageKey {
    TexOp colorOp = TexOp::Disable, alphaOp = TexOp::Disable;
    std::uint32_t colorArg1 = 0, colorArg2 = 0, alphaArg1 = 0, alphaArg2 = 0;
    bool textureBound = false;
    bool operator==(const StageKey&) const = default;
};

struct PixelKey {
    int stages = 0;  // stages before the first disabled one
    StageKey stage[kStages];
    bool specularInput = false;  // the specular colour is read (else it is known to be zero)
    bool specular = false;       // the specular colour is added (and the sum clamped)
    bool specularClamp = false;  // the colour is clamped only: the specular colour added is zero
    bool fog = false;
    bool alphaTest = false;      // the program runs the alpha test (a program without one never discards)

    bool operator==(const PixelKey&) const = default;
};

bool KnownOp(TexOp op) {
    const auto v = static_cast<std::uint32_t>(op);
    return v >= static_cast<std::uint32_t>(TexOp::Disable) && v <= static_cast<std::uint32_t>(TexOp::Lerp);
}

bool IsBump(TexOp op) { return op == TexOp::BumpEnvMap || op == TexOp::BumpEnvMapLuminance; }

// Which of its two arguments an operation reads: bit 0 the first, bit 1 the second.
std::uint32_t ArgumentsRead(TexOp op) {
    switch (op) {
        case TexOp::Disable:
        case TexOp::BumpEnvMap:
        case TexOp::BumpEnvMapLuminance: return 0;
        case TexOp::SelectArg1:
        case TexOp::PreModulate: return 1;
        case TexOp::SelectArg2: return 2;
        default: return 3;
    }
}

// Whether the generated vertex program can write a specular colour other than zero: only with lighting
// and specular on and a light enabled.
bool FixedSpecularLit(Device& device) {
    const RenderState& rs = device.Rs();
    if (!rs.lighting || !rs.specularEnable) {
        return false;
    }
    for (int i = 0; i < kLights; ++i) {
        if (device.LightEnabled(i)) return true;
    }
    return false;
}

// States that do not change the program are left zero in the key (the arguments an operation does not
// read, the alpha operation of a dot-product stage), so such changes reuse the program. `fixedVertex`:
// the vertex half is the generated program, whose specular output is known to be zero unless lit.
PixelKey MakePixelKey(Device& device, const bool textureBound[kStages], bool fixedVertex) {
    const RenderState& rs = device.Rs();
    PixelKey key;
    ZeroKey(&key);
    key.specularInput = !fixedVertex || FixedSpecularLit(device);
    key.specular = rs.specularEnable && key.specularInput;
    key.specularClamp = rs.specularEnable && !key.specularInput;
    key.alphaTest = rs.alphaTest;
    key.fog = rs.fogEnable && rs.fogLinearTable;
    for (int s = 0; s < kStages; ++s) {
        const StageState& st = device.Stage(s);
        if (st.colorOp == TexOp::Disable || !KnownOp(st.colorOp)) {
            break;
        }
        StageKey& k = key.stage[s];
        k.colorOp = st.colorOp;
        const std::uint32_t colorRead = ArgumentsRead(st.colorOp);
        if ((colorRead & 1u) != 0) k.colorArg1 = ArgBits(st.colorArg1);
        if ((colorRead & 2u) != 0) k.colorArg2 = ArgBits(st.colorArg2);
        const TexOp alphaOp = KnownOp(st.alphaOp) ? st.alphaOp : TexOp::Disable;
        k.alphaOp = st.colorOp == TexOp::DotProduct3 || IsBump(alphaOp) ? TexOp::Disable : alphaOp;
        const std::uint32_t alphaRead = ArgumentsRead(k.alphaOp);
        if ((alphaRead & 1u) != 0) k.alphaArg1 = ArgBits(st.alphaArg1);
        if ((alphaRead & 2u) != 0) k.alphaArg2 = ArgBits(st.alphaArg2);
        k.textureBound = textureBound[s];
        key.stages = s + 1;
    }
    return key;
}

// --- vertex text ---

std::string SourceExpression(MatSource source, const char* material) {
    return source == MatSource::Color1 ? std::string("inDiffuse") : std::string(material);
}

std::string GenerateVertex(const VertexKey& key) {
    std::string t = kVertexBlockText;
    t += "layout(location = 0) in vec3 inPosition;\n";
    if (key.hasNormal) t += "layout(location = 1) in vec3 inNormal;\n";
    if (key.hasDiffuse) t += "layout(location = 2) in vec4 inDiffuse;\n";
    for (int i = 0; i < 5; ++i) {
        if (key.hasTexCoord[i]) {
            t += "layout(location = " + std::to_string(4 + i) + ") in vec2 inTexCoord" + std::to_string(i) +
                 ";\n";
        }
    }
    for (int s = 0; s < kStages; ++s) {
        t += "layout(location = " + std::to_string(s) + ") out vec4 outTexCoord" + std::to_string(s) + ";\n";
    }
    t += "layout(location = 8) out vec4 outColor0;\n";
    t += "layout(location = 9) out vec4 outColor1;\n";
    t += R"(
void main() {
    vec4 position = vec4(inPosition, 1.0);
    vec3 P = (ffWorldView * position).xyz;
)";
    t += key.hasNormal ? "    vec3 N = mat3(ffNormalMatrix) * inNormal;\n" : "    vec3 N = vec3(0.0);\n";
    if (key.normalize) {
        t += "    float nLength = length(N);\n    if (nLength > 0.0) N /= nLength;\n";
    }
    if (key.lighting) {
        t += "    vec4 Cd = " + SourceExpression(key.diffuseSource, "ffMaterialDiffuse") + ";\n";
        t += "    vec4 Ca = " + SourceExpression(key.ambientSource, "ffMaterialAmbient") + ";\n";
        t += "    vec4 Cs = " + SourceExpression(key.specularSource, "ffMaterialSpecular") + ";\n";
        t += "    vec4 Ce = " + SourceExpression(key.emissiveSource, "ffMaterialEmissive") + ";\n";
        t += R"(    vec3 ambientSum = vec3(0.0), diffuseSum = vec3(0.0), specularSum = vec3(0.0);
    vec3 toEye = length(P) > 0.0 ? normalize(-P) : vec3(0.0, 0.0, -1.0);
)";
        for (int i = 0; i < kLights; ++i) {
            if (key.lightKind[i] == 0) continue;
            const std::string l = "ffLights[" + std::to_string(i) + "]";
            t += "    {\n";
            if (key.lightKind[i] == 2) {
                t += "        vec3 L = " + l + ".direction.xyz;\n        float att = 1.0;\n";
            } else {
                t += "        vec3 v = " + l + ".position.xyz - P;\n";
                t += "        float d = length(v);\n";
                t += "        vec3 L = d > 0.0 ? v / d : vec3(0.0);\n";
                t += "        float denominator = " + l + ".attenuation.x + " + l + ".attenuation.y * d + " + l +
                     ".attenuation.z * d * d;\n";
                // Lights reach the device with factors of at least 0, not all 0: the denominator
                // vanishes only at the light's own position with a0 = 0, where the light is at its
                // strongest.
                t += "        float att = denominator > 0.0 ? 1.0 / denominator : 1.0e30;\n";
                t += "        if (d > " + l + ".position.w) att = 0.0;\n";
            }
            t += "        ambientSum += " + l + ".ambient.rgb * att;\n";
            t += "        float nDotL = dot(N, L);\n";
            t += "        if (nDotL > 0.0) {\n";
            t += "            diffuseSum += " + l + ".diffuse.rgb * nDotL * att;\n";
            if (key.specular) {
                t += "            vec3 H = normalize(L + toEye);\n";
                t += "            float nDotH = max(dot(N, H), 0.0);\n";
                t += "            float power = ffMaterialPower.x;\n";
                t += "            float term = power > 0.0 ? pow(nDotH, power) : 1.0;\n";
                t += "            specularSum += " + l + ".specular.rgb * term * att;\n";
            }
            t += "        }\n    }\n";
        }
        t += R"(    outColor0 = vec4(clamp(Ce.rgb + Ca.rgb * (ffGlobalAmbient.rgb + ambientSum) + Cd.rgb * diffuseSum,
                           0.0, 1.0), clamp(Cd.a, 0.0, 1.0));
)";
        t += key.specular ? "    outColor1 = vec4(clamp(Cs.rgb * specularSum, 0.0, 1.0), 0.0);\n"
                          : "    outColor1 = vec4(0.0);\n";
    } else {
        t += key.hasDiffuse ? "    outColor0 = inDiffuse;\n" : "    outColor0 = vec4(1.0);\n";
        t += "    outColor1 = vec4(0.0);\n";
    }
    bool needsReflection = false;
    for (int s = 0; s < kStages; ++s) {
        needsReflection |= key.texGen[s] == TexGen::Reflection || key.texGen[s] == TexGen::SphereMap;
    }
    if (needsReflection) {
        t += R"(    vec3 E = length(P) > 0.0 ? normalize(P) : vec3(0.0, 0.0, 1.0);
    vec3 R = E - 2.0 * dot(N, E) * N;
    float m = 2.0 * sqrt(R.x * R.x + R.y * R.y + (R.z - 1.0) * (R.z - 1.0));
    vec2 sphere = m > 0.0 ? vec2(R.x / m + 0.5, -R.y / m + 0.5) : vec2(0.5);
)";
    }
    for (int s = 0; s < kStages; ++s) {
        const std::string out = "    outTexCoord" + std::to_string(s) + " = ";
        switch (key.texGen[s]) {
            case TexGen::CameraNormal: t += out + "vec4(N, 1.0);\n"; break;
            case TexGen::CameraPosition: t += out + "vec4(P, 1.0);\n"; break;
            case TexGen::Reflection: t += out + "vec4(R, 1.0);\n"; break;
            case TexGen::SphereMap: t += out + "vec4(sphere, 0.0, 1.0);\n"; break;
            case TexGen::PassThrough: {
                const std::uint32_t set = key.texSet[s];
                if (set < 5 && key.hasTexCoord[set]) {
                    t += out + "vec4(inTexCoord" + std::to_string(set) + ", 0.0, 1.0);\n";
                } else {
                    t += out + "vec4(0.0, 0.0, 0.0, 1.0);\n";
                }
            }
        }
    }
    t += "    gl_Position = gpu_PixelCentre(ffWorldViewProjection * position);\n}\n";
    return t;
}

// --- pixel text ---

std::string ArgExpression(std::uint32_t arg, int stage) {
    std::string e;
    switch (static_cast<TexArg>(arg & kArgSelectMask)) {
        case TexArg::Diffuse: e = "diffuse"; break;
        case TexArg::Texture: e = "tex" + std::to_string(stage); break;
        case TexArg::TFactor: e = "ffTextureFactor"; break;
        case TexArg::Specular: e = "specular"; break;
        case TexArg::Temp: e = "temp"; break;
        default: e = "current"; break;  // TexArg::Current and the values without a name
    }
    if ((arg & kArgAlphaReplicate) != 0) e = "vec4(" + e + ".a)";
    if ((arg & kArgComplement) != 0) e = "(vec4(1.0) - " + e + ")";
    return e;
}

// The result of an operation over vec4 arguments a1 and a2; the caller takes .rgb or .a from it.
std::string OpExpression(TexOp op, int stage, bool forAlpha) {
    const std::string texture = "tex" + std::to_string(stage);
    switch (op) {
        case TexOp::SelectArg1: return "a1";
        case TexOp::SelectArg2: return "a2";
        case TexOp::Modulate: return "a1 * a2";
        case TexOp::Modulate2x: return "2.0 * a1 * a2";
        case TexOp::Modulate4x: return "4.0 * a1 * a2";
        case TexOp::Add: return "a1 + a2";
        case TexOp::AddSigned: return "a1 + a2 - 0.5";
        case TexOp::AddSigned2x: return "2.0 * (a1 + a2 - 0.5)";
        case TexOp::Subtract: return "a1 - a2";
        case TexOp::AddSmooth: return "a1 + a2 - a1 * a2";
        case TexOp::BlendDiffuseAlpha: return "mix(a2, a1, diffuse.a)";
        case TexOp::BlendTextureAlpha: return "mix(a2, a1, " + texture + ".a)";
        case TexOp::BlendFactorAlpha: return "mix(a2, a1, ffTextureFactor.a)";
        case TexOp::BlendTextureAlphaPM: return "a1 + a2 * (1.0 - " + texture + ".a)";
        case TexOp::BlendCurrentAlpha: return "mix(a2, a1, current.a)";
        case TexOp::PreModulate: return "a1";
        // The colour-only operations: as an alpha operation they modulate the two alphas.
        case TexOp::ModulateAlphaAddColor: return forAlpha ? "a1 * a2" : "a1 + a1.a * a2";
        case TexOp::ModulateColorAddAlpha: return forAlpha ? "a1 * a2" : "a1 * a2 + a1.a";
        case TexOp::ModulateInvAlphaAddColor: return forAlpha ? "a1 * a2" : "a1 + (1.0 - a1.a) * a2";
        case TexOp::ModulateInvColorAddAlpha: return forAlpha ? "a1 * a2" : "(1.0 - a1) * a2 + a1.a";
        case TexOp::MultiplyAdd: return "current + a1 * a2";
        case TexOp::Lerp: return "mix(a2, a1, current)";
        default: return "current";
    }
}

std::string GeneratePixel(const PixelKey& key) {
    std::string t = kPixelBlockText;
    for (int s = 0; s < key.stages; ++s) {
        if (key.stage[s].textureBound) {
            t += "layout(binding = " + std::to_string(s) + ") uniform sampler2D gpu_Stage" + std::to_string(s) +
                 ";\n";
        }
        t += "layout(location = " + std::to_string(s) + ") in vec4 inTexCoord" + std::to_string(s) + ";\n";
    }
    t += R"(layout(location = 8) in vec4 inColor0;
layout(location = 9) in vec4 inColor1;
layout(location = 0) out vec4 gpu_Colour;

void main() {
    vec4 diffuse = gpu_PixelInput(inColor0);
)";
    t += key.specularInput ? "    vec4 specular = gpu_PixelInput(inColor1);\n" : "    vec4 specular = vec4(0.0);\n";
    t += R"(    vec4 current = diffuse;
    vec4 temp = vec4(0.0);
    vec4 a1, a2, result;
)";
    for (int s = 0; s < key.stages; ++s) {
        const StageKey& st = key.stage[s];
        const std::string n = std::to_string(s);
        t += "    // stage " + n + "\n";
        t += "    vec2 uv" + n + " = gpu_PixelInput(inTexCoord" + n + ").xy;\n";
        const bool bumpBefore = s > 0 && (key.stage[s - 1].colorOp == TexOp::BumpEnvMap ||
                                          key.stage[s - 1].colorOp == TexOp::BumpEnvMapLuminance);
        if (bumpBefore) {
            // Stage s - 1's texel perturbs these coordinates through its bump matrix. Our bump maps are
            // unsigned: red and green are used as stored (0..1).
            const std::string p = std::to_string(s - 1);
            t += "    uv" + n + " += vec2(ffBumpMatrix[" + p + "].x * tex" + p + ".r + ffBumpMatrix[" + p +
                 "].z * tex" + p + ".g, ffBumpMatrix[" + p + "].y * tex" + p + ".r + ffBumpMatrix[" + p +
                 "].w * tex" + p + ".g);\n";
        }
        t += "    vec4 tex" + n + " = " +
             (st.textureBound ? "texture(gpu_Stage" + n + ", uv" + n + ")" : std::string("vec4(1.0)")) + ";\n";
        if (st.colorOp == TexOp::BumpEnvMap || st.colorOp == TexOp::BumpEnvMapLuminance) {
            // The stage passes the colour on; its texel acts on the next stage.
            t += "    result.rgb = current.rgb;\n";
        } else if (st.colorOp == TexOp::DotProduct3) {
            t += "    a1 = " + ArgExpression(st.colorArg1, s) + ";\n";
            t += "    a2 = " + ArgExpression(st.colorArg2, s) + ";\n";
            t += "    result = vec4(clamp(4.0 * dot(a1.rgb - 0.5, a2.rgb - 0.5), 0.0, 1.0));\n";
            t += "    current = result;\n";
            continue;  // the dot product fills alpha too, whatever the alpha operation
        } else {
            t += "    a1 = " + ArgExpression(st.colorArg1, s) + ";\n";
            t += "    a2 = " + ArgExpression(st.colorArg2, s) + ";\n";
            t += "    result.rgb = (" + OpExpression(st.colorOp, s, false) + ").rgb;\n";
        }
        if (st.alphaOp == TexOp::Disable || st.alphaOp == TexOp::BumpEnvMap ||
            st.alphaOp == TexOp::BumpEnvMapLuminance) {
            t += "    result.a = current.a;\n";
        } else if (st.alphaOp == TexOp::DotProduct3) {
            t += "    a1 = " + ArgExpression(st.alphaArg1, s) + ";\n";
            t += "    a2 = " + ArgExpression(st.alphaArg2, s) + ";\n";
            t += "    result.a = clamp(4.0 * dot(a1.rgb - 0.5, a2.rgb - 0.5), 0.0, 1.0);\n";
        } else {
            t += "    a1 = " + ArgExpression(st.alphaArg1, s) + ";\n";
            t += "    a2 = " + ArgExpression(st.alphaArg2, s) + ";\n";
            t += "    result.a = (" + OpExpression(st.alphaOp, s, true) + ").a;\n";
        }
        t += "    current = clamp(result, 0.0, 1.0);\n";
    }
    if (key.specular) {
        t += "    current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);\n";
    } else if (key.specularClamp) {
        t += "    current.rgb = clamp(current.rgb, 0.0, 1.0);\n";
    }
    if (key.fog) {
        t += R"(    float depth = ffFogParams.z != 0.0 ? gl_FragCoord.z : 1.0 / gl_FragCoord.w;
    float range = ffFogParams.y - ffFogParams.x;
    float f = range != 0.0 ? clamp((ffFogParams.y - depth) / range, 0.0, 1.0)
                           : (depth < ffFogParams.y ? 1.0 : 0.0);
    current.rgb = mix(ffFogColour.rgb, current.rgb, f);
)";
    }
    // Without the alpha test the program has no discard at all, which the rasteriser draws faster.
    t += key.alphaTest ? "    gpu_Colour = gpu_AlphaTest(current);\n}\n" : "    gpu_Colour = current;\n}\n";
    return t;
}

template <typename Key>
using ProgramMap = std::unordered_map<Key, GLuint, KeyHash<Key>>;

template <typename Key>
GLuint Lookup(ProgramMap<Key>& cache, const Key& key, ShaderStage stage, std::string (*generate)(const Key&)) {
    auto it = cache.find(key);
    if (it != cache.end()) {
        return it->second;
    }
    std::string log;
    const GLuint program = CompileSeparable(stage, generate(key), &log);
    if (program == 0) {
        std::fprintf(stderr, "fixed-function %s program failed:\n%s\n",
                     stage == ShaderStage::Vertex ? "vertex" : "pixel", log.c_str());
    }
    cache.emplace(key, program);  // a failure is not retried every draw
    return program;
}

}  // namespace

struct FixedFunction::Cache {
    ProgramMap<VertexKey> vertexPrograms;
    ProgramMap<PixelKey> pixelPrograms;
    // The keys of the last draw and their programs.
    bool haveLastVertex = false, haveLastPixel = false;
    VertexKey lastVertexKey;
    PixelKey lastPixelKey;
    GLuint lastVertexProgram = 0, lastPixelProgram = 0;
    // Each block as last computed and as last written into its buffer.
    bool vertexValid = false, pixelValid = false;
    VertexBlock vertex, vertexUploaded;
    PixelBlock pixel, pixelUploaded;
};

FixedFunction::FixedFunction() : cache_(std::make_unique<Cache>()) {}

FixedFunction::~FixedFunction() {
    for (auto& entry : cache_->vertexPrograms) {
        if (entry.second != 0) glDeleteProgram(entry.second);
    }
    for (auto& entry : cache_->pixelPrograms) {
        if (entry.second != 0) glDeleteProgram(entry.second);
    }
}

std::size_t FixedFunction::VertexBlockSize() { return sizeof(VertexBlock); }

std::size_t FixedFunction::PixelBlockSize() { return sizeof(PixelBlock); }

std::string FixedFunction::PixelText(Device& device, const bool textureBound[kStages], bool fixedVertex) {
    return GeneratePixel(MakePixelKey(device, textureBound, fixedVertex));
}

GLuint FixedFunction::VertexProgram(Device& device, const VertexLayout& layout) {
    Cache& c = *cache_;
    const VertexKey key = MakeVertexKey(device, layout);
    if (!c.haveLastVertex || !(key == c.lastVertexKey)) {
        c.lastVertexProgram = Lookup<VertexKey>(c.vertexPrograms, key, ShaderStage::Vertex, GenerateVertex);
        c.lastVertexKey = key;
        c.haveLastVertex = true;
    }
    return c.lastVertexProgram;
}

GLuint FixedFunction::PixelProgram(Device& device, const bool textureBound[kStages], bool fixedVertex) {
    Cache& c = *cache_;
    const PixelKey key = MakePixelKey(device, textureBound, fixedVertex);
    if (!c.haveLastPixel || !(key == c.lastPixelKey)) {
        c.lastPixelProgram = Lookup<PixelKey>(c.pixelPrograms, key, ShaderStage::Pixel, GeneratePixel);
        c.lastPixelKey = key;
        c.haveLastPixel = true;
    }
    return c.lastPixelProgram;
}

std::size_t FixedFunction::UploadVertexBlock(Device& device, GLuint buffer, std::uint32_t changed) {
    Cache& c = *cache_;
    VertexBlock& b = c.vertex;
    if (!c.vertexValid) {
        changed = kDirtyAll;
    }
    const Mat4& view = device.GetTransform(Transform::View);
    if ((changed & kDirtyTransforms) != 0) {
        const Mat4 worldView = MatMultiply(device.GetTransform(Transform::World), view);
        Store(b.worldView, worldView);
        Store(b.worldViewProjection, MatMultiply(worldView, device.GetTransform(Transform::Projection)));
        // Normals go through the inverse transpose; a singular world-view leaves them untransformed.
        Mat4 inverse;
        Store(b.normalMatrix, MatInverse(worldView, &inverse) ? MatTranspose(inverse) : worldView);
    }
    if ((changed & kDirtyMaterial) != 0) {
        const Material& material = device.GetMaterial();
        Store(b.materialDiffuse, material.diffuse);
        Store(b.materialAmbient, material.ambient);
        Store(b.materialSpecular, material.specular);
        Store(b.materialEmissive, material.emissive);
        b.materialPower[0] = material.power;
    }
    // Lights are given in world space and kept in view space: they follow the view transform too.
    if ((changed & (kDirtyLights | kDirtyView)) != 0) {
        for (int i = 0; i < kLights; ++i) {
            LightBlock& l = b.lights[i];
            l = LightBlock{};
            if (!device.LightEnabled(i)) continue;
            const Light& light = device.GetLight(i);
            Store(l.diffuse, light.diffuse);
            Store(l.specular, light.specular);
            Store(l.ambient, light.ambient);
            const Vec3 position =
                Vec3TransformCoord({light.position[0], light.position[1], light.position[2]}, view);
            l.position[0] = position.x;
            l.position[1] = position.y;
            l.position[2] = position.z;
            l.position[3] = std::isnan(light.range) ? 0.f : light.range;
            // The light travels along its direction; lighting wants the way back to the light.
            const Vec3 d =
                Vec3TransformNormal({light.direction[0], light.direction[1], light.direction[2]}, view);
            const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            if (length > 0.f && std::isfinite(length)) {
                l.direction[0] = -d.x / length;
                l.direction[1] = -d.y / length;
                l.direction[2] = -d.z / length;
            }
            l.attenuation[0] = light.att0;
            l.attenuation[1] = light.att1;
            l.attenuation[2] = light.att2;
        }
    }
    // The ambient colour is a render state, reached through a reference: read every time.
    StoreArgb(b.globalAmbient, device.Rs().ambient);
    const std::size_t bytes = UploadChanged(buffer, b, c.vertexUploaded, c.vertexValid);
    c.vertexValid = true;
    return bytes;
}

std::size_t FixedFunction::UploadPixelBlock(Device& device, GLuint buffer) {
    Cache& c = *cache_;
    PixelBlock& b = c.pixel;
    const RenderState& rs = device.Rs();
    StoreArgb(b.fogColour, rs.fogColor);
    b.fogParams[0] = rs.fogStart;
    b.fogParams[1] = rs.fogEnd;
    // An orthographic projection (fourth column 0, 0, 0, 1) fogs by the device depth, any other by w.
    const Mat4& projection = device.GetTransform(Transform::Projection);
    const bool orthographic = projection.m[0][3] == 0.f && projection.m[1][3] == 0.f &&
                              projection.m[2][3] == 0.f && projection.m[3][3] == 1.f;
    b.fogParams[2] = orthographic ? 1.f : 0.f;
    StoreArgb(b.textureFactor, rs.textureFactor);
    for (int s = 0; s < kStages; ++s) {
        const StageState& st = device.Stage(s);
        b.bumpMatrix[s][0] = st.bumpMat[0][0];
        b.bumpMatrix[s][1] = st.bumpMat[0][1];
        b.bumpMatrix[s][2] = st.bumpMat[1][0];
        b.bumpMatrix[s][3] = st.bumpMat[1][1];
    }
    const std::size_t bytes = UploadChanged(buffer, b, c.pixelUploaded, c.pixelValid);
    c.pixelValid = true;
    return bytes;
}

}  // namespace gpu
