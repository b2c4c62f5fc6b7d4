// The per-frame cost of the flat 2-D commands on the state-only device (geometry built in the scratch
// mesh, uploaded into mesh slot 0 as a host copy, the draw recorded): the lens of the titles scene (a
// 48 x 30 screen grid with a bulge), a full text block of 10,000 glyphs, and the largest checkerboard.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "render/mesh_slots.h"
#include "render/presets.h"
#include "render/scratch_mesh.h"
#include "render/texture_slots.h"
#include "runtime/animation.h"
#include "runtime/command.h"
#include "runtime/display.h"
#include "runtime/engine_buffers.h"
#include "runtime/opcodes.h"
#include "support/engine_fixture.h"
#include "support/program.h"

namespace {

std::vector<std::uint8_t> s_program;
std::vector<char> s_text(10000, 'A');

void Run(benchmark::State& state, const std::string& command) {
    static std::unique_ptr<gpu::Device> device = gpu::Device::CreateNull();
    platform::RecordMessageBoxes();
    DrawEngineOn(*device);
    FitScreenToBackBuffer();
    g_aspectFactorX = g_aspectFactorY = 1.f;
    g_bindLock = -1;
    g_animMode = 1;  // no speeds: the chain's commands run as written
    InitOpcodeTable();
    s_program = AssembleOrDie(command + "\nEnd\n");
    g_project = s_program.data();
    g_projectBase = s_program.data();
    g_textBuffer = s_text.data();
    g_meshSlotVB[0] = device->CreateBuffer(static_cast<std::size_t>(kScratchVertices) * sizeof(EngineVertex));
    g_meshSlotIB[0] = device->CreateBuffer(6u * kScratchVertices * sizeof(std::uint32_t));
    g_lastMeshSlot = 63;
    const OperatorProc op = LookupOpcode(ReadWordAt(0)).procedure;
    for (auto _ : state) {
        g_pc = 0;
        op();
    }
    state.SetItemsProcessed(state.iterations() * g_scratchVertexCount);
    g_textBuffer = nullptr;
    g_device = nullptr;
}

void BM_LensScreenGrid(benchmark::State& state) { Run(state, "ScreenGrid 48 30 0\nSelScale 0 -400 0\nUvBulge 0 0 8 -14 0"); }
void BM_TextBlock10000Glyphs(benchmark::State& state) {
    Run(state, "TextBlock 0 0 0 45 70 255 255 255 7 0 80 0 10000 0 -2 0");
}
void BM_Checker512x512(benchmark::State& state) { Run(state, "Checker 512 512 255 255 255 0 0 0 0"); }

BENCHMARK(BM_LensScreenGrid)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextBlock10000Glyphs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Checker512x512)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
