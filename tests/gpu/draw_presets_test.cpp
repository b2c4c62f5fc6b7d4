// The render-state presets drawn on a real device: each blend preset over a known background, and the
// viewport presets (one that fits, one that the device refuses).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/presets.h"
#include "render/scratch_mesh.h"
#include "runtime/display.h"
#include "support/draw_helpers.h"

namespace {

using drawtest::Bgra;

// v{} zeroes every other field. z 0.5 lies inside the clip depth range, and the normal points
// towards the viewer.
EngineVertex Corner(float x, float y, std::uint32_t colour) {
    EngineVertex v{};
    v.x = x;
    v.y = y;
    v.z = 0.5f;
    v.nz = -1.f;
    v.diffuse = colour;
    return v;
}

class PresetDraw : public drawtest::DrawTest {
protected:
    // Lighting is off so the vertex colour shows unchanged, and culling is off so the corner
    // winding does not matter. The index list 0,1,2,0,2,3 splits the four corners into two
    // triangles.
    void SetUp() override {
        MakeEngine(1280, 768);
        device_->SetLayout(gpu::VertexLayout::Engine());
        gpu::RenderState& rs = device_->Rs();
        rs.lighting = false;
        rs.cull = gpu::Cull::None;
        device_->Stage(0).alphaOp = gpu::TexOp::SelectArg2;  // the vertex alpha
        device_->SetIndices(Upload(std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    }
    // The base class's error and refusal checks run before g_device is cleared.
    void TearDown() override {
        DrawTest::TearDown();
        g_device = nullptr;
    }
    // A quad over the whole viewport in one colour (identity transforms: clip space).
    void Quad(std::uint32_t colour) {
        // Corners run top-left, top-right, bottom-right, bottom-left, matching the shared index
        // list. Each call uploads a new vertex buffer.
        device_->SetStream(Upload(std::vector<EngineVertex>{Corner(-1, 1, colour), Corner(1, 1, colour),
                                                            Corner(1, -1, colour), Corner(-1, -1, colour)}));
        device_->DrawIndexed(gpu::Prim::TriangleList, 0, 2);
    }
};

TEST_F(PresetDraw, BlendPresetsOverAKnownBackground) {
    const gpu::Argb background = 0x804080BF;  // (r, g, b, a) = (0.25, 0.5, 0.75, 0.5)
    // The destination in (r, g, b, a) order, taken from the background's bytes.
    const float d[4] = {0x40 / 255.f, 0x80 / 255.f, 0xBF / 255.f, 0x80 / 255.f};
    for (int alphaByte : {0x80, 0x00}) {
        const float s[4] = {0x80 / 255.f, 0x40 / 255.f, 0x40 / 255.f, alphaByte / 255.f};
        // For alphaByte 0x80 the source is 0x80804040: red 0x80, green and blue 0x40.
        const std::uint32_t source = static_cast<std::uint32_t>(alphaByte) << 24 | 0x804040u;
        for (int preset = 0; preset < 8; ++preset) {
            SCOPED_TRACE(testing::Message() << "preset " << preset << " alpha " << alphaByte);
            // The render state is reset before each preset so that the previous preset's settings
            // do not carry over.
            device_->Rs() = gpu::RenderState{};
            device_->Rs().lighting = false;
            device_->Rs().cull = gpu::Cull::None;
            if (preset == 7) SetBlendMode(6);  // 7 keeps the alpha test that 6 left on
            SetBlendMode(preset);
            device_->Clear(true, true, background, 1.f);
            Quad(source);
            float want[4];
            for (int c = 0; c < 4; ++c) {
                switch (preset) {
                    case 0: want[c] = s[c]; break;
                    // For red at alpha 0x80, 128 + 64 gives 192. For blue, 64 + 191 is 255, which
                    // already meets the clamp.
                    case 1: case 7: want[c] = std::min(s[c] + d[c], 1.f); break;
                    case 2: want[c] = std::max(s[c] - d[c], 0.f); break;
                    case 3: want[c] = std::max(d[c] - s[c], 0.f); break;
                    case 4: want[c] = std::min(s[c], d[c]); break;
                    case 5: want[c] = std::max(s[c], d[c]); break;
                    // For red at alpha 0x80: 0.502 * 0.502 + 0.251 * 0.498 ≈ 0.377, which gives
                    // byte 96.
                    case 6: want[c] = s[c] * s[3] + d[c] * (1.f - s[3]); break;
                }
            }
            // At alpha 0 the alpha test of presets 6 and 7 discards the quad, so the background
            // remains.
            const bool discarded = (preset == 6 || preset == 7) && alphaByte == 0;
            if (discarded) std::copy(d, d + 4, want);
            auto byte = [](float v) { return static_cast<int>(std::lround(v * 255.f)); };
            // want holds (r, g, b, a), while Bgra takes blue first.
            const Bgra expected{byte(want[2]), byte(want[1]), byte(want[0]), byte(want[3])};
            const auto bgra = Read();
            // (640, 384) is the centre of the 1280 x 768 frame. A tolerance of 1 absorbs rounding.
            EXPECT_TRUE(drawtest::Near(At(bgra, 640, 384), expected, 1))
                << At(bgra, 640, 384) << " expected " << expected;
            // Of the eight presets, only preset 0 leaves depth writes on.
            EXPECT_EQ(device_->Rs().zWrite, preset == 0);
        }
    }
}

TEST_F(PresetDraw, ViewportPresetAndRefusedViewport) {
    // With depth testing off, the green quad lands over the white one regardless of depth.
    device_->Rs().zEnable = false;
    device_->Clear(true, false, 0xFF000000, 1.f);
    SetViewportMode(1);
    Quad(0xFFFFFFFF);
    SetViewportMode(2);  // 1280 x 800 does not fit the 768 lines: the device refuses it
    // The refused call leaves the 512-wide viewport of preset 1 in place.
    EXPECT_EQ(device_->GetViewport().width, 512u);
    EXPECT_EQ(g_viewport.width, 1280u);  // the preset is recorded all the same
    EXPECT_EQ(device_->Counters().refusedCalls, 1u);
    // Clearing the count lets TearDown's check for zero refused calls pass.
    device_->ResetCounters();
    Quad(0xFF00FF00);
    const auto bgra = Read();
    // The square (384, 128)..(895, 639) is green, the rest black.
    EXPECT_EQ(At(bgra, 384, 128), (Bgra{0, 255, 0, 255}));
    EXPECT_EQ(At(bgra, 895, 639), (Bgra{0, 255, 0, 255}));
    // Each check after this one sits just one pixel outside an edge of the square.
    EXPECT_EQ(At(bgra, 383, 128), (Bgra{0, 0, 0, 255}));
    EXPECT_EQ(At(bgra, 896, 639), (Bgra{0, 0, 0, 255}));
    EXPECT_EQ(At(bgra, 640, 127), (Bgra{0, 0, 0, 255}));
    EXPECT_EQ(At(bgra, 640, 640), (Bgra{0, 0, 0, 255}));
}

}  // namespace
