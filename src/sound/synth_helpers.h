// What the synthesiser's commands share: the sound's samples and length, the bank slots, the waveform
// functions, the combine rule, the pink-noise source and the one conversion of a value to a sample.
#pragma once

#include <cstdint>

#include "sound/sound_state.h"

// --- the sound and the banks ---

// Sets the sound length, kept within 0..kMaxSoundLength so every command may rely on it.
void SetSoundLength(std::int32_t n);

// Sample 0 of the work buffer and of the temp buffer (samples follow the 44-byte header area).
std::int16_t* WorkSamples();
std::int16_t* TempSamples();

// Sample 0 of a bank slot, or null for a slot outside 0..63.
std::int16_t* SampleSlot(std::uint8_t* bank, std::int32_t slot);

// How many samples a store into a bank slot (or a mix from one) copies: the sound length, at most a
// slot's 352,800.
std::int32_t SlotCopyLength();

// Stores a value as a sample: truncation toward zero keeping the low 16 bits, so values beyond
// -32768..32767 wrap; NaN, infinities and values beyond the 32-bit range give 0.
std::int16_t StoreSample(double v);

// --- waveforms (phase in radians) ---

float SynthSaw(float x);        // rising saw of period 2 pi, -1 at the start of each period
float SynthTriangle(float x);   // triangle of period 2 pi; negative phases are not folded
float SynthSquare(float x);     // 1, -1 or 0; period 4 pi
float SynthHashNoise(float x);  // 0..1, constant between two integers of x

// Merges a new sample into the existing one: 0 replace, 1 add, 2 old minus new, 3 product / 1000,
// 4 compare, 5 the larger magnitude (old wins ties), any other mode 0.
std::int16_t SynthCombine(std::int16_t newSample, std::int16_t oldSample, std::int16_t mode);

// Voss-McCartney pink noise with five rows, drawn from the shared random generator.
struct PinkNoise {
    std::int32_t max = 31;
    std::int32_t counter = 0;
    std::int32_t rows[5] = {};
    std::int32_t range = 0;

    void Init(std::uint32_t range);
    std::int32_t Next();

private:
    std::int32_t Draw() const;
};
