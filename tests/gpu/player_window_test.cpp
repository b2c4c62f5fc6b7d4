// The player's windowed start-up under X: the work it does before the first shown frame (the shader
// warm-up and the scenes' first frames) leaves the device as the program's precalculation frame set it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/message_box.h"
#include "platform/resources.h"
#include "player/player.h"
#include "render/texture_slots.h"
#include "runtime/display.h"
#include "runtime/engine_buffers.h"
#include "support/device_screen_grab.h"
#include "support/pixels.h"
#include "support/program.h"

namespace {

class PlayerWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
        turn_.emplace();  // the start-up shows the window
    }
    void TearDown() override {
        ShutdownAudioAndDevice();
        turn_.reset();
    }

    // Starts the player as the windowed choice of the dialog does, without the dialog and the audio.
    void Start(std::string_view projectText) {
        program_ = AssembleOrDie(projectText);
        platform::RegisterResource(platform::kProjectResource, program_);
        platform::RecordMessageBoxes();
        StartupOptions options;
        options.showDialog = false;
        options.audio = false;
        ASSERT_EQ(InitDemo(options), 1);
        ASSERT_NE(g_hwnd, nullptr);
    }

    std::vector<std::uint8_t> program_;
    std::optional<DisplayTurn> turn_;
};

// A slot resized while the material-binding command's texture is on stage 0 leaves the stage holding
// the old texture; the frames carry it over, and the start-up keeps it too.
TEST_F(PlayerWindowTest, StartUpKeepsTheReleasedTextureStageZeroHolds) {
    Start(R"(Header "held texture"
MainStart
RenderTarget 5
ClearColor 0 255 0 255
RenderTarget -1
BindTextureMaterial 0 0 5 255
TextureResize 5 3 0
FrameLoopStart
ClearColor 0 0 0 255
LitQuad 0 0 0 8000 8000 -4 256 0 0
ProgramEnd
End
)");
    const gpu::TextureId held = g_device->Texture(0);
    ASSERT_NE(held, gpu::kNoTexture) << "the start-up emptied stage 0";
    EXPECT_NE(held, g_textureSlots[5]);
    EXPECT_EQ(g_device->TextureWidth(g_textureSlots[5]), 256);
    EXPECT_GT(g_device->TextureWidth(held), 0);

    RenderFrame();
    std::vector<std::uint8_t> bgra;
    ASSERT_TRUE(g_device->ReadRenderTarget(g_backBuffer, &bgra));
    EXPECT_EQ(PixelAt(bgra, 1280, 640, 384), (Bgra{0, 255, 0, 255}))
        << "the quad samples the old texture's green (an empty stage draws it white)";
    EXPECT_EQ(g_device->Counters().refusedCalls, 0u);
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

}  // namespace
