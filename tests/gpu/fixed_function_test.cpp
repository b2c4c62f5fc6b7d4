// The fixed-function emulation drawn headlessly and read back: lighting (directional and point lights,
// specular with a local viewer, material sources), table fog, the texture-stage cascade, bump mapping
// and the empty-stage rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gpu/fixed_function.h"
#include "platform/gpu/math.h"
#include "render/scratch_mesh.h"
#include "support/draw_helpers.h"

namespace {

using drawtest::Bgra;
using gpu::ColorF;
using gpu::Mat4;
using gpu::TexArg;
using gpu::TexOp;
using gpu::Vec3;

struct Rgb {
    float r, g, b;
};

Vec3 Sub(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Scale(Vec3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
Vec3 Norm(Vec3 a) { return Scale(a, 1.f / std::sqrt(Dot(a, a))); }
int Byte(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.f, 1.f) * 255.f)); }

// The square projection the project uses (z' = 1.00125 z - 0.0156, w = z).
Mat4 SquareProjection() {
    Mat4 m{};
    m.m[0][0] = 1.f;
    m.m[1][1] = 1.f;
    m.m[2][2] = 1.0012515783309937f;
    m.m[2][3] = 1.f;
    m.m[3][2] = -0.015634771436452866f;
    return m;
}

EngineVertex Vertex(Vec3 p, Vec3 n, std::uint32_t colour, float u = 0, float v = 0) {
    EngineVertex e{};
    e.x = p.x;
    e.y = p.y;
    e.z = p.z;
    e.nx = n.x;
    e.ny = n.y;
    e.nz = n.z;
    e.diffuse = colour;
    for (auto& pair : e.uv) {
        pair[0] = u;
        pair[1] = v;
    }
    return e;
}

class FixedFunctionGl : public drawtest::DrawTest {
protected:
    void SetUp() override {
        MakeDevice(64, 64);
        device_->SetLayout(gpu::VertexLayout::Engine());
        device_->Clear(true, true, 0xFF000000, 1.f);
    }

