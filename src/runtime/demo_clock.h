// The millisecond clock, demo time (which the clock command sets every frame) and the view scroll that
// follows demo time.
#pragma once

#include <cstdint>

#include "platform/gpu/types.h"

// --- the millisecond clock ---
extern double g_ticksPerMs;  // 0 until the clock is started
extern std::int64_t g_timerBase;
extern double g_demoStartMs;
extern double g_lastFrameMs;
constexpr double kFramePeriodMs = 16.666666666666668;
constexpr double kDemoLengthFrames = 4738.0;

void InitTimer();
double TimeMs();  // positive infinity before the first InitTimer

// --- demo time and the view scroll ---
extern double g_frameTime;  // demo time in frames of 1/60 s
extern gpu::Mat4 g_scrollView;
extern std::int32_t g_viewScrollOn;
