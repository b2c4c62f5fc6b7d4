// Large files within the admitted limits, made in memory for the decoding process's tests and its
// benchmark: a noisy picture, which compresses as badly as a photograph, and models of many triangles in
// every form the model commands read (.x in text and binary, OBJ, FBX in text and binary).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/assets/model_file.h"

// side x side RGB pixels: a gradient along x under noise.
std::vector<std::uint8_t> NoisyRgb(int side);

// Models of `triangles` triangles (3 corners each) over the corners of a unit square: even triangles
// are 0, 1, 2 and odd ones 1, 3, 2 (FBX and OBJ positions in thousandths, as their readers scale them).

// A text .x model without normals or texture coordinates.
std::string ManyTrianglesX(int triangles);
// The same as a binary .x file (32-bit floats, the numbers in lists).
std::string ManyTrianglesBinaryX(int triangles);
// An OBJ text whose every corner has a position, texture pair and normal line of its own, written with
// long numbers: the most text a model at the corner limit holds.
std::string ManyTrianglesObj(int triangles);

// An FBX 7.4 file of one mesh under the root with a normal, tangent and texture pair for each polygon
// corner (mapped by polygon vertex, direct). Short text writes them as single digits (normal (0, 0, 1),
// tangent (1, 0, 0), the texture pair the corner's x and y: the most corners for the fewest bytes), long
// text as varying numbers of nine digits; binary forms hold doubles, their arrays compressed or not.
enum class FbxForm { ShortText, LongText, Binary, CompressedBinary };
std::string ManyTrianglesFbx(int triangles, FbxForm form);

// The triangles of the largest such models within the corner limit (1,048,575 corners).
constexpr int kLargestXTriangles = static_cast<int>(platform::kModelListLimit / 3);
