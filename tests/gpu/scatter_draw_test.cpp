// Stored meshes on a real device: boxes scattered on a known point set land where the camera puts
// them, a tethered spin draws its lines, and a picture rendered into a slot, read back into the CPU
// image and sampled into points gives its bright pixels back as points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/point_sets.h"
#include "platform/gpu/math.h"
#include "render/materials_lights.h"
#include "render/mesh_slots.h"
#include "render/presets.h"
#include "render/scratch_mesh.h"
#include "render/texture_slots.h"
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/display.h"
#include "runtime/engine_buffers.h"
#include "runtime/opcodes.h"
#include "support/draw_helpers.h"
#include "support/program.h"

namespace {

using drawtest::Bgra;

class ScatterDraw : public drawtest::DrawTest {
protected:
    void SetUp() override {
        MakeEngine(1280, 768);
        g_aspectFactorX = g_aspectFactorY = 1.f;
        g_bindLock = -1;
        g_lastMeshSlot = 63;
        g_world = IdentityMatrix;
        InitOpcodeTable();
        if (g_cpuImage == nullptr) g_cpuImage = static_cast<std::uint8_t*>(AllocateEngineBuffer(16777216, "image"));
        StoreBox(1);
    }
    void TearDown() override {
        DrawTest::TearDown();
        g_device = nullptr;
        g_project = nullptr;
        g_projectBase = nullptr;
    }

    // A white box of half edge 0.5 about the origin in the slot (12 triangles).
    void StoreBox(int slot) {
        for (int i = 0; i < 8; ++i) {
            EngineVertex& v = g_scratchVertices[i];
            v = EngineVertex{};
            v.x = (i & 1) ? 0.5f : -0.5f;
            v.y = (i & 2) ? 0.5f : -0.5f;
            v.z = (i & 4) ? 0.5f : -0.5f;
            v.diffuse = 0xFFFFFFFF;
        }
        const std::uint32_t faces[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                         2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        std::copy(std::begin(faces), std::end(faces), g_scratchIndices);
        g_meshSlotVB[slot] = device_->CreateBuffer(8 * sizeof(EngineVertex));
        g_meshSlotIB[slot] = device_->CreateBuffer(sizeof faces);
        g_scratchVertexCount = g_meshSlotVertexCount[slot] = 8;
        g_scratchIndexCount = g_meshSlotIndexCount[slot] = 36;
        g_scratchTriangleCount = g_meshSlotTriangleCount[slot] = 12;
        FillMeshSlot(slot);
        g_slotBounds[slot] = {0.f, 0.f, 0.f, 1.4f};
    }

    void Run(const std::string& text, void (*op)()) {
        program_ = AssembleOrDie(text + "\nEnd\n");
        g_project = program_.data();
        g_projectBase = program_.data();
        g_pc = 0;
        op();
    }

    // The pixel where a world point lands through g_view and projection mode 0.
    static void PixelOf(const gpu::Vec3& p, int* x, int* y) {
        const gpu::Vec3 ndc = gpu::Vec3TransformCoord(p, gpu::MatMultiply(g_view, g_projection));
        *x = static_cast<int>((ndc.x * 0.5f + 0.5f) * 1280.f);
        *y = static_cast<int>((0.5f - ndc.y * 0.5f) * 768.f);
    }

    // The camera of the tests: from (0, 0, -4) at the origin.
    void Camera() {
        Run("CameraKey 0 0 -4000 0 0 0 0", OpCameraKey);
        SetProjectionMode(0);
        device_->Clear(true, true, 0xFF000000, 1.f);
    }

    std::vector<std::uint8_t> program_;
};

TEST_F(ScatterDraw, BoxesOnAPointSetLandOnTheirProjectedCentres) {
    // Material 3: red ambient under a white ambient light, so a lit box is red.
    g_materialTable[3] = gpu::Material{};
    g_materialTable[3].ambient = {1.f, 0.f, 0.f, 1.f};
    device_->Rs().lighting = true;
    device_->Rs().ambient = 0xFFFFFFFF;
    for (int i = 0; i < 8; ++i) device_->EnableLight(i, false);
    g_pointPositions[2][0] = {-150, 0, 0};
    g_pointPositions[2][1] = {0, 0, 0};
    g_pointPositions[2][2] = {150, 80, 0};
    g_pointCounts[2] = 3;
    Camera();
    Run("ScatterMesh 1 -4 3 0 0 0 0 0 0 0 0 p15=3 p16=3\nScatterSource 2 0 0 0 0", OpScatterMesh);

    const std::vector<std::uint8_t> picture = Read();
    const gpu::Vec3 centres[3] = {{-1.5f, 0.f, 0.f}, {0.f, 0.f, 0.f}, {1.5f, 0.8f, 0.f}};
    const Bgra red{0, 0, 255, 255}, black{0, 0, 0, 255};
    for (const gpu::Vec3& c : centres) {
        int x = 0, y = 0;
        PixelOf(c, &x, &y);
        EXPECT_TRUE(drawtest::Near(At(picture, x, y), red, 2)) << x << "," << y << ": " << At(picture, x, y);
    }
    // Between the instances and far from all three: the clear colour.
    int x = 0, y = 0;
    PixelOf({-0.75f, 0.f, 0.f}, &x, &y);
    EXPECT_TRUE(drawtest::Near(At(picture, x, y), black, 0)) << At(picture, x, y);
    PixelOf({0.f, -1.5f, 0.f}, &x, &y);
    EXPECT_TRUE(drawtest::Near(At(picture, x, y), black, 0)) << At(picture, x, y);
}

TEST_F(ScatterDraw, TetheredSpinDrawsItsLines) {
    device_->Rs().lighting = false;  // lines and boxes show their vertex colours
    Camera();
    // One instance at the origin (box size 0); its line runs from the anchor (-2, 1, -1) to (0, 0, -1).
    Run("ScatterSpinTethered 1 -4 0 0 1 0 0 0 0 0 0 0 0 0 p17=-2000 p18=1000 p19=-1000", OpScatterSpinTethered);
    const std::vector<std::uint8_t> picture = Read();
    for (const float f : {0.2f, 0.35f}) {
        int x = 0, y = 0;
        PixelOf({-2.f * (1.f - f), 1.f * (1.f - f), -1.f}, &x, &y);
        int bestRed = 0, bestOther = 255;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const Bgra p = At(picture, x + dx, y + dy);
                if (p.r > bestRed) {
                    bestRed = p.r;
                    bestOther = std::max(p.g, p.b);
                }
            }
        }
        EXPECT_GE(bestRed, 200) << "line near " << x << "," << y;
        EXPECT_LE(bestOther, 40) << "line near " << x << "," << y;
    }
    // Off the line: the clear colour; the box: white.
    int x = 0, y = 0;
    PixelOf({-1.f, -0.5f, -1.f}, &x, &y);
    EXPECT_TRUE(drawtest::Near(At(picture, x, y), Bgra{0, 0, 0, 255}, 0)) << At(picture, x, y);
    PixelOf({0.f, -0.3f, 0.f}, &x, &y);
    EXPECT_TRUE(drawtest::Near(At(picture, x, y), Bgra{255, 255, 255, 255}, 0)) << At(picture, x, y);
    EXPECT_TRUE(device_->Rs().antialiasedLines);
}