    // Two triangles covering the viewport at clip depth 0.5 with identity transforms; pair k of the
    // vertices runs 0..1 over the quad (plus the half-texel offset), pair 1 is the mirror image in u.
    void DrawScreenQuad(std::uint32_t colour) {
        const float du = 0.5f / width_, dv = 0.5f / height_;
        std::vector<EngineVertex> v = {Vertex({-1, 1, 0.5f}, {0, 0, -1}, colour, du, dv),
                                       Vertex({1, 1, 0.5f}, {0, 0, -1}, colour, 1 + du, dv),
                                       Vertex({1, -1, 0.5f}, {0, 0, -1}, colour, 1 + du, 1 + dv),
                                       Vertex({-1, -1, 0.5f}, {0, 0, -1}, colour, du, 1 + dv)};
        for (EngineVertex& e : v) e.uv[1][0] = 1.f - e.uv[0][0];
        device_->SetStream(Upload(v));
        device_->SetIndices(Upload(std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
        device_->DrawIndexed(gpu::Prim::TriangleList, 0, 2);
    }

    gpu::TextureId SolidTexture(gpu::Argb colour) {
        const gpu::TextureId t = device_->CreateTexture(4, 4, 1, gpu::Format::BGRA8, false);
        EXPECT_TRUE(device_->FillTexture(t, colour));
        return t;
    }

    // A picture (ARGB texels, rows top first) on stage 0, sampled bilinearly.
    void BindLinearPicture(int width, int height, const std::vector<std::uint32_t>& picture) {
        const gpu::TextureId t = device_->CreateTexture(width, height, 1, gpu::Format::BGRA8, false);
        ASSERT_TRUE(device_->WriteTexture(t, 0, picture.data(), static_cast<std::uint32_t>(width) * 4u));
        device_->SetTexture(0, t);
        device_->Sampler(0).mag = gpu::Filter::Linear;
        device_->Sampler(0).min = gpu::Filter::Linear;
    }
};

// ------------------------------------------------------------------------------------------------------
// Lighting

struct LightCase {
    const char* name;
    gpu::Light light;
    gpu::Material material;
    gpu::Argb globalAmbient;
    bool specular;
    bool colourVertex;  // diffuse and ambient from the vertex colour
    std::uint32_t vertexColour;
};

gpu::Light Directional(Vec3 direction) {
    gpu::Light l{};
    l.type = gpu::LightType::Directional;
    l.diffuse = {1.f, 0.9f, 0.8f, 1.f};
    l.ambient = {0.1f, 0.1f, 0.1f, 1.f};
    l.specular = {0.5f, 0.5f, 0.5f, 1.f};
    l.direction[0] = direction.x;
    l.direction[1] = direction.y;
    l.direction[2] = direction.z;
    l.range = 1000.f;
    l.att1 = l.att2 = 1.f;
    return l;
}

gpu::Light Point(Vec3 position, float range, float a0, float a1, float a2) {
    gpu::Light l{};
    l.type = gpu::LightType::Point;
    l.diffuse = {1.f, 1.f, 1.f, 1.f};
    l.ambient = {0.2f, 0.1f, 0.f, 1.f};
    l.specular = {0.8f, 0.8f, 0.8f, 1.f};
    l.position[0] = position.x;
    l.position[1] = position.y;
    l.position[2] = position.z;
    l.range = range;
    l.att0 = a0;
    l.att1 = a1;
    l.att2 = a2;
    return l;
}

gpu::Material Mat(ColorF diffuse, ColorF ambient, ColorF specular, ColorF emissive, float power) {
    return {diffuse, ambient, specular, emissive, power};
}

ColorF ArgbToColour(std::uint32_t c) {
    return {((c >> 16) & 255) / 255.f, ((c >> 8) & 255) / 255.f, (c & 255) / 255.f, (c >> 24) / 255.f};
}

// The fixed-function lighting of one point in view space, written from the pipeline's formulas.
ColorF Lit(const LightCase& c, Vec3 P, Vec3 N, float* distance) {
    const ColorF vertex = ArgbToColour(c.vertexColour);
    const ColorF Cd = c.colourVertex ? vertex : c.material.diffuse;
    const ColorF Ca = c.colourVertex ? vertex : c.material.ambient;
    const ColorF Cs = c.material.specular, Ce = c.material.emissive;
    const gpu::Light& light = c.light;
    Vec3 L;
    float att = 1.f;
    *distance = 0.f;
    if (light.type == gpu::LightType::Directional) {
        L = Norm({-light.direction[0], -light.direction[1], -light.direction[2]});
    } else {
        const Vec3 v = Sub({light.position[0], light.position[1], light.position[2]}, P);
        const float d = std::sqrt(Dot(v, v));
        *distance = d;
        L = Scale(v, 1.f / d);
        att = d > light.range ? 0.f : 1.f / (light.att0 + light.att1 * d + light.att2 * d * d);
    }
    const ColorF G = ArgbToColour(c.globalAmbient);
    const float nl = Dot(N, L);
    float diffuse = 0.f, spec = 0.f;
    if (nl > 0.f) {
        diffuse = nl * att;
        if (c.specular) {
            const Vec3 H = Norm({L.x - Norm(P).x, L.y - Norm(P).y, L.z - Norm(P).z});
            spec = std::pow(std::max(Dot(N, H), 0.f), c.material.power) * att;
        }
    }
    auto channel = [&](float cd, float ca, float cs, float ce, float g, float la, float ld, float ls) {
        const float d = std::clamp(ce + ca * (g + la * att) + cd * ld * diffuse, 0.f, 1.f);
        return std::clamp(d + std::clamp(cs * ls * spec, 0.f, 1.f), 0.f, 1.f);
    };
    return {channel(Cd.r, Ca.r, Cs.r, Ce.r, G.r, light.ambient.r, light.diffuse.r, light.specular.r),
            channel(Cd.g, Ca.g, Cs.g, Ce.g, G.g, light.ambient.g, light.diffuse.g, light.specular.g),
            channel(Cd.b, Ca.b, Cs.b, Ce.b, G.b, light.ambient.b, light.diffuse.b, light.specular.b),
            Cd.a};
}

// A finely tessellated sphere of radius r around c, normals outwards.
void Sphere(Vec3 c, float r, std::uint32_t colour, std::vector<EngineVertex>* vertices,
            std::vector<std::uint32_t>* indices) {
    const int rings = 64, segments = 128;
    for (int i = 0; i <= rings; ++i) {
        const float theta = 3.14159265f * i / rings;
        for (int j = 0; j <= segments; ++j) {
            const float phi = 2.f * 3.14159265f * j / segments;
            const Vec3 n{std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi)};
            vertices->push_back(Vertex({c.x + r * n.x, c.y + r * n.y, c.z + r * n.z}, n, colour));
        }
    }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < segments; ++j) {
            const std::uint32_t a = i * (segments + 1) + j, b = a + segments + 1;
            indices->insert(indices->end(), {a, a + 1, b, a + 1, b + 1, b});  // clockwise from outside
        }
}

