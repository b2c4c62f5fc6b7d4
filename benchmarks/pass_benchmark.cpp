// The cost of one full-screen pass on the headless device, beside the floor every pass pays: a plain
// full-screen copy (the grab of the target into screen copy #0 and one quad drawn with the copy shader
// straight through the device). Targets: the 1280 x 768 back buffer and a 512 x 512 texture slot. Every
// iteration waits for the rasteriser to finish.
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/screen_pass.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "render/builtin_shaders.h"
#include "render/render_state.h"
#include "runtime/engine_state.h"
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
    platform::RecordMessageBoxes();
    StartupOptions options;
    options.headless = true;
    options.showDialog = false;
    options.audio = false;
    if (InitDemo(options) != 1) std::abort();
    g_frameTime = 100.0;
}

// Makes the back buffer (slot -1) or a texture slot the render target with its whole viewport.
void SelectTarget(int slot) {
    if (slot < 0) {
        g_device->SetRenderTarget(g_backBuffer);
        SetViewportMode(0);
        g_renderTargetSlot = -1;
    } else {
        g_device->SetRenderTarget(g_textureSlots[slot]);
        g_renderTargetSlot = slot;
    }
    SetColorWriteMode(0);
}

// The floor: grab, then one quad with the copy shader, set up once and drawn straight through the device.
void BM_PlainCopy(benchmark::State& state) {
    StartPlayer();
    SelectTarget(static_cast<int>(state.range(0)));
    DrawScreenQuad();  // leaves the quad in mesh slot 0 and the pass state
    g_device->SetTexture(0, g_screenCopy[0]);
    g_device->SetVertexShader(PassThroughVS);
    g_device->SetPixelShader(CopyPS);
    for (auto _ : state) {
        GrabScreen(0);
        g_device->DrawIndexed(gpu::Prim::TriangleList, 0, 2);
        glFinish();
    }
    g_device->SetPixelShader(gpu::kNoShader);
    g_device->SetVertexShader(gpu::kNoShader);
}

// One command of a pass operator, run through the opcode table as a frame runs it.
void RunPassCommand(benchmark::State& state, const char* command) {
    StartPlayer();
    SelectTarget(static_cast<int>(state.range(0)));
    static std::vector<std::uint8_t> program;
    program = AssembleOrDie(std::string(command) + "\nEnd\n");
    std::memcpy(g_project, program.data(), program.size());
    const OperatorProc op = LookupOpcode(ReadWordAt(0)).procedure;
    for (auto _ : state) {
        g_pc = 0;
        op();
        glFinish();
    }
}

void BM_Invert(benchmark::State& state) { RunPassCommand(state, "Invert"); }
void BM_DrawImage(benchmark::State& state) { RunPassCommand(state, "DrawImage 3"); }
void BM_AdjustHSL(benchmark::State& state) { RunPassCommand(state, "AdjustHSL 90 64 32 16"); }
void BM_Halftone(benchmark::State& state) { RunPassCommand(state, "Halftone 120 40 30 200"); }
void BM_LodBlur(benchmark::State& state) { RunPassCommand(state, "LodBlur 20 0 0 0 50"); }
void BM_DirectionalBlur8(benchmark::State& state) { RunPassCommand(state, "DirectionalBlur 8 0"); }

// -1: the back buffer; 5: a 512 x 512 slot. Wall time: the rasteriser's threads do the work.
#define PASS_BENCHMARK(name) \
    BENCHMARK(name)->Arg(-1)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)
PASS_BENCHMARK(BM_PlainCopy);
PASS_BENCHMARK(BM_Invert);
PASS_BENCHMARK(BM_DrawImage);
PASS_BENCHMARK(BM_AdjustHSL);
PASS_BENCHMARK(BM_Halftone);
PASS_BENCHMARK(BM_LodBlur);
PASS_BENCHMARK(BM_DirectionalBlur8);

}  // namespace

BENCHMARK_MAIN();
