// The millisecond clock, the clock command that sets demo time, the curve driver and the tables of
// demo time, the view scroll and the curves.
#include <algorithm>
#include <limits>

#include "platform/clock.h"
#include "platform/message_box.h"
#include "runtime/command.h"
#include "runtime/curves.h"
#include "runtime/demo_clock.h"
#include "runtime/interpreter.h"
#include "runtime/numeric.h"
#include "runtime/opcodes.h"

double g_ticksPerMs = 0.0;
std::int64_t g_timerBase = 0;
double g_demoStartMs = 0.0;
double g_lastFrameMs = 0.0;

double g_frameTime = 0.0;
float g_curveX[kCurveCount][kCurvePoints];
float g_curveY[kCurveCount][kCurvePoints];
float g_curveZ[kCurveCount][kCurvePoints];
std::int32_t g_curveLength[kCurveCount];
gpu::Mat4 g_scrollView;
std::int32_t g_viewScrollOn = 0;

void InitTimer() {
    const std::int64_t frequency = platform::CounterFrequency();
    if (frequency == 0) platform::MessageBox("timer fail", nullptr);
    g_ticksPerMs = static_cast<double>(frequency) / 1000.0;
    g_timerBase = platform::CounterNow();
}

double TimeMs() {
    const double ticks = static_cast<double>(platform::CounterNow() - g_timerBase);
    // Before the clock has been started there is no tick length: the reading is positive infinity.
    if (g_ticksPerMs == 0.0) return std::numeric_limits<double>::infinity();
    return ticks / g_ticksPerMs;
}

void OpTime() {
    // Demo time is a single-precision value, like all of the frame's arithmetic.
    g_frameTime = static_cast<float>((TimeMs() - g_demoStartMs) / kFramePeriodMs);
    OpViewScroll();
    if (g_frameTime < 0.0) g_frameTime = 0.0;
    WriteStoredParam(g_pc, 1, ToInt32Trunc(g_frameTime));
}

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
