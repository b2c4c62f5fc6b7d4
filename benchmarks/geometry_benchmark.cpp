// The per-frame cost of a generated surface: a 64 x 64 sphere built, deformed by a three-modifier chain
// (a sphere selection, a weighted move and a twist), given its frames, uploaded into mesh slot 0 and
// drawn. On the state-only device the upload is a copy into host memory and the draw is recorded; on
// the headless OpenGL device the upload goes to the driver and the draw is queued; llvmpipe rasterises
// it on its own threads, and a buffer still in use makes the next frame's upload wait for that draw.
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
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/display.h"
#include "runtime/opcodes.h"
#include "support/engine_fixture.h"
#include "support/headless_device.h"
#include "support/program.h"

namespace {

constexpr const char* kSphereChain =
    "Sphere 0 0 0 1000 1000 1000 -4 256 64 64 0\n"
    "SelSphere 0 0 500 0 800 0 1\n"
    "SelMove 0 200 0\n"
    "Twist 0 1 0 0 0 1500\n"
    "End\n";

std::vector<std::uint8_t> s_program;

void SetUpEngine(gpu::Device* device) {
    platform::RecordMessageBoxes();
    DrawEngineOn(*device);
    FitScreenToBackBuffer();
    g_aspectFactorX = g_aspectFactorY = 1.f;
    g_bindLock = -1;
    InitOpcodeTable();
    s_program = AssembleOrDie(kSphereChain);
    g_project = s_program.data();
    g_projectBase = s_program.data();
    g_meshSlotVB[0] = device->CreateBuffer(8192 * sizeof(EngineVertex));
    g_meshSlotIB[0] = device->CreateBuffer(6 * 8192 * sizeof(std::uint32_t));
    g_lastMeshSlot = 63;
    gpu::Mat4 view = IdentityMatrix;
    view.m[3][2] = 3.f;
    device->SetTransform(gpu::Transform::View, view);
    SetProjectionMode(kProjectionScreen);
}

void RunSphereFrames(benchmark::State& state, gpu::Device* device) {
    SetUpEngine(device);
    for (auto _ : state) {
        g_pc = 0;
        OpSphere();
    }
    state.SetItemsProcessed(state.iterations() * g_scratchVertexCount);
    g_device = nullptr;
}

void BM_SphereChainStateOnlyDevice(benchmark::State& state) {
    static std::unique_ptr<gpu::Device> device = gpu::Device::CreateNull();
    RunSphereFrames(state, device.get());
}

void BM_SphereChainHeadlessDevice(benchmark::State& state) {
    std::string error;
    static std::unique_ptr<gpu::Device> device = CreateHeadlessDevice(1280, 768, &error);
    if (!device) {
        state.SkipWithError(("no headless device: " + error).c_str());
        return;
    }
    RunSphereFrames(state, device.get());
}

BENCHMARK(BM_SphereChainStateOnlyDevice)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SphereChainHeadlessDevice)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
