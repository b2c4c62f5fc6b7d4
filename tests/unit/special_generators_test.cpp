// The tree, the world-map mosaic, the sine swarm, the displaced grid and unwelding on the CPU: counts,
// layouts, random draws and what they draw, seen through the scratch mesh and the draw recorder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/crt_random.h"
#include "platform/gpu/math.h"
#include "render/texture_slots.h"
#include "render/transforms.h"
#include "runtime/demo_clock.h"
#include "runtime/display.h"
#include "runtime/engine_buffers.h"
#include "runtime/opcodes.h"
#include "support/geometry_fixture.h"

namespace {

constexpr float kTol = 1e-5f;

constexpr std::uint16_t kMap[289][6] = {
#include "geometry/world_map_triangles.inc"
};

// p1..p20 of a tree: root at the origin, rings 0.1 x 0.1, branches 0.5 long.
std::string TreeCommand(int columns, int rows, int levels, int branching) {
    return "Tree 0 0 0 100 500 100 -4 0 " + std::to_string(columns) + " " + std::to_string(rows) + " 0 " +
           std::to_string(levels) + " " + std::to_string(branching) + " 20 300 100 200 5 100 0";
}

TEST_F(GeometryTest, TreeCountsDrawsAndRepeats) {
    Run(TreeCommand(4, 3, 3, 0), OpTree);
    // Levels 3: a trunk, 2 branches (trunc(1 + 5/3)) and 4 under each (trunc(1 + 10/3)): 11 branches of
    // 4 rings of 5 vertices.
    EXPECT_EQ(g_scratchVertexCount, 220);
    EXPECT_EQ(g_scratchIndexCount, 792);
    EXPECT_EQ(g_scratchTriangleCount, 264);
    EXPECT_EQ(g_gridRows, 44);
    EXPECT_EQ(g_gridColumns, 4);
    // 25 draws: 2 for the trunk, 1 + 2 * 2 at level 2, 1 + 4 * 2 under each of its two branches.
    std::vector<int> sequence;
    platform::CrtSrand(0);
    for (int i = 0; i < 26; ++i) sequence.push_back(platform::CrtRand());
    EXPECT_EQ(sequence[25], 1323);
    Run(TreeCommand(4, 3, 3, 0), OpTree);
    EXPECT_EQ(platform::CrtRand(), 1323);
    std::vector<EngineVertex> first(g_scratchVertices, g_scratchVertices + 220);
    draws_.clear();
    Run(TreeCommand(4, 3, 3, 0), OpTree);
    EXPECT_EQ(std::memcmp(first.data(), g_scratchVertices, 220 * sizeof(EngineVertex)), 0);
    ASSERT_EQ(draws_.size(), 1u);
    EXPECT_TRUE(draws_[0].indexed);
    EXPECT_EQ(draws_[0].primCount, 264u);
    // The trunk: ring 0 around the root at the full diameter, white, pair 0 = (i/C, j/R).
    for (int i = 0; i <= 4; ++i) {
        const EngineVertex& v = g_scratchVertices[i];
        EXPECT_NEAR(std::hypot(v.x, v.z), 0.05f, 1e-4f) << i;
        EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(v.uv[0][0], static_cast<float>(i) / 4.f);
    }
    EXPECT_FLOAT_EQ(g_scratchVertices[5 * 3].uv[0][1], 1.f);
    // The ring after the stack that the row count covers is empty.
    for (int i = 220; i < 225; ++i) EXPECT_EQ(g_scratchVertices[i].x, 0.f);
}

TEST_F(GeometryTest, TreeLevelsAndRoom) {
    // One level: a single trunk; none: nothing built, counts 0 and no triangles drawn.
    Run(TreeCommand(4, 3, 1, 0), OpTree);
    EXPECT_EQ(g_scratchVertexCount, 20);
    Run(TreeCommand(4, 3, 0, 0), OpTree);
    EXPECT_EQ(g_scratchVertexCount, 0);
    EXPECT_EQ(g_scratchIndexCount, 0);
    // A tree far larger than the scratch mesh stops whole at the first branch without room, keeping
    // the complete branches and the empty ring after them inside the mesh.
    for (const std::string& command : {TreeCommand(4, 3, 40, 5), TreeCommand(1023, 1000, 3, 0),
                                       TreeCommand(2, 1, 32767, 0)}) {
        Run(command, OpTree);
        EXPECT_GT(g_scratchVertexCount, 0) << command;
        EXPECT_LE(std::int64_t{g_scratchVertexCount} + g_gridColumns + 1, kScratchVertices) << command;
        EXPECT_LE(g_scratchIndexCount, kScratchIndices) << command;
        EXPECT_EQ(g_scratchVertexCount % (g_gridColumns + 1), 0) << command;
        EXPECT_EQ(g_scratchIndexCount % (6 * g_gridColumns), 0) << command;
    }
    // Not even the trunk fits: nothing is built.
    Run(TreeCommand(1023, 1023, 3, 0), OpTree);
    EXPECT_EQ(g_scratchVertexCount, 0);
}

TEST_F(GeometryTest, WorldMapRowsAndMosaicLayout) {
    const std::uint16_t quoted[4][7] = {{0, 302, 182, 304, 176, 307, 180},
                                         {1, 295, 186, 300, 184, 299, 182},
                                         {100, 72, 85, 56, 99, 55, 88},
                                         {288, 131, 118, 141, 127, 129, 130}};
    for (const auto& q : quoted)
        for (int i = 0; i < 6; ++i) EXPECT_EQ(kMap[q[0]][i], q[i + 1]) << "row " << q[0];
    for (const auto& row : kMap) {
        for (int i = 0; i < 6; i += 2) {
            EXPECT_GE(row[i], 2);
            EXPECT_LE(row[i], 307);
            EXPECT_GE(row[i + 1], 48);
            EXPECT_LE(row[i + 1], 200);
        }
    }

    Run("TriangleMosaic 0 0 0 0 0 -4 3 0 0", OpTriangleMosaic);
    EXPECT_EQ(g_scratchVertexCount, 3468);
    EXPECT_EQ(g_scratchTriangleCount, 1156);
    EXPECT_EQ(g_scratchIndexCount, 3468);
    EXPECT_EQ(g_gridColumns, 289);
    EXPECT_EQ(g_gridRows, 2);
    for (std::uint32_t i = 0; i < 3468; ++i) ASSERT_EQ(g_scratchIndices[i], i);
    ASSERT_EQ(draws_.size(), 1u);
    EXPECT_FALSE(draws_[0].indexed);
    EXPECT_EQ(draws_[0].primCount, 1156u);

    // Row 0 is cut on P0P1 (its longest edge) at (303, 179); the first half (P0, M, P2) then on its
    // longest edge P0P2 at (304.5, 181): the first piece is (P0, (304.5, 181), M).
    const float piece[3][2] = {{302.f, 182.f}, {304.5f, 181.f}, {303.f, 179.f}};
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(g_scratchVertices[k].x, 0.01f * piece[k][0] - 1.5f) << k;
        EXPECT_FLOAT_EQ(g_scratchVertices[k].y, 1.f - 0.01f * piece[k][1]) << k;
        EXPECT_EQ(g_scratchVertices[k].z, 0.f);
        EXPECT_EQ(g_scratchVertices[k].nz, 1.f);
        EXPECT_EQ(g_scratchVertices[k].diffuse, 0xFFFFFFFFu);
    }
    // Pair 1 numbers the triangles; pair 2 holds the centre.
    EXPECT_EQ(g_scratchVertices[3 * 1155 + 2].uv[1][0], 1155.f);

