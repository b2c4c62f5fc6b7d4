// The clock, view-scroll and curve commands: the clock command sets demo time and applies the view
// scroll, the curve driver writes a curve's point into the next command, the curve store keeps the last
// path spline's samples. They set the device's transforms and read the path spline and the scratch mesh;
// the clock and the curve tables themselves are the program layer's.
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
#include "runtime/numeric.h"
#include "runtime/opcodes.h"

// No parameters read; p1 of the stored command receives the demo time in whole frames.
void OpTime() {
    // Demo time is a single-precision value, like all of the frame's arithmetic.
    g_frameTime = static_cast<float>((TimeMs() - g_demoStartMs) / kFramePeriodMs);
    OpViewScroll();
    if (g_frameTime < 0.0) g_frameTime = 0.0;
    WriteStoredParam(g_pc, 1, ToInt32Trunc(g_frameTime));
}

// No parameters.
void OpViewScroll() {
    g_scrollView = gpu::MatTranslation(static_cast<float>(-g_frameTime / 1000.0), 0.f, 0.f);
    g_device->SetTransform(gpu::Transform::View, g_scrollView);
    g_device->SetTransform(gpu::Transform::World, g_world);
    g_viewScrollOn = 1;
}

// No parameters.
void OpViewScrollOff() { g_viewScrollOn = 0; }

// p1 curve, p2..p4 the next command's parameter for x, y, z x1000 (1..127), p5 points per 1000 frames, p6 end mode.
void OpCurveDriver() {
    const std::int32_t next = g_pc + LookupOpcode(ReadWordAt(g_pc)).stride;
    if (!CommandFits(next) || ReadWordAt(next) == kOpCurveDriver) return;
    const std::int32_t curve = ReadParam(g_pc, 1);
    if (curve < 0 || curve >= kCurveCount) return;
    const float length = static_cast<float>(g_curveLength[curve]);

    float pos = static_cast<float>(ReadParam(g_pc, 5)) * static_cast<float>(g_frameTime) / 1000.f;
    if (pos < 0.f) pos = 0.f;
    switch (ReadParam(g_pc, 6)) {
        case 0:
            pos = pos < length ? pos : length;
            break;
        case 1:
            pos = length > 0.f ? FracF(pos / length) * length : 0.f;
            break;
        default:
            break;
    }
    // The driver reads points n and n + 1: both stay inside the curve.
    const std::int32_t n = std::clamp(ToInt32Trunc(pos), 0, kCurvePoints - 2);
    const float u = FracF(pos);
    const float values[3] = {
        LerpF(g_curveX[curve][n + 1], g_curveX[curve][n], u) * 1000.f,
        LerpF(g_curveY[curve][n + 1], g_curveY[curve][n], u) * 1000.f,
        LerpF(g_curveZ[curve][n + 1], g_curveZ[curve][n], u) * 1000.f,
    };
    for (int axis = 0; axis < 3; ++axis) {
        const std::int32_t target = ReadParam(g_pc, 2 + axis);
        if (target > 0 && target <= 127) WriteStoredParam(next, target, ToInt16Wrap(values[axis]));
    }
}

// p1 curve (0..255).
void OpStoreCurve() {
    const std::int32_t curve = ReadParam(g_pc, 1);
    if (curve >= 0 && curve < kCurveCount) {
        const std::int64_t perSpan = g_splineSamplesPerSpan;
        const std::int64_t points = g_pathPoints.next;
        const std::int64_t count = std::clamp<std::int64_t>(perSpan * points, 0, kCurvePoints);
        for (std::int64_t k = 0; k < count; ++k) {
            g_curveX[curve][k] = g_scratchVertices[k].x;
            g_curveY[curve][k] = g_scratchVertices[k].y;
            g_curveZ[curve][k] = g_scratchVertices[k].z;
        }
        g_curveLength[curve] = static_cast<std::int32_t>(std::clamp<std::int64_t>((points - 3) * perSpan, 0, kCurvePoints));
    }
    RunModifierChain();
}
