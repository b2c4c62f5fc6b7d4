// The state of the stored-mesh drawers and the scatter drawers: the transform accumulators, the
// scatter source and visibility test, the item range and the gradient material.
#pragma once

#include <cstdint>

#include "platform/gpu/types.h"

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
