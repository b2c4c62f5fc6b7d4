// The current transforms, the unit view of screen-space passes and the projection modes.
#include "render/transforms.h"

#include "platform/gpu/math.h"
#include "runtime/display.h"
#include "runtime/screen.h"

gpu::Mat4 g_world = gpu::MatIdentity();
gpu::Mat4 g_view = gpu::MatIdentity();
gpu::Mat4 g_projection{};
// Both the view and the world applies set this same matrix in unit mode, so each shifts z by +1.
const gpu::Mat4 UnitViewMatrix = gpu::MatTranslation(0.f, 0.f, 1.f);
const gpu::Mat4 IdentityMatrix = gpu::MatIdentity();
gpu::Mat4 LightMatrix{};
float g_projectionZoom = 0.f;

// A mode other than kUnitViewMatrix or kCurrentMatrix leaves the device's view transform as it
// was.
void ApplyViewTransform(int mode) {
    if (mode == kUnitViewMatrix) g_device->SetTransform(gpu::Transform::View, UnitViewMatrix);
    else if (mode == kCurrentMatrix) g_device->SetTransform(gpu::Transform::View, g_view);
}

void ApplyWorldTransform(int mode) {
    if (mode == kUnitViewMatrix) g_device->SetTransform(gpu::Transform::World, UnitViewMatrix);
    else if (mode == kCurrentMatrix) g_device->SetTransform(gpu::Transform::World, g_world);
}

// Builds the matrix from zero, so every entry not set below stays 0.
void SetProjectionMode(int mode) {
    gpu::Mat4 m{};
    if (mode == kProjectionScreen) {
        const float scale = 1.f / static_cast<float>(g_screenHeight / g_screenWidth);
        m.m[0][0] = 1.f;
        m.m[1][1] = scale;
        m.m[2][2] = 1.000416874885559f;
        // The projection zoom adds to this term in screen mode only; the square mode keeps it at
        // 1.
        m.m[2][3] = 1.f + g_projectionZoom;
        m.m[3][2] = -0.015628255903720856f;
    } else if (mode == kProjectionSquare) {
        m.m[0][0] = 1.f;
        m.m[1][1] = 1.f;
        m.m[2][2] = 1.0012515783309937f;
        m.m[2][3] = 1.f;
        m.m[3][2] = -0.015634771436452866f;
    } else {
        // An unknown mode returns before g_projection is touched, so it keeps the last projection
        // set.
        return;
    }
    g_projection = m;
    g_device->SetTransform(gpu::Transform::Projection, g_projection);
}
