/*
 * Backs the sound fixture with buffers owned by vectors here, whose data pointers SetUp installs
 * into the engine's global sound buffer pointers, and adds signal helpers. Fill and Sound go
 * through WorkSamples, so SetUp must run first. EnergyAt is a Goertzel filter over a block, and
 * AmplitudeAt turns its energy into an amplitude. WavFile builds a PCM WAV with a 44-byte header,
 * and WriteWav stores it as a temporary file.
 */
#include "support/sound_fixture.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "support/program.h"

namespace {

// These vectors own the memory behind the engine's raw pointers, so the pointers stay valid until
// the next SetUp reallocates the vectors.
std::vector<std::uint8_t> s_work, s_temp, s_bankA, s_bankB;

void PutLe(std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

void SoundTest::SetUp() {
    EngineTest::SetUp();
    // assign zeroes each buffer, so no case sees samples left by the one before.
    s_work.assign(kSoundBufferBytes, 0);
    s_temp.assign(kSoundBufferBytes, 0);
    s_bankA.assign(kSampleBankBytes, 0);
    s_bankB.assign(kSampleBankBytes, 0);
    g_soundWorkBuffer = s_work.data();
    g_soundTempBuffer = s_temp.data();
    g_sampleBankA = s_bankA.data();
    g_sampleBankB = s_bankB.data();
    // The default length is one second at 44,100 samples a second.
    SetSoundLength(44100);
}

void SoundTest::Fill(std::int32_t n, const std::function<double(std::int32_t)>& f) {
    SetSoundLength(n);
    std::int16_t* s = WorkSamples();
    // lround rounds to the nearest integer; the cast does not clamp, so f should stay within
    // -32,768..32,767.
    for (std::int32_t i = 0; i < n; ++i) s[i] = static_cast<std::int16_t>(std::lround(f(i)));
}

std::vector<std::int16_t> SoundTest::Sound(std::int32_t n) const {
    // A negative n takes the whole current sound, g_soundLength samples.
    if (n < 0) n = g_soundLength;
    const std::int16_t* s = WorkSamples();
    return {s, s + n};
}

// Example: i = 600 gives 22,200 mod 20,000 = 2,200, minus 10,000 = -7,800.
std::int16_t Ramp(std::int32_t i) { return static_cast<std::int16_t>((i * 37) % 20000 - 10000); }

double Sine(std::int32_t i, double hz, double a) { return a * std::sin(2.0 * kPi * hz * i / 44100.0); }

double EnergyAt(const std::vector<std::int16_t>& samples, double hz, std::size_t first, std::size_t last) {
    // A last of 0 means the end of the samples.
    if (last == 0) last = samples.size();
    // Goertzel recurrence s0 = x + coeff*s1 - s2, with coeff = 2cos(2π·hz/44,100); after the loop
    // the squared magnitude is s1² + s2² - coeff*s1*s2, divided here by n² to normalise for block
    // length.
    const double coeff = 2.0 * std::cos(2.0 * kPi * hz / 44100.0);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = first; i < last; ++i) {
        const double s0 = samples[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double n = static_cast<double>(last - first);
    return (s1 * s1 + s2 * s2 - coeff * s1 * s2) / (n * n);
}

double AmplitudeAt(const std::vector<std::int16_t>& s, double hz) {
    // Skips the first and last 4,410 samples (a tenth of a second each), so the sound needs more
    // than 8,820 samples. With energy about A²/4, 2·sqrt(A²/4) gives back A.
    return 2.0 * std::sqrt(EnergyAt(s, hz, 4410, s.size() - 4410));
}

std::string WavFile(std::int16_t bits, std::int16_t channels, const std::vector<std::uint8_t>& data,
                    std::int64_t dataSize) {
    // A negative dataSize takes the real data length; any other value goes only into the header,
    // while the data appended is unchanged.
    const std::uint32_t size = dataSize < 0 ? static_cast<std::uint32_t>(data.size()) : static_cast<std::uint32_t>(dataSize);
    const std::uint32_t rate = 44100;
    // Block align is channels times bytes per sample: 16-bit stereo gives 4, so the byte rate
    // written below is 176,400.
    const std::uint32_t block = static_cast<std::uint32_t>(channels) * static_cast<std::uint32_t>(bits / 8);
    std::string out = "RIFF";
    // The RIFF size counts everything after this field: the 36 remaining header bytes plus the
    // data.
    PutLe(out, 36 + size, 4);
    out += "WAVEfmt ";
    // An fmt chunk of 16 bytes with format tag 1, plain PCM.
    PutLe(out, 16, 4);
    PutLe(out, 1, 2);
    PutLe(out, static_cast<std::uint32_t>(channels), 2);
    PutLe(out, rate, 4);
    PutLe(out, rate * block, 4);
    PutLe(out, block, 2);
    PutLe(out, static_cast<std::uint32_t>(bits), 2);
    out += "data";
    PutLe(out, size, 4);
    out.append(reinterpret_cast<const char*>(data.data()), data.size());
    return out;
}

std::filesystem::path WriteWav(std::string_view name, std::int16_t bits, std::int16_t channels,
                               const std::vector<std::uint8_t>& data, std::int64_t dataSize) {
    return WriteTempFile(name, WavFile(bits, channels, data, dataSize));
}
