// Texture contents and copies: level uploads and read-backs in the device formats, fills, and the
// StretchRect stand-in (framebuffer blits between texture levels).
//
// Every texture is stored top row first (the device renders with an upper-left origin), so uploads,
// blits and read-backs move rows as they are, with no flip.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/gpu/device.h"
#include "platform/gpu/gl_device.h"

namespace gpu {
namespace {

// The client-side format and type of texel data in a device format.
struct PixelTransfer {
    GLenum format;
    GLenum type;
};

PixelTransfer TransferOf(Format format) {
    switch (format) {
        case Format::BGRA8: return {GL_BGRA, GL_UNSIGNED_BYTE};
        case Format::RGBA16F: return {GL_RGBA, GL_HALF_FLOAT};
        case Format::RGBA32F: return {GL_RGBA, GL_FLOAT};
        case Format::RGBA16: return {GL_RGBA, GL_UNSIGNED_SHORT};
        case Format::Depth24S8: break;
    }
    return {GL_NONE, GL_NONE};
}

int LevelEdge(int edge, int level) { return std::max(1, edge >> level); }

bool LevelExists(const TextureEntry* entry, int level) {
    return entry != nullptr && level >= 0 && level < entry->levels;
}

// A rectangle of a level: the whole level when `rect` is null. False when it is empty or leaves the
// level.
bool ResolveRect(const Rect* rect, int width, int height, Rect* out) {
    if (rect == nullptr) {
        *out = {0, 0, width, height};
        return true;
    }
    *out = *rect;
    return out->left >= 0 && out->top >= 0 && out->left < out->right && out->top < out->bottom &&
           out->right <= width && out->bottom <= height;
}

// Copies a rectangle of one level of a texture object onto a rectangle of a level of another (OpenGL
// names); false when the two cannot be framebuffers. Counts as a write.
bool BlitLevel(Device::Impl& impl, GLuint from, int fromLevel, const Rect& s, GLuint to, int toLevel, const Rect& d,
               Filter filter) {
    if (impl.blitRead == 0) {
        GLuint framebuffers[2] = {};
        glCreateFramebuffers(2, framebuffers);
        impl.blitRead = framebuffers[0];
        impl.blitDraw = framebuffers[1];
        glNamedFramebufferReadBuffer(impl.blitRead, GL_COLOR_ATTACHMENT0);
        glNamedFramebufferDrawBuffer(impl.blitDraw, GL_COLOR_ATTACHMENT0);
    }
    glNamedFramebufferTexture(impl.blitRead, GL_COLOR_ATTACHMENT0, from, fromLevel);
    glNamedFramebufferTexture(impl.blitDraw, GL_COLOR_ATTACHMENT0, to, toLevel);
    bool copied = false;
    if (glCheckNamedFramebufferStatus(impl.blitRead, GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE &&
        glCheckNamedFramebufferStatus(impl.blitDraw, GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        // Direct3D's copies ignore the write masks and the scissor rectangle. The scissor is set to the
        // destination rectangle, which changes nothing in the result, but keeps llvmpipe from taking a
        // same-size copy as a copy on this thread: that waits until the renderer is idle and copies
        // texel by texel, several times slower than a draw that the renderer's threads share.
        const GlMasks saved = impl.SaveMasks();
        impl.OpenMasks(true, d.left, d.top, d.right - d.left, d.bottom - d.top);
        glBlitNamedFramebuffer(impl.blitRead, impl.blitDraw, s.left, s.top, s.right, s.bottom, d.left, d.top,
                               d.right, d.bottom, GL_COLOR_BUFFER_BIT,
                               filter == Filter::Linear ? GL_LINEAR : GL_NEAREST);
        impl.RestoreMasks(saved);
        copied = true;
    }
    // Attachments would keep released textures alive.
    glNamedFramebufferTexture(impl.blitRead, GL_COLOR_ATTACHMENT0, 0, 0);
    glNamedFramebufferTexture(impl.blitDraw, GL_COLOR_ATTACHMENT0, 0, 0);
    ++impl.writeEpoch;
    return copied;
}

// Before a copy onto rectangle `d` of level `level` of `texture`: when the copy covers all of level 0
// and the texture owes levels, level 0 as it is goes aside into the spare instead of the chain being
// made now. True when the texture needs nothing more before the copy.
bool SetLevelZeroAside(Device::Impl& impl, TextureId texture, int level, const Rect& d) {
    TextureEntry* entry = impl.PeekTexture(texture);
    if (entry == nullptr || (entry->owedMipLevels == 0 && entry->upperInSpare == 0)) {
        return true;
    }
    const int upper = entry->owedMipLevels + 1;  // the first level above the owed ones
    if (level != 0 || d.left != 0 || d.top != 0 || d.right != entry->width || d.bottom != entry->height ||
        entry->owedMipLevels == 0 || (entry->upperInSpare != 0 && entry->upperInSpare != upper) ||
        texture == impl.backBuffer || texture == impl.depthTexture) {
        return false;
    }
    if (entry->owedFromSpare) {
        return true;  // the spare still holds the level 0 the chain was asked for
    }
    if (entry->spareName == 0) {
        entry->spareName = CreateTextureObject(*entry);
        if (entry->spareName == 0) {
            return false;
        }
    }
    std::swap(entry->name, entry->spareName);
    entry->owedFromSpare = true;
    // The levels above the owed ones change hands too: back to `name` if the spare held them.
    entry->upperInSpare = entry->upperInSpare != 0 || upper >= entry->levels ? 0 : upper;
    if (entry->framebuffer != 0) {
        glNamedFramebufferTexture(entry->framebuffer, GL_COLOR_ATTACHMENT0, entry->name, 0);
    }
    return true;
}

}  // namespace

int Device::TexelBytes(Format format) {
    switch (format) {
        case Format::BGRA8: return 4;
        case Format::RGBA16F: return 8;
        case Format::RGBA32F: return 16;
        case Format::RGBA16: return 8;
        case Format::Depth24S8: return 0;
    }
    return 0;
}

int Device::LevelWidth(TextureId texture, int level) const {
    const TextureEntry* entry = impl_->FindTexture(texture);
    return LevelExists(entry, level) ? LevelEdge(entry->width, level) : 0;
}

int Device::LevelHeight(TextureId texture, int level) const {
    const TextureEntry* entry = impl_->FindTexture(texture);
    return LevelExists(entry, level) ? LevelEdge(entry->height, level) : 0;
}

bool Device::WriteTexture(TextureId texture, int level, const void* data, std::size_t pitch) {
    Impl& impl = *impl_;
    ++impl.writeEpoch;
    SettleMipChain(*this, impl, texture);
    TextureEntry* entry = impl.FindTexture(texture);
    const int texelBytes = entry != nullptr ? TexelBytes(entry->format) : 0;
    if (!LevelExists(entry, level) || texelBytes == 0 || data == nullptr) {
        impl.Refuse("WriteTexture: unknown texture or level, the depth format, or no data");
        return false;
    }
    const int width = LevelEdge(entry->width, level), height = LevelEdge(entry->height, level);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(texelBytes);
    if (pitch < rowBytes) {
        impl.Refuse("WriteTexture: pitch shorter than a row");
        return false;
    }
    // Rows packed tightly: the source as it is, or a repacked copy.
    const auto* source = static_cast<const std::uint8_t*>(data);
    std::vector<std::uint8_t> packed;
    if (pitch != rowBytes || !impl.hasContext) {
        packed.resize(rowBytes * static_cast<std::size_t>(height));
        for (int y = 0; y < height; ++y) {
            std::memcpy(packed.data() + rowBytes * static_cast<std::size_t>(y),
                        source + pitch * static_cast<std::size_t>(y), rowBytes);
        }
        source = packed.data();
    }
    if (!impl.hasContext) {
        entry->hostLevels.resize(static_cast<std::size_t>(entry->levels));
        entry->hostLevels[static_cast<std::size_t>(level)] = std::move(packed);
        return true;
    }
    const PixelTransfer transfer = TransferOf(entry->format);
    TakeGlErrors();
    glTextureSubImage2D(entry->name, level, 0, 0, width, height, transfer.format, transfer.type, source);
    return TakeGlErrors() == GL_NO_ERROR;
}

bool Device::ReadTexture(TextureId texture, int level, std::vector<std::uint8_t>* data) const {
    if (level > 0) {
        SettleMipChain(*const_cast<Device*>(this), *impl_, texture);
    }
    Impl& impl = *impl_;
    const TextureEntry* entry = impl.FindTexture(texture);
    const int texelBytes = entry != nullptr ? TexelBytes(entry->format) : 0;
    if (!LevelExists(entry, level) || texelBytes == 0 || data == nullptr) {
        impl.Refuse("ReadTexture: unknown texture or level, the depth format, or no destination");
        return false;
    }
    const std::size_t bytes = static_cast<std::size_t>(LevelEdge(entry->width, level)) *
                              static_cast<std::size_t>(LevelEdge(entry->height, level)) *
                              static_cast<std::size_t>(texelBytes);
    if (!impl.hasContext) {
        const auto index = static_cast<std::size_t>(level);
        if (index >= entry->hostLevels.size() || entry->hostLevels[index].size() != bytes) {
            return false;  // never written
        }
        *data = entry->hostLevels[index];
        return true;
    }
    data->resize(bytes);
    const PixelTransfer transfer = TransferOf(entry->format);
    TakeGlErrors();
    glGetTextureImage(entry->name, level, transfer.format, transfer.type, static_cast<GLsizei>(bytes),
                      data->data());
    return TakeGlErrors() == GL_NO_ERROR;
}

bool Device::FillTexture(TextureId texture, Argb color) {
    Impl& impl = *impl_;
    ++impl.writeEpoch;
    SettleMipChain(*this, impl, texture);
    TextureEntry* entry = impl.FindTexture(texture);
    if (entry == nullptr || TexelBytes(entry->format) == 0) {
        impl.Refuse("FillTexture: unknown texture, or the depth format");
        return false;
    }
    if (!impl.hasContext) {
        return true;  // only what WriteTexture writes is kept without a context
    }
    // One 8-bit texel, which OpenGL converts to the texture's format.
    const std::uint8_t bgra[4] = {static_cast<std::uint8_t>(color & 0xFFu),
                                  static_cast<std::uint8_t>((color >> 8) & 0xFFu),
                                  static_cast<std::uint8_t>((color >> 16) & 0xFFu),
                                  static_cast<std::uint8_t>(color >> 24)};
    TakeGlErrors();
    for (int level = 0; level < entry->levels; ++level) {
        glClearTexImage(entry->name, level, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
    }
    return TakeGlErrors() == GL_NO_ERROR;
}

bool Device::StretchRect(TextureId source, int sourceLevel, const Rect* sourceRect, TextureId dest,
                         int destLevel, const Rect* destRect, Filter filter) {
    Impl& impl = *impl_;
    const TextureEntry* from = impl.FindTexture(source);
    const TextureEntry* to = impl.FindTexture(dest);
    if (!LevelExists(from, sourceLevel) || !LevelExists(to, destLevel) || TexelBytes(from->format) == 0 ||
        TexelBytes(to->format) == 0 || (source == dest && sourceLevel == destLevel)) {
        impl.Refuse("StretchRect: unknown texture or level, the depth texture, or a level onto itself");
        return false;
    }
    if (filter != Filter::None && filter != Filter::Point && filter != Filter::Linear) {
        impl.Refuse("StretchRect: unknown filter");
        return false;
    }
    Rect s{}, d{};
    const int sourceWidth = LevelEdge(from->width, sourceLevel);
    const int sourceHeight = LevelEdge(from->height, sourceLevel);
    if (!ResolveRect(sourceRect, sourceWidth, sourceHeight, &s) ||
        !ResolveRect(destRect, LevelEdge(to->width, destLevel), LevelEdge(to->height, destLevel), &d)) {
        impl.Refuse("StretchRect: an empty rectangle, or one that leaves its level");
        return false;
    }
    if (!impl.hasContext) {
        return true;  // nothing is stored to copy
    }
    // The same copy again with nothing written since: the destination already holds it (a pass that
    // grabs its target twice, say).
    const Impl::CopyRecord copy{source, sourceLevel, s, dest, destLevel, d, filter, impl.writeEpoch};
    if (impl.lastCopy == copy) {
        return true;
    }
    if (sourceLevel > 0) {
        SettleMipChain(*this, impl, source);
    }
    if (!SetLevelZeroAside(impl, dest, destLevel, d)) {
        SettleMipChain(*this, impl, dest);
    }
    const bool copied = BlitLevel(impl, impl.PeekTexture(source)->name, sourceLevel, s,
                                  impl.PeekTexture(dest)->name, destLevel, d, filter);
    if (copied) {
        impl.lastCopy = copy;
        impl.lastCopy.epoch = impl.writeEpoch;
    }
    return copied;
}

bool Device::BuildMipChainLater(TextureId texture, int levels) {
    Impl& impl = *impl_;
    TextureEntry* entry = impl.PeekTexture(texture);
    if (entry == nullptr || levels < 1 || levels >= entry->levels || TexelBytes(entry->format) == 0) {
        impl.Refuse("BuildMipChainLater: unknown texture, levels out of range, or the depth format");
        return false;
    }
    if ((entry->owedFromSpare && levels < entry->owedMipLevels) ||
        (entry->upperInSpare != 0 && entry->upperInSpare != levels + 1)) {
        SettleMipChain(*this, impl, texture);  // what the spare holds would not be asked for again
    }
    entry->owedFromSpare = false;  // every level owed is owed from the level 0 of now
    entry->owedMipLevels = std::max(entry->owedMipLevels, levels);
    if (texture == renderTarget_) {
        SettleMipChain(*this, impl, texture);  // the draws that follow write level 0
    }
    return true;
}

void SettleMipChain(Device& device, Device::Impl& impl, TextureId texture) {
    TextureEntry* entry = impl.PeekTexture(texture);
    if (entry == nullptr || (entry->owedMipLevels == 0 && entry->upperInSpare == 0)) {
        return;
    }
    const auto levelRect = [entry](int level) {
        return Rect{0, 0, LevelEdge(entry->width, level), LevelEdge(entry->height, level)};
    };
    for (int level = entry->upperInSpare; level > 0 && level < entry->levels; ++level) {
        BlitLevel(impl, entry->spareName, level, levelRect(level), entry->name, level, levelRect(level),
                  Filter::None);
    }
    entry->upperInSpare = 0;
    const int levels = entry->owedMipLevels;
    entry->owedMipLevels = 0;  // before the copies, which settle their own textures first
    int level = 0;
    if (entry->owedFromSpare && levels > 0) {
        // Level 1 from the level 0 the chain was asked for, which the spare holds.
        BlitLevel(impl, entry->spareName, 0, levelRect(0), entry->name, 1, levelRect(1), Filter::Linear);
        level = 1;
    }
    entry->owedFromSpare = false;
    for (; level < levels; ++level) {
        device.StretchRect(texture, level, nullptr, texture, level + 1, nullptr, Filter::Linear);
    }
}

}  // namespace gpu
