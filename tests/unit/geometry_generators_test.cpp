// The generator grid and the six grid generators on the CPU: index lists, vertex layouts, frames, the
// box's stacked faces, the size clamp, and what each early exit leaves behind, seen through the scratch
// mesh and the draw recorder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "geometry/grid.h"
#include "render/materials_lights.h"
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/display.h"
#include "runtime/opcodes.h"
#include "support/geometry_fixture.h"

namespace {

constexpr float kTol = 1e-5f;

struct IndexCase {
    std::int32_t columns, rows;
    std::vector<std::uint32_t> expected;  // empty: nothing written
};

TEST_F(GeometryTest, GridIndicesForSmallAndEmptyShapes) {
    const IndexCase cases[] = {
        {1, 1, {0, 1, 3, 0, 3, 2}},
        {2, 1, {0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4}},
        {1, 2, {0, 1, 3, 0, 3, 2, 2, 3, 5, 2, 5, 4}},
        {0, 3, {}},
        {3, 0, {}},
        {-2, 4, {}},
    };
    for (const IndexCase& k : cases) {
        for (int i = 0; i < 16; ++i) g_scratchIndices[i] = 0xDEADBEEF;
        g_gridColumns = k.columns;
        g_gridRows = k.rows;
        BuildGridIndices();
        for (std::size_t i = 0; i < k.expected.size(); ++i)
            EXPECT_EQ(g_scratchIndices[i], k.expected[i]) << k.columns << "x" << k.rows << " index " << i;
        EXPECT_EQ(g_scratchIndices[k.expected.size()], 0xDEADBEEF) << k.columns << "x" << k.rows;
    }
}

TEST_F(GeometryTest, SphereLayoutNormalsAndDraw) {
    g_materialTable[7].diffuse = {0.25f, 0.5f, 0.75f, 1.f};
    Run("Sphere 100 200 300 2000 1000 4000 -4 7 4 2 3", OpSphere);
    const float cx = 0.1f, cy = 0.2f, cz = 0.3f, dx = 2.f, dy = 1.f, dz = 4.f;
    ASSERT_EQ(g_scratchVertexCount, 15);
    EXPECT_EQ(g_scratchTriangleCount, 16);
    EXPECT_EQ(g_scratchIndexCount, 48);
    for (int j = 0; j <= 4; ++j) {
        EXPECT_NEAR(At(0, j).x, cx, kTol);
        EXPECT_NEAR(At(0, j).y, cy + dy / 2, kTol);
        EXPECT_NEAR(At(0, j).z, cz, kTol);
        EXPECT_NEAR(At(2, j).y, cy - dy / 2, kTol);
        EXPECT_NEAR(At(2, j).x, cx, kTol);
        // Outward normals: up at the top pole, down at the bottom one.
        EXPECT_NEAR(At(0, j).ny, 1.f, kTol) << j;
        EXPECT_NEAR(At(2, j).ny, -1.f, kTol) << j;
    }
    // The equator passes through the four extremes; column 4 repeats column 0.
    const float ring[5][2] = {{cx + dx / 2, cz}, {cx, cz + dz / 2}, {cx - dx / 2, cz}, {cx, cz - dz / 2}, {cx + dx / 2, cz}};
    for (int j = 0; j <= 4; ++j) {
        EXPECT_NEAR(At(1, j).x, ring[j][0], kTol) << j;
        EXPECT_NEAR(At(1, j).y, cy, kTol) << j;
        EXPECT_NEAR(At(1, j).z, ring[j][1], kTol) << j;
        EXPECT_NEAR(At(1, j).uv[0][0], static_cast<float>(j) / 4.f, kTol);
    }
    for (int k = 0; k < 15; ++k) {
        EXPECT_EQ(g_scratchVertices[k].uv[1][0], static_cast<float>(k));
        EXPECT_EQ(g_scratchVertices[k].diffuse, 0xFFFFFFFFu);
    }
    EXPECT_EQ(At(1, 3).uv[0][1], 0.5f);

    ASSERT_EQ(draws_.size(), 1u);
    const gpu::DrawRecord& d = draws_[0];
    EXPECT_TRUE(d.indexed);
    EXPECT_EQ(d.prim, gpu::Prim::TriangleList);
    EXPECT_EQ(d.start, 0u);
    EXPECT_EQ(d.primCount, 16u);
    EXPECT_EQ(d.stream, g_meshSlotVB[0]);
    EXPECT_EQ(d.indices, g_meshSlotIB[0]);
    EXPECT_EQ(d.stride, 68u);
    EXPECT_EQ(d.states.cull, gpu::Cull::CCW);
    EXPECT_FALSE(d.states.colorVertex);
    EXPECT_EQ(d.states.ambientSource, gpu::MatSource::Material);
    EXPECT_EQ(d.material.diffuse.g, 0.5f);
    EXPECT_EQ(d.textures[0], gpu::kNoTexture);
    // Afterwards: no culling and blend preset 0.
    EXPECT_EQ(g_device->Rs().cull, gpu::Cull::None);
    EXPECT_EQ(g_blendMode, 0);
    // The uploaded vertices are the scratch mesh.
    EngineVertex uploaded{};
    ASSERT_TRUE(g_device->ReadBuffer(g_meshSlotVB[0], 7 * sizeof(EngineVertex), &uploaded, sizeof uploaded));
    EXPECT_EQ(std::memcmp(&uploaded, &g_scratchVertices[7], sizeof uploaded), 0);

    // With rows between the poles and the equator, the equator's normals point outward.
    Run("Sphere 0 0 0 2000 2000 2000 -4 256 8 4 0", OpSphere);
    EXPECT_NEAR(At(2, 0).nx, 1.f, kTol);
    EXPECT_NEAR(At(2, 2).nz, 1.f, kTol);
    EXPECT_NEAR(At(2, 4).nx, -1.f, kTol);
    EXPECT_NEAR(At(2, 8).nx, 1.f, kTol);
    // Next to a pole the row difference starts from row 1 half a turn away, not from the pole:
    // dV = P(2, 0) - P(1, 4) = (1 + h, -h, 0) with h = sqrt(1/2).
    const float h = std::sqrt(0.5f);
    EXPECT_NEAR(At(1, 0).ny, (1.f + h) / std::sqrt(h * h + (1.f + h) * (1.f + h)), kTol);
}

TEST_F(GeometryTest, PlaneNormalsAndFramesOnEveryRowAndColumn) {
    // Records after the grid hold garbage: the last row must not read them.
    for (int k = 12; k < 16; ++k) {
        g_scratchVertices[k].uv[0][0] = std::numeric_limits<float>::quiet_NaN();
        g_scratchVertices[k].uv[0][1] = 1e30f;
    }
    Run("Plane 0 0 0 3000 2000 0 -4 256 3 2 0", OpPlane);
    const float w = 3.f, h = 2.f;
    const int columns = 3, rows = 2;
    ASSERT_EQ(g_scratchVertexCount, 12);
    for (int s = 0; s <= rows; ++s) {
        for (int j = 0; j <= columns; ++j) {
            const EngineVertex& v = At(s, j);
            const int n = rows - s;  // rows are stored from the top
            EXPECT_NEAR(v.x, -w / 2 + w * j / columns, kTol);
            EXPECT_NEAR(v.y, -h / 2 + h * n / rows, kTol);
            EXPECT_NEAR(v.uv[0][1], static_cast<float>(n) / rows, kTol);
            EXPECT_NEAR(v.nx, 0.f, kTol);
            EXPECT_NEAR(v.ny, 0.f, kTol);
            EXPECT_NEAR(v.nz, -1.f, kTol) << s << "," << j;
            // Neighbour differences of the sheet rule: two cells inside, one at the border.
            const float dU = (j == 0 || j == columns ? 1.f : 2.f) * w / columns;
            const float dV = -(s == 0 || s == rows ? 1.f : 2.f) * h / rows;
            if (j < columns || s == rows) {
                EXPECT_NEAR(v.TangentX(), columns * dU, kTol) << s << "," << j;
                EXPECT_NEAR(v.TangentY(), 0.f, kTol);
                EXPECT_NEAR(v.BinormalY(), -rows * dV, kTol) << s << "," << j;
                EXPECT_NEAR(v.BinormalX(), 0.f, kTol);
            } else {
                // Last column: the forward neighbour is the next row's first vertex, T = dV - dU.
                EXPECT_NEAR(v.TangentX(), -dU, kTol) << s;
                EXPECT_NEAR(v.TangentY(), dV, kTol) << s;
            }
        }
    }
}

TEST_F(GeometryTest, BoxStacksSixFacesWithAnEmptyRowAfterThem) {
    for (int k = 20; k < 30; ++k) {
        g_scratchVertices[k].x = 99.f;
        g_scratchVertices[k].uv[0][0] = 5.f;
        g_scratchVertices[k].diffuse = 0x12345678;
    }
    Run("Box 0 0 0 2000 2000 2000 -4 256 1 1 0", OpBox);
    EXPECT_EQ(g_scratchVertexCount, 24);
    EXPECT_EQ(g_scratchTriangleCount, 12);
    EXPECT_EQ(g_scratchIndexCount, 36);
    EXPECT_EQ(g_gridRows, 12);
    EXPECT_EQ(g_gridColumns, 1);
    for (int f = 0; f < 6; ++f) {
        EXPECT_EQ(g_boxFaceFirst[f], 4 * f);
        EXPECT_EQ(g_boxFaceEnd[f], 4 * f + 4);
    }
    for (int k = 24; k < 26; ++k) {
        EXPECT_EQ(g_scratchVertices[k].x, 0.f) << k;
        EXPECT_EQ(g_scratchVertices[k].uv[0][0], 0.f) << k;
        EXPECT_EQ(g_scratchVertices[k].diffuse, 0u) << k;
    }
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(g_scratchVertices[k].z, -1.f);
        EXPECT_EQ(g_scratchVertices[4 + k].z, 1.f);
    }
    // The first face's rows run from the top: (x, y) = (-1, 1), (1, 1), (-1, -1), (1, -1).
    const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(g_scratchVertices[k].x, corners[k][0]);
        EXPECT_EQ(g_scratchVertices[k].y, corners[k][1]);
    }
    // Face 4 (x = +1) and face 5 (x = -1).
    EXPECT_EQ(g_scratchVertices[16].x, 1.f);
    EXPECT_EQ(g_scratchVertices[20].x, -1.f);
    // Each face's two triangles, offset by its base.
    const std::uint32_t face2[6] = {8, 9, 11, 8, 11, 10};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(g_scratchIndices[12 + i], face2[i]);
    ASSERT_EQ(draws_.size(), 1u);
    EXPECT_EQ(draws_[0].primCount, 12u);

    // With three rows per face the border copy gives every face its own outward normal.
    Run("Box 0 0 0 2000 2000 2000 -4 256 1 2 0", OpBox);
    const float normals[6][3] = {{0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}};
    for (int f = 0; f < 6; ++f) {
        for (int k = g_boxFaceFirst[f]; k < g_boxFaceEnd[f]; ++k) {
            EXPECT_NEAR(g_scratchVertices[k].nx, normals[f][0], kTol) << f << " " << k;
            EXPECT_NEAR(g_scratchVertices[k].ny, normals[f][1], kTol) << f << " " << k;
            EXPECT_NEAR(g_scratchVertices[k].nz, normals[f][2], kTol) << f << " " << k;
        }
    }
}

