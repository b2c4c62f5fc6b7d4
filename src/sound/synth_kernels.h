// The synthesiser's processing blocks and kernels. A block keeps its running state in a small struct
// and computes one sample per step; a kernel runs over a block of samples (src and dst may be the same
// array), takes its own copy where it needs the unfiltered input, and converts each output once through
// the sample store.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "sound/synth_helpers.h"

// --- shared blocks ---

// The commands work only once the start-up has allocated the sound buffers.
inline bool HaveSoundBuffers() { return g_soundWorkBuffer != nullptr && g_soundTempBuffer != nullptr; }

// Holds a value within the filters' output range -32767..32767 (NaN passes, and the store makes it 0).
double ClampSample(double v);
// The filters' sample store: clamp, then truncate into a sample.
inline std::int16_t StoreClamped(double v) { return StoreSample(ClampSample(v)); }

// A 257-tap kernel applied centred (delay 128 compensated); samples outside the block count as 0.
constexpr int kFirTaps = 257;
constexpr int kFirCentre = 128;
void ConvolveCentred(const std::vector<double>& in, const double* h, std::vector<double>& out);
// Runs a 257-tap kernel over a block: copy, convolve, clamp, store.
void ApplyFir(const std::int16_t* src, std::int16_t* dst, std::int32_t count, const double* h);

// Two integrators in a loop: the band and low outputs of a resonant low-pass.
struct LowPassState {
    double band = 0.0;
    double low = 0.0;
    // F is the cutoff step, E = 1 - Q F the damping; returns the low output.
    double Step(double x, double f, double e) {
        band = e * band - f * low + f * x;
        low = e * low + f * band;
        return low;
    }
};

// Two-pole resonator: y = 2 b cos(w) y1 - b^2 y2 + x; the caller decides what y1 becomes.
struct ResonatorState {
    double y1 = 0.0;
    double y2 = 0.0;
    double Next(double x, double b, double w) const { return 2.0 * b * std::cos(w) * y1 - b * b * y2 + x; }
    void Push(double y) {
        y2 = y1;
        y1 = y;
    }
};

// Follows the input at no more than `limit` per sample, with a cubic share `cubic` that speeds up large
// steps; the state is held within the output range.
struct SlewState {
    double y = 0.0;
    double limit = 0.0;
    double cubic = 0.0;
    double Step(double x);
};

// An envelope read along a stored curve: the key interval holding t, or the curve's end; keeps its last
// value where no interval holds t.
struct CurveEnvelopeState {
    std::int32_t curve = 0;
    float value = 0.0f;
    std::vector<std::int32_t> rising;  // the keys k (ascending) whose next key lies above them
    void Init(std::int32_t c);
    float At(float t);
};

// --- filter and dynamics kernels ---

void HighPassFir(const std::int16_t* src, std::int16_t* dst, std::int32_t count, double x);
void ResonantLowPass(const std::int16_t* src, std::int16_t* dst, std::int32_t count, double a, double b);
void SweptResonantLowPass(const std::int16_t* src, std::int16_t* dst, std::int32_t count, double a, double b,
                          double c, double d, double e, double f, double g);
void SweepResonator(const std::int16_t* src, std::int16_t* dst, std::int32_t count, double a, double b, double c);
void SlewShaper(const std::int16_t* src, std::int16_t* dst, std::int32_t count, double b, double c);
void KneeShaper(const std::int16_t* src, std::int16_t* dst, std::int32_t count, double a, double b, double c);
void NormalizePeak(const std::int16_t* src, std::int16_t* dst, std::int32_t count);
float FoldBack(float v, float c);

// --- effect kernels ---

void FeedbackReverb(const std::int16_t* src, std::int16_t* dst, std::int32_t count, std::int32_t a, double b,
                    double c, double d);
void Chorus(const std::int16_t* src, std::int16_t* dst, std::int32_t count, std::int32_t voices,
            std::int32_t depth, std::int32_t rate, std::int32_t spare, std::int32_t gain);
void GraphicEqFir(const std::int16_t* src, std::int16_t* dst, std::int32_t count, const std::int32_t gains[6]);

// --- the string model ---

constexpr std::int32_t kStringPoints = 1024;
struct StringModel {
    std::int32_t points = 0;
    std::int32_t pickup = 0;
    std::int32_t pickupWeight = 0;
    bool settled = false;
    float coupling = 0.0f;
    float keep = 0.0f;
    float velocity[kStringPoints] = {};
    float displacement[kStringPoints] = {};
    float stiffness[kStringPoints] = {};
};
extern StringModel g_stringModel;
void StringInit(std::int32_t n, float stiffness, float c, float spread, float pos);
float StringStep();

// --- the band ring: two moving averages over the last 1,024 samples ---

constexpr std::int32_t kBandRing = 1024;
struct BandTapRing {
    std::int32_t ring[kBandRing] = {};
    std::int32_t writeIndex = kBandRing - 1;
    float longWindow = 1.0f;
    float shortWindow = 1.0f;
    std::int32_t longSum = 0;
    std::int32_t shortSum = 0;
};
extern BandTapRing g_bandTapRing;
std::int32_t BandTapStep(std::int32_t x);
