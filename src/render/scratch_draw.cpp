// Steps shared by the commands that build a mesh in the scratch mesh and draw it.
#include "render/scratch_draw.h"

#include "render/materials_lights.h"
#include "render/mesh_slots.h"
#include "render/presets.h"
#include "render/texture_slots.h"
#include "render/transforms.h"
#include "runtime/display.h"
#include "runtime/engine_buffers.h"

void SetScratchCounts(ScratchCounts counts) {
    g_scratchVertexCount = counts.vertices;
    g_scratchTriangleCount = counts.triangles;
    g_scratchIndexCount = counts.indices;
}

void SetScratchCountsFromSlot(int slot) {
    SetScratchCounts({.vertices = g_meshSlotVertexCount[slot],
                      .triangles = g_meshSlotTriangleCount[slot],
                      .indices = g_meshSlotIndexCount[slot]});
}

// A negative count is clamped to 0 before the unsigned cast; otherwise -1 would become
// 4,294,967,295 primitives.
std::uint32_t ScratchTrianglesToDraw() {
    return static_cast<std::uint32_t>(g_scratchTriangleCount > 0 ? g_scratchTriangleCount : 0);
}

void WriteScratchQuad(std::int64_t k, const ScratchQuad& quad) {
    const float corners[4][4] = {{quad.x0, quad.y0, quad.u0, quad.v0},
                                 {quad.x1, quad.y0, quad.u1, quad.v0},
                                 {quad.x1, quad.y1, quad.u1, quad.v1},
                                 {quad.x0, quad.y1, quad.u0, quad.v1}};
    for (int i = 0; i < 4; ++i) {
        // The caller keeps 4k+3 below kScratchVertices and 6k+5 below kScratchIndices; the
        // function does not check either bound.
        EngineVertex& v = g_scratchVertices[4 * k + i];
        v.x = corners[i][0];
        v.y = corners[i][1];
        v.z = quad.z;
        v.uv[0][0] = corners[i][2];
        v.uv[0][1] = corners[i][3];
        v.diffuse = quad.colour;
    }
    // The indices point at this quad's own vertices: k = 2 writes vertices 8..11 and indices
    // 12..17 as 8, 9, 10, 8, 10, 11.
    const std::uint32_t base = 4u * static_cast<std::uint32_t>(k);
    const std::uint32_t order[6] = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < 6; ++i) g_scratchIndices[6 * k + i] = base + order[i];
}

void WriteShaderQuad(gpu::Device& device, float half) {
    // Zero-initialised, so z, the normals, the diffuse colour and pairs 1..4 are all 0.
    EngineVertex quad[4] = {};
    const float corners[4][4] = {
        {-half, -half, 0.f, 0.f}, {half, -half, 1.f, 0.f}, {-half, half, 0.f, 1.f}, {half, half, 1.f, 1.f}};
    for (int i = 0; i < 4; ++i) {
        quad[i].x = corners[i][0];
        quad[i].y = corners[i][1];
        quad[i].uv[0][0] = corners[i][2];
        quad[i].uv[0][1] = corners[i][3];
    }
    // The corners run (-,-), (+,-), (-,+), (+,+), a Z order rather than the loop order of
    // WriteScratchQuad, so the second triangle is (1, 3, 2).
    const std::uint32_t indices[6] = {0, 1, 2, 1, 3, 2};
    device.WriteBuffer(g_quadVB, 0, quad, sizeof quad);
    device.WriteBuffer(g_quadIB, 0, indices, sizeof indices);
}

namespace {

// FillMeshSlot leaves slot 0's counts and capacity unchanged, so the draws below take their
// primitive count from the scratch mesh.
void UploadScratchToSlot0(bool indices) {
    FillMeshSlot(0);
    g_device->SetLayout(gpu::VertexLayout::Engine());
    g_device->SetStream(g_meshSlotVB[0]);
    if (indices) g_device->SetIndices(g_meshSlotIB[0]);
}

}  // namespace

void DrawScratchFromSlot0() {
    UploadScratchToSlot0(true);
    g_device->DrawIndexed(gpu::Prim::TriangleList, 0, ScratchTrianglesToDraw());
}

void DrawScratchFromSlot0Unindexed() {
    UploadScratchToSlot0(false);
    g_device->Draw(gpu::Prim::TriangleList, 0, ScratchTrianglesToDraw());
}

void CopyScratchVerticesToSlot0(std::int64_t vertices) {
    // When the count does not fit, the upload is skipped but the stream is still bound, so a draw
    // reads whatever slot 0 held before.
    if (vertices > 0 && vertices <= kScratchVertices) {
        g_device->WriteBuffer(g_meshSlotVB[0], 0, g_scratchVertices,
                              static_cast<std::size_t>(vertices) * sizeof(EngineVertex));
    }
    g_device->SetLayout(gpu::VertexLayout::Engine());
    g_device->SetStream(g_meshSlotVB[0]);
}

void UseVertexColours() {
    gpu::RenderState& rs = g_device->Rs();
    rs.colorVertex = true;
    rs.ambientSource = gpu::MatSource::Color1;
    // Entry kMaterialCount - 1, i.e. 256, is the default material.
    SetMaterialChecked(&g_materialTable[kMaterialCount - 1]);
}

void UseMaterialColours() {
    gpu::RenderState& rs = g_device->Rs();
    rs.colorVertex = false;
    rs.ambientSource = gpu::MatSource::Material;
}

void BindTextureAndMaterial(std::int32_t texture, std::int32_t material) {
    // Copy 0 is the target, so texture -1 grabs a fresh screen copy into copy #0.
    BindTexture(0, texture, 0);
    if (material >= 0 && material < kMaterialCount) SetMaterialChecked(&g_materialTable[material]);
}

bool CentredSquareViewport() { return g_aspectFactorX != g_aspectFactorY; }

// Callers pair this with CameraViewIfCentredSquare, which restores the camera view under the same
// condition.
bool UnitViewIfCentredSquare() {
    const bool centred = CentredSquareViewport();
    if (centred) g_device->SetTransform(gpu::Transform::View, UnitViewMatrix);
    return centred;
}

void CameraViewIfCentredSquare() {
    if (CentredSquareViewport()) ApplyViewTransform(kCurrentMatrix);
}
