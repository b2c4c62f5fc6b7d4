// Files on a headless device: pictures loaded into texture slots with their mip levels rebuilt, the
// desktop sample copied into a slot, and a .x mesh drawn through the fixed-function pipeline with its
// material where its world transform puts it.
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "geometry/model_files.h"
#include "image/texture_ops.h"
#include "platform/assets/decode_process.h"
#include "platform/assets/image_file.h"
#include "platform/gpu/math.h"
#include "render/builtin_shaders.h"
#include "render/materials_lights.h"
#include "render/texture_slots.h"
#include "render/transforms.h"
#include "runtime/display.h"
#include "runtime/opcodes.h"
#include "support/builtin_shader_pass.h"
#include "support/program.h"
#include "support/stb.h"

namespace {

namespace fs = std::filesystem;
using passtest::Bgra;
using passtest::PassTest;
using passtest::Picture;

// Quadrant colours as BGRA: red top left, green top right, blue bottom left, white bottom right.
const Bgra kQuadrants[4] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {255, 255, 255, 255}};

Bgra QuadrantAt(int x, int y, int edgeX, int edgeY) {
    return kQuadrants[(y >= edgeY / 2 ? 2 : 0) + (x >= edgeX / 2 ? 1 : 0)];
}

class FilesOnDevice : public PassTest {
protected:
    void SetUp() override {
        MakeEngine(64, 48);
        fixtures_ = fs::current_path();
    }
    void TearDown() override {
        fs::current_path(fixtures_);
        PassTest::TearDown();
    }

    // The quadrant centres of a picture of the given size.
    static void ExpectQuadrants(const Picture& picture, int tolerance, const std::string& what) {
        for (int q = 0; q < 4; ++q) {
            const int x = (q % 2) * picture.width / 2 + picture.width / 4;
            const int y = (q / 2) * picture.height / 2 + picture.height / 4;
            EXPECT_TRUE(Near(picture.Channels(x, y), kQuadrants[q], tolerance))
                << what << " quadrant " << q << ": " << picture.Channels(x, y);
        }
    }

    fs::path fixtures_;
};

TEST_F(FilesOnDevice, PicturesLoadIntoSlotsWithTheirMipsAndTheDesktopIsCopiedIntoASlot) {
    fs::current_path(TempDir());
    std::vector<std::uint8_t> rgba(64u * 64u * 4u);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const Bgra q = QuadrantAt(x, y, 64, 64);
            std::uint8_t* p = &rgba[(static_cast<std::size_t>(y) * 64 + x) * 4];
            p[0] = static_cast<std::uint8_t>(q.r);
            p[1] = static_cast<std::uint8_t>(q.g);
            p[2] = static_cast<std::uint8_t>(q.b);
            p[3] = static_cast<std::uint8_t>(q.a);
        }
    }
    ASSERT_NE(stbi_write_png("quads.png", 64, 64, 4, rgba.data(), 64 * 4), 0);

    // Slot 5 (512 x 512): level 0 and the rebuilt level 1.
    Run("LoadImage 5 \"quads.png\"", &OpLoadImage);
    ExpectQuadrants(Get(g_textureSlots[5], 0), 2, "level 0");
    ExpectQuadrants(Get(g_textureSlots[5], 1), 2, "level 1");
    ExpectQuadrants(Get(g_textureSlots[5], 4), 2, "level 4");

    // Drawn back over the 64 x 48 back buffer through sampler 0 with anisotropic filtering and linear
    // mips: the quadrants stay where they are.
    Run("SamplerFilter 0 3 3 2 8", &OpSamplerFilter);
    device_->SetTexture(0, g_textureSlots[5]);
    DrawPass(CopyPS);
    const Picture back = GetBackBuffer();
    EXPECT_TRUE(Near(back.Channels(16, 12), kQuadrants[0], 2)) << back.Channels(16, 12);
    EXPECT_TRUE(Near(back.Channels(48, 12), kQuadrants[1], 2)) << back.Channels(48, 12);
    EXPECT_TRUE(Near(back.Channels(16, 36), kQuadrants[2], 2)) << back.Channels(16, 36);
    EXPECT_TRUE(Near(back.Channels(48, 36), kQuadrants[3], 2)) << back.Channels(48, 36);

    // A half-float slot of 64 x 64: level 1 holds the picture as floats.
    Run("TextureResize 6 1 1", &OpTextureResize);
    Run("LoadImage 6 \"quads.png\"", &OpLoadImage);
    std::vector<std::uint8_t> halves;
    ASSERT_TRUE(device_->ReadTexture(g_textureSlots[6], 1, &halves));
    ASSERT_EQ(halves.size(), 32u * 32u * 8u);
    std::uint16_t red[4];
    std::memcpy(red, &halves[(8u * 32u + 8u) * 8u], sizeof red);
    EXPECT_EQ(red[0], platform::HalfFromFloat(1.f));
    EXPECT_EQ(red[1], 0);
    EXPECT_EQ(red[2], 0);
    EXPECT_EQ(red[3], platform::HalfFromFloat(1.f));

    // The desktop sample reaches the slot (a linear stretch from 1024 to 512).
    platform::DesktopCapture desktop;
    desktop.width = 800;
    desktop.height = 600;
    desktop.pixels.resize(800u * 600u);
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            const Bgra q = QuadrantAt(x, y, 800, 600);
            desktop.pixels[static_cast<std::size_t>(y) * 800 + x] =
                static_cast<std::uint32_t>((q.r << 16) | (q.g << 8) | q.b);
        }
    }
    g_desktopCapture = desktop;
    Run("DesktopToTexture 3", &OpDesktopToTexture);
    ExpectQuadrants(Get(g_textureSlots[3], 0), 2, "desktop in slot 3");
}

