// The flat 2-D commands, the screen grid, the swarm, the path spline, the text and the layer blend drawn on
// a headless device and read back, in the flat frame: world and view both the unit view (depth 2) and the
// square projection, so x and y from -2 to 2 fill the square back buffer, y up.
#include <string>
#include <vector>

#include "render/materials_lights.h"
#include "render/presets.h"
#include "render/stock_textures.h"
#include "render/texture_slots.h"
#include "render/transforms.h"
#include "runtime/animation.h"
#include "runtime/command.h"
#include "runtime/screen.h"
#include "support/builtin_shader_pass.h"

namespace {

using passtest::Bgra;
using passtest::Picture;

constexpr int kSize = 128;  // pixels; 32 a unit of the flat frame

struct Rgb {
    double r, g, b;  // 0..1
};

void ExpectRgb(const Bgra& got, const Rgb& want, double tolerance, const std::string& what) {
    EXPECT_NEAR(got.r, want.r * 255.0, tolerance) << what << ": got " << got;
    EXPECT_NEAR(got.g, want.g * 255.0, tolerance) << what << ": got " << got;
    EXPECT_NEAR(got.b, want.b * 255.0, tolerance) << what << ": got " << got;
}

// Pixel column or row of a flat-frame coordinate.
int Pixel(double flat) { return static_cast<int>((flat + 2.0) * kSize / 4.0); }

class FlatScreen : public passtest::PassTest {
protected:
    void SetUp() override {
        MakeEngine(kSize, kSize);
        g_aspect = 1.f;
        g_aspectFactorX = g_aspectFactorY = 1.f;
        SetColorWriteMode(0);
        // The state a scene starts with, depth off.
        gpu::RenderState& rs = device_->Rs();
        rs.cull = gpu::Cull::None;
        rs.zEnable = false;
        rs.ambient = 0x00FFFFFF;
        rs.diffuseSource = gpu::MatSource::Material;
        gpu::StageState& stage0 = device_->Stage(0);
        stage0.colorOp = gpu::TexOp::Modulate;
        stage0.colorArg1 = gpu::TexArg::Texture;
        stage0.colorArg2 = gpu::TexArg::Diffuse;
        stage0.alphaOp = gpu::TexOp::SelectArg1;
        g_materialTable[kMaterialCount - 1] = gpu::Material{};
        g_materialTable[kMaterialCount - 1].diffuse = {1.f, 1.f, 1.f, 1.f};
        g_world = UnitViewMatrix;
        g_view = UnitViewMatrix;
        device_->SetTransform(gpu::Transform::World, g_world);
        device_->SetTransform(gpu::Transform::View, g_view);
        SetProjectionMode(1);
        // Modifier chains animate their commands: with the saw mode and no speeds nothing changes.
        storedProject_.assign(kProjectBytes, 0);
        g_projectBase = storedProject_.data();
        g_animMode = 1;
    }
    void TearDown() override {
        PassTest::TearDown();
        g_projectBase = nullptr;
    }
    std::vector<std::uint8_t> storedProject_;
    Bgra At(const Picture& p, double x, double y) { return p.Channels(Pixel(x), kSize - 1 - Pixel(y)); }
};

TEST_F(FlatScreen, ShapesLandWhereTheirGeometryPutsThem) {
    const Rgb black{0, 0, 0}, white{1, 1, 1};
    const double kLow = -2 + 3.5 / 32, kT = 3.5 / 128;        // pixel 3 from the bottom and its share
    const double kEdge = -2 + 0.5 / 32, kMid = 0.5 / 32, kE = 0.25 / 32;  // first and middle columns
    struct Probe {
        double x, y;
        Rgb want;
    };
    struct Case {
        const char* program;
        bool lighting;
        std::vector<Probe> probes;
    } cases[] = {
        // Lower edge red, upper edge blue: linear in y between them (probes at pixel centres 3 and 124).
        {"GradientQuad 255 0 0 0 0 255 0", false, {{0, kLow, {1 - kT, 0, kT}}, {0, -kLow, {kT, 0, 1 - kT}}}},
        {"GradientQuad 255 0 0 0 0 255 0", true, {{0, kLow, {1 - kT, 0, kT}}, {0, -kLow, {kT, 0, 1 - kT}}}},
        // Colour A on the bottom-left and top-right cells.
        {"Checker 2 2 255 255 255 0 0 0 0", false, {{-1, -1, white}, {1, 1, white}, {-1, 1, black}, {1, -1, black}}},
        {"Checker 2 2 255 255 255 0 0 0 0", true, {{-1, -1, white}, {1, 1, white}, {-1, 1, black}, {1, -1, black}}},
        // A unit-diameter diamond: the centre and points inside it lit, the bounding-box corners not.
        {"Ellipse 0 0 2000 2000 4 255 255 255 0", false, {{0, 0, white}, {0.4, 0.4, white}, {0.8, 0.8, black}, {-0.8, -0.8, black}}},
        // Without texture the rectangle shows its vertex colour.
        {"Rect 500 500 0 1000 1000 51 102 153 0", false, {{0.5, 0.5, {0.2, 0.4, 0.6}}, {-0.5, 0.5, black}}},
        // Column edges blue at x = -2, green at 0, red at 2 (probes half a pixel inside).
        {"ColorStrip 2 0 0 255 0 -256 0 0 255", false,
         {{kEdge, 0, {0, kE, 1 - kE}}, {kMid, 0, {kE, 1 - kE, 0}}, {-kEdge, 0, {1 - kE, kE, 0}}}},
    };
    for (const Case& c : cases) {
        Put(passtest::Solid(kSize, kSize, 0xFF000000));
        device_->Rs().lighting = c.lighting;
        RunProgram(c.program);
        const Picture out = GetBackBuffer();
        for (const Probe& p : c.probes) {
            ExpectRgb(At(out, p.x, p.y), p.want, 3,
                      std::string(c.program) + (c.lighting ? " lit" : "") + " at " + std::to_string(p.x) + "," +
                          std::to_string(p.y));
        }
    }
    // Nothing for one rim point.
    Put(passtest::Solid(kSize, kSize, 0xFF000000));
    RunProgram("Ellipse 0 0 2000 2000 1 255 255 255 0");
    ExpectRgb(At(GetBackBuffer(), 0, 0), black, 0, "one rim point");
}

TEST_F(FlatScreen, ScreenGridSwarmAndSplines) {
    // Blocks of 16 pixels, each its own colour: an unmodified grid redraws them in place.
    Picture blocks = passtest::Solid(kSize, kSize, 0);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const std::uint32_t bx = static_cast<std::uint32_t>(x / 16), by = static_cast<std::uint32_t>(y / 16);
            blocks.argb[static_cast<std::size_t>(y) * kSize + x] = 0xFF000000u | bx * 32u << 16 | by * 32u << 8 | 0x80u;
        }
    }
    SetFilter(0, gpu::Filter::Linear);
    Put(blocks);
    RunProgram("ScreenGrid 8 8 0");
    Picture out = GetBackBuffer();
    int wrong = 0;
    for (int by = 0; by < 8; ++by) {
        for (int bx = 0; bx < 8; ++bx) wrong += out.At(bx * 16 + 8, by * 16 + 8) != blocks.At(bx * 16 + 8, by * 16 + 8);
    }
    EXPECT_EQ(wrong, 0) << "the grid shows the picture unchanged";

    // Swarm mode 1: black mask, then one spot at the centre under the maximum preset.
    RunProgram("SpotSwarm 1 1 2000 0 0");
    out = GetBackBuffer();
    EXPECT_GT(out.Channels(kSize / 2, kSize / 2).r, 200) << "spot centre";
    ExpectRgb(At(out, -0.95, -0.95), {0, 0, 0}, 0, "spot corner");
    ExpectRgb(At(out, 1.5, 1.5), {0, 0, 0}, 0, "outside the spot");
    // Mode 0 with no spots: red, green and blue become 1.
    RunProgram("SpotSwarm 0 0");
    ExpectRgb(GetBackBuffer().Channels(5, 5), {1, 1, 1}, 0, "white mask");

    // An open spline through (-1, 0), (0, 1), (1, 0): its top passes through (0, 1).
    Put(passtest::Solid(kSize, kSize, 0xFF000000));
    device_->Rs().lighting = false;
    RunProgram("PathSpline 9 0 0 255 255 255\nPathPoint -1000 0 0\nPathPoint 0 1000 0\nPathPoint 1000 0 0");
    out = GetBackBuffer();
    int lit = 0;
    for (int dy = -1; dy <= 1; ++dy) lit += out.Channels(kSize / 2, kSize - 1 - Pixel(1.0) + dy).r > 128 ? 1 : 0;
    EXPECT_GE(lit, 1) << "the line passes (0, 1)";
    ExpectRgb(At(out, 0, 0), {0, 0, 0}, 0, "below the arc");
    // A closed square is filled.
    RunProgram("PathSpline 9 0 1 0 255 0\nPathPoint -1000 -1000 0\nPathPoint 1000 -1000 0\nPathPoint 1000 1000 0\n"
               "PathPoint -1000 1000 0");
    ExpectRgb(At(GetBackBuffer(), 0, 0), {0, 1, 0}, 0, "inside the loop");
}

