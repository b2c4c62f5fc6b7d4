// The view scroll and the curve store: the clock and curve commands that set the device's transforms
// and read the scratch mesh.
#include <algorithm>

#include "image/image_state.h"
#include "platform/gpu/math.h"
#include "render/scratch_mesh.h"
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/curves.h"
#include "runtime/demo_clock.h"
#include "runtime/display.h"
#include "runtime/interpreter.h"

void OpViewScroll() {
    // The view slides along x by the demo time in seconds: at a frame time of 2500 ms it is
    // translated by -2.5.
    g_scrollView = gpu::MatTranslation(static_cast<float>(-g_frameTime / 1000.0), 0.f, 0.f);
    g_device->SetTransform(gpu::Transform::View, g_scrollView);
    g_device->SetTransform(gpu::Transform::World, g_world);
    g_viewScrollOn = 1;
}

void OpViewScrollOff() { g_viewScrollOn = 0; }

void OpStoreCurve() {
    const std::int32_t curve = ReadParam(g_pc, 1);
    // A curve number out of range copies nothing, but the modifier chain below still runs.
    if (curve >= 0 && curve < kCurveCount) {
        const std::int64_t perSpan = g_splineSamplesPerSpan;
        const std::int64_t points = g_pathPoints.next;
        // With 8 samples per span and 10 path points, 80 scratch positions are copied; a negative
        // product copies none.
        const std::int64_t count = std::clamp<std::int64_t>(perSpan * points, 0, kCurvePoints);
        for (std::int64_t k = 0; k < count; ++k) {
            g_curveX[curve][k] = g_scratchVertices[k].x;
            g_curveY[curve][k] = g_scratchVertices[k].y;
            g_curveZ[curve][k] = g_scratchVertices[k].z;
        }
        // The usable length leaves out three points' spans: (10 - 3) * 8 = 56; fewer than three
        // points give 0.
        g_curveLength[curve] = static_cast<std::int32_t>(std::clamp<std::int64_t>((points - 3) * perSpan, 0, kCurvePoints));
    }
    RunModifierChain();
}
