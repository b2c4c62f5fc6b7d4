// The grid guard and the selection-weight table: every grid writer and reader leans on them.
#include <gtest/gtest.h>

#include <cstdint>

#include "geometry/grid.h"
#include "geometry/selection_weights.h"
#include "render/scratch_mesh.h"

namespace {

struct GridCase {
    std::int32_t columns, rows;
    bool valid;
    std::int64_t vertices;
};

TEST(GeometryState, GridGuardChecksTheShapeIn64Bits) {
    const GridCase cases[] = {
        {1, 1, true, 4},
        {0, 0, true, 1},
        {1023, 1023, true, 1048576},
        {1048575, 0, true, 1048576},      // one row of 2^20 columns
        {1024, 1023, false, 0},           // one column too many
        {-1, 5, false, 0},
        {5, -1, false, 0},
        {65535, 65535, false, 0},         // (R+1)(C+1) = 2^32 wraps to 0 in 32 bits
        {2147483647, 2147483647, false, 0},
    };
    const std::int32_t savedC = g_gridColumns, savedR = g_gridRows;
    for (const GridCase& k : cases) {
        g_gridColumns = k.columns;
        g_gridRows = k.rows;
        const GridView g = CurrentGrid();
        EXPECT_EQ(g.valid, k.valid) << k.columns << "x" << k.rows;
        EXPECT_EQ(g.vertices, k.vertices) << k.columns << "x" << k.rows;
    }
    g_gridColumns = savedC;
    g_gridRows = savedR;
}

TEST(GeometryState, SelectionWeightsKeepTheRowStrideAndStayInTheTable) {
    SetSelWeight(2, 3, 200);
    EXPECT_EQ(SelectionWeights[2 * 512 + 3], 200);
    EXPECT_EQ(SelWeightAt(2, 3), 200);
    EXPECT_FLOAT_EQ(SelFactorAt(2, 3), 200.f / 256.f);
    // Column 512 of row 0 is entry 512, the first entry of row 1.
    SetSelWeight(0, 512, 77);
    EXPECT_EQ(SelWeightAt(1, 0), 77);
    // The largest generator index and the one-row unweld shape are inside; beyond, nothing.
    SetSelWeight(1023, 1023, 9);
    EXPECT_EQ(SelWeightAt(1023, 1023), 9);
    SetSelWeight(0, 1048575, 8);
    EXPECT_EQ(SelWeightAt(0, 1048575), 8);
    SetSelWeight(5000, 0, 7);
    EXPECT_EQ(SelWeightAt(5000, 0), 0);
    SetSelWeight(-1, 0, 7);
    EXPECT_EQ(SelWeightAt(-1, 0), 0);
}

TEST(GeometryState, FrameAccessorsUseTexturePairsTwoToFour) {
    EngineVertex v{};
    v.SetTangent(1.f, 2.f, 3.f);
    v.SetBinormal(4.f, 5.f, 6.f);
    EXPECT_EQ(v.uv[2][0], 1.f);
    EXPECT_EQ(v.uv[2][1], 2.f);
    EXPECT_EQ(v.uv[3][0], 3.f);
    EXPECT_EQ(v.uv[3][1], 4.f);
    EXPECT_EQ(v.uv[4][0], 5.f);
    EXPECT_EQ(v.uv[4][1], 6.f);
    // Bytes 44 to 67 of the 68-byte record.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&v);
    const auto* tangentX = reinterpret_cast<const unsigned char*>(&v.uv[2][0]);
    EXPECT_EQ(tangentX - bytes, 44);
    EXPECT_EQ(v.TangentZ(), 3.f);
    EXPECT_EQ(v.BinormalX(), 4.f);
}

}  // namespace
