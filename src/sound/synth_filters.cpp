// Filters and dynamics: a 257-tap high-pass, the resonant low-pass plain and swept, a gliding resonator,
// a slew limiter, a two-segment amplitude curve, peak normalisation, wave folding, a smearing echo, the
// loop cross-fade and edge fades. Each command runs on samples 0..N-1 of the sound.
#include <algorithm>
#include <cmath>

#include "runtime/command.h"
#include "runtime/numeric.h"
#include "sound/synth_kernels.h"

// --- kernels ---

void HighPassFir(const std::int16_t* src, std::int16_t* dst, std::int32_t count, double x) {
    double h[kFirTaps];
    for (int j = 0; j < kFirTaps; ++j) {
        if (j == kFirCentre) continue;
        const double u = (j - kFirCentre) * kPi;
        h[j] = -std::sin(u * x / 22050.0) / u;
    }
    h[kFirCentre] = 1.0 - x / 22050.0;  // a unit impulse minus a windowless sinc low-pass
    ApplyFir(src, dst, count, h);
}

void ResonantLowPass(const std::int16_t* src, std::int16_t* dst, std::int32_t count, double a, double b) {
    const double f = std::pow(0.5, (128.0 - a) * 0.0625);
    const double q = std::pow(0.5, (b + 24.0) * 0.0625);
    const double e = 1.0 - q * f;
    LowPassState state;
    for (std::int32_t i = 0; i < count; ++i) dst[i] = StoreClamped(state.Step(src[i], f, e));
}

void SweptResonantLowPass(const std::int16_t* src, std::int16_t* dst, std::int32_t count, double a, double b,
                          double c, double d, double e, double f, double g) {
    const double p = g / 255.0;
    LowPassState state;
    for (std::int32_t k = 0; k < count; ++k) {
        const double m = static_cast<double>(k) / count;
        const double cutoff = std::pow(0.5, ((128.0 - a) + d * std::sin(c * kPi * 0.03125 * m + p) * 0.5) * 0.0625);
        const double q = std::pow(0.5, (f * std::sin(e * kPi * 0.03125 * m + p) * 0.5 + b + 24.0) * 0.0625);
        dst[k] = StoreClamped(state.Step(src[k], cutoff, 1.0 - q * cutoff));
    }
}

void SweepResonator(const std::int16_t* src, std::int16_t* dst, std::int32_t count, double a, double b, double c) {
    if (count < 1) return;
    ResonatorState state;
    const double x0 = src[0];
    dst[0] = src[0];
    if (count < 2) return;
    // The second output comes from the first input alone and is stored without the clamp.
    const double y1 = 2.0 * b * std::cos(a * kPi / 22050.0) * x0 + src[1];
    dst[1] = StoreSample(y1);
    state.y2 = x0;
    state.y1 = y1;
    for (std::int32_t k = 2; k < count; ++k) {
        const double w = a * (1.0 - c * k / count) * kPi / 22050.0;
        const double y = ClampSample(state.Next(src[k], b, w));
        state.Push(y);
        dst[k] = StoreSample(y);
    }
}

void SlewShaper(const std::int16_t* src, std::int16_t* dst, std::int32_t count, double b, double c) {
    if (count < 1) return;
    SlewState state;
    state.limit = c * 32768.0;
    state.cubic = b;
    state.y = src[0];
    dst[0] = src[0];
    for (std::int32_t k = 1; k < count; ++k) dst[k] = StoreSample(state.Step(src[k]));
}

void KneeShaper(const std::int16_t* src, std::int16_t* dst, std::int32_t count, double a, double b, double c) {
    const double k = c > 0.0 ? c : 0.001;
    for (std::int32_t i = 0; i < count; ++i) {
        const double x = src[i];
        const double m = std::fabs(x) / 32768.0;
        double y;
        if (m < k) {
            y = a * m / k;
        } else if (1.0 - k <= 0.0) {
            y = b;  // a knee at full scale: the curve's value there
        } else {
            y = a + (b - a) * (m - k) / (1.0 - k);
        }
        if (x < 0.0) y = -y;
        dst[i] = StoreClamped(y * 32768.0);
    }
}

void NormalizePeak(const std::int16_t* src, std::int16_t* dst, std::int32_t count) {
    double peak = 0.0;
    for (std::int32_t i = 0; i < count; ++i) peak = std::max(peak, std::fabs(static_cast<double>(src[i])));
    if (peak == 0.0) return;  // silence stays silent
    const double factor = 32765.0 / peak;
    for (std::int32_t i = 0; i < count; ++i) dst[i] = StoreSample(src[i] * factor);
}

float FoldBack(float v, float c) {
    if (v > c || v < -c) {
        const float r = std::fmod(v - c, 4.0f * c);
        const float twice = 2.0f * c;
        v = std::fabs(std::fabs(r) - twice) - c;
    }
    return v;
}

// --- commands ---

// p1 cutoff in Hz.
void OpHighPass() {
    if (!HaveSoundBuffers()) return;
    std::int16_t* s = WorkSamples();
    HighPassFir(s, s, g_soundLength, ReadParam(g_pc, 1));
}

// p1 cutoff step (sixteenths of an octave, 128 = unity), p2 resonance step.
void OpLowPass() {
    if (!HaveSoundBuffers()) return;
    std::int16_t* s = WorkSamples();
    ResonantLowPass(s, s, g_soundLength, ReadParam(g_pc, 1), ReadParam(g_pc, 2));
}

