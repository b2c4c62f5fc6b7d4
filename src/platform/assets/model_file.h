// Model files: the OBJ text reader, and .x and FBX files through Assimp, all read in the decoding process.
// Each loader returns the corners of a triangle list, already in the engine's conventions (see each
// loader), so the commands only copy them into meshes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

// One corner of a triangle list.
struct ModelCorner {
    float position[3] = {0.f, 0.f, 0.f};
    float normal[3] = {0.f, 0.f, 0.f};
    float tangent[3] = {0.f, 0.f, 0.f};
    float uv[2] = {0.f, 0.f};
};

// Room of the engine's work lists: 1,048,576 positions, texture pairs, normals and corners.
constexpr std::size_t kModelListLimit = 1048576;

// --- OBJ ---
// The subset read: "v x y z" (a position, x 0.001), "vt u v" (a texture pair, as written), "vn x y z"
// (a normal, z negated) and "f" with corners "p", "p/t", "p//n" or "p/t/n" (1-based numbers into the
// lists read so far; negative numbers count back from the last line read, -1 being the last). A
// triangle gives its corners 1, 2, 3; a quad 1, 2, 3, 3, 4, 1; a polygon of more corners the fan
// (1, i, i+1). Every other line is skipped whole. A missing or unreadable number of a v, vt or vn line
// reads as 0; a face with fewer than three corners or a number that is unreadable, 0 or outside its list
// is dropped. A corner without a texture number gets (0, 0), one without a normal number (0, 0, 0).
// Each corner's tangent holds the step from its position to the next position line of the file, (0, 0, 0)
// for the last one. Lines may end in LF or CR LF and be of any length; a file of more than 512 MB cannot
// be read.
struct ObjLimits {
    std::size_t positions = kModelListLimit;
    std::size_t texturePairs = kModelListLimit;
    std::size_t normals = kModelListLimit;
    std::size_t corners = kModelListLimit;
};
// CannotOpen: the file is missing, cannot be opened, or a read of it fails part-way.
enum class ObjStatus { Loaded, CannotOpen, TooLarge };
struct ObjModel {
    std::vector<ModelCorner> corners;
    std::vector<std::int32_t> positionNumbers;  // each corner's 1-based position line
};
// On TooLarge (a list would pass its limit) *model is left untouched. ReadObjFile reads and parses the
// file in the decoding process (a file that ends it or runs past its limits cannot be read).
ObjStatus ParseObjText(std::string_view text, const ObjLimits& limits, ObjModel* model);
ObjStatus ReadObjFile(const char* path, const ObjLimits& limits, ObjModel* model);

// --- .x ---
// The faces of the file's subset 0 (material 0 of its mesh, or every face when the mesh has no material
// list) as triangles, polygons fanned from their first corner, in the file's own left-handed space: frame
// transforms applied to positions and normals, texture coordinates as written. Project files hold one
// mesh. False when the file cannot be read or the subset has more corners than the limit.
struct XModel {
    std::vector<ModelCorner> corners;
};
bool ReadXFile(const char* path, std::size_t cornerLimit, XModel* model);

// --- FBX ---
// The meshes of the root's direct children, in node order (meshes deeper in the tree are not read),
// every polygon corner in polygon and corner order (polygons of more than three corners fanned):
// position = control point x 0.001, the normal, tangent and first texture set of each corner as the file
// gives them with v flipped (u, 1 - v). A mesh without normals or tangents gets zeros, one without
// texture coordinates (0, 1).
enum class FbxStatus { Loaded, CannotOpen, CannotImport, NoRoot, TooLarge };
struct FbxModel {
    std::vector<ModelCorner> corners;
};
// On anything but Loaded *model is left untouched.
FbxStatus ReadFbxFile(const char* path, std::size_t cornerLimit, FbxModel* model);

}  // namespace platform
