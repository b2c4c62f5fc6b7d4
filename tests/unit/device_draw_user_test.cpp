// The device's draws from memory, its anti-aliased line state and the texture format query, on the
// device without a context (what the operators' CPU tests see).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/gpu/device.h"

namespace {

// The buffer is bound as the stream first, so the test can show that a draw from memory reports no
// stream and unbinds stream zero, which the later Draw then finds empty.
TEST(DeviceDrawUser, RecordsTheVertexBytesAndLeavesStreamZeroUnbound) {
    auto device = gpu::Device::CreateNull();
    std::vector<gpu::DrawRecord> draws;
    device->SetDrawObserver([&](const gpu::DrawRecord& r) { draws.push_back(r); });
    const gpu::BufferId buffer = device->CreateBuffer(1024);
    device->SetStream(buffer);
    EXPECT_FALSE(device->Rs().antialiasedLines);
    device->Rs().antialiasedLines = true;

    struct Vertex {
        float x, y, z;
        std::uint32_t colour;
        float pad[13];
    };
    // Three floats, a 32-bit colour and 13 floats make 17 four-byte members, 68 bytes; the stride
    // passed below and the recorded stride of 68 rest on this size.
    static_assert(sizeof(Vertex) == 68);
    // A line list of 2 lines takes 2 x 2 = 4 vertices, so the record must carry 4 x 68 = 272
    // bytes, all of the array.
    Vertex lines[4] = {};
    for (int i = 0; i < 4; ++i) lines[i].x = static_cast<float>(i);
    device->DrawUser(gpu::Prim::LineList, lines, 2, sizeof(Vertex));
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].prim, gpu::Prim::LineList);
    EXPECT_FALSE(draws[0].indexed);
    EXPECT_EQ(draws[0].primCount, 2u);
    EXPECT_EQ(draws[0].stride, 68u);
    EXPECT_EQ(draws[0].stream, gpu::kNoBuffer);
    EXPECT_TRUE(draws[0].states.antialiasedLines);
    ASSERT_EQ(draws[0].vertices.size(), sizeof lines);
    // Vertex 3 read back from the recorded bytes still has x = 3, so the record holds the vertices
    // in their order.
    EXPECT_EQ(reinterpret_cast<const Vertex*>(draws[0].vertices.data())[3].x, 3.f);

    // The next buffer draw finds no stream until one is set again.
    device->Draw(gpu::Prim::TriangleList, 0, 1);
    EXPECT_EQ(draws.back().stream, gpu::kNoBuffer);
    // Counts of 0 and null vertices draw nothing.
    device->DrawUser(gpu::Prim::LineList, lines, 0, sizeof(Vertex));
    // Neither call here adds a record: the count stays at the first DrawUser plus the buffer Draw.
    device->DrawUser(gpu::Prim::LineList, nullptr, 2, sizeof(Vertex));
    EXPECT_EQ(draws.size(), 2u);
}

// TextureFormat gives a texture's format and whether it was created as a render target, and
// returns false for kNoTexture or an id the device never made.
TEST(DeviceDrawUser, TextureFormatQuery) {
    auto device = gpu::Device::CreateNull();
    const gpu::TextureId target = device->CreateTexture(64, 64, 1, gpu::Format::BGRA8, true);
    const gpu::TextureId floating = device->CreateTexture(32, 32, 1, gpu::Format::RGBA16F, false);
    gpu::Format format{};
    bool renderTarget = false;
    ASSERT_TRUE(device->TextureFormat(target, &format, &renderTarget));
    EXPECT_EQ(format, gpu::Format::BGRA8);
    EXPECT_TRUE(renderTarget);
    ASSERT_TRUE(device->TextureFormat(floating, &format, &renderTarget));
    EXPECT_EQ(format, gpu::Format::RGBA16F);
    EXPECT_FALSE(renderTarget);
    EXPECT_FALSE(device->TextureFormat(gpu::kNoTexture, &format));
    EXPECT_FALSE(device->TextureFormat(gpu::TextureId{9999}, &format));
}

}  // namespace
