// Parameter animation: before every command runs, parameters 1..20 are recomputed from the stored
// project's values by the current waveform mode and written into the working copy.
#include "runtime/animation.h"

#include <cmath>

#include "platform/crt_random.h"
#include "runtime/command.h"
#include "runtime/curves.h"
#include "runtime/demo_clock.h"
#include "runtime/numeric.h"
#include "runtime/opcodes.h"

namespace {

// The waveform modes that the mode commands store in g_animMode, numbered 0..8 in this order: the sine,
// the saw, the ramp squared, cubed and to the fourth root, random values, the ramp's square root, a stored
// curve and the absolute sine.
enum Mode { kAnimSine, kAnimSaw, kAnimQuad, kAnimCubic, kAnimRoot4, kAnimRandom, kAnimSqrt, kAnimCurve, kAnimAbsSine };

}  // namespace

float g_animSpeed[kAnimatedParams + 1];
float g_animAmplitude[kAnimatedParams + 1];
float g_animPhase[kAnimatedParams + 1];
float g_animMin[kAnimatedParams + 1];
float g_animMax[kAnimatedParams + 1];
std::int32_t g_animCurve[kAnimatedParams + 1];
std::int32_t g_animMode = kAnimSine;
std::int32_t g_animClamp = 0;
std::int32_t g_animModeFlag = 0;

namespace {

void FillTable(float* table) {
    for (int i = 1; i <= kAnimatedParams; ++i) table[i] = ReadParam(g_pc, i);
}

// The animation runs at single precision, as all of the frame's arithmetic: every step is rounded to
// a float.

// The remainder of a after division by A, with the sign of a.
float Remainder(float a, float amplitude) { return a - std::trunc(a / amplitude) * amplitude; }

// Curve value at time t' (key times in X, key values in Y). Past the last key, and before time 0, the
// value is a key time: the curve reads its X plane there.
bool CurveValue(int curve, float t, float* value) {
    if (curve < 0 || curve >= kCurveCount) return false;
    const std::int32_t length = g_curveLength[curve];
    if (length < 2) {
        *value = 0.f;
        return true;
    }
    const float* x = g_curveX[curve];
    const float* y = g_curveY[curve];
    const std::int32_t k = std::min(length - 2, 1000);
    if (x[k] < t) {
        *value = x[k];
    } else if (t < 0.f) {
        *value = x[0];
    } else {
        *value = 0.f;
        for (int j = 0; j < kCurvePoints - 1; ++j) {
            if (x[j] < t && t <= x[j + 1]) {
                const float u = (t - x[j]) / (x[j + 1] - x[j]);
                *value = y[j] * (1.f - u) + y[j + 1] * u;
                break;
            }
        }
    }
    return true;
}

}  // namespace

void ResetAnimationTables() {
    for (int i = 1; i <= kAnimatedParams; ++i) {
        g_animAmplitude[i] = 0.f;
        g_animPhase[i] = 0.f;
        g_animSpeed[i] = 0.f;
        g_animMin[i] = -32767.0f;
        g_animMax[i] = 32767.0f;
    }
    g_animClamp = 0;
}

std::int32_t ClampAnimated(std::int32_t value, std::int32_t i) {
    if (g_animClamp != 1) return value;
    if (g_animMax[i] < static_cast<float>(value)) return ToInt32Trunc(g_animMax[i]);
    if (g_animMin[i] > static_cast<float>(value)) return ToInt32Trunc(g_animMin[i]);
    return value;
}

