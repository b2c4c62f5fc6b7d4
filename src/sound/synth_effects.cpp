// The string model, the store into bank A, and the effects: the band boost from two moving averages,
// the four-tap recursive reverb, the multi-voice chorus and the six-band graphic equaliser.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/crt_random.h"
#include "runtime/command.h"
#include "runtime/numeric.h"
#include "sound/synth_kernels.h"

StringModel g_stringModel;
BandTapRing g_bandTapRing;

namespace {

constexpr std::int32_t kMaxStringPoints = 512;

}  // namespace

// --- the string model ---

void StringInit(std::int32_t n, float stiffness, float c, float spread, float pos) {
    StringModel& m = g_stringModel;
    m.points = n;
    m.settled = false;
    m.keep = 1.0f - c * 0.5f;
    m.coupling = c * 0.25f;
    platform::CrtSrand(0);
    // The pickup stays on the string whatever the position asks for.
    const std::int32_t pickup = ToInt32Trunc(0.1 * n * (1.0 - pos) + 1.0);
    m.pickup = std::clamp(pickup, 0, std::max(n - 2, 0));
    m.pickupWeight = 0;
    for (std::int32_t k = 1; k <= n - 2; ++k)
        m.stiffness[k] = static_cast<float>(stiffness / ((platform::CrtRand() - 0.5) * spread + 1.0));
    const std::int32_t quarter = n / 4;
    if (quarter > 1)
        for (std::int32_t k = 1; k < quarter; ++k) m.velocity[k] = 1.0f;  // the strike
}

float StringStep() {
    StringModel& m = g_stringModel;
    if (m.settled) return 0.0f;
    const std::int32_t n = m.points;
    float* v = m.velocity;
    float* y = m.displacement;
    const float* s = m.stiffness;
    y[0] = -y[1];
    v[0] = -v[1];
    y[n] = -y[n - 1];
    v[n] = -v[n - 1];
    for (std::int32_t k = 1; k <= n - 2; ++k) v[k] = v[k] + ((y[k - 1] + y[k + 1]) * 0.5f - y[k]) * s[k];
    for (std::int32_t k = 1; k <= n - 2; ++k) v[k] = (v[k - 1] + v[k + 1]) * m.coupling + v[k] * m.keep;
    for (std::int32_t k = 1; k <= n - 2; ++k) y[k] = y[k] + v[k];
    if (std::fabs(y[1]) < 1e-18f && std::fabs(y[2]) < 1e-18f && std::fabs(y[3]) < 1e-18f) m.settled = true;
    const float w = static_cast<float>(m.pickupWeight);
    return y[m.pickup] * (1.0f - w) + y[m.pickup + 1] * w;
}

// p1 points (0..512), p2 stiffness (/100), p3 damping (/255), p4 stiffness spread (/10,000,000),
// p5 pickup position along the string (/255), p6 output gain.
void OpStringSynth() {
    if (!HaveSoundBuffers()) return;
    const std::int32_t n = ReadParam(g_pc, 1);
    if (n < 0 || n > kMaxStringPoints) return;
    std::int16_t* out = WorkSamples();
    if (n < 3) {
        // Too short to have a moving point: silence.
        std::memset(out, 0, 2 * static_cast<std::size_t>(g_soundLength));
        return;
    }
    StringModel& m = g_stringModel;
    std::fill(m.stiffness, m.stiffness + n, 0.0f);
    std::fill(m.displacement, m.displacement + n, 0.0f);
    std::fill(m.velocity, m.velocity + n, 0.0f);
    StringInit(n, ReadParamScaled(g_pc, 2, 100.0), ReadParamScaled(g_pc, 3, 255.0),
               ReadParamScaled(g_pc, 4, 10000000.0), ReadParamScaled(g_pc, 5, 255.0));
    const auto gain = static_cast<float>(ReadParam(g_pc, 6));
    for (std::int32_t i = 0; i < g_soundLength; ++i)
        out[i] = StoreSample(ClampF(StringStep() * gain, -32767.0f, 32767.0f));
}

// p1 slot 0..63 of bank A.
void OpStoreSampleA() {
    if (!HaveSoundBuffers()) return;
    std::int16_t* slot = SampleSlot(g_sampleBankA, ReadParam(g_pc, 1));
    if (slot == nullptr) return;
    std::memcpy(slot, WorkSamples(), 2 * static_cast<std::size_t>(SlotCopyLength()));
}

// --- the band ring ---

