/*
 * Builds and applies 4x4 matrices for row vectors, where a transformed point is p' = p * M. The
 * builders cover identity, translation, scaling, the three axis rotations, a left-handed look-at
 * view and a plane reflection. Multiply, transpose and inverse combine them. The private vector
 * helpers serve only the look-at builder. Point and direction transforms both go through
 * PlaneTransform: points pass w = 1 and are divided by the resulting w, while directions pass w =
 * 0, so row 3's translation drops out.
 */
#include "platform/gpu/math.h"

#include <cmath>

namespace gpu {
namespace {

Vec3 Sub(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A zero vector stays zero.
Vec3 Normalise(const Vec3& v) {
    const float length = std::sqrt(Dot(v, v));
    // The negated test also catches a NaN length, so NaN input comes back as zero too.
    if (!(length > 0.f)) {
        return {0.f, 0.f, 0.f};
    }
    return {v.x / length, v.y / length, v.z / length};
}

}  // namespace

Mat4 MatIdentity() {
    Mat4 m{};
    for (int i = 0; i < 4; ++i) m.m[i][i] = 1.f;
    return m;
}

Mat4 MatTranslation(float x, float y, float z) {
    Mat4 m = MatIdentity();
    // Row 3 carries translation because (x, y, z, 1) * M adds 1 times m[3][0..2] to each
    // coordinate.
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

Mat4 MatScaling(float x, float y, float z) {
    Mat4 m{};
    m.m[0][0] = x;
    m.m[1][1] = y;
    m.m[2][2] = z;
    // Mat4{} starts all zero, so without this 1 every scaled point would get w = 0.
    m.m[3][3] = 1.f;
    return m;
}

Mat4 MatMultiply(const Mat4& a, const Mat4& b) {
    Mat4 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float s = 0.f;
            // Each entry is row i of a dotted with column j of b. For example, translating by (1,
            // 0, 0) and then scaling by 2 takes the origin to (1, 0, 0) and then to (2, 0, 0).
            for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

Mat4 MatTranspose(const Mat4& m) {
    Mat4 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = m.m[j][i];
    return r;
}

bool MatInverse(const Mat4& m, Mat4* out, float* determinant) {
    // Cofactor expansion through the 2x2 sub-determinants of the upper and lower row pairs.
    const float(*a)[4] = m.m;
    // s0..s5 are the 2x2 determinants of rows 0 and 1 over each column pair, and c0..c5 are those
    // of rows 2 and 3 over the complementary pairs. The determinant sums their signed products.
    const float s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    const float s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    const float s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    const float s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    const float s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    const float s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    const float c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    const float c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    const float c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    const float c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    const float c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    const float c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
    if (determinant != nullptr) {
        *determinant = det;
    }
    // An infinite or NaN determinant, from overflow, fails like a zero one, and *out is left
    // unwritten.
    if (det == 0.f || !std::isfinite(det)) {
        return false;
    }
    const float k = 1.f / det;
    // r starts uninitialised, but all sixteen entries are assigned below.
    Mat4 r;
    r.m[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * k;
    r.m[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * k;
    r.m[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * k;
    r.m[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * k;
    r.m[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * k;
    r.m[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * k;
    r.m[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * k;
    r.m[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * k;
    r.m[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * k;
    r.m[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * k;
    r.m[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * k;
    r.m[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * k;
    r.m[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * k;
    r.m[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * k;
    r.m[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * k;
    r.m[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * k;
    *out = r;
    return true;
}

Mat4 MatRotationX(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    Mat4 m = MatIdentity();
    m.m[1][1] = c;
    // At angle pi/2, the vector (0, 1, 0) becomes (0, 0, 1): y' = y c - z s and z' = y s + z c.
    m.m[1][2] = s;
    m.m[2][1] = -s;
    m.m[2][2] = c;
    return m;
}

Mat4 MatRotationY(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    Mat4 m = MatIdentity();
    m.m[0][0] = c;
    m.m[0][2] = -s;
    m.m[2][0] = s;
    m.m[2][2] = c;
    return m;
}

Mat4 MatRotationZ(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    Mat4 m = MatIdentity();
    m.m[0][0] = c;
    m.m[0][1] = s;
    m.m[1][0] = -s;
    m.m[1][1] = c;
    return m;
}

Mat4 MatRotationYawPitchRoll(float yaw, float pitch, float roll) {
    // With row vectors the leftmost factor acts first, so roll is applied before pitch and pitch
    // before yaw.
    return MatMultiply(MatMultiply(MatRotationZ(roll), MatRotationX(pitch)), MatRotationY(yaw));
}

Mat4 MatLookAtLH(const Vec3& eye, const Vec3& at, const Vec3& up) {
    // If up is parallel to the view direction, the cross product is zero, so x, and with it y,
    // come out zero.
    const Vec3 z = Normalise(Sub(at, eye));
    const Vec3 x = Normalise(Cross(up, z));
    // z and x are unit length and perpendicular, so y needs no normalising.
    const Vec3 y = Cross(z, x);
    Mat4 m{};
    // The axes fill the columns, so a point times this matrix yields its dot product with each
    // axis. Row 3 then subtracts the eye's dot products, which sends the eye to the origin.
    m.m[0][0] = x.x;
    m.m[0][1] = y.x;
    m.m[0][2] = z.x;
    m.m[1][0] = x.y;
    m.m[1][1] = y.y;
    m.m[1][2] = z.y;
    m.m[2][0] = x.z;
    m.m[2][1] = y.z;
    m.m[2][2] = z.z;
    m.m[3][0] = -Dot(x, eye);
    m.m[3][1] = -Dot(y, eye);
    m.m[3][2] = -Dot(z, eye);
    m.m[3][3] = 1.f;
    return m;
}

Mat4 MatReflect(const Vec4& plane) {
    const float length = std::sqrt(plane.x * plane.x + plane.y * plane.y + plane.z * plane.z);
    // A zero normal makes a, b, c and d all zero, and the result is the identity matrix.
    const float k = length > 0.f ? 1.f / length : 0.f;
    const float a = plane.x * k, b = plane.y * k, c = plane.z * k, d = plane.w * k;
    Mat4 m{};
    // The upper 3x3 block is I - 2 n n^T for the unit normal n. Row 3 moves each point by -2 d n.
    m.m[0][0] = 1.f - 2.f * a * a;
    m.m[0][1] = -2.f * b * a;
    m.m[0][2] = -2.f * c * a;
    m.m[1][0] = -2.f * a * b;
    m.m[1][1] = 1.f - 2.f * b * b;
    m.m[1][2] = -2.f * c * b;
    m.m[2][0] = -2.f * a * c;
    m.m[2][1] = -2.f * b * c;
    m.m[2][2] = 1.f - 2.f * c * c;
    m.m[3][0] = -2.f * a * d;
    m.m[3][1] = -2.f * b * d;
    m.m[3][2] = -2.f * c * d;
    m.m[3][3] = 1.f;
    return m;
}

Vec4 PlaneTransform(const Vec4& p, const Mat4& m) {
    const float in[4] = {p.x, p.y, p.z, p.w};
    float out[4];
    for (int j = 0; j < 4; ++j) {
        // out[j] is the row vector dotted with column j of m.
        out[j] = in[0] * m.m[0][j] + in[1] * m.m[1][j] + in[2] * m.m[2][j] + in[3] * m.m[3][j];
    }
    return {out[0], out[1], out[2], out[3]};
}

Vec3 Vec3TransformCoord(const Vec3& v, const Mat4& m) {
    const Vec4 r = PlaneTransform({v.x, v.y, v.z, 1.f}, m);
    // A w of 0 leaves the coordinates undivided (an infinite point has no place to go).
    const float k = r.w != 0.f ? 1.f / r.w : 1.f;
    return {r.x * k, r.y * k, r.z * k};
}

Vec3 Vec3TransformNormal(const Vec3& v, const Mat4& m) {
    // With w = 0, row 3 of m, and so the translation, contributes nothing.
    const Vec4 r = PlaneTransform({v.x, v.y, v.z, 0.f}, m);
    return {r.x, r.y, r.z};
}

}  // namespace gpu
