// The matrix helpers against hand-worked matrices, the projection modes, the transform modes and the
// numeric helpers on their edge cases.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/gpu/math.h"
#include "render/transforms.h"
#include "runtime/display.h"
#include "runtime/numeric.h"
#include "support/engine_fixture.h"

namespace {

using gpu::Mat4;
using gpu::Vec3;

constexpr float kHalfPi = 1.57079632679f;

// Entries are written as the rows read, m[i][j] being row i and column j; any entry not given
// stays zero.
Mat4 Rows(std::initializer_list<std::initializer_list<float>> rows) {
    Mat4 m{};
    int i = 0;
    for (auto row : rows) {
        int j = 0;
        for (float v : row) m.m[i][j++] = v;
        ++i;
    }
    return m;
}

// Compares all sixteen elements; the message gives the row and column digits of each element that
// is off.
void ExpectNear(const Mat4& a, const Mat4& b, float tolerance = 1e-5f) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << "element " << i << j;
}

void ExpectNear(const Vec3& a, const Vec3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST(MatrixHelpers, RotationsTurnAxesAsRowVectors) {
    // Row vectors: the image of an axis is the matrix row of that axis.
    ExpectNear(gpu::MatRotationZ(kHalfPi), Rows({{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}));
    // A quarter turn about x sends y to z and z to -y. About y, it sends x to -z and z to x.
    ExpectNear(gpu::MatRotationX(kHalfPi), Rows({{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {0, 0, 0, 1}}));
    ExpectNear(gpu::MatRotationY(kHalfPi), Rows({{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}}));
    // Roll first, then pitch, then yaw: x -> (roll) y -> (pitch) z -> (yaw) x.
    const Mat4 ypr = gpu::MatRotationYawPitchRoll(kHalfPi, kHalfPi, kHalfPi);
    ExpectNear(gpu::Vec3TransformCoord({1, 0, 0}, ypr), {1, 0, 0});
    // With yaw 0, roll leaves z where it is and pitch then turns it to -y.
    ExpectNear(gpu::Vec3TransformCoord({0, 0, 1}, gpu::MatRotationYawPitchRoll(0, kHalfPi, kHalfPi)),
               {0, -1, 0});
    // Yaw alone is a rotation about y.
    ExpectNear(gpu::MatRotationYawPitchRoll(0.3f, 0.f, 0.f), gpu::MatRotationY(0.3f));
}

// With row vectors, MatMultiply(a, b) applies a first. Scaling (1, 1, 1) gives (2, 3, 4), then
// translating gives (3, 5, 7). In the other order, (2, 3, 4) is scaled to (4, 9, 16). Translation
// sits in row 3, so the transpose moves it to column 3, and TransformNormal drops it.
TEST(MatrixHelpers, TranslationScalingAndMultiplyOrder) {
    const Mat4 t = gpu::MatTranslation(1, 2, 3);
    const Mat4 s = gpu::MatScaling(2, 3, 4);
    ExpectNear(s, Rows({{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 1}}));
    // S then T: scaled first.
    ExpectNear(gpu::Vec3TransformCoord({1, 1, 1}, gpu::MatMultiply(s, t)), {3, 5, 7});
    ExpectNear(gpu::Vec3TransformCoord({1, 1, 1}, gpu::MatMultiply(t, s)), {4, 9, 16});
    ExpectNear(gpu::MatTranspose(t), Rows({{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 3}, {0, 0, 0, 1}}));
    ExpectNear(gpu::Vec3TransformNormal({1, 1, 1}, t), {1, 1, 1});
}

TEST(MatrixHelpers, LookAtLeftHanded) {
    // Looking from (0, 0, -5) along +z leaves the axes as they are, and row 3 puts the origin 5
    // units ahead.
    const Mat4 front = gpu::MatLookAtLH({0, 0, -5}, {0, 0, 0}, {0, 1, 0});
    ExpectNear(front, Rows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 5, 1}}));
    // From +x looking at the origin: the view's z axis is world -x, its x axis world +z.
    const Mat4 side = gpu::MatLookAtLH({3, 0, 0}, {0, 0, 0}, {0, 1, 0});
    ExpectNear(side, Rows({{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 3, 1}}));
    // From (3, 0, 0), the origin lies 3 units ahead on the view's z axis.
    ExpectNear(gpu::Vec3TransformCoord({0, 0, 0}, side), {0, 0, 3});
}

