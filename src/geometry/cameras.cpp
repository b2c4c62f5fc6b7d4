// Cameras: the keyframed main camera, curve and dual-curve cameras, the orbit, the mirror about the
// ground plane, the light's-eye view and its restore, the light capture and the projection modes.
//
// Every camera view is LookAt(eye, target, up) x Translation(0, 0, 1) with up = (0, 1, 0) turned
// about z by the roll angle; building one also sets the device world to the identity.
#include <cmath>

#include "geometry/cameras.h"
#include "platform/gpu/math.h"
#include "render/materials_lights.h"
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/curves.h"
#include "runtime/demo_clock.h"
#include "runtime/display.h"
#include "runtime/interpreter.h"
#include "runtime/numeric.h"
#include "runtime/opcodes.h"
#include "runtime/screen.h"

namespace {

constexpr std::int32_t kKeyTimeLimit = 32000;

gpu::Mat4 CameraView(const gpu::Vec3& eye, const gpu::Vec3& target, float roll) {
    const gpu::Vec3 up = gpu::Vec3TransformCoord({0.f, 1.f, 0.f}, gpu::MatRotationZ(roll));
    return gpu::MatMultiply(gpu::MatLookAtLH(eye, target, up), gpu::MatTranslation(0.f, 0.f, 1.f));
}

// Builds the view, makes it g_view and the device's view; the device world becomes the identity.
void SetCameraView(const gpu::Vec3& eye, const gpu::Vec3& target, float roll) {
    const gpu::Mat4 view = CameraView(eye, target, roll);
    g_device->SetTransform(gpu::Transform::World, IdentityMatrix);
    g_view = view;
    ApplyViewTransform(kCurrentMatrix);
}

// Key roll: tenths of degrees.
float KeyRoll(std::int32_t p) { return static_cast<float>(p * kPiRough / 180.0 / 10.0); }

// --- the key search ---

bool IsProcedure(std::int32_t offset, OperatorProc procedure) {
    return LookupOpcode(ReadWordAt(offset)).procedure == procedure;
}

std::int32_t KeyTime(std::int32_t offset) { return ReadParam(offset, 9); }

// The seven channels of a key: eye x, y, z, target x, y, z, roll.
struct KeyChannels {
    double c[7];
};

KeyChannels ReadKey(std::int32_t offset) {
    KeyChannels k{};
    for (int i = 0; i < 6; ++i) {
        k.c[i] = static_cast<float>(static_cast<double>(ReadParam(offset, i + 1)) / 1000.0);
    }
    k.c[6] = KeyRoll(ReadParam(offset, 7));
    return k;
}

// Offset of the start marker, or -1 when the walk meets opcode 0 or the end of the copy first.
std::int32_t FindStartMarker() {
    for (std::int32_t off = 0; off >= 0; off = NextCommandOffset(off)) {
        if (!CommandFits(off) || ReadWordAt(off) == kOpEnd) return -1;
        if (IsProcedure(off, OpFrameLoopStart)) return off;
    }
    return -1;
}

// Calls visit(offset) for each key command from the start marker to opcode 0 or the program end.
template <typename Visit>
void ForEachKey(std::int32_t start, Visit visit) {
    for (std::int32_t off = start; off >= 0; off = NextCommandOffset(off)) {
        if (!CommandFits(off) || ReadWordAt(off) == kOpEnd || IsProcedure(off, OpProgramEnd)) return;
        if (IsProcedure(off, OpCameraKey)) visit(off);
    }
}

void RunKeyframedCamera() {
    const double now = g_frameTime;
    const std::int32_t start = FindStartMarker();
    if (start < 0) return;

    std::int32_t cur = -1, next = -1;
    std::int32_t curTime = 0, nextTime = kKeyTimeLimit;
    ForEachKey(start, [&](std::int32_t off) {
        const std::int32_t k = KeyTime(off);
        if (k <= now && k >= 0 && k >= curTime) {
            curTime = k;
            cur = off;
        }
        if (k > now && k < kKeyTimeLimit && k < nextTime) {
            nextTime = k;
            next = off;
        }
    });
    if (cur < 0 || cur != g_pc) return;

    std::int32_t prev = -1, next2 = -1;
    std::int32_t prevTime = 0, next2Time = kKeyTimeLimit;
    ForEachKey(start, [&](std::int32_t off) {
        const std::int32_t k = KeyTime(off);
        if (k > 0 && k < curTime && k > prevTime) {
            prevTime = k;
            prev = off;
        }
        if (next >= 0 && k > nextTime && k < kKeyTimeLimit && k < next2Time) {
            next2Time = k;
            next2 = off;
        }
    });
    if (prev < 0) prev = cur;
    if (next2 < 0) next2 = next;

    const KeyChannels c = ReadKey(cur);
    KeyChannels p = ReadKey(prev);
    KeyChannels n = c, n2 = c;
    double s = 0.0;
    if (next >= 0) {  // after the last key the camera holds at CUR
        n = ReadKey(next);
        n2 = ReadKey(next2);
        if (ReadParam(cur, 13) == 1) p = c;
        if (ReadParam(next, 13) == 1) n = n2 = c;
        s = (now - curTime) / static_cast<double>(nextTime - curTime);
    } else if (ReadParam(cur, 13) == 1) {
        p = c;
    }
    float v[7];
    for (int i = 0; i < 7; ++i) {
        v[i] = static_cast<float>(CatmullRom(p.c[i], c.c[i], n.c[i], n2.c[i], s));
    }
    SetCameraView({v[0], v[1], v[2]}, {v[3], v[4], v[5]}, v[6]);
}

// --- curve cameras ---

bool CurveInRange(std::int32_t curve) { return curve >= 0 && curve < kCurveCount; }

// Curve position t after the end mode (0 clamp at L, 1 loop over L, else unlimited); 0 when t is
// not finite, except that a clamped +infinity stands at L.
float CurvePosition(double now, std::int32_t speed, std::int32_t mode, std::int32_t length) {
    const float l = static_cast<float>(length > 0 ? length : 0);
    float t = static_cast<float>(now * speed / 1000.0);
    if (std::isnan(t)) return 0.f;
    if (std::isinf(t)) return (mode == 0 && t > 0.f) ? l : 0.f;
    if (t < 0.f) t = 0.f;
    if (mode == 0) {
        if (t > l) t = l;
    } else if (mode == 1) {
        t = l > 0.f ? FracF(t / l) * l : 0.f;
    }
    return t;
}

std::int32_t PointIndex(std::int32_t i) {
    if (i < 0) return 0;
    return i < kCurvePoints ? i : kCurvePoints - 1;
}

// The plane value at position t: (1 - f) * point i + f * point i + 1.
float CurveValue(const float* plane, float t) {
    const std::int32_t i = PointIndex(ToInt32Trunc(t));
    return LerpF(plane[PointIndex(i + 1)], plane[i], FracF(t));
}

gpu::Vec3 CurvePoint(std::int32_t curve, float t) {
    return {CurveValue(g_curveX[curve], t), CurveValue(g_curveY[curve], t), CurveValue(g_curveZ[curve], t)};
}

float CurveRoll(std::int32_t curve, float t) {
    return static_cast<float>(CurveValue(g_curveY[curve], t) * kPiRough / 180.0);
}

}  // namespace

