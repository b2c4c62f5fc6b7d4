// Scene flow: the main start and scene starts with their per-scene reset, numbered scene calls with
// time windows and a depth limit, returns, the start marker and the program end.
#include "render/mesh_slots.h"
#include "render/presets.h"
#include "render/transforms.h"
#include "runtime/animation.h"
#include "runtime/command.h"
#include "runtime/demo_clock.h"
#include "runtime/display.h"
#include "runtime/engine_buffers.h"
#include "runtime/interpreter.h"
#include "runtime/opcodes.h"
#include "runtime/scene_stack.h"

namespace {

void SceneReset() {
    gpu::Device& device = *g_device;
    const int viewMode = ReadParam(g_pc, 1);
    const int keepViewport = ReadParam(g_pc, 2);
    const int keepProjection = ReadParam(g_pc, 3);

    ResetAnimationTables();
    ApplyWorldTransform(viewMode);
    if (keepProjection == 0) {
        const bool square = device.RenderTarget() == g_backBuffer && viewMode == kUnitViewMatrix;
        SetProjectionMode(square ? kProjectionSquare : kProjectionScreen);
    }
    if (viewMode == kUnitViewMatrix) {
        g_world = UnitViewMatrix;
        device.SetTransform(gpu::Transform::View, UnitViewMatrix);
    }

    gpu::RenderState& rs = device.Rs();
    rs.cull = gpu::Cull::None;
    rs.zEnable = true;
    rs.zWrite = false;
    rs.fill = gpu::FillMode::Solid;
    device.Sampler(0).mag = gpu::Filter::Linear;
    device.Sampler(0).min = gpu::Filter::Linear;
    rs.alphaBlend = false;
    SetColorWriteMode(viewMode == kUnitViewMatrix ? kWriteRgb : kWriteRgba);

    rs.textureFactor = 0xFFFFFFFF;
    gpu::StageState& stage0 = device.Stage(0);
    stage0.alphaOp = gpu::TexOp::SelectArg1;
    stage0.colorOp = gpu::TexOp::Modulate;
    stage0.colorArg1 = gpu::TexArg::Texture;
    stage0.colorArg2 = gpu::TexArg::Diffuse;

    rs.ambient = 0x00FFFFFF;
    rs.lighting = true;
    rs.specularEnable = true;
    for (int i = 0; i < 8; ++i) device.EnableLight(i, false);
    rs.diffuseSource = gpu::MatSource::Material;
    rs.shade = gpu::ShadeMode::Gouraud;
    rs.normalizeNormals = true;
    device.SetLayout(gpu::VertexLayout::Engine());

    if (keepViewport == 0) SetViewportMode(viewMode);
    OpClearDepth();
}

}  // namespace

// p1 view mode (1 a flat scene, 0 a 3-D one), p2 keep the viewport (0 sets it), p3 keep the projection (0 sets it).
void OpSceneStart() { SceneReset(); }

// p1..p3 as OpSceneStart.
void OpMainStart() { SceneReset(); }

// No parameters.
void OpClearDepth() { g_device->Clear(false, true, 0, 8.0f); }

// p1 scene number (from 1), p2 1 for a time window, p3 its first frame, p5 its length in frames.
void OpSceneCall() {
    const std::int32_t scene = ReadParam(g_pc, 1);
    if (ReadParam(g_pc, 2) == 1) {
        const std::int32_t start = ReadParam(g_pc, 3);
        const std::int32_t end = start + ReadParam(g_pc, 5);
        if (g_frameTime < start || g_frameTime > end) return;
        g_sceneWindowStart = start;
        g_sceneWindowEnd = end;
    }
    if (scene < 1) return;
    if (g_callDepth >= g_callDepthLimit || g_callDepth >= kCallStackSize) return;

    std::int32_t count = 0;
    for (std::int32_t offset = 0; CommandFits(offset);) {
        const std::int32_t opcode = ReadWordAt(offset);
        if (opcode == kOpEnd) return;
        if (opcode == kOpSceneStart && ++count == scene) {
            g_callStack[g_callDepth++] = g_pc;
            g_pc = offset;
            return;
        }
        offset += LookupOpcode(opcode).stride;
    }
}

// No parameters.
void OpSceneReturn() {
    g_meshBuildSlot = -1;
    if (g_callDepth >= 1) {
        const std::int32_t caller = g_callStack[--g_callDepth];
        g_pc = caller + LookupOpcode(ReadWordAt(caller)).stride;
    }
}

// No parameters.
void OpProgramEnd() {}

// No parameters.
void OpFrameLoopStart() {
    g_startPc = g_pc;
    g_startMarkerSet = 1;
    g_callDepthLimit = kCallStackSize;
}

// p1 call-depth limit, 2..64 (other values leave it).
void OpSetCallDepth() {
    const std::int32_t limit = ReadParam(g_pc, 1);
    if (limit >= 2 && limit <= kCallStackSize) g_callDepthLimit = limit;
}
