/*
 * Sets up EngineTest. SetUp puts the engine's globals into a fixed state on a null device and
 * installs a fake clock that tests move with SetClockMs. Record swaps an opcode's procedure for a
 * recorder, so tests can read from Calls which commands ran and in what order. Load assembles
 * program text into g_project and notes each command's offset. Run does the same, also copies the
 * program into g_projectBase, and calls one procedure. UseHeadlessDevice switches to a real
 * headless device, and TearDown then checks that device and empties the shader and texture slots.
 */
#include "support/engine_fixture.h"

#include <cmath>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/message_box.h"
#include "render/mesh_slots.h"
#include "render/presets.h"
#include "render/project_shaders.h"
#include "render/scratch_mesh.h"
#include "render/texture_slots.h"
#include "render/transforms.h"
#include "runtime/animation.h"
#include "runtime/command.h"
#include "runtime/demo_clock.h"
#include "runtime/display.h"
#include "runtime/engine_buffers.h"
#include "runtime/interpreter.h"
#include "runtime/opcodes.h"
#include "runtime/screen.h"
#include "support/headless_device.h"
#include "support/program.h"

namespace {

std::int64_t s_nowNs = 0;
// s_nowNs counts nanoseconds, matching the rate of 1,000,000,000 that SetUp gives
// SetCounterSource.
std::int64_t FakeNow() { return s_nowNs; }

// s_calls holds the opcodes of every recorded call, in call order, shared by all recorders. It is
// cleared in SetUp.
std::vector<std::int32_t> s_calls;
OperatorProc s_recorders[kOpcodeCount];
bool s_recordChain[kOpcodeCount];

// There is one instantiation per opcode, because a plain function pointer cannot carry the opcode
// it stands for. The chain runs only if Record asked for it.
template <int Op>
void RecordCall() {
    s_calls.push_back(Op);
    if (s_recordChain[Op]) RunModifierChain();
}

// This fold expression fills s_recorders[i] with &RecordCall<i> for every i from 0 to kOpcodeCount
// - 1.
template <int... Ops>
void FillRecorders(std::integer_sequence<int, Ops...>) {
    ((s_recorders[Ops] = &RecordCall<Ops>), ...);
}

}  // namespace

void EngineTest::SetUp() {
    platform::RecordMessageBoxes();
    platform::ClearRecordedMessageBoxes();
    platform::SetCounterSource(&FakeNow, 1000000000);
    s_nowNs = 0;
    s_calls.clear();
    FillRecorders(std::make_integer_sequence<int, kOpcodeCount>{});

    g_screenWidth = 1280.0;
    g_screenHeight = 768;
    // The aspect is 1280 / 768, which is about 1.6667, to match the screen size above.
    g_aspect = 1.6666666f;
    device_ = gpu::Device::CreateNull();
    DrawEngineOn(*device_);
    // The project buffers are allocated only on the first SetUp, then reused and zeroed in every
    // test.
    if (g_project == nullptr) g_project = static_cast<std::uint8_t*>(AllocateEngineBuffer(kProjectBytes, "test"));
    if (g_projectBase == nullptr)
        g_projectBase = static_cast<std::uint8_t*>(AllocateEngineBuffer(kProjectBytes, "test"));
    std::memset(g_project, 0, kProjectBytes);
    std::memset(g_projectBase, 0, kProjectBytes);
    InitOpcodeTable();
    g_view = IdentityMatrix;
    g_world = UnitViewMatrix;
    g_meshBuildSlot = -1;
    g_lastMeshSlot = 63;
    // The build buffers are also allocated only once and kept for later tests. They are not
    // zeroed.
    if (g_buildVertices == nullptr)
        g_buildVertices = static_cast<EngineVertex*>(AllocateEngineBuffer(sizeof(EngineVertex) * kSlot0Vertices, "test"));
    if (g_buildIndices == nullptr)
        g_buildIndices = static_cast<std::uint32_t*>(AllocateEngineBuffer(sizeof(std::uint32_t) * kSlot0Indices, "test"));
    g_startMarkerSet = 0;
    g_startPc = 0;
    g_frameTime = 0.0;
    ResetAnimationTables();
    g_animMode = 0;
}

