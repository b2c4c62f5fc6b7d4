// The graphics device: creation, frame, render targets, clears, read-backs and the stored state.
#include "platform/gpu/device.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/gpu/fixed_function.h"
#include "platform/gpu/gl_device.h"
#include "platform/gpu/math.h"

namespace gpu {
namespace {

// The shared depth texture is this many texels on each side, whatever the back buffer's size.
// Clear takes the smaller of it and the target as the framebuffer's area.
constexpr int kDepthEdge = 2048;

// Sampler index 0..7 (pixel) or 257..260 (vertex) to the slot in the device's arrays; -1 otherwise.
int SamplerSlot(int index) {
    // Pixel samplers keep their own index, and vertex samplers follow them. Index
    // kVertexSamplerBase + 1 lands in slot kPixelSamplers + 1.
    if (index >= 0 && index < kPixelSamplers) {
        return index;
    }
    if (index >= kVertexSamplerBase && index < kVertexSamplerBase + kVertexSamplers) {
        return kPixelSamplers + (index - kVertexSamplerBase);
    }
    return -1;
}

// One 8-bit channel of a packed colour, as 0..1. A channel byte of 0x80 gives about 0.502.
float Unit(std::uint32_t argb, int shift) { return static_cast<float>((argb >> shift) & 0xFFu) / 255.f; }

// 0..1; NaN reads as 0.
float ClampUnit(float v) {
    // The test is written as !(v >= 0) so that NaN, which fails every comparison, is caught along
    // with negative values.
    if (!(v >= 0.f)) {
        return 0.f;
    }
    return v > 1.f ? 1.f : v;
}

// Direct3D's default light: what a light index holds before it is first set.
Light DefaultLight() {
    // The light points along +z with white diffuse, diffuse alpha 0, and every other member zero.
    Light light{};
    light.type = LightType::Directional;
    light.diffuse = {1.f, 1.f, 1.f, 0.f};
    light.direction[2] = 1.f;
    return light;
}

}  // namespace

// ------------------------------------------------------------------------------------------------------
// Impl

Device::Impl::~Impl() {
    // The presenter is stopped before the objects it may still use are deleted. Pinned pages are
    // unmapped only after ReleaseAll has finished the GPU's work, and the context goes last.
    if (hasContext) {
        StopPresenter(*this);
        ReleaseAll();
        UnmapRetiredPages(true);
        DestroyContext(*this);
    }
    // Shadow copies are heap memory of the process, so they are freed even when no context was
    // ever made.
    for (BufferEntry& b : buffers) {
        std::free(b.shadow);
        b.shadow = nullptr;
    }
}

TextureEntry* Device::Impl::FindTexture(TextureId id) {
    // An owed back buffer is settled before its entry is handed out, so callers see its current
    // picture. PeekTexture skips this step.
    if (backBufferOwed && id == backBuffer) {
        SettleBackBuffer(*this);
    }
    return PeekTexture(id);
}

const TextureEntry* Device::Impl::FindTexture(TextureId id) const {
    // The const overload goes through the non-const one because a lookup may settle the back
    // buffer or make the GL object.
    return const_cast<Impl*>(this)->FindTexture(id);
}

TextureEntry* Device::Impl::PeekTexture(TextureId id) {
    TextureEntry* entry = FindEntry(textures, id);
    // Name 0 means no GL object yet. Without a context (the null device) it stays 0. If creation
    // fails, the next lookup tries again.
    if (entry != nullptr && entry->name == 0 && hasContext) {
        // The first use. Storage made at creation would be zero-filled there, page by page, for every
        // texture, also for those that the run never draws into or samples.
        entry->name = CreateTextureObject(*entry);
        // Zeroing is done here only when the renderer does not already zero new storage, and only
        // for formats that TexelBytes gives a size for. Each mip level is cleared.
        if (entry->name != 0 && !storageZeroed && TexelBytes(entry->format) != 0) {
            const std::uint8_t zero[4] = {};
            for (int level = 0; level < entry->levels; ++level) {
                glClearTexImage(entry->name, level, GL_BGRA, GL_UNSIGNED_BYTE, zero);
            }
        }
    }
    return entry;
}

const TextureEntry* Device::Impl::PeekTexture(TextureId id) const {
    return const_cast<Impl*>(this)->PeekTexture(id);
}

TextureEntry* Device::Impl::EntryOf(TextureId id) { return FindEntry(textures, id); }

const TextureEntry* Device::Impl::EntryOf(TextureId id) const { return const_cast<Impl*>(this)->EntryOf(id); }

TextureId Device::Impl::AddTexture(const TextureEntry& entry) { return AddEntry<TextureId>(textures, entry); }

void Device::Impl::DeleteTextureObjects(TextureEntry& entry) {
    if (entry.framebuffer != 0) {
        // The cached binding is dropped before the framebuffer is deleted. Otherwise a later
        // framebuffer that reuses the name would match the cache and never be bound.
        if (gl.drawFramebuffer == entry.framebuffer) {
            BindDrawFramebuffer(0);
        }
        glDeleteFramebuffers(1, &entry.framebuffer);
        entry.framebuffer = 0;
    }
    // Both names are forgotten by the binding cache before deletion and then set to 0, so the
    // entry reads as having no GL object.
    for (GLuint* name : {&entry.name, &entry.spareName}) {
        if (*name != 0) {
            ForgetTexture(*name);
            glDeleteTextures(1, name);
            *name = 0;
        }
    }
}

GLuint Device::Impl::TargetFramebuffer(TextureId id) {
    // This is the same settling step as FindTexture, for callers that want a target's framebuffer.
    if (backBufferOwed && id == backBuffer) {
        SettleBackBuffer(*this);
    }
    return FramebufferOf(id);
}

GLuint Device::Impl::FramebufferOf(TextureId id) {
    TextureEntry* entry = PeekTexture(id);
    // 0 is returned for an unknown id, a texture that is not a render target, or no context.
    // Callers treat 0 as "cannot draw".
    if (entry == nullptr || !entry->renderTarget || !hasContext) {
        return 0;
    }
    if (entry->framebuffer != 0) {
        return entry->framebuffer;
    }
    // The depth texture's storage is made here if this is its first use, so it can be attached.
    const TextureEntry* depth = PeekTexture(depthTexture);
    GLuint framebuffer = 0;
    glCreateFramebuffers(1, &framebuffer);
    glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, entry->name, 0);
    if (depth != nullptr) {
        // One depth texture for every target: the render area is the intersection of the two.
        glNamedFramebufferTexture(framebuffer, GL_DEPTH_STENCIL_ATTACHMENT, depth->name, 0);
    }
    glNamedFramebufferDrawBuffer(framebuffer, GL_COLOR_ATTACHMENT0);
    glNamedFramebufferReadBuffer(framebuffer, GL_COLOR_ATTACHMENT0);
    // An incomplete framebuffer is not cached, so a later call builds it again from scratch.
    if (glCheckNamedFramebufferStatus(framebuffer, GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glDeleteFramebuffers(1, &framebuffer);
        return 0;
    }
    entry->framebuffer = framebuffer;
    return framebuffer;
}

void Device::Impl::BindDrawFramebuffer(GLuint framebuffer) {
    // The gl struct mirrors bound state so that redundant calls are skipped. It stays correct only
    // while changes go through these setters, or through RestoreMasks, which re-syncs it.
    if (gl.drawFramebuffer != framebuffer) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
        gl.drawFramebuffer = framebuffer;
    }
}

