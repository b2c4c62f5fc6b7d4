// The engine buffers the start-up allocates for the run: the font bitmap, the text and shader-name
// buffers, the CPU image, the shared vertex and index buffers, the back buffer and the depth texture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gpu/types.h"

extern std::uint8_t* g_fontBitmap;  // 1280 x 1280 bytes
extern char* g_textBuffer;          // 10,000 bytes
extern char* g_shaderNameTable;     // 4,096 bytes
extern std::uint8_t* g_cpuImage;    // 16,777,216 bytes
extern gpu::BufferId g_quadVB, g_quadIB, g_particleVB;
extern gpu::TextureId g_backBuffer, g_depthTexture;
// Allocates zero-filled memory that lives until exit; shows a message and returns null on failure.
void* AllocateEngineBuffer(std::size_t bytes, const char* what);