void EngineTest::TearDown() {
    if (headless_) {
        // Only the headless device is checked. The slots are emptied because they hold ids from
        // that device.
        if (device_ && device_->HasContext()) ExpectCleanDevice(*device_);
        for (ShaderSlot& s : g_shaderSlots) s = ShaderSlot{};
        for (gpu::TextureId& t : g_textureSlots) t = gpu::kNoTexture;
    }
    // The global is cleared before the device is destroyed.
    g_device = nullptr;
    device_.reset();
}

void EngineTest::Load(std::string_view programText) {
    program_ = AssembleOrDie(programText);
    // ASSERT returns from Load on failure, so a program larger than kProjectBytes is never copied.
    ASSERT_LE(program_.size(), static_cast<std::size_t>(kProjectBytes));
    std::memcpy(g_project, program_.data(), program_.size());
    offsets_.clear();
    // Each command's start is recorded, and the scan steps by the stride of the opcode found
    // there.
    for (std::int32_t offset = 0; offset < static_cast<std::int32_t>(program_.size());) {
        offsets_.push_back(offset);
        offset += LookupOpcode(ReadWordAt(offset)).stride;
    }
}

void EngineTest::Run(std::string_view text, void (*op)()) {
    Load(std::string(text) + "\nEnd\n");
    // The base copy matches g_project. When op is null, the procedure of the first command runs.
    std::memcpy(g_projectBase, program_.data(), program_.size());
    g_pc = 0;
    (op != nullptr ? op : LookupOpcode(ReadWordAt(0)).procedure)();
}

void EngineTest::SetClockMs(double ms) {
    // The demo start is the clock's zero: restart the clock at 0, then move the counter.
    s_nowNs = 0;
    InitTimer();
    g_demoStartMs = 0.0;
    // For example, SetClockMs(250) leaves the counter at 250,000,000 ns, which is 250 ms after the
    // demo start.
    s_nowNs = static_cast<std::int64_t>(std::llround(ms * 1e6));
}

void EngineTest::Record(std::int32_t opcode, bool chain) {
    // The chain flag is stored per opcode, so RecordCall<opcode> can read it when called.
    s_recordChain[opcode] = chain;
    g_opcodeTable[opcode].procedure = s_recorders[opcode];
}

std::vector<std::int32_t>& EngineTest::Calls() { return s_calls; }

void EngineTest::PrepareScreenState(int slotVertices) {
    g_viewport = gpu::Viewport{};
    g_viewport.width = 1280;
    g_viewport.height = 768;
    g_aspectFactorX = g_aspectFactorY = 1.f;
    g_bindLock = -1;
    g_blendMode = 0;
    g_grabFilter = 0;
    g_grabBuildsMips = 0;
    g_renderTargetSlot = -1;
    const std::size_t vertices = static_cast<std::size_t>(slotVertices);
    g_meshSlotVB[0] = g_device->CreateBuffer(vertices * sizeof(EngineVertex));
    // The index buffer holds six indices per vertex of the slot.
    g_meshSlotIB[0] = g_device->CreateBuffer(6 * vertices * sizeof(std::uint32_t));
    for (int copy = 0; copy < 3; ++copy) {
        // Three 512 x 512 BGRA8 screen copies are created on the current device.
        g_screenCopy[copy] = g_device->CreateTexture(512, 512, 0, gpu::Format::BGRA8, true);
    }
    SetColorWriteMode(0);
}

void EngineTest::UseHeadlessDevice(int width, int height) {
    std::string error;
    // On failure, the ASSERT returns with error as the message and headless_ left unset.
    device_ = CreateHeadlessDevice(width, height, &error);
    ASSERT_NE(device_, nullptr) << error;
    headless_ = true;
    DrawEngineOn(*device_);
    g_renderTargetSlot = -1;
    g_bindLock = -1;
    g_world = IdentityMatrix;
    g_view = IdentityMatrix;
    g_projection = IdentityMatrix;
    for (ShaderSlot& s : g_shaderSlots) s = ShaderSlot{};
}

std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& box : platform::RecordedMessageBoxes()) texts.push_back(box.text);
    return texts;
}

void DrawEngineOn(gpu::Device& device) {
    // The back buffer and depth texture are cached from the device that g_device now points at.
    g_device = &device;
    g_backBuffer = device.BackBuffer();
    g_depthTexture = device.DepthTexture();
}

void FitScreenToBackBuffer() {
    // The screen size and viewport are taken from the back buffer, so drawing covers all of it.
    g_screenWidth = g_device->TextureWidth(g_backBuffer);
    g_screenHeight = g_device->TextureHeight(g_backBuffer);
    g_viewport = g_device->GetViewport();
}