    // At full size the pieces cover the map: the summed area is the table's.
    auto area = [](float ax, float ay, float bx, float by, float cx, float cy) {
        return 0.5 * std::fabs((static_cast<double>(bx) - ax) * (static_cast<double>(cy) - ay) -
                               (static_cast<double>(cx) - ax) * (static_cast<double>(by) - ay));
    };
    double tableArea = 0.0, mosaicArea = 0.0;
    for (const auto& row : kMap) tableArea += area(row[0], row[1], row[2], row[3], row[4], row[5]) * 1e-4;
    const EngineVertex* v = g_scratchVertices;
    for (int t = 0; t < 1156; ++t, v += 3) mosaicArea += area(v[0].x, v[0].y, v[1].x, v[1].y, v[2].x, v[2].y);
    EXPECT_NEAR(mosaicArea, tableArea, tableArea * 1e-4);
    std::vector<EngineVertex> full(g_scratchVertices, g_scratchVertices + 3468);

    // Half size halves every edge about the centre; -1000 collapses every piece onto its centre.
    Run("TriangleMosaic 0 0 0 0 0 -4 3 0 -500", OpTriangleMosaic);
    for (int t = 0; t < 1156; t += 37) {
        const EngineVertex* a = &full[3 * t];
        const EngineVertex* b = &g_scratchVertices[3 * t];
        EXPECT_NEAR(b[1].x - b[0].x, 0.5f * (a[1].x - a[0].x), kTol) << t;
        EXPECT_NEAR(b[2].y - b[1].y, 0.5f * (a[2].y - a[1].y), kTol) << t;
    }
    Run("TriangleMosaic 0 0 0 0 0 -4 3 0 -1000", OpTriangleMosaic);
    for (int k = 0; k < 3468; ++k) {
        ASSERT_EQ(g_scratchVertices[k].x, g_scratchVertices[k].uv[2][0]) << k;
        ASSERT_EQ(g_scratchVertices[k].y, g_scratchVertices[k].uv[2][1]) << k;
        ASSERT_EQ(g_scratchVertices[k].uv[2][0], full[static_cast<std::size_t>(k)].uv[2][0]) << k;
    }
}

