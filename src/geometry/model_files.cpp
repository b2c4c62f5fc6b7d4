// Model files: .x meshes into the mesh table and drawn from it, OBJ text models and FBX imports into
// mesh slots. The files are read by the platform layer's loaders; these commands place the result.
#include "geometry/model_files.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/assets/model_file.h"
#include "platform/gpu/math.h"
#include "render/materials_lights.h"
#include "render/mesh_slots.h"
#include "render/presets.h"
#include "render/scratch_draw.h"
#include "render/scratch_mesh.h"
#include "render/texture_slots.h"
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/display.h"
#include "runtime/interpreter.h"
#include "runtime/numeric.h"

XMesh g_meshTable[kMeshTableEntries];
std::int32_t g_modelCornerLimit = kScratchVertices;

namespace {

bool IsMeshSlot(int slot) { return slot >= 0 && slot <= g_lastMeshSlot && slot < kMeshSlotsCreated; }

// Position, normal, texture pair 0 and tangent of a corner; the vertex's other fields are left as they are.
void WriteCorner(EngineVertex& v, const platform::ModelCorner& c) {
    v.x = c.position[0];
    v.y = c.position[1];
    v.z = c.position[2];
    v.nx = c.normal[0];
    v.ny = c.normal[1];
    v.nz = c.normal[2];
    v.uv[0][0] = c.uv[0];
    v.uv[0][1] = c.uv[1];
    v.SetTangent(c.tangent[0], c.tangent[1], c.tangent[2]);
}

// Makes the scratch mesh the corners as an unindexed triangle list: vertices 0..N-1, indices 0..N-1.
void CornersToScratch(const std::vector<platform::ModelCorner>& corners) {
    const auto n = static_cast<std::int32_t>(corners.size());
    for (std::int32_t i = 0; i < n; ++i) {
        WriteCorner(g_scratchVertices[i], corners[static_cast<std::size_t>(i)]);
        g_scratchIndices[i] = static_cast<std::uint32_t>(i);
    }
    SetScratchCounts({.vertices = n, .triangles = n / 3, .indices = n});
}

// Gives a slot the scratch mesh's counts, makes its buffers hold them and uploads the scratch mesh.
// When the buffers cannot grow the slot is left empty. A failed upload shows the caption with the slot
// number when one is given.
void ScratchToSlot(int slot, const char* vertexCaption, const char* indexCaption) {
    const std::int32_t n = g_scratchVertexCount;
    g_meshSlotVertexCount[slot] = n;
    g_meshSlotIndexCount[slot] = n;
    g_meshSlotTriangleCount[slot] = n / 3;
    EnsureMeshCapacity(slot);
    const std::size_t vertexBytes = static_cast<std::size_t>(n) * sizeof(EngineVertex);
    const std::size_t indexBytes = static_cast<std::size_t>(n) * sizeof(std::uint32_t);
    if (vertexBytes > g_device->BufferSize(g_meshSlotVB[slot]) ||
        indexBytes > g_device->BufferSize(g_meshSlotIB[slot])) {
        g_meshSlotVertexCount[slot] = g_meshSlotIndexCount[slot] = g_meshSlotTriangleCount[slot] = 0;
        return;
    }
    if (n == 0) return;
    if (!g_device->WriteBuffer(g_meshSlotVB[slot], 0, g_scratchVertices, vertexBytes) && vertexCaption != nullptr) {
        ShowNumberBox(vertexCaption, slot);
    }
    if (!g_device->WriteBuffer(g_meshSlotIB[slot], 0, g_scratchIndices, indexBytes) && indexCaption != nullptr) {
        ShowNumberBox(indexCaption, slot);
    }
}

// The corner limit, never beyond the scratch mesh.
std::size_t CornerLimit() {
    return static_cast<std::size_t>(std::clamp<std::int32_t>(g_modelCornerLimit, 0, kScratchVertices));
}

}  // namespace

void ReleaseXMesh(int entry) {
    if (entry < 0 || entry >= kMeshTableEntries) return;
    XMesh& mesh = g_meshTable[entry];
    if (mesh.vertices != gpu::kNoBuffer) g_device->ReleaseBuffer(mesh.vertices);
    mesh = XMesh{};
}

gpu::Mat4 XMeshWorld(std::int32_t pc) {
    const float scale = ReadParamScaled(pc, 5, 10000.0);
    auto angle = [pc](int i) { return static_cast<float>(ReadParam(pc, i) / 10.0 * kPi / 180.0); };
    const gpu::Mat4 rotation = gpu::MatRotationYawPitchRoll(angle(6), angle(7), angle(8));
    const gpu::Mat4 move = gpu::MatTranslation(ReadParamScaled(pc, 2, 1000.0), ReadParamScaled(pc, 3, 1000.0),
                                               ReadParamScaled(pc, 4, 1000.0));
    return gpu::MatMultiply(gpu::MatMultiply(rotation, gpu::MatScaling(scale, scale, scale)), move);
}

