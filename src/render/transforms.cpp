// The current transforms, the unit view of screen-space passes, the projection modes and the small
// numeric helpers shared by every operator.
#include <cmath>
#include <string>

#include "platform/gpu/math.h"
#include "platform/message_box.h"
#include "render/render_state.h"
#include "runtime/engine_state.h"

gpu::Mat4 g_world = gpu::MatIdentity();
gpu::Mat4 g_view = gpu::MatIdentity();
gpu::Mat4 g_projection{};
const gpu::Mat4 UnitViewMatrix = gpu::MatTranslation(0.f, 0.f, 1.f);
const gpu::Mat4 IdentityMatrix = gpu::MatIdentity();
float g_projectionZoom = 0.f;

void ApplyViewTransform(int mode) {
    if (mode == 1) g_device->SetTransform(gpu::Transform::View, UnitViewMatrix);
    else if (mode == 0) g_device->SetTransform(gpu::Transform::View, g_view);
}

void ApplyWorldTransform(int mode) {
    if (mode == 1) g_device->SetTransform(gpu::Transform::World, UnitViewMatrix);
    else if (mode == 0) g_device->SetTransform(gpu::Transform::World, g_world);
}

void SetProjectionMode(int mode) {
    gpu::Mat4 m{};
    if (mode == 0) {
        const float scale = 1.f / static_cast<float>(g_screenHeight / g_screenWidth);
        m.m[0][0] = 1.f;
        m.m[1][1] = scale;
        m.m[2][2] = 1.000416874885559f;
        m.m[2][3] = 1.f + g_projectionZoom;
        m.m[3][2] = -0.015628255903720856f;
    } else if (mode == 1) {
        m.m[0][0] = 1.f;
        m.m[1][1] = 1.f;
        m.m[2][2] = 1.0012515783309937f;
        m.m[2][3] = 1.f;
        m.m[3][2] = -0.015634771436452866f;
    } else {
        return;
    }
    g_projection = m;
    g_device->SetTransform(gpu::Transform::Projection, g_projection);
}

float SignF(float x) {
    if (x == 0.f) return 0.f;
    return x / std::fabs(x);
}

float ClampF(float value, float lo, float hi) {
    if (value > hi) return hi;
    if (value < lo) return lo;
    return value;
}

float FracF(float x) { return x - std::trunc(x); }

float LerpF(float a, float b, float t) { return (1.f - t) * b + t * a; }

float Blend3F(float a, float b, float c, float t) {
    const float wa = ClampF(1.f - 2.f * t, 0.f, 1.f);
    const float wb = ClampF(2.f * t, 0.f, 1.f) - 2.f * ClampF(t - 0.5f, 0.f, 1.f);
    const float wc = ClampF(2.f * t - 1.f, 0.f, 1.f);
    return a * wa + b * wb + c * wc;
}

double CatmullRom(double p0, double p1, double p2, double p3, double t) {
    return p1 + (t / 2.0) * ((p2 - p0) + t * (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3 +
                                               t * (p3 + 3.0 * (p1 - p2) - p0)));
}

double CatmullRomRecord(const double p[4], double t) { return CatmullRom(p[0], p[1], p[2], p[3], t); }

void ShowNumberBox(const char* caption, int value) {
    platform::MessageBox(std::to_string(value).c_str(), caption);
}