// p1..p3 eye, p4..p6 target (thousandths), p7 roll (tenths of degrees), p8 = 1 keyframed, p9 key time
// (frames), p13 = 1 cut at this key.
void OpCameraKey() {
    if (ReadParam(g_pc, 8) == 1) {
        RunKeyframedCamera();
        return;
    }
    SetCameraView({ScaledParam(1, 1000.0), ScaledParam(2, 1000.0), ScaledParam(3, 1000.0)},
                  {ScaledParam(4, 1000.0), ScaledParam(5, 1000.0), ScaledParam(6, 1000.0)},
                  KeyRoll(ReadParam(g_pc, 7)));
}

// p1 eye curve, p2 target curve, p3 roll curve (degrees), p4 speed (thousandths of a point per
// frame), p5 end mode (0 clamp, 1 loop).
void OpDualCurveCamera() {
    const std::int32_t eyeCurve = ReadParam(g_pc, 1), targetCurve = ReadParam(g_pc, 2);
    const std::int32_t rollCurve = ReadParam(g_pc, 3);
    if (!CurveInRange(eyeCurve) || !CurveInRange(targetCurve) || !CurveInRange(rollCurve)) return;
    const float t = CurvePosition(g_frameTime, ReadParam(g_pc, 4), ReadParam(g_pc, 5), g_curveLength[eyeCurve]);
    SetCameraView(CurvePoint(eyeCurve, t), CurvePoint(targetCurve, t), CurveRoll(rollCurve, t));
}