TEST_F(GeometryTest, SineSwarmQuadsCapAndEarlyExit) {
    // No quads: only the unit view is set.
    g_device->SetTransform(gpu::Transform::View, gpu::MatTranslation(5.f, 0.f, 0.f));
    g_scratchVertexCount = 17;
    Run("SineSwarm 0 -4 3 1 2 3 500 500 500 0 100 100", OpSineSwarm);
    EXPECT_TRUE(draws_.empty());
    EXPECT_EQ(g_scratchVertexCount, 17);
    EXPECT_EQ(std::memcmp(&g_device->GetTransform(gpu::Transform::View), &UnitViewMatrix, sizeof(gpu::Mat4)), 0);

    g_frameTime = 61.0;
    Run("SineSwarm 1 -4 3 1 2 3 500 400 300 0 200 100", OpSineSwarm);
    EXPECT_EQ(g_scratchVertexCount, 40);
    EXPECT_EQ(g_scratchIndexCount, 60);
    EXPECT_EQ(g_scratchTriangleCount, 20);
    EXPECT_EQ(g_gridColumns, 3);
    EXPECT_EQ(g_gridRows, 3);
    // Quad 0 is a point at the centre offset.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(g_scratchVertices[k].x, 1.f);
        EXPECT_EQ(g_scratchVertices[k].y, 2.f);
        EXPECT_EQ(g_scratchVertices[k].z, 3.f);
        EXPECT_EQ(g_scratchVertices[k].diffuse, 0x00FFFFFFu);
    }
    // Quad 3: f = 3, T = 0.5.
    const float f = 3.f, t = 0.5f;
    const float w = std::sin(1.223f * f) * 0.2f, h = std::sin(1.123f * f) * 0.1f;
    const float x = 1.f + std::sin(0.0012f * f + t) * std::sin(0.001f * f) * 0.5f;
    const float y = 2.f + std::sin(0.00111f * f) * 0.4f * std::sin(0.0013f * f + t);
    const EngineVertex* q = &g_scratchVertices[12];
    EXPECT_NEAR(q[0].x, x - w / 2, kTol);
    EXPECT_NEAR(q[0].y, y - h / 2, kTol);
    EXPECT_NEAR(q[2].x, x + w / 2, kTol);
    EXPECT_NEAR(q[2].y, y + h / 2, kTol);
    EXPECT_EQ(q[2].uv[0][0], 1.f);
    EXPECT_EQ(q[3].uv[0][1], 1.f);
    const std::uint32_t quad3[6] = {12, 13, 14, 12, 14, 15};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(g_scratchIndices[18 + i], quad3[i]);
    for (int k = 0; k < 40; ++k) {
        const EngineVertex& v = g_scratchVertices[k];
        for (float c : {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.uv[2][0], v.uv[2][1], v.uv[3][0], v.uv[3][1], v.uv[4][0], v.uv[4][1]})
            ASSERT_TRUE(std::isfinite(c)) << k;
    }
    ASSERT_EQ(draws_.size(), 1u);
    EXPECT_EQ(draws_[0].primCount, 20u);
    // The swarm seeds the shared generator and draws nothing from it.
    platform::CrtSrand(0);
    const int firstValue = platform::CrtRand();
    platform::CrtSrand(99);
    Run("SineSwarm 1 -4 3 1 2 3 500 400 300 0 200 100", OpSineSwarm);
    EXPECT_EQ(platform::CrtRand(), firstValue);

    // The largest count is capped so that the quads fit the scratch mesh.
    Run("SineSwarm 32767 -4 3 0 0 0 500 400 300 0 200 100", OpSineSwarm);
    EXPECT_EQ(g_scratchVertexCount, 4 * 262144);
    EXPECT_EQ(g_scratchTriangleCount, 2 * 262144);
    EXPECT_EQ(g_gridColumns, 512);
}