TEST_F(FixedFunctionGl, LitSphereMatchesTheLightingFormulas) {
    const Vec3 centre{0.f, 0.f, 5.f};
    const float radius = 2.5f;
    const LightCase cases[] = {
        {"directional", Directional({1.f, -1.f, 1.f}),
         Mat({0.9f, 0.6f, 0.3f, 1.f}, {0.5f, 0.5f, 1.f, 1.f}, {0, 0, 0, 0}, {0.05f, 0.f, 0.f, 0.f}, 0.f),
         0x00404040, false, false, 0xFFFFFFFF},
        {"point with attenuation and specular", Point({-2.f, 2.f, 1.f}, 5.2f, 0.3f, 0.1f, 0.02f),
         Mat({0.8f, 0.8f, 0.8f, 1.f}, {1.f, 1.f, 1.f, 1.f}, {1.f, 1.f, 1.f, 1.f}, {0, 0, 0, 0}, 12.f),
         0x00202020, true, false, 0xFFFFFFFF},
        {"directional, colours from the vertex", Directional({0.f, 0.f, 1.f}),
         Mat({0, 0, 0, 1.f}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0.f), 0x00303030, false, true,
         0x80C08040},
    };
    device_->Stage(0).alphaOp = TexOp::SelectArg2;  // show the lit alpha (stage 0 has no texture)
    for (const LightCase& c : cases) {
        SCOPED_TRACE(c.name);
        device_->Clear(true, true, 0x00000000, 1.f);
        gpu::RenderState& rs = device_->Rs();
        rs.cull = gpu::Cull::CCW;
        rs.ambient = c.globalAmbient;
        rs.specularEnable = c.specular;
        rs.normalizeNormals = true;
        rs.colorVertex = c.colourVertex;
        rs.diffuseSource = c.colourVertex ? gpu::MatSource::Color1 : gpu::MatSource::Material;
        rs.ambientSource = c.colourVertex ? gpu::MatSource::Color1 : gpu::MatSource::Material;
        device_->SetTransform(gpu::Transform::Projection, SquareProjection());
        device_->SetMaterial(c.material);
        device_->SetLight(0, c.light);
        device_->EnableLight(0, true);
        std::vector<EngineVertex> vertices;
        std::vector<std::uint32_t> indices;
        Sphere(centre, radius, c.vertexColour, &vertices, &indices);
        device_->SetStream(Upload(vertices));
        device_->SetIndices(Upload(indices));
        device_->DrawIndexed(gpu::Prim::TriangleList, 0, static_cast<std::uint32_t>(indices.size() / 3));
        const auto bgra = Read();

        int checked = 0, wrong = 0;
        for (int y = 2; y < 64; y += 3) {
            for (int x = 2; x < 64; x += 3) {
                // The ray through the pixel (Direct3D's pixel centres are integer positions).
                const Vec3 d{2.f * x / 64 - 1.f, 1.f - 2.f * y / 64, 1.f};
                const float b = Dot(d, centre), a = Dot(d, d);
                const float disc = b * b - a * (Dot(centre, centre) - radius * radius);
                if (disc < 0.3f * a) continue;  // stay off the silhouette
                const float t = (b - std::sqrt(disc)) / a;
                const Vec3 P = Scale(d, t);
                const Vec3 N = Scale(Sub(P, centre), 1.f / radius);
                float distance = 0.f;
                const ColorF want = Lit(c, P, N, &distance);
                if (c.light.type == gpu::LightType::Point && std::fabs(distance - c.light.range) < 0.2f) {
                    continue;  // the range edge runs through triangles
                }
                const Bgra expected{Byte(want.b), Byte(want.g), Byte(want.r), Byte(want.a)};
                ++checked;
                if (!drawtest::Near(At(bgra, x, y), expected, 4) && ++wrong <= 5) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " " << At(bgra, x, y) << " expected "
                                  << expected;
                }
            }
        }
        EXPECT_GT(checked, 100);
        EXPECT_EQ(wrong, 0);
        // Outside the sphere the background stays.
        EXPECT_EQ(At(bgra, 0, 0), (Bgra{0, 0, 0, 0}));
    }
}

