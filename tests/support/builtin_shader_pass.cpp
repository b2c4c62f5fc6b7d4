/*
 * Implements the pass-test fixture. MakeEngine brings up a headless device, resets the engine's
 * texture and target globals, then builds the stock textures, the built-in shaders, mesh slot 0
 * and the opcode table, in that order. Put and Get move pictures between 0xAARRGGBB words and
 * device textures. Run and RunProgram assemble project text, point g_project at it and call opcode
 * procedures with g_pc set to each command's offset. TearDown clears g_device before it drops the
 * device it points at.
 */
#include "support/builtin_shader_pass.h"

#include <string>

#include "image/screen_pass.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "render/builtin_shaders.h"
#include "render/mesh_slots.h"
#include "render/presets.h"
#include "render/scratch_mesh.h"
#include "render/stock_textures.h"
#include "render/texture_slots.h"
#include "runtime/command.h"
#include "runtime/display.h"
#include "runtime/opcodes.h"
#include "support/engine_fixture.h"
#include "support/headless_device.h"
#include "support/program.h"

namespace passtest {

// The word is split lowest byte first. For example, 0x80102030 yields 0x30, 0x20, 0x10, 0x80,
// which are blue, green, red and alpha, in that order.
Bgra Picture::Channels(int x, int y) const {
    const std::uint32_t v = At(x, y);
    return {static_cast<int>(v & 0xFFu), static_cast<int>((v >> 8) & 0xFFu),
            static_cast<int>((v >> 16) & 0xFFu), static_cast<int>(v >> 24)};
}

Picture Pattern(int width, int height) { return {width, height, PatternArgb(width, height)}; }

Picture Solid(int width, int height, std::uint32_t argb) {
    // The size is widened to size_t before the multiply, so width * height is not computed in int.
    return {width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, argb)};
}

namespace {

// This is the vertex capacity of mesh slot 0. The index buffer is sized at six indices per vertex.
constexpr std::size_t kTestSlot0Vertices = 65536;

// The committed font resource, registered as the build embeds it in the player.
void RegisterCommittedFont() {
    // The font is a static, so its bytes are built once per process and kept for the process's
    // lifetime.
    static const std::vector<std::uint8_t> font = CommittedFont();
    platform::RegisterResource(platform::kFontResource, font);
}

}  // namespace

void PassTest::MakeEngine(int width, int height) {
    RegisterCommittedFont();
    platform::RecordMessageBoxes();
    // This drops message boxes recorded by earlier tests, so only boxes raised in this test are
    // seen.
    platform::ClearRecordedMessageBoxes();
    ASSERT_NO_FATAL_FAILURE(OpenDevice(width, height));
    DrawEngineOn(*device_);
    FitScreenToBackBuffer();
    // These globals are reset on every make, so an earlier test's target, bind lock or grab
    // settings do not carry over.
    g_renderTargetSlot = -1;
    g_bindLock = -1;
    g_grabFilter = 0;
    g_grabBuildsMips = 0;
    CreateStockTextures();
    CompileBuiltinShaders();
    // Mesh slot 0 with room for the pass quad and a few thousand points.
    g_meshSlotVB[0] = device_->CreateBuffer(kTestSlot0Vertices * sizeof(EngineVertex));
    g_meshSlotIB[0] = device_->CreateBuffer(6 * kTestSlot0Vertices * sizeof(std::uint32_t));
    g_lastMeshSlot = 0;
    g_meshBuildSlot = -1;
    // The opcode table is filled last. Run and RunProgram look procedures up in it.
    InitOpcodeTable();
}

void PassTest::TearDown() {
    // The base teardown runs while the device still exists. Only then is the global cleared and
    // the device destroyed.
    HeadlessDeviceTest::TearDown();
    g_device = nullptr;
    device_.reset();
}

void PassTest::Put(const Picture& picture, gpu::TextureId target) {
    if (target == gpu::kNoTexture) {
        target = device_->BackBuffer();
    }
    const gpu::TextureId plain =
        device_->CreateTexture(picture.width, picture.height, 1, gpu::Format::BGRA8, false);
    // The row pitch is width * 4 bytes, one 32-bit word per pixel.
    ASSERT_TRUE(device_->WriteTexture(plain, 0, picture.argb.data(), picture.width * 4u));
    // Level 0 of the target gets the picture without filtering, and the temporary texture is then
    // released.
    ASSERT_TRUE(device_->StretchRect(plain, 0, nullptr, target, 0, nullptr, gpu::Filter::None));
    device_->ReleaseTexture(plain);
}

Picture PassTest::Get(gpu::TextureId texture, int level) {
    Picture p{device_->LevelWidth(texture, level), device_->LevelHeight(texture, level), {}};
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(device_->ReadTexture(texture, level, &bytes));
    p.argb.resize(bytes.size() / 4);
    for (std::size_t i = 0; i < p.argb.size(); ++i) {
        // Bytes are rebuilt little-endian. The top byte is widened to uint32 before the shift by
        // 24, because an int shift of a byte above 127 into bit 31 would overflow.
        p.argb[i] = bytes[4 * i] | (bytes[4 * i + 1] << 8) | (bytes[4 * i + 2] << 16) |
                    (static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24);
    }
    return p;
}

void PassTest::DrawPass(gpu::ShaderId pixelShader) { RunPass(pixelShader); }

void PassTest::Run(const std::string& command, void (*op)()) {
    // "End" is appended so the assembled program terminates. The operator then reads its command
    // at offset 0.
    program_ = AssembleOrDie(command + "\nEnd");
    g_project = program_.data();
    g_pc = 0;
    op();
}

void PassTest::RunProgram(const std::string& text) {
    program_ = AssembleOrDie(text + "\nEnd");
    // One zeroed record is padded after End, so a command that reads past the program reads zeros.
    program_.resize(program_.size() + kRecordSize, 0);
    g_project = program_.data();
    // The walk advances by each entry's stride until it reaches the End opcode. Entries without a
    // procedure are skipped but still advance.
    for (std::int32_t offset = 0; ReadWordAt(offset) != kOpEnd;) {
        const OpcodeEntry& entry = LookupOpcode(ReadWordAt(offset));
        g_pc = offset;
        if (entry.procedure != nullptr) entry.procedure();
        offset += entry.stride;
    }
}

void PassTest::SetRegister(int reg, float value) {
    const gpu::Vec4 v = {value, 0.f, 0.f, 0.f};
    device_->SetPixelConstantF(reg, &v);
}

void PassTest::SetFilter(int sampler, gpu::Filter filter) {
    gpu::SamplerState& s = device_->Sampler(sampler);
    // Magnification and minification are both set, so reads are filtered alike whether the texture
    // is scaled up or down.
    s.mag = filter;
    s.min = filter;
}

}  // namespace passtest
