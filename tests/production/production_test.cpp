// The embedded production on the headless device, run from the demo's asset folder as the player runs
// it: what the precalculation frame builds, frames as a pure function of demo time, and golden frames
// compared by tolerance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "geometry/model_files.h"
#include "geometry/point_sets.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "player/player.h"
#include "render/mesh_slots.h"
#include "render/texture_slots.h"
#include "runtime/curves.h"
#include "runtime/demo_clock.h"
#include "runtime/display.h"
#include "runtime/engine_buffers.h"
#include "sound/sound_state.h"
#include "support/headless_player.h"
#include "support/stb.h"

namespace {

std::int64_t s_nowNs = 1;
std::int64_t Now() { return s_nowNs; }

// A picture as shown: 8-bit RGB, top row first.
struct Rgb {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bytes;
};

class Production : public ::testing::Test {
protected:
    void SetUp() override {
        std::fill(g_curveLength, g_curveLength + kCurveCount, 0);
        ASSERT_EQ(StartHeadlessPlayer(&Now), 1);
    }
    void TearDown() override { ShutdownAudioAndDevice(); }

    // Runs the frame that sees `frame` frames of demo time and returns the back buffer.
    Rgb Frame(int frame) {
        const double ms = g_demoStartMs + frame * kFramePeriodMs + 1e-4;
        s_nowNs = g_timerBase + static_cast<std::int64_t>(std::llround(ms * 1e6));
        RenderFrame();
        std::vector<std::uint8_t> bgra;
        EXPECT_TRUE(g_device->ReadRenderTarget(g_backBuffer, &bgra));
        Rgb out{g_device->TextureWidth(g_backBuffer), g_device->TextureHeight(g_backBuffer), {}};
        out.bytes.reserve(bgra.size() / 4 * 3);
        for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) {
            out.bytes.push_back(bgra[i + 2]);
            out.bytes.push_back(bgra[i + 1]);
            out.bytes.push_back(bgra[i]);
        }
        return out;
    }
};

// Where failing tests leave their pictures: beside the player's files in the build.
std::filesystem::path FailureFolder() { return std::filesystem::current_path() / "golden-failures"; }

void WritePicture(const std::string& name, const Rgb& picture) {
    std::filesystem::create_directories(FailureFolder());
    stbi_write_png((FailureFolder() / name).c_str(), picture.width, picture.height, 3, picture.bytes.data(),
                   picture.width * 3);
}

bool NonUniformSlot(int slot) {
    std::vector<std::uint8_t> bgra;
    if (!g_device->ReadRenderTarget(g_textureSlots[slot], &bgra) || bgra.size() < 8) return false;
    return std::any_of(bgra.begin(), bgra.end(), [&](std::uint8_t b) { return b != bgra[0]; }) &&
           !std::equal(bgra.begin() + 4, bgra.end(), bgra.begin());
}

TEST_F(Production, PrecalculationBuildsEverythingWithoutAMessage) {
    for (const auto& box : platform::RecordedMessageBoxes()) ADD_FAILURE() << box.caption << ": " << box.text;

    // Models: the FBX tetrahedron has 4 triangles of 3 corners, the OBJ box 6 quads as 12 triangles;
    // the .x pyramid 6 triangles. The sphere of 12 x 8 cells has 13 x 9 vertices, every fourth one a
    // point: 30 points. The sphere lands twice in its build: the generator and the point command after it
    // each append the scratch mesh.
    struct MeshCount {
        int slot, vertices;
    };
    for (const MeshCount c : {MeshCount{30, 12}, MeshCount{31, 36}, MeshCount{33, 234}})
        EXPECT_EQ(g_meshSlotVertexCount[c.slot], c.vertices) << "mesh slot " << c.slot;
    EXPECT_TRUE(g_meshTable[0].loaded);
    EXPECT_EQ(g_meshTable[0].triangleCount, 6);
    EXPECT_EQ(g_pointCounts[0], 30);

    // Curves 0 and 1: ten path points, 16 samples a span: (10 + 1 - 3) x 16 = 128 samples long; a
    // Catmull-Rom span starts on its first point, so sample 0 of curve 0 is the first point (5, 0.6, 0).
    EXPECT_EQ(g_curveLength[0], 128);
    EXPECT_EQ(g_curveLength[1], 128);
    EXPECT_FLOAT_EQ(g_curveX[0][0], 5.f);
    EXPECT_FLOAT_EQ(g_curveY[0][0], 0.6f);
    EXPECT_FLOAT_EQ(g_curveZ[0][0], 0.f);

    // The three pictures fill their slots with more than one colour.
    for (int slot : {12, 13, 14}) EXPECT_TRUE(NonUniformSlot(slot)) << "texture slot " << slot;

    // The synthesiser's tenth of a second stored in bank B slot 0: 4,410 samples, not silent.
    const auto* samples = reinterpret_cast<const std::int16_t*>(g_sampleBankB);
    EXPECT_TRUE(std::any_of(samples, samples + 4410, [](std::int16_t s) { return s != 0; }));
}