// p1 path curve, p2 roll curve (degrees), p3 speed (thousandths of a point per frame), p4 end mode
// (0 clamp, 1 loop); the camera looks one point ahead.
void OpCurveCamera() {
    const std::int32_t curve = ReadParam(g_pc, 1), rollCurve = ReadParam(g_pc, 2);
    if (!CurveInRange(curve) || !CurveInRange(rollCurve)) return;
    const float t = CurvePosition(g_frameTime, ReadParam(g_pc, 3), ReadParam(g_pc, 4), g_curveLength[curve]);
    SetCameraView(CurvePoint(curve, t), CurvePoint(curve, t + 1.f), CurveRoll(rollCurve, t + 1.f));
}

// No parameters: reflects the device's view about the ground plane y = 0 (g_view stays).
void OpMirrorView() {
    const gpu::Mat4 view = g_device->GetTransform(gpu::Transform::View);
    gpu::Mat4 inverse{};
    if (!gpu::MatInverse(view, &inverse)) return;
    const gpu::Vec4 plane = gpu::PlaneTransform({0.f, 1.f, 0.f, 0.f}, gpu::MatTranspose(inverse));
    g_device->SetTransform(gpu::Transform::View, gpu::MatMultiply(view, gpu::MatReflect(plane)));
}

void OrbitView(float yaw, float pitch, float roll) {
    const gpu::Mat4& v = g_view;
    gpu::Mat4 m = gpu::MatMultiply(UnitViewMatrix, gpu::MatTranslation(v.m[2][0], v.m[2][1], v.m[2][2]));
    m = gpu::MatMultiply(m, gpu::MatRotationYawPitchRoll(yaw, pitch, roll));
    m = gpu::MatMultiply(m, gpu::MatTranslation(0.f, 0.f, -2.f));
    m = gpu::MatMultiply(m, gpu::MatTranslation(v.m[3][0], v.m[3][1], v.m[3][2]));
    g_view = m;
}

// p1 yaw, p2 pitch, p3 roll (tenths of degrees).
void OpOrbitCamera() {
    const double k = kPi / 1800.0;
    OrbitView(static_cast<float>(ReadParam(g_pc, 1) * k), static_cast<float>(ReadParam(g_pc, 2) * k),
              static_cast<float>(ReadParam(g_pc, 3) * k));
}

// p1 light index (0..8): looks along the light's direction at the origin until the view restore.
void OpLookFromLight() {
    const std::int32_t index = ReadParam(g_pc, 1);
    if (index < 0 || index >= kLightCount) return;
    const float* d = g_lightTable[index].direction;
    const gpu::Mat4 view = CameraView({-d[0], -d[1], 1.f - d[2]}, {0.f, 0.f, 0.f}, 0.f);
    g_device->SetTransform(gpu::Transform::World, IdentityMatrix);
    g_viewBeforeLight = g_view;
    g_view = view;
    g_lightWorld = g_world;
    g_lightView = view;
    g_lightViewActive = 1;
    ApplyViewTransform(kCurrentMatrix);
}

// No parameters: ends an open light view and applies g_view.
void OpRestoreView() {
    if (g_lightViewActive == 1) {
        g_view = g_viewBeforeLight;
        ApplyViewTransform(kCurrentMatrix);
        g_lightViewActive = 0;
        return;
    }
    ApplyViewTransform(kCurrentMatrix);
}

// No parameters: the shadow filter's light matrix = g_view x g_world.
void OpCaptureLight() { LightMatrix = gpu::MatMultiply(g_view, g_world); }

// p1 = 0 orthographic (view z -1000..100 to depth 0..1), else the perspective of the screen's aspect.
void OpProjectionMode() {
    gpu::Mat4 m{};
    if (ReadParam(g_pc, 1) == 0) {
        m.m[0][0] = 0.25f;
        m.m[1][1] = 0.25f;
        m.m[2][2] = static_cast<float>(1.0 / 1100.0);
        m.m[3][2] = static_cast<float>(1000.0 / 1100.0);
        m.m[3][3] = 1.f;
    } else {
        m.m[0][0] = 1.f;
        m.m[1][1] = 1.f / static_cast<float>(g_screenHeight / g_screenWidth);
        m.m[2][2] = static_cast<float>(37.5 / (37.5 - 1.0 / 64.0));
        m.m[2][3] = 1.f + g_projectionZoom;
        m.m[3][2] = -0.0156282559f;
    }
    g_projection = m;
    g_device->SetTransform(gpu::Transform::Projection, g_projection);
}