TEST_F(ScatterDraw, PictureReadBackBecomesPoints) {
    // Slot 5: a 512 target, black with a red 64 x 64 square in its top-left corner and a blue bottom row.
    const gpu::TextureId target = device_->CreateTexture(512, 512, 1, gpu::Format::BGRA8, true);
    ASSERT_NE(target, gpu::kNoTexture);
    g_textureSlots[5] = target;
    g_textureSlotSize[5] = 512;
    device_->SetRenderTarget(target);
    device_->Clear(true, false, 0xFF000000, 1.f);
    gpu::Viewport square;
    square.width = square.height = 64;
    ASSERT_TRUE(device_->SetViewport(square));
    device_->Clear(true, false, 0xFFFF0000, 1.f);
    gpu::Viewport bottom;
    bottom.y = 511;
    bottom.width = 512;
    bottom.height = 1;
    ASSERT_TRUE(device_->SetViewport(bottom));
    device_->Clear(true, false, 0xFF0000FF, 1.f);
    device_->SetRenderTarget(device_->BackBuffer());

    g_cpuImageEdge = 0;
    Run("TextureToImage 5", OpTextureToImage);
    ASSERT_EQ(g_cpuImageEdge, 512);
    // Image row 0 is the texture's bottom row (blue: bytes B, G, R, A); row 511 its top row.
    const std::uint8_t* row0 = g_cpuImage;
    const std::uint8_t* row511 = g_cpuImage + 511 * 512 * 4;
    EXPECT_EQ(std::vector<int>(row0, row0 + 4), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(std::vector<int>(row511, row511 + 4), (std::vector<int>{0, 0, 255, 255}));
    EXPECT_EQ(std::vector<int>(row511 + 64 * 4, row511 + 65 * 4), (std::vector<int>{0, 0, 0, 255}));

    // Red pixels (byte 2 near 255) on an 8-pixel grid: the square's 8 x 8 sample centres.
    Run("ImageToPoints 2 255 2 1 8 10 0 0", OpImageToPoints);
    ASSERT_EQ(g_pointCounts[1], 64);
    for (int i = 0; i < 64; ++i) {
        const PointRecord& p = g_pointPositions[1][i];
        EXPECT_EQ(p.x, 4 + 8 * (i % 8) - 256) << i;
        EXPECT_EQ(p.z, 452 + 8 * (i / 8) - 256) << i;  // image rows 448..511 are texture rows 63..0
        EXPECT_EQ(p.y, 255) << i;
    }

    // A float target or one whose size is no read-back level is refused: image and edge stay.
    const gpu::TextureId floating = device_->CreateTexture(256, 256, 1, gpu::Format::RGBA16F, true);
    g_textureSlots[6] = floating;
    g_textureSlotSize[6] = 256;
    const gpu::TextureId odd = device_->CreateTexture(100, 100, 1, gpu::Format::BGRA8, true);
    g_textureSlots[7] = odd;
    g_textureSlotSize[7] = 100;
    for (const char* text : {"TextureToImage 6", "TextureToImage 7", "TextureToImage 300"}) {
        Run(text, OpTextureToImage);
        EXPECT_EQ(g_cpuImageEdge, 512) << text;
        EXPECT_EQ(row511[2], 255) << text;
    }
}

}  // namespace
