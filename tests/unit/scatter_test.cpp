// Placement modifiers and the stored-mesh drawers: accumulator order, mesh bounds, item ranges, the
// random layout and its draw order, point-set placement with drift, the visibility test, the material
// gradient, the state each drawer leaves, and the three scatter variants.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/point_sets.h"
#include "geometry/scatter.h"
#include "platform/crt_random.h"
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/demo_clock.h"
#include "runtime/display.h"
#include "runtime/opcodes.h"
#include "support/scatter_fixture.h"

namespace {

using gpu::Mat4;

// Materials 0, 1 and 2 with diffuse red 0, 1 and 2, so a gradient's red is 2 g.
void GradientMaterials() {
    for (int i = 0; i < 3; ++i) {
        g_materialTable[i] = gpu::Material{};
        g_materialTable[i].diffuse.r = static_cast<float>(i);
    }
}

void SetPoints(int set, const std::vector<PointRecord>& points) {
    for (std::size_t i = 0; i < points.size(); ++i) g_pointPositions[set][i] = points[i];
    g_pointCounts[set] = static_cast<std::int32_t>(points.size());
}

TEST_F(ScatterTest, AccumulatorsMultiplyInChainOrder) {
    ResetAccumulators();
    Run("Rotate 900 0 0 0", OpRotate);
    ExpectMatrixNear(g_transformAccumulators[0], gpu::MatRotationY(1.57f), 1e-6f, "rotate 900");

    // Translate then scale into accumulator 1 scales the translation; the reverse order does not.
    ResetAccumulators();
    Run("Translate 1000 2000 3000 1", OpTranslate);
    Run("Scale 2000 2000 2000 1", OpScale);
    EXPECT_FLOAT_EQ(g_transformAccumulators[1].m[3][0], 2.f);
    EXPECT_FLOAT_EQ(g_transformAccumulators[1].m[3][2], 6.f);
    ResetAccumulators();
    Run("Scale 2000 2000 2000 2", OpScale);
    Run("Translate 1000 2000 3000 2", OpTranslate);
    EXPECT_FLOAT_EQ(g_transformAccumulators[2].m[3][0], 1.f);
    EXPECT_FLOAT_EQ(g_transformAccumulators[2].m[0][0], 2.f);

    // Accumulator numbers other than 0..2 change nothing.
    ResetAccumulators();
    for (const char* text : {"Scale 2000 2000 2000 3", "Translate 5 5 5 -1", "Rotate 100 0 0 40"}) {
        Load(std::string(text) + "\nEnd\n");
        g_pc = 0;
        LookupOpcode(ReadWordAt(0)).procedure();
    }
    for (const Mat4& a : g_transformAccumulators) ExpectMatrixNear(a, IdentityMatrix, 0.f, "unchanged");
}

TEST_F(ScatterTest, SettingsModifiersStoreTheirValues) {
    Run("ScatterSource 4 10 -20 30 2", OpScatterSource);
    EXPECT_EQ(g_scatterPointSet, 4);
    EXPECT_EQ(g_scatterScale[1], -20);
    EXPECT_EQ(g_scatterStep, 3);
    Run("ScatterCull 1000 -50 250", OpScatterCull);
    EXPECT_EQ(g_scatterCullOn, 1);
    EXPECT_FLOAT_EQ(g_scatterFar, 10.f);
    EXPECT_FLOAT_EQ(g_scatterNear, -0.5f);
    EXPECT_FLOAT_EQ(g_scatterFarJitter, 2.5f);
    Run("ItemRange 3 9", OpItemRange);
    EXPECT_EQ(g_itemFirst, 3);
    EXPECT_EQ(g_itemLast, 9);
}

TEST_F(ScatterTest, MeshBoundsUseTheFullExtent) {
    const float corners[][3] = {{-1.f, 0.f, 0.f}, {3.f, 1.f, 2.f}, {0.f, 0.5f, 1.f}};
    for (int i = 0; i < 3; ++i) {
        g_scratchVertices[i].x = corners[i][0];
        g_scratchVertices[i].y = corners[i][1];
        g_scratchVertices[i].z = corners[i][2];
    }
    g_scratchVertexCount = 3;
    Run("MeshBounds", OpMeshBounds);
    EXPECT_FLOAT_EQ(g_currentBounds.centreX, 1.f);
    EXPECT_FLOAT_EQ(g_currentBounds.centreY, 0.5f);
    EXPECT_FLOAT_EQ(g_currentBounds.centreZ, 1.f);
    EXPECT_FLOAT_EQ(g_currentBounds.radius, 5.6f);
    g_scratchVertexCount = 0;
    Run("MeshBounds", OpMeshBounds);
    EXPECT_FLOAT_EQ(g_currentBounds.centreX, -1.f);
    EXPECT_FLOAT_EQ(g_currentBounds.radius, 0.f);
}

TEST_F(ScatterTest, RandomScatterDrawsTheSameLayoutEveryRun) {
    // The first three instances after srand(0), box 1 x 1 x 1, no drift.
    const float expected[3][3] = {{0.185460f, -0.462691f, -0.345453f},
                                  {-0.493592f, 0.308783f, -0.368101f},
                                  {0.458454f, 0.448872f, 0.162775f}};
    g_world = gpu::MatTranslation(0.f, 0.f, 1.f);
    for (int run = 0; run < 2; ++run) {
        draws_.clear();
        Run("ScatterMesh 1 -4 0 0 3 1000 1000 1000 0 0 0", OpScatterMesh);
        // Five draws per instance: four for the place, one for the visibility test.
        EXPECT_EQ(platform::CrtRand(), 15921);
        const std::vector<gpu::DrawRecord> draws = BoxDraws();
        ASSERT_EQ(draws.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            const Mat4 want = gpu::MatTranslation(expected[i][0], expected[i][1], expected[i][2] + 1.f);
            ExpectMatrixNear(draws[i].world, want, 1e-5f, "instance " + std::to_string(i));
            EXPECT_EQ(draws[i].start, 0u);
            EXPECT_EQ(draws[i].primCount, 12u);
            EXPECT_EQ(draws[i].stride, 68u);
            EXPECT_EQ(draws[i].stream, g_meshSlotVB[kBoxSlot]);
            EXPECT_EQ(draws[i].indices, g_meshSlotIB[kBoxSlot]);
            EXPECT_EQ(draws[i].states.cull, gpu::Cull::None);
        }
    }
}

TEST_F(ScatterTest, AccumulatorZeroCompoundsPerInstance) {
    Run("ScatterMesh 1 -4 0 0 4 0 0 0 0 0 0\nRotate 450 0 0 0", OpScatterMesh);
    const std::vector<gpu::DrawRecord> draws = BoxDraws();
    ASSERT_EQ(draws.size(), 4u);
    for (int k = 0; k < 4; ++k) {
        const float angle = 0.785f * static_cast<float>(k + 1);
        EXPECT_NEAR(draws[k].world.m[0][0], std::cos(angle), 1e-5f) << k;
        EXPECT_NEAR(draws[k].world.m[0][2], -std::sin(angle), 1e-5f) << k;
    }
}

TEST_F(ScatterTest, PointSetScatterStepsThroughTheSetWithTheGradient) {
    GradientMaterials();
    std::vector<PointRecord> points;
    for (int i = 0; i < 100; ++i) points.push_back({static_cast<std::int16_t>(i), 0, 0});
    SetPoints(2, points);
    g_world = IdentityMatrix;
    Run("ScatterMesh 1 -4 0 0 0 0 0 0 0 0 0 p15=1 p16=2\nScatterSource 2 0 0 0 1", OpScatterMesh);
    const std::vector<gpu::DrawRecord> draws = BoxDraws();
    ASSERT_EQ(draws.size(), 50u);
    for (int k = 0; k < 50; ++k) {
        const int i = 2 * k;
        EXPECT_NEAR(draws[k].world.m[3][0], 0.01f * static_cast<float>(i), 1e-5f) << i;
        EXPECT_NEAR(draws[k].material.diffuse.r, 2.f * static_cast<float>(i) / 100.f, 1e-5f) << i;
        EXPECT_EQ(draws[k].material.emissive.r, 0.f);
    }
    // Without a gradient (p15 = p16 = p3) every instance has material p3 and the blend is not written.
    g_blendedMaterial = gpu::Material{};
    draws_.clear();
    g_materialTable[1].diffuse.g = 0.25f;
    Run("ScatterMesh 1 -4 1 0 0 0 0 0 0 0 0 p15=1 p16=1\nScatterSource 2 0 0 0 0", OpScatterMesh);
    ASSERT_EQ(BoxDraws().size(), 100u);
    EXPECT_EQ(BoxDraws()[99].material.diffuse.g, 0.25f);
    EXPECT_EQ(g_blendedMaterial.diffuse.g, 0.f);
    // A step below 1 is taken as 1; a point set outside 0..14 draws nothing.
    draws_.clear();
    Run("ScatterMesh 1 -4 0 0 0 0 0 0 0 0 0\nScatterSource 2 0 0 0 -3", OpScatterMesh);
    EXPECT_EQ(BoxDraws().size(), 100u);
    draws_.clear();
    Run("ScatterMesh 1 -4 0 0 0 0 0 0 0 0 0\nScatterSource 15 0 0 0 0", OpScatterMesh);
    EXPECT_TRUE(BoxDraws().empty());
}

TEST_F(ScatterTest, PointSetDriftWrapsAgainstThePositiveHalfSpan) {
    // Scale 0: factor 0.01, span 5.12, half span 2.56; drift = FracF(frame / 10 x speed) x 5.12.
    struct Row {
        std::int16_t x;
        int speed;
        double frame;
        float expected;
    };
    const Row rows[] = {
        {0, 1000, 5.0, 2.56f},      // exactly the half span: no wrap
        {0, 1000, 7.0, -1.536f},    // 3.584 wraps back by one span
        {0, -1000, 7.0, -3.584f},   // negative drift is never wrapped below
        {300, -1000, 0.0, 8.12f},   // beyond +2.56 with a negative speed: the span is subtracted
        {300, 0, 7.0, 3.f},         // no speed, no drift and no wrap
    };
    g_world = IdentityMatrix;
    for (const Row& row : rows) {
        SetPoints(3, {{row.x, 0, 0}});
        g_frameTime = row.frame;
        draws_.clear();
        Run("ScatterMesh 1 -4 0 0 0 0 0 0 " + std::to_string(row.speed) + " 0 0\nScatterSource 3 0 0 0 0",
            OpScatterMesh);
        ASSERT_EQ(BoxDraws().size(), 1u);
        EXPECT_NEAR(BoxDraws()[0].world.m[3][0], row.expected, 1e-4f) << row.x << " " << row.speed << " " << row.frame;
    }
}

TEST_F(ScatterTest, VisibilityTestSkipsByDepthAndKeepsTheLayout) {
    g_world = IdentityMatrix;
    g_view = IdentityMatrix;
    g_projection = IdentityMatrix;  // depth = world z of the instance's centre
    g_slotBounds[kBoxSlot] = {0.f, 0.f, 0.f, 1000.f};  // the side tests never hold
    const std::string scatter = "ScatterMesh 1 -4 0 0 40 1000 1000 30000 0 0 0";
    Run(scatter, OpScatterMesh);
    const std::vector<gpu::DrawRecord> all = BoxDraws();
    ASSERT_EQ(all.size(), 40u);
    std::vector<Mat4> kept;
    for (const gpu::DrawRecord& r : all) {
        const float z = r.world.m[3][2];
        if (z >= 0.f && z <= 10.f) kept.push_back(r.world);
    }
    ASSERT_GT(kept.size(), 0u);
    ASSERT_LT(kept.size(), all.size());

    draws_.clear();
    Run(scatter + "\nScatterCull 1000 0 0", OpScatterMesh);
    const std::vector<gpu::DrawRecord> culled = BoxDraws();
    ASSERT_EQ(culled.size(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) ExpectMatrixNear(culled[i].world, kept[i], 0.f, "kept");
    const int next = platform::CrtRand();
    platform::CrtSrand(0);
    for (int i = 0; i < 40 * 5; ++i) platform::CrtRand();
    EXPECT_EQ(next, platform::CrtRand());  // five draws per instance, skipped or not

    // The test holds for its own command only; the limits stay.
    draws_.clear();
    Run(scatter, OpScatterMesh);
    EXPECT_EQ(BoxDraws().size(), 40u);
    EXPECT_FLOAT_EQ(g_scatterFar, 10.f);
}

TEST_F(ScatterTest, DrawMeshPlacesOnceAndClampsTheItemRange) {
    g_world = gpu::MatTranslation(0.f, 0.f, 1.f);
    Run("DrawMesh 1 -4 0 3\nTranslate 1000 0 0 0", OpDrawMesh);
    ASSERT_EQ(BoxDraws().size(), 1u);
    ExpectMatrixNear(BoxDraws()[0].world, gpu::MatTranslation(1.f, 0.f, 1.f), 0.f, "accumulator x world");
    // State left behind.
    ExpectMatrixNear(g_device->GetTransform(gpu::Transform::World), UnitViewMatrix, 0.f, "device world");
    EXPECT_EQ(g_device->Rs().cull, gpu::Cull::None);
    EXPECT_FALSE(g_device->Rs().colorVertex);
    EXPECT_EQ(g_device->Rs().ambientSource, gpu::MatSource::Material);
    EXPECT_EQ(g_blendMode, 3);
    EXPECT_EQ(g_shaderDrawOn, 0);
    EXPECT_EQ(g_scratchTriangleCount, 12);
    EXPECT_EQ(g_scratchVertexCount, 8);

    struct Row {
        const char* chain;
        std::uint32_t start, count;  // count 0: no draw
    };
    const Row rows[] = {
        {"ItemRange 2 5", 6, 3},
        {"ItemRange 5 3", 0, 0},
        {"ItemRange -4 100", 0, 12},
        {"ItemRange 12 12", 0, 0},
        // A chain that rebuilt the scratch mesh bigger still draws only what the slot holds.
        {"Subdivide", 0, 12},
    };
    g_opcodeTable[kOpSubdivide].procedure = [] {
        g_scratchTriangleCount = 500;
        g_scratchIndexCount = 1500;
    };
    for (const Row& row : rows) {
        draws_.clear();
        Run(std::string("DrawMesh 1 -4 0 0\n") + row.chain, OpDrawMesh);
        if (row.count == 0) {
            EXPECT_TRUE(BoxDraws().empty()) << row.chain;
            continue;
        }
        ASSERT_EQ(BoxDraws().size(), 1u) << row.chain;
        EXPECT_EQ(BoxDraws()[0].start, row.start) << row.chain;
        EXPECT_EQ(BoxDraws()[0].primCount, row.count) << row.chain;
    }
}

TEST_F(ScatterTest, CentredViewportDrawsWithTheUnitView) {
    // Aspect factors that differ (the centred square viewport): the draws use the unit view, and the
    // view goes back to g_view afterwards.
    g_aspectFactorY = 0.6f;
    g_view = gpu::MatTranslation(0.f, 0.f, 4.f);
    for (void (*op)() : {OpDrawMesh, OpScatterMesh}) {
        draws_.clear();
        g_device->SetTransform(gpu::Transform::View, g_view);
        Run("ScatterMesh 1 -4 0 0 2 1000 1000 1000", op);
        ASSERT_FALSE(BoxDraws().empty());
        ExpectMatrixNear(BoxDraws()[0].view, UnitViewMatrix, 0.f, "unit view while drawing");
        ExpectMatrixNear(g_device->GetTransform(gpu::Transform::View), g_view, 0.f, "g_view after");
    }
}

TEST_F(ScatterTest, BadIndicesDoNothing) {
    g_device->SetTransform(gpu::Transform::World, gpu::MatTranslation(5.f, 5.f, 5.f));
    const struct {
        const char* text;
        void (*op)();
    } rows[] = {
        {"DrawMesh 64 -4 0 0", OpDrawMesh},           {"DrawMesh -1 -4 0 0", OpDrawMesh},
        {"DrawMesh 1 -4 257 0", OpDrawMesh},          {"ScatterMesh 64 -4 0 0 3 1000 1000 1000", OpScatterMesh},
        {"ScatterMesh 1 -4 -1 0 3 1000 1000 1000", OpScatterMesh},
        {"ScatterMesh 1 -4 0 0 3 1000 1000 1000 p16=300", OpScatterMesh},
        {"ScatterSpinTethered 70 -4 0 0 3", OpScatterSpinTethered},
        {"ScatterSpinWire 1 -4 0 0 3 p15=-2", OpScatterSpinWire},
        {"ScatterOnPoints 1 -4 0 0 3 p18=1 p19=15", OpScatterOnPoints},
    };
    for (const auto& row : rows) {
        g_scatterCullOn = 1;
        Run(row.text, row.op);
        EXPECT_TRUE(draws_.empty()) << row.text;
        ExpectMatrixNear(g_device->GetTransform(gpu::Transform::World), gpu::MatTranslation(5.f, 5.f, 5.f), 0.f,
                         row.text);
    }
    // The scatter has turned its visibility test off before it looks at the slot.
    EXPECT_EQ(g_scatterCullOn, 1);
    Run("ScatterMesh 64 -4 0 0 3", OpScatterMesh);
    EXPECT_EQ(g_scatterCullOn, 0);
}

TEST_F(ScatterTest, ScatterLeavesTheWorldAndRunsTheShaderOnce) {
    g_world = gpu::MatTranslation(0.f, 2.f, 0.f);
    Run("ScatterMesh 1 -4 0 5 2 1000 1000 1000", OpScatterMesh);
    ExpectMatrixNear(g_device->GetTransform(gpu::Transform::World), g_world, 0.f, "device world = g_world");
    EXPECT_EQ(g_device->Rs().cull, gpu::Cull::None);
    EXPECT_EQ(g_blendMode, 5);
    // The cull override decides the instances' cull mode.
    g_cullOverride = 2;
    draws_.clear();
    Run("ScatterMesh 1 -4 0 0 2 1000 1000 1000", OpScatterMesh);
    EXPECT_EQ(BoxDraws()[0].states.cull, gpu::Cull::CCW);
    g_cullOverride = -1;
}

TEST_F(ScatterTest, TetheredSpinDrawsInstancesThenOneLineList) {
    Run("ScatterSpinTethered 1 -4 0 0 4 1000 1000 1000 0 0 0 0 0 0 p17=500 p18=-250 p19=2000", OpScatterSpinTethered);
    ASSERT_EQ(draws_.size(), 5u);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(draws_[i].indexed && draws_[i].primCount == 12) << i;
    const gpu::DrawRecord& lines = draws_[4];
    EXPECT_FALSE(lines.indexed);
    EXPECT_EQ(lines.prim, gpu::Prim::LineList);
    EXPECT_EQ(lines.primCount, 4u);
    EXPECT_EQ(lines.stream, gpu::kNoBuffer);
    EXPECT_EQ(lines.stride, 68u);
    EXPECT_TRUE(lines.states.antialiasedLines);
    EXPECT_EQ(lines.textures[0], gpu::kNoTexture);
    ASSERT_EQ(lines.vertices.size(), 8u * sizeof(EngineVertex));
    const auto* v = reinterpret_cast<const EngineVertex*>(lines.vertices.data());
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(v[2 * i].x, 0.5f);
        EXPECT_FLOAT_EQ(v[2 * i].y, -0.25f);
        EXPECT_FLOAT_EQ(v[2 * i].z, 2.f);
        EXPECT_FLOAT_EQ(v[2 * i + 1].x, draws_[i].world.m[3][0]) << i;
        EXPECT_FLOAT_EQ(v[2 * i + 1].y, draws_[i].world.m[3][1]) << i;
        EXPECT_FLOAT_EQ(v[2 * i + 1].z, draws_[i].world.m[3][2] - 1.f) << i;
        EXPECT_EQ(v[2 * i].diffuse, 0x00FF0000u);
        EXPECT_EQ(v[2 * i + 1].diffuse, 0x00FF0000u);
    }

    // No instances: no instance draws and no lines.
    draws_.clear();
    Run("ScatterSpinTethered 1 -4 0 0 0 1000 1000 1000", OpScatterSpinTethered);
    EXPECT_TRUE(draws_.empty());
}

TEST_F(ScatterTest, SpinTurnsEachInstanceByItsIndex) {
    // Rate 1000 (one degree per frame and index) about y; T = frame / 1000 + 10,000.
    g_world = IdentityMatrix;
    g_frameTime = 0.0;
    Run("ScatterSpinTethered 1 -4 0 0 3 0 0 0 0 0 0 1000 0 0", OpScatterSpinTethered);
    for (int i = 0; i < 3; ++i) {
        const double angle = i * 1.0 * 10000.0 * 3.14 / 180.0;
        EXPECT_NEAR(draws_[i].world.m[0][0], std::cos(angle), 1e-3) << i;
        EXPECT_NEAR(draws_[i].world.m[0][2], -std::sin(angle), 1e-3) << i;
    }
}

TEST_F(ScatterTest, SpinWireDrawsEachInstanceTwiceWithRepeatedGradient) {
    GradientMaterials();
    Run("ScatterSpinWire 1 -4 0 0 4 1000 1000 1000 0 0 0 0 0 0 1 2 1", OpScatterSpinWire);
    ASSERT_EQ(draws_.size(), 8u);
    const float reds[4] = {0.f, 1.f, 0.f, 1.f};  // g = 0, 0.5, 0, 0.5
    for (int i = 0; i < 4; ++i) {
        const gpu::DrawRecord& filled = draws_[2 * i];
        const gpu::DrawRecord& wire = draws_[2 * i + 1];
        EXPECT_EQ(filled.prim, gpu::Prim::TriangleList);
        EXPECT_EQ(wire.prim, gpu::Prim::LineStrip);
        EXPECT_FALSE(filled.indexed || wire.indexed);
        // Eight vertices hold two triangles' worth of three-per-triangle records.
        EXPECT_EQ(filled.primCount, 2u);
        EXPECT_EQ(wire.primCount, 2u);
        EXPECT_FLOAT_EQ(filled.material.diffuse.r, reds[i]) << i;
    }
}

TEST_F(ScatterTest, OnPointsDrawsGroupsWithTurnIndicesAndTheItemMesh) {
    SetPoints(4, {{100, 0, 0}, {200, 0, 0}, {300, 0, 0}});
    g_world = IdentityMatrix;
    // Yaw 30 degrees per turn index; scale 10/1000 so x = 1, 2, 3; no jitter.
    Run("ScatterOnPoints 1 -4 0 0 3 10 10 10 30000 0 0 0 0 0 0 0 0 2 4", OpScatterOnPoints);
    ASSERT_EQ(draws_.size(), 6u);
    const int turns[6] = {0, 1, 1, 2, 2, 3};
    for (int k = 0; k < 6; ++k) {
        const double angle = turns[k] * 30.0 * 3.14 / 180.0;
        EXPECT_NEAR(draws_[k].world.m[0][0], std::cos(angle), 1e-5) << k;
        EXPECT_NEAR(draws_[k].world.m[3][0], static_cast<float>(k / 2 + 1), 1e-5f) << k;
    }
    // 4 discarded draws per point and 3 per item.
    platform::CrtSrand(0);
    for (int i = 0; i < 3 * 4 + 6 * 3; ++i) platform::CrtRand();
    const int next = platform::CrtRand();
    draws_.clear();
    Run("ScatterOnPoints 1 -4 0 0 3 10 10 10 30000 0 0 0 0 0 0 0 0 2 4", OpScatterOnPoints);
    EXPECT_EQ(platform::CrtRand(), next);

    // Zero items per point: nothing drawn, the four draws per point still made.
    draws_.clear();
    Run("ScatterOnPoints 1 -4 0 0 3 10 10 10 0 0 0 0 0 0 0 0 0 0 4", OpScatterOnPoints);
    EXPECT_TRUE(draws_.empty());
    platform::CrtSrand(0);
    for (int i = 0; i < 12; ++i) platform::CrtRand();
    const int afterDiscards = platform::CrtRand();
    Run("ScatterOnPoints 1 -4 0 0 3 10 10 10 0 0 0 0 0 0 0 0 0 0 4", OpScatterOnPoints);
    EXPECT_EQ(platform::CrtRand(), afterDiscards);

    // An item mesh in the chain (matrix mode 1) draws the last group from its slot, its material and
    // the instance's position only.
    StoreBox(2, 0.25f);
    g_meshSlotTriangleCount[2] = 6;  // half the box
    g_materialTable[9].diffuse.b = 0.75f;
    draws_.clear();
    Run("ScatterOnPoints 1 -4 0 0 3 10 10 10 30000 0 0 0 0 0 0 0 0 2 4\nSetItemMesh 2 -4 9 1", OpScatterOnPoints);
    ASSERT_EQ(draws_.size(), 6u);
    for (int k = 4; k < 6; ++k) {
        EXPECT_EQ(draws_[k].stream, g_meshSlotVB[2]);
        EXPECT_EQ(draws_[k].primCount, 6u);
        EXPECT_FLOAT_EQ(draws_[k].material.diffuse.b, 0.75f);
        ExpectMatrixNear(draws_[k].world, gpu::MatTranslation(3.f, 0.f, 0.f), 1e-5f, "item mesh world");
    }
    EXPECT_EQ(draws_[3].stream, g_meshSlotVB[1]);
    // The next command without it in its chain uses its own mesh throughout.
    draws_.clear();
    Run("ScatterOnPoints 1 -4 0 0 3 10 10 10 30000 0 0 0 0 0 0 0 0 2 4", OpScatterOnPoints);
    EXPECT_EQ(draws_[5].stream, g_meshSlotVB[1]);
}

}  // namespace
