// The opening the grid generators share (sphere, box, plane, tube, torus and tree) and the end every
// generator shares.
#pragma once

#include <cstdint>

// What the opening read, and whether it set the unit view (the centred-square viewport), which the
// generator's end takes back.
struct GridGeneratorStart {
    bool flat;
    float x, y, z;              // the centre, p1..p3 (thousandths)
    float sizeX, sizeY, sizeZ;  // p4 and p5 times the x and y aspect factors, and p6 (thousandths)
    std::int32_t texture, material;  // p7 and p8
};
// The unit view in the centred square, the parameters above, the grid shape from p9 and p10 clamped to
// 1,023 quads each way, and the blend preset p11. Each generator's own culling, colour source and grid
// check follow the call.
GridGeneratorStart BeginGridGenerator();
// A grid of at least one quad each way: an empty or negative shape draws nothing.
bool GridHasQuads();
// Writes the triangle list of a grid of `rows` by `columns` quads whose first vertex is `first` (rows of
// columns + 1 vertices) from `out` on, two triangles a quad, rows in order; returns the end.
std::uint32_t* WriteGridIndices(std::uint32_t* out, std::uint32_t first, std::uint32_t columns, std::uint32_t rows);

// --- the end of every generator ---
// Counter-clockwise culling and the two material states.
void SetGeneratorStates();
// Cull none, blend preset 0 and, for flat coordinates, the camera view back.
void FinishGenerator(bool flat);
