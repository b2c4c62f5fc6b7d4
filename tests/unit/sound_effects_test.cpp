// The string model and the effects: band boost, reverb taps, chorus and graphic equaliser identities.
#include <cmath>

#include "support/sound_fixture.h"

namespace {

TEST_F(SoundTest, StringLimits) {
    Fill(2000, [](std::int32_t i) { return Ramp(i); });
    const auto before = Sound();
    for (const char* text : {"StringSynth 513 50 10 0 128 20000", "StringSynth -1 50 10 0 128 20000"}) {
        Run(text);
        EXPECT_EQ(Sound(), before) << text;
    }
    // Below 8 points no point is struck; below 3 nothing can move: silence either way.
    for (const char* text : {"StringSynth 7 50 10 0 128 20000", "StringSynth 2 50 10 0 128 20000",
                             "StringSynth 0 50 10 0 128 20000"}) {
        Fill(2000, [](std::int32_t i) { return Ramp(i); });
        Run(text);
        EXPECT_EQ(Sound(), std::vector<std::int16_t>(2000, 0)) << text;
    }
}

TEST_F(SoundTest, StringFirstSampleIsTheStruckPointAfterOneDampingStep) {
    // Pickup at point 1 (p5 = 255); the mirror point v[0] = -v[1], so after one step
    // y[1] = (v[0] + v[2]) c/4 + v[1] (1 - c/2) = 1 - c/2.
    struct Case {
        const char* text;
        std::int16_t first;
    };
    const Case cases[] = {{"StringSynth 100 50 0 0 255 1000", 1000}, {"StringSynth 100 50 255 0 255 1000", 500}};
    for (const Case& c : cases) {
        Fill(100, [](std::int32_t) { return 0; });
        Run(c.text);
        EXPECT_EQ(Sound()[0], c.first) << c.text;
    }
}

TEST_F(SoundTest, StringSoundsBoundedAndKeepsItsPickupOnTheString) {
    Fill(44100, [](std::int32_t) { return 0; });
    Run("StringSynth 100 50 10 0 128 20000");
    const auto s = Sound();
    EXPECT_GT(std::count_if(s.begin(), s.end(), [](std::int16_t v) { return v != 0; }), 40000);
    for (const std::int16_t v : s) ASSERT_LE(std::abs(v), 32767);
    // A position far below 0 puts the pickup beyond the string: it is held at the last moving point,
    // as any position beyond it is.
    Run("StringSynth 100 50 10 0 -32768 20000");
    const auto far = Sound();
    Run("StringSynth 100 50 10 0 -2500 20000");
    EXPECT_EQ(Sound(), far);
    // A position far above 1 gives a negative pickup, held at point 0: the mirror of point 1 (the pickup
    // of position 1), set from it at the start of the next step.
    Run("StringSynth 100 50 10 0 255 20000");
    const auto pointOne = Sound();
    std::vector<std::int16_t> mirrored(44100, 0);
    for (std::int32_t i = 1; i < 44100; ++i) mirrored[i] = static_cast<std::int16_t>(-pointOne[i - 1]);
    Run("StringSynth 100 50 10 0 32767 20000");
    EXPECT_EQ(Sound(), mirrored);
}

TEST_F(SoundTest, BandEqWithoutGainIsTheIdentityAndAConstantMeetsTheTwoWindows) {
    Fill(10000, [](std::int32_t i) { return Ramp(i); });
    const auto before = Sound();
    Run("BandEq 1000 500 0");
    EXPECT_EQ(Sound(), before);

    // Windows L1 = 44,100 / 500 = 88.2 and L2 = 44,100 / 1,500 = 29.4: once full, the sums hold 88 and
    // 29 samples of a constant X, and the band value is 88 X / 89.2 - 29 X / 30.4.
    Fill(3000, [](std::int32_t) { return 1000; });
    Run("BandEq 1000 500 64");
    const double band = std::trunc(88 * 1000 / 89.2 - 29 * 1000 / 30.4);
    EXPECT_NEAR(Sound()[2999], 1000 + band, 1.0);

    Fill(10000, [](std::int32_t i) { return Sine(i, 300, 30000); });
    Run("BandEq 1000 500 32767");
    const auto s = Sound();
    EXPECT_EQ(*std::max_element(s.begin(), s.end()), 32767);
    EXPECT_EQ(*std::min_element(s.begin(), s.end()), -32768);
}

TEST_F(SoundTest, ReverbTapsOnAnImpulse) {
    // Spacing 1, feedback 1, wet only, tone 0: h = -0.5, l = 0.5.
    Fill(3000, [](std::int32_t i) { return i == 1000 ? 10000 : 0; });
    Run("Reverb 1 255 0 0");
    const auto s = Sound();
    EXPECT_NEAR(s[1000], 10000, 1);
    EXPECT_NEAR(s[1192], 2000, 2);    //  0.4 (h y[1001] + l y[1000])
    EXPECT_NEAR(s[1191], -2000, 2);   //  0.4 (h y[1000] + l y[999])
    EXPECT_NEAR(s[1230], -1500, 2);   // -0.3 l y[1000]
    EXPECT_NEAR(s[1229], 1500, 2);    // -0.3 h y[1000]
    EXPECT_NEAR(s[1384], 400, 2);     //  0.4 l y[1192]: the echo of the echo
    EXPECT_NEAR(s[1383], -800, 2);    //  0.4 (h y[1192] + l y[1191])
    EXPECT_EQ(s[1100], 0);
}

TEST_F(SoundTest, ReverbIdentities) {
    Fill(5000, [](std::int32_t i) { return Ramp(i); });
    const auto before = Sound();
    for (const char* text : {"Reverb 4 0 255 128", "Reverb 4 0 0 128", "Reverb 0 255 0 0", "Reverb -1 255 0 0",
                             "Reverb 100 255 0 0"}) {  // 192 x 100 samples: the taps start past the end
        Run(text);
        EXPECT_EQ(Sound(), before) << text;
    }
}

TEST_F(SoundTest, ChorusWithoutDepthAddsEachVoiceInPlace) {
    Fill(1000, [](std::int32_t i) { return Ramp(i) / 2; });
    const auto x = Sound();
    Run("Chorus 3 0 0 0 128");
    const auto s = Sound();
    EXPECT_NEAR(s[0], std::trunc(x[0] / 3.0), 1.0);  // a voice counts only past the first sample
    for (std::int32_t i = 1; i < 1000; ++i) ASSERT_NEAR(s[i], std::trunc(4.0 * x[i] / 3.0), 1.0) << i;
    Fill(1000, [](std::int32_t i) { return Ramp(i); });
    const auto before = Sound();
    for (const char* text : {"Chorus 0 5 100 0 128", "Chorus -1 5 100 0 128"}) {
        Run(text);
        EXPECT_EQ(Sound(), before) << text;
    }
    // Half the gain halves the output.
    Fill(1000, [](std::int32_t i) { return Ramp(i) / 2; });
    Run("Chorus 1 0 0 0 64");
    const auto h = Sound();
    for (std::int32_t i = 1; i < 1000; ++i) ASSERT_NEAR(h[i], std::trunc(x[i] * 2.0 * 0.5), 1.0) << i;
}

TEST_F(SoundTest, GraphicEqUnityAndABandCut) {
    for (const char* text : {"GraphicEq 200 200 200 200 200 200", "GraphicEqRel 0 0 0 0 0 0"}) {
        Fill(5000, [](std::int32_t i) { return Ramp(i); });
        const auto x = Sound();
        Run(text);
        const auto s = Sound();
        for (std::int32_t i = 0; i < 5000; ++i) ASSERT_NEAR(s[i], std::trunc(0.99 * x[i]), 1.0) << text << " at " << i;
    }
    Fill(44100, [](std::int32_t i) { return Sine(i, 200, 10000); });
    Run("GraphicEq 0 200 200 200 200 200");
    EXPECT_LT(AmplitudeAt(Sound(), 200), 1000.0);
    Fill(44100, [](std::int32_t i) { return Sine(i, 5000, 10000); });
    Run("GraphicEqRel -200 0 0 0 0 0");
    EXPECT_NEAR(AmplitudeAt(Sound(), 5000), 9900.0, 200.0);
}

}  // namespace
