// Texture slots, screen copies, grabs, mip rebuilding, texture binding and the capture commands.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/message_box.h"
#include "render/materials_lights.h"
#include "render/presets.h"
#include "render/stock_textures.h"
#include "render/texture_slots.h"
#include "runtime/command.h"
#include "runtime/display.h"
#include "runtime/engine_buffers.h"
#include "runtime/screen.h"

gpu::TextureId g_textureSlots[kTextureSlots];
std::int32_t g_textureSlotSize[kTextureSlots];
gpu::TextureId g_screenCopy[3];
gpu::TextureId g_screenCopySets[3][3];
int g_grabFilter = 0;
int g_grabBuildsMips = 0;

namespace {

// The rectangle of a viewport; coordinates beyond the int range become a rectangle no surface holds,
// which the copy then refuses.
gpu::Rect ViewportRect(const gpu::Viewport& v) {
    auto edge = [](std::uint64_t value) {
        return value > static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                   ? std::numeric_limits<int>::max()
                   : static_cast<int>(value);
    };
    return {edge(v.x), edge(v.y), edge(std::uint64_t{v.x} + v.width), edge(std::uint64_t{v.y} + v.height)};
}

// The filter value of a command or global as the device's filter (0 none, 1 point, 2 linear; any other
// value makes the copy fail, as the device refuses it).
gpu::Filter CopyFilter(int value) { return static_cast<gpu::Filter>(static_cast<std::uint32_t>(value)); }

bool IsSlot(int index) { return index >= 0 && index < kTextureSlots; }

// Fills levels 1..levels of a texture, each from the level above by a linear copy. A missing texture has
// nothing to fill, and a chain shorter than asked is filled as far as it goes. The device makes the
// levels when something first needs them: most passes that build them read level 0 only.
void BuildMipLevels(gpu::TextureId texture, int levels) {
    if (texture == gpu::kNoTexture) {
        return;
    }
    levels = std::min(levels, g_device->TextureLevels(texture) - 1);
    if (levels > 0 && !g_device->BuildMipChainLater(texture, levels)) {
        platform::MessageBox("err", "err");
    }
}

// Copies the current render target onto level 0 of `dest`: from the back buffer the given rectangle
// with the given filter, from a texture slot its whole level 0 without filtering.
void CopyRenderTarget(const gpu::Rect& backBufferRect, gpu::TextureId dest, int filter) {
    if (g_renderTargetSlot == -1) {
        g_device->StretchRect(g_device->RenderTarget(), 0, &backBufferRect, dest, 0, nullptr,
                              CopyFilter(filter));
    } else if (IsSlot(g_renderTargetSlot)) {
        g_device->StretchRect(g_textureSlots[g_renderTargetSlot], 0, nullptr, dest, 0, nullptr,
                              gpu::Filter::None);
    }
}

}  // namespace

int GetScreenCopyEdge() { return g_device->TextureWidth(g_screenCopy[0]); }

void GrabScreen(int copy) {
    if (copy < 0 || copy > 2) {
        return;
    }
    const gpu::TextureId dest = g_screenCopy[copy];
    CopyRenderTarget(ViewportRect(g_viewport), dest, g_grabFilter);
    if (g_grabBuildsMips != 0) {
        BuildMips8(dest);
    }
}

void BuildMips8(gpu::TextureId texture) { BuildMipLevels(texture, 8); }

void BuildMipsForSlot(int slot) {
    if (!IsSlot(slot)) {
        return;
    }
    int n = 5;
    for (std::int64_t c = 32; c < g_textureSlotSize[slot]; c *= 2) {
        ++n;
    }
    BuildMipLevels(g_textureSlots[slot], n);
}

void BindTexture(int stage, int index, int copy) {
    if (g_bindLock == 1 || index > 255 || static_cast<unsigned>(stage) > 7u ||
        static_cast<unsigned>(copy) > 2u) {
        return;
    }
    if (index >= 0) {
        g_device->SetTexture(stage, g_textureSlots[index]);
    } else if (index == kBindScreenGrab) {
        GrabScreen(copy);
        g_device->SetTexture(stage, g_screenCopy[copy]);
    } else if (index == kBindFont) {
        g_device->SetTexture(stage, FontTexture);
    } else if (index == kBindDepth) {
        g_device->SetTexture(stage, g_depthTexture);
    }
}

// p1 slot, p2 filter, p3 mips flag.
void OpCaptureToTexture() {
    const int slot = ReadParam(g_pc, 1);
    if (!IsSlot(slot) || g_textureSlots[slot] == gpu::kNoTexture) {
        return;
    }
    CopyRenderTarget(ViewportRect(g_viewport), g_textureSlots[slot], ReadParam(g_pc, 2));
    if (ReadParam(g_pc, 3) == 1) {
        BuildMipsForSlot(slot);
    }
}

// p1 slot, p2 filter, p3 mips flag. A rectangle that does not fit the current target copies nothing.
void OpCaptureScreen() {
    const int slot = ReadParam(g_pc, 1);
    if (!IsSlot(slot) || g_textureSlots[slot] == gpu::kNoTexture) {
        return;
    }
    const gpu::Rect screen = {0, 0, ToInt32Trunc(g_screenWidth), g_screenHeight};
    g_device->StretchRect(g_device->RenderTarget(), 0, &screen, g_textureSlots[slot], 0, nullptr,
                          CopyFilter(ReadParam(g_pc, 2)));
    if (ReadParam(g_pc, 3) == 1) {
        BuildMipsForSlot(slot);
    }
}

// p1 stage, p2 lock, p3 texture, p4 material. Binds directly, so the lock does not stop its own bind.
void OpBindTextureMaterial() {
    const int stage = ReadParam(g_pc, 1);
    const int lock = ReadParam(g_pc, 2);
    const int texture = ReadParam(g_pc, 3);
    const int material = ReadParam(g_pc, 4);
    if (lock == 1) {
        g_bindLock = 1;
    } else if (lock == 0) {
        g_bindLock = -1;
    }
    if (texture <= 255 && static_cast<unsigned>(stage) <= 7u) {
        if (texture < 0) {
            GrabScreen(0);
            g_device->SetTexture(stage, g_screenCopy[0]);
        } else {
            g_device->SetTexture(stage, g_textureSlots[texture]);
        }
    }
    if (static_cast<unsigned>(material) <= 254u) {
        g_device->SetMaterial(g_materialTable[material]);
    }
}

// p1 size set: 0 the 512, 1 the 1024, 2 the 2048 copies.
void OpSelectGrabSize() {
    const int set = ReadParam(g_pc, 1);
    if (set >= 0 && set <= 2) {
        for (int copy = 0; copy < 3; ++copy) {
            g_screenCopy[copy] = g_screenCopySets[set][copy];
        }
    }
}

// No parameters: rebuilds the mip levels of the texture slot being rendered into.
void OpRebuildTargetMips() {
    if (g_renderTargetSlot != -1) {
        BuildMipsForSlot(g_renderTargetSlot);
    }
}
