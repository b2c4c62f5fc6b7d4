// A CPU engine with the sound buffers allocated, for the synthesiser's commands: one command written as
// project text runs on the sound, whose samples the test fills and reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sound/synth_helpers.h"
#include "support/engine_fixture.h"

class SoundTest : public EngineTest {
protected:
    void SetUp() override;

    // Sets the length and fills samples 0..n-1 from f(i).
    void Fill(std::int32_t n, const std::function<double(std::int32_t)>& f);
    // Samples 0..n-1 of the sound (n defaults to the sound length).
    std::vector<std::int16_t> Sound(std::int32_t n = -1) const;
};

constexpr double kPi = 3.141592653589793;

// A test signal that differs from sample to sample: (37 i mod 20,000) - 10,000.
std::int16_t Ramp(std::int32_t i);
// Sample i of a sine of `hz` and amplitude `a` at 44,100 samples a second.
double Sine(std::int32_t i, double hz, double a);

// Energy of a block at one frequency (Goertzel), normalised so that a sine of amplitude A gives about
// A^2 / 4 per sample pair.
double EnergyAt(const std::vector<std::int16_t>& samples, double hz, std::size_t first = 0, std::size_t last = 0);
// Amplitude of a sine of `hz` in the middle of the sound, away from its first and last 4,410 samples.
double AmplitudeAt(const std::vector<std::int16_t>& samples, double hz);

// A 44.1 kHz PCM WAV file: the canonical 44-byte header and the data; dataSize overrides the header's data
// size field.
std::string WavFile(std::int16_t bits, std::int16_t channels, const std::vector<std::uint8_t>& data,
                    std::int64_t dataSize = -1);
// Writes WavFile(...) as a temporary file (WriteTempFile) and returns its path.
std::filesystem::path WriteWav(std::string_view name, std::int16_t bits, std::int16_t channels,
                               const std::vector<std::uint8_t>& data, std::int64_t dataSize = -1);
