// Cameras: the camera convention, the key search over the program, curve cameras, the mirror, the
// orbit, the light view and its restore, the light capture and the projection modes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "geometry/cameras.h"
#include "player/player.h"
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/curves.h"
#include "runtime/demo_clock.h"
#include "runtime/display.h"
#include "runtime/opcodes.h"
#include "support/scatter_fixture.h"

namespace {

using gpu::Vec3;

// The eye of a camera view: the point the view maps to (0, 0, 1).
Vec3 EyeOf(const gpu::Mat4& view) {
    gpu::Mat4 inverse{};
    EXPECT_TRUE(gpu::MatInverse(view, &inverse));
    return gpu::Vec3TransformCoord({0.f, 0.f, 1.f}, inverse);
}

void ExpectVecNear(const Vec3& got, const Vec3& want, float tolerance, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// The uniform Catmull-Rom segment from p1 (t 0) to p2 (t 1).
double Spline(double p0, double p1, double p2, double p3, double t) {
    return 0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                  (3 * p1 - p0 - 3 * p2 + p3) * t * t * t);
}

gpu::Mat4 Sentinel() {
    gpu::Mat4 m = gpu::MatTranslation(7.f, 7.f, 7.f);
    return m;
}

using CameraTest = ScatterTest;

TEST_F(CameraTest, StaticKeyFollowsTheCameraConvention) {
    g_world = gpu::MatTranslation(1.f, 2.f, 3.f);
    Run("CameraKey 0 0 -2000 0 0 0 0", OpCameraKey);
    const gpu::Mat4& view = g_device->GetTransform(gpu::Transform::View);
    const Vec3 origin = gpu::Vec3TransformCoord({0.f, 0.f, 0.f}, view);
    ExpectVecNear(origin, {0.f, 0.f, 3.f}, 1e-6f, "origin in view space");
    ExpectMatrixNear(g_view, view, 0.f, "g_view is the device view");
    ExpectMatrixNear(g_device->GetTransform(gpu::Transform::World), IdentityMatrix, 0.f, "device world");
    ExpectMatrixNear(g_world, gpu::MatTranslation(1.f, 2.f, 3.f), 0.f, "g_world kept");

    // Roll 900 tenths: 900 * 3.14 / 1800 = 1.57 rad; the view's second column is up.
    Run("CameraKey 0 0 -2000 0 0 0 900", OpCameraKey);
    const float roll = 1.57f;
    EXPECT_NEAR(g_view.m[0][1], -std::sin(roll), 1e-6f);
    EXPECT_NEAR(g_view.m[1][1], std::cos(roll), 1e-6f);
    EXPECT_NEAR(g_view.m[2][1], 0.f, 1e-6f);
}

TEST_F(CameraTest, KeySearchInterpolatesTheTrackBetweenTheMarkerAndTheEnd) {
    Load(R"(Header "t"
CameraKey 5000 5000 -2000 0 0 0 0 1 150
FrameLoopStart
CameraKey 1000 0 -2000 0 0 0 0 1 100
CameraKey 2000 500 -3000 0 0 0 0 1 200
CameraKey 0 1000 -2000 0 0 0 0 1 300 p13=1
CameraKey -1000 0 -4000 0 0 0 0 1 400
ProgramEnd
End
)");
    const Vec3 a{1.f, 0.f, -2.f}, b{2.f, 0.5f, -3.f}, c{0.f, 1.f, -2.f}, d{-1.f, 0.f, -4.f};
    const auto spline = [](const Vec3& p0, const Vec3& p1, const Vec3& p2, const Vec3& p3, double t) {
        return Vec3{static_cast<float>(Spline(p0.x, p1.x, p2.x, p3.x, t)),
                    static_cast<float>(Spline(p0.y, p1.y, p2.y, p3.y, t)),
                    static_cast<float>(Spline(p0.z, p1.z, p2.z, p3.z, t))};
    };
    struct Row {
        double now;
        int actor;  // command index of the key that sets the view, -1 none
        Vec3 eye;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Row rows[] = {
        {50, -1, {}},
        {100, 3, a},
        {150, 3, spline(a, a, b, c, 0.5)},  // the key at 150 before the marker takes no part
        {250, 4, {b.x + 0.0625f * (b.x - a.x), b.y + 0.0625f * (b.y - a.y), b.z + 0.0625f * (b.z - a.z)}},
        {300, 5, c},
        {350, 5, spline(c, c, d, d, 0.5)},  // the cut at C starts its segment without A or B
        {450, 6, d},
        {inf, 6, d},
        {std::numeric_limits<double>::quiet_NaN(), -1, {}},
    };
    for (const Row& row : rows) {
        g_frameTime = row.now;
        int actor = -1, actors = 0;
        for (int k : {1, 3, 4, 5, 6}) {
            g_view = Sentinel();
            g_device->SetTransform(gpu::Transform::View, Sentinel());
            g_pc = Offset(k);
            OpCameraKey();
            const gpu::Mat4 sentinel = Sentinel();
            if (std::memcmp(&g_view, &sentinel, sizeof(gpu::Mat4)) != 0) {
                actor = k;
                ++actors;
                ExpectVecNear(EyeOf(g_view), row.eye, 1e-5f, "now " + std::to_string(row.now));
                EXPECT_TRUE(std::isfinite(g_view.m[3][2]));
            } else {
                ExpectMatrixNear(g_device->GetTransform(gpu::Transform::View), Sentinel(), 0.f, "untouched");
            }
        }
        EXPECT_EQ(actor, row.actor) << "now " << row.now;
        EXPECT_LE(actors, 1) << "now " << row.now;
    }
}

TEST_F(CameraTest, CurveCamerasReadTheCurveStore) {
    const int curve = 7, eyes = 8, targets = 9, rolls = 10;
    for (int i = 0; i < 120; ++i) {
        g_curveX[curve][i] = 0.1f * i;
        g_curveY[curve][i] = 1.f;
        g_curveZ[curve][i] = 0.05f * i;
        g_curveX[eyes][i] = 0.f;
        g_curveY[eyes][i] = 0.f;
        g_curveZ[eyes][i] = -2.f - 0.01f * i;
        g_curveX[targets][i] = 0.02f * i;
        g_curveY[targets][i] = 0.f;
        g_curveZ[targets][i] = 0.f;
        g_curveY[rolls][i] = 0.f;
    }
    g_curveLength[curve] = 100;
    g_curveLength[eyes] = 100;
    const auto aheadOnAxis = [](const Vec3& target) {
        const Vec3 v = gpu::Vec3TransformCoord(target, g_view);
        EXPECT_NEAR(v.x, 0.f, 1e-4f);
        EXPECT_NEAR(v.y, 0.f, 1e-4f);
        EXPECT_GT(v.z, 1.f);
    };

    // Speed 1000, looping: frame 250 is point 50 of 100; the target looks one point ahead.
    g_frameTime = 250.0;
    Run("CurveCamera 7 10 1000 1", OpCurveCamera);
    ExpectVecNear(EyeOf(g_view), {5.f, 1.f, 2.5f}, 1e-4f, "curve eye");
    aheadOnAxis({5.1f, 1.f, 2.55f});
    // Clamped at the end (100 points); +infinity clamps there too; a looping +infinity starts over.
    Run("CurveCamera 7 10 1000 0", OpCurveCamera);
    ExpectVecNear(EyeOf(g_view), {10.f, 1.f, 5.f}, 1e-4f, "clamped");
    g_frameTime = std::numeric_limits<double>::infinity();
    Run("CurveCamera 7 10 1000 0", OpCurveCamera);
    ExpectVecNear(EyeOf(g_view), {10.f, 1.f, 5.f}, 1e-4f, "clamped at infinity");
    Run("CurveCamera 7 10 1000 1", OpCurveCamera);
    ExpectVecNear(EyeOf(g_view), {0.f, 1.f, 0.f}, 1e-4f, "looping at infinity");

    // The dual camera reads eye and target at the same t: frame 25 at speed 2000 is point 50.
    g_frameTime = 25.0;
    Run("DualCurveCamera 8 9 10 2000 0", OpDualCurveCamera);
    ExpectVecNear(EyeOf(g_view), {0.f, 0.f, -2.5f}, 1e-4f, "dual eye");
    aheadOnAxis({1.f, 0.f, 0.f});

    // Curve numbers outside 0..255 do nothing.
    g_view = Sentinel();
    Run("CurveCamera 256 10 1000 0", OpCurveCamera);
    Run("CurveCamera 7 -1 1000 0", OpCurveCamera);
    Run("DualCurveCamera 8 9 300 1000 0", OpDualCurveCamera);
    ExpectMatrixNear(g_view, Sentinel(), 0.f, "bad curve numbers");
}

TEST_F(CameraTest, MirrorTwiceGivesTheViewBackAndASingularViewIsLeftAlone) {
    Run("CameraKey 500 1500 -2000 0 0 300 100", OpCameraKey);
    const gpu::Mat4 before = g_device->GetTransform(gpu::Transform::View);
    Run("MirrorView", OpMirrorView);
    const gpu::Mat4 mirrored = g_device->GetTransform(gpu::Transform::View);
    // The ground plane's points stay, others move to the other side of it.
    const Vec3 onPlane = gpu::Vec3TransformCoord({1.f, 0.f, 2.f}, mirrored);
    ExpectVecNear(onPlane, gpu::Vec3TransformCoord({1.f, 0.f, 2.f}, before), 1e-5f, "ground point");
    ExpectVecNear(gpu::Vec3TransformCoord({0.f, 1.f, 0.f}, mirrored),
                  gpu::Vec3TransformCoord({0.f, -1.f, 0.f}, before), 1e-5f, "reflected point");
    ExpectMatrixNear(g_view, before, 0.f, "g_view unchanged");
    Run("MirrorView", OpMirrorView);
    ExpectMatrixNear(g_device->GetTransform(gpu::Transform::View), before, 1e-5f, "mirrored twice");

    gpu::Mat4 singular{};
    g_device->SetTransform(gpu::Transform::View, singular);
    Run("MirrorView", OpMirrorView);
    ExpectMatrixNear(g_device->GetTransform(gpu::Transform::View), singular, 0.f, "singular view");
}

TEST_F(CameraTest, OrbitTurnsAboutTheViewAndOnlyWritesGView) {
    // g_view = T(0, 0, 5): rows 3 and 4 give T(0, 0, 1) and T(0, 0, 5); a yaw of 900 tenths (pi / 2)
    // turns (0, 0, 2) to (2, 0, 0), so the translation is (2, 0, 0) + (0, 0, -2) + (0, 0, 5).
    g_view = gpu::MatTranslation(0.f, 0.f, 5.f);
    g_device->SetTransform(gpu::Transform::View, IdentityMatrix);
    Run("OrbitCamera 900 0 0", OpOrbitCamera);
    ExpectMatrixNear(g_view, gpu::MatMultiply(gpu::MatRotationY(1.5707963f), gpu::MatTranslation(2.f, 0.f, 3.f)),
                     1e-5f, "orbit");
    ExpectMatrixNear(g_device->GetTransform(gpu::Transform::View), IdentityMatrix, 0.f, "device view");
    // All angles 0 still apply the unit view and the -2 step: a rotated view loses its third row's turn.
    g_view = gpu::MatRotationX(0.5f);
    Run("OrbitCamera 0 0 0", OpOrbitCamera);
    const float s = std::sin(0.5f), c = std::cos(0.5f);
    EXPECT_NEAR(g_view.m[3][1], -s, 1e-6f);  // the third row of RotationX is (0, -sin, cos)
    EXPECT_NEAR(g_view.m[3][2], c - 1.f, 1e-6f);
    EXPECT_NEAR(g_view.m[1][1], 1.f, 0.f);
}

TEST_F(CameraTest, LightViewIsOpenUntilTheRestore) {
    g_lightTable[2] = gpu::Light{};
    g_lightTable[2].direction[0] = 0.3f;
    g_lightTable[2].direction[1] = -0.5f;
    g_lightTable[2].direction[2] = 0.2f;
    g_lightTable[2].position[0] = 50.f;  // the position takes no part
    Run("CameraKey 0 0 -2000 0 0 0 0", OpCameraKey);
    const gpu::Mat4 camera = g_view;
    g_world = gpu::MatTranslation(0.f, 1.f, 0.f);

    Run("LookFromLight 2", OpLookFromLight);
    ExpectVecNear(EyeOf(g_view), {-0.3f, 0.5f, 0.8f}, 1e-5f, "light eye");
    ExpectVecNear(gpu::Vec3TransformCoord({0.f, 0.f, 0.f}, g_view), {0.f, 0.f, 1.f + std::sqrt(0.98f)}, 1e-5f,
                  "looks at the origin");
    ExpectMatrixNear(g_lightView, g_view, 0.f, "g_lightView");
    ExpectMatrixNear(g_device->GetTransform(gpu::Transform::View), g_view, 0.f, "device view");
    ExpectMatrixNear(g_viewBeforeLight, camera, 0.f, "saved camera");
    ExpectMatrixNear(g_lightWorld, g_world, 0.f, "g_lightWorld");
    EXPECT_EQ(g_lightViewActive, 1);

    // The light capture: g_view x g_world.
    Run("CaptureLight", OpCaptureLight);
    ExpectMatrixNear(LightMatrix, gpu::MatMultiply(g_view, g_world), 0.f, "LightMatrix");

    Run("RestoreView", OpRestoreView);
    ExpectMatrixNear(g_view, camera, 0.f, "restored");
    ExpectMatrixNear(g_device->GetTransform(gpu::Transform::View), camera, 0.f, "device restored");
    EXPECT_EQ(g_lightViewActive, 0);
    // Without an open light view the restore only applies g_view.
    g_device->SetTransform(gpu::Transform::View, IdentityMatrix);
    Run("RestoreView", OpRestoreView);
    ExpectMatrixNear(g_device->GetTransform(gpu::Transform::View), camera, 0.f, "applied");

    // Lights outside 0..8 do nothing.
    for (const char* text : {"LookFromLight 9", "LookFromLight -1"}) {
        Run(text, OpLookFromLight);
        EXPECT_EQ(g_lightViewActive, 0) << text;
        ExpectMatrixNear(g_view, camera, 0.f, text);
    }
}

TEST_F(CameraTest, FrameEndClosesALightViewLeftOpen) {
    g_lightTable[0] = gpu::Light{};
    g_lightTable[0].direction[1] = -1.f;
    Load(R"(Header "t"
FrameLoopStart
CameraKey 0 1000 -3000 0 0 0 0
LookFromLight 0
End
)");
    RenderFrame();
    EXPECT_EQ(g_lightViewActive, 0);
    ExpectVecNear(EyeOf(g_view), {0.f, 1.f, -3.f}, 1e-5f, "camera view back");
    ExpectVecNear(EyeOf(g_lightView), {0.f, 1.f, 1.f}, 1e-5f, "the light view stays recorded");
}

TEST_F(CameraTest, ProjectionModesWriteTheWholeMatrix) {
    Run("ProjectionMode 0", OpProjectionMode);
    gpu::Mat4 ortho{};
    ortho.m[0][0] = ortho.m[1][1] = 0.25f;
    ortho.m[2][2] = 1.f / 1100.f;
    ortho.m[3][2] = 1000.f / 1100.f;
    ortho.m[3][3] = 1.f;
    ExpectMatrixNear(g_projection, ortho, 0.f, "orthographic");
    ExpectMatrixNear(g_device->GetTransform(gpu::Transform::Projection), ortho, 0.f, "device");
    // View z -1000 and 100 give depths 0 and 1.
    EXPECT_NEAR(-1000.f * ortho.m[2][2] + ortho.m[3][2], 0.f, 1e-6f);
    EXPECT_NEAR(100.f * ortho.m[2][2] + ortho.m[3][2], 1.f, 1e-6f);

    g_projectionZoom = 0.5f;
    Run("ProjectionMode 1", OpProjectionMode);
    gpu::Mat4 perspective{};
    perspective.m[0][0] = 1.f;
    perspective.m[1][1] = 1280.f / 768.f;
    perspective.m[2][2] = 1.000416875f;
    perspective.m[2][3] = 1.5f;
    perspective.m[3][2] = -0.0156282559f;
    ExpectMatrixNear(g_projection, perspective, 1e-6f, "perspective");
}

}  // namespace
