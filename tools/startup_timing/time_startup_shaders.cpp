// Measures, on a headless device, the start-up cost of the 45 built-in shaders and of the stock textures:
// the creation of every shader (compile and link), the first draw with each pixel shader (where the
// driver may finish its work lazily), and CreateStockTextures. Prints the figures of each round.
//
//   time_startup_shaders [ROUNDS]
//
// Mesa keeps compiled shaders in an on-disk cache; set MESA_SHADER_CACHE_DISABLE=true for cold figures.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "render/builtin_shaders.h"
#include "render/scratch_mesh.h"
#include "render/stock_textures.h"
#include "render/texture_slots.h"
#include "runtime/display.h"
#include "runtime/engine_buffers.h"

namespace {

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Draws a small quad with every pixel shader once and waits for the pictures.
void DrawWithEveryShader() {
    gpu::Device& device = *g_device;
    EngineVertex quad[4] = {};
    const float corners[4][2] = {{-1.f, 1.f}, {1.f, 1.f}, {1.f, -1.f}, {-1.f, -1.f}};
    for (int i = 0; i < 4; ++i) {
        quad[i].x = corners[i][0];
        quad[i].y = corners[i][1];
        quad[i].uv[0][0] = (corners[i][0] + 1.f) / 2.f;
        quad[i].uv[0][1] = (1.f - corners[i][1]) / 2.f;
    }
    const std::uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    const gpu::BufferId vertices = device.CreateBuffer(sizeof quad);
    const gpu::BufferId indexBuffer = device.CreateBuffer(sizeof indices);
    device.WriteBuffer(vertices, 0, quad, sizeof quad);
    device.WriteBuffer(indexBuffer, 0, indices, sizeof indices);
    device.Rs().zEnable = false;
    device.Rs().cull = gpu::Cull::None;
    device.SetLayout(gpu::VertexLayout::Engine());
    device.SetStream(vertices);
    device.SetIndices(indexBuffer);
    gpu::Viewport small;
    small.width = 16;
    small.height = 16;
    device.SetViewport(small);
    for (const BuiltinShader& shader : g_builtinShaders) {
        if (shader.stage != gpu::ShaderStage::Pixel) {
            continue;
        }
        device.SetVertexShader(PassThroughVS);
        device.SetPixelShader(*shader.handle);
        device.DrawIndexed(gpu::Prim::TriangleList, 0, 2);
    }
    device.SetPixelShader(gpu::kNoShader);
    device.SetVertexShader(gpu::kNoShader);
    std::vector<std::uint8_t> pixels;
    device.ReadRenderTarget(device.BackBuffer(), &pixels);  // waits for the draws
    device.ReleaseBuffer(vertices);
    device.ReleaseBuffer(indexBuffer);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    platform::RecordMessageBoxes();
    std::printf("round  create 45 shaders (ms)  first draws of 43 (ms)  stock textures (ms)\n");
    for (int round = 0; round < rounds; ++round) {
        std::string error;
        gpu::DeviceConfig config;
        config.window = nullptr;
        std::unique_ptr<gpu::Device> device = gpu::Device::Create(config, &error);
        if (!device) {
            std::fprintf(stderr, "no headless device: %s\n", error.c_str());
            return 1;
        }
        g_device = device.get();
        g_backBuffer = device->BackBuffer();
        g_depthTexture = device->DepthTexture();

        auto start = std::chrono::steady_clock::now();
        CompileBuiltinShaders();
        const double createMs = MsSince(start);

        start = std::chrono::steady_clock::now();
        DrawWithEveryShader();
        const double drawMs = MsSince(start);

        start = std::chrono::steady_clock::now();
        CreateStockTextures();
        std::vector<std::uint8_t> pixels;
        device->ReadTexture(g_textureSlots[0], 9, &pixels);  // waits for the fills
        const double stockMs = MsSince(start);

        std::printf("%5d  %23.1f  %22.1f  %19.1f\n", round + 1, createMs, drawMs, stockMs);
        for (const BuiltinShader& shader : g_builtinShaders) {
            if (*shader.handle == gpu::kNoShader) {
                std::printf("       %s was not created\n", shader.name);
            }
        }
        g_device = nullptr;
    }
    return 0;
}