TEST(MatrixHelpers, InverseUndoesAndRefusesSingular) {
    const Mat4 m = gpu::MatMultiply(gpu::MatMultiply(gpu::MatScaling(2, 0.5f, 3), gpu::MatRotationYawPitchRoll(0.4f, -1.1f, 2.f)),
                                    gpu::MatTranslation(-4, 5, 0.25f));
    Mat4 inverse;
    float determinant = 0;
    ASSERT_TRUE(gpu::MatInverse(m, &inverse, &determinant));
    // The determinant is the product of the scale factors, 2 × 0.5 × 3 = 3, since rotation and
    // translation each contribute 1.
    EXPECT_NEAR(determinant, 3.f, 1e-4f);
    ExpectNear(gpu::MatMultiply(m, inverse), gpu::MatIdentity());
    ASSERT_TRUE(gpu::MatInverse(gpu::MatTranslation(1, 2, 3), &inverse));
    ExpectNear(inverse, gpu::MatTranslation(-1, -2, -3));
    // The projections of the project (w from z) are invertible; a flat scaling is not.
    Mat4 untouched = gpu::MatIdentity();
    // A zero scale makes the matrix singular, so MatInverse returns false and leaves the output
    // matrix as it was.
    EXPECT_FALSE(gpu::MatInverse(gpu::MatScaling(1, 0, 1), &untouched));
    ExpectNear(untouched, gpu::MatIdentity());
}

TEST(MatrixHelpers, ReflectAndPlaneTransform) {
    ExpectNear(gpu::MatReflect({0, 1, 0, 0}), gpu::MatScaling(1, -1, 1));
    // The plane y = 1, given unnormalised: (0, 2, 0, -2).
    const Mat4 r = gpu::MatReflect({0, 2, 0, -2});
    // The plane is normalised to y = 1, so the point's y of 3 maps to 2 × 1 − 3 = −1.
    ExpectNear(gpu::Vec3TransformCoord({5, 3, -1}, r), {5, -1, -1});
    // Moving the plane y = 0 up by 2 with the inverse transpose of the translation.
    Mat4 inverse;
    ASSERT_TRUE(gpu::MatInverse(gpu::MatTranslation(0, 2, 0), &inverse));
    // A plane moves with the inverse transpose of the point transform. Here y = 0 becomes (0, 1,
    // 0, −2), which is y − 2 = 0.
    const gpu::Vec4 p = gpu::PlaneTransform({0, 1, 0, 0}, gpu::MatTranspose(inverse));
    EXPECT_NEAR(p.x, 0.f, 1e-6f);
    EXPECT_NEAR(p.y, 1.f, 1e-6f);
    EXPECT_NEAR(p.w, -2.f, 1e-6f);
    // A homogeneous w divides the result.
    Mat4 w = gpu::MatIdentity();
    // Vec3TransformCoord divides by the resulting w, here 2.
    w.m[3][3] = 2.f;
    ExpectNear(gpu::Vec3TransformCoord({2, 4, 6}, w), {1, 2, 3});
}

