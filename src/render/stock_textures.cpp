// The textures made once at start-up: the texture-slot pool, the screen-copy sets, the bitmap font with
// its glyph widths, and the white, spot, ring, plasma and desktop textures.
#include "render/stock_textures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/message_box.h"
#include "platform/resources.h"
#include "render/project_shaders.h"
#include "render/texture_slots.h"
#include "runtime/command.h"
#include "runtime/display.h"
#include "runtime/engine_buffers.h"
#include "runtime/numeric.h"
#include "runtime/screen.h"

gpu::TextureId FontTexture = gpu::kNoTexture;
gpu::TextureId DesktopTexture = gpu::kNoTexture;
gpu::TextureId WhiteTexture = gpu::kNoTexture;
gpu::TextureId SpotTexture = gpu::kNoTexture;
gpu::TextureId RingTexture = gpu::kNoTexture;
gpu::TextureId PlasmaTexture = gpu::kNoTexture;
std::int8_t g_glyphWidths[256];

namespace {

constexpr int kFontEdge = 512;
constexpr int kFontRowBytes = kFontEdge / 8;
constexpr int kFontBitmapBytes = kFontRowBytes * kFontEdge;
constexpr int kCellEdge = 32;
constexpr int kSlotEdge = 512;
// The result code a failed slot creation reports: Direct3D's "out of video memory".
constexpr long kOutOfVideoMemory = -2005532292L;

std::uint32_t Grey(int v) { return static_cast<std::uint32_t>(v) * 0x01010101u; }

gpu::TextureId CreateTarget(int edge) {
    return g_device->CreateTexture(edge, edge, 0, gpu::Format::BGRA8, true);
}

gpu::TextureId CreateDynamic(int edge, int levels) {
    return g_device->CreateTexture(edge, edge, levels, gpu::Format::BGRA8, false);
}

// Linear copies from each level to the next, as the mip rebuilding of the slots does.
void FillMipChain(gpu::TextureId texture) {
    const int levels = g_device->TextureLevels(texture);
    for (int level = 0; level + 1 < levels; ++level) {
        g_device->StretchRect(texture, level, nullptr, texture, level + 1, nullptr, gpu::Filter::Linear);
    }
}

// Distance of texel (x, y) from the centre of a 512 x 512 picture, in single precision.
float CentreDistance(int x, int y) { return std::sqrt(static_cast<float>(x * x + y * y)); }

// Copies the font resource into the font work buffer, or into `local` when that buffer is missing or too
// small for it. Returns the bytes to expand; a missing or short resource leaves the rest zero.
const std::uint8_t* LoadFontResource(std::vector<std::uint8_t>* local) {
    const std::span<const std::uint8_t> resource = platform::FindResource(platform::kFontResource);
    if (resource.size() < static_cast<std::size_t>(kFontBitmapOffset + kFontBitmapBytes)) {
        std::fprintf(stderr, "font resource %d is missing or shorter than %d bytes\n",
                     platform::kFontResource, kFontResourceBytes);
    }
    const std::int64_t workBytes = static_cast<std::int64_t>(ToInt32Trunc(g_screenWidth)) *
                                   static_cast<std::int64_t>(ToInt32Trunc(g_screenWidth));
    std::uint8_t* buffer = g_fontBitmap;
    std::size_t capacity = static_cast<std::size_t>(std::max<std::int64_t>(workBytes, 0));
    if (buffer == nullptr || capacity < static_cast<std::size_t>(kFontResourceBytes)) {
        local->assign(kFontResourceBytes, 0);
        buffer = local->data();
        capacity = local->size();
    }
    std::memset(buffer, 0, kFontResourceBytes);
    if (!resource.empty()) {
        std::memcpy(buffer, resource.data(), std::min(resource.size(), capacity));
    }
    return buffer;
}

}  // namespace

void ExpandFontBitmap(const std::uint8_t* bits, std::uint32_t* pixels) {
    for (int y = 0; y < kFontEdge; ++y) {
        const std::uint8_t* row = bits + static_cast<std::size_t>(y) * kFontRowBytes;
        std::uint32_t* out = pixels + static_cast<std::size_t>(y) * kFontEdge;
        for (int x = 0; x < kFontEdge; ++x) {
            out[x] = (row[x / 8] & (0x80u >> (x % 8))) != 0 ? 0xFFFFFFFFu : 0u;
        }
    }
}

void ComputeGlyphWidths(const std::uint32_t* pixels, std::int8_t* widths) {
    for (int cx = 0; cx < 16; ++cx) {
        for (int cy = 0; cy < 16; ++cy) {
            int w = 0;
            for (int row = 0; row < kCellEdge; ++row) {
                const std::uint32_t* line =
                    pixels + static_cast<std::size_t>(kCellEdge * cy + row) * kFontEdge + kCellEdge * cx;
                for (int offset = kCellEdge - 1; offset >= 0; --offset) {
                    if (line[offset] != 0) {
                        w = std::max(w, offset);
                        break;
                    }
                }
            }
            widths[16 * cx + cy] = static_cast<std::int8_t>(w == 0 ? 24 : w);
        }
    }
}

