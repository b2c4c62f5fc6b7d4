// The textures made once at start-up and the bitmap font with its glyph widths.
#pragma once

#include <cstdint>

#include "platform/gpu/types.h"

extern gpu::TextureId FontTexture, DesktopTexture, WhiteTexture, SpotTexture, RingTexture, PlasmaTexture;
extern std::int8_t g_glyphWidths[256];  // GlyphWidths: advance width of the character in cell k (code 32 + k)
constexpr int kFontResourceBytes = 32774;  // 5-byte header, 512 rows of 64 bytes, 1 trailing byte
constexpr int kFontBitmapOffset = 5;
// Expands the 512 x 512 one-bit font bitmap (most significant bit leftmost) into 0xFFFFFFFF / 0 pixels.
void ExpandFontBitmap(const std::uint8_t* bits, std::uint32_t* pixels);
// Glyph widths from expanded 512 x 512 pixels: per cell the largest offset of a row's rightmost lit pixel,
// 24 for a cell with none beyond offset 0.
void ComputeGlyphWidths(const std::uint32_t* pixels, std::int8_t* widths);
// Writes size x size tightly packed 0xAARRGGBB pixels into level 0 of a texture.
void UploadSquareTexture(const std::uint32_t* pixels, gpu::TextureId texture, short size);
// Makes the texture-slot pool, the screen-copy sets, the font and the stock textures.
void CreateStockTextures();
