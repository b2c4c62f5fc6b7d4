// The synthesiser's filters and dynamics on impulses, steps, constants and sines: high-pass, low-pass
// plain and swept, resonator, slew, knee, normalise, fold, smearing echo, loop cross-fade, edge fades.
#include <cmath>

#include "support/sound_fixture.h"

namespace {

TEST_F(SoundTest, HighPassKernelOnAnImpulse) {
    Fill(3000, [](std::int32_t i) { return i == 1000 ? 10000 : 0; });
    Run("HighPass 2000");
    const auto s = Sound();
    EXPECT_EQ(s[1000], 9092);  // h[128] = 1 - 2,000 / 22,050
    for (int m = -128; m <= 128; ++m) {
        const double u = -m * kPi;  // tap 128 - m
        const double h = m == 0 ? 1.0 - 2000.0 / 22050.0 : -std::sin(u * 2000.0 / 22050.0) / u;
        ASSERT_NEAR(s[1000 + m], std::trunc(10000.0 * h), 1.0) << m;
    }
    EXPECT_EQ(s[1000 - 129], 0);
    EXPECT_EQ(s[1000 + 129], 0);
}

TEST_F(SoundTest, HighPassLimitsAndResponse) {
    Fill(20000, [](std::int32_t i) { return Ramp(i); });
    const auto before = Sound();
    Run("HighPass 0");  // a unit impulse
    EXPECT_EQ(Sound(), before);
    Run("HighPass 22050");  // every tap 0 up to rounding
    for (const std::int16_t v : Sound()) ASSERT_LE(std::abs(v), 1);

    Fill(44100, [](std::int32_t i) { return Sine(i, 100, 10000); });
    Run("HighPass 2000");
    EXPECT_LT(AmplitudeAt(Sound(), 100), 1000.0);  // more than 20 dB down
    Fill(44100, [](std::int32_t i) { return Sine(i, 8000, 10000); });
    Run("HighPass 2000");
    EXPECT_NEAR(AmplitudeAt(Sound(), 8000), 10000.0, 1000.0);  // within 1 dB
}

TEST_F(SoundTest, LowPassSettlesAtItsGainForAConstantAndTheSweepWithoutDepthIsThePlainFilter) {
    // F = 1, Q = 2^-8: the integrators settle at x / (1 + Q^2).
    Fill(12000, [](std::int32_t) { return 10000; });
    Run("LowPass 128 104");
    EXPECT_EQ(Sound()[11999], 9999);

    Fill(20000, [](std::int32_t i) { return Ramp(i) + Sine(i, 3000, 8000) > 32767 ? 32767 : Ramp(i); });
    const auto input = Sound();
    Run("LowPass 120 20");
    const auto plain = Sound();
    Fill(20000, [&](std::int32_t i) { return input[i]; });
    Run("SweptLowPass 120 20 64 0 17 0 200");
    EXPECT_EQ(Sound(), plain);
    Fill(20000, [&](std::int32_t i) { return input[i]; });
    Run("SweptLowPass 120 20 64 40 17 0 200");
    EXPECT_NE(Sound(), plain);
    // A lower cutoff passes less of a 5 kHz sine.
    Fill(44100, [](std::int32_t i) { return Sine(i, 5000, 10000); });
    Run("LowPass 40 0");
    EXPECT_LT(AmplitudeAt(Sound(), 5000), 1000.0);
}

TEST_F(SoundTest, ResonatorWithoutRadiusCopiesAndRingsAtItsFrequency) {
    Fill(20000, [](std::int32_t i) { return Ramp(i); });
    const auto before = Sound();
    Run("Resonator 1000 0 0");
    EXPECT_EQ(Sound(), before);

    Fill(44100, [](std::int32_t i) { return i == 0 ? 100 : 0; });
    Run("Resonator 1000 250 0");
    const auto s = Sound();
    EXPECT_EQ(s[0], 100);
    EXPECT_NEAR(s[1], 2.0 * 250.0 / 255.0 * std::cos(1000.0 * kPi / 22050.0) * 100.0, 1.0);
    const double peak = EnergyAt(s, 1000, 0, 4410);
    EXPECT_GT(peak, 5.0 * EnergyAt(s, 500, 0, 4410));  // poles at radius 0.98: about 8x
    EXPECT_GT(peak, 10.0 * EnergyAt(s, 2000, 0, 4410));
}

TEST_F(SoundTest, SlewLimitsEachStep) {
    Fill(20000, [](std::int32_t i) { return Ramp(i); });
    const auto before = Sound();
    Run("Slew 0 1000");  // L = 32,768: every step passes
    EXPECT_EQ(Sound(), before);

    Fill(1000, [](std::int32_t i) { return i < 100 ? 0 : 10000; });
    Run("Slew 0 1");  // L = 32.768 per sample
    const auto s = Sound();
    EXPECT_EQ(s[99], 0);
    EXPECT_EQ(s[100], 32);
    EXPECT_EQ(s[404], 9994);  // 305 L
    EXPECT_EQ(s[405], 10000);  // the 306th sample after the step
    EXPECT_EQ(s[999], 10000);
}

TEST_F(SoundTest, KneeShapeIdentityKneeAtFullScaleAndDefaultKnee) {
    Fill(20000, [](std::int32_t i) { return Ramp(i); });
    const auto before = Sound();
    Run("KneeShape 100 255 100");
    auto s = Sound();
    for (std::int32_t i = 0; i < 20000; ++i) ASSERT_NEAR(s[i], before[i], 1.0) << i;

    // Knee at 1.0: a sample at full scale takes the full-scale level b instead of dividing by zero.
    Fill(3, [](std::int32_t i) { return i == 0 ? -32768 : (i == 1 ? 16384 : 0); });
    Run("KneeShape 255 128 255");
    s = Sound();
    EXPECT_EQ(s[0], -16448);  // -(128 / 255) x 32,768
    EXPECT_EQ(s[1], 16384);
    EXPECT_EQ(s[2], 0);

    // Knee 0 sits at 0.001: above it the line from a to b.
    Fill(2, [](std::int32_t i) { return i == 0 ? 16384 : -32768; });
    Run("KneeShape 0 255 0");
    s = Sound();
    const double b = 255.0 / 255.0;
    EXPECT_NEAR(s[0], b * (0.5 - 0.001) / (1.0 - 0.001) * 32768.0, 1.0);
    EXPECT_EQ(s[1], -32767);  // clamped
}

TEST_F(SoundTest, NormalizeScalesThePeakTo32765AndLeavesSilence) {
    Fill(4, [](std::int32_t i) { return std::vector<int>{16000, 8000, -16000, 3}[i]; });
    Run("Normalize");
    EXPECT_EQ(Sound(), (std::vector<std::int16_t>{32765, 16382, -32765, 6}));
    Fill(2, [](std::int32_t i) { return i == 0 ? -32768 : 100; });
    Run("Normalize");
    EXPECT_EQ(Sound(), (std::vector<std::int16_t>{-32765, 99}));
    Fill(100, [](std::int32_t) { return 0; });
    Run("Normalize");
    EXPECT_EQ(Sound(), std::vector<std::int16_t>(100, 0));
}

TEST_F(SoundTest, FoldTable) {
    struct Case {
        const char* text;
        std::int16_t in, out;
    };
    const Case cases[] = {
        {"Fold 0", 20000, 20000},    {"Fold 0", -32768, -32766},  // just beyond -c: folded back by 2
        {"Fold 128", 20000, 18982},  // c = 16,319.25: folds to 12,638.5, times 1.50196
        {"Fold 128", -20000, -18982}, {"Fold 128", 10000, 15019},  // below the fold: only the gain
        {"Fold 255", 1000, 0},        // c = 0: nothing is left of the signal
    };
    for (const Case& c : cases) {
        Fill(1, [&](std::int32_t) { return c.in; });
        Run(c.text);
        EXPECT_EQ(Sound()[0], c.out) << c.text << " on " << c.in;
    }
}

TEST_F(SoundTest, SmearEchoAddsAScaledCopyPassByPass) {
    Fill(1000, [](std::int32_t i) { return Ramp(i); });
    const auto before = Sound();
    Run("SmearEcho 10 255 0 0 0");
    EXPECT_EQ(Sound(), before);
    Run("SmearEcho -1 255 5 0 0");
    EXPECT_EQ(Sound(), before);

    // One pass without wobble: sample d + j gains itself times g (j / n / 2 + 1/2).
    Fill(1000, [](std::int32_t) { return 1000; });
    Run("SmearEcho 10 255 1 0 0");
    const auto s = Sound();
    for (std::int32_t i = 0; i < 10; ++i) EXPECT_EQ(s[i], 1000);
    for (std::int32_t j = 0; j < 990; ++j)
        ASSERT_NEAR(s[10 + j], 1000 + std::trunc(1000.0 * (j / 990.0 * 0.5 + 0.5)), 1.0) << j;
    // Reads outside the sound count as silence.
    Fill(1000, [](std::int32_t) { return 1000; });
    Run("SmearEcho 0 255 3 30000 255");
    for (const std::int16_t v : Sound()) ASSERT_GE(v, 1000);
}

TEST_F(SoundTest, LoopCrossfadeAndFadeEdges) {
    Fill(100, [](std::int32_t i) { return i * 100; });
    const auto old = Sound();
    Run("LoopCrossfade 0");
    EXPECT_EQ(Sound(), old);
    Run("LoopCrossfade 10");
    auto s = Sound();
    for (std::int32_t i = 0; i < 5; ++i) {
        const double a = old[i], z = old[99 - i], e = i / 10.0;
        EXPECT_NEAR(s[i], a * (0.5 + e) + z * (0.5 - e), 1.0) << i;
        EXPECT_NEAR(s[99 - i], a * (0.5 - e) + z * (0.5 + e), 1.0) << i;
    }
    for (std::int32_t i = 5; i < 95; ++i) EXPECT_EQ(s[i], old[i]);

    Fill(100, [](std::int32_t) { return 1000; });
    Run("FadeEdges 2");
    s = Sound();
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(s[99], 0);
    EXPECT_EQ(std::count(s.begin(), s.end(), 1000), 98);
    for (const char* text : {"FadeEdges 0", "FadeEdges -4"}) {
        Run(text);
        EXPECT_EQ(Sound(), s) << text;
    }
    Fill(100, [](std::int32_t) { return 1000; });
    Run("FadeEdges 10");
    s = Sound();
    for (std::int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(s[i], 1000 * 2 * i / 10) << i;
        EXPECT_EQ(s[99 - i], 1000 * 2 * i / 10) << i;
    }
    // Lengths beyond the sound stop at its samples.
    Fill(10, [](std::int32_t) { return 1000; });
    Run("FadeEdges 30000");
    Run("LoopCrossfade 30000");
    for (const std::int16_t v : Sound()) EXPECT_LE(std::abs(v), 1000);
}

}  // namespace
