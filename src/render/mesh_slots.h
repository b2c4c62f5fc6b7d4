// The mesh slots: stored meshes in device buffers, the open mesh build, and their bounds.
#pragma once

#include <cstdint>

#include "platform/gpu/types.h"
#include "render/scratch_mesh.h"

constexpr int kMeshSlotTable = 256;
constexpr int kMeshSlotsCreated = 64;
constexpr std::int32_t kSlot0Vertices = 2097152;
constexpr std::int32_t kSlot0Indices = 6291456;
extern gpu::BufferId g_meshSlotVB[kMeshSlotTable];
extern gpu::BufferId g_meshSlotIB[kMeshSlotTable];
extern std::int32_t g_meshSlotVertexCount[kMeshSlotTable];
extern std::int32_t g_meshSlotTriangleCount[kMeshSlotTable];
extern std::int32_t g_meshSlotIndexCount[kMeshSlotTable];
extern std::int32_t g_meshSlotCapacity[kMeshSlotTable];
extern std::int32_t g_lastMeshSlot;    // last slot whose buffers exist (63)
extern std::int32_t g_meshBuildSlot;   // slot of the open build, -1 when none
extern EngineVertex* g_buildVertices;  // 2,097,152 vertices
extern std::uint32_t* g_buildIndices;  // 6,291,456 indices
// Adds the scratch mesh to the open build.
void AppendScratchToSlot(int slot);
void AppendScratchToBuildSlot();
// Makes the slot's buffers hold its vertex and index counts (they only ever grow; a failure keeps the
// old buffers and shows the "vb" box).
void EnsureMeshCapacity(int slot);
// Uploads the scratch mesh into the slot's buffers (counts and capacity unchanged).
void FillMeshSlot(int slot);

// --- bounds of stored meshes: centre and radius ---
struct MeshBoundsRecord {
    float centreX, centreY, centreZ, radius;
};
extern MeshBoundsRecord g_currentBounds;  // written by the bounds modifier, copied by store and build end
extern MeshBoundsRecord g_slotBounds[kMeshSlotTable];

// --- the item mesh of the scatter-on-points drawing ---
struct ItemMeshSettings {
    std::int32_t matrixMode;  // 1: translation only
    std::int32_t enabled;
    std::int32_t texture;
    std::int32_t material;
    std::int32_t meshSlot;
};
extern ItemMeshSettings g_itemMesh;

// Index check shared by the drawers and point-set commands.
inline bool MeshSlotInRange(std::int32_t slot) { return slot >= 0 && slot <= g_lastMeshSlot && slot < kMeshSlotTable; }
