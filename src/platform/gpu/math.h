// Matrix helpers in Direct3D's extension-library conventions: row vectors, p' = p * M, left-handed
// coordinates, translation in row 4. Every helper computes in float.
#pragma once

#include "platform/gpu/types.h"

namespace gpu {

struct Vec3 {
    float x, y, z;
};

Mat4 MatIdentity();
Mat4 MatTranslation(float x, float y, float z);
Mat4 MatScaling(float x, float y, float z);
Mat4 MatMultiply(const Mat4& a, const Mat4& b);  // a * b: a's transform first
Mat4 MatTranspose(const Mat4& m);
// The inverse; false (and *out untouched) when the matrix has no inverse. *determinant, when asked
// for, receives the determinant either way.
bool MatInverse(const Mat4& m, Mat4* out, float* determinant = nullptr);
// Rotations by an angle in radians, clockwise when looking along the axis towards the origin.
Mat4 MatRotationX(float angle);
Mat4 MatRotationY(float angle);
Mat4 MatRotationZ(float angle);
// Roll about z first, then pitch about x, then yaw about y: RotationZ(roll) * RotationX(pitch) *
// RotationY(yaw).
Mat4 MatRotationYawPitchRoll(float yaw, float pitch, float roll);
// A left-handed view matrix looking from eye to at with the given up direction.
Mat4 MatLookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up);
// The reflection about the plane a x + b y + c z + d = 0 (normalised by |(a, b, c)| first).
Mat4 MatReflect(const Vec4& plane);
// The plane (a, b, c, d) as a row vector times m, which must be the inverse transpose of the point
// transform.
Vec4 PlaneTransform(const Vec4& plane, const Mat4& m);
// (x, y, z, 1) * m, divided by the resulting w.
Vec3 Vec3TransformCoord(const Vec3& v, const Mat4& m);
// (x, y, z, 0) * m: a direction, without the translation.
Vec3 Vec3TransformNormal(const Vec3& v, const Mat4& m);

}  // namespace gpu
