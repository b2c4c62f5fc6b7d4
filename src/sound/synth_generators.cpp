// Generators and edits of the sound: the oscillator, the two harmonic generators, pink noise, the
// plucked string, the curve envelope, the bank mix, resampling, the shifted copy, reverse, mirror, the
// length and the store into bank B. Generators merge their samples with the combine rule.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/crt_random.h"
#include "runtime/command.h"
#include "runtime/curves.h"
#include "runtime/numeric.h"
#include "sound/synth_kernels.h"

namespace {

constexpr std::int32_t kPluckRing = 44105;

// Phase step in radians per sample of a frequency in Hz, computed in the order the rate is defined.
double PhaseStep(std::int32_t hz) { return hz * 360.0 / 44100.0 * kPi / 180.0; }

// The waveforms of the oscillator and the harmonic generators, numbered 0..5 in this order as their p1
// numbers them.
enum Wave { kWaveSine, kWaveRectifiedSine, kWaveSaw, kWaveTriangle, kWaveSquare, kWaveNoise };

// A waveform at a phase; the rectified sine is |sin|, the table forms get a 32-bit phase.
double Waveform(std::int32_t wave, double x) {
    switch (wave) {
        case kWaveSine: return std::sin(x);
        case kWaveRectifiedSine: return std::fabs(std::sin(x));
        case kWaveSaw: return SynthSaw(static_cast<float>(x));
        case kWaveTriangle: return SynthTriangle(static_cast<float>(x));
        case kWaveSquare: return SynthSquare(static_cast<float>(x));
        default: return SynthHashNoise(static_cast<float>(x));
    }
}

// The multiples of the two harmonic series, the fundamental excluded.
struct HarmonicSeries {
    float odd[6];
    float second[6];
};

// Fundamental plus a blend of two series of six harmonics, combined into the sound.
void RunHarmonics(std::int32_t wave, std::int32_t amplitude, std::int32_t hz, float blend,
                  const HarmonicSeries& series, std::int32_t mode) {
    if (!HaveSoundBuffers() || wave < kWaveSine || wave > kWaveNoise) return;
    const double a = amplitude;
    const double weights[6] = {0.7 * a, 0.5 * a, 0.3 * a, 0.2 * a, 0.1 * a, 0.05 * a};
    const double w = PhaseStep(hz);
    std::int16_t* s = WorkSamples();
    for (std::int32_t i = 0; i < g_soundLength; ++i) {
        const double phase = i * w;
        double odd = 0.0;
        double second = 0.0;
        for (int k = 0; k < 6; ++k) {
            odd += weights[k] * Waveform(wave, series.odd[k] * phase);
            second += weights[k] * Waveform(wave, series.second[k] * phase);
        }
        const float h = LerpF(static_cast<float>(second), static_cast<float>(odd), blend);
        const std::int16_t fresh = StoreSample((a * Waveform(wave, phase) + h) / 2.95);
        s[i] = SynthCombine(fresh, s[i], static_cast<std::int16_t>(mode));
    }
}

}  // namespace

// p1 waveform 0..5, p2 amplitude, p3 frequency in Hz, p4 combine mode.
void OpSynthOscillator() {
    const std::int32_t wave = ReadParam(g_pc, 1);
    if (!HaveSoundBuffers() || wave < kWaveSine || wave > kWaveNoise) return;
    const double a = ReadParam(g_pc, 2);
    const double w = PhaseStep(ReadParam(g_pc, 3));
    const auto mode = ReadParam(g_pc, 4);
    std::int16_t* s = WorkSamples();
    for (std::int32_t i = 0; i < g_soundLength; ++i) {
        const double phase = i * w;
        double v;
        if (wave == kWaveSine) {
            v = a * std::sin(phase);
        } else if (wave == kWaveRectifiedSine) {
            v = std::fabs(std::sin(phase * 0.5)) * 2.0 * a - a;  // full-wave rectified, centred on 0
        } else {
            v = a * Waveform(wave, phase);
        }
        s[i] = SynthCombine(StoreSample(v), s[i], mode);
    }
}

// p1 waveform 0..5, p2 amplitude, p3 frequency in Hz, p4 blend of the second series (/255), p5 combine mode.
void OpSynthHarmonics() {
    const HarmonicSeries series = {{3, 5, 7, 9, 11, 13}, {2, 4, 5, 8, 10, 12}};
    RunHarmonics(ReadParam(g_pc, 1), ReadParam(g_pc, 2), ReadParam(g_pc, 3), ReadParamScaled(g_pc, 4, 255.0),
                 series, ReadParam(g_pc, 5));
}

