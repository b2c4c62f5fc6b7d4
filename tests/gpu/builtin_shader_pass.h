// Helpers of the texture and built-in shader tests: a headless device with the engine's texture globals
// and built-in shaders made as at start-up, pictures put on targets and read back, and a full-screen pass
// drawn the way the pass machinery draws it (pass-through vertex shader, a clip-space quad over the
// viewport with texture coordinates moved by k/W, k/H, a grab into screen copy #0 first).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/gpu/device.h"

namespace passtest {

struct Bgra {
    int b, g, r, a;
    bool operator==(const Bgra&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Bgra& p) {
    return out << "BGRA(" << p.b << "," << p.g << "," << p.r << "," << p.a << ")";
}

// A picture as 0xAARRGGBB values, top row first.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> argb;
    std::uint32_t At(int x, int y) const { return argb[static_cast<std::size_t>(y) * width + x]; }
    Bgra Channels(int x, int y) const;
};

// A test picture whose every pixel differs from its neighbours in all four channels.
Picture Pattern(int width, int height);
// A picture of one colour.
Picture Solid(int width, int height, std::uint32_t argb);

class PassTest : public ::testing::Test {
protected:
    // A headless device with a back buffer of the given size, the stock textures and the built-in shaders.
    void MakeEngine(int width, int height);
    void SetUp() override { MakeEngine(64, 48); }
    void TearDown() override;

    // Writes a picture onto level 0 of a render target (the back buffer by default) through a copy from a
    // plain texture.
    void Put(const Picture& picture, gpu::TextureId target = gpu::kNoTexture);
    // Level `level` of a texture as a picture.
    Picture Get(gpu::TextureId texture, int level = 0);
    Picture GetBackBuffer() { return Get(device_->BackBuffer()); }

    // Draws the pass quad over g_viewport of the current target with PassThroughVS and the pixel shader,
    // after grabbing the target into screen copy #0, with depth, culling, blending and alpha test off.
    void DrawPass(gpu::ShaderId pixelShader, float k = 0.5f);
    // Runs one command of an operator, given as project text.
    void Run(const std::string& command, void (*op)());
    // Sets pixel register `reg` to (value, 0, 0, 0).
    void SetRegister(int reg, float value);
    // Nearest-texel or bilinear reads on a pixel sampler.
    void SetFilter(int sampler, gpu::Filter filter);

    std::unique_ptr<gpu::Device> device_;
    gpu::BufferId quadVertices_ = gpu::kNoBuffer;
    gpu::BufferId quadIndices_ = gpu::kNoBuffer;
    std::vector<std::uint8_t> program_;
};

}  // namespace passtest
