// Two operators over whole meshes: the displaced grid, quads of the particle buffer placed and lifted
// by the vertex shader of the chain from a vertex texture, and unwelding, which gives every triangle of
// the scratch mesh vertices of its own carrying the triangle's centre.
#include <cstdint>
#include <cstring>

#include "geometry/reshaping.h"
#include "geometry/scatter.h"
#include "platform/gpu/math.h"
#include "render/scratch_draw.h"
#include "render/scratch_mesh.h"
#include "render/texture_slots.h"
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/display.h"
#include "runtime/engine_buffers.h"
#include "runtime/interpreter.h"

namespace {

// Quads of the particle buffer: six of its vertices each.
constexpr std::int64_t kDisplacedGridMaxQuads = 262144;

}  // namespace

// p1 columns, p2 rows, p3 = 1 wraps the vertex texture in u, p4 = 1 wraps it in v, p5 texture slot
void OpDisplacedGrid() {
    UseMaterialColours();
    const std::int32_t columns = ReadParam(g_pc, 1);
    const std::int32_t rows = ReadParam(g_pc, 2);
    const bool wrapU = ReadParam(g_pc, 3) == 1, wrapV = ReadParam(g_pc, 4) == 1;
    const std::int32_t slot = ReadParam(g_pc, 5);
    if (columns < 1 || rows < 1 || std::int64_t{rows} * columns > kDisplacedGridMaxQuads) return;
    g_gridColumns = columns;
    g_gridRows = rows;
    g_device->SetStream(g_particleVB);
    g_device->SetLayout(gpu::VertexLayout::Particle());
    const std::int64_t quads = std::int64_t{rows} * columns;
    SetScratchCounts({.vertices = static_cast<std::int32_t>((std::int64_t{rows} + 1) * (std::int64_t{columns} + 1)),
                      .triangles = static_cast<std::int32_t>(2 * quads),
                      .indices = static_cast<std::int32_t>(6 * quads)});
    g_device->Rs().cull = gpu::Cull::None;
    g_transformAccumulators[0] = gpu::MatIdentity();
    const gpu::Mat4 world = g_world;
    RunModifierChain();
    g_transformAccumulators[0] = gpu::MatMultiply(g_transformAccumulators[0], world);
    g_device->SetTransform(gpu::Transform::World, g_transformAccumulators[0]);

    constexpr int kVertexSampler = gpu::kVertexSamplerBase;
    if (slot >= 0 && slot < kTextureSlots) g_device->SetTexture(kVertexSampler, g_textureSlots[slot]);
    gpu::SamplerState& sampler = g_device->Sampler(kVertexSampler);
    sampler.u = wrapU ? gpu::Address::Wrap : gpu::Address::Clamp;
    sampler.v = wrapV ? gpu::Address::Wrap : gpu::Address::Clamp;
    g_device->Draw(gpu::Prim::TriangleList, 0, ScratchTrianglesToDraw());

    CameraViewIfCentredSquare();
    g_device->SetTransform(gpu::Transform::World, UnitViewMatrix);
    g_device->Rs().cull = gpu::Cull::None;
    g_device->SetLayout(gpu::VertexLayout::Engine());
}

// No parameters.
void OpUnweldFaces() {
    const std::int32_t count = g_scratchIndexCount;
    std::int32_t vertices = g_scratchVertexCount;
    if (vertices < 0) vertices = 0;
    if (vertices > kScratchVertices) vertices = kScratchVertices;
    // Every corner becomes a vertex of its own: the corners must fit the scratch mesh and name vertices
    // that exist.
    if (count < 0 || count > kScratchVertices) return;
    const std::int32_t n = count - count % 3;
    for (std::int32_t k = 0; k < n; ++k) {
        if (g_scratchIndices[k] >= static_cast<std::uint32_t>(vertices)) return;
    }
    if (vertices > 0) {
        std::memcpy(g_vertexWorkBuffer, g_scratchVertices, static_cast<std::size_t>(vertices) * sizeof(EngineVertex));
    }
    for (std::int32_t k = 0; k < n; ++k) g_scratchVertices[k] = g_vertexWorkBuffer[g_scratchIndices[k]];
    g_gridColumns = n;
    g_gridRows = 1;
    for (std::int32_t k = 0; k < n; k += 3) {
        EngineVertex* v = &g_scratchVertices[k];
        const float cx = (v[1].x + v[0].x + v[2].x) / 3.f;
        const float cy = (v[1].y + v[0].y + v[2].y) / 3.f;
        const float cz = (v[1].z + v[0].z + v[2].z) / 3.f;
        for (int i = 0; i < 3; ++i) v[i].SetBinormal(cx, cy, cz);
    }
    // The vertices are now in triangle order: so is the index list.
    for (std::int32_t k = 0; k < n; ++k) g_scratchIndices[k] = static_cast<std::uint32_t>(k);
    SetScratchCounts({.vertices = n, .triangles = n / 3, .indices = n});
}
