// Tables of the render side that the engine start-up fills, and the guard of the grid shape.
#include "render/materials_lights.h"
#include "render/mesh_slots.h"
#include "render/scratch_mesh.h"
#include "render/texture_slots.h"

EngineVertex g_scratchVertices[kScratchVertices];
std::uint32_t g_scratchIndices[kScratchIndices];
std::int32_t g_scratchVertexCount = 0, g_scratchTriangleCount = 0, g_scratchIndexCount = 0;
// Both values are last indices, so the starting grid is 2 x 2 = 4 vertices; 1023 and 1023 give
// 1024 x 1024 = 1,048,576, exactly kScratchVertices.
std::int32_t g_gridColumns = 1, g_gridRows = 1;

gpu::BufferId g_meshSlotVB[kMeshSlotTable];
gpu::BufferId g_meshSlotIB[kMeshSlotTable];
std::int32_t g_meshSlotVertexCount[kMeshSlotTable];
std::int32_t g_meshSlotTriangleCount[kMeshSlotTable];
std::int32_t g_meshSlotIndexCount[kMeshSlotTable];
std::int32_t g_meshSlotCapacity[kMeshSlotTable];
// -1 means no slot's buffers exist yet.
std::int32_t g_lastMeshSlot = -1;
std::int32_t g_meshBuildSlot = -1;
EngineVertex* g_buildVertices = nullptr;
std::uint32_t* g_buildIndices = nullptr;

// Starts at -1, not 1, so the binding helpers work until something sets the lock to 1.
int g_bindLock = -1;

gpu::Material g_materialTable[kMaterialCount];
gpu::Light g_lightTable[kLightCount];

bool GridFitsScratch(std::int64_t vertices) { return vertices >= 0 && vertices <= kScratchVertices; }

GridView CurrentGrid() {
    const std::int32_t c = g_gridColumns;
    const std::int32_t r = g_gridRows;
    // Negative indices are rejected before the product, because R = -1 would give (0)(C+1) = 0
    // vertices, which GridFitsScratch would accept.
    if (c < 0 || r < 0) {
        return {false, c, r, 0};
    }
    // Both factors are widened before multiplying, so 65536 x 65536 becomes a 64-bit count that
    // GridFitsScratch can reject, rather than a 32-bit overflow.
    const std::int64_t vertices = (std::int64_t{r} + 1) * (std::int64_t{c} + 1);
    if (!GridFitsScratch(vertices)) {
        return {false, c, r, 0};
    }
    return {true, c, r, vertices};
}