TEST_F(GeometryTest, GridSizeIsClampedTo1023) {
    Run("Plane 0 0 0 1000 1000 0 -4 256 5000 1 0", OpPlane);
    EXPECT_EQ(g_gridColumns, 1023);
    EXPECT_EQ(g_scratchVertexCount, 2048);
    ASSERT_EQ(draws_.size(), 1u);
    EXPECT_EQ(draws_[0].primCount, 2046u);
}

struct ExitCase {
    const char* text;
    void (*op)();
    int preset;
    gpu::Cull cull;  // the cull mode the command leaves (CW: untouched)
};

TEST_F(GeometryTest, EarlyExitsDrawNothingAndLeaveTheChainToTheInterpreter) {
    const ExitCase cases[] = {
        {"Sphere 0 0 0 1000 1000 1000 -4 256 0 5 3", OpSphere, 3, gpu::Cull::CCW},
        {"Sphere 0 0 0 1000 1000 1000 -4 256 -3 5 3", OpSphere, 3, gpu::Cull::CCW},
        {"Plane 0 0 0 1000 1000 0 -4 256 3 -2 4", OpPlane, 4, gpu::Cull::CCW},
        {"Tube 0 0 0 1000 1000 1000 -4 256 5 0 5", OpTube, 5, gpu::Cull::CW},
        {"Torus 0 0 0 1000 1000 1000 -4 256 8 1 6 0", OpTorus, 6, gpu::Cull::CW},
        {"Box 0 0 0 1000 1000 1000 -4 256 1023 1023 2", OpBox, 2, gpu::Cull::CCW},
    };
    for (const ExitCase& k : cases) {
        draws_.clear();
        g_device->Rs().cull = gpu::Cull::CW;
        g_scratchVertexCount = 3;
        g_scratchTriangleCount = 1;
        g_scratchIndexCount = 3;
        g_scratchVertices[0] = EngineVertex{};
        g_scratchVertices[0].x = 42.f;
        Run(k.text, k.op, "SelMove 1000 0 0\n");
        EXPECT_TRUE(draws_.empty()) << k.text;
        EXPECT_EQ(g_pc, 0) << k.text << ": the chain must not run";
        EXPECT_EQ(g_blendMode, k.preset) << k.text;
        EXPECT_EQ(g_device->Rs().cull, k.cull) << k.text;
        EXPECT_EQ(g_scratchVertexCount, 3) << k.text;
        EXPECT_EQ(g_scratchTriangleCount, 1) << k.text;
        EXPECT_EQ(g_scratchVertices[0].x, 42.f) << k.text;
    }
}

