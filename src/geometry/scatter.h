// The state of the stored-mesh drawers and the scatter drawers (the transform accumulators, the
// scatter source and visibility test, the item range and the gradient material) and their shared steps.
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

// --- shared steps of the stored-mesh drawers (mesh_draw.cpp) ---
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