TEST_F(FlatScreen, TextWithASyntheticFont) {
    // 'A' (cell 33: column 2, row 1) a solid block in cell columns 8..15, rows 4..27; 'I' (cell 41:
    // column 2, row 9) a block two columns wide.
    std::vector<std::uint32_t> font(512 * 512, 0);
    auto block = [&font](int cell, int c0, int c1) {
        const int left = (cell / 16) * 32, top = (cell % 16) * 32;
        for (int y = 4; y <= 27; ++y) {
            for (int x = c0; x <= c1; ++x) font[static_cast<std::size_t>(top + y) * 512 + left + x] = 0xFFFFFFFF;
        }
    };
    block('A' - 32, 8, 15);
    block('I' - 32, 8, 9);
    ASSERT_TRUE(device_->WriteTexture(FontTexture, 0, font.data(), 512 * 4));
    ComputeGlyphWidths(font.data(), g_glyphWidths);
    ASSERT_EQ(g_glyphWidths['A' - 32], 15);
    SetFilter(0, gpu::Filter::Point);
    device_->Rs().lighting = false;
    Put(passtest::Solid(kSize, kSize, 0xFF000000));
    // Glyphs 2 units (64 pixels) square: a texel is 2 pixels. The quad starts 6 texels into the cell and
    // 1 texel above it; A's left edge at pixel 0, I's at 15 x 2 / 32 units = 30 pixels.
    RunProgram("TextLine -1000 0 0 2000 2000 255 255 255 0 0 -2 0 0 0 \"AI\"");
    const Picture out = GetBackBuffer();
    const int row = 32 + (16 + 1) * 2 + 1;  // cell row 16, from the quad's top at pixel 32
    auto cellColumnPixel = [](int quadLeft, int column) { return quadLeft + (column - 6) * 2 + 1; };
    EXPECT_GT(out.Channels(cellColumnPixel(0, 12), row).r, 250) << "A's block";
    EXPECT_GT(out.Channels(cellColumnPixel(0, 8), row).r, 250) << "A's block, first column";
    EXPECT_EQ(out.Channels(cellColumnPixel(0, 7), row).r, 0) << "left of A's block";
    EXPECT_EQ(out.Channels(cellColumnPixel(0, 12), 32 + 2 * 2 + 1).r, 0) << "above A's block";
    EXPECT_GT(out.Channels(cellColumnPixel(30, 8), row).r, 250) << "I's block";
    EXPECT_GT(out.Channels(cellColumnPixel(30, 9), row).r, 250) << "I's block";
    EXPECT_EQ(out.Channels(cellColumnPixel(30, 7), row).r, 0) << "the gap before I";
    EXPECT_EQ(out.Channels(cellColumnPixel(30, 10), row).r, 0) << "after I";
}