std::int32_t BandTapStep(std::int32_t x) {
    BandTapRing& r = g_bandTapRing;
    r.writeIndex = r.writeIndex - 1;
    if (r.writeIndex < 0) r.writeIndex = kBandRing - 1;
    r.ring[r.writeIndex] = x;
    // Windows are at most 882 samples, so one wrap brings a tap back into the ring.
    std::int32_t k1 = ToInt32Trunc(static_cast<float>(r.writeIndex) + r.longWindow);
    if (k1 >= kBandRing) k1 -= kBandRing;
    r.longSum = r.longSum + x - r.ring[std::clamp(k1, 0, kBandRing - 1)];
    std::int32_t k2 = ToInt32Trunc(static_cast<float>(r.writeIndex) + r.shortWindow);
    if (k2 >= kBandRing) k2 -= kBandRing;
    r.shortSum = r.shortSum + x - r.ring[std::clamp(k2, 0, kBandRing - 1)];
    return ToInt32Trunc(static_cast<float>(r.longSum) / (r.longWindow + 1.0f) -
                        static_cast<float>(r.shortSum) / (r.shortWindow + 1.0f));
}

// p1 centre in Hz, p2 half width in Hz, p3 gain (/64).
void OpBandEq() {
    if (!HaveSoundBuffers()) return;
    BandTapRing& r = g_bandTapRing;
    std::fill(std::begin(r.ring), std::end(r.ring), 0);
    r.longSum = 0;
    r.shortSum = 0;
    r.writeIndex = kBandRing - 1;
    const std::int32_t p1 = ReadParam(g_pc, 1);
    const std::int32_t p2 = ReadParam(g_pc, 2);
    const float gain = static_cast<float>(ReadParam(g_pc, 3)) * 0.015625f;
    const float low = ClampF(static_cast<float>(p1 - p2), 50.0f, 22050.0f);
    const float high = ClampF(static_cast<float>(p2 + p1), 50.0f, 22050.0f);
    r.longWindow = 44100.0f / low;
    r.shortWindow = 44100.0f / high;
    std::int16_t* s = WorkSamples();
    for (std::int32_t i = 0; i < g_soundLength; ++i) {
        const std::int32_t x = s[i];
        const std::int16_t b = ToInt16Wrap(BandTapStep(x));
        s[i] = StoreSample(ClampF(static_cast<float>(b) * gain + static_cast<float>(x), -32768.0f, 32767.0f));
    }
}

// --- reverb ---

namespace {

// One tap of the reverb: the wet signal `delay` samples back, read as a mix of two neighbours.
struct ReverbTap {
    std::int32_t delay;
    double gain;
    double Read(const std::vector<double>& y, std::int32_t i, double h, double l) const {
        return gain * (h * y[static_cast<std::size_t>(i - delay + 1)] + l * y[static_cast<std::size_t>(i - delay)]);
    }
};

}  // namespace

void FeedbackReverb(const std::int16_t* src, std::int16_t* dst, std::int32_t count, std::int32_t a, double b,
                    double c, double d) {
    if (a < 1 || count <= 0) return;  // taps need a spacing of at least one sample
    const std::vector<double> x(src, src + count);
    std::vector<double> y = x;
    const double h = d - 0.5;
    const double l = 1.0 - std::fabs(h);
    const ReverbTap taps[4] = {{441 * a, -0.1 * b}, {377 * a, 0.2 * b}, {230 * a, -0.3 * b}, {192 * a, 0.4 * b}};
    for (std::int32_t i = 192 * a; i < count; ++i) {
        double& out = y[static_cast<std::size_t>(i)];
        for (int t = 0; t < 3; ++t)
            if (i > taps[t].delay) out += taps[t].Read(y, i, h, l);
        out += taps[3].Read(y, i, h, l);
    }
    for (std::int32_t i = 0; i < count; ++i)
        dst[i] = StoreClamped(c * x[static_cast<std::size_t>(i)] + (1.0 - c) * y[static_cast<std::size_t>(i)]);
}

// p1 tap spacing in samples (at least 1), p2 feedback (/255), p3 dry share (/255), p4 tone (/255).
void OpReverb() {
    if (!HaveSoundBuffers()) return;
    std::int16_t* s = WorkSamples();
    FeedbackReverb(s, s, g_soundLength, ReadParam(g_pc, 1), ReadParamScaled(g_pc, 2, 255.0),
                   ReadParamScaled(g_pc, 3, 255.0), ReadParamScaled(g_pc, 4, 255.0));
}

// --- chorus ---

