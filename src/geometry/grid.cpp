// The generator grid: its triangle list, the four neighbour rules and the per-vertex frame pass
// (normal from neighbour differences, tangent and binormal from the texture-coordinate derivatives).
#include <cmath>
#include <cstdint>

#include "geometry/grid.h"
#include "geometry/grid_generator.h"
#include "render/scratch_draw.h"
#include "render/scratch_mesh.h"

// The rule ComputeGridFrames reads. Each ComputeFrames wrapper below sets it just before its pass,
// so it holds the rule of the last pass; until the first pass runs it is GridDeltaClamp.
GridDeltaRule g_gridDeltaRule = GridDeltaClamp;

namespace {

// Record of grid vertex (row, col), kept inside the grid: a neighbour the rules leave outside the grid
// (a grid of one column or one row) reads the nearest record of the grid instead.
const EngineVertex& GridVertex(std::int32_t row, std::int32_t col) {
    const std::int64_t columns = std::int64_t{g_gridColumns} + 1;
    const std::int64_t count = CurrentGrid().vertices;
    // Row-major, with C+1 records a row: with 3 columns, row 2 column 1 is record 2·4+1 = 9. The
    // clamps then keep k inside 0..count-1.
    std::int64_t k = std::int64_t{row} * columns + col;
    if (k >= count) k = count - 1;
    if (k < 0) k = 0;
    return g_scratchVertices[k];
}

GridDelta Difference(std::int32_t colA, std::int32_t rowA, std::int32_t colB, std::int32_t rowB) {
    const EngineVertex& a = GridVertex(rowA, colA);
    const EngineVertex& b = GridVertex(rowB, colB);
    return {b.x - a.x, b.y - a.y, b.z - a.z};
}

// One step each way: x > n takes n off, then x < 0 adds n.
std::int32_t Wrap(std::int32_t x, std::int32_t n) {
    // The frame pass asks for at most one step past either edge, so one correction is enough: with
    // n = 8, -1 becomes 7 and 9 becomes 1, while 8 stays, since the grid has columns 0..n.
    if (x > n) x -= n;
    if (x < 0) x += n;
    return x;
}

}  // namespace

void SetGridCounts() {
    const std::int64_t c = g_gridColumns, r = g_gridRows;
    // The products are formed in 64 bits. Example: a 2 × 2 grid gives 9 vertices, 8 triangles and
    // 24 indices.
    SetScratchCounts({.vertices = static_cast<std::int32_t>((r + 1) * (c + 1)),
                      .triangles = static_cast<std::int32_t>(2 * r * c),
                      .indices = static_cast<std::int32_t>(6 * r * c)});
}

void BuildGridIndices() {
    const std::int32_t c = g_gridColumns;
    const std::int32_t r = g_gridRows;
    if (r <= 0 || c <= 0) return;
    const std::int64_t quads = std::int64_t{r} * c;
    // Nothing is written when the list would overrun g_scratchIndices or the grid view is invalid;
    // the 64-bit product keeps 1,023 × 1,023 × 6 from wrapping.
    if (quads * 6 > kScratchIndices || !CurrentGrid().valid) return;
    WriteGridIndices(g_scratchIndices, 0, static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r));
}

std::uint32_t* WriteGridIndices(std::uint32_t* out, std::uint32_t first, std::uint32_t columns, std::uint32_t rows) {
    const std::uint32_t stride = columns + 1;
    for (std::uint32_t row = 0; row < rows; ++row) {
        for (std::uint32_t col = 0; col < columns; ++col) {
            // A quad with top-left record a and record b below it gives triangles (a, a+1, b+1)
            // and (a, b+1, b). Example: columns 2, first 0: stride 3, and the first quad writes 0,
            // 1, 4, 0, 4, 3.
            const std::uint32_t a = first + row * stride + col;
            const std::uint32_t b = a + stride;
            *out++ = a;
            *out++ = a + 1;
            *out++ = b + 1;
            *out++ = a;
            *out++ = b + 1;
            *out++ = b;
        }
    }
    return out;
}

