// The tree generator: a branching stack of bent, tapering tubes grown depth-first from a root, the same
// in every frame because the shared random generator restarts from seed 0 on every run.
#include <cmath>
#include <cstdint>

#include "geometry/grid.h"
#include "geometry/grid_generator.h"
#include "geometry/reshaping.h"
#include "platform/crt_random.h"
#include "render/presets.h"
#include "render/scratch_draw.h"
#include "render/scratch_mesh.h"
#include "runtime/command.h"
#include "runtime/interpreter.h"
#include "runtime/numeric.h"

namespace {

// Deepest tree grown: deeper levels could never fit the scratch mesh, and the recursion stays shallow.
constexpr std::int32_t kTreeLevelLimit = 256;

std::int32_t g_treeLevels = 0;  // levels P after the limit
bool g_treeFull = false;        // set when a branch found no room: the tree stops whole

struct Point3 {
    float x, y, z;
};

// Room for one more branch: its rings, the empty ring after the stack that the row count makes the
// chain visit, and its indices.
bool BranchFits(std::int32_t columns, std::int32_t rows) {
    const std::int64_t ring = std::int64_t{columns} + 1;
    const std::int64_t vertices = std::int64_t{g_treeVertexCount} + (std::int64_t{rows} + 1) * ring + ring;
    const std::int64_t indices = std::int64_t{g_treeIndexCount} + 6 * std::int64_t{rows} * columns;
    return vertices <= kScratchVertices && indices <= kScratchIndices;
}

void BuildBranch(Point3 base, std::int32_t depth, float inherited) {
    const std::int32_t k13 = ReadParam(g_pc, 13);
    const float sway = ScaledParam(14, 1000.0);
    const float lengthOffset = ScaledParam(19, 1000.0);
    const std::int32_t levels = g_treeLevels;
    if (depth < 1 || g_treeFull) return;
    const float fLevels = static_cast<float>(levels);
    g_treeLevel = static_cast<float>(depth) / fLevels;
    const float gNode = static_cast<float>(g_treeLevel);
    const std::int32_t next = depth - 1;
    const float h = static_cast<float>(next) / fLevels;
    const float bend16 = ScaledParam(16, 1000.0);
    const float spread = ScaledParam(17, 1000.0);
    const float kfac = 1.f + static_cast<float>(ReadParam(g_pc, 18)) * (1.f - h);
    const std::int32_t p15 = ReadParam(g_pc, 15);
    const std::int32_t p20 = ReadParam(g_pc, 20);
    const std::int32_t columns = g_gridColumns, rows = g_gridRows;

    std::int32_t n = 1;
    if (levels - next > 1) {
        const std::int32_t steps = (platform::CrtRand() / 10000) * k13 + 1;
        n = ToInt32Trunc(static_cast<float>(steps) + 5.f * (1.f - gNode));
        if (n < 1) n = 1;
    }
    const float fc = static_cast<float>(columns), fr = static_cast<float>(rows);
    for (std::int32_t b = 0; b < n; ++b) {
        if (!BranchFits(columns, rows)) {
            g_treeFull = true;
            return;
        }
        float a = static_cast<float>(platform::CrtRand()) / 10000.f *
                  (static_cast<float>(b) - static_cast<float>(n) / 2.f) * (kPiRoughF / 180.f) * spread;
        if (b == 0) a = a * kfac / 100.f;
        a += inherited;
        float lf = 1.f + static_cast<float>(platform::CrtRand()) * static_cast<float>(p15) / 100000.f;
        if (b == 0) lf = 1.f;

        const std::int32_t first = g_treeVertexCount;
        float beta = 0.f;
        for (std::int32_t j = 0; j <= rows; ++j) {
            const float g = static_cast<float>(g_treeLevel);
            float rx = ScaledParam(4, 1000.0) * g_aspectFactorX;
            float rz = ScaledParam(6, 1000.0);
            float length = ScaledParam(5, 1000.0) * g_aspectFactorY * (lengthOffset + g) * lf;
            if (next == 0) length = length * (1.f - static_cast<float>(p20) * 0.001f);
            const float fj = static_cast<float>(j);
            const float t = 1.f - fj / (fr + 1.f);
            rx = LerpF(g * rx, h * rx, t);
            rz = LerpF(g * rz, h * rz, t);
            if (next == 0 && j == rows - 1) rx = rx * (1.f + static_cast<float>(p20) * 0.01f);
            const float y0 = fj * length / fr;
            const float q = fj / (fr + 1.f);
            const float bend = SignF(a) * std::sqrt(q) * bend16;
            const float sw = std::sin(2.f * kPiRoughF * q + g);
            const float wobble = 8.f * sway * sw;
            float gamma = 0.f;
            if (b >= 1) {
                beta = bend;
                gamma = std::sqrt(q) + 4.f * a + wobble + beta * kfac / 100.f;
            } else {
                beta = bend * kfac / 100.f + sway * sw;
            }
            const float ca = std::cos(a), sa = std::sin(a);
            const float cb = std::cos(beta), sb = std::sin(beta);
            const float cg = std::cos(gamma), sg = std::sin(gamma);
            const std::int32_t ringFirst = g_treeVertexCount;
            g_treeVertexCount += columns + 1;
            for (std::int32_t i = 0; i <= columns; ++i) {
                const float theta = 360.f * static_cast<float>(i) / fc * kPiF / 180.f;
                const float x0 = 0.5f * rx * std::sin(theta), z0 = 0.5f * rz * std::cos(theta);
                const float x1 = x0 * ca + y0 * sa, y1 = y0 * ca - x0 * sa;
                const float x2 = x1 * cb + y1 * sb, y = y1 * cb - x1 * sb;
                const float x = x2 * cg + z0 * sg, z = z0 * cg - x2 * sg;
                EngineVertex& v = g_scratchVertices[ringFirst + i];
                v.x = base.x + x;
                v.y = base.y + y;
                v.z = base.z + z;
                v.diffuse = 0xFFFFFFFFu;
                v.uv[0][0] = static_cast<float>(i) / fc;
                v.uv[0][1] = fj / fr;
            }
        }
        WriteGridIndices(g_scratchIndices + g_treeIndexCount, static_cast<std::uint32_t>(first),
                         static_cast<std::uint32_t>(columns), static_cast<std::uint32_t>(rows));
        g_treeIndexCount += 6 * rows * columns;

        const std::int32_t lastRing = first + rows * (columns + 1);
        const EngineVertex& p = g_scratchVertices[lastRing + columns];
        const EngineVertex& q = g_scratchVertices[lastRing + columns - columns / 2];
        BuildBranch({(p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f, (p.z + q.z) * 0.5f}, next, a + beta);
        if (g_treeFull) return;
    }
}

}  // namespace

// p1..p3 root position (thousandths), p4 ring x diameter, p5 branch length, p6 ring z diameter
// (thousandths), p7 texture slot, p8 material, p9 columns, p10 rows, p11 blend preset, p12 levels,
// p13 branching, p14 sway (thousandths), p15 length randomness (hundred-thousandths per unit), p16 bend,
// p17 spread (thousandths), p18 spread growth, p19 length offset (thousandths), p20 last-level shaping
void OpTree() {
    std::int32_t levels = ReadParam(g_pc, 12);
    if (levels > kTreeLevelLimit) levels = kTreeLevelLimit;
    g_treeLevels = levels;
    g_treeFull = false;
    platform::CrtSrand(0);
    g_treeVertexCount = 0;
    g_treeIndexCount = 0;
    const GridGeneratorStart start = BeginGridGenerator();
    UseMaterialColours();  // the culling stays as it was
    if (!GridHasQuads()) return;
    const std::int32_t columns = g_gridColumns;

    BuildBranch({start.x, start.y, start.z}, levels, 0.f);
    SetScratchCounts({.vertices = g_treeVertexCount, .triangles = g_treeIndexCount / 3, .indices = g_treeIndexCount});
    BindTextureAndMaterial(start.texture, start.material);
    // The stack is counted as its number of rings, one more than its last ring index: the ring after
    // it is part of the grid the chain and the frames see, and starts empty.
    g_gridRows = g_treeVertexCount / (columns + 1);
    for (std::int32_t i = 0; i <= columns; ++i) g_scratchVertices[g_treeVertexCount + i] = EngineVertex{};
    RunModifierChain();
    ComputeFramesCylinder();
    DrawScratchFromSlot0();
    FinishGenerator(start.flat);
}
