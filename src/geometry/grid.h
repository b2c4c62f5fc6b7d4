// The generator grid: its guard, its triangle list, its neighbour rules and the frame passes that give
// every grid vertex its normal, tangent and binormal. The grid shape itself (g_gridColumns, g_gridRows)
// lives with the scratch mesh.
#pragma once

#include <cstdint>

// The current grid as every grid writer and reader sees it. `valid` holds when C >= 0, R >= 0 and the
// (R+1)(C+1) vertices, counted in 64 bits, fit the scratch mesh; an operator does nothing on an invalid
// grid (so nothing happens when R < 0, and a row with C < 0 is never visited).
struct GridView {
    bool valid;
    std::int32_t columns;   // C, the last column index
    std::int32_t rows;      // R, the last row index
    std::int64_t vertices;  // (R+1)(C+1) when valid, else 0
};
GridView CurrentGrid();
// True when `vertices` records fit the scratch mesh (a count below 0 never does).
bool GridFitsScratch(std::int64_t vertices);

// Writes the triangle list of the current grid into g_scratchIndices from entry 0 (two triangles per
// quad, rows in order); nothing when R <= 0 or C <= 0. The caller sets the counts.
void BuildGridIndices();
// The scratch counts of the current grid: (R+1)(C+1) vertices and 2RC triangles, computed in 64 bits.
void SetGridCounts();
// Difference of two grid positions, P(rowB, colB) - P(rowA, colA), after a neighbour rule.
struct GridDelta {
    float x, y, z;
};
using GridDeltaRule = GridDelta (*)(std::int32_t colA, std::int32_t rowA, std::int32_t colB, std::int32_t rowB);
GridDelta GridDeltaWrapBoth(std::int32_t colA, std::int32_t rowA, std::int32_t colB, std::int32_t rowB);
GridDelta GridDeltaSphere(std::int32_t colA, std::int32_t rowA, std::int32_t colB, std::int32_t rowB);
GridDelta GridDeltaWrapU(std::int32_t colA, std::int32_t rowA, std::int32_t colB, std::int32_t rowB);
GridDelta GridDeltaClamp(std::int32_t colA, std::int32_t rowA, std::int32_t colB, std::int32_t rowB);
extern GridDeltaRule g_gridDeltaRule;  // the rule of the last frame pass
// The frame pass with the current rule: normals, tangents and binormals of every grid vertex.
void ComputeGridFrames();
void ComputeFramesTorus();
void ComputeFramesSphere();
void ComputeFramesCylinder();
void ComputeFramesSheet();
void ComputeFramesBox();  // the sheet rule over the stacked faces, then each face's border normals

// The box generator's faces: first record and one past the last of each of the six faces.
extern std::int32_t g_boxFaceFirst[6];
extern std::int32_t g_boxFaceEnd[6];