GridDelta GridDeltaWrapBoth(std::int32_t colA, std::int32_t rowA, std::int32_t colB, std::int32_t rowB) {
    return Difference(Wrap(colA, g_gridColumns), Wrap(rowA, g_gridRows), Wrap(colB, g_gridColumns),
                      Wrap(rowB, g_gridRows));
}

GridDelta GridDeltaSphere(std::int32_t colA, std::int32_t rowA, std::int32_t colB, std::int32_t rowB) {
    const std::int32_t r = g_gridRows;
    const std::int32_t half = g_gridColumns / 2;
    float sign = 1.f;
    // A position at or past a pole moves to the nearest inner row (1 or R-1) and half a turn
    // round. The sign turns when rowB moves at the top or rowA at the bottom; in the frame pass
    // that happens only for the along-row difference on rows 0 and R.
    if (rowB <= 0) {
        rowB = 1;
        colB += half;
        sign = -1.f;
    }
    if (rowB >= r) {
        rowB = r - 1;
        colB += half;
    }
    if (rowA <= 0) {
        rowA = 1;
        colA += half;
    }
    if (rowA >= r) {
        rowA = r - 1;
        colA += half;
        sign = -1.f;
    }
    const GridDelta d = Difference(Wrap(colA, g_gridColumns), rowA, Wrap(colB, g_gridColumns), rowB);
    return {sign * d.x, sign * d.y, sign * d.z};
}

GridDelta GridDeltaWrapU(std::int32_t colA, std::int32_t rowA, std::int32_t colB, std::int32_t rowB) {
    // Columns wrap round the seam; rows are clamped only on the sides the frame pass can leave, so
    // the end rows take one-sided differences.
    if (rowA < 0) rowA = 0;
    if (rowB > g_gridRows) rowB = g_gridRows;
    return Difference(Wrap(colA, g_gridColumns), rowA, Wrap(colB, g_gridColumns), rowB);
}

GridDelta GridDeltaClamp(std::int32_t colA, std::int32_t rowA, std::int32_t colB, std::int32_t rowB) {
    // Clamping gives edge vertices a one-sided difference: at column 0, du becomes P(row, 1) -
    // P(row, 0) instead of spanning two columns.
    if (colB < 0) colB = 0;
    if (colA < 0) colA = 0;
    if (colB > g_gridColumns) colB = g_gridColumns;
    if (rowA < 0) rowA = 0;
    if (rowB > g_gridRows) rowB = g_gridRows;
    return Difference(colA, rowA, colB, rowB);
}