// An unlit, untextured draw shows the vertex colour exactly, alpha included; a layout without colour
// is white.
TEST_F(FixedFunctionGl, UnlitDrawShowsTheVertexColour) {
    device_->Rs().lighting = false;
    DrawScreenQuad(0x40C08020);
    EXPECT_EQ(At(Read(), 30, 30), (Bgra{0x20, 0x80, 0xC0, 0xFF}));  // empty stage 0: alpha reads 1
    device_->Stage(0).alphaOp = TexOp::SelectArg2;                  // alpha from the vertex
    DrawScreenQuad(0x40C08020);
    EXPECT_EQ(At(Read(), 30, 30), (Bgra{0x20, 0x80, 0xC0, 0x40}));

    struct PosOnly {
        float x, y, z;
    };
    gpu::VertexLayout layout{12, 0, -1, -1, {-1, -1, -1, -1, -1}};
    device_->SetLayout(layout);
    device_->SetStream(Upload(std::vector<PosOnly>{{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}}));
    device_->Rs().cull = gpu::Cull::None;
    device_->Clear(true, true, 0x00000000, 1.f);
    device_->Draw(gpu::Prim::TriangleList, 0, 1);
    EXPECT_EQ(At(Read(), 2, 2), (Bgra{255, 255, 255, 255}));
}

// ------------------------------------------------------------------------------------------------------
// Fog

