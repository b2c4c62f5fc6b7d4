// Steps shared by the commands that build a flat shape in the scratch mesh and draw it at once from mesh
// slot 0 with vertex colours through the fixed-function pipeline.
#pragma once

#include <cstdint>

// Writes the quad (x0, y0)..(x1, y1) at depth z as scratch quad k, texture pair 0 from (0, 0) to (t, t);
// normals and the other pairs keep what the scratch mesh held.
void WriteFlatQuad(std::int32_t k, float x0, float y0, float x1, float y1, float z, std::uint32_t colour,
                   float t = 1.f);
// The three words from parameter `first` on as a colour with alpha 0.
std::uint32_t ParamColour(int first);
