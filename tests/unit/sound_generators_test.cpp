// The synthesiser's generators and edits: oscillator waveforms, harmonic series, pink noise, the plucked
// string, the curve envelope, the bank mix, resampling, shifting, reverse, mirror, length and store.
#include <cmath>
#include <cstring>

#include "platform/crt_random.h"
#include "runtime/curves.h"
#include "support/sound_fixture.h"

namespace {

// At 441 Hz and 44,100 samples a second one period is 100 samples, so sample i has phase 2 pi i /
// 100 and sample 25 sits exactly on the peak.
TEST_F(SoundTest, OscillatorSineFollowsTheFormulaWithItsPeakExact) {
    Fill(44100, [](std::int32_t) { return 0; });
    Run("SynthOscillator 0 10000 441 0");
    const auto s = Sound();
    EXPECT_EQ(s[0], 0);
    EXPECT_EQ(s[25], 10000);  // the phase of sample 25 is pi/2
    for (std::int32_t i = 0; i < 44100; ++i)
        ASSERT_NEAR(s[i], 10000.0 * std::sin(2.0 * kPi * i / 100.0), 1.0) << "sample " << i;
}

TEST_F(SoundTest, OscillatorAddedTwiceDoublesAndAnUnknownWaveformDoesNothing) {
    Fill(44100, [](std::int32_t) { return 0; });
    // The first parameter picks the waveform (0 is the sine); the last parameter is 1 in both
    // runs, and the sum of 20,000 at samples 25 and 75 shows the second run adds onto the first
    // instead of replacing it.
    Run("SynthOscillator 0 10000 441 1");
    Run("SynthOscillator 0 10000 441 1");
    EXPECT_EQ(Sound()[25], 20000);
    EXPECT_EQ(Sound()[75], -20000);

    Fill(5000, [](std::int32_t i) { return Ramp(i); });
    const auto before = Sound();
    // Waveforms 6 and -1 fall outside the cases the oscillator knows, so a ramp must come back
    // unchanged.
    for (const char* text : {"SynthOscillator 6 10000 441 0", "SynthOscillator -1 10000 441 0"}) {
        Run(text);
        EXPECT_EQ(Sound(), before) << text;
    }
}

TEST_F(SoundTest, OscillatorWaveformsAtKeyPhases) {
    // 441 Hz: 100 samples per 2 pi; the square's period is 4 pi, 200 samples.
    struct Case {
        int wave;
        std::int32_t at;
        double expected;
    };
    const Case cases[] = {
        {1, 0, -8000}, {1, 50, 8000}, {1, 25, (std::sqrt(2.0) - 1.0) * 8000},  // rectified: |sin(x/2)| 2A - A
        {2, 0, -8000}, {2, 25, -4000}, {2, 50, 0},  {2, 75, 4000},               // saw
        {3, 0, -8000}, {3, 25, 0},     {3, 50, 8000}, {3, 75, 0},                // triangle
        {4, 50, 8000}, {4, 150, -8000}, {4, 250, 8000},                          // square, period 200
    };
    // Each case starts from 1,000 silent samples, so the value read is the waveform alone.
    for (const Case& c : cases) {
        Fill(1000, [](std::int32_t) { return 0; });
        Run("SynthOscillator " + std::to_string(c.wave) + " 8000 441 0");
        EXPECT_NEAR(Sound()[c.at], c.expected, 1.0) << "waveform " << c.wave << " at " << c.at;
    }
    Fill(1000, [](std::int32_t) { return 0; });
    Run("SynthOscillator 4 8000 441 0");
    const auto s = Sound();
    for (std::int32_t i = 0; i + 200 < 1000; ++i)
        if (i % 100 != 0) {
            ASSERT_EQ(s[i], s[i + 200]) << i;  // zero crossings left to rounding
        }
}

// Waveform 5 is expected to hold one value for each whole unit of phase, every value within 0 to
// A.
TEST_F(SoundTest, OscillatorNoiseHoldsEachUnitOfPhaseWithinZeroToA) {
    Fill(44100, [](std::int32_t) { return 0; });
    Run("SynthOscillator 5 8000 441 0");
    const auto s = Sound();
    // w is the phase step per sample in radians: 441 x 360 / 44,100 = 3.6 degrees, about 0.0628,
    // so one unit of phase lasts about 15.9 samples and a second holds about 2,770 new values.
    const double w = 441.0 * 360.0 / 44100.0 * kPi / 180.0;
    int changes = 0;
    for (std::int32_t i = 1; i < 44100; ++i) {
        ASSERT_GE(s[i], 0);
        ASSERT_LE(s[i], 8000);
        // The phases are compared as floats, and samples whose phase floors fall in the same unit
        // must repeat the previous value.
        const bool sameUnit = std::floor(static_cast<float>(i * w)) == std::floor(static_cast<float>((i - 1) * w));
        if (sameUnit) {
            ASSERT_EQ(s[i], s[i - 1]) << i;
        }
        if (s[i] != s[i - 1]) ++changes;
    }
    EXPECT_GT(changes, 2500);  // a new value about every 16 samples
}

TEST_F(SoundTest, HarmonicsBlendSelectsTheSeriesAndKeepsTheWeights) {
    // A = 8,000 at 441 Hz; the fundamental is A / 2.95, a harmonic of weight w is w A / 2.95 (b = 0:
    // the odd series 3, 5, 7, ...; b = 1: the second series 2, 4, 5, 8, ...).
    const double a = 8000.0 / 2.95;
    // The amplitude of a component is taken as twice the square root of the energy EnergyAt
    // reports at that frequency.
    const auto amplitude = [](const std::vector<std::int16_t>& s, double hz) { return 2.0 * std::sqrt(EnergyAt(s, hz)); };
    Fill(44100, [](std::int32_t) { return 0; });
    // The fourth parameter is the blend b: 0 gives the odd series, so the second harmonic must
    // stay below 2.
    Run("SynthHarmonics 0 8000 441 0 0");
    auto s = Sound();
    EXPECT_NEAR(amplitude(s, 441), a, 2.0);
    EXPECT_NEAR(amplitude(s, 3 * 441), 0.7 * a, 2.0);
    EXPECT_NEAR(amplitude(s, 13 * 441), 0.05 * a, 2.0);
    EXPECT_LT(amplitude(s, 2 * 441), 2.0);

    Fill(44100, [](std::int32_t) { return 0; });
    // At b = 255 the second series is used, and the third harmonic, absent from it, must stay
    // below 2.
    Run("SynthHarmonics 0 8000 441 255 0");
    s = Sound();
    EXPECT_NEAR(amplitude(s, 2 * 441), 0.7 * a, 2.0);
    EXPECT_NEAR(amplitude(s, 5 * 441), 0.3 * a, 2.0);  // the second series' third term is the fifth harmonic
    EXPECT_NEAR(amplitude(s, 12 * 441), 0.05 * a, 2.0);
    EXPECT_LT(amplitude(s, 3 * 441), 2.0);

    // With no detune the detuned generator is the same generator.
    Run("SynthHarmonics 2 7000 300 100 0");
    const auto plain = Sound();
    Run("SynthDetunedHarmonics 2 7000 300 100 0 0");
    EXPECT_EQ(Sound(), plain);
    Run("SynthDetunedHarmonics 2 7000 300 100 20 0");
    EXPECT_NE(Sound(), plain);
}

TEST_F(SoundTest, PinkNoiseFromSample15OnIsTheSameEveryRun) {
    Fill(4000, [](std::int32_t) { return 0; });
    // Different seeds before the two runs: only the first 15 samples may differ.
    platform::CrtSrand(1234);
    Run("SynthPinkNoise 1000");
    const auto first = Sound();
    platform::CrtSrand(99);
    Run("SynthPinkNoise 1000");
    const auto second = Sound();
    for (std::int32_t i = 15; i < 4000; ++i) ASSERT_EQ(first[i], second[i]) << i;
    // The value of each sample: the rows' sum minus 32,768 as 16 bits, times 2A / 32,768.
    platform::CrtSrand(99);
    // The reference generator is initialised right after seeding 99, as the second run was, and
    // its values must then match that run from sample 0.
    PinkNoise noise;
    noise.Init(65635);
    platform::CrtSrand(0);
    for (std::int32_t i = 0; i < 4000; ++i) {
        const auto v = static_cast<std::int16_t>(noise.Next() - 32768);
        // Integer arithmetic truncates toward zero: v x 2,000 / 32,768, so v = -32,768 gives
        // exactly -2,000 and any 16-bit v stays within 2,000.
        ASSERT_EQ(second[i], v * 1000 * 2 / 32768) << i;
        ASSERT_LE(std::abs(second[i]), 2000);
    }
}

TEST_F(SoundTest, PluckStartsFromTheSeededRingAndDecaysPeriodByPeriod) {
    Fill(44100, [](std::int32_t) { return 0; });
    Run("SynthPluck 441 0 1");
    const auto s = Sound();
    // Fixed values expected from the ring the pluck seeds with the fixture's random state.
    const std::int16_t golden[] = {-7107, 22371, -18637, -31519, -4845, 19199};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(s[i], golden[i]) << i;
    // Averaging string: each value becomes the mean of itself and its successor, once per period.
    for (std::int32_t i = 0; i < 99; ++i)
        EXPECT_NEAR(s[100 + i], (static_cast<double>(s[i]) + s[i + 1]) / 2.0, 1.0) << i;
    // The energy of each 100-sample period must fall strictly for the first 20 periods, so the
    // string decays instead of holding or growing.
    double previous = 1e30;
    for (int period = 0; period < 20; ++period) {
        double energy = 0.0;
        for (int i = 0; i < 100; ++i) energy += double(s[period * 100 + i]) * s[period * 100 + i];
        EXPECT_LT(energy, previous) << "period " << period;
        previous = energy;
    }
    // The random generator is reseeded whether the string can sound or not.
    Fill(3000, [](std::int32_t i) { return Ramp(i); });
    const auto before = Sound();
    // Frequencies 0 and below leave a ramp unchanged; expected is the first draw after seeding 0,
    // and a run between a reseed with 0 and the draw must leave the next draw the same.
    for (const char* text : {"SynthPluck 0 0 1", "SynthPluck -5 0 1", "SynthPluck -32768 0 1"}) {
        platform::CrtSrand(77);
        Run(text);
        EXPECT_EQ(Sound(), before) << text;
        platform::CrtSrand(0);
        const int expected = platform::CrtRand();
        platform::CrtSrand(0);
        Run(text);
        EXPECT_EQ(platform::CrtRand(), expected) << text;
    }
}

TEST_F(SoundTest, PluckDifferenceModeAndOtherModes) {
    Fill(300, [](std::int32_t) { return 0; });
    // Mode 2 at 441 Hz repeats the 100-sample ring, so every sample equals the one a period later.
    Run("SynthPluck 441 0 2");  // another mode leaves the ring as it is: a pure repeating tone
    auto s = Sound();
    for (std::int32_t i = 0; i < 200; ++i) ASSERT_EQ(s[i], s[i + 100]) << i;
    Run("SynthPluck 441 50 0");  // g = 1: the next period holds the differences (stored in 16 bits)
    s = Sound();
    for (std::int32_t i = 0; i < 99; ++i) {
        // The difference is cast to 16 bits because the stored differences wrap there.
        const auto error = static_cast<std::int16_t>(s[100 + i] - (s[i] - s[i + 1]));
        EXPECT_LE(std::abs(error), 1) << i;
    }
    // The shortest string, one sample long, is still a string.
    Run("SynthPluck 32767 100 1");
    EXPECT_NE(Sound()[0], 0);
}

TEST_F(SoundTest, CurveEnvelopeInterpolatesKeysAndHoldsTheLastKeyPositionPastTheEnd) {
    // Keys at -1, 0.5 and 5 with values 0, 2 and 9; t = i / 50,000 - 0.882.
    g_curveX[7][0] = -1.0f;
    g_curveX[7][1] = 0.5f;
    g_curveX[7][2] = 5.0f;
    g_curveY[7][0] = 0.0f;
    g_curveY[7][1] = 2.0f;
    g_curveY[7][2] = 9.0f;
    g_curveLength[7] = 3;
    Fill(100000, [](std::int32_t) { return 1000; });
    Run("SynthCurveEnvelope 7");
    const auto s = Sound();
    // Below t = 0.5 the envelope is the line from key (-1, 0) to (0.5, 2), above it the test
    // expects a constant 0.5, and every value is scaled by 3; for i = 44,100, t = 0 and e = 4/3,
    // so 1,000 x 4/3 x 3 = 4,000.
    const auto expected = [](std::int32_t i) {
        const double t = i / 50000.0 - 0.882;
        const double e = t > 0.5 ? 0.5 : 2.0 * (t + 1.0) / 1.5;
        return 1000.0 * e * 3.0;
    };
    for (std::int32_t i : {0, 1000, 44100, 69000, 69200, 99999}) EXPECT_NEAR(s[i], expected(i), 1.0) << i;
    EXPECT_EQ(s[44100], 4000);
    // At i = 80,000, t = 0.718 lies past 0.5, so 1,000 x 0.5 x 3 = 1,500.
    EXPECT_EQ(s[80000], 1500);

    // Curves outside the table do nothing; a curve without keys finds no interval (the envelope stays 0).
    Fill(2000, [](std::int32_t i) { return Ramp(i); });
    const auto before = Sound();
    // Curve numbers 256 and -1 are outside the table and leave the ramp untouched.
    for (const char* text : {"SynthCurveEnvelope 256", "SynthCurveEnvelope -1"}) {
        Run(text);
        EXPECT_EQ(Sound(), before) << text;
    }
    Run("SynthCurveEnvelope 9");
    EXPECT_EQ(Sound(), std::vector<std::int16_t>(2000, 0));
}

TEST_F(SoundTest, MixCombinesTwoBankSlotsWithOffsetGainsAndClamp) {
    std::int16_t* a = SampleSlot(g_sampleBankA, 3);
    std::int16_t* b = SampleSlot(g_sampleBankA, 4);
    for (int i = 0; i < 1000; ++i) {
        a[i] = static_cast<std::int16_t>(i * 10);
        b[i] = static_cast<std::int16_t>(500 - i);
    }
    struct Case {
        const char* text;
        std::function<double(int)> expected;
    };
    // The parameters are slot a, slot b, mode, gain a, gain b and an offset into slot b: mode 0
    // adds, mode 1 subtracts, mode 2 multiplies and divides by 255.
    const Case cases[] = {
        {"SynthMix 3 4 0 255 255 100", [&](int i) { return double(b[i + 100]) + a[i]; }},
        {"SynthMix 3 4 1 255 128 100", [&](int i) { return a[i] - b[i + 100] * (128.0 / 255.0); }},
        {"SynthMix 3 4 2 255 255 0", [&](int i) { return double(a[i]) * b[i] / 255.0; }},
    };
    for (const Case& c : cases) {
        Fill(600, [](std::int32_t) { return 7; });
        Run(c.text);
        const auto s = Sound();
        // With offset 100 only the first 500 of the 600 samples are mixed and the rest keep their
        // 7; with offset 0 all 600 are mixed.
        const int mixed = std::string(c.text).ends_with(" 100") ? 500 : 600;
        for (int i = 0; i < mixed; ++i) ASSERT_NEAR(s[i], std::trunc(c.expected(i)), 1.0) << c.text << " at " << i;
        for (int i = mixed; i < 600; ++i) ASSERT_EQ(s[i], 7) << c.text << " at " << i;
    }
    // 30,000 + 30,000 exceeds 16 bits, so the mix clamps every sample to 32,767.
    for (int i = 0; i < 10; ++i) a[i] = b[i] = 30000;
    Fill(10, [](std::int32_t) { return 0; });
    Run("SynthMix 3 4 0 255 255 0");
    EXPECT_EQ(Sound(), std::vector<std::int16_t>(10, 32767));
    // Slot 64, slot -1 and mode 3 must each leave the clamped sound unchanged.
    for (const char* text : {"SynthMix 64 4 0 255 255 0", "SynthMix 3 -1 0 255 255 0", "SynthMix 3 4 3 255 255 0"}) {
        Run(text);
        EXPECT_EQ(Sound(), std::vector<std::int16_t>(10, 32767)) << text;
    }
}

TEST_F(SoundTest, ResampleAtTheRateOfTheSoundIsTheIdentityAndTwiceIsAnOctaveUp) {
    Fill(44100, [](std::int32_t i) { return Ramp(i); });
    const auto before = Sound();
    // 4,410 is the rate at which the sound plays unchanged; twice that reads every second sample,
    // so only the first half is filled and the rest is silence.
    Run("SynthResample 4410 0 0");
    EXPECT_EQ(Sound(), before);
    Run("SynthResample 8820 0 0");
    const auto s = Sound();
    for (std::int32_t i = 0; i < 22050; ++i) ASSERT_EQ(s[i], before[2 * i]) << i;
    for (std::int32_t i = 22050; i < 44100; ++i) ASSERT_EQ(s[i], 0) << i;
    Fill(100, [](std::int32_t i) { return Ramp(i); });
    Run("SynthResample -4410 0 0");  // read positions before the start give 0 (position 0 itself reads sample 0)
    const auto r = Sound();
    EXPECT_EQ(r[0], Ramp(0));
    for (std::int32_t i = 1; i < 100; ++i) ASSERT_EQ(r[i], 0) << i;
}

TEST_F(SoundTest, ShiftTable) {
    struct Case {
        const char* text;
        std::function<std::int32_t(std::int32_t, const std::vector<std::int16_t>&)> expected;
    };
    const std::int32_t n = 1000;
    // The first parameter is doubled into a sample offset (5 reads 10 ahead, -3 reads 6 behind);
    // the third parameter rotates instead of padding with 0, and the fourth clamps the added
    // constant to plus or minus 32,767.
    const Case cases[] = {
        {"SynthShift 5 7 0 0", [](std::int32_t i, const auto& o) { return i + 10 < n ? o[i + 10] + 7 : 7; }},
        {"SynthShift 5 7 1 0", [](std::int32_t i, const auto& o) { return o[(i + 10) % n] + 7; }},
        {"SynthShift -3 0 0 0", [](std::int32_t i, const auto& o) { return i - 6 >= 0 ? o[i - 6] : 0; }},
        {"SynthShift -3 0 1 0", [](std::int32_t i, const auto& o) { return o[(i - 6 + n) % n]; }},
        {"SynthShift 1500 0 1 0", [](std::int32_t i, const auto& o) { return o[(i + 3000) % n]; }},  // beyond N: a true modulo
        {"SynthShift 0 5000 0 0",
         [](std::int32_t i, const auto& o) { return static_cast<std::int16_t>(o[i] + 5000); }},  // wraps in 16 bits
        {"SynthShift 0 5000 0 1", [](std::int32_t i, const auto& o) { return std::min(o[i] + 5000, 32767); }},
        {"SynthShift 0 -5000 0 1", [](std::int32_t i, const auto& o) { return std::max(o[i] - 5000, -32767); }},
    };
    for (const Case& c : cases) {
        // Alternating values near plus and minus 30,000 make +5,000 overflow: at i = 1, 29,999 +
        // 5,000 = 34,999 wraps to -30,537 but clamps to 32,767.
        Fill(n, [](std::int32_t i) { return i % 2 ? 30000 - i : i - 30000; });
        const auto old = Sound();
        Run(c.text);
        const auto s = Sound();
        for (std::int32_t i = 0; i < n; ++i) ASSERT_EQ(s[i], c.expected(i, old)) << c.text << " at " << i;
    }
}

TEST_F(SoundTest, ReverseAndMirrorKeepTheMiddleOfAnOddSound) {
    Fill(7, [](std::int32_t i) { return i + 1; });
    Run("SynthReverse");
    EXPECT_EQ(Sound(), (std::vector<std::int16_t>{7, 6, 5, 4, 3, 2, 1}));
    // Mirror copies the first half, reversed, over the second half; with seven samples the middle
    // one, 4, stays where it is.
    Run("SynthMirror");
    EXPECT_EQ(Sound(), (std::vector<std::int16_t>{7, 6, 5, 4, 5, 6, 7}));
    Fill(4, [](std::int32_t i) { return i + 1; });
    Run("SynthMirror");
    // With an even length no sample stays fixed: {1, 2, 3, 4} becomes {1, 2, 2, 1}.
    EXPECT_EQ(Sound(), (std::vector<std::int16_t>{1, 2, 2, 1}));
}

TEST_F(SoundTest, LengthIsHeldWithinTheWorkBuffer) {
    // The parameter is a length in hundredths of a second, 441 samples each (1,523 x 441 =
    // 671,643); from 1,600 on it stops at 705,600, and negative values give 0.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"SynthLength 50", 22050},     {"SynthLength 100", 44100},  {"SynthLength 1", 441},
        {"SynthLength 1523", 671643},  {"SynthLength 1600", 705600}, {"SynthLength 2000", 705600},
        {"SynthLength 32767", 705600}, {"SynthLength -5", 0},        {"SynthLength 0", 0},
    };
    for (const auto& [text, expected] : cases) {
        Run(text);
        EXPECT_EQ(g_soundLength, expected) << text;
    }
}

