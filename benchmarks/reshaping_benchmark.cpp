// The per-frame cost of the re-shaping modifiers and the special generators on the state-only device:
// a 128 x 128 plane displaced by fractal noise, a 64 x 64 plane subdivided once (cubic) and smoothed
// four times, a six-level tree, and the world-map mosaic. Each run is one generator command with its
// chain, its frames, the upload into mesh slot 0 (a host copy) and the recorded draw.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "render/mesh_slots.h"
#include "render/presets.h"
#include "render/scratch_mesh.h"
#include "render/texture_slots.h"
#include "runtime/command.h"
#include "runtime/display.h"
#include "runtime/interpreter.h"
#include "runtime/opcodes.h"
#include "support/program.h"

namespace {

std::vector<std::uint8_t> s_program;
std::unique_ptr<gpu::Device> s_device;

void SetUpEngine(const std::string& text) {
    platform::RecordMessageBoxes();
    if (!s_device) s_device = gpu::Device::CreateNull();
    g_device = s_device.get();
    g_aspectFactorX = g_aspectFactorY = 1.f;
    g_bindLock = -1;
    InitOpcodeTable();
    s_program = AssembleOrDie(text + "\nEnd\n");
    g_project = s_program.data();
    g_projectBase = s_program.data();
    g_meshSlotVB[0] = g_device->CreateBuffer(70000 * sizeof(EngineVertex));
    g_meshSlotIB[0] = g_device->CreateBuffer(6 * 70000 * sizeof(std::uint32_t));
    g_lastMeshSlot = 63;
}

void RunCommand(benchmark::State& state, const std::string& text, void (*op)()) {
    SetUpEngine(text);
    g_currentProcedure = op;
    for (auto _ : state) {
        g_pc = 0;
        op();
    }
    state.SetItemsProcessed(state.iterations() * g_scratchVertexCount);
    g_device = nullptr;
}

void BM_NoiseDisplacedPlane128(benchmark::State& state) {
    RunCommand(state,
               "Plane 0 0 0 2000 2000 0 -4 0 128 128 0\n"
               "NoiseDisplace 0 0 400 30 0 150 300 450 600 750 900 1050",
               OpPlane);
}

void BM_SubdividedSmoothedPlane64(benchmark::State& state) {
    RunCommand(state, "Plane 0 0 0 2000 2000 0 -4 0 64 64 0\nSubdivide 1 1\nSmooth 4", OpPlane);
}

void BM_TreeSixLevels(benchmark::State& state) {
    RunCommand(state, "Tree 0 -1000 0 90 130 90 -4 0 5 3 0 6 1 30 300 250 3000 4 300 0", OpTree);
}

void BM_WorldMapMosaic(benchmark::State& state) {
    RunCommand(state, "TriangleMosaic 0 0 0 0 0 -4 0 0 -200", OpTriangleMosaic);
}

BENCHMARK(BM_NoiseDisplacedPlane128)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SubdividedSmoothedPlane64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TreeSixLevels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldMapMosaic)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