TEST_F(GeometryTest, MaterialOutsideTheTableIsSkippedButTheSurfaceIsDrawn) {
    gpu::Material before{};
    before.diffuse = {0.1f, 0.2f, 0.3f, 1.f};
    g_device->SetMaterial(before);
    for (const char* text : {"Sphere 0 0 0 1000 1000 1000 -4 257 4 4 0", "Sphere 0 0 0 1000 1000 1000 -4 -1 4 4 0"}) {
        draws_.clear();
        Run(text, OpSphere);
        ASSERT_EQ(draws_.size(), 1u) << text;
        EXPECT_EQ(draws_[0].material.diffuse.g, 0.2f) << text;
    }
}

TEST_F(GeometryTest, ChainRunsOnTheGridBeforeTheFramesAndTheUpload) {
    // The modifier moves every vertex by 255/256 before the draw; the command after the chain is next.
    Run("Plane 0 0 0 1000 1000 0 -4 256 2 2 0", OpPlane, "SelMove 1000 0 0\nUvOffset 500 0 0\n");
    EXPECT_NEAR(At(0, 0).x, -0.5f + 255.f / 256.f, kTol);
    EXPECT_NEAR(At(0, 0).uv[0][0], 0.5f, kTol);
    EXPECT_EQ(g_pc, Offset(3));
    EngineVertex uploaded{};
    ASSERT_TRUE(g_device->ReadBuffer(g_meshSlotVB[0], 0, &uploaded, sizeof uploaded));
    EXPECT_NEAR(uploaded.x, -0.5f + 255.f / 256.f, kTol);
}