// p1 mesh-table entry 0..99; string: the .x file's name.
void OpLoadXMesh() {
    char name[kStringMaxChars + 1];
    CopyCommandString(g_pc, name, kStringMaxChars);
    const auto entry = static_cast<std::uint32_t>(ReadParam(g_pc, 1));
    if (entry >= static_cast<std::uint32_t>(kMeshTableEntries)) return;
    ReleaseXMesh(static_cast<int>(entry));
    platform::XModel model;
    if (!platform::ReadXFile(name, CornerLimit(), &model)) return;

    std::vector<EngineVertex> vertices(model.corners.size(), EngineVertex{});
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        WriteCorner(vertices[i], model.corners[i]);
        vertices[i].diffuse = 0xFFFFFFFFu;
    }
    XMesh mesh;
    mesh.loaded = true;
    if (!vertices.empty()) {
        const std::size_t bytes = vertices.size() * sizeof(EngineVertex);
        mesh.vertices = g_device->CreateBuffer(bytes);
        if (mesh.vertices == gpu::kNoBuffer || !g_device->WriteBuffer(mesh.vertices, 0, vertices.data(), bytes)) {
            g_device->ReleaseBuffer(mesh.vertices);
            return;
        }
        mesh.triangleCount = static_cast<std::int32_t>(vertices.size() / 3);
    }
    g_meshTable[entry] = mesh;
}

// p1 mesh-table entry, p2..p4 position x, y, z (thousandths), p5 uniform scale (ten-thousandths),
// p6 yaw, p7 pitch, p8 roll (tenths of degrees), p9 texture, p10 material, p11 blend preset.
void OpDrawXMesh() {
    const int entry = ReadParam(g_pc, 1);
    const int material = ReadParam(g_pc, 10);
    if (entry < 0 || entry >= kMeshTableEntries || !g_meshTable[entry].loaded) return;
    if (material < 0 || material >= kMaterialCount) return;
    gpu::Device& device = *g_device;
    device.SetTransform(gpu::Transform::World, XMeshWorld(g_pc));
    UseMaterialColours();
    BindTexture(0, ReadParam(g_pc, 9), 1);
    SetMaterialChecked(&g_materialTable[material]);
    SetBlendMode(ReadParam(g_pc, 11));
    RunModifierChain();
    const XMesh& mesh = g_meshTable[entry];
    if (mesh.vertices != gpu::kNoBuffer && mesh.triangleCount > 0) {
        device.SetLayout(gpu::VertexLayout::Engine());
        device.SetStream(mesh.vertices);
        device.Draw(gpu::Prim::TriangleList, 0, static_cast<std::uint32_t>(mesh.triangleCount));
    }
    device.SetTransform(gpu::Transform::World, g_world);
    device.SetLayout(gpu::VertexLayout::Engine());
}

// p1 mesh slot 0..63; string: the OBJ file's name.
void OpLoadObj() {
    const int slot = ReadParam(g_pc, 1);
    if (!IsMeshSlot(slot)) return;
    char name[kStringMaxChars + 1];
    CopyCommandString(g_pc, name, kStringMaxChars);
    platform::ObjLimits limits;
    limits.positions = limits.texturePairs = limits.normals = limits.corners = CornerLimit();
    platform::ObjModel model;
    const platform::ObjStatus status = platform::ReadObjFile(name, limits, &model);
    if (status == platform::ObjStatus::CannotOpen) {
        g_statusWindowText = "Impossible to open the file !";
        return;
    }
    if (status != platform::ObjStatus::Loaded) return;
    CornersToScratch(model.corners);
    ScratchToSlot(slot, nullptr, nullptr);
}

// p1 mesh slot 0..63; string: the FBX file's name.
void OpImportFbx() {
    const int slot = ReadParam(g_pc, 1);
    if (!IsMeshSlot(slot)) return;
    char name[kStringMaxChars + 1];
    CopyCommandString(g_pc, name, kStringMaxChars);
    platform::FbxModel model;
    switch (platform::ReadFbxFile(name, CornerLimit(), &model)) {
        case platform::FbxStatus::Loaded:
            break;
        case platform::FbxStatus::CannotOpen:
            g_statusWindowText = "error1";
            return;
        case platform::FbxStatus::CannotImport:
            g_statusWindowText = "error2";
            return;
        case platform::FbxStatus::NoRoot:
            return;
        case platform::FbxStatus::TooLarge:
            g_statusWindowText = "size error";
            return;
    }
    CornersToScratch(model.corners);
    ScratchToSlot(slot, "FBX vb lock error", "FBX ib lock error");
}
