// Helpers of the drawing tests: a headless device, vertex upload, read-back and pixel access.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/gpu/device.h"
#include "support/headless_device.h"

namespace drawtest {

// One read-back pixel with channels in the byte order the device returns them (blue, green, red,
// alpha). The fields are ints so that differences in Near can go negative, and the defaulted ==
// compares all four channels.
struct Bgra {
    int b, g, r, a;
    bool operator==(const Bgra&) const = default;
};

// Lets gtest print a pixel in assertion messages, for example BGRA(64,128,191,128).
inline std::ostream& operator<<(std::ostream& out, const Bgra& p) {
    return out << "BGRA(" << p.b << "," << p.g << "," << p.r << "," << p.a << ")";
}

// Within tolerance per channel.
inline bool Near(const Bgra& a, const Bgra& b, int tolerance) {
    // Checks |x - y| <= tolerance from both sides without calling abs. With 130 against 128 and a
    // tolerance of 1, x - y is 2, so the pair fails.
    auto close = [tolerance](int x, int y) { return x - y <= tolerance && y - x <= tolerance; };
    return close(a.b, b.b) && close(a.g, b.g) && close(a.r, b.r) && close(a.a, b.a);
}

// A headless device of the given back-buffer size with OpenGL errors counted; the test fails on any.
class DrawTest : public ::testing::Test {
protected:
    // An ASSERT inside a void helper returns from the helper only. If creation fails, device_
    // stays null and width_ and height_ keep their old values.
    void MakeDevice(int width, int height) {
        std::string error;
        device_ = CreateHeadlessDevice(width, height, &error);
        ASSERT_NE(device_, nullptr) << error;
        width_ = width;
        height_ = height;
    }
    void SetUp() override { MakeDevice(64, 48); }
    // The counters are checked only when a device exists. A subclass that overrides this must call
    // it to keep the checks.
    void TearDown() override {
        if (device_) {
            EXPECT_EQ(device_->DebugErrorCount(), 0u) << "OpenGL reported errors";
            EXPECT_EQ(device_->Counters().refusedCalls, 0u) << "the device refused a call";
        }
    }

    template <typename T>
    gpu::BufferId Upload(const std::vector<T>& items) {
        // An empty vector gives zero bytes.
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

    // Leaving the target out reads the back buffer. readWidth_ is set to the width of the texture
    // just read, so At must be given the vector from the most recent Read.
    std::vector<std::uint8_t> Read(gpu::TextureId target = gpu::kNoTexture) {
        if (target == gpu::kNoTexture) {
            target = device_->BackBuffer();
        }
        std::vector<std::uint8_t> bgra;
        EXPECT_TRUE(device_->ReadRenderTarget(target, &bgra));
        readWidth_ = device_->TextureWidth(target);
        return bgra;
    }

    Bgra At(const std::vector<std::uint8_t>& bgra, int x, int y) const {
        // Rows are readWidth_ pixels of 4 bytes each: for a width of 64, pixel (10, 2) starts at
        // (2 * 64 + 10) * 4 = 552.
        const std::size_t i = (static_cast<std::size_t>(y) * readWidth_ + x) * 4;
        return {bgra[i], bgra[i + 1], bgra[i + 2], bgra[i + 3]};
    }

    std::unique_ptr<gpu::Device> device_;
    std::vector<gpu::BufferId> buffers_;
    int width_ = 0, height_ = 0;
    int readWidth_ = 0;
};

// A vertex of the 20-byte layout: position and one coordinate pair.
struct PosUv {
    // Five floats of 4 bytes each make the 20-byte stride.
    float x, y, z, u, v;
};

}  // namespace drawtest
