// The shared blocks of the synthesiser: the output clamp, the centred 257-tap convolution, the slew
// follower and the curve envelope.
#include "sound/synth_kernels.h"

#include <algorithm>

#include "runtime/curves.h"
#include "runtime/numeric.h"

double ClampSample(double v) {
    if (v > 32767.0) return 32767.0;
    if (v < -32767.0) return -32767.0;
    return v;
}

void ConvolveCentred(const std::vector<double>& in, const double* h, std::vector<double>& out) {
    const auto count = static_cast<std::int32_t>(in.size());
    out.assign(in.size(), 0.0);
    for (std::int32_t i = 0; i < count; ++i) {
        // Taps j reach in[i + j - 128]; only those inside the block count.
        const std::int32_t first = std::max(0, kFirCentre - i);
        const std::int32_t last = std::min(kFirTaps - 1, count - 1 - i + kFirCentre);
        const double* x = in.data() + (i - kFirCentre);
        double sum = 0.0;
        for (std::int32_t j = first; j <= last; ++j) sum += h[j] * x[j];
        out[static_cast<std::size_t>(i)] = sum;
    }
}

void ApplyFir(const std::int16_t* src, std::int16_t* dst, std::int32_t count, const double* h) {
    if (count <= 0) return;
    std::vector<double> in(src, src + count);
    std::vector<double> out;
    ConvolveCentred(in, h, out);
    for (std::int32_t i = 0; i < count; ++i) dst[i] = StoreClamped(out[static_cast<std::size_t>(i)]);
}

double SlewState::Step(double x) {
    double delta = x - y;
    if (delta > limit) delta = limit;
    if (delta < -limit) delta = -limit;
    y = ClampSample(y + (1.0 - cubic) * delta + cubic * delta * delta * delta * 9.313225746154785e-10);
    return y;
}

void CurveEnvelopeState::Init(std::int32_t c) {
    curve = c;
    value = 0.0f;
    rising.clear();
    // Only a key below its successor can open an interval X[k] < t <= X[k+1]; the search visits keys
    // 0..10,238 in order whatever the curve's length, so listing those keys once keeps the first match.
    const float* x = g_curveX[c];
    for (std::int32_t k = 0; k <= kCurvePoints - 2; ++k)
        if (x[k] < x[k + 1]) rising.push_back(k);
}

float CurveEnvelopeState::At(float t) {
    const float* x = g_curveX[curve];
    const float* y = g_curveY[curve];
    const std::int32_t len = g_curveLength[curve];
    if (len >= 2) {
        const std::int32_t last = std::min(len - 2, kCurvePoints - 2);
        if (x[last] < t) {
            value = x[last];  // past the end the envelope holds the key position itself
            return value;
        }
    }
    for (const std::int32_t k : rising) {
        if (x[k] < t && t <= x[k + 1]) {
            const float fr = (t - x[k]) / (x[k + 1] - x[k]);
            value = LerpF(y[k + 1], y[k], fr);
            return value;
        }
    }
    return value;
}
