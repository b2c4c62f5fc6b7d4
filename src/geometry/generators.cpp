// Grid generators: the lit quad, sphere, box, plane, tube and torus. Each builds its surface on the
// generator grid in the scratch mesh, runs its modifier chain, computes the frames, uploads the result
// into mesh slot 0 and draws it with the current transforms, material and texture.
#include <cmath>
#include <cstdint>

#include "geometry/grid.h"
#include "geometry/grid_generator.h"
#include "render/presets.h"
#include "render/scratch_draw.h"
#include "render/scratch_mesh.h"
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/display.h"
#include "runtime/interpreter.h"
#include "runtime/numeric.h"

namespace {

constexpr std::int32_t kGridLimit = 1023;
constexpr std::uint32_t kOpaqueWhite = 0xFFFFFFFFu;

// Reads the grid shape from p9 and p10 into the grid globals and clamps it to 1,023 quads each way.
void ReadGridShape() {
    g_gridColumns = ReadParam(g_pc, 9);
    g_gridRows = ReadParam(g_pc, 10);
    if (g_gridColumns > kGridLimit) g_gridColumns = kGridLimit;
    if (g_gridRows > kGridLimit) g_gridRows = kGridLimit;
}

void SetVertex(std::int64_t k, float x, float y, float z, float u, float v) {
    EngineVertex& vertex = g_scratchVertices[k];
    vertex.x = x;
    vertex.y = y;
    vertex.z = z;
    vertex.diffuse = kOpaqueWhite;
    vertex.uv[0][0] = u;
    vertex.uv[0][1] = v;
}

}  // namespace

// --- the opening and the tail, shared with the other generators ---

GridGeneratorStart BeginGridGenerator() {
    GridGeneratorStart start{};
    start.flat = UnitViewIfCentredSquare();
    start.x = ScaledParam(1, 1000.0);
    start.y = ScaledParam(2, 1000.0);
    start.z = ScaledParam(3, 1000.0);
    start.sizeX = ScaledParam(4, 1000.0) * g_aspectFactorX;
    start.sizeY = ScaledParam(5, 1000.0) * g_aspectFactorY;
    start.sizeZ = ScaledParam(6, 1000.0);
    start.texture = ReadParam(g_pc, 7);
    start.material = ReadParam(g_pc, 8);
    ReadGridShape();
    SetBlendMode(ReadParam(g_pc, 11));
    return start;
}

bool GridHasQuads() { return g_gridColumns > 0 && g_gridRows > 0; }

void SetGeneratorStates() {
    g_device->Rs().cull = gpu::Cull::CCW;
    UseMaterialColours();
}

void FinishGenerator(bool flat) {
    g_device->Rs().cull = gpu::Cull::None;
    SetBlendMode(kBlendOff);
    if (flat) ApplyViewTransform(kCurrentMatrix);
}

// The common end of a grid generator: indices and counts, texture and material, the modifier chain, the
// frames of the surface's topology, then upload, draw and the closing states.
static void EndGridGenerator(const GridGeneratorStart& start, void (*computeFrames)()) {
    BuildGridIndices();
    SetGridCounts();
    BindTextureAndMaterial(start.texture, start.material);
    RunModifierChain();
    computeFrames();
    DrawScratchFromSlot0();
    FinishGenerator(start.flat);
}

// p1..p3 centre, p4 width, p5 height (thousandths), p6 texture slot, p7 material, p9 blend preset
void OpLitQuad() {
    const bool flat = UnitViewIfCentredSquare();
    const float cx = ScaledParam(1, 1000.0), cy = ScaledParam(2, 1000.0), cz = ScaledParam(3, 1000.0);
    const float w = ScaledParam(4, 1000.0) * g_aspectFactorX;
    const float h = ScaledParam(5, 1000.0) * g_aspectFactorY;
    const std::int32_t texture = ReadParam(g_pc, 6);
    const std::int32_t material = ReadParam(g_pc, 7);
    const std::int32_t preset = ReadParam(g_pc, 9);
    g_gridColumns = 1;
    g_gridRows = 1;
    std::int64_t k = 0;
    for (int s = 0; s <= 1; ++s) {
        const int n = s == 0 ? 1 : 0;
        for (int j = 0; j <= 1; ++j, ++k) {
            SetVertex(k, cx - w / 2.f + static_cast<float>(j) * w, cy - h / 2.f + static_cast<float>(n) * h, cz,
                      static_cast<float>(j), static_cast<float>(n));
        }
    }
    BuildGridIndices();
    SetGridCounts();
    UseMaterialColours();
    BindTextureAndMaterial(texture, material);
    SetBlendMode(preset);
    RunModifierChain();
    ComputeFramesSheet();
    DrawScratchFromSlot0();
    g_device->Rs().alphaBlend = false;
    if (flat) ApplyViewTransform(kCurrentMatrix);
}

