// The synthesiser's shared helpers: waveforms, the combine rule, the sample store, pink noise, and the
// bounds of the sound length and the bank slots.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "platform/crt_random.h"
#include "sound/sound_state.h"
#include "sound/synth_helpers.h"

namespace {

// Float approximation of pi; the waveform cases below multiply it and then compare with a 1e-6
// tolerance.
constexpr float kPi = 3.14159265f;

// The saw rises from -1 at phase 0 to 0 at pi, and folds a negative phase into the period, so
// -pi/2 reads as 3pi/2 and gives 0.5. The triangle does not fold, so negative phases fall below
// -1. The square reads 0 at 0, 1 over 1..6 and -1 over 7..12, and repeats from 13.
TEST(SynthWaveforms, KeyPoints) {
    struct Case {
        const char* what;
        float value, expected;
    };
    const Case cases[] = {
        {"saw at 0", SynthSaw(0.0f), -1.0f},
        {"saw at pi", SynthSaw(kPi), 0.0f},
        {"saw at 3 pi / 2", SynthSaw(1.5f * kPi), 0.5f},
        {"saw at -pi / 2 (folded into the period)", SynthSaw(-0.5f * kPi), 0.5f},
        {"triangle at 0", SynthTriangle(0.0f), -1.0f},
        {"triangle at pi", SynthTriangle(kPi), 1.0f},
        {"triangle at pi / 2", SynthTriangle(0.5f * kPi), 0.0f},
        {"triangle at -pi / 2 (not folded)", SynthTriangle(-0.5f * kPi), -2.0f},
        {"triangle at -pi", SynthTriangle(-kPi), -3.0f},
        {"square at 0", SynthSquare(0.0f), 0.0f},
        {"square at 1", SynthSquare(1.0f), 1.0f},
        {"square at 6", SynthSquare(6.0f), 1.0f},
        {"square at 7", SynthSquare(7.0f), -1.0f},
        {"square at 12", SynthSquare(12.0f), -1.0f},
        {"square at 13 (next period)", SynthSquare(13.0f), 1.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.value, c.expected, 1e-6f) << c.what;
}

// The hash depends only on the integer part, truncated toward zero, so -0.5 and 0.5 both hash as
// 0.
TEST(SynthWaveforms, HashNoiseIsConstantBetweenIntegersAndWithinZeroToOne) {
    EXPECT_EQ(SynthHashNoise(3.0f), SynthHashNoise(3.9f));
    EXPECT_NE(SynthHashNoise(3.0f), SynthHashNoise(4.0f));
    EXPECT_EQ(SynthHashNoise(-0.5f), SynthHashNoise(0.5f));  // both truncate to 0
    // n = 1: 1 ^ 8192 = 8193; v = 8193 x (8193^2 x 15731 + 789221) + 302570765 (mod 2^32).
    const std::uint32_t n = 8193;
    // Unsigned 32-bit arithmetic wraps mod 2^32, so this reproduces the hash exactly as the
    // comment above gives it.
    const std::uint32_t v = n * (n * n * 15731u + 789221u) + 302570765u;
    // Bits 14..29 of v form a 16-bit value, and dividing by 65535 maps 0..65535 onto 0..1.
    EXPECT_EQ(SynthHashNoise(1.0f), static_cast<float>((v >> 14) & 0xFFFF) / 65535.0f);
    // The 0.75 step hits integers, fractions and negatives alike, so every kind of input is
    // checked against the 0..1 range.
    for (float x = -5000.0f; x < 5000.0f; x += 0.75f) {
        const float h = SynthHashNoise(x);
        ASSERT_GE(h, 0.0f);
        ASSERT_LE(h, 1.0f);
    }
    // Values without an integer give the value of 0, never undefined behaviour.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN and 1e30 have no int32 value, so both must fall back to the hash of 0.
    EXPECT_EQ(SynthHashNoise(nan), SynthHashNoise(0.0f));
    EXPECT_EQ(SynthHashNoise(1e30f), SynthHashNoise(0.0f));
}

// Worked cases: adding 20000 + 20000 = 40000 wraps to 40000 - 65536 = -25536. The product
// (-32768)(-32768) / 1000 = 1,073,741 keeps its low 16 bits, 1,073,741 - 16 x 65536 = 25165. Mode
// 5 keeps the larger magnitude.
TEST(SynthCombine, Modes) {
    struct Case {
        std::int16_t newSample, oldSample, mode, expected;
    };
    const Case cases[] = {
        {123, -7, 0, 123},          // replace
        {20000, 20000, 1, -25536},  // add, wrapping
        {-32768, -1, 1, 32767},
        {5, 3, 2, -2},               // old minus new
        {-32768, 0, 2, -32768},      // 0 - (-32768) wraps back
        {2000, 3000, 3, 6000},       // product / 1000
        {-1999, 1, 3, -1},           // truncated toward zero
        {-32768, -32768, 3, 25165},  // 1,073,741 keeps its low 16 bits
        {7, 7, 4, -32767},           // compare: equal is not greater
        {8, 7, 4, 32767},
        {-5, 5, 5, 5},  // larger magnitude, old wins ties
        {-6, 5, 5, -6},
        {-32768, 32767, 5, -32768},
        {1, 1, 9, 0},  // unknown modes
        {1, 1, -1, 0},
    };
    // The inputs are streamed so that a failure names its row.
    for (const Case& c : cases) {
        EXPECT_EQ(SynthCombine(c.newSample, c.oldSample, c.mode), c.expected)
            << c.newSample << ", " << c.oldSample << ", mode " << c.mode;
    }
}

// StoreSample truncates toward zero and then keeps 16 bits: 40000.7 gives 40000, which wraps to
// -25536. 2147483647 is 0x7FFFFFFF, whose low half is -1. Any value outside int32, infinite or NaN
// gives 0.
TEST(StoreSample, TruncatesAndKeepsTheLow16Bits) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        std::int16_t expected;
    };
    const Case cases[] = {
        {0.0, 0},           {1.9, 1},
        {-1.9, -1},         {32767.9, 32767},
        {32768.0, -32768},  {40000.7, -25536},
        {-32769.0, 32767},  {65536.0, 0},
        {2147483647.0, -1}, {-2147483648.0, 0},
        {2147483648.0, 0},  {1e10, 0},
        {-1e10, 0},         {inf, 0},
        {-inf, 0},          {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(StoreSample(c.value), c.expected) << c.value;
}

// Seeding the shared CRT generator with 0 makes the rows and sums reproducible. The pinned values
// break if the order or number of draws changes.
TEST(PinkNoise, FollowsTheSharedGenerator) {
    platform::CrtSrand(0);
    PinkNoise noise;
    noise.Init(65635);
    // max 31 matches a 5-bit counter, one bit per row.
    EXPECT_EQ(noise.max, 31);
    EXPECT_EQ(noise.counter, 0);
    EXPECT_EQ(noise.range, 65635);
    // The five rows straight after Init, each one a draw from the seeded generator.
    const std::int32_t rows[5] = {38, 7719, 8111, 2437, 8855};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(noise.rows[k], rows[k]);
    const std::int32_t expected[12] = {38919, 33799, 35884, 23349, 20133, 20829,
                                       23342, 22381, 21285, 27570, 34712, 19688};
    // Each Next redraws rows before it sums them, so the first sum differs from the sum of the
    // Init rows.
    for (std::int32_t value : expected) EXPECT_EQ(noise.Next(), value);
}

TEST(PinkNoise, RowsRedrawByCounterBitsAndStayInRange) {
    platform::CrtSrand(12345);
    PinkNoise noise;
    noise.Init(65635);
    for (int step = 0; step < 10000; ++step) {
        // The copy before each step lets the test compare the rows and the counter that Next
        // changed.
        const PinkNoise before = noise;
        const std::int32_t sum = noise.Next();
        ASSERT_GE(sum, 0);
        // Each row lies in 0..13126 (65635 / 5 = 13127 values), so a sum of five rows is at most 5
        // x 13126 = 65630.
        ASSERT_LE(sum, 65630);
        // The bits that flip as the counter advances mark the rows Next may redraw.
        const std::int32_t changed = before.counter ^ noise.counter;
        for (int k = 0; k < 5; ++k) {
            ASSERT_GE(noise.rows[k], 0);
            ASSERT_LE(noise.rows[k], 13126);
            // A row whose counter bit stays is kept; the counter runs 0..31 and back to 0.
            if (!((changed >> k) & 1)) {
                ASSERT_EQ(noise.rows[k], before.rows[k]) << "step " << step;
            }
        }
        // The counter steps by one and wraps from 31 to 0.
        ASSERT_EQ(noise.counter, (before.counter + 1) % 32);
    }
    // A range below 5 has no rows to draw from: every row is 0.
    noise.Init(4);
    EXPECT_EQ(noise.Next(), 0);
}

// The default length is 44100. SetSoundLength clamps to 0..705600, and the slot copy is further
// capped at 352800, so 352801 keeps its length but copies only 352800.
TEST(SoundBuffers, LengthAndSlotBounds) {
    EXPECT_EQ(g_soundLength, 44100);
    struct Case {
        std::int32_t set, length, slotCopy;
    };
    const Case cases[] = {
        {1000, 1000, 1000},
        {352800, 352800, 352800},
        {352801, 352801, 352800},
        {705600, 705600, 352800},
        {705601, 705600, 352800},
        {-1, 0, 0},
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        SetSoundLength(c.set);
        EXPECT_EQ(g_soundLength, c.length) << c.set;
        EXPECT_EQ(SlotCopyLength(), c.slotCopy) << c.set;
    }

    // The heap allocation holds a full bank for the slot pointer checks.
    std::unique_ptr<std::uint8_t[]> storage(new std::uint8_t[kSampleBankBytes]);
    std::uint8_t* bank = storage.get();
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(SampleSlot(bank, 0)), bank);
    // Slot 63 starts 63 x 705600 bytes into the bank.
    EXPECT_EQ(reinterpret_cast<std::uint8_t*>(SampleSlot(bank, 63)), bank + 63 * 705600);
    // Indices outside 0..63, or a null bank, yield null rather than a pointer.
    EXPECT_EQ(SampleSlot(bank, 64), nullptr);
    EXPECT_EQ(SampleSlot(bank, -1), nullptr);
    EXPECT_EQ(SampleSlot(nullptr, 0), nullptr);
    // The last slot ends exactly at the bank's end.
    EXPECT_EQ(63 * kSampleSlotBytes + 2 * kSlotSamples, static_cast<std::int32_t>(kSampleBankBytes));
    // The sound buffer must fit its header plus kMaxSoundLength 16-bit samples.
    EXPECT_EQ(kSoundHeaderBytes + 2 * kMaxSoundLength <= static_cast<std::int32_t>(kSoundBufferBytes), true);
}

}  // namespace
