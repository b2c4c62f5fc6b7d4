// Texture binding and the texture commands on a device without a context: which texture lands on which
// stage, the bind lock, the material of OpBindTextureMaterial and the screen-copy set.
#include <string>

#include "platform/message_box.h"
#include "render/materials_lights.h"
#include "render/presets.h"
#include "render/stock_textures.h"
#include "render/texture_slots.h"
#include "runtime/command.h"
#include "runtime/display.h"
#include "runtime/engine_buffers.h"
#include "runtime/opcodes.h"
#include "support/engine_fixture.h"

namespace {

class TextureSlots : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        CreateStockTextures();
        g_bindLock = -1;
        g_renderTargetSlot = -1;
        g_viewport = g_device->GetViewport();
        for (int i = 0; i < 255; ++i) {
            g_materialTable[i] = gpu::Material{};
            g_materialTable[i].power = static_cast<float>(i);
        }
    }
};

TEST_F(TextureSlots, BindTextureChoosesSlotGrabFontOrDepthAndIgnoresValuesOutOfRange) {
    struct Case {
        int stage, index, copy;
        gpu::TextureId want;  // kUnchanged: the stage keeps what it had
    };
    const gpu::TextureId kUnchanged{0xFFFF};
    const Case cases[] = {
        {0, 5, 0, g_textureSlots[5]},
        {3, 68, 2, g_textureSlots[68]},
        {0, 100, 0, gpu::kNoTexture},  // an empty slot unbinds the stage
        {0, -1, 1, g_screenCopy[1]},
        {2, -1, 0, g_screenCopy[0]},
        {0, -2, 0, FontTexture},
        {0, -3, 0, g_depthTexture},
        {0, -1, 3, kUnchanged},  // no copy #3
        {0, 5, 3, kUnchanged},   // the copy number is checked for every index
        {0, 5, -1, kUnchanged},
        {0, -4, 0, kUnchanged},
        {0, 256, 0, kUnchanged},
        {7, 1, 0, g_textureSlots[1]},
    };
    for (const Case& c : cases) {
        g_device->SetTexture(c.stage, WhiteTexture);
        BindTexture(c.stage, c.index, c.copy);
        const gpu::TextureId want = c.want == kUnchanged ? WhiteTexture : c.want;
        EXPECT_EQ(g_device->Texture(c.stage), want) << "stage " << c.stage << " index " << c.index << " copy "
                                                    << c.copy;
    }
    // Stages beyond 7 are never reached, not even the vertex samplers.
    BindTexture(8, 5, 0);
    BindTexture(-1, 5, 0);
    BindTexture(257, 5, 0);
    EXPECT_EQ(g_device->Texture(257), gpu::kNoTexture);
}

TEST_F(TextureSlots, TheBindLockStopsBindTextureButNotTheCommandThatSetsIt) {
    g_device->SetTexture(1, WhiteTexture);
    Run("BindTextureMaterial 0 1 7 12", &OpBindTextureMaterial);
    EXPECT_EQ(g_bindLock, 1);
    EXPECT_EQ(g_device->Texture(0), g_textureSlots[7]);
    EXPECT_EQ(g_device->GetMaterial().power, 12.f);

    BindTexture(1, 3, 0);
    EXPECT_EQ(g_device->Texture(1), WhiteTexture);

    // A locked command still binds its own texture; lock values other than 0 and 1 leave the lock.
    Run("BindTextureMaterial 1 5 9 13", &OpBindTextureMaterial);
    EXPECT_EQ(g_bindLock, 1);
    EXPECT_EQ(g_device->Texture(1), g_textureSlots[9]);
    EXPECT_EQ(g_device->GetMaterial().power, 13.f);

    Run("BindTextureMaterial 0 0 9 13", &OpBindTextureMaterial);
    EXPECT_EQ(g_bindLock, -1);
    BindTexture(1, 3, 0);
    EXPECT_EQ(g_device->Texture(1), g_textureSlots[3]);
}

TEST_F(TextureSlots, BindTextureMaterialTakesAnyNegativeTextureAsAFreshGrabAndMaterial255AsNone) {
    struct Case {
        const char* command;
        int stage;
        gpu::TextureId texture;  // expected on the stage
        float power;             // expected material, by its marker
    };
    const Case cases[] = {
        {"BindTextureMaterial 0 -1 -2 4", 0, g_screenCopy[0], 4.f},  // -2 is not the font here
        {"BindTextureMaterial 2 -1 -3 254", 2, g_screenCopy[0], 254.f},
        {"BindTextureMaterial 0 -1 6 255", 0, g_textureSlots[6], 254.f},  // no material: the last stays
        {"BindTextureMaterial 0 -1 256 -1", 0, g_textureSlots[6], 254.f},  // no texture, no material
        {"BindTextureMaterial 8 -1 6 3", 0, g_textureSlots[6], 3.f},       // stage 8: no texture
    };
    for (const Case& c : cases) {
        Run(c.command, &OpBindTextureMaterial);
        EXPECT_EQ(g_device->Texture(c.stage), c.texture) << c.command;
        EXPECT_EQ(g_device->GetMaterial().power, c.power) << c.command;
        EXPECT_EQ(g_bindLock, -1) << c.command;
    }
}

TEST_F(TextureSlots, SelectGrabSizeSwitchesTheCurrentCopySet) {
    Run("SelectGrabSize 2", &OpSelectGrabSize);
    EXPECT_EQ(g_screenCopy[0], g_screenCopySets[2][0]);
    EXPECT_EQ(g_screenCopy[2], g_screenCopySets[2][2]);
    EXPECT_EQ(GetScreenCopyEdge(), 2048);
    Run("SelectGrabSize 3", &OpSelectGrabSize);
    Run("SelectGrabSize -1", &OpSelectGrabSize);
    EXPECT_EQ(GetScreenCopyEdge(), 2048);
    Run("SelectGrabSize 1", &OpSelectGrabSize);
    EXPECT_EQ(g_screenCopy[1], g_screenCopySets[1][1]);
    EXPECT_EQ(GetScreenCopyEdge(), 1024);
}

TEST_F(TextureSlots, CommandsOnEmptySlotsOrTheBackBufferDoNothing) {
    g_renderTargetSlot = -1;
    Run("RebuildTargetMips", &OpRebuildTargetMips);
    Run("CaptureToTexture 100 2 1", &OpCaptureToTexture);
    Run("CaptureToTexture 300 2 1", &OpCaptureToTexture);
    Run("CaptureScreen 100 2 1", &OpCaptureScreen);
    Run("CaptureScreen -1 2 1", &OpCaptureScreen);
    BuildMipsForSlot(100);
    BuildMipsForSlot(-5);
    // A chain shorter than the count the size asks for is filled as far as it goes, without a box.
    g_textureSlots[100] = g_device->CreateTexture(64, 64, 3, gpu::Format::BGRA8, true);
    g_textureSlotSize[100] = 64;
    BuildMipsForSlot(100);
    EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
}

}  // namespace
