// Steps shared by the commands that build a mesh in the scratch mesh and draw it: the scratch counts,
// the quad writer, the upload and draw through mesh slot 0, the two colour-source presets of the
// fixed-function lighting, and the unit view of the centred-square viewport; and the quad of the shader
// passes.
#pragma once

#include <cstdint>

#include "platform/gpu/device.h"

// --- scratch counts ---
// The three counts of the scratch mesh, set together:
//     SetScratchCounts({.vertices = 4, .triangles = 2, .indices = 6});
struct ScratchCounts {
    std::int32_t vertices, triangles, indices;
};
void SetScratchCounts(ScratchCounts counts);
// The counts of a list of `quads` quads, each four vertices and two triangles.
constexpr ScratchCounts QuadListCounts(std::int32_t quads) {
    return {.vertices = 4 * quads, .triangles = 2 * quads, .indices = 6 * quads};
}
// The counts mesh slot `slot` (0..kMeshSlotTable - 1) holds.
void SetScratchCountsFromSlot(int slot);
// The scratch triangle count as a draw's primitive count: none for a count below 0.
std::uint32_t ScratchTrianglesToDraw();

// --- quads ---
// A quad with corners (x0, y0), (x1, y0), (x1, y1), (x0, y1) at depth z, texture pair 0 running from
// (u0, v0) to (u1, v1) in the same order, and one colour.
struct ScratchQuad {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
    float z;
    std::uint32_t colour;
};
// Writes quad k as scratch vertices 4k..4k+3 and indices 6k..6k+5, the two triangles (0, 1, 2) and
// (0, 2, 3) of its corners; normals and the other texture pairs keep what the scratch mesh held.
void WriteScratchQuad(std::int64_t k, const ScratchQuad& quad);

// --- the shader quad ---
// Writes the quad of the full-target shader passes into g_quadVB and g_quadIB: corners at -half..half in
// x and y, texture pair 0 from (0, 0) to (1, 1), the triangles (0, 1, 2) and (1, 3, 2).
void WriteShaderQuad(gpu::Device& device, float half);

// --- mesh slot 0 ---
// Uploads the scratch mesh into mesh slot 0 and draws it, bound with the engine layout, as an indexed
// triangle list of the scratch triangle count.
void DrawScratchFromSlot0();
// The same without the index buffer: the vertices are in triangle order.
void DrawScratchFromSlot0Unindexed();
// Copies the first `vertices` scratch vertices straight into slot 0's vertex buffer (skipped when they do
// not fit) and binds it as stream 0 with the engine layout.
void CopyScratchVerticesToSlot0(std::int64_t vertices);

// --- where the lighting takes its colours ---
// From the vertices: colour vertex on, ambient from vertex colour 1, and the default material.
void UseVertexColours();
// From the material: colour vertex off, ambient from the material (the caller sets the material).
void UseMaterialColours();
// The texture on stage 0 (a fresh screen copy for -1) and the material; a material outside the table
// is skipped.
void BindTextureAndMaterial(std::int32_t texture, std::int32_t material);

// --- the centred-square viewport ---
// True while the viewport is the centred square (its aspect factors differ): flat coordinates are
// then drawn with the unit view.
bool CentredSquareViewport();
// Sets the device view to the unit view in the centred square; returns whether it did.
bool UnitViewIfCentredSquare();
// Sets the device view back to the camera view in the centred square.
void CameraViewIfCentredSquare();
