// Plain value types of the graphics layer. Numeric enum values follow the Direct3D 9 values, so operator
// code can pass a raw command parameter straight through.
#pragma once

#include <cstdint>

namespace gpu {

using Argb = std::uint32_t;  // 0xAARRGGBB

struct Vec4 {
    float x, y, z, w;
};
struct ColorF {
    float r, g, b, a;
};
// Row-major 4x4 matrix used with row vectors (p' = p * M), translation in m[3][0..2].
struct Mat4 {
    float m[4][4];
};
struct Rect {
    int left, top, right, bottom;
    bool operator==(const Rect&) const = default;
};
struct Viewport {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    float minZ = 0.f, maxZ = 1.f;
};

enum class Format : std::uint8_t { BGRA8, RGBA16F, RGBA32F, RGBA16, Depth24S8 };
enum class Filter : std::uint32_t { None = 0, Point = 1, Linear = 2, Anisotropic = 3 };
enum class Address : std::uint32_t { Wrap = 1, Mirror = 2, Clamp = 3, Border = 4 };
enum class Cull : std::uint32_t { None = 1, CW = 2, CCW = 3 };
enum class FillMode : std::uint32_t { Point = 1, Wireframe = 2, Solid = 3 };
enum class ShadeMode : std::uint32_t { Flat = 1, Gouraud = 2 };
enum class BlendFactor : std::uint32_t {
    Zero = 1, One = 2, SrcColor = 3, InvSrcColor = 4, SrcAlpha = 5, InvSrcAlpha = 6,
    DestAlpha = 7, InvDestAlpha = 8, DestColor = 9, InvDestColor = 10
};
enum class BlendOp : std::uint32_t { Add = 1, Subtract = 2, RevSubtract = 3, Min = 4, Max = 5 };
enum class Cmp : std::uint32_t { Never = 1, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class MatSource : std::uint32_t { Material = 0, Color1 = 1, Color2 = 2 };
enum class TexOp : std::uint32_t {
    Disable = 1, SelectArg1, SelectArg2, Modulate, Modulate2x, Modulate4x, Add, AddSigned, AddSigned2x,
    Subtract, AddSmooth, BlendDiffuseAlpha, BlendTextureAlpha, BlendFactorAlpha, BlendTextureAlphaPM,
    BlendCurrentAlpha, PreModulate, ModulateAlphaAddColor, ModulateColorAddAlpha, ModulateInvAlphaAddColor,
    ModulateInvColorAddAlpha, BumpEnvMap, BumpEnvMapLuminance, DotProduct3, MultiplyAdd, Lerp
};
enum class TexArg : std::uint32_t { Diffuse = 0, Current = 1, Texture = 2, TFactor = 3, Specular = 4, Temp = 5 };
// How a stage comes by its texture coordinates: the high half of its texture-coordinate index, whose low
// half is the coordinate set read when nothing is generated (PassThrough).
enum class TexGen : std::uint32_t { PassThrough = 0, CameraNormal = 1, CameraPosition = 2, Reflection = 3, SphereMap = 4 };
constexpr std::uint32_t TexCoordIndex(TexGen gen, std::uint32_t set = 0) {
    return (static_cast<std::uint32_t>(gen) << 16) | (set & 0xFFFFu);
}
constexpr TexGen TexGenOf(std::uint32_t texCoordIndex) { return static_cast<TexGen>(texCoordIndex >> 16); }
constexpr std::uint32_t TexCoordSetOf(std::uint32_t texCoordIndex) { return texCoordIndex & 0xFFFFu; }
enum class Transform { World, View, Projection };
enum class Prim : std::uint32_t { PointList = 1, LineList = 2, LineStrip = 3, TriangleList = 4, TriangleStrip = 5, TriangleFan = 6 };

struct Material {  // D3DMATERIAL9 field order
    ColorF diffuse, ambient, specular, emissive;
    float power;
};
enum class LightType : std::uint32_t { Point = 1, Spot = 2, Directional = 3 };
struct Light {  // D3DLIGHT9 field order
    LightType type;
    ColorF diffuse, specular, ambient;
    float position[3], direction[3];
    float range, falloff, att0, att1, att2, theta, phi;
};

// Handles of the device's textures, buffers and shaders: one type per kind, so that one kind cannot be
// passed for another. The value is the device's own (see gl_device.h); 0 names nothing.
enum class TextureId : std::uint32_t {};
constexpr TextureId kNoTexture{};
enum class BufferId : std::uint32_t {};
constexpr BufferId kNoBuffer{};
enum class ShaderId : std::uint32_t {};
constexpr ShaderId kNoShader{};

}  // namespace gpu