TEST_F(GeometryTest, UnweldQuadAndRefusals) {
    MakeGrid(1, 1, [](EngineVertex& v, int r, int c) {
        v.x = static_cast<float>(c);
        v.y = static_cast<float>(r) * 3.f;
        v.diffuse = static_cast<std::uint32_t>(10 * r + c);
    });
    const std::vector<EngineVertex> grid(g_scratchVertices, g_scratchVertices + 4);
    const std::uint32_t order[6] = {0, 1, 3, 0, 3, 2};
    std::memcpy(g_scratchIndices, order, sizeof order);
    g_scratchIndexCount = 6;
    Run("UnweldFaces", OpUnweldFaces);
    EXPECT_EQ(g_scratchVertexCount, 6);
    EXPECT_EQ(g_scratchTriangleCount, 2);
    EXPECT_EQ(g_gridColumns, 6);
    EXPECT_EQ(g_gridRows, 1);
    const float centres[2][3] = {{(1.f + 0.f + 1.f) / 3.f, (0.f + 0.f + 3.f) / 3.f, 0.f},
                                 {(1.f + 0.f + 0.f) / 3.f, (3.f + 0.f + 3.f) / 3.f, 0.f}};
    for (int k = 0; k < 6; ++k) {
        const EngineVertex& v = g_scratchVertices[k];
        EXPECT_EQ(v.x, grid[order[k]].x) << k;
        EXPECT_EQ(v.y, grid[order[k]].y) << k;
        EXPECT_EQ(v.diffuse, grid[order[k]].diffuse) << k;
        EXPECT_FLOAT_EQ(v.BinormalX(), centres[k / 3][0]) << k;
        EXPECT_FLOAT_EQ(v.BinormalY(), centres[k / 3][1]) << k;
        EXPECT_EQ(v.BinormalZ(), 0.f);
        EXPECT_EQ(g_scratchIndices[k], static_cast<std::uint32_t>(k));
    }

    // An index past the vertices, or more corners than the scratch mesh holds: nothing changes.
    for (std::int32_t count : {6, kScratchVertices + 3}) {
        MakeGrid(1, 1, [](EngineVertex& v, int, int c) { v.x = static_cast<float>(c); });
        std::memcpy(g_scratchIndices, order, sizeof order);
        if (count == 6) g_scratchIndices[4] = 4;
        g_scratchIndexCount = count;
        Run("UnweldFaces", OpUnweldFaces);
        EXPECT_EQ(g_scratchVertexCount, 4) << count;
        EXPECT_EQ(g_gridColumns, 1) << count;
    }
    // No corners: an empty list and the one-row shape.
    g_scratchIndexCount = 0;
    Run("UnweldFaces", OpUnweldFaces);
    EXPECT_EQ(g_scratchVertexCount, 0);
    EXPECT_EQ(g_gridColumns, 0);
    EXPECT_EQ(g_gridRows, 1);
}

