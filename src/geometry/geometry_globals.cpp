// The geometry side's tables: the box faces, and the state of the cameras, the
// drawers, the point sets and the re-shaping modifiers.
#include "geometry/cameras.h"
#include "geometry/grid.h"
#include "geometry/noise.h"
#include "geometry/point_sets.h"
#include "geometry/reshaping.h"
#include "geometry/scatter.h"
#include "render/scratch_mesh.h"

std::int32_t g_boxFaceFirst[6] = {};
std::int32_t g_boxFaceEnd[6] = {};

// --- cameras, placement, stored-mesh drawing and point sets ---
gpu::Mat4 g_viewBeforeLight{};
std::int32_t g_lightViewActive = 0;
gpu::Mat4 g_transformAccumulators[kTransformAccumulators] = {};
gpu::Mat4 g_transformStep{};
std::int32_t g_scatterPointSet = 0;
std::int32_t g_scatterScale[3] = {};
std::int32_t g_scatterStep = 0;
std::int32_t g_scatterCullOn = 0;
float g_scatterFar = 0.f, g_scatterNear = 0.f, g_scatterFarJitter = 0.f;
std::int32_t g_itemFirst = 0, g_itemLast = 0;
gpu::Material g_blendedMaterial{};
PointRecord g_pointPositions[kPointSets][kPointsPerSet] = {};
PointRecord g_pointUvs[kPointSets][kPointsPerSet] = {};
std::int32_t g_pointCounts[kPointSets] = {};
std::int32_t g_cpuImageEdge = 0;

// --- re-shaping modifiers, the tree, the mosaic and unwelding ---
EngineVertex g_vertexWorkBuffer[kScratchVertices] = {};
float g_noiseOctaveOffsets[8] = {};
std::int32_t g_treeVertexCount = 0, g_treeIndexCount = 0;
double g_treeLevel = 0.0;
