// The model-file commands' state: the mesh table of the .x commands and the corner limit of the OBJ
// and FBX commands.
#pragma once

#include <cstdint>

#include "platform/gpu/types.h"

// A loaded .x mesh: the triangles of its first subset, unindexed, in a buffer of engine vertices.
struct XMesh {
    bool loaded = false;
    gpu::BufferId vertices = gpu::kNoBuffer;  // none when the subset is empty
    std::int32_t triangleCount = 0;
};
constexpr int kMeshTableEntries = 100;
extern XMesh g_meshTable[kMeshTableEntries];  // MeshTable: entries 0..99, all empty at start

// Largest number of corners an OBJ or FBX command reads (the scratch mesh's room); tests lower it.
extern std::int32_t g_modelCornerLimit;

// Empties a mesh-table entry and releases its buffer.
void ReleaseXMesh(int entry);
// The world transform of the .x draw command at `pc`: turned (p6 yaw, p7 pitch, p8 roll in tenths of
// degrees), scaled by p5/10000, then moved by (p2, p3, p4)/1000.
gpu::Mat4 XMeshWorld(std::int32_t pc);