// p1..p3 centre, p4..p6 diameters x, y, z (thousandths), p7 texture slot, p8 material, p9 columns,
// p10 rows, p11 blend preset
void OpSphere() {
    const GridGeneratorStart c = BeginGridGenerator();
    const float dx = c.sizeX, dy = c.sizeY, dz = c.sizeZ;
    SetGeneratorStates();
    if (!GridHasQuads()) return;
    const std::int32_t columns = g_gridColumns, rows = g_gridRows;
    std::int64_t k = 0;
    for (std::int32_t s = 0; s <= rows; ++s) {
        const float phi = kPiF * static_cast<float>(s) / static_cast<float>(rows);
        const float sinPhi = std::sin(phi), cosPhi = std::cos(phi);
        for (std::int32_t j = 0; j <= columns; ++j, ++k) {
            const float theta = 360.f * static_cast<float>(j) / static_cast<float>(columns) * kPiF / 180.f;
            SetVertex(k, c.x + 0.5f * dx * sinPhi * std::cos(theta), c.y + 0.5f * dy * cosPhi,
                      c.z + 0.5f * dz * sinPhi * std::sin(theta), static_cast<float>(j) / static_cast<float>(columns),
                      static_cast<float>(s) / static_cast<float>(rows));
            g_scratchVertices[k].uv[1][0] = static_cast<float>(k);
        }
    }
    EndGridGenerator(c, &ComputeFramesSphere);
}

// p1..p3 centre, p4..p6 sizes x, y, z (thousandths), p7 texture slot, p8 material, p9 columns and
// p10 rows of each face, p11 blend preset
void OpBox() {
    const GridGeneratorStart c = BeginGridGenerator();
    const float sx = c.sizeX, sy = c.sizeY, sz = c.sizeZ;
    SetGeneratorStates();
    if (!GridHasQuads()) return;
    const std::int64_t columns = g_gridColumns, rows = g_gridRows;
    const std::int64_t faceVertices = (rows + 1) * (columns + 1);
    // The six faces and the row after them that the stacked row count makes the chain visit.
    if (!GridFitsScratch(6 * faceVertices + columns + 1)) return;
    const float fc = static_cast<float>(columns), fr = static_cast<float>(rows);
    std::int64_t k = 0;
    for (int f = 0; f < 6; ++f) {
        g_boxFaceFirst[f] = static_cast<std::int32_t>(k);
        for (std::int64_t s = 0; s <= rows; ++s) {
            const float n = static_cast<float>(rows - s);
            for (std::int64_t j = 0; j <= columns; ++j, ++k) {
                const float fj = static_cast<float>(j);
                const float bigX = sx * fj / fc, bigY = sy * n / fr, zn = sz * n / fr, zj = sz * fj / fc;
                float x = 0.f, y = 0.f, z = 0.f;
                switch (f) {
                    case 0: x = c.x - sx / 2.f + bigX; y = c.y - sy / 2.f + bigY; z = c.z - sz / 2.f; break;
                    case 1: x = c.x + sx / 2.f - bigX; y = c.y - sy / 2.f + bigY; z = c.z + sz / 2.f; break;
                    case 2: x = c.x - sx / 2.f + bigX; y = c.y + sy / 2.f; z = c.z - sz / 2.f + zn; break;
                    case 3: x = c.x + sx / 2.f - bigX; y = c.y - sy / 2.f; z = c.z - sz / 2.f + zn; break;
                    case 4: x = c.x + sx / 2.f; y = c.y - sy / 2.f + bigY; z = c.z - sz / 2.f + zj; break;
                    default: x = c.x - sx / 2.f; y = c.y - sy / 2.f + bigY; z = c.z + sz / 2.f - zj; break;
                }
                SetVertex(k, x, y, z, fj / fc, n / fr);
            }
        }
        g_boxFaceEnd[f] = static_cast<std::int32_t>(k);
    }
    std::uint32_t* out = g_scratchIndices;
    for (int f = 0; f < 6; ++f) {
        out = WriteGridIndices(out, static_cast<std::uint32_t>(g_boxFaceFirst[f]), static_cast<std::uint32_t>(columns),
                               static_cast<std::uint32_t>(rows));
    }
    SetScratchCounts({.vertices = static_cast<std::int32_t>(6 * faceVertices),
                      .triangles = static_cast<std::int32_t>(12 * rows * columns),
                      .indices = static_cast<std::int32_t>(36 * rows * columns)});
    BindTextureAndMaterial(c.texture, c.material);
    // The stack is counted as 6(R+1) rows, one more than its last row index: the row after the stack
    // is part of the grid the chain and the frames see, and starts empty.
    g_gridRows = static_cast<std::int32_t>(6 * (rows + 1));
    for (std::int64_t j = 0; j <= columns; ++j) g_scratchVertices[k + j] = EngineVertex{};
    RunModifierChain();
    ComputeFramesBox();
    DrawScratchFromSlot0();
    FinishGenerator(c.flat);
}

