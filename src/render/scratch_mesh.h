// The engine's vertex format and the scratch mesh: the one current geometry that generators write,
// modifiers change and drawers upload.
#pragma once

#include <cstdint>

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

// The current grid as every grid writer and reader sees it. `valid` holds when C >= 0, R >= 0 and the
// (R+1)(C+1) vertices, counted in 64 bits, fit the scratch mesh; an operator does nothing on an invalid
// grid (so nothing happens when R < 0, and a row with C < 0 is never visited).
struct GridView {
    bool valid;
    std::int32_t columns;   // C, the last column index
    std::int32_t rows;      // R, the last row index
    std::int64_t vertices;  // (R+1)(C+1) when valid, else 0
};
GridView CurrentGrid();
// True when `vertices` records fit the scratch mesh (a count below 0 never does).
bool GridFitsScratch(std::int64_t vertices);
