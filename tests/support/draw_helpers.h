// Helpers of the drawing tests: a headless device, vertex upload, read-back and pixel access.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/device.h"
#include "support/engine_fixture.h"
#include "support/headless_device.h"
#include "support/pixels.h"

namespace drawtest {

using ::Bgra;
using ::Near;

// A headless device of the given back-buffer size with OpenGL errors counted; the test fails on any.
class DrawTest : public HeadlessDeviceTest {
protected:
    void MakeDevice(int width, int height) {
        ASSERT_NO_FATAL_FAILURE(OpenDevice(width, height));
        width_ = width;
        height_ = height;
    }
    // MakeDevice, with the engine drawing on the device over its whole back buffer.
    void MakeEngine(int width, int height) {
        MakeDevice(width, height);
        if (!device_) return;
        DrawEngineOn(*device_);
        FitScreenToBackBuffer();
    }
    void SetUp() override { MakeDevice(64, 48); }

    template <typename T>
    gpu::BufferId Upload(const std::vector<T>& items) {
        const std::size_t bytes = items.size() * sizeof(T);
        const gpu::BufferId buffer = device_->CreateBuffer(bytes);
        EXPECT_NE(buffer, gpu::kNoBuffer);
        EXPECT_TRUE(device_->WriteBuffer(buffer, 0, items.data(), bytes));
        buffers_.push_back(buffer);
        return buffer;
    }

    gpu::ShaderId Shader(gpu::ShaderStage stage, const std::string& glsl) {
        std::string log;
        const gpu::ShaderId id = device_->CreateShader(stage, glsl, &log);
        EXPECT_NE(id, gpu::kNoShader) << log;
        return id;
    }

    std::vector<std::uint8_t> Read(gpu::TextureId target = gpu::kNoTexture) {
        if (target == gpu::kNoTexture) {
            target = device_->BackBuffer();
        }
        std::vector<std::uint8_t> bgra;
        EXPECT_TRUE(device_->ReadRenderTarget(target, &bgra));
        readWidth_ = device_->TextureWidth(target);
        return bgra;
    }

    Bgra At(const std::vector<std::uint8_t>& bgra, int x, int y) const { return PixelAt(bgra, readWidth_, x, y); }

    std::vector<gpu::BufferId> buffers_;
    int width_ = 0, height_ = 0;
    int readWidth_ = 0;
};

// A vertex of the 20-byte layout: position and one coordinate pair.
struct PosUv {
    float x, y, z, u, v;
};

}  // namespace drawtest