// p1..p3 centre, p4 width, p5 height (thousandths), p6 unused, p7 texture slot, p8 material,
// p9 columns, p10 rows, p11 blend preset
void OpPlane() {
    const GridGeneratorStart c = BeginGridGenerator();
    const float w = c.sizeX, h = c.sizeY;
    SetGeneratorStates();
    if (!GridHasQuads()) return;
    const std::int32_t columns = g_gridColumns, rows = g_gridRows;
    const float fc = static_cast<float>(columns), fr = static_cast<float>(rows);
    std::int64_t k = 0;
    for (std::int32_t s = 0; s <= rows; ++s) {
        const float n = static_cast<float>(rows - s);
        for (std::int32_t j = 0; j <= columns; ++j, ++k) {
            const float fj = static_cast<float>(j);
            SetVertex(k, c.x - w / 2.f + w * fj / fc, c.y - h / 2.f + h * n / fr, c.z, fj / fc, n / fr);
        }
    }
    EndGridGenerator(c, &ComputeFramesSheet);
}

// p1..p3 centre, p4 x diameter, p5 height, p6 z diameter (thousandths), p7 texture slot, p8 material,
// p9 columns, p10 rows, p11 blend preset
void OpTube() {
    const GridGeneratorStart c = BeginGridGenerator();
    const float dx = c.sizeX, h = c.sizeY, dz = c.sizeZ;
    UseMaterialColours();  // the culling stays as it was
    if (!GridHasQuads()) return;
    const std::int32_t columns = g_gridColumns, rows = g_gridRows;
    const float fc = static_cast<float>(columns), fr = static_cast<float>(rows);
    std::int64_t k = 0;
    for (std::int32_t s = 0; s <= rows; ++s) {
        const float y = c.y - h / 2.f + h * static_cast<float>(s) / fr;
        for (std::int32_t j = 0; j <= columns; ++j, ++k) {
            const float theta = 360.f * static_cast<float>(j) / fc * kPiF / 180.f;
            SetVertex(k, c.x + 0.5f * dx * std::sin(theta), y, c.z + 0.5f * dz * std::cos(theta),
                      static_cast<float>(j) / fc, static_cast<float>(s) / fr);
        }
    }
    EndGridGenerator(c, &ComputeFramesCylinder);
}

// p1..p3 centre, p4 radial and p5 z tube diameters, p6 ring radius (thousandths), p7 texture slot,
// p8 material, p9 columns, p10 rows, p11 blend preset, p12 tube phase (degrees)
void OpTorus() {
    const GridGeneratorStart c = BeginGridGenerator();
    const float a = c.sizeX, b = c.sizeY, ring = c.sizeZ;
    const float phase = static_cast<float>(ReadParam(g_pc, 12));
    if (g_gridColumns < 2 || g_gridRows < 2) return;
    SetGeneratorStates();
    const std::int32_t columns = g_gridColumns, rows = g_gridRows;
    const float fc = static_cast<float>(columns), fr = static_cast<float>(rows);
    std::int64_t k = 0;
    for (std::int32_t s = 0; s <= rows; ++s) {
        const float alpha = static_cast<float>(2.0 * kPi * s / rows);
        const float cosAlpha = std::cos(alpha), sinAlpha = std::sin(alpha);
        for (std::int32_t j = 0; j <= columns; ++j, ++k) {
            const float beta = (360.f * static_cast<float>(j) / fc + phase) * kPiF / 180.f;
            const float rho = 0.5f * a * std::sin(beta) + ring;
            SetVertex(k, c.x + cosAlpha * rho, c.y + sinAlpha * rho, c.z + 0.5f * b * std::cos(beta),
                      static_cast<float>(j) / fc, static_cast<float>(s) / fr);
        }
    }
    EndGridGenerator(c, &ComputeFramesTorus);
}
