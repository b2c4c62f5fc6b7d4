// The stock textures made at start-up, on a device without a context (which keeps what is written into
// texture levels): the slot pool, the screen-copy sets and the procedural pictures' texels.
#include <cstdint>
#include <vector>

#include "platform/message_box.h"
#include "render/project_shaders.h"
#include "render/stock_textures.h"
#include "render/texture_slots.h"
#include "runtime/display.h"
#include "support/engine_fixture.h"

namespace {

class StockTextures : public EngineTest {
protected:
    // Each test starts from the base engine fixture and then builds the stock textures, so every
    // check below sees the textures exactly as they are after start-up.
    void SetUp() override {
        EngineTest::SetUp();
        CreateStockTextures();
    }

    // Texel (x, y) of level 0 as 0xAARRGGBB.
    std::uint32_t Texel(gpu::TextureId texture, int x, int y) {
        // ReadTexture fills this with level 0's bytes. The test fails through EXPECT_TRUE if the
        // device cannot read the texture, and the index check below then falls back to the marker
        // value.
        std::vector<std::uint8_t> bytes;
        EXPECT_TRUE(g_device->ReadTexture(texture, 0, &bytes));
        // Four bytes per texel, in rows of the texture's width. For example, texel (1, 2) of a
        // 512-wide texture starts at byte (2 * 512 + 1) * 4 = 4100.
        const std::size_t i = (static_cast<std::size_t>(y) * g_device->TextureWidth(texture) + x) * 4;
        // A texel whose last byte lies past the read data gives a marker value that matches none
        // of the expected texels, so the comparison fails instead of reading out of bounds.
        if (i + 3 >= bytes.size()) {
            return 0xDEADBEEF;
        }
        // The bytes are stored blue, green, red, alpha and are packed little-endian into
        // 0xAARRGGBB. Only the alpha byte is widened first, because shifting it by 24 as an int
        // could reach the sign bit.
        return bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) |
               (static_cast<std::uint32_t>(bytes[i + 3]) << 24);
    }
};

TEST_F(StockTextures, SlotPoolAndScreenCopySetsHaveTheirSizesAndFullChains) {
    for (int slot = 0; slot < kTextureSlots; ++slot) {
        // The stock slots hold 512-square textures with a full mip chain of 10 levels (512, 256,
        // …, 1). Every slot past them is empty and has a recorded size of 0.
        if (slot < kStockTextureSlots) {
            ASSERT_NE(g_textureSlots[slot], gpu::kNoTexture) << slot;
            EXPECT_EQ(g_textureSlotSize[slot], 512);
            EXPECT_EQ(g_device->TextureWidth(g_textureSlots[slot]), 512);
            EXPECT_EQ(g_device->TextureLevels(g_textureSlots[slot]), 10);
        } else {
            EXPECT_EQ(g_textureSlots[slot], gpu::kNoTexture) << slot;
            EXPECT_EQ(g_textureSlotSize[slot], 0);
        }
    }
    // The three screen-copy sets differ only in edge length. Each set's chain is full, so the
    // level count grows by one per doubling: 10 levels for 512, 11 for 1024, 12 for 2048.
    const int edges[3] = {512, 1024, 2048};
    for (int set = 0; set < 3; ++set) {
        for (int copy = 0; copy < 3; ++copy) {
            const gpu::TextureId texture = g_screenCopySets[set][copy];
            EXPECT_EQ(g_device->TextureWidth(texture), edges[set]);
            EXPECT_EQ(g_device->TextureHeight(texture), edges[set]);
            EXPECT_EQ(g_device->TextureLevels(texture), 10 + set);
        }
    }
    // After start-up, the current copies are those of set 0, which is why the copy edge reads 512.
    for (int copy = 0; copy < 3; ++copy) {
        EXPECT_EQ(g_screenCopy[copy], g_screenCopySets[0][copy]);
    }
    EXPECT_EQ(GetScreenCopyEdge(), 512);
    // The desktop texture also has a full chain: 1024 gives 11 levels. The font texture has a
    // single level.
    EXPECT_EQ(g_device->TextureWidth(DesktopTexture), 1024);
    EXPECT_EQ(g_device->TextureLevels(DesktopTexture), 11);
    EXPECT_EQ(g_device->TextureLevels(FontTexture), 1);
    EXPECT_NE(g_shaderEditBuffer, nullptr);
    // Creating the stock textures must not raise any message box.
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

TEST_F(StockTextures, ProceduralTexelsFollowTheirFormulas) {
    struct Case {
        const char* what;
        gpu::TextureId* texture;
        int x, y;
        std::uint32_t argb;
    };
    const Case cases[] = {
        {"white: alpha 0", &WhiteTexture, 0, 0, 0x00FFFFFF},
        {"white", &WhiteTexture, 31, 31, 0x00FFFFFF},
        {"spot centre", &SpotTexture, 256, 256, 0xFFFFFFFF},
        {"spot corner", &SpotTexture, 0, 0, 0x00000000},
        {"spot at distance 100", &SpotTexture, 356, 256, 0x9B9B9B9B},   // 255 - 100
        {"spot at distance 5 (3, 4)", &SpotTexture, 259, 252, 0xFAFAFAFA},
        {"spot at distance 255", &SpotTexture, 256, 1, 0x00000000},
        {"spot at distance 254.24", &SpotTexture, 510, 245, 0x00000000},  // sqrt(254^2 + 11^2)
        {"ring centre", &RingTexture, 256, 256, 0x00000000},
        {"ring at distance 100", &RingTexture, 256, 156, 0x64646464},
        {"ring at distance 10.44 (truncated)", &RingTexture, 266, 253, 0x0A0A0A0A},  // sqrt(100 + 9)
        {"ring outside", &RingTexture, 511, 511, 0xFFFFFFFF},
        {"ring at row 511", &RingTexture, 256, 511, 0xFFFFFFFF},
        {"plasma (0, 0)", &PlasmaTexture, 0, 0, 0x7F7F7F7F},
        {"plasma (64, 64)", &PlasmaTexture, 64, 64, 0xFEFEFEFE},
        {"plasma (192, 192)", &PlasmaTexture, 192, 192, 0x00000000},
        {"plasma column 64, row 0", &PlasmaTexture, 64, 0, 0xBEBEBEBE},  // 127 + 63.5
        {"plasma column 32, row 0", &PlasmaTexture, 32, 0, 0xABABABAB},  // 127 + 63.5 sin 45 = 171.9
    };
    // The table holds the addresses of the global texture handles and dereferences them only when
    // comparing, so each case reads the handle that SetUp created.
    for (const Case& c : cases) {
        EXPECT_EQ(Texel(*c.texture, c.x, c.y), c.argb) << c.what;
    }
}

}  // namespace
