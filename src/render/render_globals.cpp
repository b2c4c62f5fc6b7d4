// Tables of the render side that the engine start-up fills, the guard of the grid shape, and the
// C library's policy for memory the rasteriser frees.
#include <malloc.h>

#include "render/materials_lights.h"
#include "render/mesh_slots.h"
#include "render/scratch_mesh.h"
#include "render/texture_slots.h"

EngineVertex g_scratchVertices[kScratchVertices];
std::uint32_t g_scratchIndices[kScratchIndices];
std::int32_t g_scratchVertexCount = 0, g_scratchTriangleCount = 0, g_scratchIndexCount = 0;
std::int32_t g_gridColumns = 1, g_gridRows = 1;

gpu::BufferId g_meshSlotVB[kMeshSlotTable];
gpu::BufferId g_meshSlotIB[kMeshSlotTable];
std::int32_t g_meshSlotVertexCount[kMeshSlotTable];
std::int32_t g_meshSlotTriangleCount[kMeshSlotTable];
std::int32_t g_meshSlotIndexCount[kMeshSlotTable];
std::int32_t g_meshSlotCapacity[kMeshSlotTable];
std::int32_t g_lastMeshSlot = -1;
std::int32_t g_meshBuildSlot = -1;
EngineVertex* g_buildVertices = nullptr;
std::uint32_t* g_buildIndices = nullptr;

int g_bindLock = -1;

gpu::Material g_materialTable[kMaterialCount];
gpu::Light g_lightTable[kLightCount];

bool GridFitsScratch(std::int64_t vertices) { return vertices >= 0 && vertices <= kScratchVertices; }

GridView CurrentGrid() {
    const std::int32_t c = g_gridColumns;
    const std::int32_t r = g_gridRows;
    if (c < 0 || r < 0) {
        return {false, c, r, 0};
    }
    const std::int64_t vertices = (std::int64_t{r} + 1) * (std::int64_t{c} + 1);
    if (!GridFitsScratch(vertices)) {
        return {false, c, r, 0};
    }
    return {true, c, r, vertices};
}

namespace {

// The software rasteriser allocates the bins of every frame anew, in blocks of 64 KB, and frees them
// once the frame is drawn. With the grown tree's 20,000 small triangles the freed blocks at the top of
// the heap pass the C library's trimming threshold, so it gave them back to the system after every frame
// (about 6 MB) and the next frame faulted each page in again, every fault in this multi-threaded process
// also flushing the other cores' address caches: 30 to 40 ms a frame (about 6 ms in the finale's
// scenes, which paid it too). Freed memory is kept for reuse instead, up to 128 MB at the top of the
// heap. Fixing that threshold ends the library's own raising of the mapping threshold, so it is fixed
// too, at the library's upper bound for it: blocks below 32 MB come from the heap, larger ones are
// mapped and given back whole.
[[maybe_unused]] const bool s_freedMemoryKept = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    return true;
}();

}  // namespace
