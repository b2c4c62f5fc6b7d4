// Selections, weighted and unweighted deformers and texture-coordinate modifiers on grids written
// straight into the scratch mesh. Expected values come from the formulas of each modifier.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/selection_weights.h"
#include "support/geometry_fixture.h"
#include "runtime/opcodes.h"

namespace {

constexpr float kTol = 1e-5f;
constexpr double kPi = 3.141592653589793;

class SelectionTest : public GeometryTest {
protected:
    // A row of vertices along x: vertex c at (xs[c], 0, 0).
    static void Row(const std::vector<float>& xs) {
        MakeGrid(static_cast<std::int32_t>(xs.size()) - 1, 0,
                 [&](EngineVertex& v, int, int c) { v.x = xs[static_cast<std::size_t>(c)]; });
    }
};

struct FalloffCase {
    const char* command;
    std::vector<float> xs;             // vertex positions along x
    std::vector<std::int32_t> before;  // weights before the command
    std::vector<std::int32_t> after;
};

TEST_F(SelectionTest, SphereAndBoxFalloffsAndModes) {
    const FalloffCase cases[] = {
        // Linear, radius 0.5: centre 255, half radius 127 (127.5 truncated), on the sphere outside.
        {"SelSphere 0 0 0 0 1000 0 0", {0.f, 0.25f, 0.5f, 2.f}, {9, 9, 9, 9}, {255, 127, 0, 0}},
        // Exponential: e * 255 = 693 at the centre, about 4 just inside.
        {"SelSphere 0 0 0 0 1000 0 2", {0.f, 0.4999f, 2.f}, {9, 9, 9}, {693, 4, 0}},
        // Strength raises W; hard falloff ignores it; an unlisted falloff leaves inside weights alone.
        {"SelSphere 0 0 0 0 1000 100 0", {0.f, 0.25f}, {9, 9}, {255, 177}},
        {"SelSphere 0 0 0 0 1000 500 3", {0.f, 0.4f, 2.f}, {9, 9, 9}, {255, 255, 0}},
        {"SelSphere 0 0 0 0 1000 0 4", {0.f, 2.f}, {17, 17}, {17, 0}},
        // Smooth: (sin(q pi - pi/2) / 2 + 1/2) * 255 at q = 0.5 is 127.5.
        {"SelSphere 0 0 0 0 1000 0 1", {0.f, 0.25f}, {9, 9}, {255, 127}},
        // Add overwrites inside (also lowering a full weight near the rim) and keeps the outside.
        {"SelSphere 1 0 0 0 1000 0 0", {0.45f, 2.f}, {255, 99}, {25, 99}},
        // Remove clears inside only; an unlisted mode does nothing.
        {"SelSphere 2 0 0 0 1000 0 0", {0.1f, 2.f}, {200, 99}, {0, 99}},
        {"SelSphere 3 0 0 0 1000 0 0", {0.1f, 2.f}, {200, 99}, {200, 99}},
        {"SelSphere -1 0 0 0 1000 0 0", {0.1f, 2.f}, {200, 99}, {200, 99}},
        // A zero diameter selects nothing and, replacing, clears everything.
        {"SelSphere 0 0 0 0 0 0 0", {0.f, 1.f}, {200, 99}, {0, 0}},
        // Box of edge 1 with a vertex at (0.45, 0.45, 0.45) below: inside, q = 1 - 0.779 / 0.5.
        {"SelBox 0 0 0 0 1000 1000 1000 0 0", {0.f}, {9}, {0}},
        {"SelBox 0 0 0 0 1000 1000 1000 0 1", {0.f}, {9}, {150}},
        {"SelBox 0 0 0 0 1000 1000 1000 0 2", {0.f}, {9}, {0}},
    };
    for (const FalloffCase& k : cases) {
        Row(k.xs);
        const bool box = std::string(k.command).rfind("SelBox", 0) == 0;
        if (box) At(0, 0).x = At(0, 0).y = At(0, 0).z = 0.45f;
        for (std::size_t c = 0; c < k.before.size(); ++c) SetSelWeight(0, static_cast<int>(c), k.before[c]);
        Run(k.command, box ? OpSelBox : OpSelSphere);
        for (std::size_t c = 0; c < k.after.size(); ++c)
            EXPECT_EQ(SelWeightAt(0, static_cast<int>(c)), k.after[c]) << k.command << " vertex " << c;
    }
    // Inverting an exponential weight gives a negative one.
    Row({0.f});
    Run("SelSphere 0 0 0 0 1000 0 2", OpSelSphere);
    Run("SelInvert", OpSelInvert);
    EXPECT_EQ(SelWeightAt(0, 0), -438);
}

TEST_F(SelectionTest, BoxInsideTestIsStrictOnEveryAxis) {
    MakeGrid(3, 0, [](EngineVertex& v, int, int c) {
        const float points[4][3] = {{0.f, 0.f, 0.f}, {0.5f, 0.f, 0.f}, {0.f, -0.5f, 0.f}, {0.2f, 0.2f, 0.49f}};
        v.x = points[c][0];
        v.y = points[c][1];
        v.z = points[c][2];
    });
    Run("SelBox 0 0 0 0 1000 1000 1000 0 3", OpSelBox);
    EXPECT_EQ(SelWeightAt(0, 0), 255);
    EXPECT_EQ(SelWeightAt(0, 1), 0);
    EXPECT_EQ(SelWeightAt(0, 2), 0);
    EXPECT_EQ(SelWeightAt(0, 3), 255);
}

TEST_F(SelectionTest, WholeGridAndLattice) {
    MakeGrid(2, 2, [](EngineVertex&, int, int) {});
    SelectionWeights[3] = 7;
    Run("SelAll", OpSelAll);
    Run("SelDeselectLattice 2 2 0 0", OpSelDeselectLattice);
    const int expected[3][3] = {{0, 255, 0}, {255, 255, 255}, {0, 255, 0}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(SelWeightAt(r, c), expected[r][c]) << r << "," << c;
    // Entries outside the grid are never touched.
    EXPECT_EQ(SelectionWeights[3], 7);
    // Zero or negative steps and a first row beyond the grid change nothing.
    for (const char* text : {"SelDeselectLattice 0 1 0 0", "SelDeselectLattice 1 0 0 0", "SelDeselectLattice -1 1 0 0",
                             "SelDeselectLattice 1 -2 0 0", "SelDeselectLattice 1 1 0 3"}) {
        Run("SelAll", OpSelAll);
        Run(text, OpSelDeselectLattice);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(SelWeightAt(r, c), 255) << text;
    }
    // Negative first column and row count from 0; the first column beyond the grid skips the rows.
    Run("SelAll", OpSelAll);
    Run("SelDeselectLattice 5 5 -4 -4", OpSelDeselectLattice);
    EXPECT_EQ(SelWeightAt(0, 0), 0);
    EXPECT_EQ(SelWeightAt(0, 1), 255);
    Run("SelAll", OpSelAll);
    Run("SelDeselectLattice 1 1 3 0", OpSelDeselectLattice);
    EXPECT_EQ(SelWeightAt(0, 2), 255);
    Run("SelNone", OpSelNone);
    Run("SelInvert", OpSelInvert);
    EXPECT_EQ(SelWeightAt(2, 2), 255);
}

TEST_F(SelectionTest, TallGridsStayInsideTheTable) {
    // 600 rows of 3 columns: entries up to 599 * 512 + 2.
    MakeGrid(2, 599, [](EngineVertex& v, int r, int) { v.y = static_cast<float>(r); });
    Run("SelNone", OpSelNone);
    Run("SelMove 0 1000 0", OpSelMove);
    EXPECT_EQ(At(599, 2).y, 599.f);
    // A count-row shape far beyond the table: one column, 2^20 rows. Weights beyond read 0.
    g_gridColumns = 0;
    g_gridRows = kScratchVertices - 1;
    for (int r = 0; r < kScratchVertices; ++r) g_scratchVertices[r].x = 0.f;
    Run("SelAll", OpSelAll);
    Run("SelMove 1000 0 0", OpSelMove);
    EXPECT_NEAR(g_scratchVertices[0].x, 255.f / 256.f, kTol);
    EXPECT_NEAR(g_scratchVertices[2048].x, 255.f / 256.f, kTol);
    EXPECT_EQ(g_scratchVertices[kScratchVertices - 1].x, 0.f);
    // A shape larger than the scratch mesh is refused outright.
    g_gridColumns = 2000;
    g_gridRows = 2000;
    Run("SelAll", OpSelAll);
    Run("SelMove 1000 0 0", OpSelMove);
    EXPECT_NEAR(g_scratchVertices[0].x, 255.f / 256.f, kTol);
}

class DeformerTest : public GeometryTest {
protected:
    // One vertex at (x, y, z) with weight w.
    static void One(float x, float y, float z, std::int32_t w = 255) {
        MakeGrid(0, 0, [&](EngineVertex& v, int, int) {
            v.x = x;
            v.y = y;
            v.z = z;
        });
        SetSelWeight(0, 0, w);
    }
};

struct DeformCase {
    const char* command;
    void (*op)();
    float in[3];
    std::int32_t weight;
    float out[3];
};

TEST_F(DeformerTest, WeightedDeformersOnOneVertex) {
    const float s = 255.f / 256.f;
    const float co = static_cast<float>(std::cos(static_cast<float>(900 * kPi / 1800)));
    const DeformCase cases[] = {
        {"SelMove 1000 -500 250", OpSelMove, {1, 2, 3}, 255, {1 + s, 2 - 0.5f * s, 3 + 0.25f * s}},
        {"SelMove 1000 0 0", OpSelMove, {1, 2, 3}, 0, {1, 2, 3}},
        {"SelScale -1000 1000 0", OpSelScale, {2, 2, 2}, 255, {2 * (1 - s), 2 * (1 + s), 2}},
        // Shear and taper chain: each step uses the value just written (weight 256: s = 1).
        {"SelShear 1000 1000 0", OpSelShear, {1, 1, 0}, 256, {2, 3, 0}},
        {"SelShear 0 0 1000", OpSelShear, {0, 2, 1}, 256, {0, 2, 3}},
        {"SelTaper 1000 1000 1000", OpSelTaper, {1, 1, 1}, 256, {2, 3, 4}},
        // A quarter turn in the x-y plane lands 1/256 of the chord short.
        {"SelRotate 900 0 0 0 0", OpSelRotate, {1, 0, 0}, 255, {co * s + (1 - s), -s, 0}},
        {"SelRotate 900 1 0 0 0", OpSelRotate, {1, 5, 0}, 256, {co, 5, -1}},
        {"SelRotate 900 2 0 1000 0", OpSelRotate, {7, 2, 0}, 256, {7, 1 + co, -1}},
        {"SelRotate 900 -1 0 0 0", OpSelRotate, {1, 0, 0}, 255, {1, 0, 0}},
        {"SelRotate 900 3 0 0 0", OpSelRotate, {1, 0, 0}, 255, {1, 0, 0}},
        // Clamp to the box: a point beyond keeps 1/256 of its distance; half-sizes are not halved.
        {"SelClampBox 0 0 0 0 1000 1000", OpSelClampBox, {3, 0.5f, -4}, 255, {3.f / 256.f, 0.5f, -1 - 3.f / 256.f}},
        {"SelClampBox 0 0 0 1000 1000 1000", OpSelClampBox, {0.9f, -0.9f, 0}, 255, {0.9f, -0.9f, 0}},
    };
    for (const DeformCase& k : cases) {
        One(k.in[0], k.in[1], k.in[2], k.weight);
        Run(k.command, k.op);
        EXPECT_NEAR(At(0, 0).x, k.out[0], kTol) << k.command;
        EXPECT_NEAR(At(0, 0).y, k.out[1], kTol) << k.command;
        EXPECT_NEAR(At(0, 0).z, k.out[2], kTol) << k.command;
    }
}

TEST_F(DeformerTest, SineDeformers) {
    // Radial mode with A = 0.5 and |sin| = 1 (d = 0.5, F = 1): y times 1.5 squared.
    One(0.5f, 2.f, 0.f);
    Run("SineDeformY 500 1 0 0 1 0 1", OpSineDeformY);
    EXPECT_NEAR(At(0, 0).y, 4.5f, kTol);
    // Grid mode: y = y (1 + A f(pi F a / C + p1)) (1 + A f(pi F b / R + p2)).
    MakeGrid(2, 2, [](EngineVertex& v, int, int) { v.y = 1.f; });
    Run("SineDeformY 500 1 90 0 0 0 0", OpSineDeformY);
    for (int r = 0; r <= 2; ++r) {
        for (int c = 0; c <= 2; ++c) {
            const double k1 = 1 + 0.5 * std::sin(kPi * c / 2 + kPi / 2);
            const double k2 = 1 + 0.5 * std::sin(kPi * r / 2);
            EXPECT_NEAR(At(r, c).y, k1 * k2, 1e-5) << r << "," << c;
        }
    }
    // One column: the column ratio is 0 and every position stays finite.
    MakeGrid(0, 2, [](EngineVertex& v, int, int) { v.y = 1.f; });
    Run("SineDeformY 500 1 90 0 0 0 0", OpSineDeformY);
    EXPECT_NEAR(At(0, 0).y, 1.5f, kTol);
    EXPECT_NEAR(At(1, 0).y, 1.5f * 1.5f, kTol);
    MakeGrid(2, 0, [](EngineVertex& v, int, int) { v.y = 1.f; });
    Run("SineDeformY 500 1 0 0 0 0 0", OpSineDeformY);
    EXPECT_NEAR(At(0, 1).y, 1.5f, kTol);
    EXPECT_TRUE(std::isfinite(At(0, 2).y));
    // Unlisted mode: nothing.
    Run("SineDeformY 500 1 0 0 2 0 0", OpSineDeformY);
    EXPECT_NEAR(At(0, 1).y, 1.5f, kTol);

    // Sine scale on a 3 x 3 grid: row stride C, records 0..3 only (factors 1.5 x 1.5 with 90 degree phases).
    MakeGrid(2, 2, [](EngineVertex& v, int, int) { v.x = v.y = v.z = 1.f; });
    Run("SineScale 500 500 0 0 90 90 0", OpSineScale);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(g_scratchVertices[k].z, k < 4 ? 2.25f : 1.f, kTol) << k;
    Run("SineScale 500 500 0 0 90 90 1", OpSineScale);
    EXPECT_NEAR(g_scratchVertices[0].x, 2.25f * 0.25f, kTol);
    EXPECT_NEAR(g_scratchVertices[4].x, 1.f, kTol);
}

TEST_F(DeformerTest, RowProfilesStopAfterRow16) {
    MakeGrid(1, 20, [](EngineVertex& v, int, int) { v.x = v.y = v.z = 1.f; });
    std::string offsets = "RowOffsetY";
    for (int i = 1; i <= 17; ++i) offsets += " " + std::to_string(100 * i);
    Run(offsets, OpRowOffsetY);
    for (int r = 0; r <= 20; ++r) {
        EXPECT_NEAR(At(r, 1).y, r <= 16 ? 1.f + 0.1f * (r + 1) : 1.f, kTol) << r;
    }
    Run("RowScaleXZ 100 -50", OpRowScaleXZ);
    EXPECT_NEAR(At(0, 0).x, 2.f, kTol);
    EXPECT_NEAR(At(0, 0).z, 2.f, kTol);
    EXPECT_NEAR(At(0, 0).y, 1.1f, kTol);
    EXPECT_NEAR(At(1, 1).x, 0.5f, kTol);
    EXPECT_NEAR(At(2, 1).x, 1.f, kTol);
}

TEST_F(DeformerTest, TwistAndQuadSpinTurnTheWholeList) {
    // Twist about z by 90 degrees plus rate * z: the vertex list beyond the grid turns as well.
    MakeGrid(0, 0, [](EngineVertex& v, int, int) { v.x = 1.f; });
    g_scratchVertices[1] = EngineVertex{};
    g_scratchVertices[1].x = 1.f;
    g_scratchVertices[1].z = 1.f;
    g_scratchVertexCount = 2;
    Run("Twist 90 0 0 0 0 0", OpTwist);
    EXPECT_NEAR(g_scratchVertices[0].x, 0.f, kTol);
    EXPECT_NEAR(g_scratchVertices[0].y, -1.f, kTol);
    EXPECT_NEAR(g_scratchVertices[1].y, -1.f, kTol);
    const float angle = static_cast<float>(kPi / 2) + 1.f;  // rate 1 rad per unit at z = 1
    g_scratchVertices[1].x = 1.f;
    g_scratchVertices[1].y = 0.f;
    Run("Twist 90 0 0 0 0 1000", OpTwist);
    EXPECT_NEAR(g_scratchVertices[1].x, std::cos(angle), kTol);
    EXPECT_NEAR(g_scratchVertices[1].y, -std::sin(angle), kTol);
    Run("Twist 90 3 0 0 0 0", OpTwist);
    EXPECT_NEAR(g_scratchVertices[1].x, std::cos(angle), kTol);

    // Quad spin with no swing: each quad turns by the base angle about its own centre.
    const float quad[4][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    for (int k = 0; k < 8; ++k) {
        g_scratchVertices[k] = EngineVertex{};
        g_scratchVertices[k].x = quad[k % 4][0] + (k >= 4 ? 10.f : 0.f);
        g_scratchVertices[k].y = quad[k % 4][1];
    }
    g_scratchVertexCount = 8;
    Run("QuadSpin 90 0 0", OpQuadSpin);
    EXPECT_NEAR(g_scratchVertices[0].x, 0.f, kTol);
    EXPECT_NEAR(g_scratchVertices[0].y, 2.f, kTol);
    EXPECT_NEAR(g_scratchVertices[1].x, 0.f, kTol);
    EXPECT_NEAR(g_scratchVertices[1].y, 0.f, kTol);
    EXPECT_NEAR(g_scratchVertices[4].x, 10.f, kTol);
    EXPECT_NEAR(g_scratchVertices[4].y, 2.f, kTol);
}

class UvTest : public GeometryTest {
protected:
    // A grid with pair 0 = (c / C, r / R), pair 1 = (0.5, 0.5) and positions (c, r, 0).
    static void Grid(int columns, int rows) {
        MakeGrid(columns, rows, [](EngineVertex& v, int r, int c) {
            v.x = static_cast<float>(c);
            v.y = static_cast<float>(r);
            v.uv[1][0] = v.uv[1][1] = 0.5f;
        });
    }
};

TEST_F(UvTest, WaveRepeatsWithTheColumnCount) {
    Grid(9, 19);
    Run("UvWave 0 1000 0 0 1 0", OpUvWave);
    for (int r = 0; r <= 19; ++r) {
        const double expected = static_cast<double>(r) / 19 + std::sin(2 * kPi * r / 10);
        EXPECT_NEAR(At(r, 3).uv[0][1], expected, kTol) << r;
        EXPECT_NEAR(At(r, 3).uv[0][0], 3.f / 9.f, kTol);
    }
    EXPECT_NEAR(At(12, 0).uv[0][1] - 12.f / 19.f, At(2, 0).uv[0][1] - 2.f / 19.f, kTol);
    // Direction flag 0 swaps the roles: with p2 = 0 only v changes (by the column wave).
    Grid(9, 19);
    Run("UvWave 1000 0 90 0 0 1", OpUvWave);
    EXPECT_NEAR(At(0, 0).uv[1][1], 1.5f, kTol);
    EXPECT_NEAR(At(0, 0).uv[1][0], 0.5f, kTol);
    EXPECT_NEAR(At(0, 0).uv[0][1], 0.f, kTol);  // set 0 untouched
    Run("UvWave 1000 0 90 0 0 2", OpUvWave);
    EXPECT_NEAR(At(0, 0).uv[1][1], 1.5f, kTol);
}

TEST_F(UvTest, BulgeAndTwirl) {
    // C = R = 3: the centre (2, 2) lies on a vertex; radius 2, p4 = 32 doubles the distance there.
    Grid(3, 3);
    Run("UvBulge 0 0 2 32 0", OpUvBulge);
    const float pc = 0.5f;  // 2 / 4
    EXPECT_NEAR(At(2, 2).uv[0][0], pc + 2 * (2.f / 3 - pc), kTol);
    EXPECT_NEAR(At(2, 2).uv[0][1], pc + 2 * (2.f / 3 - pc), kTol);
    EXPECT_NEAR(At(2, 0).uv[0][0], 0.f, kTol);  // on the rim: unchanged
    EXPECT_NEAR(At(0, 2).uv[0][1], 0.f, kTol);
    EXPECT_NEAR(At(0, 0).uv[0][0], 0.f, kTol);  // beyond the rim
    const float k = (2.f - std::sqrt(2.f)) / 2.f + 1.f;
    EXPECT_NEAR(At(1, 1).uv[0][0], pc + k * (1.f / 3 - pc), kTol);
    // p4 = -32 collapses the centre vertex onto the centre.
    Grid(3, 3);
    Run("UvBulge 0 0 2 -32 0", OpUvBulge);
    EXPECT_NEAR(At(2, 2).uv[0][0], pc, kTol);
    // Centre row 6.5 of a 5-row grid: nothing. Radius 0 or an unlisted set: nothing.
    for (const char* text : {"UvBulge 0 -4000 2 32 0", "UvBulge 0 0 0 32 0", "UvBulge 0 0 2 32 2"}) {
        Grid(10, 4);
        Run(text, OpUvBulge);
        for (int r = 0; r <= 4; ++r)
            for (int c = 0; c <= 10; ++c) {
                EXPECT_EQ(At(r, c).uv[0][0], static_cast<float>(c) / 10.f) << text;
                EXPECT_EQ(At(r, c).uv[0][1], static_cast<float>(r) / 4.f) << text;
            }
    }
    // Twirl: zero at the rim and, for one ripple, at the centre; a negative radius twirls nothing.
    Grid(3, 3);
    Run("UvTwirl 0 0 2 100 1 0", OpUvTwirl);
    EXPECT_NEAR(At(2, 2).uv[0][0], 2.f / 3, kTol);
    EXPECT_NEAR(At(2, 0).uv[0][0], 0.f, kTol);
    const float d = std::sqrt(2.f);
    const float angle = std::sin((2.f - d) / 2.f * static_cast<float>(kPi) * 1.f) * 10.f / 100.f;
    const double du = 1.0 / 3 - 0.5, dv = 1.0 / 3 - 0.5;
    EXPECT_NEAR(At(1, 1).uv[0][0], 0.5 + (std::cos(angle) * du + std::sin(angle) * dv), kTol);
    EXPECT_NEAR(At(1, 1).uv[0][1], 0.5 + (std::cos(angle) * dv - std::sin(angle) * du), kTol);
    Grid(3, 3);
    Run("UvTwirl 0 0 -5 100 1 0", OpUvTwirl);
    EXPECT_EQ(At(1, 1).uv[0][0], 1.f / 3);
}

TEST_F(UvTest, GridAndListOperators) {
    Grid(1, 1);
    // (1, 0) turns by 1.57 rad (the 3.14 constant): u stays just above 0.
    Run("UvRotate 900 0", OpUvRotate);
    EXPECT_NEAR(At(0, 1).uv[0][0], std::cos(1.57f), kTol);
    EXPECT_GT(At(0, 1).uv[0][0], 0.f);
    EXPECT_NEAR(At(0, 1).uv[0][1], -std::sin(1.57f), kTol);

    struct ListCase {
        const char* command;
        void (*op)();
        float u0, v0, u1, v1;  // vertex (1, 1): position (1, 1, 0), pair 0 (1, 1), pair 1 (0.5, 0.5)
    };
    const ListCase cases[] = {
        {"UvScale 100 -50 0", OpUvScale, 2.f, 0.5f, 0.5f, 0.5f},
        {"UvScale 100 -50 1", OpUvScale, 1.f, 1.f, 1.f, 0.25f},
        {"UvOffset 250 -500 0", OpUvOffset, 1.25f, 0.5f, 0.5f, 0.5f},
        {"UvMultiply 0 -1 0", OpUvMultiply, 0.f, -1.f, 0.5f, 0.5f},
        {"UvMultiply 3 3 2", OpUvMultiply, 1.f, 1.f, 0.5f, 0.5f},
        {"UvFlip 0 1", OpUvFlip, 1.f, 1.f, -0.5f, 0.5f},
        {"UvFlip 7 0", OpUvFlip, 1.f, -1.f, 0.5f, 0.5f},
        {"UvFlip 0 2", OpUvFlip, 1.f, 1.f, 0.5f, 0.5f},
        {"CopyUv0To1", OpCopyUv0To1, 1.f, 1.f, 1.f, 1.f},
        {"UvFromDepth", OpUvFromDepth, 5.f, 1.f, 0.5f, 0.5f},
        {"UvPlanar 0 500 0 0", OpUvPlanar, 0.5f, 1.f, 0.5f, 0.5f},
        {"UvPlanar 1 0 0 1", OpUvPlanar, 1.f, 1.f, 1.f, -0.5f},
        {"UvPlanar 1 0 0 2", OpUvPlanar, 1.f, 1.f, 1.f, -0.5f},
        {"UvPlanar 1 0 0 3", OpUvPlanar, 1.f, 1.f, 0.5f, 0.5f},
        {"UvSpherical 0 0 0 1", OpUvSpherical, 1.f, 1.f, 0.5f, 0.5f},
        {"UvSpherical 1 500 0 0", OpUvSpherical, 1.f, 1.f, 0.25f, 0.5f},
    };
    for (const ListCase& k : cases) {
        Grid(1, 1);
        EngineVertex& v = At(1, 1);
        v.z = -0.5f;
        v.nx = 0.5f;
        v.ny = 0.5f;
        Run(k.command, k.op);
        EXPECT_NEAR(v.uv[0][0], k.u0, kTol) << k.command;
        EXPECT_NEAR(v.uv[0][1], k.v0, kTol) << k.command;
        EXPECT_NEAR(v.uv[1][0], k.u1, kTol) << k.command;
        EXPECT_NEAR(v.uv[1][1], k.v1, kTol) << k.command;
    }
}

TEST_F(UvTest, SphericalMappingStaysFinite) {
    MakeGrid(3, 0, [](EngineVertex& v, int, int c) {
        const float xs[4] = {0.f, 1.f, 1.5f, -7.f};
        v.x = xs[c];
        v.y = 0.5f;
    });
    Run("UvSpherical 0 0 0 0", OpUvSpherical);
    const float expectedU[4] = {0.5f, 1.f, 1.f, 0.f};
    for (int c = 0; c < 4; ++c) {
        EXPECT_TRUE(std::isfinite(At(0, c).uv[0][0])) << c;
        EXPECT_NEAR(At(0, c).uv[0][0], expectedU[c], kTol) << c;
        EXPECT_NEAR(At(0, c).uv[0][1], std::asin(0.5f) / static_cast<float>(kPi) + 0.5f, kTol);
    }
}

}  // namespace
