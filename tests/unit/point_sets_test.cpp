// Point sets: sampling the CPU image (grid, tolerance window, random draws, height channel), points
// from a mesh build, and copies of the scratch mesh per point with their caps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "geometry/point_sets.h"
#include "platform/crt_random.h"
#include "runtime/engine_buffers.h"
#include "runtime/opcodes.h"
#include "support/scatter_fixture.h"

namespace {

class PointSetTest : public ScatterTest {
protected:
    void SetUp() override {
        ScatterTest::SetUp();
        if (g_cpuImage == nullptr) g_cpuImage = static_cast<std::uint8_t*>(AllocateEngineBuffer(16777216, "image"));
        std::memset(g_cpuImage, 0, 16777216);
        g_cpuImageEdge = 512;
    }
    static void SetPixel(int x, int y, int channel, std::uint8_t value) {
        g_cpuImage[(static_cast<std::size_t>(y) * g_cpuImageEdge + x) * 4 + channel] = value;
    }
    // Set 7: point k at (10 k, 0, -k) with texture pair (500 k, 0) thousandths.
    static void SetPointsAndUvs() {
        for (int k = 0; k < 3; ++k) {
            g_pointPositions[7][k] = {static_cast<std::int16_t>(10 * k), 0, static_cast<std::int16_t>(-k)};
            g_pointUvs[7][k] = {static_cast<std::int16_t>(500 * k), 0, 0};
        }
        g_pointCounts[7] = 3;
    }
};

TEST_F(PointSetTest, ImageSamplesKeepValuesInsideTheToleranceWindow) {
    // Target 100 with base tolerance 10 and factor 0: values 90..110 are kept. Samples sit at 4, 12, ...
    // Every other sampled pixel reads 0 and is dropped.
    const struct {
        int x, y, value;
        bool kept;
    } samples[] = {{4, 4, 100, true}, {12, 4, 110, true}, {20, 4, 111, false}, {28, 4, 90, true},
                   {36, 4, 89, false}, {508, 508, 105, true}, {5, 4, 100, false} /* not a sample centre */};
    for (const auto& s : samples) {
        SetPixel(s.x, s.y, 2, static_cast<std::uint8_t>(s.value));
        SetPixel(s.x, s.y, 1, 7);  // the height channel
    }
    g_pointCounts[3] = 99;
    g_pointPositions[3][500] = {1, 2, 3};
    Run("ImageToPoints 2 100 1 3 8 10 0 0", OpImageToPoints);
    std::vector<PointRecord> expected;
    for (const auto& s : samples) {
        if (s.kept) expected.push_back({static_cast<std::int16_t>(s.x - 256), 7, static_cast<std::int16_t>(s.y - 256)});
    }
    ASSERT_EQ(g_pointCounts[3], static_cast<std::int32_t>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(g_pointPositions[3][i].x, expected[i].x) << i;
        EXPECT_EQ(g_pointPositions[3][i].y, expected[i].y) << i;
        EXPECT_EQ(g_pointPositions[3][i].z, expected[i].z) << i;
    }
    EXPECT_EQ(g_pointPositions[3][500].x, 0);  // the whole set is cleared first
    // One draw per visited pixel (64 x 64) and two per kept point.
    const int next = platform::CrtRand();
    platform::CrtSrand(0);
    for (int i = 0; i < 64 * 64 + 2 * 4; ++i) platform::CrtRand();
    EXPECT_EQ(next, platform::CrtRand());
}

TEST_F(PointSetTest, ImageSamplingGuards) {
    SetPixel(4, 4, 0, 50);
    g_pointCounts[5] = 42;
    g_pointPositions[5][0] = {9, 9, 9};
    // Spacing 0 clears the positions and keeps the old count.
    Run("ImageToPoints 0 50 0 5 0 10 0 0", OpImageToPoints);
    EXPECT_EQ(g_pointCounts[5], 42);
    EXPECT_EQ(g_pointPositions[5][0].x, 0);
    // A channel outside 0..3 or a set outside 0..14 changes nothing.
    g_pointPositions[5][0] = {9, 9, 9};
    for (const char* text : {"ImageToPoints 4 50 0 5 8 10 0 0", "ImageToPoints 0 50 -1 5 8 10 0 0",
                             "ImageToPoints 0 50 0 15 8 10 0 0", "ImageToPoints 0 50 0 -1 8 10 0 0"}) {
        Run(text, OpImageToPoints);
        EXPECT_EQ(g_pointPositions[5][0].x, 9) << text;
        EXPECT_EQ(g_pointCounts[5], 42) << text;
    }
    // Spacing 1 over a whole 2048 image keeps at most the set's 1,048,576 points.
    g_cpuImageEdge = 2048;
    Run("ImageToPoints 0 0 0 5 1 10 0 0", OpImageToPoints);
    EXPECT_EQ(g_pointCounts[5], kPointsPerSet);
    // Pixel (4, 4) reads 50 and is dropped, so the set ends on the first pixel of row 512.
    EXPECT_EQ(g_pointPositions[5][kPointsPerSet - 1].z, 512 - 1024);
    EXPECT_EQ(g_pointPositions[5][kPointsPerSet - 1].x, 0 - 1024);
}

TEST_F(PointSetTest, MeshPointsComeFromTheOpenBuild) {
    g_meshBuildSlot = 2;
    g_meshSlotVertexCount[2] = 6;
    for (int i = 0; i < 6; ++i) {
        EngineVertex& v = g_scratchVertices[i];
        v = EngineVertex{};
        v.x = 1.25f + static_cast<float>(i);
        v.y = -0.5f;
        v.ny = 1.f;
        v.uv[0][0] = 0.25f;
        v.uv[0][1] = 0.125f * static_cast<float>(i);
    }
    Run("MeshToPoints 6 0 0 1 0", OpMeshToPoints);
    ASSERT_EQ(g_pointCounts[6], 3);
    EXPECT_EQ(g_pointPositions[6][0].x, 125);
    EXPECT_EQ(g_pointPositions[6][1].x, 325);
    EXPECT_EQ(g_pointPositions[6][2].x, 525);
    EXPECT_EQ(g_pointPositions[6][1].y, -50);
    EXPECT_EQ(g_pointUvs[6][0].x, 250);
    EXPECT_EQ(g_pointUvs[6][2].y, 500);
    // Offset along the normal (d = p5 / 100, added to the hundredths), first vertex below 0 taken as 0,
    // vertices left out at the end.
    Run("MeshToPoints 6 -3 2 0 5000", OpMeshToPoints);
    ASSERT_EQ(g_pointCounts[6], 4);
    EXPECT_EQ(g_pointPositions[6][0].y, 0);  // trunc(100 x -0.5 + 50 x 1)
    Run("MeshToPoints 6 0 0 0 50", OpMeshToPoints);
    EXPECT_EQ(g_pointPositions[6][0].y, -49);  // trunc(-50 + 0.5)
    // Without an open build no points are written and the count is 0.
    g_meshBuildSlot = -1;
    Run("MeshToPoints 6 0 0 0 0", OpMeshToPoints);
    EXPECT_EQ(g_pointCounts[6], 0);
}

TEST_F(PointSetTest, InstanceCopiesCarryTheirPointAndNumber) {
    // A 4-vertex, 6-index quad over 3 points.
    for (int i = 0; i < 4; ++i) {
        g_scratchVertices[i] = EngineVertex{};
        g_scratchVertices[i].x = static_cast<float>(i);
        g_scratchVertices[i].nx = 0.5f;
    }
    const std::uint32_t quad[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(g_scratchIndices, quad, sizeof quad);
    g_scratchVertexCount = 4;
    g_scratchIndexCount = 6;
    g_scratchTriangleCount = 2;
    SetPointsAndUvs();
    Run("InstanceAtPoints 7", OpInstanceAtPoints);
    EXPECT_EQ(g_scratchVertexCount, 12);
    EXPECT_EQ(g_scratchIndexCount, 18);
    EXPECT_EQ(g_scratchTriangleCount, 6);
    EXPECT_EQ(g_scratchVertices[0].nx, 0.5f);  // copy 0 keeps its own data
    for (int k = 1; k < 3; ++k) {
        for (int i = 0; i < 4; ++i) {
            const EngineVertex& v = g_scratchVertices[4 * k + i];
            EXPECT_EQ(v.x, static_cast<float>(i));
            EXPECT_EQ(v.uv[1][0], static_cast<float>(k));
            EXPECT_EQ(v.nx, static_cast<float>(10 * k));
            EXPECT_EQ(v.nz, static_cast<float>(-k));
            EXPECT_FLOAT_EQ(v.uv[0][0], 0.5f * static_cast<float>(k));
        }
        for (int j = 0; j < 6; ++j) EXPECT_EQ(g_scratchIndices[6 * k + j], quad[j] + 4u * k);
    }

    // Copies are capped by the scratch mesh: 400,000 vertices fit twice.
    g_scratchVertexCount = 400000;
    g_scratchIndexCount = 6;
    Run("InstanceAtPoints 7", OpInstanceAtPoints);
    EXPECT_EQ(g_scratchVertexCount, 800000);
    EXPECT_EQ(g_scratchIndexCount, 12);
    // ... and by the index list.
    g_scratchVertexCount = 4;
    g_scratchIndexCount = 7000000;
    Run("InstanceAtPoints 7", OpInstanceAtPoints);
    EXPECT_EQ(g_scratchIndexCount, 14000000);
    // An empty set empties the mesh; one point leaves it as it is; a bad set does nothing.
    g_scratchVertexCount = 4;
    g_scratchIndexCount = 6;
    Run("InstanceAtPoints 15", OpInstanceAtPoints);
    EXPECT_EQ(g_scratchVertexCount, 4);
    g_pointCounts[7] = 1;
    Run("InstanceAtPoints 7", OpInstanceAtPoints);
    EXPECT_EQ(g_scratchVertexCount, 4);
    g_pointCounts[7] = 0;
    Run("InstanceAtPoints 7", OpInstanceAtPoints);
    EXPECT_EQ(g_scratchVertexCount, 0);
    EXPECT_EQ(g_scratchIndexCount, 0);
    EXPECT_EQ(g_scratchTriangleCount, 0);
}

}  // namespace