TEST_F(FixedFunctionGl, TableFogBlendsTowardsTheFogColourWithDistance) {
    gpu::RenderState& rs = device_->Rs();
    rs.lighting = false;
    rs.fogEnable = true;
    rs.fogLinearTable = true;
    rs.fogColor = 0x00FF0000;
    rs.fogStart = 1.f;
    rs.fogEnd = 3.f;
    device_->SetTransform(gpu::Transform::Projection, SquareProjection());
    // Three quads at view depths 1.5, 2 and 2.5, each covering a third of the width.
    std::vector<EngineVertex> v;
    std::vector<std::uint32_t> idx;
    const float depths[3] = {1.5f, 2.f, 2.5f};
    for (int i = 0; i < 3; ++i) {
        const float z = depths[i];
        const float x0 = (-1.f + 2.f * i / 3.f) * z, x1 = (-1.f + 2.f * (i + 1) / 3.f) * z;
        const std::uint32_t base = static_cast<std::uint32_t>(v.size());
        for (Vec3 p : {Vec3{x0, z, z}, Vec3{x1, z, z}, Vec3{x1, -z, z}, Vec3{x0, -z, z}}) {
            v.push_back(Vertex(p, {0, 0, -1}, 0xFFFFFFFF));
        }
        idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    device_->SetStream(Upload(v));
    device_->SetIndices(Upload(idx));
    device_->DrawIndexed(gpu::Prim::TriangleList, 0, 6);
    auto bgra = Read();
    const float fogged[3] = {0.75f, 0.5f, 0.25f};  // f = (end - w) / (end - start)
    for (int i = 0; i < 3; ++i) {
        const Bgra want{Byte(fogged[i]), Byte(fogged[i]), 255, 255};
        EXPECT_TRUE(drawtest::Near(At(bgra, 10 + 21 * i, 32), want, 1))
            << "quad " << i << ": " << At(bgra, 10 + 21 * i, 32) << " expected " << want;
    }

    // Under an orthographic projection the device depth is the fog distance: z 0.5 with start 0, end 1.
    Mat4 ortho{};
    ortho.m[0][0] = ortho.m[1][1] = 0.25f;
    ortho.m[2][2] = 1.f / 1100.f;
    ortho.m[3][2] = 1000.f / 1100.f;
    ortho.m[3][3] = 1.f;
    device_->SetTransform(gpu::Transform::Projection, ortho);
    rs.fogStart = 0.f;
    rs.fogEnd = 1.f;
    device_->Clear(true, true, 0x00000000, 1.f);
    device_->SetStream(Upload(std::vector<EngineVertex>{Vertex({-4, 4, -450}, {0, 0, -1}, 0xFFFFFFFF),
                                                        Vertex({4, 4, -450}, {0, 0, -1}, 0xFFFFFFFF),
                                                        Vertex({4, -4, -450}, {0, 0, -1}, 0xFFFFFFFF),
                                                        Vertex({-4, -4, -450}, {0, 0, -1}, 0xFFFFFFFF)}));
    device_->SetIndices(Upload(std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    device_->DrawIndexed(gpu::Prim::TriangleList, 0, 2);
    EXPECT_TRUE(drawtest::Near(At(Read(), 32, 32), (Bgra{128, 128, 255, 255}), 1)) << At(Read(), 32, 32);

    // A pixel shader of the caller's gets no fixed-function fog.
    std::string log;
    const gpu::ShaderId ps = device_->CreateShader(gpu::ShaderStage::Pixel, R"(
layout(location = 8) in vec4 colour0;
layout(location = 0) out vec4 colour;
void main() { colour = gpu_AlphaTest(colour0); }
)", &log);
    ASSERT_NE(ps, gpu::kNoShader) << log;
    device_->SetPixelShader(ps);
    device_->Clear(true, true, 0x00000000, 1.f);
    device_->DrawIndexed(gpu::Prim::TriangleList, 0, 2);
    EXPECT_EQ(At(Read(), 32, 32), (Bgra{255, 255, 255, 255}));
}

// ------------------------------------------------------------------------------------------------------
// Texture stages

struct ColourF {
    float b, g, r, a;
};

ColourF Texel(gpu::Argb c) {
    return {(c & 255) / 255.f, ((c >> 8) & 255) / 255.f, ((c >> 16) & 255) / 255.f, (c >> 24) / 255.f};
}

// Stage 0 = texture A times the white diffuse, stage 1 = the operation of texture B (arg 1) and the
// current colour (arg 2), as colour and alpha operation.
TEST_F(FixedFunctionGl, StageCascadeCombinesAsTheOperationsSay) {
    const gpu::Argb colourA = 0x80FF4080, colourB = 0xFF808040;
    device_->Rs().lighting = false;
    device_->SetTexture(0, SolidTexture(colourA));
    device_->SetTexture(1, SolidTexture(colourB));
    gpu::StageState& s0 = device_->Stage(0);
    s0.colorArg2 = TexArg::Diffuse;
    const ColourF a = Texel(colourA), b = Texel(colourB);
    auto each = [](ColourF x, ColourF y, auto f) { return ColourF{f(x.b, y.b), f(x.g, y.g), f(x.r, y.r), f(x.a, y.a)}; };
    struct Case {
        TexOp op;
        ColourF expected;
    };
    const float dot = std::clamp(
        4.f * ((b.r - 0.5f) * (a.r - 0.5f) + (b.g - 0.5f) * (a.g - 0.5f) + (b.b - 0.5f) * (a.b - 0.5f)), 0.f, 1.f);
    const Case cases[] = {
        {TexOp::Modulate, each(b, a, [](float x, float y) { return x * y; })},
        {TexOp::Modulate2x, each(b, a, [](float x, float y) { return 2 * x * y; })},
        {TexOp::Modulate4x, each(b, a, [](float x, float y) { return 4 * x * y; })},
        {TexOp::Add, each(b, a, [](float x, float y) { return x + y; })},
        {TexOp::AddSigned, each(b, a, [](float x, float y) { return x + y - 0.5f; })},
        {TexOp::AddSigned2x, each(b, a, [](float x, float y) { return 2 * (x + y - 0.5f); })},
        {TexOp::Subtract, each(b, a, [](float x, float y) { return x - y; })},
        {TexOp::AddSmooth, each(b, a, [](float x, float y) { return x + y - x * y; })},
        {TexOp::ModulateAlphaAddColor, {b.b + b.a * a.b, b.g + b.a * a.g, b.r + b.a * a.r, b.a * a.a}},
        {TexOp::DotProduct3, {dot, dot, dot, dot}},
        {TexOp::SelectArg1, b},
        {TexOp::SelectArg2, a},
    };
    for (const Case& c : cases) {
        gpu::StageState& s1 = device_->Stage(1);
        s1.colorOp = s1.alphaOp = c.op;
        s1.colorArg1 = s1.alphaArg1 = TexArg::Texture;
        s1.colorArg2 = s1.alphaArg2 = TexArg::Current;
        DrawScreenQuad(0xFFFFFFFF);
        const Bgra want{Byte(c.expected.b), Byte(c.expected.g), Byte(c.expected.r), Byte(c.expected.a)};
        EXPECT_TRUE(drawtest::Near(At(Read(), 20, 20), want, 1))
            << "operation " << static_cast<int>(c.op) << ": " << At(Read(), 20, 20) << " expected " << want;
    }

    // The cascade stops at the first disabled stage: stage 2 is ignored while stage 1 is off.
    device_->Stage(1).colorOp = TexOp::Disable;
    gpu::StageState& s2 = device_->Stage(2);
    s2.colorOp = s2.alphaOp = TexOp::SelectArg1;
    device_->SetTexture(2, SolidTexture(0xFF00FF00));
    DrawScreenQuad(0xFFFFFFFF);
    EXPECT_TRUE(drawtest::Near(At(Read(), 20, 20), (Bgra{Byte(a.b), Byte(a.g), Byte(a.r), Byte(a.a)}), 1));

    // An alpha operation of "disable" under an enabled colour operation passes the alpha on.
    gpu::StageState& s1 = device_->Stage(1);
    s1.colorOp = TexOp::SelectArg1;
    s1.alphaOp = TexOp::Disable;
    s2.colorOp = TexOp::Disable;
    DrawScreenQuad(0xFFFFFFFF);
    EXPECT_TRUE(drawtest::Near(At(Read(), 20, 20), (Bgra{Byte(b.b), Byte(b.g), Byte(b.r), Byte(a.a)}), 1));
}

// A stage without a texture reads opaque white, so MODULATE(TEXTURE, DIFFUSE) with SELECTARG1 alpha
// gives the vertex colour, opaque.
TEST_F(FixedFunctionGl, EmptyStageReadsOpaqueWhite) {
    device_->Rs().lighting = false;
    gpu::StageState& s0 = device_->Stage(0);
    s0.colorOp = TexOp::Modulate;
    s0.colorArg1 = TexArg::Texture;
    s0.colorArg2 = TexArg::Diffuse;
    s0.alphaOp = TexOp::SelectArg1;
    s0.alphaArg1 = TexArg::Texture;
    DrawScreenQuad(0x00336699);
    EXPECT_EQ(At(Read(), 5, 5), (Bgra{0x99, 0x66, 0x33, 0xFF}));
}

// A textured screen quad with Direct3D's half-texel offset, read bilinearly, copies a picture exactly: the
// fixed-function pixel programs read their inputs where Direct3D does (a 1/128 pixel error would mix in
// a little of each neighbour).
TEST_F(FixedFunctionGl, LinearTexturedQuadCopiesAPictureExactly) {
    device_->Rs().lighting = false;
    const std::vector<std::uint32_t> picture = PatternArgb(width_, height_);
    ASSERT_NO_FATAL_FAILURE(BindLinearPicture(width_, height_, picture));
    gpu::StageState& s0 = device_->Stage(0);
    s0.colorOp = TexOp::SelectArg1;
    s0.colorArg1 = TexArg::Texture;
    s0.alphaOp = TexOp::SelectArg1;
    s0.alphaArg1 = TexArg::Texture;
    DrawScreenQuad(0xFFFFFFFF);
    const auto bgra = Read();
    int wrong = 0;
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) {
            const std::uint32_t p = picture[y * width_ + x];
            const Bgra want{static_cast<int>(p & 255), static_cast<int>((p >> 8) & 255),
                            static_cast<int>((p >> 16) & 255), static_cast<int>(p >> 24)};
            if (!(At(bgra, x, y) == want) && ++wrong <= 3)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << At(bgra, x, y) << ", want " << want;
        }
    EXPECT_EQ(wrong, 0);
}

// The pixel program leaves out what cannot change the picture: the specular colour when the generated
// vertex program makes it zero (lit without a light, or unlit), and the alpha test when it is off. Each
// draw of a textured, lit quad with half-transparent texels is compared with the plain one (specular and
// alpha test off), and the alpha test still discards where it is on.
TEST_F(FixedFunctionGl, PixelProgramLeavesOutOnlyWhatCannotChangeThePicture) {
    std::vector<std::uint32_t> picture(16 * 16);
    for (int i = 0; i < 256; ++i) {
        const auto a = static_cast<std::uint32_t>(i % 3 == 0 ? 0x40 : 0xE0);
        picture[i] = a << 24 | static_cast<std::uint32_t>(i * 37 & 255) << 16 |
                     static_cast<std::uint32_t>(i * 11 & 255) << 8 | static_cast<std::uint32_t>(255 - i);
    }
    ASSERT_NO_FATAL_FAILURE(BindLinearPicture(16, 16, picture));
    gpu::StageState& s0 = device_->Stage(0);
    s0.colorOp = TexOp::Modulate;
    s0.colorArg1 = TexArg::Texture;
    s0.colorArg2 = TexArg::Diffuse;
    s0.alphaOp = TexOp::SelectArg1;
    s0.alphaArg1 = TexArg::Texture;
    gpu::RenderState& rs = device_->Rs();
    rs.lighting = true;
    rs.colorVertex = false;
    rs.ambient = 0;
    device_->SetMaterial(Mat({0.f, 0.f, 0.f, 1.f}, {0.f, 0.f, 0.f, 1.f}, {1.f, 1.f, 1.f, 1.f},
                             {0.9f, 0.7f, 0.5f, 1.f}, 8.f));
    const bool bound[gpu::kStages] = {true};

    struct Case {
        const char* name;
        bool lighting, specular, alphaTest;
        gpu::Cmp alphaFunc;
        bool readsSpecular, testsAlpha;
    };
    const Case cases[] = {
        {"plain", true, false, false, gpu::Cmp::Always, false, false},
        {"specular on, no light", true, true, false, gpu::Cmp::Always, false, false},
        {"alpha test that passes all", true, true, true, gpu::Cmp::Always, false, true},
        {"alpha test at 128", true, false, true, gpu::Cmp::GreaterEqual, false, true},
    };
    std::vector<std::uint8_t> plain;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rs.lighting = c.lighting;
        rs.specularEnable = c.specular;
        rs.alphaTest = c.alphaTest;
        rs.alphaFunc = c.alphaFunc;
        rs.alphaRef = 128;
        const std::string text = gpu::FixedFunction::PixelText(*device_, bound);
        EXPECT_EQ(text.find("gpu_PixelInput(inColor1)") != std::string::npos, c.readsSpecular);
        EXPECT_EQ(text.find("gpu_AlphaTest(") != std::string::npos, c.testsAlpha);
        device_->Clear(true, true, 0xFF000000, 1.f);
        DrawScreenQuad(0xFFFFFFFF);
        const std::vector<std::uint8_t> drawn = Read();
        if (plain.empty()) {
            plain = drawn;
            continue;
        }
        int wrong = 0, kept = 0;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                Bgra want = At(plain, x, y);
                if (c.alphaFunc == gpu::Cmp::GreaterEqual && want.a < 128) {
                    want = Bgra{0, 0, 0, 0xFF};  // discarded: the clear colour stays
                    ++kept;
                }
                if (!(At(drawn, x, y) == want) && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << At(drawn, x, y) << ", want " << want;
            }
        EXPECT_EQ(wrong, 0);
        if (c.alphaFunc == gpu::Cmp::GreaterEqual) {
            EXPECT_GT(kept, 0);
        }
    }

    // Unlit, the generated vertex program writes no specular colour either. With a light it is read and
    // added; a caller's vertex program may write any.
    rs.lighting = false;
    EXPECT_EQ(gpu::FixedFunction::PixelText(*device_, bound).find("gpu_PixelInput(inColor1)"), std::string::npos);
    gpu::Light light = Directional({0.f, 0.f, 1.f});
    device_->SetLight(0, light);
    device_->EnableLight(0, true);
    rs.lighting = true;
    rs.specularEnable = true;
    EXPECT_NE(gpu::FixedFunction::PixelText(*device_, bound).find("gpu_PixelInput(inColor1)"), std::string::npos);
    device_->EnableLight(0, false);
    EXPECT_NE(gpu::FixedFunction::PixelText(*device_, bound, false).find("gpu_PixelInput(inColor1)"),
              std::string::npos);
}

// The coordinate index picks the pair; a stripe texture shows which one was read.
TEST_F(FixedFunctionGl, CoordinateIndexSelectsThePair) {
    device_->Rs().lighting = false;
    // 16 x 1 texture: left half black, right half white.
    std::vector<std::uint32_t> texels(16);
    for (int i = 0; i < 16; ++i) texels[i] = i < 8 ? 0xFF000000 : 0xFFFFFFFF;
    const gpu::TextureId t = device_->CreateTexture(16, 1, 1, gpu::Format::BGRA8, false);
    ASSERT_TRUE(device_->WriteTexture(t, 0, texels.data(), 64));
    device_->SetTexture(0, t);
    device_->Stage(0).texCoordIndex = 0;
    DrawScreenQuad(0xFFFFFFFF);
    auto bgra = Read();
    EXPECT_EQ(At(bgra, 5, 5).r, 0);
    EXPECT_EQ(At(bgra, 60, 5).r, 255);
    device_->Stage(0).texCoordIndex = 1;  // pair 1 is mirrored in u
    DrawScreenQuad(0xFFFFFFFF);
    bgra = Read();
    EXPECT_EQ(At(bgra, 5, 5).r, 255);
    EXPECT_EQ(At(bgra, 60, 5).r, 0);
}

// Stage 1's bump map (red 64/255, green 0) moves stage 2's coordinates by a quarter in u: a texture
// of stripes four texels wide (period eight) then shows the inverted stripes.
TEST_F(FixedFunctionGl, BumpMapPerturbsTheNextStage) {
    device_->Rs().lighting = false;
    std::vector<std::uint32_t> stripes(16 * 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) stripes[y * 16 + x] = (x / 4) % 2 == 0 ? 0xFF000000 : 0xFFFFFFFF;
    const gpu::TextureId stripeTexture = device_->CreateTexture(16, 16, 1, gpu::Format::BGRA8, false);
    ASSERT_TRUE(device_->WriteTexture(stripeTexture, 0, stripes.data(), 64));

    gpu::StageState& s0 = device_->Stage(0);
    s0.colorOp = TexOp::Modulate;
    s0.colorArg1 = TexArg::Texture;
    s0.colorArg2 = TexArg::Diffuse;
    gpu::StageState& s1 = device_->Stage(1);
    s1.colorOp = TexOp::BumpEnvMap;
    s1.colorArg1 = TexArg::Texture;
    s1.colorArg2 = TexArg::Current;
    s1.bumpMat[0][0] = s1.bumpMat[1][1] = 1.f;
    gpu::StageState& s2 = device_->Stage(2);
    s2.colorOp = s2.alphaOp = TexOp::SelectArg1;
    device_->SetTexture(2, stripeTexture);

    device_->SetTexture(1, SolidTexture(0xFF000000));  // no displacement
    DrawScreenQuad(0xFFFFFFFF);
    const auto plain = Read();
    device_->SetTexture(1, SolidTexture(0xFF400000));  // du = 64/255
    DrawScreenQuad(0xFFFFFFFF);
    const auto bumped = Read();
    int inverted = 0;
    for (int x = 0; x < 64; ++x) {
        const int expectedPlain = ((x / 4) / 4) % 2 == 0 ? 0 : 255;
        EXPECT_EQ(At(plain, x, 10).r, expectedPlain) << "x " << x;
        inverted += At(bumped, x, 10).r == 255 - expectedPlain ? 1 : 0;
    }
    EXPECT_EQ(inverted, 64);
}

}  // namespace

