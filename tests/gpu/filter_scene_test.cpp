// The demo's filter scene run by the player on the headless device: it draws inside its window and its
// picture pulses with the music's beat (120 beats per minute: a beat every 30 frames from frame 1200).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/resources.h"
#include "player/player.h"
#include "runtime/demo_clock.h"
#include "runtime/display.h"
#include "runtime/engine_buffers.h"
#include "support/headless_player.h"
#include "support/program.h"

namespace {

const std::filesystem::path kScenes = std::filesystem::path(__FILE__).parent_path() / "../../resources/demo/scenes";

class FilterScene : public ::testing::Test {
protected:
    void SetUp() override {
        std::ifstream in(kScenes / "filters.txt");
        const std::string scene{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_FALSE(scene.empty());
        program_ = AssembleOrDie("Header \"filters\"\nMainStart 0 0 0\nFrameLoopStart\nClearColor 0 0 0 255\n"
                                 "SceneCall 1 1 1200 p5=600\nProgramEnd\n" +
                                     scene + "End\n",
                                 kScenes);
        platform::RegisterResource(platform::kProjectResource, program_);
        ASSERT_EQ(InitHeadlessPlayer(), 1);
    }
    void TearDown() override { ShutdownAudioAndDevice(); }

    // The mean brightness (0..255) of the frame at demo time `frame`.
    double Brightness(double frame) {
        g_frameTime = frame;
        RenderFrame();
        std::vector<std::uint8_t> bgra;
        EXPECT_TRUE(g_device->ReadRenderTarget(g_backBuffer, &bgra));
        double sum = 0;
        for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) sum += (bgra[i] + bgra[i + 1] + bgra[i + 2]) / 3.0;
        return sum / static_cast<double>(bgra.size() / 4);
    }

    std::vector<std::uint8_t> program_;
};

TEST_F(FilterScene, DrawsInItsWindowAndFlashesOnEveryBeat) {
    EXPECT_EQ(Brightness(1199), 0.0) << "nothing before the window";
    EXPECT_EQ(Brightness(1801), 0.0) << "nothing after it";
    // Every beat's frame against a frame two thirds into the beat (the last beat: the one before it).
    for (int beat = 1200; beat <= 1800; beat += 30) {
        const int later = beat < 1800 ? beat + 20 : beat - 10;
        const double on = Brightness(beat), off = Brightness(later);
        EXPECT_GT(on, 20.0) << "frame " << beat;
        EXPECT_GT(on, off * 1.15) << "the beat at frame " << beat << " against frame " << later;
    }
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

}  // namespace
