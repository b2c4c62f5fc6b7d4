// The texture slots, the screen copies and the binding of textures to sampler stages.
#pragma once

#include <cstdint>

#include "platform/gpu/types.h"

extern int g_bindLock;  // binding helpers do nothing while it is 1
constexpr int kTextureSlots = 256;
constexpr int kStockTextureSlots = 69;  // slots 0..68: 512 x 512 render targets made at start-up
extern gpu::TextureId g_textureSlots[kTextureSlots];  // kNoTexture where nothing was made or loaded
extern std::int32_t g_textureSlotSize[kTextureSlots];  // edge length in pixels
extern gpu::TextureId g_screenCopy[3];                 // the current set: copies #0, #1 and #2
extern gpu::TextureId g_screenCopySets[3][3];          // the sets of 512, 1024 and 2048 pixels
extern int g_grabFilter;                                // 0 none, 1 point, 2 linear
extern int g_grabBuildsMips;                            // non-zero: every grab rebuilds mip levels 1..8
// The texture indices BindTexture takes besides the slots 0..255: a fresh grab into a screen copy, the
// font and the depth texture. Commands pass their parameter straight through.
enum BoundTexture : int { kBindScreenGrab = -1, kBindFont = -2, kBindDepth = -3 };
// Binds texture slot `index` (0..255), a fresh grab into copy #copy (kBindScreenGrab), the font
// (kBindFont) or the depth texture (kBindDepth) on sampler stage `stage`; nothing while the bind lock is
// on or for values out of range.
void BindTexture(int stage, int index, int copy);
void GrabScreen(int copy);  // copies the current render target into screen copy #copy
void BuildMips8(gpu::TextureId texture);
void BuildMipsForSlot(int slot);
int GetScreenCopyEdge();  // edge length of the current screen-copy set