TEST_F(FlatScreen, LayerBlendModesOnTwoColours) {
    // A = (0.6, 0.4, 0.2) in slot 10, B = (0.5, 0.5, 0.5) in slot 11, both at full grey level.
    Put(passtest::Solid(512, 512, 0xFF996633), g_textureSlots[10]);
    Put(passtest::Solid(512, 512, 0xFF808080), g_textureSlots[11]);
    Put(passtest::Solid(512, 512, 0x40808080), g_textureSlots[12]);  // B with alpha 0.25
    Put(passtest::Solid(512, 512, 0xFFFF8080), g_textureSlots[13]);  // (1, 0.5, 0.5)
    const double b = 128.0 / 255.0;
    struct Case {
        int mode, second, firstGrey;
        Rgb want;
    } cases[] = {
        {0, 11, 255, {1.0, 0.4 + b, 0.2 + b}},
        {1, 11, 255, {0, b - 0.4, b - 0.2}},
        {2, 11, 255, {0.6 - b, 0, 0}},
        {3, 11, 255, {b, 0.4, 0.2}},
        {4, 11, 255, {0.6, b, b}},
        {5, 11, 255, {0.6 * b, 0.4 * b, 0.2 * b}},
        {6, 11, 255, {1.2 * b, 0.8 * b, 0.4 * b}},
        {7, 11, 255, {1.0, 1.6 * b, 0.8 * b}},
        {8, 11, 255, {1.0, 0.4 + b, 0.2 + b}},
        {9, 11, 255, {0.1 + b, b - 0.1, b - 0.3}},
        {10, 11, 255, {1.0, 2 * (b - 0.1), 2 * (b - 0.3)}},
        {11, 11, 255, {0, b - 0.4, b - 0.2}},
        {12, 11, 255, {b + 0.6 - 0.6 * b, b + 0.4 - 0.4 * b, b + 0.2 - 0.2 * b}},
        {13, 12, 255, {b + 0.6 * 0.25, b + 0.4 * 0.25, b + 0.2 * 0.25}},
        {14, 13, 255, {}},  // the dot product, below
        {5, 11, 256, {0, 0, 0}},  // only the low eight bits of the grey level count
    };
    for (const Case& c : cases) {
        Put(passtest::Solid(kSize, kSize, 0xFF204060));
        RunProgram("LayerBlend 10 " + std::to_string(c.second) + " " + std::to_string(c.mode) + " " +
                   std::to_string(c.firstGrey) + " 255");
        const Bgra got = GetBackBuffer().Channels(kSize / 2, kSize / 2);
        if (c.mode == 14) {
            const double dot = 4.0 * (0.5 * 0.1 + (b - 0.5) * -0.1 + (b - 0.5) * -0.3);
            ExpectRgb(got, {dot, dot, dot}, 3, "mode 14");
        } else {
            ExpectRgb(got, c.want, 3, "mode " + std::to_string(c.mode) + " grey " + std::to_string(c.firstGrey));
        }
    }
    // Mode 16: the first texture's red and green (0.25, 0) move the lookup of the second by a quarter of
    // its width; the second is red left of u = 0.5 and blue right of it, and wraps.
    Put(passtest::Solid(512, 512, 0xFF400000), g_textureSlots[14]);
    Picture halves = passtest::Solid(512, 512, 0xFF0000FF);
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 256; ++x) halves.argb[static_cast<std::size_t>(y) * 512 + x] = 0xFFFF0000;
    }
    Put(halves, g_textureSlots[15]);
    Put(passtest::Solid(kSize, kSize, 0xFF204060));
    RunProgram("LayerBlend 14 15 16 255 255");
    const Picture bumped = GetBackBuffer();
    const double shift = 64.0 / 255.0;
    for (double u : {0.1, 0.2, 0.3, 0.45, 0.6, 0.8}) {
        const double looked = u + shift - (u + shift >= 1.0 ? 1.0 : 0.0);
        ExpectRgb(bumped.Channels(static_cast<int>(u * kSize), kSize / 2), looked < 0.5 ? Rgb{1, 0, 0} : Rgb{0, 0, 1},
                  0, "bump at u " + std::to_string(u));
    }

    // Mode 15 draws nothing.
    Put(passtest::Solid(kSize, kSize, 0xFF204060));
    RunProgram("LayerBlend 10 11 15 255 255");
    EXPECT_EQ(GetBackBuffer().At(kSize / 2, kSize / 2), 0xFF204060u);
}

}  // namespace
