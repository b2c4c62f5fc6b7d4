// Mesh slots: their buffers, the upload of the scratch mesh, the store, clear and build-end commands,
// the particle-quad slot filler and the item-mesh settings.
//
// A slot's buffers only ever grow: a slot is recreated only when its counts need more room than its
// buffers have, the new buffers are made before the old ones go, and the index buffer is sized by the
// index count (at least six per vertex). An upload that does not fit is refused and reported once per
// slot and buffer, and indices that point past the uploaded vertices are sent as 0.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/crt_random.h"
#include "platform/message_box.h"
#include "render/mesh_slots.h"
#include "render/scratch_mesh.h"
#include "runtime/command.h"
#include "runtime/display.h"

MeshBoundsRecord g_currentBounds{};
MeshBoundsRecord g_slotBounds[kMeshSlotTable];
ItemMeshSettings g_itemMesh{};

namespace {

constexpr std::size_t kVertexBytes = sizeof(EngineVertex);
constexpr std::size_t kIndexBytes = sizeof(std::uint32_t);

bool s_reportedVertexUpload[kMeshSlotTable];
bool s_reportedIndexUpload[kMeshSlotTable];

bool SlotHasBuffers(int slot) { return slot >= 0 && slot <= g_lastMeshSlot && slot < kMeshSlotTable; }

std::size_t Count(std::int32_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

// Writes vertices to a slot's vertex buffer; false when they do not fit.
bool UploadVertices(int slot, const EngineVertex* vertices, std::int32_t count) {
    const std::size_t bytes = Count(count) * kVertexBytes;
    if (bytes == 0) return true;
    return g_device->WriteBuffer(g_meshSlotVB[slot], 0, vertices, bytes);
}

// Writes indices to a slot's index buffer; an index at or past vertexCount is sent as 0, so the device
// never fetches a vertex that was not uploaded. False when they do not fit.
bool UploadIndices(int slot, const std::uint32_t* indices, std::int32_t count, std::int32_t vertexCount) {
    const std::size_t n = Count(count);
    if (n == 0) return true;
    if (n * kIndexBytes > g_device->BufferSize(g_meshSlotIB[slot])) return false;
    const std::uint32_t limit = static_cast<std::uint32_t>(std::max<std::int32_t>(vertexCount, 0));
    std::uint32_t largest = 0;
    for (std::size_t i = 0; i < n; ++i) largest = std::max(largest, indices[i]);
    if (largest < limit) return g_device->WriteBuffer(g_meshSlotIB[slot], 0, indices, n * kIndexBytes);
    std::vector<std::uint32_t> safe(indices, indices + n);
    for (std::uint32_t& index : safe) {
        if (index >= limit) index = 0;
    }
    return g_device->WriteBuffer(g_meshSlotIB[slot], 0, safe.data(), n * kIndexBytes);
}

void ReportOnce(bool* reported, int slot, const char* caption) {
    if (!reported[slot]) {
        reported[slot] = true;
        ShowNumberBox(caption, slot);
    }
}

}  // namespace

void EnsureMeshCapacity(int slot) {
    if (!SlotHasBuffers(slot)) return;
    const std::int32_t n = g_meshSlotVertexCount[slot];
    const std::size_t vertexBytes = Count(n) * kVertexBytes;
    const std::size_t indexBytes = std::max(Count(n) * 6, Count(g_meshSlotIndexCount[slot])) * kIndexBytes;
    const bool fits = vertexBytes <= g_device->BufferSize(g_meshSlotVB[slot]) &&
                      indexBytes <= g_device->BufferSize(g_meshSlotIB[slot]);
    if (fits) {
        // Empty counts and meshes that fit keep the buffers there are.
        if (n > 0) g_meshSlotCapacity[slot] = n;
        return;
    }
    const gpu::BufferId vertices = g_device->CreateBuffer(std::max(vertexBytes, kVertexBytes));
    const gpu::BufferId indices =
        vertices != gpu::kNoBuffer ? g_device->CreateBuffer(std::max(indexBytes, 6 * kIndexBytes)) : gpu::kNoBuffer;
    if (vertices == gpu::kNoBuffer || indices == gpu::kNoBuffer) {
        g_device->ReleaseBuffer(vertices);
        ShowNumberBox("vb", slot);
        return;
    }
    g_device->ReleaseBuffer(g_meshSlotVB[slot]);
    g_device->ReleaseBuffer(g_meshSlotIB[slot]);
    g_meshSlotVB[slot] = vertices;
    g_meshSlotIB[slot] = indices;
    g_meshSlotCapacity[slot] = n;
    s_reportedVertexUpload[slot] = s_reportedIndexUpload[slot] = false;
}

void FillMeshSlot(int slot) {
    if (!SlotHasBuffers(slot)) {
        platform::MessageBox("fillvb", "error");
        return;
    }
    if (!UploadVertices(slot, g_scratchVertices, g_scratchVertexCount)) {
        ReportOnce(s_reportedVertexUpload, slot, "vb lock error");
    }
    if (!UploadIndices(slot, g_scratchIndices, g_scratchIndexCount, g_scratchVertexCount)) {
        ReportOnce(s_reportedIndexUpload, slot, "ib lock error");
    }
}

// p1 mesh slot that takes the scratch mesh.
void OpStoreMesh() {
    const int slot = ReadParam(g_pc, 1);
    if (!SlotHasBuffers(slot)) return;
    g_meshSlotVertexCount[slot] = g_scratchVertexCount;
    g_meshSlotTriangleCount[slot] = g_scratchTriangleCount;
    g_meshSlotIndexCount[slot] = g_scratchIndexCount;
    EnsureMeshCapacity(slot);
    FillMeshSlot(slot);
    g_slotBounds[slot] = g_currentBounds;
}

// p1 mesh slot whose counts are cleared.
void OpClearMeshSlot() {
    const int slot = ReadParam(g_pc, 1);
    if (!SlotHasBuffers(slot)) return;
    g_meshSlotVertexCount[slot] = g_meshSlotTriangleCount[slot] = g_meshSlotIndexCount[slot] = 0;
}

// No parameters: uploads and closes the open build.
void OpMeshEnd() {
    const int slot = g_meshBuildSlot;
    if (!SlotHasBuffers(slot)) return;  // no open build: nothing to upload
    EnsureMeshCapacity(slot);
    if (!UploadVertices(slot, g_buildVertices, g_meshSlotVertexCount[slot])) {
        ReportOnce(s_reportedVertexUpload, slot, "vb lock error");
    }
    if (!UploadIndices(slot, g_buildIndices, g_meshSlotIndexCount[slot], g_meshSlotVertexCount[slot])) {
        ReportOnce(s_reportedIndexUpload, slot, "ib lock error");
    }
    g_slotBounds[slot] = g_currentBounds;
    g_meshBuildSlot = -1;
}

// p1 mesh slot, p2 texture, p3 material, p4 matrix mode of the scatter's item mesh.
void OpSetItemMesh() {
    g_itemMesh.enabled = 1;
    g_itemMesh.meshSlot = ReadParam(g_pc, 1);
    g_itemMesh.texture = ReadParam(g_pc, 2);
    g_itemMesh.material = ReadParam(g_pc, 3);
    g_itemMesh.matrixMode = ReadParam(g_pc, 4);
}

// p1 mesh slot, p2 number of quads.
void OpParticleQuads() {
    const int slot = ReadParam(g_pc, 1);
    if (!SlotHasBuffers(slot)) return;
    const std::int32_t n = std::max<std::int32_t>(ReadParam(g_pc, 2), 0);
    platform::CrtSrand(0);
    static const float kCorners[4][2] = {{0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f}, {0.f, 1.f}};
    for (std::int32_t q = 0; q < n; ++q) {
        const float a = static_cast<float>(platform::CrtRand() % 100) / 100.f;
        const float b = static_cast<float>(platform::CrtRand() % 100) / 100.f;
        for (int k = 0; k < 4; ++k) {
            EngineVertex& v = g_scratchVertices[4 * q + k];
            v.uv[0][0] = kCorners[k][0];
            v.uv[0][1] = kCorners[k][1];
            v.uv[1][0] = a;
            v.uv[1][1] = b;
        }
        const std::uint32_t base = static_cast<std::uint32_t>(4 * q);
        std::uint32_t* index = g_scratchIndices + 6 * q;
        index[0] = base;
        index[1] = base + 1;
        index[2] = base + 3;
        index[3] = base + 1;
        index[4] = base + 2;
        index[5] = base + 3;
    }
    g_scratchVertexCount = g_meshSlotVertexCount[slot] = 4 * n;
    g_scratchTriangleCount = g_meshSlotTriangleCount[slot] = 2 * n;
    g_scratchIndexCount = g_meshSlotIndexCount[slot] = 6 * n;
    if (n >= 1) EnsureMeshCapacity(slot);
    FillMeshSlot(slot);
}
