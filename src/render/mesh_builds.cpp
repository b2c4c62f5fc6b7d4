// Mesh builds: a slot opened by the mesh-begin command collects the scratch geometry of the commands
// that follow it in the shared accumulation buffers.
#include <algorithm>

#include "render/render_state.h"
#include "runtime/engine_state.h"

namespace {

constexpr std::int32_t kBuildVertexLimit = 1048576;

}  // namespace

void AppendScratchToSlot(int slot) {
    if (slot < 0 || slot > g_lastMeshSlot) return;
    const std::int64_t vertexBase = g_meshSlotVertexCount[slot];
    const std::int64_t indexBase = g_meshSlotIndexCount[slot];
    if (vertexBase + g_scratchVertexCount > kBuildVertexLimit) return;
    // The index accumulation holds 6,291,456 entries: an append that would pass it is dropped as well.
    if (indexBase + g_scratchIndexCount > kSlot0Indices) return;
    const std::int32_t vertices = std::max(g_scratchVertexCount, 0);
    const std::int32_t indices = std::max(g_scratchIndexCount, 0);
    for (std::int32_t i = 0; i < indices; ++i) g_scratchIndices[i] += static_cast<std::uint32_t>(vertexBase);
    std::copy_n(g_scratchVertices, vertices, g_buildVertices + vertexBase);
    std::copy_n(g_scratchIndices, indices, g_buildIndices + indexBase);
    g_meshSlotVertexCount[slot] += g_scratchVertexCount;
    g_meshSlotTriangleCount[slot] += g_scratchTriangleCount;
    g_meshSlotIndexCount[slot] += g_scratchIndexCount;
}

void AppendScratchToBuildSlot() { AppendScratchToSlot(g_meshBuildSlot); }

void OpMeshBegin() {
    const std::int32_t slot = ReadParam(g_pc, 1);
    if (slot < 0 || slot > g_lastMeshSlot) return;
    g_meshSlotVertexCount[slot] = g_meshSlotTriangleCount[slot] = g_meshSlotIndexCount[slot] = 0;
    g_meshBuildSlot = slot;
}

void OpAppendMesh() { AppendScratchToSlot(ReadParam(g_pc, 1)); }
