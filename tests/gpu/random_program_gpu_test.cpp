// Programs of random commands on the real headless device: every operator and the device under it,
// fed garbage, must neither crash nor leave OpenGL in error.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/message_box.h"
#include "platform/resources.h"
#include "runtime/engine_state.h"
#include "support/program.h"

namespace {

TEST(RandomProgramGpuTest, GarbageProgramsRunWithoutFault) {
    const std::vector<std::uint8_t> empty = AssembleOrDie("Header \"random\"\nEnd\n");
    platform::RegisterResource(platform::kProjectResource, empty);
    platform::RecordMessageBoxes();
    StartupOptions options;
    options.headless = true;
    options.showDialog = false;
    options.audio = false;
    ASSERT_EQ(InitDemo(options), 1);

    std::uint32_t state = 777;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int program = 0; program < 40; ++program) {
        std::memset(g_project, 0, kProjectBytes);
        for (int r = 0; r < 40; ++r) {
            std::int32_t opcode;
            do opcode = static_cast<std::int32_t>(next() % 257);
            while (opcode == kOpShaderText);
            WriteParam(r * kRecordSize, 0, opcode);
            for (int w = 1; w < 128; ++w) {
                const std::uint32_t pick = next();
                WriteParam(r * kRecordSize, w, pick % 4 == 0 ? static_cast<std::int32_t>(next() & 0xFFFF)
                                                            : static_cast<std::int32_t>(pick % 600) - 100);
            }
        }
        for (int frame = 0; frame < 2; ++frame) {
            g_frameTime = frame * 61.0;
            RenderFrame();
        }
    }
    std::vector<std::uint8_t> picture;
    EXPECT_TRUE(g_device->ReadRenderTarget(g_backBuffer, &picture));
    ShutdownAudioAndDevice();
}

}  // namespace