void UploadSquareTexture(const std::uint32_t* pixels, gpu::TextureId texture, short size) {
    if (size <= 0) {
        return;
    }
    g_device->WriteTexture(texture, 0, pixels, static_cast<std::size_t>(size) * 4);
}

void CreateStockTextures() {
    // One work buffer for every upload: the largest picture is 512 x 512. The shader edit buffer is made
    // here too.
    std::vector<std::uint32_t> work(static_cast<std::size_t>(kFontEdge) * kFontEdge, 0u);
    std::uint32_t* p = work.data();
    if (g_shaderEditBuffer == nullptr) {
        g_shaderEditBuffer = static_cast<char*>(AllocateEngineBuffer(kShaderEditBufferBytes, "shader edit"));
    }

    // The font and its glyph widths.
    std::vector<std::uint8_t> localFont;
    const std::uint8_t* font = LoadFontResource(&localFont);
    FontTexture = g_device->CreateTexture(kFontEdge, kFontEdge, 1, gpu::Format::BGRA8, false);
    if (FontTexture == gpu::kNoTexture) {
        platform::MessageBox("font texture creation error", nullptr);
    }
    ExpandFontBitmap(font + kFontBitmapOffset, p);
    ComputeGlyphWidths(p, g_glyphWidths);
    if (FontTexture != gpu::kNoTexture) {
        UploadSquareTexture(p, FontTexture, kFontEdge);
    }

    // Screen copies and the slot pool. Their pictures start transparent black rather than undefined: the
    // device's textures read as zero until written, and take memory only from their first use on.
    const int copyEdges[3] = {512, 1024, 2048};
    for (int set = 0; set < 3; ++set) {
        for (int copy = 0; copy < 3; ++copy) {
            g_screenCopySets[set][copy] = CreateTarget(copyEdges[set]);
        }
    }
    std::copy(g_screenCopySets[0], g_screenCopySets[0] + 3, g_screenCopy);
    for (int slot = 0; slot < kTextureSlots; ++slot) {
        g_textureSlotSize[slot] = slot < kStockTextureSlots ? kSlotEdge : 0;
        g_textureSlots[slot] = gpu::kNoTexture;
    }
    for (int slot = 0; slot < kStockTextureSlots; ++slot) {
        g_textureSlots[slot] = CreateTarget(kSlotEdge);
        if (g_textureSlots[slot] == gpu::kNoTexture) {
            platform::MessageBox(std::to_string(kOutOfVideoMemory).c_str(), "tex");
        }
    }

    DesktopTexture = CreateDynamic(1024, 0);
    WhiteTexture = CreateDynamic(32, 0);
    SpotTexture = CreateDynamic(512, 0);
    RingTexture = CreateDynamic(512, 0);
    PlasmaTexture = CreateDynamic(256, 0);

    // White, with alpha 0.
    std::fill(p, p + 32 * 32, 0x00FFFFFFu);
    UploadSquareTexture(p, WhiteTexture, 32);

    // Spot: 255 at the centre falling to 0 at radius 255, in all four channels.
    for (int y = -256; y < 256; ++y) {
        for (int x = -256; x < 256; ++x) {
            const float d = CentreDistance(x, y);
            const int v = d <= 255.f ? ToInt32Trunc(255.f - d) : 0;
            p[static_cast<std::size_t>(y + 256) * 512 + static_cast<std::size_t>(x + 256)] = Grey(v);
        }
    }
    UploadSquareTexture(p, SpotTexture, 512);

    // Ring: the distance itself, 255 from radius 255 outward.
    for (int y = -256; y < 256; ++y) {
        for (int x = -256; x < 256; ++x) {
            const float d = CentreDistance(x, y);
            const int v = d <= 255.f ? ToInt32Trunc(d) : 255;
            p[static_cast<std::size_t>(y + 256) * 512 + static_cast<std::size_t>(x + 256)] = Grey(v);
        }
    }
    UploadSquareTexture(p, RingTexture, 512);

    // Plasma: two sines, one along the rows and one along the columns; angles in degrees.
    const double degree = kPi / 180.0;
    for (int r = 0; r < 256; ++r) {
        for (int c = 0; c < 256; ++c) {
            const double v = 127.0 + 63.5 * std::sin(360.0 * c / 256.0 * degree) +
                             63.5 * std::sin(360.0 * r / 256.0 * degree);
            p[static_cast<std::size_t>(r) * 256 + static_cast<std::size_t>(c)] = Grey(ToInt32Trunc(v));
        }
    }
    UploadSquareTexture(p, PlasmaTexture, 256);

    // The procedural pictures get defined mip levels, filled from level 0.
    for (gpu::TextureId texture : {WhiteTexture, SpotTexture, RingTexture, PlasmaTexture}) {
        FillMipChain(texture);
    }
}