void Chorus(const std::int16_t* src, std::int16_t* dst, std::int32_t count, std::int32_t voices,
            std::int32_t depth, std::int32_t rate, std::int32_t /*spare*/, std::int32_t gain) {
    if (voices <= 0 || count <= 0) return;  // no voice to share the signal
    const std::vector<double> x(src, src + count);
    std::vector<double> y(x.size());
    const double share = 1.0 / voices;
    for (std::size_t i = 0; i < x.size(); ++i) y[i] = x[i] * share;
    const double spread = 2.0 * kPi / voices;
    const double reach = depth * 44.1;  // milliseconds to samples
    const auto last = static_cast<float>(count);
    double phase = 0.0;
    for (std::int32_t i = 0; i < count; ++i) {
        double& out = y[static_cast<std::size_t>(i)];
        for (std::int32_t j = 0; j < voices; ++j) {
            const double m = std::sin(j * spread + phase * 1e-7) * reach;
            const double p = i + m;
            if (!(p > 0.0 && p < count)) continue;
            const double f = m - std::trunc(m);
            const std::int32_t k0 = std::min(ToInt32Trunc(ClampF(static_cast<float>(p), 0.0f, last)), count - 1);
            const std::int32_t k1 = std::min(ToInt32Trunc(ClampF(static_cast<float>(i + 1 + m), 0.0f, last)), count - 1);
            out += ((1.0 - f) * x[static_cast<std::size_t>(k0)] + f * x[static_cast<std::size_t>(k1)]) / voices;
        }
        phase += rate;
    }
    for (std::int32_t i = 0; i < count; ++i) dst[i] = StoreClamped(y[static_cast<std::size_t>(i)] * gain / 128.0);
}

// p1 voices, p2 depth in milliseconds, p3 rate, p4 unused, p5 output gain (/128).
void OpChorus() {
    if (!HaveSoundBuffers()) return;
    std::int16_t* s = WorkSamples();
    Chorus(s, s, g_soundLength, ReadParam(g_pc, 1), ReadParam(g_pc, 2), ReadParam(g_pc, 3), ReadParam(g_pc, 4),
           ReadParam(g_pc, 5));
}

// --- graphic equaliser ---

void GraphicEqFir(const std::int16_t* src, std::int16_t* dst, std::int32_t count, const std::int32_t gains[6]) {
    double g[6];
    for (int k = 0; k < 6; ++k) g[k] = std::pow(100.0, (gains[k] - 200) * 0.005) - 0.01;
    double h[kFirTaps] = {};
    h[kFirCentre] = g[5];
    // Five low-pass steps from the highest crossover down, each the gain difference of its two bands.
    struct Crossover {
        int lower;
        double lo, hi;
    };
    const Crossover crossovers[5] = {{4, 10800, 11200}, {3, 6300, 6700}, {2, 3000, 3400}, {1, 1400, 1800}, {0, 600, 1000}};
    for (const Crossover& x : crossovers) {
        const double step = g[x.lower] - g[x.lower + 1];
        const double wlo = x.lo * 0.00014247585730565955;
        const double whi = x.hi * 0.00014247585730565955;
        const double u = step / kPi;
        const double v = kPi / (whi - wlo);
        h[kFirCentre] += (wlo + whi) * u * 0.5;
        for (int j = 1; j <= kFirCentre; ++j) {
            const double a = u * (std::sin(j * wlo) + std::sin(j * whi)) * ((1.0 / (v - j) - 1.0 / (j + v)) * 0.25 + 1.0 / (2.0 * j));
            h[kFirCentre - j] += a;
            h[kFirCentre + j] += a;
        }
    }
    ApplyFir(src, dst, count, h);
}

// p1..p6 band gains from the lowest band up (200 about unity, 0 silent, 5 steps a decibel).
void OpGraphicEq() {
    if (!HaveSoundBuffers()) return;
    std::int32_t gains[6];
    for (int k = 0; k < 6; ++k) gains[k] = ReadParam(g_pc, k + 1);
    std::int16_t* s = WorkSamples();
    GraphicEqFir(s, s, g_soundLength, gains);
}

// p1..p6 band gains relative to unity (0 about unity).
void OpGraphicEqRel() {
    if (!HaveSoundBuffers()) return;
    std::int32_t gains[6];
    for (int k = 0; k < 6; ++k) gains[k] = ReadParam(g_pc, k + 1) + 200;
    std::int16_t* s = WorkSamples();
    GraphicEqFir(s, s, g_soundLength, gains);
}