void Device::Impl::ApplyViewport(const Viewport& v) {
    const GLint want[4] = {static_cast<GLint>(v.x), static_cast<GLint>(v.y), static_cast<GLint>(v.width),
                           static_cast<GLint>(v.height)};
    if (!std::equal(want, want + 4, gl.viewport)) {
        glViewport(want[0], want[1], want[2], want[3]);
        std::copy(want, want + 4, gl.viewport);
    }
    // The depth range is kept inside 0..1. A NaN bound becomes 0.
    const float nearZ = ClampUnit(v.minZ), farZ = ClampUnit(v.maxZ);
    if (gl.depthRange[0] != nearZ || gl.depthRange[1] != farZ) {
        glDepthRangef(nearZ, farZ);
        gl.depthRange[0] = nearZ;
        gl.depthRange[1] = farZ;
    }
}

void Device::Impl::SetScissor(bool on, GLint x, GLint y, GLint width, GLint height) {
    if (on != gl.scissorTest) {
        if (on) {
            glEnable(GL_SCISSOR_TEST);
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        gl.scissorTest = on;
    }
    // The box is compared and set only while the test is on. Turning the test off leaves the
    // cached box as it was.
    if (on) {
        const GLint want[4] = {x, y, width, height};
        if (!std::equal(want, want + 4, gl.scissor)) {
            glScissor(x, y, width, height);
            std::copy(want, want + 4, gl.scissor);
        }
    }
}

void Device::Impl::SetColorMask(std::uint32_t mask) {
    // Only the low four bits count: bit 0 red, bit 1 green, bit 2 blue, bit 3 alpha. Mask 0x7
    // writes colour but not alpha.
    mask &= 0xFu;
    if (mask != gl.colorMask) {
        glColorMask((mask & 1u) != 0, (mask & 2u) != 0, (mask & 4u) != 0, (mask & 8u) != 0);
        gl.colorMask = mask;
    }
}

void Device::Impl::SetDepthMask(bool on) {
    if (on != gl.depthMask) {
        glDepthMask(on ? GL_TRUE : GL_FALSE);
        gl.depthMask = on;
    }
}

GlMasks Device::Impl::SaveMasks() const {
    // The values are read back from GL, not from the gl cache, so the saved state is what GL
    // really holds.
    GlMasks s{};
    glGetBooleanv(GL_COLOR_WRITEMASK, s.color);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depth);
    s.scissorTest = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, s.scissor);
    return s;
}

