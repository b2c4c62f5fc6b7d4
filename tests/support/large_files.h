// Large files within the admitted limits, made in memory for the decoding process's tests and its
// benchmark: a noisy picture, which compresses as badly as a photograph, and a text .x model of many
// triangles over four vertices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// side x side RGB pixels: a gradient along x under noise.
std::vector<std::uint8_t> NoisyRgb(int side);

// A .x model of `triangles` triangles (3 corners each) over the corners of a unit square: even
// triangles are 0, 1, 2 and odd ones 1, 3, 2.
std::string ManyTrianglesX(int triangles);

// The triangles of the largest such model within the corner limit (1,048,575 corners).
constexpr int kLargestXTriangles = 349525;
