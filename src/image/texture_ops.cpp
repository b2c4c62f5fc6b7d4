// Texture operations: a picture file into a slot, a slot recreated at another size and format, the
// start-up desktop capture into a slot, and the filters of a sampler.
#include "image/texture_ops.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/assets/image_file.h"
#include "platform/message_box.h"
#include "render/stock_textures.h"
#include "render/texture_slots.h"
#include "runtime/command.h"
#include "runtime/display.h"

SlotTextureMaker g_makeSlotTexture = &MakeSlotTexture;

namespace {

constexpr int kDesktopEdge = 1024;
constexpr std::int32_t kResizeSlots = 70;
constexpr std::int32_t kResizeEdges[8] = {32, 64, 128, 256, 512, 1024, 2048, 4096};
constexpr gpu::Format kResizeFormats[4] = {gpu::Format::BGRA8, gpu::Format::RGBA16F, gpu::Format::RGBA32F,
                                           gpu::Format::RGBA16};
constexpr std::uint32_t kMaxAnisotropy = 16;

bool SlotHasTexture(int slot) {
    return slot >= 0 && slot < kTextureSlots && g_textureSlots[slot] != gpu::kNoTexture;
}

// A sampler the device has: pixel samplers 0..7 and vertex samplers 257..260.
bool IsSampler(int index) {
    return (index >= 0 && index < gpu::kPixelSamplers) ||
           (index >= gpu::kVertexSamplerBase && index < gpu::kVertexSamplerBase + gpu::kVertexSamplers);
}

// A command's filter value as a filter; values the device has no filter for sample linearly.
gpu::Filter SamplerFilter(int value) {
    return value >= 0 && value <= 3 ? static_cast<gpu::Filter>(value) : gpu::Filter::Linear;
}

}  // namespace

gpu::TextureId MakeSlotTexture(int edge, gpu::Format format) {
    return g_device->CreateTexture(edge, edge, 0, format, true);
}

// p1 texture slot 0..255; string: the picture file's name.
void OpLoadImage() {
    const int slot = ReadParam(g_pc, 1);
    if (!SlotHasTexture(slot)) return;
    char name[kStringMaxChars + 1];
    CopyCommandString(g_pc, name, kStringMaxChars);
    platform::Picture picture;
    if (!platform::LoadPicture(name, &picture)) return;
    const gpu::TextureId texture = g_textureSlots[slot];
    const int width = g_device->TextureWidth(texture);
    const int height = g_device->TextureHeight(texture);
    gpu::Format format = gpu::Format::BGRA8;
    if (!g_device->TextureFormat(texture, &format)) return;
    const std::vector<std::uint8_t> texels =
        platform::PictureTexels(platform::ResamplePicture(picture, width, height), format);
    if (texels.empty()) return;
    const std::size_t pitch = static_cast<std::size_t>(width) * static_cast<std::size_t>(gpu::Device::TexelBytes(format));
    if (!g_device->WriteTexture(texture, 0, texels.data(), pitch)) return;
    BuildMipsForSlot(slot);
}

// p1 texture slot 0..69, p2 edge index 0..7 (32 to 4096 pixels), p3 format index 0..3.
void OpTextureResize() {
    const auto slot = static_cast<std::uint32_t>(ReadParam(g_pc, 1));
    const auto edgeIndex = static_cast<std::uint32_t>(ReadParam(g_pc, 2));
    const auto formatIndex = static_cast<std::uint32_t>(ReadParam(g_pc, 3));
    if (slot >= static_cast<std::uint32_t>(kResizeSlots) || edgeIndex > 7 || formatIndex > 3) return;
    const std::int32_t edge = kResizeEdges[edgeIndex];
    const gpu::Format format = kResizeFormats[formatIndex];
    if (g_textureSlots[slot] != gpu::kNoTexture) {
        g_device->ReleaseTexture(g_textureSlots[slot]);
        g_textureSlots[slot] = gpu::kNoTexture;
    }
    g_textureSlots[slot] = g_makeSlotTexture(edge, format);
    if (g_textureSlots[slot] == gpu::kNoTexture) platform::MessageBox("texture resize", "error");
    g_textureSlotSize[slot] = edge;
}

// p1 texture slot 0..255.
void OpDesktopToTexture() {
    const int slot = ReadParam(g_pc, 1);
    if (!SlotHasTexture(slot)) return;
    // The capture is sampled by its own size; an empty capture gives opaque black.
    const platform::DesktopCapture& desktop = g_desktopCapture;
    const std::int64_t w = desktop.width, h = desktop.height;
    const bool empty = w <= 0 || h <= 0 || desktop.pixels.size() != static_cast<std::size_t>(w * h);
    static std::vector<std::uint8_t> texels(static_cast<std::size_t>(kDesktopEdge) * kDesktopEdge * 4);
    std::uint8_t* out = texels.data();
    for (std::int64_t r = 0; r < kDesktopEdge; ++r) {
        const std::int64_t y = (r * h) / kDesktopEdge;
        for (std::int64_t c = 0; c < kDesktopEdge; ++c, out += 4) {
            const std::uint32_t rgb = empty ? 0u : desktop.pixels[static_cast<std::size_t>(y * w + (c * w) / kDesktopEdge)];
            out[0] = static_cast<std::uint8_t>(rgb);
            out[1] = static_cast<std::uint8_t>(rgb >> 8);
            out[2] = static_cast<std::uint8_t>(rgb >> 16);
            out[3] = 0xFF;
        }
    }
    g_device->WriteTexture(DesktopTexture, 0, texels.data(), static_cast<std::size_t>(kDesktopEdge) * 4);
    g_device->StretchRect(DesktopTexture, 0, nullptr, g_textureSlots[slot], 0, nullptr, gpu::Filter::Linear);
}

// p1 sampler index, p2 magnification, p3 minification and p4 mip filter (0 none, 1 point, 2 linear,
// 3 anisotropic), p5 largest anisotropy.
void OpSamplerFilter() {
    const int sampler = ReadParam(g_pc, 1);
    if (!IsSampler(sampler)) return;
    gpu::SamplerState& state = g_device->Sampler(sampler);
    state.mag = SamplerFilter(ReadParam(g_pc, 2));
    state.min = SamplerFilter(ReadParam(g_pc, 3));
    state.mip = SamplerFilter(ReadParam(g_pc, 4));
    state.maxAnisotropy = static_cast<std::uint32_t>(std::clamp<int>(ReadParam(g_pc, 5), 1, kMaxAnisotropy));
}
