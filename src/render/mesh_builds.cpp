// Mesh builds: a slot opened by the mesh-begin command collects the scratch geometry of the commands
// that follow it in the shared accumulation buffers.
#include <algorithm>

#include "render/mesh_slots.h"
#include "render/scratch_mesh.h"
#include "runtime/command.h"

namespace {

constexpr std::int32_t kBuildVertexLimit = 1048576;

}  // namespace

void AppendScratchToSlot(int slot) {
    if (slot < 0 || slot > g_lastMeshSlot || g_buildVertices == nullptr || g_buildIndices == nullptr) return;
    const std::int64_t vertexBase = std::max(g_meshSlotVertexCount[slot], 0);
    const std::int64_t indexBase = std::max(g_meshSlotIndexCount[slot], 0);
    const std::int32_t vertices = std::max(g_scratchVertexCount, 0);
    const std::int32_t indices = std::max(g_scratchIndexCount, 0);
    const std::int32_t triangles = std::max(g_scratchTriangleCount, 0);
    if (vertexBase + vertices > kBuildVertexLimit) return;
    // The index accumulation holds 6,291,456 entries: an append that would pass it is dropped as well.
    if (indexBase + indices > kSlot0Indices) return;
    // The scratch indices stay rebased after the append, as callers that reuse them expect.
    for (std::int32_t i = 0; i < indices; ++i) g_scratchIndices[i] += static_cast<std::uint32_t>(vertexBase);
    std::copy_n(g_scratchVertices, vertices, g_buildVertices + vertexBase);
    std::copy_n(g_scratchIndices, indices, g_buildIndices + indexBase);
    g_meshSlotVertexCount[slot] = static_cast<std::int32_t>(vertexBase + vertices);
    g_meshSlotTriangleCount[slot] = std::max(g_meshSlotTriangleCount[slot], 0) + triangles;
    g_meshSlotIndexCount[slot] = static_cast<std::int32_t>(indexBase + indices);
}

void AppendScratchToBuildSlot() { AppendScratchToSlot(g_meshBuildSlot); }

// p1 mesh slot that the build collects into.
void OpMeshBegin() {
    const std::int32_t slot = ReadParam(g_pc, 1);
    if (slot < 0 || slot > g_lastMeshSlot) return;
    g_meshSlotVertexCount[slot] = g_meshSlotTriangleCount[slot] = g_meshSlotIndexCount[slot] = 0;
    g_meshBuildSlot = slot;
}

// p1 mesh slot that the scratch mesh is appended to.
void OpAppendMesh() { AppendScratchToSlot(ReadParam(g_pc, 1)); }
