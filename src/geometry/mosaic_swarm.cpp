// Two generators without a surface grid: the triangle mosaic, a flat world map of 289 triangles cut
// twice into 1,156 pieces that shrink or grow about their own centres, and the sine swarm, up to
// 262,144 textured quads whose centres and sizes follow sums of sines of their number and of time.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "geometry/grid.h"
#include "geometry/grid_generator.h"
#include "platform/crt_random.h"
#include "render/presets.h"
#include "render/scratch_draw.h"
#include "render/scratch_mesh.h"
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/demo_clock.h"
#include "runtime/display.h"
#include "runtime/interpreter.h"

namespace {

// The world map: corners (x0, y0, x1, y1, x2, y2) in picture coordinates, y growing downward.
constexpr std::uint16_t kTriangleShapeTable[289][6] = {
#include "geometry/world_map_triangles.inc"
};

constexpr int kMapTriangles = 289;
constexpr int kMosaicTriangles = 4 * kMapTriangles;  // 1,156 after two cuts
constexpr int kMosaicVertices = 3 * kMosaicTriangles;
constexpr std::int32_t kSwarmMaxQuads = 262144;

struct Point2 {
    float x, y;
};
struct Triangle2 {
    Point2 p[3];
};

Triangle2 g_mosaicHalf[2 * kMapTriangles];
Triangle2 g_mosaicFull[kMosaicTriangles];

float Distance(Point2 a, Point2 b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// Cuts a triangle in two on its strictly longest edge (ties keep the edge P0P1), appending the halves.
void CutTriangle(const Triangle2& t, Triangle2* out) {
    const float d01 = Distance(t.p[0], t.p[1]), d02 = Distance(t.p[0], t.p[2]), d12 = Distance(t.p[1], t.p[2]);
    Point2 a = t.p[0], b = t.p[1], c = t.p[2];
    if (d02 > d01 && d02 > d12) {
        b = t.p[2];
        c = t.p[1];
    } else if (d12 > d01 && d12 > d02) {
        a = t.p[1];
        b = t.p[2];
        c = t.p[0];
    }
    const Point2 m{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
    out[0] = {{a, m, c}};
    out[1] = {{m, b, c}};
}

}  // namespace

// p6 texture slot, p7 material, p8 blend preset, p9 scale of each triangle about its centre
// (thousandths added to 1); p1..p5 unused
void OpTriangleMosaic() {
    const bool flat = UnitViewIfCentredSquare();
    const std::int32_t texture = ReadParam(g_pc, 6);
    const std::int32_t material = ReadParam(g_pc, 7);
    SetBlendMode(ReadParam(g_pc, 8));
    SetGeneratorStates();

    for (int t = 0; t < kMapTriangles; ++t) {
        const std::uint16_t* row = kTriangleShapeTable[t];
        Triangle2 source;
        for (int k = 0; k < 3; ++k) source.p[k] = {static_cast<float>(row[2 * k]), static_cast<float>(row[2 * k + 1])};
        CutTriangle(source, &g_mosaicHalf[2 * t]);
    }
    for (int t = 0; t < 2 * kMapTriangles; ++t) CutTriangle(g_mosaicHalf[t], &g_mosaicFull[2 * t]);

    const float s = 1.f + ScaledParam(9, 1000.0);
    for (int t = 0; t < kMosaicTriangles; ++t) {
        EngineVertex* v = &g_scratchVertices[3 * t];
        for (int k = 0; k < 3; ++k) {
            v[k] = EngineVertex{};
            v[k].x = 0.01f * g_mosaicFull[t].p[k].x - 1.5f;
            v[k].y = 1.f - 0.01f * g_mosaicFull[t].p[k].y;
            v[k].nz = 1.f;
            v[k].diffuse = 0xFFFFFFFFu;
        }
        const float cx = (v[0].x + v[1].x + v[2].x) / 3.f;
        const float cy = (v[0].y + v[1].y + v[2].y) / 3.f;
        const float cz = (v[0].z + v[1].z + v[2].z) / 3.f;
        for (int k = 0; k < 3; ++k) {
            v[k].x = cx + s * (v[k].x - cx);
            v[k].y = cy + s * (v[k].y - cy);
            v[k].z = cz + s * (v[k].z - cz);
            v[k].uv[1][0] = static_cast<float>(t);
            v[k].uv[2][0] = cx;
            v[k].uv[2][1] = cy;
        }
    }
    // The vertices are in triangle order: the index list says so, for a build that appends them.
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(kMosaicVertices); ++i) g_scratchIndices[i] = i;
    SetScratchCounts({.vertices = kMosaicVertices, .triangles = kMosaicTriangles, .indices = kMosaicVertices});
    g_gridColumns = kMapTriangles;
    g_gridRows = 2;
    BindTextureAndMaterial(texture, material);
    RunModifierChain();
    DrawScratchFromSlot0Unindexed();
    FinishGenerator(flat);
}

// p1 quad count (tens), p2 texture slot, p3 material, p4..p6 centre (whole units), p7..p9 x, y, z
// amplitudes (thousandths), p10 blend preset, p11 width and p12 height amplitudes (thousandths)
void OpSineSwarm() {
    g_device->SetTransform(gpu::Transform::View, UnitViewMatrix);
    std::int32_t n = 10 * std::int32_t{ReadParam(g_pc, 1)};
    if (n < 1) return;
    if (n > kSwarmMaxQuads) n = kSwarmMaxQuads;
    const float ax = ScaledParam(7, 1000.0), ay = ScaledParam(8, 1000.0), az = ScaledParam(9, 1000.0);
    SetBlendMode(ReadParam(g_pc, 10));
    const float aw = ScaledParam(11, 1000.0), ah = ScaledParam(12, 1000.0);
    // The swarm draws no random numbers; later commands that draw without seeding start from here.
    platform::CrtSrand(0);
    const float px = static_cast<float>(ReadParam(g_pc, 4));
    const float py = static_cast<float>(ReadParam(g_pc, 5));
    const float pz = static_cast<float>(ReadParam(g_pc, 6));
    const float time = static_cast<float>(g_frameTime / 122.0);
    for (std::int32_t q = 0; q < n; ++q) {
        const float f = static_cast<float>(q);
        const float w = std::sin(1.223f * f) * aw;
        const float h = std::sin(1.123f * f) * ah;
        const float x = px + std::sin(0.0012f * f + time) * std::sin(0.001f * f) * ax;
        const float y = py + std::sin(0.00111f * f) * ay * std::sin(0.0013f * f + time);
        const float z = pz + std::sin(0.00105f * f + time) * std::sin(0.00123f * f) * az;
        std::fill_n(&g_scratchVertices[4 * std::int64_t{q}], 4, EngineVertex{});
        WriteScratchQuad(q, {.x0 = x - 0.5f * w, .y0 = y - 0.5f * h, .x1 = x + 0.5f * w, .y1 = y + 0.5f * h,
                             .u0 = 0.f, .v0 = 0.f, .u1 = 1.f, .v1 = 1.f, .z = z, .colour = 0x00FFFFFFu});
    }
    UseMaterialColours();
    BindTextureAndMaterial(ReadParam(g_pc, 2), ReadParam(g_pc, 3));
    SetScratchCounts(QuadListCounts(n));
    RunModifierChain();
    // The frames cover the square grid that fits in the quad list.
    g_gridColumns = g_gridRows = ToInt32Trunc(std::sqrt(static_cast<double>(n)));
    ComputeFramesSphere();
    DrawScratchFromSlot0();
    ApplyViewTransform(kCurrentMatrix);
}