// A frame rendered first after the precalculation equals the same frame rendered after a frame of every
// half bar before it and its two predecessors: no scene leaves state that a later frame depends on.
class ProductionFrame : public Production, public ::testing::WithParamInterface<int> {};

TEST_P(ProductionFrame, IsTheSameColdAndAfterItsPredecessors) {
    const int frame = GetParam();
    const Rgb cold = Frame(frame);
    for (int earlier = 0; earlier < frame - 2; earlier += 60) Frame(earlier);
    Frame(frame - 2);
    Frame(frame - 1);
    const Rgb warm = Frame(frame);
    std::size_t differing = 0;
    for (std::size_t i = 0; i < cold.bytes.size() && i < warm.bytes.size(); ++i) differing += cold.bytes[i] != warm.bytes[i];
    EXPECT_EQ(differing, 0u) << "bytes of frame " << frame << " differ; both pictures in " << FailureFolder();
    if (differing != 0) {
        WritePicture("cold_" + std::to_string(frame) + ".png", cold);
        WritePicture("warm_" + std::to_string(frame) + ".png", warm);
    }
}

// A frame of every scene. The titles frame caught flat shapes drawn through the camera an earlier scene
// left, and a checker whose chain moved the vertices of whatever grid shape was current.
INSTANTIATE_TEST_SUITE_P(Scenes, ProductionFrame,
                         ::testing::Values(435, 1035, 1635, 2010, 2835, 3195, 3750, 4410));

// Share of pixels whose three channels are all within `level`, and the mean absolute error per channel.
struct Difference {
    double shareWithin = 0, meanError = 0;
};

Difference Compare(const Rgb& a, const Rgb& b, int level, std::vector<std::uint8_t>* picture) {
    Difference d;
    const std::size_t pixels = a.bytes.size() / 3;
    std::size_t within = 0;
    double sum = 0;
    picture->assign(a.bytes.size(), 0);
    for (std::size_t p = 0; p < pixels; ++p) {
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
            const int e = std::abs(a.bytes[p * 3 + c] - b.bytes[p * 3 + c]);
            worst = std::max(worst, e);
            sum += e;
            (*picture)[p * 3 + c] = static_cast<std::uint8_t>(std::min(255, e * 8));
        }
        if (worst <= level) ++within;
    }
    d.shareWithin = pixels == 0 ? 0 : static_cast<double>(within) / pixels;
    d.meanError = pixels == 0 ? 0 : sum / (pixels * 3.0);
    return d;
}

TEST_F(Production, GoldenFramesMatchWithinTolerance) {
    const std::filesystem::path golden = GOLDEN_DIR;
    std::ifstream list(golden / "frames.txt");
    ASSERT_TRUE(list) << "no frame list in " << golden;
    std::vector<int> frames;
    for (std::string line; std::getline(list, line);)
        if (!line.empty() && line[0] != '#') frames.push_back(std::atoi(line.c_str()));
    ASSERT_FALSE(frames.empty());
    std::sort(frames.begin(), frames.end());

    for (int frame : frames) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%05d.png", frame);
        const Rgb actual = Frame(frame);
        int w = 0, h = 0, n = 0;
        stbi_uc* data = stbi_load((golden / name).c_str(), &w, &h, &n, 3);
        if (data == nullptr) {
            ADD_FAILURE() << "missing golden " << name << " (scripts/update-goldens writes it)";
            continue;
        }
        Rgb expected{w, h, std::vector<std::uint8_t>(data, data + static_cast<std::size_t>(w) * h * 3)};
        stbi_image_free(data);
        ASSERT_EQ(expected.width, actual.width);
        ASSERT_EQ(expected.height, actual.height);
        std::vector<std::uint8_t> diff;
        const Difference d = Compare(actual, expected, 8, &diff);
        const bool ok = d.shareWithin >= 0.995 && d.meanError <= 1.0;
        EXPECT_TRUE(ok) << name << ": " << d.shareWithin * 100 << "% of pixels within 8, mean error "
                        << d.meanError << "; actual and difference in " << FailureFolder();
        if (!ok) {
            WritePicture("actual_" + std::string(name), actual);
            WritePicture("diff_" + std::string(name), {actual.width, actual.height, diff});
        }
    }
}

}  // namespace
