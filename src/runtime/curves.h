// The curve store: 256 curves of up to 10,240 points, which the curve commands fill and cameras,
// deformers, parameter animation and the synthesiser read.
#pragma once

#include <cstdint>

constexpr int kCurveCount = 256;
constexpr int kCurvePoints = 10240;
extern float g_curveX[kCurveCount][kCurvePoints];
extern float g_curveY[kCurveCount][kCurvePoints];
extern float g_curveZ[kCurveCount][kCurvePoints];
extern std::int32_t g_curveLength[kCurveCount];
