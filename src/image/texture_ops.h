// The texture commands' own state: the seam through which a resized slot's texture is made.
#pragma once

#include "platform/gpu/types.h"

// Makes the texture of a resized slot: a square render target with a full mip chain. Tests replace it
// to see a failed creation.
using SlotTextureMaker = gpu::TextureId (*)(int edge, gpu::Format format);
extern SlotTextureMaker g_makeSlotTexture;
gpu::TextureId MakeSlotTexture(int edge, gpu::Format format);
