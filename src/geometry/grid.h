// The generator grid: its triangle list, its neighbour rules and the frame passes that give
// every grid vertex its normal, tangent and binormal. The grid shape itself (g_gridColumns, g_gridRows)
// and its guard live with the scratch mesh.
#pragma once

#include <cstdint>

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
