// Steps shared by the generators and by the stored-mesh drawers.
#pragma once

#include <cstdint>

// --- the generator tail (generators.cpp), shared by every generator ---
// Counter-clockwise culling and the two material states.
void SetGeneratorStates();
// Cull none, blend preset 0 and, for flat coordinates, the camera view back.
void FinishGenerator(bool flat);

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