void ComputeGridFrames() {
    const GridView grid = CurrentGrid();
    if (!grid.valid) return;
    const GridDeltaRule rule = g_gridDeltaRule;
    const std::int32_t stride = grid.columns + 1;
    const std::int64_t count = grid.vertices;
    std::int64_t k = 0;
    for (std::int32_t a = 0; a <= grid.rows; ++a) {
        for (std::int32_t i = 0; i <= grid.columns; ++i, ++k) {
            // Central differences along the row (du) and down the column (dv), each through the
            // current rule, which decides what a neighbour outside the grid becomes.
            const GridDelta du = rule(i - 1, a, i + 1, a);
            const GridDelta dv = rule(i, a - 1, i, a + 1);
            EngineVertex& v = g_scratchVertices[k];

            // The normal is du × dv, normalised; a zero-length cross product is left as the zero
            // vector.
            float nx = du.y * dv.z - du.z * dv.y;
            float ny = du.z * dv.x - du.x * dv.z;
            float nz = du.x * dv.y - du.y * dv.x;
            const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
            if (length != 0.f) {
                const float inv = 1.f / length;
                nx *= inv;
                ny *= inv;
                nz *= inv;
            }
            v.nx = nx;
            v.ny = ny;
            v.nz = nz;

            // Texture differences forward to the next record and the next row; the last row looks back
            // instead, so nothing after the grid is ever read.
            float du1 = 0.f, dv1 = 0.f, du2 = 0.f, dv2 = 0.f;
            // The next record is taken as it is, so at a row's last column it is the first record
            // of the next row.
            if (k + 1 < count) {
                du1 = g_scratchVertices[k + 1].uv[0][0] - v.uv[0][0];
                dv1 = g_scratchVertices[k + 1].uv[0][1] - v.uv[0][1];
            } else if (k >= 1) {
                du1 = v.uv[0][0] - g_scratchVertices[k - 1].uv[0][0];
                dv1 = v.uv[0][1] - g_scratchVertices[k - 1].uv[0][1];
            }
            if (k + stride < count) {
                du2 = g_scratchVertices[k + stride].uv[0][0] - v.uv[0][0];
                dv2 = g_scratchVertices[k + stride].uv[0][1] - v.uv[0][1];
            } else if (k >= stride) {
                du2 = v.uv[0][0] - g_scratchVertices[k - stride].uv[0][0];
                dv2 = v.uv[0][1] - g_scratchVertices[k - stride].uv[0][1];
            }
            // Tangent and binormal solve the 2×2 system of texture differences against du and dv.
            // Example: du1 0.25, dv1 0, du2 0, dv2 0.5 give det 0.125, f 8, tangent 4·du and
            // binormal 2·dv. A zero det makes f infinite, which the test below catches.
            const float det = dv2 * du1 - du2 * dv1;
            const float f = 1.f / det;
            if (det == 0.f || !std::isfinite(f)) {
                // A degenerate texture mapping has no frame: zero rather than infinities or NaN.
                v.SetTangent(0.f, 0.f, 0.f);
                v.SetBinormal(0.f, 0.f, 0.f);
                continue;
            }
            v.SetTangent(f * (dv2 * du.x - dv1 * dv.x), f * (dv2 * du.y - dv1 * dv.y), f * (dv2 * du.z - dv1 * dv.z));
            v.SetBinormal(f * (du1 * dv.x - du2 * du.x), f * (du1 * dv.y - du2 * du.y), f * (du1 * dv.z - du2 * du.z));
        }
    }
}

void ComputeFramesTorus() {
    g_gridDeltaRule = GridDeltaWrapBoth;
    ComputeGridFrames();
}

void ComputeFramesSphere() {
    g_gridDeltaRule = GridDeltaSphere;
    ComputeGridFrames();
}

void ComputeFramesCylinder() {
    g_gridDeltaRule = GridDeltaWrapU;
    ComputeGridFrames();
}

void ComputeFramesSheet() {
    g_gridDeltaRule = GridDeltaClamp;
    ComputeGridFrames();
}

void ComputeFramesBox() {
    // The sheet pass treats the six stacked faces as one grid, so the first and last rows of a
    // face take their down-column differences across the next face. Those rows then get the
    // normals of the row next inside them; tangents and binormals stay as the sheet pass made
    // them.
    ComputeFramesSheet();
    const GridView grid = CurrentGrid();
    if (!grid.valid) return;
    const std::int64_t stride = std::int64_t{grid.columns} + 1;
    auto copyNormal = [](std::int64_t from, std::int64_t to) {
        if (from < 0 || to < 0 || from >= kScratchVertices || to >= kScratchVertices) return;
        g_scratchVertices[to].nx = g_scratchVertices[from].nx;
        g_scratchVertices[to].ny = g_scratchVertices[from].ny;
        g_scratchVertices[to].nz = g_scratchVertices[from].nz;
    };
    for (int f = 0; f < 6; ++f) {
        for (std::int64_t j = 0; j < stride; ++j) copyNormal(g_boxFaceFirst[f] + stride + j, g_boxFaceFirst[f] + j);
    }
    for (int f = 0; f < 6; ++f) {
        for (std::int64_t j = 0; j < stride; ++j) copyNormal(g_boxFaceEnd[f] - stride - 1 - j, g_boxFaceEnd[f] - 1 - j);
    }
}