TEST(NumericHelpers, EdgeCases) {
    // t weights the first argument: t = 1 gives 10, and t = 0.25 gives 20 + 0.25 × (10 − 20) =
    // 17.5.
    EXPECT_EQ(LerpF(10.f, 20.f, 0.25f), 17.5f);
    EXPECT_EQ(LerpF(10.f, 20.f, 1.f), 10.f);
    // At 0.25 the result is halfway from 1 to 2, and at 0.75 halfway from 2 to 4.
    EXPECT_FLOAT_EQ(Blend3F(1, 2, 4, 0.25f), 1.5f);
    EXPECT_FLOAT_EQ(Blend3F(1, 2, 4, 0.75f), 3.f);
    EXPECT_FLOAT_EQ(Blend3F(1, 2, 4, 2.f), 2.f);  // c - b beyond t = 1.5
    EXPECT_FLOAT_EQ(Blend3F(1, 2, 4, -1.f), 1.f);
    // Negative zero gives 0, and a NaN comes back as NaN.
    EXPECT_EQ(SignF(-0.f), 0.f);
    EXPECT_EQ(SignF(-3.f), -1.f);
    EXPECT_EQ(SignF(0.001f), 1.f);
    EXPECT_TRUE(std::isnan(SignF(std::numeric_limits<float>::quiet_NaN())));
    // ClampF compares against hi before lo. With lo above hi, 0.5 > 0 gives 0, while −1 fails that
    // test and then falls below lo, giving 1. A NaN fails both tests and passes through.
    EXPECT_EQ(ClampF(5, 0, 1), 1.f);
    EXPECT_EQ(ClampF(0.5f, 1, 0), 0.f);  // hi is tested first
    EXPECT_EQ(ClampF(-1, 1, 0), 1.f);
    EXPECT_TRUE(std::isnan(ClampF(std::numeric_limits<float>::quiet_NaN(), 0, 1)));
    // FracF keeps the sign of its input: −1.25 gives −0.25.
    EXPECT_EQ(FracF(-1.25f), -0.25f);
    EXPECT_EQ(FracF(2.75f), 0.75f);
    const double p[4] = {4.0, -1.0, 7.0, 2.5};
    // The record's four points give a curve that passes through the second point at 0 and the
    // third at 1.
    EXPECT_NEAR(CatmullRomRecord(p, 0.0), -1.0, 1e-12);
    EXPECT_NEAR(CatmullRomRecord(p, 1.0), 7.0, 1e-12);
    EXPECT_NEAR(CatmullRom(0, 1, 2, 3, 0.5), 1.5, 1e-12);  // evenly spaced points stay on their line
}

class TransformTest : public EngineTest {};

TEST_F(TransformTest, ProjectionModesAndTransformModes) {
    // Mode 0 puts view z into w through m[2][3] = 1 and m[3][3] = 0. The depth terms are compared
    // bit for bit, so any change in their arithmetic shows.
    SetProjectionMode(0);
    EXPECT_EQ(g_projection.m[0][0], 1.f);
    EXPECT_FLOAT_EQ(g_projection.m[1][1], 1.6666666f);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(g_projection.m[2][2]), 0x3F800DA9u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(g_projection.m[3][2]), 0xBC8006D4u);
    EXPECT_EQ(g_projection.m[2][3], 1.f);
    EXPECT_EQ(g_projection.m[3][3], 0.f);
    SetProjectionMode(1);
    EXPECT_EQ(g_projection.m[1][1], 1.f);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(g_projection.m[2][2]), 0x3F802903u);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(g_projection.m[3][2]), 0xBC80147Eu);
    // Modes outside 0 and 1 give the same m[1][1] as mode 1, and the device receives that
    // projection too.
    for (int mode : {-1, 2, 3}) {
        SetProjectionMode(mode);
        EXPECT_EQ(g_projection.m[1][1], 1.f);
        EXPECT_EQ(g_device->GetTransform(gpu::Transform::Projection).m[1][1], 1.f);
    }

    g_view = gpu::MatTranslation(0, 0, 7);
    // Mode 0 sends g_view unchanged. Modes 1 and 2 send a view whose row-3 z is 1, not g_view's 7.
    ApplyViewTransform(0);
    EXPECT_EQ(g_device->GetTransform(gpu::Transform::View).m[3][2], 7.f);
    ApplyViewTransform(1);
    EXPECT_EQ(g_device->GetTransform(gpu::Transform::View).m[3][2], 1.f);
    ApplyViewTransform(2);
    EXPECT_EQ(g_device->GetTransform(gpu::Transform::View).m[3][2], 1.f);
    g_world = gpu::MatScaling(2, 2, 2);
    ApplyWorldTransform(0);
    EXPECT_EQ(g_device->GetTransform(gpu::Transform::World).m[0][0], 2.f);
    // World mode 1 ignores g_world's scale of 2 and sends unit scale with a z offset of 1.
    ApplyWorldTransform(1);
    EXPECT_EQ(g_device->GetTransform(gpu::Transform::World).m[0][0], 1.f);
    EXPECT_EQ(g_device->GetTransform(gpu::Transform::World).m[3][2], 1.f);
}

}  // namespace