void AnimateParameters() {
    switch (ReadWordAt(g_pc)) {
        case kOpAnimMax: case kOpAnimMin: case kOpAnimClamp: case kOpAnimSpeed:
        case kOpAnimAmplitude: case kOpAnimPhase: case kOpAnimModeCurve:
            return;
        default:
            break;
    }
    const float t = static_cast<float>(g_frameTime);
    for (int i = 1; i <= kAnimatedParams; ++i) {
        const float s = g_animSpeed[i];
        const float a = g_animAmplitude[i];
        const float p = g_animPhase[i];
        const float base = ReadStoredParam(g_pc, i);
        if (g_animMode != kAnimSine && g_animMode != kAnimAbsSine && s == 0.f) continue;

        float v = 0.f;
        switch (g_animMode) {
            case kAnimSine:
            case kAnimAbsSine: {
                const float x = s * t * a / 1000.f / 10.f / 100.f + static_cast<float>(p * kPi) / 180.f;
                const double wave = std::sin(static_cast<double>(x));
                v = static_cast<float>((g_animMode == kAnimAbsSine ? std::fabs(wave) : wave) * a) + base;
                break;
            }
            case kAnimSaw: {
                // A zero amplitude contributes nothing (the remainder would divide by zero).
                if (a == 0.f) { v = base; break; }
                const float ramp = s * t / 100.f * a / 1000.f / 10.f + p;
                v = Remainder(ramp, a) + base;
                break;
            }
            case kAnimQuad:
            case kAnimCubic:
            case kAnimRoot4:
            case kAnimSqrt: {
                if (a == 0.f) { v = base; break; }
                const float ramp = s * t * a / 1000.f / 10.f + p;
                const float f = Remainder(ramp, a) / a;
                float shape = 0.f;
                if (g_animMode == kAnimQuad) shape = f * f;
                else if (g_animMode == kAnimCubic) shape = f * f * f;
                else if (f >= 0.f) shape = g_animMode == kAnimRoot4 ? std::sqrt(std::sqrt(f)) : std::sqrt(f);
                else { v = 0.f; break; }  // the root modes have no root of a negative ramp
                v = shape * a + base;
                break;
            }
            case kAnimRandom: {
                const int r = platform::CrtRand();
                v = (2.f * static_cast<float>(r) - 32767.f) * a / 32768.f;
                break;
            }
            case kAnimCurve: {
                float curve;
                if (!CurveValue(g_animCurve[i], t / 1000.f, &curve)) continue;
                v = curve * 1000.f + base;
                break;
            }
            default:
                continue;  // no such mode: the parameter stays as copied
        }
        std::int32_t result = ToInt16Wrap(v);
        if (g_animMode != kAnimCurve) result = ClampAnimated(result, i);
        WriteParam(g_pc, i, result);
    }
}

// p1..p20 speeds of parameters 1..20, as the waveform modes scale them.
void OpAnimSpeed() { FillTable(g_animSpeed); }

// p1..p20 amplitudes of parameters 1..20, in the parameters' own units.
void OpAnimAmplitude() { FillTable(g_animAmplitude); }

// p1..p20 phases of parameters 1..20: degrees in the sine modes, added to the ramp in the saw and ramp modes.
void OpAnimPhase() { FillTable(g_animPhase); }

// p1..p20 upper limits of parameters 1..20 while clamping is on.
void OpAnimMax() { FillTable(g_animMax); }

// p1..p20 lower limits of parameters 1..20 while clamping is on.
void OpAnimMin() { FillTable(g_animMin); }

// p1 clamping, on only at 1.
void OpAnimClamp() { g_animClamp = ReadParam(g_pc, 1); }

// No parameters.
void OpAnimModeSine() { g_animMode = kAnimSine; }

// No parameters.
void OpAnimModeSaw() { g_animMode = kAnimSaw; }

// No parameters.
void OpAnimModeQuad() { g_animMode = kAnimQuad; }

// No parameters.
void OpAnimModeCubic() { g_animMode = kAnimCubic; }

// No parameters.
void OpAnimModeRoot4() { g_animMode = kAnimRoot4; }

// No parameters.
void OpAnimModeRandom() { g_animMode = kAnimRandom; }

// No parameters.
void OpAnimModeSqrt() { g_animMode = kAnimSqrt; }

// No parameters.
void OpAnimModeAbsSine() { g_animMode = kAnimAbsSine; }

// p1..p20 curve numbers of parameters 1..20.
void OpAnimModeCurve() {
    g_animMode = kAnimCurve;
    for (int i = 1; i <= kAnimatedParams; ++i) g_animCurve[i] = ReadParam(g_pc, i);
}

// No parameters.
void OpSetModeFlag0() { g_animModeFlag = 0; }

// No parameters.
void OpSetModeFlag1() { g_animModeFlag = 1; }

// No parameters.
void OpSetModeFlag2() { g_animModeFlag = 2; }

// No parameters.
void OpSetModeFlag3() { g_animModeFlag = 3; }
