// Render-state globals and helpers of the engine: transforms, presets, mesh slots and builds, the
// material and light tables, and the start-up work of the shaders and stock textures.
#pragma once

#include <cstdint>

#include "platform/gpu/types.h"

// --- vertex format 0x552: position, normal, diffuse colour, five texture-coordinate pairs ---
struct EngineVertex {
    float x, y, z;
    float nx, ny, nz;
    std::uint32_t diffuse;  // 0xAARRGGBB
    float uv[5][2];
};
static_assert(sizeof(EngineVertex) == 68, "EngineVertex must keep the 68-byte layout");

// --- scratch mesh: the one current geometry ---
constexpr std::int32_t kScratchVertices = 1048576;
constexpr std::int32_t kScratchIndices = 14155776;
extern EngineVertex g_scratchVertices[kScratchVertices];
extern std::uint32_t g_scratchIndices[kScratchIndices];
extern std::int32_t g_scratchVertexCount, g_scratchTriangleCount, g_scratchIndexCount;
extern std::int32_t g_gridColumns, g_gridRows;  // last column and row index of the grid

// --- mesh slots and builds ---
constexpr int kMeshSlotTable = 256;
constexpr int kMeshSlotsCreated = 64;
constexpr std::int32_t kSlot0Vertices = 2097152;
constexpr std::int32_t kSlot0Indices = 6291456;
extern gpu::BufferId g_meshSlotVB[kMeshSlotTable];
extern gpu::BufferId g_meshSlotIB[kMeshSlotTable];
extern std::int32_t g_meshSlotVertexCount[kMeshSlotTable];
extern std::int32_t g_meshSlotTriangleCount[kMeshSlotTable];
extern std::int32_t g_meshSlotIndexCount[kMeshSlotTable];
extern std::int32_t g_meshSlotCapacity[kMeshSlotTable];
extern std::int32_t g_lastMeshSlot;    // last slot whose buffers exist (63)
extern std::int32_t g_meshBuildSlot;   // slot of the open build, -1 when none
extern EngineVertex* g_buildVertices;  // 2,097,152 vertices
extern std::uint32_t* g_buildIndices;  // 6,291,456 indices
// Adds the scratch mesh to the open build.
void AppendScratchToSlot(int slot);
void AppendScratchToBuildSlot();

// --- transforms ---
extern gpu::Mat4 g_world;
extern gpu::Mat4 g_view;
extern gpu::Mat4 g_projection;
extern const gpu::Mat4 UnitViewMatrix;  // identity with a z translation of +1
extern const gpu::Mat4 IdentityMatrix;
extern float g_projectionZoom;
void ApplyViewTransform(int mode);   // 0 g_view, 1 UnitViewMatrix
void ApplyWorldTransform(int mode);  // 0 g_world, 1 UnitViewMatrix
void SetProjectionMode(int mode);    // 0 screen aspect, 1 square

// --- numeric helpers ---
float FracF(float x);
float LerpF(float a, float b, float t);  // (1 - t) * b + t * a
void ShowNumberBox(const char* caption, int value);

// --- presets and device-state globals ---
extern int g_blendMode;
extern int g_alphaWritesOn;
extern gpu::Viewport g_viewport;
extern float g_aspectFactorX, g_aspectFactorY;
extern int g_cullOverride;
extern int g_renderTargetSlot;  // -1: the back buffer
void SetBlendMode(int preset);
void SetColorWriteMode(int mode);
void SetViewportMode(int mode);

// --- textures ---
extern int g_bindLock;  // binding helpers do nothing while it is 1

// --- materials and lights ---
constexpr int kMaterialCount = 257;  // entry 256 is the default material
constexpr int kLightCount = 9;
extern gpu::Material g_materialTable[kMaterialCount];
extern gpu::Light g_lightTable[kLightCount];

// --- start-up work ---
void CompileBuiltinShaders();
void CreateStockTextures();