TEST_F(FilesOnDevice, DrawXMeshDrawsSubset0WithItsMaterialWhereTheWorldPutsIt) {
    Run("LoadXMesh 2 \"models/quad.x\"", &OpLoadXMesh);
    ASSERT_TRUE(g_meshTable[2].loaded);
    g_world = IdentityMatrix;
    gpu::Material red{};
    red.ambient = {1.f, 0.f, 0.f, 1.f};
    red.diffuse = {0.f, 0.f, 0.f, 1.f};
    g_materialTable[5] = red;

    struct Case {
        const char* command;
        int insideX, insideY;    // a pixel the quad covers
        int outsideX, outsideY;  // a pixel it leaves
    };
    // The quad spans x, y 0..1 at z 6 (file z 1 moved by its frame): with identity view and projection
    // it fills the top-right quarter of the 64 x 48 target once moved to z 0.5.
    const Case cases[] = {
        {"DrawXMesh 2 0 0 -5500 10000 0 0 0 200 5 0", 48, 12, 16, 12},
        {"DrawXMesh 2 0 0 6500 10000 1800 0 0 200 5 0", 16, 12, 48, 12},  // turned by pi: top left
        {"DrawXMesh 2 0 0 -2500 5000 0 0 0 200 5 0", 40, 18, 56, 6},       // half size
        {"DrawXMesh 2 -1000 -1000 -5500 10000 0 0 0 200 5 0", 16, 36, 48, 12},  // moved down left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        device_->SetRenderTarget(device_->BackBuffer());
        device_->Clear(true, true, 0xFF000000u, 1.f);
        device_->SetTransform(gpu::Transform::View, IdentityMatrix);
        device_->SetTransform(gpu::Transform::Projection, IdentityMatrix);
        device_->SetVertexShader(gpu::kNoShader);
        device_->SetPixelShader(gpu::kNoShader);
        device_->Rs().cull = gpu::Cull::None;
        device_->Rs().lighting = true;
        device_->Rs().ambient = 0xFFFFFFFFu;
        device_->Stage(0).colorOp = gpu::TexOp::Modulate;
        device_->Stage(0).alphaOp = gpu::TexOp::SelectArg1;
        Run(c.command, &OpDrawXMesh);
        const Picture back = GetBackBuffer();
        EXPECT_TRUE(Near(back.Channels(c.insideX, c.insideY), {0, 0, 255, 255}, 2))
            << back.Channels(c.insideX, c.insideY);
        EXPECT_TRUE(Near(back.Channels(c.outsideX, c.outsideY), {0, 0, 0, 255}, 2))
            << back.Channels(c.outsideX, c.outsideY);
        EXPECT_EQ(std::memcmp(&device_->GetTransform(gpu::Transform::World), &g_world, sizeof g_world), 0);
    }
}

// A named pipe (no writer: opening it for reading would wait for ever) is a file that cannot be opened:
// the slot keeps what it held, and the decoding process never sees it.
TEST_F(FilesOnDevice, LoadImageDoesNotWaitOnANamedPipe) {
    const Picture before = Get(g_textureSlots[5], 0);
    fs::current_path(TempDir());
    ASSERT_EQ(::mkfifo("pipe.png", 0600), 0);
    const std::uint64_t started = platform::DecodeProcessesStarted();
    const std::size_t failed = platform::DecodeFailures().size();
    Run("LoadImage 5 \"pipe.png\"", &OpLoadImage);
    EXPECT_EQ(Get(g_textureSlots[5], 0).argb, before.argb);
    EXPECT_EQ(platform::DecodeProcessesStarted(), started);
    EXPECT_EQ(platform::DecodeFailures().size(), failed);
}

}  // namespace