TEST_F(GeometryTest, LitQuadCornersAndStates) {
    g_device->Rs().cull = gpu::Cull::CW;
    Run("LitQuad 0 0 0 2000 1000 -4 256 999 5", OpLitQuad);
    ASSERT_EQ(g_scratchVertexCount, 4);
    EXPECT_EQ(g_scratchTriangleCount, 2);
    // Top left (0, 1), bottom right (1, 0).
    EXPECT_EQ(g_scratchVertices[0].x, -1.f);
    EXPECT_EQ(g_scratchVertices[0].y, 0.5f);
    EXPECT_EQ(g_scratchVertices[0].uv[0][0], 0.f);
    EXPECT_EQ(g_scratchVertices[0].uv[0][1], 1.f);
    EXPECT_EQ(g_scratchVertices[3].x, 1.f);
    EXPECT_EQ(g_scratchVertices[3].y, -0.5f);
    EXPECT_EQ(g_scratchVertices[3].uv[0][0], 1.f);
    EXPECT_EQ(g_scratchVertices[3].uv[0][1], 0.f);
    ASSERT_EQ(draws_.size(), 1u);
    EXPECT_EQ(draws_[0].primCount, 2u);
    EXPECT_TRUE(draws_[0].states.alphaBlend);  // preset 5 blends
    // Only alpha blending is reset; the cull mode and the preset stay.
    EXPECT_FALSE(g_device->Rs().alphaBlend);
    EXPECT_EQ(g_device->Rs().cull, gpu::Cull::CW);
    EXPECT_EQ(g_blendMode, 5);
}

