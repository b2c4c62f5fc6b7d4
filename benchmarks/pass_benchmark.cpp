// The cost of one full-screen pass on the headless device, beside the floor every pass pays: a plain
// full-screen copy (the grab of the target into screen copy #0 and one quad drawn with the copy shader
// straight through the device). Targets: the 1280 x 768 back buffer and a 512 x 512 texture slot. Every
// draw waits for the rasteriser to finish.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/screen_pass.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "player/player.h"
#include "render/builtin_shaders.h"
#include "render/presets.h"
#include "render/texture_slots.h"
#include "runtime/command.h"
#include "runtime/demo_clock.h"
#include "runtime/display.h"
#include "runtime/engine_buffers.h"
#include "runtime/opcodes.h"
#include "support/headless_player.h"
#include "support/program.h"

namespace {

// The player started headless on an empty project, once for all benchmarks.
void StartPlayer() {
    static bool started = false;
    if (started) return;
    started = true;
    static const std::vector<std::uint8_t> empty = AssembleOrDie("Header \"bench\"\nEnd\n");
    platform::RegisterResource(platform::kProjectResource, empty);
    std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "../resources/font.bin", std::ios::binary);
    static const std::vector<std::uint8_t> font{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    platform::RegisterResource(platform::kFontResource, font);
    if (InitHeadlessPlayer() != 1) std::abort();
    g_frameTime = 100.0;
}

// Makes the back buffer (slot -1) or a texture slot the render target with its whole viewport.
void SelectTarget(int slot) {
    if (slot < 0) {
        g_device->SetRenderTarget(g_backBuffer);
        SetViewportMode(kViewportScreen);
        g_renderTargetSlot = -1;
    } else {
        g_device->SetRenderTarget(g_textureSlots[slot]);
        g_renderTargetSlot = slot;
    }
    SetColorWriteMode(kWriteRgb);
}

using Clock = std::chrono::steady_clock;

// The floor: grab, then one quad with the copy shader drawn straight through the device (mesh slot 0
// holds the pass quad from the pass before). Waits for the rasteriser; returns the seconds it took.
double PlainCopy() {
    const Clock::time_point start = Clock::now();
    g_device->SetTexture(0, g_screenCopy[0]);
    g_device->SetVertexShader(PassThroughVS);
    g_device->SetPixelShader(CopyPS);
    GrabScreen(0);
    g_device->DrawIndexed(gpu::Prim::TriangleList, 0, 2);
    glFinish();
    g_device->SetPixelShader(gpu::kNoShader);
    g_device->SetVertexShader(gpu::kNoShader);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// One command of a pass operator, run through the opcode table as a frame runs it, timed alone (the
// figure reported), with a plain copy drawn and timed beside it in every iteration, so that both meet the
// same load: counters "copy_ms" (the copy's mean) and "x_copy" (the pass over the copy).
void RunBesideCopy(benchmark::State& state, const char* command) {
    StartPlayer();
    SelectTarget(static_cast<int>(state.range(0)));
    static std::vector<std::uint8_t> program;
    program = AssembleOrDie(std::string(command) + "\nEnd\n");
    std::memcpy(g_project, program.data(), program.size());
    const OperatorProc op = LookupOpcode(ReadWordAt(0)).procedure;
    g_pc = 0;
    op();  // first use: programs and textures made
    double copySeconds = 0.0, passSeconds = 0.0;
    for (auto _ : state) {
        copySeconds += PlainCopy();
        const Clock::time_point start = Clock::now();
        g_pc = 0;
        op();
        glFinish();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        passSeconds += seconds;
        state.SetIterationTime(seconds);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["copy_ms"] = copySeconds / n * 1000.0;
    state.counters["x_copy"] = passSeconds / copySeconds;
}

void BM_Invert(benchmark::State& state) { RunBesideCopy(state, "Invert"); }
void BM_DrawImage(benchmark::State& state) { RunBesideCopy(state, "DrawImage 3"); }
void BM_Desaturate(benchmark::State& state) { RunBesideCopy(state, "Desaturate 128"); }
void BM_AdjustHSL(benchmark::State& state) { RunBesideCopy(state, "AdjustHSL 90 64 32 16"); }
void BM_Halftone(benchmark::State& state) { RunBesideCopy(state, "Halftone 120 40 30 200"); }
void BM_Fractal(benchmark::State& state) { RunBesideCopy(state, "Fractal -205 40 48 800 0 96 12"); }
void BM_LodBlur(benchmark::State& state) { RunBesideCopy(state, "LodBlur 20 0 0 0 50"); }
void BM_DirectionalBlur8(benchmark::State& state) { RunBesideCopy(state, "DirectionalBlur 8 0"); }

double Fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// -1: the back buffer; 5: a 512 x 512 slot.
#define PASS_BENCHMARK(name)                                                                              \
    BENCHMARK(name)->Arg(-1)->Arg(5)->Unit(benchmark::kMillisecond)->UseManualTime()->Repetitions(3)-> \
        ComputeStatistics("min", Fastest)
PASS_BENCHMARK(BM_Invert);
PASS_BENCHMARK(BM_DrawImage);
PASS_BENCHMARK(BM_Desaturate);
PASS_BENCHMARK(BM_AdjustHSL);
PASS_BENCHMARK(BM_Halftone);
PASS_BENCHMARK(BM_Fractal);
PASS_BENCHMARK(BM_LodBlur);
PASS_BENCHMARK(BM_DirectionalBlur8);

}  // namespace

BENCHMARK_MAIN();
