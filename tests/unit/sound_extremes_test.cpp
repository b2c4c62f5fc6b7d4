// Every synthesiser command on the extreme parameter values 0, -1, 32767 and -32768, with the sound at
// length 0, 1 and the longest the work buffer holds. Nothing may crash, read or write outside the
// buffers, or convert out of range (the sanitizer build runs this too).
#include <cstring>
#include <filesystem>
#include <string>

#include "assembler/assembler.h"
#include "runtime/command.h"
#include "runtime/curves.h"
#include "runtime/opcodes.h"
#include "support/program.h"
#include "support/sound_fixture.h"

namespace {

struct Command {
    const char* name;
    int params;
    std::vector<int> base;  // values of the other parameters while one takes an extreme value
    unsigned costly = 0;    // parameters that count passes or voices over the whole sound
};

const Command kCommands[] = {
    {"SynthOscillator", 4, {0, 8000, 441, 0}},
    {"SynthHarmonics", 5, {0, 8000, 441, 128, 0}},
    {"SynthDetunedHarmonics", 6, {0, 8000, 441, 128, 10, 0}},
    {"SynthPinkNoise", 1, {1000}},
    {"SynthPluck", 3, {441, 0, 1}},
    {"SynthCurveEnvelope", 1, {0}},
    {"SynthMix", 6, {0, 1, 0, 255, 255, 0}},
    {"SynthResample", 3, {4410, 0, 0}},
    {"SynthShift", 4, {5, 7, 0, 0}},
    {"SynthReverse", 0, {}},
    {"SynthMirror", 0, {}},
    {"SynthLength", 1, {100}},
    {"SynthStore", 1, {0}},
    {"HighPass", 1, {2000}},
    {"LowPass", 2, {120, 20}},
    {"SweptLowPass", 7, {120, 20, 64, 40, 17, 10, 200}},
    {"Resonator", 3, {1000, 250, 128}},
    {"Slew", 2, {100, 10}},
    {"KneeShape", 3, {100, 255, 100}},
    {"Normalize", 0, {}},
    {"Fold", 1, {128}},
    {"SmearEcho", 5, {10, 128, 2, 30, 128}, 1u << 2},
    {"LoopCrossfade", 1, {100}},
    {"FadeEdges", 1, {100}},
    {"StringSynth", 6, {16, 50, 10, 0, 128, 20000}},
    {"StoreSampleA", 1, {0}},
    {"BandEq", 3, {1000, 500, 64}},
    {"Reverb", 4, {4, 128, 128, 128}},
    {"Chorus", 5, {3, 5, 100, 0, 128}, 1u << 0},
    {"GraphicEq", 6, {200, 210, 190, 200, 220, 180}},
    {"GraphicEqRel", 6, {0, 10, -10, 0, 20, -20}},
    {"LoadWave", 1, {1}},
    {"TrackPattern", 4, {3, 0, 0, 0}},
    {"TrackHeader", 0, {}},
    {"TrackRow", 0, {}},
    {"TrackEnd", 0, {}},
};

void PrintTo(const Command& c, std::ostream* os) { *os << c.name; }

constexpr int kExtremes[] = {0, -1, 32767, -32768};
constexpr std::int32_t kLengths[] = {0, 1, kMaxSoundLength};

class SoundExtremesTest : public SoundTest, public ::testing::WithParamInterface<Command> {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        std::vector<std::uint8_t> bytes(300);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
        WriteWav("x.wav", 8, 1, bytes);
        previous_ = EnterTempDir();
        // A curve of three keys, so the envelope finds intervals, and loud bank slots.
        g_curveX[0][0] = -1.0f;
        g_curveX[0][1] = 0.5f;
        g_curveX[0][2] = 5.0f;
        g_curveY[0][1] = 2.0f;
        g_curveLength[0] = 3;
        for (int slot = 0; slot < 2; ++slot) {
            std::int16_t* s = SampleSlot(g_sampleBankA, slot);
            for (std::int32_t i = 0; i < kSlotSamples; ++i) s[i] = static_cast<std::int16_t>(i % 2 ? 32767 : -32768);
        }
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        SoundTest::TearDown();
    }

    void RunRow(const Command& c, std::int32_t length, const std::vector<int>& values) {
        std::string text = c.name;
        for (const int v : values) text += " " + std::to_string(v);
        if (std::string(c.name) == "LoadWave") text += " \"x.wav\"";
        SetSoundLength(length);
        Run(text);
        ASSERT_GE(g_soundLength, 0);
        ASSERT_LE(g_soundLength, kMaxSoundLength);
    }

    std::filesystem::path previous_;
};

TEST_P(SoundExtremesTest, ExtremeParametersAtEveryLength) {
    const Command& c = GetParam();
    for (const std::int32_t length : kLengths) {
        // A loud sound with both extremes in it.
        std::int16_t* s = WorkSamples();
        for (std::int32_t i = 0; i < kMaxSoundLength; ++i) s[i] = static_cast<std::int16_t>(i % 3 == 0 ? -32768 : 32767 - i % 7);
        const bool longest = length == kMaxSoundLength;
        // Over the longest sound a count of passes or voices is the work the command asks for: there
        // the largest counts are replaced by a few.
        const auto value = [&](int param, int v) {
            if (longest && (c.costly >> param & 1u) && (v == 32767 || v == -32768)) return v > 0 ? 8 : -8;
            return v;
        };
        for (const int v : kExtremes) {
            std::vector<int> all;
            for (int p = 0; p < c.params; ++p) all.push_back(value(p, v));
            RunRow(c, length, all);
            for (int p = 0; p < c.params && c.params > 1; ++p) {
                std::vector<int> one = c.base;
                one[static_cast<std::size_t>(p)] = value(p, v);
                RunRow(c, length, one);
            }
        }
        if (c.params == 0) RunRow(c, length, {});
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, SoundExtremesTest, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<Command>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Random runs of synthesiser commands with random parameters on short sounds: the commands share the
// sound, the temp buffer, the banks, the string model and the band ring, and must stay inside them in
// any order.
TEST_F(SoundTest, RandomCommandSequencesStayInsideTheBuffers) {
    std::uint32_t state = 2024;
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    std::vector<std::int32_t> opcodes;
    for (const Command& c : kCommands)
        if (std::string(c.name) != "LoadWave") opcodes.push_back(assembler::OpcodeByName(c.name).value());
    std::int16_t* s = WorkSamples();
    for (std::int32_t i = 0; i < kMaxSoundLength; ++i) s[i] = static_cast<std::int16_t>(next());
    for (int n = 0; n < 2000; ++n) {
        if (g_soundLength > 3000 || n % 50 == 0) SetSoundLength(static_cast<std::int32_t>(next() % 3000));
        std::memset(g_project, 0, 2 * kRecordSize);
        WriteParam(0, 0, opcodes[next() % opcodes.size()]);
        for (int w = 1; w < 16; ++w) {
            const std::uint32_t pick = next();
            WriteParam(0, w, pick % 4 == 0 ? static_cast<std::int32_t>(next() & 0xFFFF) : static_cast<std::int32_t>(pick % 600) - 100);
        }
        g_pc = 0;
        LookupOpcode(ReadWordAt(0)).procedure();
        ASSERT_GE(g_soundLength, 0);
        ASSERT_LE(g_soundLength, kMaxSoundLength);
    }
}

}  // namespace
