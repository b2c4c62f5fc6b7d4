// The scatter drawer's cost per frame: 1,000 instances of a 12-triangle box at random places in a
// drifting box, seen by a static camera. On the state-only device the figure is the operator's own
// work (placement, matrices, draw calls); on the headless device it includes OpenGL drawing, with one
// one-pixel depth read per frame to wait for the GPU.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/message_box.h"
#include "render/mesh_slots.h"
#include "render/presets.h"
#include "render/scratch_mesh.h"
#include "render/texture_slots.h"
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/demo_clock.h"
#include "runtime/display.h"
#include "runtime/engine_buffers.h"
#include "runtime/opcodes.h"
#include "runtime/screen.h"
#include "support/headless_device.h"
#include "support/program.h"

namespace {

std::vector<std::uint8_t> s_program;

void StoreBox() {
    for (int i = 0; i < 8; ++i) {
        EngineVertex& v = g_scratchVertices[i];
        v = EngineVertex{};
        v.x = (i & 1) ? 0.05f : -0.05f;
        v.y = (i & 2) ? 0.05f : -0.05f;
        v.z = (i & 4) ? 0.05f : -0.05f;
        v.diffuse = 0xFFFFFFFF;
    }
    const std::uint32_t faces[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                     2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    std::memcpy(g_scratchIndices, faces, sizeof faces);
    g_meshSlotVB[1] = g_device->CreateBuffer(8 * sizeof(EngineVertex));
    g_meshSlotIB[1] = g_device->CreateBuffer(sizeof faces);
    g_scratchVertexCount = g_meshSlotVertexCount[1] = 8;
    g_scratchIndexCount = g_meshSlotIndexCount[1] = 36;
    g_scratchTriangleCount = g_meshSlotTriangleCount[1] = 12;
    FillMeshSlot(1);
    g_slotBounds[1] = {0.f, 0.f, 0.f, 0.14f};
}

void SetUpScatter(gpu::Device* device) {
    platform::RecordMessageBoxes();
    g_device = device;
    g_backBuffer = device->BackBuffer();
    g_screenWidth = 1280.0;
    g_screenHeight = 768;
    g_lastMeshSlot = 63;
    g_aspectFactorX = g_aspectFactorY = 1.f;
    g_bindLock = -1;
    g_world = IdentityMatrix;
    InitOpcodeTable();
    StoreBox();
    // A 4 x 3 x 4 field drifting in x, seen from 3 units away, with a rotate in the chain.
    s_program = AssembleOrDie(
        "CameraKey 0 500 -3000 0 0 0 0\n"
        "ScatterMesh 1 -4 0 0 1000 4000 3000 4000 100 0 0 p15=1 p16=2\n"
        "Rotate 7 3 0 0\n"
        "End\n");
    g_project = s_program.data();
    g_projectBase = s_program.data();
    g_pc = 0;
    OpCameraKey();
    SetProjectionMode(kProjectionScreen);
    device->Rs().lighting = false;
}

void ScatterFrame() {
    g_pc = 256;
    OpScatterMesh();
}

void BM_Scatter1000StateOnly(benchmark::State& state) {
    static std::unique_ptr<gpu::Device> device = gpu::Device::CreateNull();
    SetUpScatter(device.get());
    for (auto _ : state) {
        g_frameTime += 1.0;
        ScatterFrame();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_Scatter1000Headless(benchmark::State& state) {
    std::string error;
    static std::unique_ptr<gpu::Device> device = CreateHeadlessDevice(1280, 768, &error);
    if (!device) {
        state.SkipWithError(("no headless device: " + error).c_str());
        return;
    }
    SetUpScatter(device.get());
    std::vector<float> depth;
    for (auto _ : state) {
        g_frameTime += 1.0;
        device->Clear(true, true, 0xFF000000, 1.f);
        ScatterFrame();
        device->ReadDepth(1, 1, &depth);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

BENCHMARK(BM_Scatter1000StateOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scatter1000Headless)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
