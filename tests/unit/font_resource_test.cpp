// The bitmap font: the committed resource (resources/font.bin) in the layout the text operators read,
// its expansion into the font texture, and the glyph widths.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/resources.h"
#include "render/stock_textures.h"
#include "runtime/display.h"
#include "support/engine_fixture.h"
#include "support/program.h"

namespace {

constexpr int kEdge = 512;

bool Lit(const std::vector<std::uint8_t>& font, int x, int y) {
    return (font[kFontBitmapOffset + static_cast<std::size_t>(y) * 64 + x / 8] & (0x80 >> (x % 8))) != 0;
}

int LitInCell(const std::vector<std::uint8_t>& font, int code) {
    const int k = code - 32, x0 = 32 * (k / 16), y0 = 32 * (k % 16);
    int count = 0;
    for (int y = y0; y < y0 + 32; ++y) {
        for (int x = x0; x < x0 + 32; ++x) {
            count += Lit(font, x, y) ? 1 : 0;
        }
    }
    return count;
}

TEST(FontResource, CommittedFileHasTheCellLayoutTheTextOperatorsRead) {
    const std::vector<std::uint8_t> font = CommittedFont();
    ASSERT_EQ(font.size(), static_cast<std::size_t>(kFontResourceBytes));
    // Column by column from code 32: 'A' (65) is cell 33, column 2 and row 1.
    EXPECT_GT(LitInCell(font, 'A'), 50);
    EXPECT_EQ(LitInCell(font, ' '), 0);
    EXPECT_EQ(LitInCell(font, 160), 0);  // the no-break space
    EXPECT_EQ(LitInCell(font, 127), 0);
    for (int code = 33; code <= 126; ++code) {
        EXPECT_GT(LitInCell(font, code), 0) << "code " << code;
    }
    for (int code = 256; code < 288; ++code) {  // cells beyond the 8-bit codes
        EXPECT_EQ(LitInCell(font, code), 0) << "code " << code;
    }
}

// The texels a glyph quad of cell k can read: the quad's texture coordinates run from
// (u0, v0) = (col / 16 + 6 / 512, row / 16 - 1 / 512) over 1/16 of the atlas each way, and a linear
// filter at its edges blends in the texel just outside, with the atlas wrapping round.
struct Footprint {
    int left, top, right, bottom;  // texels, inclusive, before wrapping
};

Footprint ReadByQuad(int k) {
    const double u0 = (k / 16) * 32.0 / 512.0 + 0.01171875, v0 = (k % 16) * 32.0 / 512.0 - 1.0 / 512.0;
    const double left = u0 * kEdge, top = v0 * kEdge, right = left + 32.0, bottom = top + 32.0;
    // A sample at texel coordinate t blends the texels whose centres lie within one texel of t.
    return {static_cast<int>(std::floor(left - 0.5)), static_cast<int>(std::floor(top - 0.5)),
            static_cast<int>(std::ceil(right + 0.5)) - 1, static_cast<int>(std::ceil(bottom + 0.5)) - 1};
}

TEST(FontResource, NoGlyphReachesIntoAnotherCharactersQuadEvenFiltered) {
    const std::vector<std::uint8_t> font = CommittedFont();
    ASSERT_EQ(font.size(), static_cast<std::size_t>(kFontResourceBytes));
    const Footprint space = ReadByQuad(0);
    ASSERT_EQ(space.left, 5);  // columns 6..37 shown, 5 and 38 half blended in
    ASSERT_EQ(space.right, 38);
    ASSERT_EQ(space.top, -2);  // rows -1..30 shown, -2 and 31 half blended in
    ASSERT_EQ(space.bottom, 31);
    int seenByOwnQuad = 0;
    for (int k = 0; k < 256; ++k) {
        const Footprint f = ReadByQuad(k);
        for (int y = f.top; y <= f.bottom; ++y) {
            for (int x = f.left; x <= f.right; ++x) {
                const int wx = (x + kEdge) % kEdge, wy = (y + kEdge) % kEdge;
                if (!Lit(font, wx, wy)) {
                    continue;
                }
                const int owner = 16 * (wx / 32) + wy / 32;
                if (owner == k) {
                    ++seenByOwnQuad;
                } else {
                    ADD_FAILURE() << "code " << 32 + k << " shows a pixel of code " << 32 + owner << " at ("
                                  << wx << ", " << wy << ")";
                    return;
                }
            }
        }
    }
    // Every lit pixel is seen by its own quad.
    int lit = 0;
    for (int y = 0; y < kEdge; ++y) {
        for (int x = 0; x < kEdge; ++x) {
            lit += Lit(font, x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(seenByOwnQuad, lit);
}

TEST(FontResource, ExpansionKeepsTheBitOrderAndRowPitch) {
    std::vector<std::uint8_t> bits(64 * kEdge, 0);
    bits[0] = 0x80;            // row 0, pixel 0
    bits[1] = 0x01;            // row 0, pixel 15
    bits[64 * 3 + 63] = 0x41;  // row 3, pixels 505 and 511
    std::vector<std::uint32_t> pixels(kEdge * kEdge, 0x12345678);
    ExpandFontBitmap(bits.data(), pixels.data());
    auto at = [&pixels](int x, int y) { return pixels[static_cast<std::size_t>(y) * kEdge + x]; };
    EXPECT_EQ(at(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(at(1, 0), 0u);
    EXPECT_EQ(at(15, 0), 0xFFFFFFFFu);
    EXPECT_EQ(at(505, 3), 0xFFFFFFFFu);
    EXPECT_EQ(at(511, 3), 0xFFFFFFFFu);
    EXPECT_EQ(at(510, 3), 0u);
    EXPECT_EQ(at(0, 1), 0u);
}

TEST(FontResource, GlyphWidthIsTheRightmostLitOffsetOverAllRowsOfTheCell) {
    std::vector<std::uint32_t> pixels(kEdge * kEdge, 0);
    auto light = [&pixels](int k, int offset, int row) {
        pixels[static_cast<std::size_t>(32 * (k % 16) + row) * kEdge + 32 * (k / 16) + offset] = 0xFFFFFFFF;
    };
    light(1, 31, 0);   // rightmost column: 31; its right neighbour, cell 17, stays empty
    light(2, 0, 5);    // lit only in the first column: counts as empty
    light(3, 20, 3);   // the widest row decides
    light(3, 25, 9);
    light(3, 12, 30);
    light(16, 7, 31);  // column-major: cell 16 is the top cell of the second column
    std::int8_t widths[256];
    ComputeGlyphWidths(pixels.data(), widths);
    EXPECT_EQ(widths[0], 24);
    EXPECT_EQ(widths[1], 31);
    EXPECT_EQ(widths[17], 24);
    EXPECT_EQ(widths[2], 24);
    EXPECT_EQ(widths[3], 25);
    EXPECT_EQ(widths[16], 7);
    EXPECT_EQ(widths[255], 24);
}

class FontTextureTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        font_ = CommittedFont();
        ASSERT_EQ(font_.size(), static_cast<std::size_t>(kFontResourceBytes));
        platform::RegisterResource(platform::kFontResource, font_);
        CreateStockTextures();
    }
    void TearDown() override {
        platform::RegisterResource(platform::kFontResource, {});
        EngineTest::TearDown();
    }
    std::vector<std::uint8_t> font_;
};

TEST_F(FontTextureTest, StartUpExpandsTheResourceIntoTheFontTextureAndWidths) {
    // Widths of the committed font: the space cell is empty; narrow and wide glyphs start at column 7.
    EXPECT_EQ(g_glyphWidths[' ' - 32], 24);
    EXPECT_EQ(g_glyphWidths['i' - 32], 11);
    EXPECT_EQ(g_glyphWidths['n' - 32], 20);
    EXPECT_EQ(g_glyphWidths['m' - 32], 29);
    EXPECT_EQ(g_glyphWidths['W' - 32], 31);
    EXPECT_EQ(g_glyphWidths['0' - 32], 22);

    std::vector<std::uint8_t> texels;
    ASSERT_TRUE(g_device->ReadTexture(FontTexture, 0, &texels));
    ASSERT_EQ(texels.size(), static_cast<std::size_t>(kEdge) * kEdge * 4);
    int mismatches = 0;
    for (int y = 0; y < kEdge; ++y) {
        for (int x = 0; x < kEdge; ++x) {
            const std::size_t i = (static_cast<std::size_t>(y) * kEdge + x) * 4;
            const std::uint8_t want = Lit(font_, x, y) ? 0xFF : 0x00;
            for (int c = 0; c < 4; ++c) {
                mismatches += texels[i + c] != want ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(EngineTest, AMissingFontResourceLeavesAnEmptyFontWithDefaultWidths) {
    platform::RegisterResource(platform::kFontResource, {});
    CreateStockTextures();
    std::vector<std::uint8_t> texels;
    ASSERT_TRUE(g_device->ReadTexture(FontTexture, 0, &texels));
    EXPECT_EQ(std::count(texels.begin(), texels.end(), 0), static_cast<std::ptrdiff_t>(texels.size()));
    EXPECT_EQ(g_glyphWidths['A' - 32], 24);
}

}  // namespace
