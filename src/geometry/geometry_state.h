// Mesh and scene state shared by the geometry operators: the grid guard, the selection weights, the
// box's face table and the light matrix. The grid shape itself (g_gridColumns, g_gridRows) and the
// scratch mesh live with the render state.
#pragma once

#include <cstdint>

#include "platform/gpu/types.h"
#include "render/render_state.h"

// --- the generator grid ---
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

// --- selection weights: weight of grid vertex (r, c) at entry r * 512 + c, read as w / 256 ---
constexpr std::int32_t kSelectionRowStride = 512;
// Covers every index a legal grid reaches (1,023 rows by 1,023 columns, or one row of 2^20 columns).
constexpr std::int32_t kSelectionWeights = 1048576 + 1024;
extern std::int32_t SelectionWeights[kSelectionWeights];
// Entry r * 512 + c; reads give 0 and writes are dropped beyond the table.
std::int32_t SelWeightAt(std::int32_t r, std::int32_t c);
void SetSelWeight(std::int32_t r, std::int32_t c, std::int32_t weight);
// The weight as a factor: w * 0.00390625 in single precision.
float SelFactorAt(std::int32_t r, std::int32_t c);

// --- the box generator's faces: first record and one past the last of each of the six faces ---
extern std::int32_t g_boxFaceFirst[6];
extern std::int32_t g_boxFaceEnd[6];

// --- light views ---
// The light matrix the light-capture command stores (view x world) and the shadow filter reads.
extern gpu::Mat4 LightMatrix;

// --- model files: the mesh table of the .x commands and the corner limit of the OBJ and FBX commands ---
// A loaded .x mesh: the triangles of its first subset, unindexed, in a buffer of engine vertices.
struct XMesh {
    bool loaded = false;
    gpu::BufferId vertices = gpu::kNoBuffer;  // none when the subset is empty
    std::int32_t triangleCount = 0;
};
constexpr int kMeshTableEntries = 100;
extern XMesh g_meshTable[kMeshTableEntries];  // MeshTable: entries 0..99, all empty at start

// Largest number of corners an OBJ or FBX command reads (the scratch mesh's room); tests lower it.
extern std::int32_t g_modelCornerLimit;

// Empties a mesh-table entry and releases its buffer.
void ReleaseXMesh(int entry);
// The world transform of the .x draw command at `pc`: turned (p6 yaw, p7 pitch, p8 roll in tenths of
// degrees), scaled by p5/10000, then moved by (p2, p3, p4)/1000.
gpu::Mat4 XMeshWorld(std::int32_t pc);