TEST_F(SoundTest, StoresCopyTheSoundIntoTheirBankSlot) {
    Fill(1000, [](std::int32_t i) { return Ramp(i); });
    Run("SynthStore 5");
    Run("StoreSampleA 63");
    // SynthStore writes bank B and StoreSampleA bank A; 1,000 samples are 2,000 bytes, and the
    // slot past them stays 0.
    EXPECT_EQ(std::memcmp(SampleSlot(g_sampleBankB, 5), WorkSamples(), 2000), 0);
    EXPECT_EQ(std::memcmp(SampleSlot(g_sampleBankA, 63), WorkSamples(), 2000), 0);
    EXPECT_EQ(SampleSlot(g_sampleBankB, 5)[1000], 0);
    EXPECT_EQ(SampleSlot(g_sampleBankB, 4)[0], 0);
    // A sound longer than a slot fills the slot exactly; the next slot is not touched.
    Fill(705600, [](std::int32_t) { return 9; });
    Run("SynthStore 62");
    EXPECT_EQ(SampleSlot(g_sampleBankB, 62)[kSlotSamples - 1], 9);
    EXPECT_EQ(SampleSlot(g_sampleBankB, 63)[0], 0);
    Run("SynthStore 63");
    EXPECT_EQ(SampleSlot(g_sampleBankB, 63)[kSlotSamples - 1], 9);
    // Slots outside the bank do nothing.
    const std::vector<std::uint8_t> bankB(g_sampleBankB, g_sampleBankB + kSampleBankBytes);
    for (const char* text : {"SynthStore 64", "SynthStore -1", "StoreSampleA 64"}) Run(text);
    EXPECT_EQ(std::memcmp(bankB.data(), g_sampleBankB, kSampleBankBytes), 0);
}

}  // namespace