TEST_F(GeometryTest, DisplacedGridDrawsParticleQuadsWithItsSampler) {
    g_world = gpu::MatTranslation(0.f, 2.f, 0.f);
    g_textureSlots[9] = g_device->CreateTexture(4, 4, 1, gpu::Format::BGRA8, false);
    struct Case {
        const char* command;
        bool draws;
        gpu::Address u, v;
    };
    const Case cases[] = {
        {"DisplacedGrid 3 2 1 0 9", true, gpu::Address::Wrap, gpu::Address::Clamp},
        {"DisplacedGrid 3 2 2 1 9", true, gpu::Address::Clamp, gpu::Address::Wrap},
        {"DisplacedGrid 600 600 1 1 9", false, gpu::Address::Wrap, gpu::Address::Wrap},
        {"DisplacedGrid 0 5 1 1 9", false, gpu::Address::Wrap, gpu::Address::Wrap},
    };
    for (const Case& k : cases) {
        draws_.clear();
        g_gridColumns = g_gridRows = 1;
        g_device->SetTexture(gpu::kVertexSamplerBase, gpu::kNoTexture);
        // The chain turns accumulator 0 by a scale of 3 before the world is applied.
        Run(k.command, OpDisplacedGrid, "Scale 3000 3000 3000 0\n");
        if (!k.draws) {
            EXPECT_TRUE(draws_.empty()) << k.command;
            EXPECT_EQ(g_gridColumns, 1) << k.command;
            continue;
        }
        ASSERT_EQ(draws_.size(), 1u) << k.command;
        const gpu::DrawRecord& d = draws_[0];
        EXPECT_FALSE(d.indexed);
        EXPECT_EQ(d.primCount, 12u);
        EXPECT_EQ(d.stride, 20u);
        EXPECT_EQ(d.stream, g_particleVB);
        const gpu::Mat4 world = gpu::MatMultiply(gpu::MatScaling(3.f, 3.f, 3.f), g_world);
        EXPECT_EQ(std::memcmp(&d.world, &world, sizeof world), 0) << k.command;
        EXPECT_EQ(g_scratchVertexCount, 12);
        EXPECT_EQ(g_scratchIndexCount, 36);
        EXPECT_EQ(g_device->Texture(gpu::kVertexSamplerBase), g_textureSlots[9]);
        EXPECT_EQ(g_device->Sampler(gpu::kVertexSamplerBase).u, k.u) << k.command;
        EXPECT_EQ(g_device->Sampler(gpu::kVertexSamplerBase).v, k.v) << k.command;
        // Afterwards: the unit world and the engine layout again.
        EXPECT_EQ(std::memcmp(&g_device->GetTransform(gpu::Transform::World), &UnitViewMatrix, sizeof(gpu::Mat4)), 0);
    }
    // A slot outside the table binds nothing, and the grid is still drawn.
    draws_.clear();
    g_device->SetTexture(gpu::kVertexSamplerBase, g_textureSlots[9]);
    Run("DisplacedGrid 2 2 0 0 256", OpDisplacedGrid);
    EXPECT_EQ(draws_.size(), 1u);
    EXPECT_EQ(g_device->Texture(gpu::kVertexSamplerBase), g_textureSlots[9]);
}

}  // namespace