TEST_F(GeometryTest, FlatCoordinatesScaleSizesAndDrawWithTheUnitView) {
    g_aspectFactorX = 1280.f / 768.f;
    g_aspectFactorY = 1.f;
    g_view = gpu::Mat4{};
    g_view.m[0][0] = g_view.m[1][1] = g_view.m[2][2] = g_view.m[3][3] = 1.f;
    g_view.m[3][2] = 7.f;
    g_device->SetTransform(gpu::Transform::View, g_view);
    Run("Plane 500 0 0 1000 1000 0 -4 256 1 1 0", OpPlane);
    EXPECT_NEAR(At(0, 0).x, 0.5f - 0.5f * 1280.f / 768.f, kTol);  // the centre is not scaled
    EXPECT_NEAR(At(0, 0).y, 0.5f, kTol);
    ASSERT_EQ(draws_.size(), 1u);
    EXPECT_EQ(draws_[0].view.m[3][2], UnitViewMatrix.m[3][2]);
    EXPECT_EQ(g_device->GetTransform(gpu::Transform::View).m[3][2], 7.f);
}

TEST_F(GeometryTest, TubeSeamAndTorusRing) {
    Run("Tube 0 0 0 2000 4000 2000 -4 256 8 2 0", OpTube);
    EXPECT_NEAR(At(0, 0).y, -2.f, kTol);  // row 0 at the bottom
    EXPECT_NEAR(At(2, 0).y, 2.f, kTol);
    EXPECT_NEAR(At(0, 0).z, 1.f, kTol);
    EXPECT_NEAR(At(0, 2).x, 1.f, kTol);
    for (int s = 0; s <= 2; ++s) {
        // The seam's two copies get the same normal, pointing outward.
        EXPECT_NEAR(At(s, 0).nz, At(s, 8).nz, kTol);
        EXPECT_NEAR(At(s, 0).nz, 1.f, kTol);
    }
    // Torus: beta = 90 degrees (p12 = 90 at column 0) lies on the outer ring radius r0 + a/2.
    Run("Torus 0 0 0 500 500 2000 -4 256 4 4 0 90", OpTorus);
    EXPECT_NEAR(At(0, 0).x, 2.25f, kTol);
    EXPECT_NEAR(At(0, 0).z, 0.f, kTol);
    EXPECT_NEAR(At(1, 0).y, 2.25f, kTol);  // alpha = 90 degrees
    EXPECT_NEAR(At(4, 0).x, At(0, 0).x, kTol);
    EXPECT_NEAR(At(0, 0).nx, 1.f, kTol);
}

TEST_F(GeometryTest, ZeroDeterminantGivesAZeroFrame) {
    MakeGrid(2, 2, [](EngineVertex& v, int r, int c) {
        v.x = static_cast<float>(c);
        v.y = static_cast<float>(r);
        v.uv[0][0] = 0.25f;  // every vertex on the same texture point
        v.uv[0][1] = 0.25f;
    });
    ComputeFramesSheet();
    for (int k = 0; k < 9; ++k) {
        const EngineVertex& v = g_scratchVertices[k];
        for (float f : {v.TangentX(), v.TangentY(), v.TangentZ(), v.BinormalX(), v.BinormalY(), v.BinormalZ()})
            EXPECT_EQ(f, 0.f) << k;
        EXPECT_NEAR(v.nz, 1.f, kTol);
    }
    // A collinear grid has a zero normal, not a division by zero.
    MakeGrid(2, 2, [](EngineVertex& v, int r, int c) { v.x = static_cast<float>(c + r); });
    ComputeFramesSheet();
    EXPECT_EQ(At(1, 1).nx, 0.f);
    EXPECT_EQ(At(1, 1).nz, 0.f);
}

}  // namespace
