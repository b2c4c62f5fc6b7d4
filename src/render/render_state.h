// Render-state globals and helpers of the engine: transforms, presets, mesh slots and builds, the
// material and light tables, and the start-up work of the shaders and stock textures.
#pragma once

#include <cstdint>

#include "platform/gpu/types.h"
#include "render/numeric.h"  // SignF, ClampF, FracF, LerpF, Blend3F, CatmullRom

// --- vertex format 0x552: position, normal, diffuse colour, five texture-coordinate pairs ---
struct EngineVertex {
    float x, y, z;
    float nx, ny, nz;
    std::uint32_t diffuse;  // 0xAARRGGBB
    float uv[5][2];

    // The per-vertex frame that project shaders read through texture pairs 2..4 (bytes 44 to 67):
    // tangent = pair 2 and the first float of pair 3, binormal = the second float of pair 3 and pair 4.
    void SetTangent(float tx, float ty, float tz) {
        uv[2][0] = tx;
        uv[2][1] = ty;
        uv[3][0] = tz;
    }
    void SetBinormal(float bx, float by, float bz) {
        uv[3][1] = bx;
        uv[4][0] = by;
        uv[4][1] = bz;
    }
    float TangentX() const { return uv[2][0]; }
    float TangentY() const { return uv[2][1]; }
    float TangentZ() const { return uv[3][0]; }
    float BinormalX() const { return uv[3][1]; }
    float BinormalY() const { return uv[4][0]; }
    float BinormalZ() const { return uv[4][1]; }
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
// Makes the slot's buffers hold its vertex and index counts (they only ever grow; a failure keeps the
// old buffers and shows the "vb" box).
void EnsureMeshCapacity(int slot);
// Uploads the scratch mesh into the slot's buffers (counts and capacity unchanged).
void FillMeshSlot(int slot);

// --- bounds of stored meshes: centre and radius ---
struct MeshBoundsRecord {
    float centreX, centreY, centreZ, radius;
};
extern MeshBoundsRecord g_currentBounds;  // written by the bounds modifier, copied by store and build end
extern MeshBoundsRecord g_slotBounds[kMeshSlotTable];

// --- the item mesh of the scatter-on-points drawing ---
struct ItemMeshSettings {
    std::int32_t matrixMode;  // 1: translation only
    std::int32_t enabled;
    std::int32_t texture;
    std::int32_t material;
    std::int32_t meshSlot;
};
extern ItemMeshSettings g_itemMesh;

// --- transforms ---
extern gpu::Mat4 g_world;
extern gpu::Mat4 g_view;
extern gpu::Mat4 g_projection;
extern const gpu::Mat4 UnitViewMatrix;  // identity with a z translation of +1
extern const gpu::Mat4 IdentityMatrix;
// The light's view and world matrices of the light-view commands; project shaders read them as "mL"
// and "mWLP".
extern gpu::Mat4 g_lightView;
extern gpu::Mat4 g_lightWorld;
extern float g_projectionZoom;
void ApplyViewTransform(int mode);   // 0 g_view, 1 UnitViewMatrix
void ApplyWorldTransform(int mode);  // 0 g_world, 1 UnitViewMatrix
void SetProjectionMode(int mode);    // 0 screen aspect, 1 square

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
constexpr int kTextureSlots = 256;
constexpr int kStockTextureSlots = 69;  // slots 0..68: 512 x 512 render targets made at start-up
extern gpu::TextureId g_textureSlots[kTextureSlots];  // kNoTexture where nothing was made or loaded
extern std::int32_t g_textureSlotSize[kTextureSlots];  // edge length in pixels
extern gpu::TextureId g_screenCopy[3];                 // the current set: copies #0, #1 and #2
extern gpu::TextureId g_screenCopySets[3][3];          // the sets of 512, 1024 and 2048 pixels
extern int g_grabFilter;                                // 0 none, 1 point, 2 linear
extern int g_grabBuildsMips;                            // non-zero: every grab rebuilds mip levels 1..8
// Binds texture slot `index` (0..255), a fresh grab into copy #copy (-1), the font (-2) or the depth
// texture (-3) on sampler stage `stage`; nothing while the bind lock is on or for values out of range.
void BindTexture(int stage, int index, int copy);
void GrabScreen(int copy);  // copies the current render target into screen copy #copy
void BuildMips8(gpu::TextureId texture);
void BuildMipsForSlot(int slot);
int GetScreenCopyEdge();  // edge length of the current screen-copy set

// --- stock textures and the bitmap font ---
extern gpu::TextureId FontTexture, DesktopTexture, WhiteTexture, SpotTexture, RingTexture, PlasmaTexture;
extern std::int8_t g_glyphWidths[256];  // GlyphWidths: advance width of the character in cell k (code 32 + k)
constexpr int kFontResourceBytes = 32774;  // 5-byte header, 512 rows of 64 bytes, 1 trailing byte
constexpr int kFontBitmapOffset = 5;
// Expands the 512 x 512 one-bit font bitmap (most significant bit leftmost) into 0xFFFFFFFF / 0 pixels.
void ExpandFontBitmap(const std::uint8_t* bits, std::uint32_t* pixels);
// Glyph widths from expanded 512 x 512 pixels: per cell the largest offset of a row's rightmost lit pixel,
// 24 for a cell with none beyond offset 0.
void ComputeGlyphWidths(const std::uint32_t* pixels, std::int8_t* widths);
// Writes size x size tightly packed 0xAARRGGBB pixels into level 0 of a texture.
void UploadSquareTexture(const std::uint32_t* pixels, gpu::TextureId texture, short size);

// --- materials and lights ---
constexpr int kMaterialCount = 257;  // entry 256 is the default material
constexpr int kLightCount = 9;
extern gpu::Material g_materialTable[kMaterialCount];
extern gpu::Light g_lightTable[kLightCount];
// Sets the material on the device unless the bind lock is on.
void SetMaterialChecked(const gpu::Material* material);

// --- start-up work ---
void CompileBuiltinShaders();
void CreateStockTextures();
