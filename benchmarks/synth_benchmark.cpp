// The synthesiser's cost: one second of sound (44,100 samples) made by an oscillator and run through a
// low-pass, a reverb and a chorus, as the project's commands do it. Items are seconds of sound, so
// items per second read as "times real time".
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/command.h"
#include "runtime/engine_buffers.h"
#include "runtime/opcodes.h"
#include "sound/synth_helpers.h"
#include "support/program.h"

namespace {

std::vector<std::uint8_t> s_work, s_temp, s_bankA, s_bankB;

// Assembles the commands and returns the byte offset of each.
std::vector<std::int32_t> SetUp(const std::string& text) {
    if (g_project == nullptr) g_project = static_cast<std::uint8_t*>(AllocateEngineBuffer(kProjectBytes, "p"));
    InitOpcodeTable();
    s_work.assign(kSoundBufferBytes, 0);
    s_temp.assign(kSoundBufferBytes, 0);
    s_bankA.assign(kSampleBankBytes, 0);
    s_bankB.assign(kSampleBankBytes, 0);
    g_soundWorkBuffer = s_work.data();
    g_soundTempBuffer = s_temp.data();
    g_sampleBankA = s_bankA.data();
    g_sampleBankB = s_bankB.data();
    const auto program = AssembleOrDie(text + "End\n");
    std::memset(g_project, 0, kProjectBytes);
    std::memcpy(g_project, program.data(), program.size());
    std::vector<std::int32_t> offsets;
    for (std::int32_t at = 0; ReadWordAt(at) != 0; at += kRecordSize) offsets.push_back(at);
    return offsets;
}

void RunChain(benchmark::State& state, const std::string& text) {
    const auto offsets = SetUp(text);
    for (auto _ : state) {
        for (const std::int32_t at : offsets) {
            g_pc = at;
            LookupOpcode(ReadWordAt(at)).procedure();
        }
        benchmark::DoNotOptimize(WorkSamples()[100]);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_OscillatorLowPassReverbChorus(benchmark::State& state) {
    RunChain(state,
             "SynthLength 100\nSynthOscillator 0 8000 220 0\nLowPass 120 20\nReverb 4 128 128 128\nChorus 3 5 100 0 128\n");
}
void BM_OscillatorHighPassReverbChorus(benchmark::State& state) {
    RunChain(state,
             "SynthLength 100\nSynthOscillator 2 8000 220 0\nHighPass 2000\nReverb 4 128 128 128\nChorus 3 5 100 0 128\n");
}
void BM_Harmonics(benchmark::State& state) { RunChain(state, "SynthLength 100\nSynthHarmonics 0 8000 220 128 0\n"); }
void BM_GraphicEq(benchmark::State& state) { RunChain(state, "SynthLength 100\nGraphicEq 200 210 190 200 220 180\n"); }
void BM_String(benchmark::State& state) { RunChain(state, "SynthLength 100\nStringSynth 100 50 10 0 128 20000\n"); }

BENCHMARK(BM_OscillatorLowPassReverbChorus);
BENCHMARK(BM_OscillatorHighPassReverbChorus);
BENCHMARK(BM_Harmonics);
BENCHMARK(BM_GraphicEq);
BENCHMARK(BM_String);

}  // namespace

BENCHMARK_MAIN();