void Device::Impl::OpenMasks(bool scissorOn, GLint x, GLint y, GLint width, GLint height) {
    // This writes GL directly and leaves the gl cache stale. RestoreMasks must follow before any
    // cached setter is used again.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    if (scissorOn) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, y, width, height);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
}

void Device::Impl::RestoreMasks(const GlMasks& s) {
    glColorMask(s.color[0], s.color[1], s.color[2], s.color[3]);
    glDepthMask(s.depth);
    if (s.scissorTest) {
        glEnable(GL_SCISSOR_TEST);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    // The box is put back even when the test is off, and the cache is made to match GL in full.
    glScissor(s.scissor[0], s.scissor[1], s.scissor[2], s.scissor[3]);
    gl.colorMask =
        (s.color[0] ? 1u : 0u) | (s.color[1] ? 2u : 0u) | (s.color[2] ? 4u : 0u) | (s.color[3] ? 8u : 0u);
    gl.depthMask = s.depth != GL_FALSE;
    gl.scissorTest = s.scissorTest != GL_FALSE;
    std::copy(s.scissor, s.scissor + 4, gl.scissor);
}

void Device::Impl::ReleaseAll() {
    // Nothing here exists without a context.
    if (!hasContext) {
        return;
    }
    ReleaseDrawObjects();
    BindDrawFramebuffer(0);
    for (TextureEntry& t : textures) {
        if (t.live) {
            DeleteTextureObjects(t);
        }
    }
    for (BufferEntry& b : buffers) {
        if (b.name != 0) {
            glDeleteBuffers(1, &b.name);
            b.name = 0;
        }
        if (b.pinned != nullptr) {
            // Pinned pages are not unmapped yet, because the GPU may still read them. They are
            // queued, and UnmapRetiredPages frees them after the glFinish below.
            retiredPages.push_back({b.pinned, b.size, nullptr});
            b.pinned = nullptr;
        }
    }
    glFinish();  // the retired pages are unmapped after this
}

// BGRA8 is stored as RGBA8, and uploads and reads name GL_BGRA as the client order. A value
// outside the switch falls back to RGBA8.
GLenum InternalFormat(Format format) {
    switch (format) {
        case Format::BGRA8: return GL_RGBA8;
        case Format::RGBA16F: return GL_RGBA16F;
        case Format::RGBA32F: return GL_RGBA32F;
        case Format::RGBA16: return GL_RGBA16;
        case Format::Depth24S8: return GL_DEPTH24_STENCIL8;
    }
    return GL_RGBA8;
}

// This is 1 + floor(log2) of the longer edge. For 640x480, the edge halves from 640 down to 2 in
// nine steps, giving 10 levels. A 1x1 texture has 1 level.
int FullChainLevels(int width, int height) {
    int levels = 1;
    for (int edge = std::max(width, height); edge > 1; edge >>= 1) {
        ++levels;
    }
    return levels;
}

// ------------------------------------------------------------------------------------------------------
// Creation

Device::Device() : impl_(std::make_unique<Impl>()) {
    // Direct3D's start values where they differ from the plain structs.
    stages_[0].colorOp = TexOp::Modulate;
    // Each stage reads the texture coordinate set of its own number by default.
    stages_[0].alphaOp = TexOp::SelectArg1;
    for (int i = 0; i < kStages; ++i) {
        stages_[i].texCoordIndex = static_cast<std::uint32_t>(i);
    }
    for (Mat4& m : transforms_) {
        m = MatIdentity();
    }
    for (Light& light : lights_) {
        light = DefaultLight();
    }
}

Device::~Device() = default;

std::unique_ptr<Device> Device::CreateNull(int backBufferWidth, int backBufferHeight) {
    std::unique_ptr<Device> device(new Device());
    // Sizes are raised to at least 1. Without a context no GL object is made, and SetRenderTarget
    // only records the target and its full-size viewport.
    device->backWidth_ = std::max(1, backBufferWidth);
    device->backHeight_ = std::max(1, backBufferHeight);
    Impl& impl = *device->impl_;
    impl.backBuffer = device->CreateTexture(device->backWidth_, device->backHeight_, 1, Format::BGRA8, true);
    impl.depthTexture = device->CreateTexture(kDepthEdge, kDepthEdge, 1, Format::Depth24S8, false);
    device->SetRenderTarget(impl.backBuffer);
    return device;
}

std::unique_ptr<Device> Device::Create(const DeviceConfig& config, std::string* error) {
    std::string scratch;
    // A caller that passes no error string still gets the messages written, into a local that is
    // thrown away.
    if (error == nullptr) {
        error = &scratch;
    }
    if (config.backBufferWidth <= 0 || config.backBufferHeight <= 0) {
        *error = "back buffer size must be positive";
        return nullptr;
    }
    std::unique_ptr<Device> device(new Device());
    device->backWidth_ = config.backBufferWidth;
    device->backHeight_ = config.backBufferHeight;
    Impl& impl = *device->impl_;
    // On every failure path the unique_ptr destroys the partly built device, and Impl's destructor
    // releases whatever the context holds.
    if (!CreateContext(impl, config, error)) {
        return nullptr;
    }
    // The limit is read before the first CreateTexture, whose size check uses it.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &impl.maxTextureSize);
    // The software renderer keeps every texture and buffer in the process's memory: it zero-fills new
    // storage, and a buffer in pages of our own costs its draws nothing. A GPU's driver would read such
    // a buffer across the bus at every draw.
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const bool software = renderer != nullptr && std::strstr(renderer, "llvmpipe") != nullptr;
    impl.storageZeroed = software;
    impl.pinnedBuffers = software && epoxy_has_gl_extension("GL_AMD_pinned_memory");
    // Direct3D conventions: row 0 of every target is the top, clip-space depth runs 0..1.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    // Alignment 1 lets rows whose byte length is not a multiple of 4 pass to and from GL unpadded.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);

    // The depth texture must exist before the back buffer's framebuffer is made, because
    // FramebufferOf attaches whatever depthTexture names at that moment.
    impl.depthTexture = device->CreateTexture(kDepthEdge, kDepthEdge, 1, Format::Depth24S8, false);
    impl.backBuffer = device->CreateTexture(device->backWidth_, device->backHeight_, 1, Format::BGRA8, true);
    if (impl.depthTexture == kNoTexture || impl.backBuffer == kNoTexture) {
        *error = "cannot create the back buffer or the depth texture";
        return nullptr;
    }
    // This forces the framebuffer to be built now, so an incomplete one fails creation instead of
    // the first draw.
    if (impl.TargetFramebuffer(impl.backBuffer) == 0) {
        *error = "the back buffer framebuffer is incomplete";
        return nullptr;
    }
    device->SetRenderTarget(impl.backBuffer);
    // Any GL error left from the setup calls fails the whole creation.
    if (TakeGlErrors() != GL_NO_ERROR) {
        *error = "OpenGL reported an error while setting up the device";
        return nullptr;
    }
    return device;
}

bool Device::HasContext() const { return impl_->hasContext; }

std::uint64_t Device::DebugErrorCount() const { return impl_->glErrors; }

// ------------------------------------------------------------------------------------------------------
// Frame

void Device::BeginScene() {
    impl_->inScene = true;
    // Counters cover one scene. frameCounters is a separate set, rolled into lastFrameCounters at
    // each Present.
    impl_->counters = DeviceCounters{};
}

const DeviceCounters& Device::Counters() const { return impl_->counters; }

void Device::ResetCounters() { impl_->counters = DeviceCounters{}; }

const DeviceCounters& Device::FrameCounters() const { return impl_->lastFrameCounters; }

void Device::EndScene() {
    // The time spent in glFlush is recorded as lastEndSceneMs_.
    const auto started = std::chrono::steady_clock::now();
    impl_->inScene = false;
    // The scene goes to the renderer now; the driver rasterises it before the flush returns, so this is
    // where the frame loop waits for the frame to be drawn.
    if (impl_->hasContext) {
        glFlush();
    }
    lastEndSceneMs_ =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

void Device::Present() {
    const auto started = std::chrono::steady_clock::now();
    ++presents_;
    ++impl_->writeEpoch;  // the back buffer may become another picture
    // The counters of the frame just finished become readable through FrameCounters, and a new
    // frame starts from zero.
    impl_->lastFrameCounters = impl_->frameCounters;
    impl_->frameCounters = DeviceCounters{};
    PresentNow();
    lastPresentMs_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

void Device::PresentNow() {
    Impl& impl = *impl_;
    if (!impl.hasContext) {
        return;
    }
    if (impl.window == nullptr) {
        // Headless: nothing to show, but the frame's work is handed to the renderer. Unflushed, the
        // driver keeps every frame's commands queued and memory grows by each frame.
        glFlush();
        return;
    }
    // If the presenter accepts the frame, it shows it. If there is no presenter, or it declines,
    // the frame is shown directly below.
    if (impl.presenter && SubmitToPresenter(impl)) {
        return;
    }
    const TextureEntry* back = impl.FindTexture(impl.backBuffer);
    // A back buffer whose framebuffer was never built has nothing to show; the window is still
    // swapped.
    const bool haveBack = back != nullptr && back->framebuffer != 0;
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(impl.window, &drawableWidth, &drawableHeight);
    if (haveBack && drawableWidth > 0 && drawableHeight > 0) {
        // The caller's write masks and scissor are opened for the copy and restored after it.
        const GlMasks saved = impl.SaveMasks();
        impl.OpenMasks(false, 0, 0, 0, 0);
        ShowLetterboxed(back->framebuffer, back->width, back->height, true, drawableWidth, drawableHeight);
        impl.RestoreMasks(saved);
    }
    SDL_GL_SwapWindow(impl.window);
    // Only direct swaps count here. Frames shown by the presenter are added in ShownCount.
    ++shown_;
}

std::uint64_t Device::PresentCount() const { return presents_; }

std::uint64_t Device::ShownCount() const { return shown_ + PresenterShownCount(*impl_); }

void Device::WaitUntilShown() {
    if (impl_->hasContext) {
        WaitForPresenter(*impl_);
    }
}

void Device::LeaveToProcessEnd() {
    // Only the presenter is stopped. The context and its objects are left for process exit to
    // reclaim.
    if (impl_->hasContext) {
        StopPresenter(*impl_);
    }
}

double Device::LastPresentMs() const { return lastPresentMs_; }

double Device::LastEndSceneMs() const { return lastEndSceneMs_; }

// ------------------------------------------------------------------------------------------------------
// Textures and render targets

TextureId Device::BackBuffer() const { return impl_->backBuffer; }

TextureId Device::DepthTexture() const { return impl_->depthTexture; }

TextureId Device::RenderTarget() const { return renderTarget_; }

int Device::TextureWidth(TextureId texture) const {
    // These queries use EntryOf, so asking about a texture never makes its GL storage or settles
    // the back buffer.
    const TextureEntry* entry = impl_->EntryOf(texture);
    return entry != nullptr ? entry->width : 0;
}

int Device::TextureHeight(TextureId texture) const {
    const TextureEntry* entry = impl_->EntryOf(texture);
    return entry != nullptr ? entry->height : 0;
}

bool Device::TextureFormat(TextureId texture, Format* format, bool* renderTarget) const {
    const TextureEntry* entry = impl_->EntryOf(texture);
    if (entry == nullptr) {
        return false;
    }
    if (format != nullptr) {
        *format = entry->format;
    }
    if (renderTarget != nullptr) {
        *renderTarget = entry->renderTarget;
    }
    return true;
}

int Device::TextureLevels(TextureId texture) const {
    const TextureEntry* entry = impl_->EntryOf(texture);
    return entry != nullptr ? entry->levels : 0;
}

GLuint CreateTextureObject(const TextureEntry& entry) {
    // Errors already pending are drained first, so the check below sees only errors raised by
    // these calls.
    TakeGlErrors();
    GLuint name = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &name);
    glTextureStorage2D(name, entry.levels, InternalFormat(entry.format), entry.width, entry.height);
    // Sampling is nearest by default, and mipmapped textures pick the nearest level.
    glTextureParameteri(name, GL_TEXTURE_MIN_FILTER, entry.levels > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    glTextureParameteri(name, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (entry.format == Format::Depth24S8) {
        // Sampled like a readable depth format: depth in every channel, no comparison.
        glTextureParameteri(name, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_DEPTH_COMPONENT);
        glTextureParameteri(name, GL_TEXTURE_COMPARE_MODE, GL_NONE);
        const GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, GL_RED};
        glTextureParameteriv(name, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    }
    if (TakeGlErrors() != GL_NO_ERROR) {
        glDeleteTextures(1, &name);
        return 0;
    }
    return name;
}

TextureId Device::CreateTexture(int width, int height, int levels, Format format, bool renderTarget) {
    Impl& impl = *impl_;
    // A size of 0, a negative size, or one over GL_MAX_TEXTURE_SIZE is refused with kNoTexture.
    if (width <= 0 || height <= 0 || width > impl.maxTextureSize || height > impl.maxTextureSize) {
        impl.Refuse("CreateTexture: size out of range");
        return kNoTexture;
    }
    const bool depthFormat = format == Format::Depth24S8;
    if (depthFormat && renderTarget) {
        impl.Refuse("CreateTexture: a depth render target");
        return kNoTexture;  // depth is never a colour target
    }
    const int fullChain = FullChainLevels(width, height);
    // A level count of 0 or less, or too large, means the full chain. A 256x256 texture asked for
    // 0 levels gets 9.
    if (levels <= 0 || levels > fullChain) {
        levels = fullChain;
    }
    TextureEntry entry;
    entry.format = format;
    entry.width = width;
    entry.height = height;
    entry.levels = levels;
    entry.renderTarget = renderTarget;
    // No GL call is made here, so textures can be created on the null device too.
    return impl.AddTexture(entry);  // its storage is made at its first use
}

void Device::ReleaseTexture(TextureId texture) {
    Impl& impl = *impl_;
    // The device's own back buffer and depth texture cannot be released.
    if (texture == impl.backBuffer || texture == impl.depthTexture) {
        impl.Refuse("ReleaseTexture: the back buffer or the depth texture");
        return;
    }
    TextureEntry* entry = impl.EntryToRelease(impl.textures, texture, "ReleaseTexture: unknown texture");
    if (entry == nullptr) {
        return;
    }
    // A held texture is released in two steps. First, bumping the generation (which wraps under
    // kIdGenerationMask) makes the caller's id stale while the index stays the same. Second, every
    // reference the device holds is rewritten to the new id, and the texture is freed later, when
    // the last of them lets go.
    if (HoldsTexture(texture)) {
        // The device holds references of its own to render target 0, to the samplers' textures and to
        // pushed bindings: drawing goes on into this texture, and the samplers holding it go on reading
        // it, until the target or the sampler changes (a pushed binding keeps it until its pop). The
        // caller's id names nothing from now on; the device keeps the texture under an id of its own, and
        // frees it when the last of them lets go (LetGoOfTexture).
        entry->generation = (entry->generation + 1) & kIdGenerationMask;
        entry->released = true;
        const TextureId kept = MakeId<TextureId>(IdIndex(texture), entry->generation);
        const auto keep = [texture, kept](TextureId& held) {
            if (held == texture) {
                held = kept;
            }
        };
        keep(renderTarget_);
        std::for_each(std::begin(textures_), std::end(textures_), keep);
        for (Bindings& pushed : pushedBindings_) {
            keep(pushed.renderTarget);
            std::for_each(std::begin(pushed.textures), std::end(pushed.textures), keep);
        }
        return;
    }
    // A texture nothing holds is deleted at once.
    if (impl.hasContext) {
        impl.DeleteTextureObjects(*entry);
    }
    RetireEntry(*entry);
}

void Device::PushBindings() {
    // Each snapshot counts as a holder in HoldsTexture until it is popped.
    Bindings bindings{renderTarget_, {}};
    std::copy(std::begin(textures_), std::end(textures_), bindings.textures);
    pushedBindings_.push_back(bindings);
}

void Device::PopBindings() {
    if (pushedBindings_.empty()) {
        impl_->Refuse("PopBindings: nothing pushed");
        return;
    }
    // The snapshot is copied, because pop_back below destroys the element.
    const Bindings pushed = pushedBindings_.back();
    // Put back while the pushed binding still holds them, then let go of it.
    SetRenderTarget(pushed.renderTarget);
    for (std::size_t slot = 0; slot < std::size(textures_); ++slot) {
        const TextureId previous = textures_[slot];
        textures_[slot] = pushed.textures[slot];
        LetGoOfTexture(previous);
    }
    // If SetRenderTarget refused the pushed target, nothing may hold it once its snapshot is gone.
    // LetGoOfTexture then frees it if it was released, and does nothing while renderTarget_ still
    // names it.
    pushedBindings_.pop_back();
    LetGoOfTexture(pushed.renderTarget);
}

bool Device::HoldsTexture(TextureId texture) const {
    const auto in = [texture](const auto& ids) {
        return std::find(std::begin(ids), std::end(ids), texture) != std::end(ids);
    };
    // The scan covers the current target, every sampler and every pushed snapshot, so its cost
    // grows with push depth.
    return renderTarget_ == texture || in(textures_) ||
           std::any_of(pushedBindings_.begin(), pushedBindings_.end(),
                       [&](const Bindings& pushed) { return pushed.renderTarget == texture || in(pushed.textures); });
}

void Device::LetGoOfTexture(TextureId texture) {
    Impl& impl = *impl_;
    TextureEntry* entry = impl.EntryOf(texture);
    // kNoTexture, stale ids and textures whose owner still has them are all left alone here.
    if (entry == nullptr || !entry->released || HoldsTexture(texture)) {
        return;  // not released by its owner, or still held
    }
    if (impl.hasContext) {
        impl.DeleteTextureObjects(*entry);
    }
    RetireEntry(*entry);
}

void Device::SetRenderTarget(TextureId target) {
    Impl& impl = *impl_;
    const TextureEntry* entry = impl.PeekTexture(target);
    if (entry == nullptr || !entry->renderTarget) {
        impl.Refuse("SetRenderTarget: not a render target");
        return;  // not a target: render target 0 stays
    }
    // The target's mip chain is settled before level 0 is bound for drawing.
    SettleMipChain(*this, impl, target);  // its level 0 is about to be drawn into
    if (impl.hasContext) {
        const GLuint framebuffer = impl.FramebufferOf(target);
        // If the framebuffer cannot be made, the render target and viewport stay as they were.
        if (framebuffer == 0) {
            return;
        }
        impl.BindDrawFramebuffer(framebuffer);
    }
    const TextureId previous = renderTarget_;
    renderTarget_ = target;
    // The old target is let go of only when it changes. A released target that is no longer held
    // is freed here.
    if (previous != target) {
        LetGoOfTexture(previous);
    }
    // The viewport is reset to the whole new target. For an 800x600 target it becomes 0,0 800x600.
    viewport_ = Viewport{};
    viewport_.width = static_cast<std::uint32_t>(entry->width);
    viewport_.height = static_cast<std::uint32_t>(entry->height);
    if (impl.hasContext) {
        impl.ApplyViewport(viewport_);
    }
}

bool Device::SetViewport(const Viewport& viewport) {
    Impl& impl = *impl_;
    const TextureEntry* target = impl.EntryOf(renderTarget_);
    // The sums are taken in 64 bits so they cannot wrap. In 32 bits, x = 0xFFFFFFFF plus width 2
    // would give 1 and pass the check.
    const std::uint64_t right = std::uint64_t{viewport.x} + viewport.width;
    const std::uint64_t bottom = std::uint64_t{viewport.y} + viewport.height;
    if (target == nullptr || right > static_cast<std::uint64_t>(target->width) ||
        bottom > static_cast<std::uint64_t>(target->height)) {
        impl.Refuse("SetViewport: does not fit the render target");
        return false;
    }
    viewport_ = viewport;
    if (impl.hasContext) {
        impl.ApplyViewport(viewport_);
    }
    return true;
}

const Viewport& Device::GetViewport() const { return viewport_; }

void Device::Clear(bool color, bool depth, Argb colorValue, float z) {
    Impl& impl = *impl_;
    // Without a context, or with nothing to clear, nothing happens and writeEpoch does not move.
    if ((!color && !depth) || !impl.hasContext) {
        return;
    }
    ++impl.writeEpoch;
    const TextureEntry* target = impl.PeekTexture(renderTarget_);
    const TextureEntry* depthBuffer = impl.PeekTexture(impl.depthTexture);
    if (target == nullptr) {
        return;
    }
    // What the framebuffer covers: the target where the depth texture reaches. A clear of all of it
    // needs no scissor rectangle (the driver clears a scissored area by drawing it).
    const std::uint32_t areaWidth = static_cast<std::uint32_t>(
        depthBuffer != nullptr ? std::min(target->width, depthBuffer->width) : target->width);
    const std::uint32_t areaHeight = static_cast<std::uint32_t>(
        depthBuffer != nullptr ? std::min(target->height, depthBuffer->height) : target->height);
    // For a 1024x768 back buffer with the 2048 depth texture, the area is 1024x768, and viewport
    // 0,0 1024x768 clears it whole without a scissor rectangle.
    const bool whole = viewport_.x == 0 && viewport_.y == 0 && viewport_.width >= areaWidth &&
                       viewport_.height >= areaHeight;
    if (impl.backBufferOwed && renderTarget_ == impl.backBuffer && color) {
        // A colour clear of the whole back buffer replaces the last picture it owes; a smaller one keeps it.
        if (whole && viewport_.width >= static_cast<std::uint32_t>(target->width) &&
            viewport_.height >= static_cast<std::uint32_t>(target->height)) {
            ForgiveBackBuffer(impl);
        } else {
            SettleBackBuffer(impl);
        }
    }
    const GLuint framebuffer = impl.FramebufferOf(renderTarget_);
    if (framebuffer == 0) {
        return;
    }
    // The viewport only, whatever the write masks say; the masks are put back afterwards.
    const GlMasks saved = impl.SaveMasks();
    // The scissor is switched on only for a partial clear, limited to the viewport.
    impl.OpenMasks(!whole, static_cast<GLint>(viewport_.x), static_cast<GLint>(viewport_.y),
                   static_cast<GLint>(viewport_.width), static_cast<GLint>(viewport_.height));
    if (color) {
        // The ARGB value is reordered to RGBA. 0x80FF0000 clears to red 1, green 0, blue 0, alpha
        // about 0.502.
        const GLfloat rgba[4] = {Unit(colorValue, 16), Unit(colorValue, 8), Unit(colorValue, 0),
                                 Unit(colorValue, 24)};
        glClearNamedFramebufferfv(framebuffer, GL_COLOR, 0, rgba);
    }
    if (depth) {
        const GLfloat value = ClampUnit(z);
        glClearNamedFramebufferfv(framebuffer, GL_DEPTH, 0, &value);
    }
    impl.RestoreMasks(saved);
}

bool Device::ReadRenderTarget(TextureId target, std::vector<std::uint8_t>* bgra) const {
    Impl& impl = *impl_;
    const TextureEntry* entry = impl.FindTexture(target);
    // Bad arguments are refused even on the null device. A valid target without a context simply
    // returns false.
    if (entry == nullptr || !entry->renderTarget || bgra == nullptr) {
        impl.Refuse("ReadRenderTarget: not a render target, or no destination");
        return false;
    }
    if (!impl.hasContext) {
        return false;
    }
    const std::size_t bytes =
        std::size_t{4} * static_cast<std::size_t>(entry->width) * static_cast<std::size_t>(entry->height);
    // The buffer holds 4 bytes per texel. 640x480 needs 1228800 bytes.
    bgra->resize(bytes);
    // Rows come top first: every target is stored with row 0 at the top.
    glGetTextureImage(entry->name, 0, GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(bytes), bgra->data());
    return TakeGlErrors() == GL_NO_ERROR;
}

bool Device::ReadDepth(int width, int height, std::vector<float>* depth) const {
    Impl& impl = *impl_;
    const TextureEntry* entry = impl.FindTexture(impl.depthTexture);
    if (entry == nullptr || !impl.hasContext) {
        return false;
    }
    // Only the top-left width x height block of the depth texture is read, so the size cannot
    // exceed its edge.
    if (depth == nullptr || width <= 0 || height <= 0 || width > entry->width || height > entry->height) {
        impl.Refuse("ReadDepth: size out of range");
        return false;
    }
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    depth->resize(count);
    glGetTextureSubImage(entry->name, 0, 0, 0, 0, width, height, 1, GL_DEPTH_COMPONENT, GL_FLOAT,
                         static_cast<GLsizei>(count * sizeof(float)), depth->data());
    return TakeGlErrors() == GL_NO_ERROR;
}

BufferId Device::Stream() const { return impl_->stream; }

BufferId Device::Indices() const { return impl_->indices; }

// ------------------------------------------------------------------------------------------------------
// Stored state

SamplerState& Device::Sampler(int index) {
    // An invalid index gets a scratch sampler, reset on each such call. Writes to it reach
    // nothing, and the reference stays usable until the next invalid call.
    const int slot = SamplerSlot(index);
    if (slot < 0) {
        impl_->Refuse("Sampler: no such sampler");
        impl_->scratchSampler = SamplerState{};
        return impl_->scratchSampler;
    }
    return samplers_[slot];
}

StageState& Device::Stage(int stage) {
    if (stage < 0 || stage >= kStages) {
        impl_->Refuse("Stage: no such stage");
        impl_->scratchStage = StageState{};
        return impl_->scratchStage;
    }
    return stages_[stage];
}

void Device::SetTexture(int sampler, TextureId texture) {
    const int slot = SamplerSlot(sampler);
    if (slot < 0) {
        impl_->Refuse("SetTexture: no such sampler");
        return;
    }
    // The slot is still overwritten, so an unknown id also unbinds whatever the sampler held.
    if (texture != kNoTexture && impl_->EntryOf(texture) == nullptr) {
        impl_->Refuse("SetTexture: unknown texture");
        texture = kNoTexture;  // an unknown id samples as an empty stage
    }
    const TextureId previous = textures_[slot];
    textures_[slot] = texture;
    // The replaced texture is freed if it had been released and nothing else holds it.
    if (previous != texture) {
        LetGoOfTexture(previous);
    }
}

TextureId Device::Texture(int sampler) const {
    const int slot = SamplerSlot(sampler);
    return slot < 0 ? kNoTexture : textures_[slot];
}

void Device::SetTransform(Transform which, const Mat4& matrix) {
    const int index = static_cast<int>(which);
    // Indices 0..2 are the world, view and projection matrices, in the order NotifyDraw records
    // them. A view change also raises kDirtyView.
    if (index < 0 || index >= 3) {
        impl_->Refuse("SetTransform: no such transform");
        return;
    }
    transforms_[index] = matrix;
    impl_->dirty |= kDirtyTransforms | (which == Transform::View ? kDirtyView : 0u);
}

const Mat4& Device::GetTransform(Transform which) const {
    // An out-of-range transform reads as identity, and an out-of-range light (at GetLight) reads
    // as the default light.
    static const Mat4 identity = MatIdentity();
    const int index = static_cast<int>(which);
    return index >= 0 && index < 3 ? transforms_[index] : identity;
}

void Device::SetMaterial(const Material& material) {
    material_ = material;
    impl_->dirty |= kDirtyMaterial;
}

void Device::SetLight(int index, const Light& light) {
    if (index < 0 || index >= kLights) {
        impl_->Refuse("SetLight: no such light");
        return;
    }
    lights_[index] = light;
    impl_->dirty |= kDirtyLights;
}

const Light& Device::GetLight(int index) const {
    static const Light none = DefaultLight();
    return index >= 0 && index < kLights ? lights_[index] : none;
}

void Device::EnableLight(int index, bool on) {
    if (index < 0 || index >= kLights) {
        impl_->Refuse("EnableLight: no such light");
        return;
    }
    lightOn_[index] = on;
    impl_->dirty |= kDirtyLights;
}

bool Device::LightEnabled(int index) const { return index >= 0 && index < kLights && lightOn_[index]; }

void Device::SetVertexShader(ShaderId shader) {
    vertexShader_ = shader;
}

void Device::SetPixelShader(ShaderId shader) {
    pixelShader_ = shader;
}

void Device::SetDrawObserver(DrawObserver observer) { drawObserver_ = std::move(observer); }

void Device::NotifyDraw(Prim prim, bool indexed, std::uint32_t start, std::uint32_t primCount,
                        const void* vertices, std::size_t vertexBytes) const {
    // Without an observer, or for zero primitives, no record is built and no vertices are copied.
    if (!drawObserver_ || primCount == 0) {
        return;
    }
    DrawRecord record;
    record.prim = prim;
    record.indexed = indexed;
    record.start = start;
    record.primCount = primCount;
    record.stream = impl_->stream;
    record.indices = impl_->indices;
    record.stride = impl_->layout.stride;
    record.world = transforms_[0];
    record.view = transforms_[1];
    record.projection = transforms_[2];
    record.material = material_;
    // The record carries only the first three sampler textures.
    for (int i = 0; i < 3; ++i) {
        record.textures[i] = textures_[i];
    }
    record.vertexShader = vertexShader_;
    record.pixelShader = pixelShader_;
    record.states = rs_;
    record.renderTarget = renderTarget_;
    record.viewport = viewport_;
    // The vertices are copied, so the observer keeps them after the caller's memory changes.
    if (vertices != nullptr && vertexBytes > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(vertices);
        record.vertices.assign(bytes, bytes + vertexBytes);
    }
    drawObserver_(record);
}

}  // namespace gpu