// p1 waveform 0..5, p2 amplitude, p3 frequency in Hz, p4 blend (/255), p5 detune of the multiples
// (/1000), p6 combine mode.
void OpSynthDetunedHarmonics() {
    const float d = ReadParamScaled(g_pc, 5, 1000.0);
    const HarmonicSeries series = {{3 + d, 5 - d, 7 + d, 9 - d, 11 + d, 13 - d}, {2 + d, 4 - d, 5 + d, 8 - d, 10 + d, 12 - d}};
    RunHarmonics(ReadParam(g_pc, 1), ReadParam(g_pc, 2), ReadParam(g_pc, 3), ReadParamScaled(g_pc, 4, 255.0),
                 series, ReadParam(g_pc, 6));
}

// p1 amplitude (the noise spans about twice it either way).
void OpSynthPinkNoise() {
    if (!HaveSoundBuffers()) return;
    const std::int64_t a = ReadParam(g_pc, 1);
    PinkNoise noise;
    noise.Init(65635);  // the rows come from the generator as earlier commands left it
    platform::CrtSrand(0);
    std::int16_t* s = WorkSamples();
    for (std::int32_t i = 0; i < g_soundLength; ++i) {
        const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(noise.Next() - 32768));
        s[i] = StoreSample(static_cast<double>(v * a * 2 / 32768));
    }
}

// p1 frequency in Hz (1..44,100), p2 decay (g = p2/100 + 0.5), p3 mode 0 difference or 1 average.
void OpSynthPluck() {
    if (!HaveSoundBuffers()) return;
    platform::CrtSrand(0);
    const std::int32_t f = ReadParam(g_pc, 1);
    if (f < 1 || f > 44100) return;  // the string's period must fit the ring
    const std::int32_t period = 44100 / f;
    const float g = ReadParamScaled(g_pc, 2, 100.0) + 0.5f;
    const std::int32_t mode = ReadParam(g_pc, 3);
    std::vector<float> ring(kPluckRing, 0.0f);
    for (std::int32_t j = period - 1; j >= 0; --j)
        ring[static_cast<std::size_t>(j)] = static_cast<float>(platform::CrtRand()) * (1.0f / 32767.0f) - 0.5f;
    std::int16_t* s = WorkSamples();
    std::int32_t pos = 0;
    for (std::int32_t i = 0; i < g_soundLength; ++i) {
        s[i] = StoreSample(ring[static_cast<std::size_t>(pos)] * 65536.0f);
        const std::int32_t next = pos == period - 1 ? 0 : pos + 1;
        float& here = ring[static_cast<std::size_t>(pos)];
        const float there = ring[static_cast<std::size_t>(next)];
        if (mode == 0) here = (here - there) * g;
        else if (mode == 1) here = (there + here) * g;  // other modes leave the ring as it is
        pos = next;
    }
}

// p1 curve number: the sound times three times the curve's value along the sound (t = 0 at 1 s).
void OpSynthCurveEnvelope() {
    const std::int32_t c = ReadParam(g_pc, 1);
    if (!HaveSoundBuffers() || c < 0 || c >= kCurveCount) return;
    CurveEnvelopeState envelope;
    envelope.Init(c);
    std::int16_t* s = WorkSamples();
    for (std::int32_t i = 0; i < g_soundLength; ++i) {
        const auto t = static_cast<float>(static_cast<double>(static_cast<float>(i / 10000.0 / 5.0)) - 0.882);
        const float e = envelope.At(t);
        s[i] = StoreSample(static_cast<double>(s[i]) * e * 3.0);
    }
}