namespace {

// Generated coordinates: the camera-space reflection of a quad facing the viewer points back at it, its
// x growing to the right; the sphere map puts that straight-back reflection at the map's centre.
TEST_F(FixedFunctionGl, ReflectionAndSphereMapCoordinates) {
    device_->Rs().lighting = false;
    device_->SetTransform(gpu::Transform::Projection, SquareProjection());
    // 4 x 1: texels 0x00, 0x40, 0xC0, 0xFF; wrapped, point-sampled.
    const std::uint32_t texels[4] = {0xFF000000, 0xFF404040, 0xFFC0C0C0, 0xFFFFFFFF};
    const gpu::TextureId t = device_->CreateTexture(4, 1, 1, gpu::Format::BGRA8, false);
    ASSERT_TRUE(device_->WriteTexture(t, 0, texels, 16));
    device_->SetTexture(0, t);
    device_->SetStream(Upload(std::vector<EngineVertex>{Vertex({-2, 2, 2}, {0, 0, -1}, 0xFFFFFFFF),
                                                        Vertex({2, 2, 2}, {0, 0, -1}, 0xFFFFFFFF),
                                                        Vertex({2, -2, 2}, {0, 0, -1}, 0xFFFFFFFF),
                                                        Vertex({-2, -2, 2}, {0, 0, -1}, 0xFFFFFFFF)}));
    device_->SetIndices(Upload(std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));

    device_->Stage(0).texCoordIndex = 0x30000;  // reflection: u = R.x, small around 0
    device_->DrawIndexed(gpu::Prim::TriangleList, 0, 2);
    auto bgra = Read();
    EXPECT_EQ(At(bgra, 30, 32).r, 0xFF);  // u slightly below 0 wraps to texel 3
    EXPECT_EQ(At(bgra, 34, 32).r, 0x00);  // u slightly above 0: texel 0
    EXPECT_EQ(At(bgra, 16, 32).r, 0xC0);  // u = -0.45 wraps to texel 2

    device_->Stage(0).texCoordIndex = 0x40000;  // sphere map: u = R.x / m + 0.5
    device_->Clear(true, true, 0, 1.f);
    device_->DrawIndexed(gpu::Prim::TriangleList, 0, 2);
    bgra = Read();
    EXPECT_EQ(At(bgra, 30, 32).r, 0x40);  // u just below 0.5: texel 1
    EXPECT_EQ(At(bgra, 34, 32).r, 0xC0);  // u just above 0.5: texel 2
}

}  // namespace
