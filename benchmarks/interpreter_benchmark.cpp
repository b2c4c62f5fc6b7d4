// The interpreter's cost per command: frames of a program of plain commands and of animated commands,
// walked on the device that keeps state only, so the figure is the interpreter's own work.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "platform/message_box.h"
#include "player/player.h"
#include "runtime/command.h"
#include "runtime/demo_clock.h"
#include "runtime/display.h"
#include "runtime/engine_buffers.h"
#include "runtime/opcodes.h"
#include "support/program.h"

namespace {

// Shared by every benchmark here: the state-only device is made once and kept across calls, while
// the program is assembled again for each run.
void SetUpEngine(const std::string& text) {
    static std::unique_ptr<gpu::Device> device = gpu::Device::CreateNull();
    platform::RecordMessageBoxes();
    g_device = device.get();
    g_backBuffer = g_device->BackBuffer();
    // The project buffers are allocated only on the first call; later calls reuse them.
    if (g_project == nullptr) g_project = static_cast<std::uint8_t*>(AllocateEngineBuffer(kProjectBytes, "p"));
    if (g_projectBase == nullptr) g_projectBase = static_cast<std::uint8_t*>(AllocateEngineBuffer(kProjectBytes, "p"));
    InitOpcodeTable();
    const auto program = AssembleOrDie(text);
    // Zeroing the whole buffer first leaves no bytes of a longer program from an earlier run after
    // the new program's End.
    std::memset(g_project, 0, kProjectBytes);
    std::memcpy(g_project, program.data(), program.size());
    g_frameTime = 100.0;
}

// Repeats body `commands` times, so Arg(1000) of the animated body gives 3000 lines but counts
// 1000 items, one for each group.
void RunFrames(benchmark::State& state, const std::string& body, int commands) {
    std::string text;
    for (int i = 0; i < commands; ++i) text += body;
    SetUpEngine(text + "End\n");
    // Each iteration renders one whole frame of the program.
    for (auto _ : state) RenderFrame();
    state.SetItemsProcessed(state.iterations() * commands);
}

void BM_PlainCommands(benchmark::State& state) { RunFrames(state, "Nop 1 2 3\n", static_cast<int>(state.range(0))); }
void BM_AnimatedCommands(benchmark::State& state) {
    RunFrames(state, "AnimSpeed 10 20 30\nAnimAmplitude 100 100 100\nNop 1 2 3\n",
              static_cast<int>(state.range(0)));
}

BENCHMARK(BM_PlainCommands)->Arg(100)->Arg(1000);
BENCHMARK(BM_AnimatedCommands)->Arg(100)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
