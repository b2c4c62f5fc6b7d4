// The frame: one walk of the command program, with parameter animation before every command and
// mesh-build appends after it, then the end of the scene, the present and the reset of the device state.
#include <algorithm>

#include "platform/quit.h"
#include "player/player.h"
#include "render/mesh_slots.h"
#include "render/presets.h"
#include "render/texture_slots.h"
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

void ResetDeviceAfterFrame() {
    gpu::Device& device = *g_device;
    for (int s = 0; s < gpu::kPixelSamplers; ++s) device.Sampler(s).mip = gpu::Filter::None;
    device.SetRenderTarget(g_backBuffer);
    ApplyViewTransform(kCurrentMatrix);
    SetViewportMode(kViewportScreen);
    device.EndScene();
    device.Present();

    device.Rs().fill = gpu::FillMode::Solid;
    device.SetPixelShader(gpu::kNoShader);
    device.SetVertexShader(gpu::kNoShader);
    for (int s = 1; s < gpu::kStages; ++s) {
        device.Stage(s).colorOp = gpu::TexOp::Disable;
        device.Stage(s).alphaOp = gpu::TexOp::Disable;
    }
    device.Stage(0).colorOp = gpu::TexOp::Modulate;
    g_bindLock = -1;
    SetColorWriteMode(kWriteRgb);
    g_projectionZoom = 0.f;
    ApplyViewTransform(kUnitViewMatrix);
    ApplyWorldTransform(kUnitViewMatrix);
    SetProjectionMode(kProjectionSquare);
    OpClearDepth();
    OpFogOff();
    device.SetTransform(gpu::Transform::View, IdentityMatrix);
    OpLightingOn();
    for (int i = 0; i < 8; ++i) device.EnableLight(i, false);
    device.Rs().cull = gpu::Cull::None;
    OpLightingOff();
    OpRestoreView();
    ApplyViewTransform(kCurrentMatrix);
    ApplyWorldTransform(kCurrentMatrix);
    SetProjectionMode(kProjectionScreen);
    OpClearDepth();
    device.SetTransform(gpu::Transform::View, IdentityMatrix);
}

}  // namespace

void RenderFrame() {
    g_viewScrollOn = 0;
    g_device->BeginScene();
    g_pc = 0;
    g_curOpcode = 0;
    g_callDepth = 0;

    // The start position is chosen on the stored project, before the copy.
    if (g_startMarkerSet == 1 && OpcodeAt(g_startPc) == kOpFrameLoopStart) g_pc = g_startPc;

    std::copy_n(g_project, kWorkingBytes, g_projectBase);
    SwapProjectBuffers();

    // Scenes that call themselves more than once would make the walk run for ever within the depth
    // limit; past the budget the frame ends as at the program's end. So does a quit request: the
    // player is ending, and the precalculation's frame alone would take a second.
    for (std::int32_t walked = 0; walked < kFrameCommandBudget && !platform::QuitRequested(); ++walked) {
        const std::int32_t before = g_pc;
        g_curOpcode = OpcodeAt(g_pc);
        const OpcodeEntry& entry = LookupOpcode(g_curOpcode);
        if (entry.procedure != nullptr) {
            AnimateParameters();
            g_device->Rs().fill = gpu::FillMode::Solid;
            g_currentProcedure = entry.procedure;
            entry.procedure();
            if (g_meshBuildSlot > 0 && entry.kind == OpcodeKind::Command && g_curOpcode != kOpMeshBegin &&
                g_curOpcode != kOpAppendMesh)
                AppendScratchToBuildSlot();
            for (int s = 1; s < gpu::kStages; ++s) g_device->Stage(s).colorOp = gpu::TexOp::Disable;
        }
        if (g_curOpcode == kOpEnd || g_curOpcode == kOpProgramEnd) break;
        if (g_pc == before) g_pc += LookupOpcode(OpcodeAt(g_pc)).stride;
        if (!CommandFits(g_pc)) break;
    }

    ResetDeviceAfterFrame();
    SwapProjectBuffers();
}
