// The embedded production runs a short synthesis block in its precalculation frame: the sound is made,
// filtered and stored into both banks, silently (nothing shows a message).
#include <cstring>
#include <filesystem>

#include "assembler/assembler.h"
#include "platform/message_box.h"
#include "player/player.h"
#include "runtime/command.h"
#include "runtime/interpreter.h"
#include "support/sound_fixture.h"

namespace {

TEST_F(SoundTest, DemoPrecalculationRunsItsSynthesisBlock) {
    const auto project = std::filesystem::path(__FILE__).parent_path() / "../../resources/demo/project.txt";
    const assembler::Result result = assembler::AssembleFile(project);
    ASSERT_TRUE(result.ok) << result.error;
    std::memcpy(g_project, result.bytes.data(), std::min<std::size_t>(result.bytes.size(), kProjectBytes));
    RenderFrame();
    EXPECT_EQ(g_startMarkerSet, 1);
    EXPECT_EQ(g_soundLength, 4410);
    const std::int16_t* s = WorkSamples();
    int loud = 0;
    for (std::int32_t i = 0; i < 4410; ++i) loud += std::abs(s[i]) > 1000;
    EXPECT_GT(loud, 1000);
    EXPECT_EQ(std::memcmp(SampleSlot(g_sampleBankA, 0), s, 2 * 4410), 0);
    EXPECT_EQ(std::memcmp(SampleSlot(g_sampleBankB, 0), s, 2 * 4410), 0);
    // The precalculation also builds meshes, which this fixture's device cannot upload ("vb lock error",
    // "ib lock error"); the production test runs it on the real device and sees no box at all.
    for (const auto& box : platform::RecordedMessageBoxes()) {
        if (box.caption != "vb lock error" && box.caption != "ib lock error") ADD_FAILURE() << box.caption << ": " << box.text;
    }
}

}  // namespace
