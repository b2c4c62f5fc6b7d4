// The millisecond clock and the state that the clock, view-scroll and curve commands keep: demo time, the
// view scroll and the curve tables, which parameter animation reads too.
#include <limits>

#include "platform/clock.h"
#include "platform/message_box.h"
#include "runtime/curves.h"
#include "runtime/demo_clock.h"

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
