// The flat 2-D commands, the screen grid, the spot swarm, the path spline and the text commands on a device
// without graphics context: the geometry they upload, the draws they make and the state they leave.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "image/image_state.h"
#include "image/text.h"
#include "platform/gpu/math.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "player/player.h"
#include "render/mesh_slots.h"
#include "render/presets.h"
#include "render/scratch_mesh.h"
#include "render/stock_textures.h"
#include "render/texture_slots.h"
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/demo_clock.h"
#include "runtime/display.h"
#include "runtime/engine_buffers.h"
#include "runtime/opcodes.h"
#include "support/engine_fixture.h"

namespace {

// Vertex capacity handed to PrepareScreenState for mesh slot 0 in every test here; the grid-size
// test swaps in kScratchVertices so that the scratch mesh, not the slot, is the limit.
constexpr int kSlotVertices = 262144;

// Each test runs a short program as one frame and checks three things: the draw records captured
// by the device observer, the vertices read back from mesh slot 0, and the globals the commands
// leave behind.
class FlatDrawTest : public EngineTest {
protected:
    // The base SetUp runs first so that g_device exists before the observer is attached. Every
    // glyph width is set to 20, so a glyph of size s advances by 20 * s / 32 unless a test
    // overrides its width.
    void SetUp() override {
        EngineTest::SetUp();
        PrepareScreenState(kSlotVertices);
        text_.assign(kTextBufferBytes, 0);
        // Text commands read g_textBuffer, so it must point at the zero-filled text_ before any
        // frame runs.
        g_textBuffer = text_.data();
        for (std::int8_t& w : g_glyphWidths) w = 20;
        // Every draw the device makes is appended here, and Frame clears the list, so draws_ holds
        // exactly one frame's draws.
        g_device->SetDrawObserver([this](const gpu::DrawRecord& d) { draws_.push_back(d); });
    }
    void TearDown() override {
        // text_ is destroyed with the fixture, so the global is cleared before teardown to stop it
        // pointing into freed storage.
        g_textBuffer = nullptr;
        EngineTest::TearDown();
    }
    // Runs the program as one frame at demo time `time`.
    void Frame(const std::string& program, double time = 0.0) {
        draws_.clear();
        // The program is terminated with End so that RenderFrame stops after the test's commands.
        Load(program + "\nEnd\n");
        // The time is set after Load and before RenderFrame, so the frame sees it; the typewriter
        // tests depend on this.
        g_frameTime = time;
        RenderFrame();
    }
    // Reads back the first `count` vertices of slot 0's vertex buffer, which is where the scratch
    // geometry is uploaded; a failed read is reported as a test failure.
    std::vector<EngineVertex> Slot0(int count) {
        std::vector<EngineVertex> v(static_cast<std::size_t>(count));
        EXPECT_TRUE(g_device->ReadBuffer(g_meshSlotVB[0], 0, v.data(), v.size() * sizeof(EngineVertex)));
        return v;
    }
    // Bytewise comparison, so the matrices must be bit-identical with no tolerance.
    static bool SameMatrix(const gpu::Mat4& a, const gpu::Mat4& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

    // Draw records of the last frame, in submission order.
    std::vector<gpu::DrawRecord> draws_;
    // Backing store for g_textBuffer, kTextBufferBytes long.
    std::vector<char> text_;
};

// --- flat shapes ---

TEST_F(FlatDrawTest, CheckerCellsAlternateFromTheBottomLeft) {
    // Two columns by two rows give 4 quads: 16 vertices and 8 indexed triangles, drawn with the
    // unit view.
    Frame("Checker 2 2 255 255 255 0 0 0 0");
    ASSERT_EQ(draws_.size(), 1u);
    EXPECT_TRUE(draws_[0].indexed);
    EXPECT_EQ(draws_[0].primCount, 8u);
    EXPECT_EQ(g_scratchVertexCount, 16);
    EXPECT_TRUE(SameMatrix(draws_[0].view, UnitViewMatrix));
    const auto v = Slot0(16);
    // Cell k = i * 2 + j: rows i from y = -2 upward, columns j from x = -2 rightward.
    const std::uint32_t want[4] = {0x00FFFFFF, 0, 0, 0x00FFFFFF};
    for (int k = 0; k < 4; ++k) {
        // For k = 3 this gives x0 = 0 and y0 = 0, the top-right cell, which is white again as in
        // cell 0.
        const float x0 = -2.f + 2.f * (k % 2), y0 = -2.f + 2.f * (k / 2);
        EXPECT_EQ(v[4 * k].diffuse, want[k]) << k;
        EXPECT_EQ(v[4 * k].x, x0) << k;
        EXPECT_EQ(v[4 * k].y, y0) << k;
        // Vertex 2 of each quad is the corner opposite vertex 0, one 2-unit cell away.
        EXPECT_EQ(v[4 * k + 2].x, x0 + 2.f) << k;
        EXPECT_EQ(v[4 * k + 2].y, y0 + 2.f) << k;
    }
    // The draw used UnitViewMatrix, yet the device's view afterwards equals g_view again.
    EXPECT_TRUE(SameMatrix(g_device->GetTransform(gpu::Transform::View), g_view)) << "the view is restored";
}

// Two columns and one row give 3 x 2 vertices and 4 triangles; each vertex column takes one
// colour, and u runs 0, 0.5, 1 across the strip.
TEST_F(FlatDrawTest, ColorStripTakesColumnColoursFromTheRecordWords) {
    // Column 0 blue (p4 low, p5 high), column 1 green, column 2 red.
    Frame("ColorStrip 2 0 0 255 0 -256 0 0 255");
    ASSERT_EQ(draws_.size(), 1u);
    EXPECT_EQ(draws_[0].primCount, 4u);
    EXPECT_EQ(g_scratchVertexCount, 6);
    EXPECT_EQ(g_gridColumns, 2);
    EXPECT_EQ(g_gridRows, 1);
    const auto v = Slot0(6);
    const std::uint32_t colours[3] = {0x000000FF, 0x0000FF00, 0x00FF0000};
    for (int j = 0; j < 3; ++j) {
        for (int r = 0; r < 2; ++r) {
            // Vertices are stored row by row, 3 per row; row 0 is the top edge at y = 2.
            const EngineVertex& e = v[r * 3 + j];
            EXPECT_EQ(e.diffuse, colours[j]) << j << "," << r;
            EXPECT_EQ(e.x, -2.f + 2.f * j);
            EXPECT_EQ(e.y, r == 0 ? 2.f : -2.f);
            EXPECT_EQ(e.uv[0][0], 0.5f * j);
            EXPECT_EQ(e.uv[0][1], static_cast<float>(r));
        }
    }
    // Triangle 1 of the first cell is (1, 4, 3): top of column 1, bottom of column 1, bottom of
    // column 0.
    EXPECT_EQ(g_scratchIndices[3], 1u);
    EXPECT_EQ(g_scratchIndices[4], 4u);
    EXPECT_EQ(g_scratchIndices[5], 3u);
}

TEST_F(FlatDrawTest, EllipseIsAFanFromTheTopTowardPlusX) {
    // Four segments give a centre vertex plus 5 rim vertices, the last repeating the first. A size
    // of 1000 gives a radius of 0.5, and colour 10 20 30 packs to 0x0A141E.
    Frame("Ellipse 0 0 1000 1000 4 10 20 30 0");
    ASSERT_EQ(draws_.size(), 1u);
    EXPECT_FALSE(draws_[0].indexed);
    EXPECT_EQ(draws_[0].prim, gpu::Prim::TriangleFan);
    EXPECT_EQ(draws_[0].primCount, 4u);
    const auto v = Slot0(6);
    const float want[6][2] = {{0, 0}, {0, 0.5f}, {0.5f, 0}, {0, -0.5f}, {-0.5f, 0}, {0, 0.5f}};
    for (int k = 0; k < 6; ++k) {
        EXPECT_NEAR(v[k].x, want[k][0], 1e-6) << k;
        EXPECT_NEAR(v[k].y, want[k][1], 1e-6) << k;
        EXPECT_EQ(v[k].diffuse, 0x000A141Eu) << k;
    }
    // A single segment makes no fan, so nothing is drawn.
    Frame("Ellipse 0 0 1000 1000 1 10 20 30 0");
    EXPECT_TRUE(draws_.empty());
}

TEST_F(FlatDrawTest, RectangleViewAndCentreFollowTheAspectFactors) {
    const gpu::Mat4 camera = gpu::MatTranslation(1.f, 2.f, 3.f);
    g_view = camera;
    struct Case {
        float factorX;
        bool unitView;
        float left, right;
    } cases[] = {{1.f, false, 0.f, 1.f}, {1.6666666f, true, 0.5f * 1.6666666f - 0.5f, 0.5f * 1.6666666f + 0.5f}};
    for (const Case& c : cases) {
        g_aspectFactorX = c.factorX;
        // The device view is reset to the camera on each pass, so a kept view shows up as the
        // camera in the draw record.
        g_device->SetTransform(gpu::Transform::View, camera);
        Frame("Rect 500 250 100 1000 500 1 2 3 0");
        ASSERT_EQ(draws_.size(), 1u);
        EXPECT_TRUE(SameMatrix(draws_[0].view, c.unitView ? UnitViewMatrix : camera)) << c.factorX;
        const auto v = Slot0(4);
        EXPECT_NEAR(v[0].x, c.left, 1e-6);
        EXPECT_NEAR(v[2].x, c.right, 1e-6);
        EXPECT_NEAR(v[0].y, 0.f, 1e-6);
        EXPECT_NEAR(v[2].y, 0.5f, 1e-6);
        // Depth 100 maps to z = 0.1, the same thousandths scale as x and y.
        EXPECT_NEAR(v[0].z, 0.1f, 1e-6);
        EXPECT_EQ(v[0].diffuse, 0x00010203u);
        EXPECT_EQ(draws_[0].textures[0], gpu::kNoTexture);
    }
}

TEST_F(FlatDrawTest, PlasmaTilesItsTextureAndStretchesWithTheXFactor) {
    for (float factorX : {1.f, 1.6666666f}) {
        g_aspectFactorX = factorX;
        // A tile count of 3 makes u and v run from 0 to 3. The quad spans x from -2 and y over
        // ±1.5 times the x factor.
        Frame("PlasmaQuad 3 10 20 30 0");
        ASSERT_EQ(draws_.size(), 1u);
        EXPECT_EQ(draws_[0].textures[0], PlasmaTexture);
        EXPECT_TRUE(SameMatrix(draws_[0].view, UnitViewMatrix));
        const auto v = Slot0(4);
        EXPECT_EQ(v[0].x, -2.f);
        EXPECT_FLOAT_EQ(v[0].y, -1.5f * factorX);
        EXPECT_FLOAT_EQ(v[2].y, 1.5f * factorX);
        EXPECT_EQ(v[2].uv[0][0], 3.f);
        EXPECT_EQ(v[2].uv[0][1], 3.f);
        EXPECT_EQ(v[1].uv[0][1], 0.f);
        EXPECT_EQ(v[3].diffuse, 0x000A141Eu);
    }
}

TEST_F(FlatDrawTest, SpotRectLeavesAlphaBlendingOff) {
    // The draw itself is made with alpha blending on, and the render state is switched off again
    // once the command ends.
    Frame("SpotRect 0 0 0 1000 1000 255 255 255 7");
    ASSERT_EQ(draws_.size(), 1u);
    EXPECT_TRUE(draws_[0].states.alphaBlend);
    EXPECT_FALSE(g_device->Rs().alphaBlend);
}

TEST_F(FlatDrawTest, DegenerateAndOversizedShapesDrawNothingOrStayInside) {
    Frame("ColorStrip -3");
    EXPECT_TRUE(draws_.empty());
    Frame("ColorStrip 0");
    EXPECT_TRUE(draws_.empty());
    // 1000 x 1000 cells need 4,000,000 vertices, which is more than the scratch mesh holds, so
    // nothing is drawn.
    Frame("Checker 1000 1000 255 255 255 0 0 0 0");
    EXPECT_TRUE(draws_.empty()) << "more cells than the scratch mesh holds";
    Frame("Checker 0 5 255 255 255 0 0 0 0");
    EXPECT_TRUE(draws_.empty());
    // 100 columns: colours past the record's 62 words are black.
    Frame("ColorStrip 100");
    ASSERT_EQ(draws_.size(), 1u);
    // 100 columns and one row give 200 triangles from 101 x 2 vertices.
    EXPECT_EQ(draws_[0].primCount, 200u);
    // Indices 99 and 100 are the last two top-row vertices, both past the colour words.
    EXPECT_EQ(g_scratchVertices[99].diffuse, 0u);
    EXPECT_EQ(g_scratchVertices[100].diffuse, 0u);
}

// --- screen grid and spot swarm ---

TEST_F(FlatDrawTest, ScreenGridMapsTheScreenCopyTopRowFirst) {
    // One cell gives 4 vertices, top row first. Texture coordinates (0, 0) sit at the top-left
    // corner (-2, 2), and the colour is opaque-free white.
    Frame("ScreenGrid 1 1 0");
    ASSERT_EQ(draws_.size(), 1u);
    EXPECT_EQ(draws_[0].primCount, 2u);
    EXPECT_EQ(draws_[0].textures[0], g_screenCopy[0]);
    const auto v = Slot0(4);
    const float want[4][4] = {{-2, 2, 0, 0}, {2, 2, 1, 0}, {-2, -2, 0, 1}, {2, -2, 1, 1}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(v[k].x, want[k][0]) << k;
        EXPECT_EQ(v[k].y, want[k][1]) << k;
        EXPECT_EQ(v[k].uv[0][0], want[k][2]) << k;
        EXPECT_EQ(v[k].uv[0][1], want[k][3]) << k;
        EXPECT_EQ(v[k].diffuse, 0x00FFFFFFu);
    }
    const std::uint32_t indices[6] = {0, 1, 2, 1, 3, 2};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(g_scratchIndices[i], indices[i]);

    // A grid with zero columns still stores its size in g_gridColumns and g_gridRows, but draws
    // nothing.
    Frame("ScreenGrid 0 3 0");
    EXPECT_TRUE(draws_.empty());
    EXPECT_EQ(g_gridColumns, 0);
    EXPECT_EQ(g_gridRows, 3);

}

// Every shape whose vertices fit the scratch mesh keeps its values and is drawn; a larger one keeps its
// values and draws nothing.
TEST_F(FlatDrawTest, ScreenGridDrawsEveryShapeThatFitsTheScratchMesh) {
    PrepareScreenState(kScratchVertices);  // slot 0 with room for the whole scratch mesh, as in the player
    struct Case {
        const char* command;
        std::int32_t columns, rows;
        std::uint32_t triangles;  // 0: nothing drawn
    };
    // The last two sizes that fit or fail bound the scratch mesh between 1,048,575 and 1,049,600
    // vertices. The 1 x 32767 grid needs 2 x 32,768 = 65,536 vertices, more than 16-bit indices
    // reach.
    const Case cases[] = {
        {"ScreenGrid 2000 2 0", 2000, 2, 8000},
        {"ScreenGrid 1 32767 0", 1, 32767, 65534},
        {"ScreenGrid 1024 1022 0", 1024, 1022, 2 * 1024 * 1022},  // 1,025 x 1,023 vertices
        {"ScreenGrid 1024 1023 0", 1024, 1023, 0},               // 1,025 x 1,024: one row too many
        {"ScreenGrid 32767 32767 0", 32767, 32767, 0},
        {"ScreenGrid -4 3 0", -4, 3, 0},
    };
    for (const Case& c : cases) {
        Frame(c.command);
        EXPECT_EQ(g_gridColumns, c.columns) << c.command;
        EXPECT_EQ(g_gridRows, c.rows) << c.command;
        if (c.triangles == 0) {
            EXPECT_TRUE(draws_.empty()) << c.command;
            continue;
        }
        ASSERT_EQ(draws_.size(), 1u) << c.command;
        EXPECT_EQ(draws_[0].primCount, c.triangles) << c.command;
        // A grid of c columns and r rows uses (c + 1) * (r + 1) vertices and 2 * c * r triangles.
        EXPECT_EQ(g_scratchVertexCount, (c.columns + 1) * (c.rows + 1)) << c.command;
        // The last vertex closes the grid at the bottom right corner of the screen copy.
        const EngineVertex& last = g_scratchVertices[g_scratchVertexCount - 1];
        EXPECT_NEAR(last.x, 2.f, 1e-2f) << c.command;
        EXPECT_NEAR(last.y, -2.f, 1e-2f) << c.command;
    }
    // Grids that are too large draw nothing without raising a message box.
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

TEST_F(FlatDrawTest, SpotSwarmMasksThenStampsSpotsOnTheLissajousFigure) {
    // Phase 90 degrees: centres cos(3k) * 0.5 and cos(8k) * 0.5, half size 0.1.
    Frame("SpotSwarm 0 3 200 500 9000");
    ASSERT_EQ(draws_.size(), 2u) << "mask pass, then the spots";
    EXPECT_EQ(draws_[1].primCount, 6u);
    EXPECT_EQ(draws_[1].textures[0], RingTexture);
    EXPECT_EQ(g_blendMode, 4);
    const auto v = Slot0(12);
    for (int k = 0; k < 3; ++k) {
        // Vertex 0 of each quad is the lower-left corner: the centre minus the half size 0.1 on
        // each axis.
        EXPECT_NEAR(v[4 * k].x, std::cos(3.0 * k) * 0.5 - 0.1, 1e-5) << k;
        EXPECT_NEAR(v[4 * k].y, std::cos(8.0 * k) * 0.5 - 0.1, 1e-5) << k;
        EXPECT_NEAR(v[4 * k + 2].x, std::cos(3.0 * k) * 0.5 + 0.1, 1e-5) << k;
        EXPECT_EQ(v[4 * k + 1].uv[0][0], 1.f);
        EXPECT_EQ(v[4 * k].nx, 0.f);
    }
    // Mode 1 with zero spots makes only the mask draw and leaves blend mode 5.
    Frame("SpotSwarm 1 0 200 500 0");
    EXPECT_EQ(draws_.size(), 1u) << "the mask only";
    EXPECT_EQ(g_blendMode, 5);
    // Mode 2 draws no mask and keeps the blend mode that was already set, here 2.
    SetBlendMode(2);
    Frame("SpotSwarm 2 1 200 500 0");
    ASSERT_EQ(draws_.size(), 1u) << "no mask";
    EXPECT_EQ(g_blendMode, 2);
}

// --- path spline ---

TEST_F(FlatDrawTest, OpenAndClosedSplinesThroughTheirPoints) {
    // A first value of 9 gives 10 samples per span. Three points yield 3 * 10 - 1 = 29 line-strip
    // vertices, and coordinates are in thousandths.
    Frame("PathSpline 9 0 0 255 255 255\nPathPoint -1000 0 0\nPathPoint 0 1000 0\nPathPoint 1000 0 0");
    ASSERT_EQ(draws_.size(), 1u);
    EXPECT_EQ(draws_[0].prim, gpu::Prim::LineStrip);
    EXPECT_EQ(draws_[0].primCount, 28u) << "29 vertices";
    EXPECT_EQ(g_splineSamplesPerSpan, 10);
    // Point i is stored at index i + 1, so three points leave next at 4.
    EXPECT_EQ(g_pathPoints.next, 4);
    const auto v = Slot0(30);
    EXPECT_EQ(v[0].x, -1.f);
    EXPECT_EQ(v[10].x, 0.f);
    EXPECT_EQ(v[10].y, 1.f);
    EXPECT_EQ(v[20].x, 1.f);
    // Halfway along the first span, whose outer point before it is the first point again.
    EXPECT_NEAR(v[5].x, -0.5625, 1e-6);
    EXPECT_NEAR(v[5].y, 0.5625, 1e-6);
    EXPECT_EQ(v[0].diffuse, 0x00FFFFFFu);

    // Closed mode draws a fan: four points give 4 * 10 - 1 = 39 vertices and 37 triangles.
    Frame("PathSpline 9 0 1 255 0 0\nPathPoint -1000 -1000 0\nPathPoint 1000 -1000 0\nPathPoint 1000 1000 0\n"
          "PathPoint -1000 1000 0");
    ASSERT_EQ(draws_.size(), 1u);
    EXPECT_EQ(draws_[0].prim, gpu::Prim::TriangleFan);
    EXPECT_EQ(draws_[0].primCount, 37u) << "39 vertices";
    // The loop closes: the guards wrap, so the first span leaves the first point toward the second one
    // with the last point as its outer point.
    const auto w = Slot0(40);
    // Vertex 30 = 3 * 10 is the fourth point, (-1, 1).
    EXPECT_EQ(w[30].x, -1.f);
    EXPECT_EQ(w[30].y, 1.f);
    // For the span (-1, -1) to (1, -1), whose outer points are (-1, 1) and (1, 1), the y sum at t
    // = 0.5 is -2.5, giving -1.25.
    EXPECT_NEAR(w[5].y, -1.25, 1e-6);  // the corners' neighbours bow the edge outward by a quarter
}

TEST_F(FlatDrawTest, SplineWithoutPointsOrTooManySamplesDrawsNothing) {
    g_splineSamplesPerSpan = 77;
    // A spline with no points returns before storing its sample count, so the 77 set above
    // survives.
    Frame("PathSpline 9 0 0 255 255 255");
    EXPECT_TRUE(draws_.empty());
    EXPECT_EQ(g_splineSamplesPerSpan, 77);
    std::string many = "PathSpline 32767 0 0 1 1 1";
    for (int i = 0; i < 40; ++i) many += "\nPathPoint " + std::to_string(i) + " 0 0";
    Frame(many);
    EXPECT_TRUE(draws_.empty()) << "41 x 32768 samples do not fit";
    EXPECT_EQ(g_splineSamplesPerSpan, 77);
    // -1 + 1 = 0 samples per span, so nothing is drawn.
    Frame("PathSpline -1 0 0 1 1 1\nPathPoint 0 0 0\nPathPoint 1 0 0");
    EXPECT_TRUE(draws_.empty()) << "no samples per span";
}

TEST_F(FlatDrawTest, PathPointsPastTheTableAreIgnored) {
    std::string program = "PathSpline 0 0 0 1 1 1";
    // 1030 points into a table that stops at index 1020, so the last 10 are dropped.
    for (int i = 0; i < 1030; ++i) program += "\nPathPoint " + std::to_string(i) + " 7 0";
    Frame(program);
    EXPECT_EQ(g_pathPoints.next, 1021);
    // Index 1020 holds point 1019, whose x of 1019 thousandths is 1.019.
    EXPECT_EQ(g_pathPoints.x[1020], 1.019);
    ASSERT_EQ(draws_.size(), 1u);
    // A first value of 0 gives 1 sample per span, so 1020 points make 1019 vertices and 1018 line
    // segments.
    EXPECT_EQ(draws_[0].primCount, 1020u * 1 - 1 - 1);
}

// --- text ---

TEST(Typewriter, CountSaturatesAndNaNShowsNothing) {
    // The count is (time - start) * speed / 100, clamped to 0..glyphs. For example, (110 - 100) *
    // 50 / 100 = 5. Infinite, negative and NaN inputs give 0 or the full count, and never a value
    // outside that range.
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::int32_t glyphs, start, speed;
        double time;
        std::int32_t want;
    } cases[] = {
        {32, 100, 50, 100.0, 0},  {32, 100, 50, 110.0, 5},   {32, 100, 50, 164.0, 32}, {32, 100, 50, 99.0, 0},
        {32, 100, 50, inf, 32},   {32, 100, -50, 110.0, 0},  {32, 100, 0, inf, 0},     {32, 100, 50, -inf, 0},
        {32, 100, 50, std::numeric_limits<double>::quiet_NaN(), 0}, {3, -32768, 32767, 1e300, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TypewriterCount(c.glyphs, c.start, c.speed, c.time), c.want)
            << c.start << " " << c.speed << " " << c.time;
    }
}

TEST_F(FlatDrawTest, TextLineGlyphCellsAdvanceAndTypewriter) {
    // Only 'A' narrows to 15 here; 'I' keeps the fixture width of 20.
    g_glyphWidths['A' - 32] = 15;
    // Two glyphs make 4 triangles. Size 500 makes each quad 0.5 square, centred on the origin.
    Frame("TextLine 0 0 0 500 500 255 255 255 6 0 -2 0 0 0 \"AI\"");
    ASSERT_EQ(draws_.size(), 1u);
    EXPECT_EQ(draws_[0].primCount, 4u);
    const auto v = Slot0(8);
    // 'A' = cell 33: column 2, row 1.
    EXPECT_FLOAT_EQ(v[0].uv[0][0], 2 * 32.f / 512.f + 0.01171875f);
    EXPECT_FLOAT_EQ(v[0].uv[0][1], 32.f / 512.f - 1.f / 512.f);
    EXPECT_FLOAT_EQ(v[2].uv[0][0], 2 * 32.f / 512.f + 0.01171875f + 0.0625f);
    EXPECT_FLOAT_EQ(v[0].x, -0.25f);
    EXPECT_FLOAT_EQ(v[0].y, 0.25f) << "vertex 0 is the top-left corner";
    EXPECT_FLOAT_EQ(v[2].y, -0.25f);
    // The second glyph starts after 'A's advance of 15 * 0.5 / 32.
    EXPECT_FLOAT_EQ(v[4].x, -0.25f + 15 * 0.5f / 32);
    EXPECT_FLOAT_EQ(v[5].x, 0.25f + 15 * 0.5f / 32);

    // The typewriter starts at time 100 at 50 per 100 time units, so 0, 5 and all 32 glyphs show
    // at the three times.
    const std::string line = "TextLine 0 0 0 500 500 255 255 255 6 0 -2 1 100 50 \"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\"";
    for (auto [time, glyphs] : {std::pair{100.0, 0u}, {110.0, 5u}, {164.0, 32u}}) {
        Frame(line, time);
        // Each glyph is two triangles; an empty frame counts as zero glyphs.
        const std::uint32_t drawn = draws_.empty() ? 0u : draws_[0].primCount / 2;
        EXPECT_EQ(drawn, glyphs) << time;
    }
}

TEST_F(FlatDrawTest, TextBlockBreaksLinesOrDrawsCarriageReturnsAsSpaces) {
    // Cell 0 is the space, whose width 24 is the advance a carriage return takes when it is drawn
    // as a space.
    g_glyphWidths[0] = 24;
    std::memcpy(text_.data(), "AB\r\nC", 6);
    // w is the glyph size (500 thousandths), and step is the advance of A and B at the fixture
    // width of 20.
    const double w = 0.5, step = 20 * w / 32;
    // In line-break mode, CR LF ends the line: A and B sit on the first line and C on the second,
    // 0.3 lower for a line height of 300.
    Frame("TextBlock 0 0 0 500 500 255 255 255 0 0 300 0 100 0 -2 0");
    ASSERT_EQ(draws_.size(), 1u);
    EXPECT_EQ(draws_[0].primCount, 6u);
    // The text block leaves g_gridColumns at 1 and g_gridRows at its triangle count, 6 here and
    // 600 in the next test.
    EXPECT_EQ(g_gridColumns, 1);
    EXPECT_EQ(g_gridRows, 6);
    auto v = Slot0(12);
    EXPECT_FLOAT_EQ(v[4].x, static_cast<float>(-w / 2 + step));
    EXPECT_FLOAT_EQ(v[8].x, static_cast<float>(-w / 2)) << "C starts the second line";
    EXPECT_FLOAT_EQ(v[8].y, static_cast<float>(w / 2 - 0.3));

    Frame("TextBlock 0 0 0 500 500 255 255 255 0 0 300 0 100 1 -2 0");
    ASSERT_EQ(draws_.size(), 1u);
    EXPECT_EQ(draws_[0].primCount, 8u) << "A, B, a space for CR; the LF has no cell";
    v = Slot0(16);
    // The fourth cell, C, follows A, B and the 24-wide space on the same line.
    EXPECT_FLOAT_EQ(v[12].x, static_cast<float>(-w / 2 + 2 * step + 24 * w / 32));
    EXPECT_FLOAT_EQ(v[12].y, static_cast<float>(w / 2));

    // Centred: each line moves left by half its own advance sum.
    Frame("TextBlock 0 0 0 500 500 255 255 255 0 0 300 0 100 0 -2 1");
    v = Slot0(12);
    // Line one (A, B) has an advance sum of 2 * step and moves by step; line two (C) moves by step
    // / 2.
    EXPECT_FLOAT_EQ(v[0].x, static_cast<float>(-w / 2 - step));
    EXPECT_FLOAT_EQ(v[8].x, static_cast<float>(-w / 2 - step / 2));

    Frame("TextBlock 0 0 0 500 500 255 255 255 0 0 300 0 0 0 -2 0");
    EXPECT_TRUE(draws_.empty()) << "a limit of 0 draws nothing";
}

TEST_F(FlatDrawTest, TextPositionsAndCodesStayInsideTheBufferAndTheFont) {
    std::memset(text_.data(), 'A', text_.size());
    // From offset 9990, ten bytes of 'A' remain before the 10,000-byte buffer ends, so ten glyphs
    // and 20 triangles are drawn.
    Frame("TextBlock 0 0 0 100 100 255 255 255 0 0 300 9990 1000 0 -2 1");
    ASSERT_EQ(draws_.size(), 1u);
    EXPECT_EQ(draws_[0].primCount, 20u) << "the text ends at the buffer's end";
    // A start past the buffer draws nothing.
    Frame("TextBlock 0 0 0 100 100 255 255 255 0 0 300 32767 1000 0 -2 1");
    EXPECT_TRUE(draws_.empty());

    std::memset(text_.data(), 'A', 300);
    text_[300] = 0;
    // The zero at byte 300 ends the text after 300 glyphs, giving 600 triangles.
    Frame("TextBlock 0 0 0 100 100 255 255 255 0 0 300 0 1000 0 -2 0");
    ASSERT_EQ(draws_.size(), 1u);
    EXPECT_EQ(draws_[0].primCount, 600u);
    EXPECT_EQ(g_gridRows, 600);

    // A bell is skipped without advance; byte 0xC1 is cell 161 (column 10, row 1).
    std::memcpy(text_.data(), "\x07\xC1", 3);
    // Even a width of -128 leaves the glyph drawn once, as one quad.
    g_glyphWidths[0xC1 - 32] = -128;
    Frame("TextBlock 0 0 0 100 100 255 255 255 0 0 300 0 1000 0 -2 1");
    ASSERT_EQ(draws_.size(), 1u);
    EXPECT_EQ(draws_[0].primCount, 2u);
    EXPECT_FLOAT_EQ(g_scratchVertices[0].uv[0][0], 10 * 32.f / 512.f + 0.01171875f);
}

TEST_F(FlatDrawTest, TextOnATextureTargetUsesFourThirdsAndANegativeStartKeepsIt) {
    // A texture render target uses an x factor of 4/3. Centre 300 and width 300 both scale by it,
    // so the left edge is 0.4 - 0.2.
    g_renderTargetSlot = 5;
    Frame("TextLine 300 0 0 300 300 255 255 255 0 0 -2 0 0 0 \"A\"");
    EXPECT_FLOAT_EQ(g_scratchVertices[0].x, 1.3333334f * 0.3f - 1.3333334f * 0.3f / 2);
    // The frame end has reset the factor to 1.
    EXPECT_EQ(g_aspectFactorX, 1.f);
    // The frame end resets the factors, so the command runs on its own here.
    draws_.clear();
    Load("TextBlock 0 0 0 300 300 255 255 255 0 0 300 -1 1000 0 -2 0\nEnd\n");
    // OpTextBlock is called directly at the first command, so no frame end runs afterwards.
    g_pc = 0;
    OpTextBlock();
    EXPECT_TRUE(draws_.empty());
    // A negative start draws nothing and returns with the 4/3 factor still set.
    EXPECT_EQ(g_aspectFactorX, 1.3333334f) << "the early stop does not restore the factor";
}

TEST_F(FlatDrawTest, LoadTextCopiesAtMostTheBuffer) {
    // The embedded text resource is saved and restored at the end, so later tests see it
    // unchanged.
    const auto embedded = platform::FindResource(platform::kTextResource);
    // 12,000 bytes is more than the text buffer, so only the first 10,000 are copied; byte 9999
    // proves the copy reaches the buffer's end.
    std::vector<std::uint8_t> big(12000, 'x');
    big[9999] = 'y';
    platform::RegisterResource(platform::kTextResource, big);
    Frame("LoadText");
    EXPECT_EQ(text_[0], 'x');
    EXPECT_EQ(text_[9999], 'y');
    platform::RegisterResource(platform::kTextResource, embedded);
}

}  // namespace
