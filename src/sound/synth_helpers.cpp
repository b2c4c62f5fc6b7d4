// The sound buffers and the helpers every synthesiser command builds on.
#include "sound/synth_helpers.h"

#include <cmath>
#include <cstdlib>

#include "platform/crt_random.h"
#include "runtime/command.h"
#include "runtime/numeric.h"

// The buffers are allocated zero-filled by the start-up.
std::uint8_t* g_soundTempBuffer = nullptr;
std::uint8_t* g_voiceScratchBuffer = nullptr;
std::uint8_t* g_musicBuffer = nullptr;
std::uint8_t* g_soundWorkBuffer = nullptr;
std::uint8_t* g_sampleBankA = nullptr;
std::uint8_t* g_sampleBankB = nullptr;
// The sound length in samples; it starts at 44,100, and SetSoundLength holds later values within
// 0..kMaxSoundLength.
std::int32_t g_soundLength = 44100;

namespace {

constexpr double kTwoPi = 2.0 * kPi;

std::int16_t Low16(std::int32_t v) {
    // Keeps the low 16 bits, so results beyond the sample range wrap: 30000 + 10000 = 40000
    // becomes -25536.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFFu));
}

}  // namespace

// --- the sound and the banks ---

void SetSoundLength(std::int32_t n) {
    g_soundLength = n < 0 ? 0 : (n > kMaxSoundLength ? kMaxSoundLength : n);
}

std::int16_t* WorkSamples() { return reinterpret_cast<std::int16_t*>(g_soundWorkBuffer + kSoundHeaderBytes); }

std::int16_t* TempSamples() { return reinterpret_cast<std::int16_t*>(g_soundTempBuffer + kSoundHeaderBytes); }

std::int16_t* SampleSlot(std::uint8_t* bank, std::int32_t slot) {
    if (bank == nullptr || slot < 0 || slot >= kSampleSlots) return nullptr;
    // Slots sit back to back, kSampleSlotBytes apart, and slot 0 starts at the bank's first byte.
    return reinterpret_cast<std::int16_t*>(bank + std::size_t(slot) * kSampleSlotBytes);
}

std::int32_t SlotCopyLength() {
    return g_soundLength < 0 ? 0 : (g_soundLength > kSlotSamples ? kSlotSamples : g_soundLength);
}

std::int16_t StoreSample(double v) { return ToInt16Wrap(v); }

// --- waveforms ---

float SynthSaw(float x) {
    float a = FracF(static_cast<float>(x / kTwoPi));
    if (a < 0.0f) a = a + 1.0f;
    // Adding 1 to a tiny negative fraction can round to exactly 1.0f; folding that case back gives
    // 1, so the result stays within -1..1.
    if (a >= 1.0f) a = 2.0f - a;
    return 2.0f * a - 1.0f;
}

float SynthTriangle(float x) {
    float a = 2.0f * FracF(static_cast<float>(x / kTwoPi));
    // Doubling spreads the fraction over 0..2 and folding turns the top half back down, so a
    // fraction of 0.5 gives the peak 1.
    if (a > 1.0f) a = 2.0f - a;
    return 2.0f * a - 1.0f;
}

float SynthSquare(float x) {
    // Halving the phase stretches the sine's period to 4 pi; the sign then gives 1, -1, or 0 where
    // the sine is 0.
    const float half = static_cast<float>(x * 0.5);
    return SignF(static_cast<float>(std::sin(static_cast<double>(half))));
}

float SynthHashNoise(float x) {
    auto n = static_cast<std::uint32_t>(ToInt32Trunc(x));
    n = n ^ (n << 13);
    const std::uint32_t v = n * (n * n * 15731u + 789221u) + 302570765u;
    // The products wrap modulo 2^32; bits 14..29 of the hash are scaled to 0..1.
    return static_cast<float>((v >> 14) & 0xFFFFu) / 65535.0f;
}

std::int16_t SynthCombine(std::int16_t newSample, std::int16_t oldSample, std::int16_t mode) {
    const std::int32_t n = newSample;
    const std::int32_t o = oldSample;
    switch (mode) {
        case 0: return newSample;
        case 1: return Low16(n + o);
        case 2: return Low16(o - n);
        // The product fits 32 bits even at full scale: 2000 and 3000 give 6000.
        case 3: return Low16(n * o / 1000);
        // Equal samples give -32767.
        case 4: return n > o ? std::int16_t{32767} : std::int16_t{-32767};
        case 5: return std::abs(n) > std::abs(o) ? newSample : oldSample;
        default: return 0;
    }
}

// --- pink noise ---

std::int32_t PinkNoise::Draw() const {
    const std::uint32_t span = static_cast<std::uint32_t>(range) / 5u;
    // Each row draws below range / 5, so the five rows sum to less than range.
    if (span == 0) return 0;  // a range below 5 leaves every row at 0
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(platform::CrtRand()) % span);
}

void PinkNoise::Init(std::uint32_t r) {
    counter = 0;
    range = static_cast<std::int32_t>(r);
    max = 31;
    for (std::int32_t& row : rows) row = Draw();
}

std::int32_t PinkNoise::Next() {
    const std::int32_t previous = counter;
    counter = counter + 1;
    if (counter > max) counter = 0;
    // The bits that changed pick the rows to redraw: going from 3 to 4 redraws rows 0..2, and
    // wrapping from 31 to 0 redraws all five.
    const std::int32_t changed = previous ^ counter;
    for (int k = 0; k < 5; ++k) {
        if ((changed >> k) & 1) rows[k] = Draw();
    }
    return rows[0] + rows[1] + rows[2] + rows[3] + rows[4];
}
