// Helpers of the texture, built-in shader and image-pass tests: a headless device with the engine's
// texture globals, mesh slot 0 and built-in shaders made as at start-up, pictures put on targets and read
// back, full-screen passes drawn by the pass machinery, and commands run through the opcode table.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/device.h"
#include "support/headless_device.h"
#include "support/pixels.h"

namespace passtest {

using ::Bgra;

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

class PassTest : public HeadlessDeviceTest {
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

    // Draws the pass quad over g_viewport of the current target with PassThroughVS and the pixel shader
    // (DrawScreenQuad: a grab into screen copy #0 first; depth, culling, blending and alpha test off).
    void DrawPass(gpu::ShaderId pixelShader);
    // Runs one command of an operator, given as project text.
    void Run(const std::string& command, void (*op)());
    // Runs every command of a short program (project text, without End) through the opcode table, in
    // order; commands that reach past the program read zeros.
    void RunProgram(const std::string& text);
    // Sets pixel register `reg` to (value, 0, 0, 0).
    void SetRegister(int reg, float value);
    // Nearest-texel or bilinear reads on a pixel sampler.
    void SetFilter(int sampler, gpu::Filter filter);

    std::vector<std::uint8_t> program_;
};

}  // namespace passtest