// p1 slot a, p2 slot b of bank A; p3 mode 0 sum, 1 difference, 2 product; p4 gain of a (/255);
// p5 gain of b (/255); p6 offset into b in samples.
void OpSynthMix() {
    if (!HaveSoundBuffers()) return;
    const std::int16_t* a = SampleSlot(g_sampleBankA, ReadParam(g_pc, 1));
    const std::int16_t* b = SampleSlot(g_sampleBankA, ReadParam(g_pc, 2));
    const std::int32_t mode = ReadParam(g_pc, 3);
    if (a == nullptr || b == nullptr || mode < 0 || mode > 2) return;
    const float ga = ReadParamScaled(g_pc, 4, 255.0);
    const float gb = ReadParamScaled(g_pc, 5, 255.0);
    const std::int32_t offset = std::max<std::int32_t>(ReadParam(g_pc, 6), 0);
    std::int16_t* s = WorkSamples();
    const std::int32_t end = SlotCopyLength() - offset;  // a slot holds at most 352,800 samples
    for (std::int32_t i = 0; i < end; ++i) {
        const auto x = static_cast<float>(a[i]);
        const auto y = static_cast<float>(b[i + offset]);
        float v;
        if (mode == 0) v = y * gb + x * ga;
        else if (mode == 1) v = x * ga - y * gb;
        else v = x * ga * gb * y / 255.0f;
        s[i] = StoreSample(ClampF(v, -32767.0f, 32767.0f));
    }
}

// p1, p2 rate r = 10 p1 + p2 (44,100 plays unchanged); p3 combine mode.
void OpSynthResample() {
    if (!HaveSoundBuffers()) return;
    const std::int64_t r = 10 * static_cast<std::int64_t>(ReadParam(g_pc, 1)) + ReadParam(g_pc, 2);
    const auto mode = ReadParam(g_pc, 3);
    const std::int32_t count = g_soundLength;
    std::memcpy(g_soundTempBuffer, g_soundWorkBuffer, 2 * static_cast<std::size_t>(count) + kSoundHeaderBytes);
    const std::int16_t* copy = TempSamples();
    std::int16_t* s = WorkSamples();
    for (std::int32_t i = 0; i < count; ++i) {
        // The read position i r / 44,100 exactly, so that the rate 44,100 reads every sample where it is.
        const std::int64_t pos = i * r / 44100;
        const std::int16_t fresh = (pos >= 0 && pos < count) ? copy[pos] : std::int16_t{0};
        s[i] = SynthCombine(fresh, s[i], mode);
    }
}

// p1 start (2 p1 samples), p2 offset added to every sample, p3 wrap (0 no), p4 saturate (0 no).
void OpSynthShift() {
    if (!HaveSoundBuffers()) return;
    const std::int32_t start = 2 * static_cast<std::int32_t>(ReadParam(g_pc, 1));
    const std::int32_t offset = ReadParam(g_pc, 2);
    const bool wrap = ReadParam(g_pc, 3) != 0;
    const bool saturate = ReadParam(g_pc, 4) != 0;
    const std::int32_t count = g_soundLength;
    std::memcpy(g_soundTempBuffer, g_soundWorkBuffer, 2 * static_cast<std::size_t>(count) + kSoundHeaderBytes);
    const std::int16_t* copy = TempSamples();
    std::int16_t* s = WorkSamples();
    for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t j = start + i;
        std::int32_t v = 0;
        if (wrap) {
            j = ((j % count) + count) % count;
            v = copy[j];
        } else if (j >= 0 && j < count) {
            v = copy[j];
        }
        const std::int32_t x = v + offset;
        s[i] = StoreSample(saturate ? std::clamp(x, -32767, 32767) : x);  // without saturation it wraps
    }
}

// No parameters: the sound played backwards.
void OpSynthReverse() {
    if (!HaveSoundBuffers()) return;
    const std::int32_t count = g_soundLength;
    auto* copy = reinterpret_cast<std::int16_t*>(g_soundTempBuffer);
    std::int16_t* s = WorkSamples();
    std::memcpy(copy, s, 2 * static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) s[i] = copy[count - 1 - i];
}

// No parameters: the second half becomes the first half reversed.
void OpSynthMirror() {
    if (!HaveSoundBuffers()) return;
    const std::int32_t count = g_soundLength;
    std::int16_t* s = WorkSamples();
    for (std::int32_t i = 0; i < count / 2; ++i) s[count - 1 - i] = s[i];
}

// p1 length in hundredths of a second (0..1,600).
void OpSynthLength() {
    const double hundredths = ReadParam(g_pc, 1);
    SetSoundLength(ToInt32Trunc(hundredths * 44100.0 / 100.0));
}

// p1 slot 0..63 of bank B.
void OpSynthStore() {
    if (!HaveSoundBuffers()) return;
    std::int16_t* slot = SampleSlot(g_sampleBankB, ReadParam(g_pc, 1));
    if (slot == nullptr) return;
    std::memcpy(slot, WorkSamples(), 2 * static_cast<std::size_t>(SlotCopyLength()));
}