// p1 cutoff step, p2 resonance step, p3/p4 cutoff sweep rate and depth, p5/p6 resonance sweep rate
// and depth, p7 sweep phase (/255 radians).
void OpSweptLowPass() {
    if (!HaveSoundBuffers()) return;
    std::int16_t* s = WorkSamples();
    SweptResonantLowPass(s, s, g_soundLength, ReadParam(g_pc, 1), ReadParam(g_pc, 2), ReadParam(g_pc, 3),
                         ReadParam(g_pc, 4), ReadParam(g_pc, 5), ReadParam(g_pc, 6), ReadParam(g_pc, 7));
}

// p1 frequency in Hz, p2 pole radius (/255), p3 glide (/255).
void OpResonator() {
    if (!HaveSoundBuffers()) return;
    std::int16_t* s = WorkSamples();
    SweepResonator(s, s, g_soundLength, ReadParam(g_pc, 1), ReadParamScaled(g_pc, 2, 255.0),
                   ReadParamScaled(g_pc, 3, 255.0));
}

// p1 cubic share (/1000), p2 slew limit (/1000 of full scale per sample).
void OpSlew() {
    if (!HaveSoundBuffers()) return;
    std::int16_t* s = WorkSamples();
    SlewShaper(s, s, g_soundLength, ReadParamScaled(g_pc, 1, 1000.0), ReadParamScaled(g_pc, 2, 1000.0));
}

// p1 level at the knee, p2 level at full scale, p3 knee position (each /255).
void OpKneeShape() {
    if (!HaveSoundBuffers()) return;
    std::int16_t* s = WorkSamples();
    KneeShaper(s, s, g_soundLength, ReadParamScaled(g_pc, 1, 255.0), ReadParamScaled(g_pc, 2, 255.0),
               ReadParamScaled(g_pc, 3, 255.0));
}

// No parameters: the peak becomes 32,765.
void OpNormalize() {
    if (!HaveSoundBuffers()) return;
    std::int16_t* s = WorkSamples();
    NormalizePeak(s, s, g_soundLength);
}

// p1 drive 0..255 (fold level (255 - p1) / 255 of full scale, gain 1 + p1/255).
void OpFold() {
    if (!HaveSoundBuffers()) return;
    const std::int32_t p1 = ReadParam(g_pc, 1);
    const auto c = static_cast<float>(static_cast<double>((255 - p1) * 32767) / 255.0);
    const float gain = ReadParamScaled(g_pc, 1, 255.0) + 1.0f;
    std::int16_t* s = WorkSamples();
    for (std::int32_t i = 0; i < g_soundLength; ++i) s[i] = StoreSample(FoldBack(s[i], c) * gain);
}

// p1 delay in samples, p2 gain (/255), p3 passes, p4 wobble depth in samples, p5 wobble rate (/255).
void OpSmearEcho() {
    if (!HaveSoundBuffers()) return;
    const auto delay = static_cast<float>(ReadParam(g_pc, 1));
    const float g = ReadParamScaled(g_pc, 2, 255.0);
    const auto passes = static_cast<float>(ReadParam(g_pc, 3));
    const auto wobble = static_cast<float>(ReadParam(g_pc, 4));
    const float rate = ReadParamScaled(g_pc, 5, 255.0);
    if (delay < 0.0f || passes <= 0.0f) return;
    std::int16_t* s = WorkSamples();
    const std::int32_t count = g_soundLength;
    std::int32_t d = ToInt32Trunc(delay);
    const float base = 0.5f * g;
    for (std::int32_t k = 0; static_cast<float>(k) < passes; ++k, ++d) {
        const std::int32_t n = count - d;
        if (n <= 0) continue;
        const float sweep = std::sin(static_cast<float>(k) / passes * 22.0f);
        const float shift = 0.5f * static_cast<float>(d) * sweep;
        for (std::int32_t j = 0; j < n; ++j) {
            const float t = std::sin(static_cast<float>(j) / static_cast<float>(n) * rate);
            const std::int32_t q = ToInt32Trunc(static_cast<float>(t * wobble + static_cast<float>(j + d) + shift));
            const float source = (q >= 0 && q < count) ? static_cast<float>(s[q]) : 0.0f;  // 0 outside the sound
            const std::int16_t add =
                ToInt16Wrap(source * (static_cast<float>(j) * g / static_cast<float>(n) * 0.5f + base));
            const float sum = ClampF(static_cast<float>(s[d + j]) + add, -32767.0f, 32767.0f);
            s[d + j] = StoreSample(sum);
        }
    }
}

// p1 cross-fade length L in samples (the start and the end meet over L/2 samples each).
void OpLoopCrossfade() {
    if (!HaveSoundBuffers()) return;
    const std::int32_t length = ReadParam(g_pc, 1);
    const std::int32_t count = g_soundLength;
    std::int16_t* s = WorkSamples();
    for (std::int32_t i = 0; 2 * i < length && i < count; ++i) {
        const auto a = static_cast<float>(s[i]);
        const auto z = static_cast<float>(s[count - 1 - i]);
        const float e = static_cast<float>(2 * i) / static_cast<float>(length) * 0.5f;
        s[i] = StoreSample(LerpF(a, z, 0.5f + e));
        s[count - 1 - i] = StoreSample(LerpF(a, z, 0.5f - e));
    }
}

// p1 fade length L in samples (fade-in and fade-out of about L/2 samples each).
void OpFadeEdges() {
    if (!HaveSoundBuffers()) return;
    const std::int32_t length = ReadParam(g_pc, 1);
    const std::int32_t count = g_soundLength;
    std::int16_t* s = WorkSamples();
    for (std::int32_t i = 0; 2 * i < length && i < count; ++i) {
        const float x = static_cast<float>(2 * i) / static_cast<float>(length);
        s[i] = StoreSample(s[i] * x);
        s[count - 1 - i] = StoreSample(s[count - 1 - i] * x);
    }
}
