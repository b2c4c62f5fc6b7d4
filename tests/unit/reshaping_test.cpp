// Grid re-shaping modifiers on grids written straight into the scratch mesh: the noise helpers,
// re-spacing, rows along a curve, image and noise displacement, subdivision and smoothing. Expected
// values come from each modifier's formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "geometry/noise.h"
#include "geometry/point_sets.h"
#include "geometry/selection_weights.h"
#include "platform/crt_random.h"
#include "runtime/curves.h"
#include "runtime/engine_buffers.h"
#include "runtime/interpreter.h"
#include "runtime/opcodes.h"
#include "support/geometry_fixture.h"

namespace {

constexpr float kTol = 1e-5f;

class ReshapeTest : public GeometryTest {
protected:
    void SetUp() override {
        GeometryTest::SetUp();
        g_currentProcedure = &OpPlane;
        for (float& o : g_noiseOctaveOffsets) o = 0.f;
    }
    // An evenly spaced sheet: x = x0 + c * step, y = y0 - r * step, z from `z(r, c)`.
    static void Sheet(int columns, int rows, float x0, float y0, float step, float (*z)(int, int) = nullptr) {
        MakeGrid(columns, rows, [&](EngineVertex& v, int r, int c) {
            v.x = x0 + static_cast<float>(c) * step;
            v.y = y0 - static_cast<float>(r) * step;
            v.z = z != nullptr ? z(r, c) : 0.f;
            v.nz = 1.f;
        });
    }
    static void SelectAll(std::int32_t weight) {
        for (int r = 0; r <= g_gridRows; ++r)
            for (int c = 0; c <= g_gridColumns; ++c) SetSelWeight(r, c, weight);
    }
};

TEST_F(ReshapeTest, LatticeNoiseValuesAndFractalSign) {
    // 1 - h / 2^30 with h = (n (n^2 15731 + 789221) + 1376312589) & 0x7FFFFFFF, n = x + 57 y, n ^= n << 13.
    EXPECT_EQ(LatticeNoise(0, 0), -0.281790972f);
    EXPECT_EQ(LatticeNoise(1, 0), -0.226373047f);
    EXPECT_EQ(LatticeNoise(-3, 7), -0.104864009f);
    EXPECT_EQ(CosineLerp(2.f, 6.f, 0.f), 2.f);
    EXPECT_NEAR(CosineLerp(2.f, 6.f, 0.5f), 4.f, kTol);
    // The smoothed value of a lattice point is a weighted sum of its 3 x 3 neighbourhood.
    const double expect = LatticeNoise(5, 4) * 0.25 +
                          (LatticeNoise(6, 4) + LatticeNoise(4, 4) + LatticeNoise(5, 3) + LatticeNoise(5, 5)) * 0.125 +
                          (LatticeNoise(6, 3) + LatticeNoise(4, 3) + LatticeNoise(4, 5) + LatticeNoise(6, 5)) * 0.0625;
    EXPECT_NEAR(SmoothLatticeNoise(5.7f, 4.2f), expect, 1e-6);
    // At a lattice point the value noise is the smoothed value itself.
    EXPECT_EQ(ValueNoise2D(5.f, 4.f), SmoothLatticeNoise(5.f, 4.f));
    const float offsets[8] = {0.f, 1.5f, -2.25f, 3.f, 7.5f, -11.f, 0.25f, 100.f};
    std::memcpy(g_noiseOctaveOffsets, offsets, sizeof offsets);
    for (int i = -32; i < 32; ++i) {
        for (int j = -32; j < 32; ++j) {
            const float n = FractalNoise(static_cast<float>(i) * 1.37f, static_cast<float>(j) * 0.91f, 3.3f);
            ASSERT_GE(n, 0.f) << i << "," << j;
            ASSERT_TRUE(std::isfinite(n));
        }
    }
    // Far from the origin, where lattice steps are no longer exact in single precision, too.
    EXPECT_TRUE(std::isfinite(FractalNoise(3e7f, -3e7f, 9.f)));
}

TEST_F(ReshapeTest, NoiseDisplaceMovesAlongNormalsByFractalNoise) {
    Sheet(6, 5, -1.f, 1.f, 0.4f);
    Run("NoiseDisplace 250 -1500 370 80 10 -20 30 -40 50 -60 70 -80", OpNoiseDisplace);
    const float expectedOffsets[8] = {0.1f, -0.2f, 0.3f, -0.4f, 0.5f, -0.6f, 0.7f, -0.8f};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(g_noiseOctaveOffsets[i], expectedOffsets[i]);
    const float amount = 0.8f, scale = 3.7f, ro = 0.25f, co = -1.5f;
    for (int r = 0; r <= 5; ++r) {
        for (int c = 0; c <= 6; ++c) {
            const EngineVertex& v = At(r, c);
            const float n = FractalNoise(static_cast<float>(r) + ro, static_cast<float>(c) + co, scale);
            // The sheet's fresh normal is (0, 0, -1) or (0, 0, 1): z moves by amount * n along it.
            EXPECT_EQ(v.z, 0.f + amount * n * v.nz) << r << "," << c;
            EXPECT_NEAR(std::fabs(v.nz), 1.f, kTol);
        }
    }
}

TEST_F(ReshapeTest, RespaceMovesInteriorLinesQuadratically) {
    Sheet(4, 4, -1.f, 1.f, 0.5f);
    Run("GridRespace 10", OpGridRespace);
    // t = |x - cx| / W * m = 0.5 / 2 = 0.25, so 0.5 -> 0.125; the borders keep their lines.
    const float xs[5] = {-1.f, -0.125f, 0.f, 0.125f, 1.f};
    const float ys[5] = {1.f, 0.125f, 0.f, -0.125f, -1.f};
    for (int r = 0; r <= 4; ++r) {
        for (int c = 0; c <= 4; ++c) {
            EXPECT_NEAR(At(r, c).x, xs[c], kTol) << r << "," << c;
            EXPECT_NEAR(At(r, c).y, ys[r], kTol) << r << "," << c;
        }
    }
    // A closed ring (first and last column at the same x) keeps x and still re-spaces y.
    MakeGrid(4, 2, [](EngineVertex& v, int r, int c) {
        v.x = std::cos(static_cast<float>(c) * 1.5707964f);
        v.y = static_cast<float>(r) - 1.f;
    });
    Run("GridRespace 10", OpGridRespace);
    for (int c = 0; c <= 4; ++c) {
        EXPECT_EQ(At(1, c).x, std::cos(static_cast<float>(c) * 1.5707964f));
        EXPECT_TRUE(std::isfinite(At(1, c).x));
    }
    EXPECT_NEAR(At(1, 2).y, 0.f, kTol);
}

TEST_F(ReshapeTest, RowsFollowTheirCurvePoints) {
    Sheet(2, 2, 0.f, 0.f, 1.f);
    for (int r = 0; r < 3; ++r) {
        g_curveX[7][r] = 10.f * static_cast<float>(r + 1);
        g_curveY[7][r] = -1.f;
        g_curveZ[7][r] = 0.5f * static_cast<float>(r);
    }
    Run("RowsAlongPath 7", OpRowsAlongPath);
    for (int r = 0; r <= 2; ++r) {
        for (int c = 0; c <= 2; ++c) {
            EXPECT_FLOAT_EQ(At(r, c).x, static_cast<float>(c) + 10.f * static_cast<float>(r + 1));
            EXPECT_FLOAT_EQ(At(r, c).y, -static_cast<float>(r) - 1.f);
            EXPECT_FLOAT_EQ(At(r, c).z, 0.5f * static_cast<float>(r));
        }
    }
    // Curves outside the table leave the grid alone.
    const EngineVertex before = At(1, 1);
    Run("RowsAlongPath 256", OpRowsAlongPath);
    Run("RowsAlongPath -1", OpRowsAlongPath);
    EXPECT_EQ(std::memcmp(&At(1, 1), &before, sizeof before), 0);
}

TEST_F(ReshapeTest, ImageDisplaceUniformOnSheetAndStoredNormalsOnBox) {
    Sheet(2, 2, 0.f, 0.f, 1.f);
    SelectAll(255);
    SetSelWeight(1, 1, 128);
    Run("ImageDisplace 9 100 1", OpImageDisplace);
    // 0.1 * 255/256 along the (fresh) normal for full weight; half that for weight 128.
    for (int r = 0; r <= 2; ++r) {
        for (int c = 0; c <= 2; ++c) {
            const float weight = (r == 1 && c == 1) ? 128.f / 256.f : 255.f / 256.f;
            EXPECT_NEAR(At(r, c).z, weight * 0.1f * At(r, c).nz, kTol) << r << "," << c;
        }
    }
    // The box recomputes no frames: the normals it had before the chain are used.
    g_currentProcedure = &OpBox;
    MakeGrid(1, 1, [](EngineVertex& v, int, int) { v.nx = 1.f; });
    SelectAll(256);
    Run("ImageDisplace 0 500 1", OpImageDisplace);
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(g_scratchVertices[k].x, 0.5f);
}

TEST_F(ReshapeTest, ImageDisplaceSamplesTheImageAndClampsToItsEdge) {
    if (g_cpuImage == nullptr) g_cpuImage = static_cast<std::uint8_t*>(AllocateEngineBuffer(16777216, "image"));
    std::memset(g_cpuImage, 0, 64);
    g_cpuImageEdge = 4;
    // Red byte (offset 2) of pixel (px, py) = 10 py + px + 1.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) g_cpuImage[(y * 4 + x) * 4 + 2] = static_cast<std::uint8_t>(10 * y + x + 1);
    Sheet(2, 2, 0.f, 0.f, 1.f);
    SelectAll(256);
    Run("ImageDisplace 2 1000 0", OpImageDisplace);
    // px = trunc(c * 4/2), py = trunc(r * 4/2), kept inside the image: c = 2 and r = 2 read pixel 3.
    const int pixel[3] = {0, 2, 3};
    for (int r = 0; r <= 2; ++r) {
        for (int c = 0; c <= 2; ++c) {
            const float value = static_cast<float>(10 * pixel[r] + pixel[c] + 1);
            EXPECT_NEAR(At(r, c).z, value * At(r, c).nz, 1e-4f) << r << "," << c;
        }
    }
    // A byte number outside 0..3 reads nothing.
    const EngineVertex before = At(1, 1);
    Run("ImageDisplace 4 1000 0", OpImageDisplace);
    EXPECT_EQ(std::memcmp(&At(1, 1), &before, sizeof before), 0);
}

struct SubdivideCase {
    std::int32_t columns, rows, doublings, mode;
    bool done;
    std::int32_t newColumns, newRows;
};

TEST_F(ReshapeTest, SubdivideCountsAndRefusals) {
    const SubdivideCase cases[] = {
        {4, 4, 1, 0, true, 8, 8},
        {4, 4, 2, 1, true, 16, 16},
        {200, 200, 1, 0, true, 400, 400},
        {200, 200, 2, 0, false, 200, 200},     // 801 x 801 vertices
        {3, 3, 40, 0, false, 3, 3},            // far too large: nothing written
        {4, 4, 0, 0, false, 4, 4},
        {4, 4, 1, 2, false, 4, 4},             // an unknown mode
        {510, 0, 1, 0, true, 1020, 0},         // one row of 1,021 vertices
    };
    for (const SubdivideCase& k : cases) {
        Sheet(k.columns, k.rows, 0.f, 0.f, 1.f);
        g_scratchTriangleCount = g_scratchIndexCount = -7;
        const EngineVertex marker = g_scratchVertices[1];
        const std::string command = "Subdivide " + std::to_string(k.doublings) + " " + std::to_string(k.mode);
        Run(command, OpSubdivide);
        EXPECT_EQ(g_gridColumns, k.newColumns) << command;
        EXPECT_EQ(g_gridRows, k.newRows) << command;
        if (!k.done) {
            EXPECT_EQ(g_scratchTriangleCount, -7) << command;
            EXPECT_EQ(std::memcmp(&g_scratchVertices[1], &marker, sizeof marker), 0) << command;
            continue;
        }
        const std::int64_t c = k.newColumns, r = k.newRows;
        EXPECT_EQ(g_scratchVertexCount, (r + 1) * (c + 1)) << command;
        EXPECT_EQ(g_scratchTriangleCount, 2 * r * c) << command;
        EXPECT_EQ(g_scratchIndexCount, 6 * r * c) << command;
    }
    // 4 x 4 once: 81 vertices, 128 triangles, 384 indices; the old vertex (1, 1) is now (2, 2).
    Sheet(4, 4, 0.f, 0.f, 1.f);
    Run("Subdivide 1 0", OpSubdivide);
    EXPECT_EQ(g_scratchVertexCount, 81);
    EXPECT_EQ(g_scratchIndexCount, 384);
    EXPECT_FLOAT_EQ(At(2, 2).x, 1.f);
    EXPECT_FLOAT_EQ(At(3, 3).x, 1.5f);
    EXPECT_FLOAT_EQ(At(3, 3).y, -1.5f);
    EXPECT_EQ(g_scratchIndices[0], 0u);
    EXPECT_EQ(g_scratchIndices[2], 10u);
}

TEST_F(ReshapeTest, CubicSubdivisionOnSheetsAndWrappingGrids) {
    // A plane: interior spans split at their midpoints, the first and last span at 7/16 from the border.
    Sheet(4, 4, 0.f, 0.f, 1.f);
    Run("Subdivide 1 1", OpSubdivide);
    const float expected[9] = {0.f, 0.4375f, 1.f, 1.5f, 2.f, 2.5f, 3.f, 3.5625f, 4.f};
    for (int c = 0; c <= 8; ++c) {
        EXPECT_FLOAT_EQ(At(0, c).x, expected[c]) << c;
        EXPECT_FLOAT_EQ(At(c, 0).y, -expected[c]) << c;
    }
    // Other grids wrap: column -1 is column C-1 and column C+1 is column 1.
    g_currentProcedure = &OpTorus;
    Sheet(4, 1, 0.f, 0.f, 1.f);
    Run("Subdivide 1 1", OpSubdivide);
    // Span 0..1 with a = column 3 (x 3) and d = column 2 (x 2): Catmull-Rom at one half.
    const double p0 = 3, p1 = 0, p2 = 1, p3 = 2;
    const double cr = 0.5 * (2 * p1 + (p2 - p0) * 0.5 + (2 * p0 - 5 * p1 + 4 * p2 - p3) * 0.25 +
                             (-p0 + 3 * p1 - 3 * p2 + p3) * 0.125);
    EXPECT_FLOAT_EQ(At(0, 1).x, static_cast<float>(cr));
    EXPECT_FLOAT_EQ(At(0, 3).x, 1.5f);
}

TEST_F(ReshapeTest, SmoothKeepsSheetBordersAndAveragesNeighbours) {
    auto bumpy = [](int r, int c) { return static_cast<float>((r * 7 + c * 3) % 5); };
    Sheet(4, 3, 0.f, 0.f, 1.f, bumpy);
    std::vector<EngineVertex> before(g_scratchVertices, g_scratchVertices + 20);
    Run("Smooth 1", OpSmooth);
    for (int r = 0; r <= 3; ++r) {
        for (int c = 0; c <= 4; ++c) {
            const EngineVertex& old = before[static_cast<std::size_t>(r * 5 + c)];
            if (r == 0 || r == 3 || c == 0 || c == 4) {
                EXPECT_EQ(std::memcmp(&At(r, c), &old, sizeof old), 0) << r << "," << c;
                continue;
            }
            const float z = (4.f * bumpy(r, c) + bumpy(r - 1, c) + bumpy(r + 1, c) + bumpy(r, c - 1) + bumpy(r, c + 1)) * 0.125f;
            EXPECT_FLOAT_EQ(At(r, c).z, z) << r << "," << c;
        }
    }
    // On a grid of another generator the border wraps: column 0 reads columns C-1 and 1, row 0 row R-1.
    g_currentProcedure = &OpTorus;
    Sheet(4, 3, 0.f, 0.f, 1.f, bumpy);
    Run("Smooth 1", OpSmooth);
    const float z = (4.f * bumpy(0, 0) + bumpy(2, 0) + bumpy(1, 0) + bumpy(0, 3) + bumpy(0, 1)) * 0.125f;
    EXPECT_FLOAT_EQ(At(0, 0).z, z);
    // Nothing on a grid without quads.
    Sheet(4, 0, 0.f, 0.f, 1.f, bumpy);
    const EngineVertex first = At(0, 1);
    Run("Smooth 3", OpSmooth);
    EXPECT_EQ(std::memcmp(&At(0, 1), &first, sizeof first), 0);
}

}  // namespace
