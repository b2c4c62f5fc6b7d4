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

// --- the generator tail (generators.cpp), shared by every generator ---
// Counter-clockwise culling and the two material states.
void SetGeneratorStates();
// Cull none, blend preset 0 and, for flat coordinates, the camera view back.
void FinishGenerator(bool flat);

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

// --- cameras, placement, stored-mesh drawing and point sets ---
// The camera view the light view replaced, and whether a light view waits for the view restore.
extern gpu::Mat4 g_viewBeforeLight;
extern std::int32_t g_lightViewActive;

// The three transform accumulators of the stored-mesh drawers and the step matrix of the last
// rotate, scale or translate modifier.
constexpr int kTransformAccumulators = 3;
extern gpu::Mat4 g_transformAccumulators[kTransformAccumulators];
extern gpu::Mat4 g_transformStep;

// The scatter source: -1 random placement, 0..14 a point set, with the point-set scales (percent)
// and the stride through the set.
extern std::int32_t g_scatterPointSet;
extern std::int32_t g_scatterScale[3];
extern std::int32_t g_scatterStep;
// The scatter visibility test: on for one drawing command, with limits that persist.
extern std::int32_t g_scatterCullOn;
extern float g_scatterFar, g_scatterNear, g_scatterFarJitter;
// The triangles a drawer draws: from g_itemFirst up to, not including, g_itemLast.
extern std::int32_t g_itemFirst, g_itemLast;
// The gradient material of the scatter drawers (ambient, diffuse and specular colours and power only).
extern gpu::Material g_blendedMaterial;

// Point sets: 15 clouds of up to 1,048,576 integer points (position and texture pair each).
constexpr int kPointSets = 15;
constexpr std::int32_t kPointsPerSet = 1048576;
struct PointRecord {
    std::int16_t x, y, z;
};
extern PointRecord g_pointPositions[kPointSets][kPointsPerSet];
extern PointRecord g_pointUvs[kPointSets][kPointsPerSet];  // u and v in thousandths; z unused
extern std::int32_t g_pointCounts[kPointSets];
// Edge of the square image in g_cpuImage (4-byte pixels in the render target's byte order, rows
// bottom-up); 0 until a read-back succeeds.
extern std::int32_t g_cpuImageEdge;
constexpr std::int32_t kCpuImageMaxEdge = 2048;

// Index checks shared by the drawers and point-set commands.
inline bool MeshSlotInRange(std::int32_t slot) { return slot >= 0 && slot <= g_lastMeshSlot && slot < kMeshSlotTable; }
inline bool MaterialInRange(std::int32_t material) { return material >= 0 && material < kMaterialCount; }
inline bool PointSetInRange(std::int32_t set) { return set >= 0 && set < kPointSets; }
// g_view = UnitViewMatrix x T(third row of g_view) x YawPitchRoll x T(0, 0, -2) x T(fourth row of
// g_view), angles in radians; the device view follows at the next view apply.
void OrbitView(float yaw, float pitch, float roll);

// Shared steps of the stored-mesh drawers (mesh_draw.cpp).
// The common start on slot `slot`: flat view in the centred viewport, render states, texture, the
// material `material` (none when -1), blend preset, stream and (when `indices`) index buffer, scratch
// counts of the slot, cull none. False, with nothing changed, for a slot outside 0..g_lastMeshSlot.
bool BeginMeshDraw(std::int32_t slot, std::int32_t texture, std::int32_t material, std::int32_t blend,
                   bool indices);
// Clamps g_itemFirst and then g_itemLast into 0..g_scratchTriangleCount.
void ClampItemRange();
// Draws triangles g_itemFirst..g_itemLast - 1 of the slot's indexed list, kept within the slot's own
// triangle and index counts; nothing when the range is empty.
void DrawSlotItems(std::int32_t slot);
// g_blendedMaterial = Blend3F of the ten colour and power fields of materials a, b and c at g, set
// on the device.
void SetBlendedMaterial(std::int32_t a, std::int32_t b, std::int32_t c, float g);
// The common end of the scatter drawers: the view back after the flat set-up, device world = g_world,
// cull none.
void EndScatterDraw();
// Sets the three accumulators to the identity.
void ResetAccumulators();

// --- re-shaping modifiers, the tree, the mosaic and unwelding ---
// The copy of the grid taken before a pass; holds nothing between commands that anyone relies on.
extern EngineVertex g_vertexWorkBuffer[kScratchVertices];
// The x offset of each octave of FractalNoise (written by the noise displacement before it samples).
extern float g_noiseOctaveOffsets[8];
// The tree's counters of the vertices and indices written so far, and its level fraction.
extern std::int32_t g_treeVertexCount, g_treeIndexCount;
extern double g_treeLevel;

// Value noise on the integer lattice (wrapping 32-bit arithmetic), in -1..1.
float LatticeNoise(std::int32_t x, std::int32_t y);
// Lattice noise smoothed over the 3 x 3 neighbourhood of the truncated coordinates.
float SmoothLatticeNoise(float x, float y);
// Smoothed lattice values between the four surrounding lattice points, cosine-interpolated.
float ValueNoise2D(float x, float y);
float CosineLerp(float a, float b, float x);
// Eight octaves of ValueNoise2D, the absolute value of their sum.
float FractalNoise(float a, float b, float scale);
