// The inside of the graphics device: the texture and buffer tables, the OpenGL context and a small record
// of the OpenGL state that is applied right now. Only the device's own files include this.
//
// A device without a context (CreateNull) has the same tables with no OpenGL names in them; its buffers
// keep their contents in host memory so that CPU tests can read back what was written.
#pragma once

#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/device.h"

namespace gpu {

// An id names an entry of a table and the generation of that entry: the low 20 bits hold the index + 1,
// the high 12 bits the number of times the entry was released before (modulo 4096). An id kept after
// its resource was released names nothing, even once the entry holds another resource. The handle types
// (TextureId, BufferId, ShaderId) carry these bits; IdBits and MakeId convert.
constexpr std::uint32_t kIdIndexBits = 20;
constexpr std::uint32_t kIdIndexMask = (1u << kIdIndexBits) - 1;
constexpr std::uint32_t kIdGenerationMask = 0xFFFFFFFFu >> kIdIndexBits;
constexpr std::size_t kMaxTableEntries = kIdIndexMask;

template <typename Id>
constexpr std::uint32_t IdBits(Id id) {
    return static_cast<std::uint32_t>(id);
}

template <typename Id>
Id MakeId(std::size_t index, std::uint32_t generation) {
    return static_cast<Id>((generation << kIdIndexBits) | static_cast<std::uint32_t>(index + 1));
}

// The table index an id names (whatever its generation); meaningless for an empty id.
template <typename Id>
std::size_t IdIndex(Id id) {
    return (IdBits(id) & kIdIndexMask) - 1;
}

// The entry an id names in a table of entries with `live` and `generation`; null for a stale, unknown
// or empty id.
template <typename Entry, typename Id>
Entry* FindEntry(std::vector<Entry>& table, Id id) {
    const std::uint32_t bits = IdBits(id);
    const std::uint32_t slot = bits & kIdIndexMask;
    if (slot == 0 || slot > table.size()) {
        return nullptr;
    }
    Entry& entry = table[slot - 1];
    return entry.live && entry.generation == (bits >> kIdIndexBits) ? &entry : nullptr;
}

// Puts an entry into the first free place of a table (or a new one) and returns its id; the empty id
// when the table is full.
template <typename Id, typename Entry>
Id AddEntry(std::vector<Entry>& table, Entry entry) {
    entry.live = true;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (!table[i].live) {
            entry.generation = table[i].generation;
            table[i] = std::move(entry);
            return MakeId<Id>(i, table[i].generation);
        }
    }
    if (table.size() >= kMaxTableEntries) {
        return Id{};
    }
    entry.generation = 0;
    table.push_back(std::move(entry));
    return MakeId<Id>(table.size() - 1, 0);
}

// Empties an entry; ids handed out for it so far name nothing from now on.
template <typename Entry>
void RetireEntry(Entry& entry) {
    const std::uint32_t next = (entry.generation + 1) & kIdGenerationMask;
    entry = Entry{};
    entry.generation = next;
}

struct TextureEntry {
    bool live = false;
    std::uint32_t generation = 0;
    Format format = Format::BGRA8;
    int width = 0;
    int height = 0;
    int levels = 1;
    bool renderTarget = false;  // may be made render target 0 (level 0)
    // Released by its owner while render target 0 or a sampler held it: lives on, under an id of the
    // device's own, until neither holds it any more.
    bool released = false;
    // The OpenGL texture, made with its storage when the texture is first used (PeekTexture), not at
    // creation: every level reads as zero until written.
    GLuint name = 0;
    GLuint framebuffer = 0;     // made on first use as render target: level 0 + the shared depth texture
    // Levels written by WriteTexture on a device without a context (empty where nothing was written).
    std::vector<std::vector<std::uint8_t>> hostLevels;
    // Levels 1..owedMipLevels owe a rebuild from level 0 (BuildMipChainLater): made before anything
    // reads a level above 0 or writes any level.
    int owedMipLevels = 0;
    // A second texture object of the same size, made the first time a copy writes over all of level 0
    // while levels are owed: the two swap, the owed levels are made from the level 0 that the spare then
    // holds (`owedFromSpare`) if anything reads them before they are owed anew, and the levels above the
    // owed ones, from `upperInSpare` on (0: none), are the spare's until then. A grab after a grab that
    // asked for the chain then costs no copies at all.
    GLuint spareName = 0;
    bool owedFromSpare = false;
    int upperInSpare = 0;
};

struct BufferEntry {
    bool live = false;
    std::uint32_t generation = 0;
    std::size_t size = 0;
    GLuint name = 0;
    std::uint8_t* shadow = nullptr;  // contents of a buffer of a device without context (calloc'd)
    // Large buffers: the pages the OpenGL buffer lives in (anonymous memory, zero until written), or null.
    void* pinned = nullptr;
};

// The pages of a released pinned buffer, unmapped once the renderer is past every draw that read them.
struct RetiredPages {
    void* pages = nullptr;
    std::size_t bytes = 0;
    GLsync done = nullptr;
};

// What was set through the device's setters since the fixed-function state block last read it: the
// block reads the transforms, material and lights again only when these say they changed. Everything
// else (render target, viewport, textures, shaders, and the states reached through references: Rs,
// Sampler, Stage, Registers) is compared by value with what was last applied.
enum DirtyBits : std::uint32_t {
    kDirtyTransforms = 1u << 0,
    kDirtyView = 1u << 1,  // the view transform (lights are kept in view space)
    kDirtyMaterial = 1u << 2,
    kDirtyLights = 1u << 3,
    kDirtyAll = 0xFFFFFFFFu,
};

// The OpenGL state as last set through the helpers below (redundant calls are skipped).
struct GlApplied {
    GLuint drawFramebuffer = 0;
    GLint viewport[4] = {-1, -1, -1, -1};
    float depthRange[2] = {-1.f, -1.f};
    bool scissorTest = false;
    GLint scissor[4] = {-1, -1, -1, -1};
    std::uint32_t colorMask = 0xF;  // bit 0 red, 1 green, 2 blue, 3 alpha
    bool depthMask = true;
};

// The draw-time OpenGL state as last applied by the draw path (gl_draw.cpp); -1 / 0 = not yet set.
struct GlDrawApplied {
    bool bound = false;  // pipeline and uniform-block bindings made
    int depthTest = -1;
    GLenum depthFunc = 0;
    int cullMode = -1;  // Direct3D cull value last applied
    int blend = -1;
    GLenum blendSrc = 0, blendDst = 0, blendEquation = 0;
    GLuint vao = 0;
    GLuint vertexProgram = 0, pixelProgram = 0;
    int lineSmooth = -1;
    GLuint units[kPixelSamplers + kVertexSamplers] = {};  // texture name on each sampler's unit
    bool drawBlockValid = false;
    std::uint8_t drawBlock[48] = {};  // the block at binding 2 as last written
};

// A shader made by CreateShader: one separable program of one stage.
struct ShaderEntry {
    bool live = false;
    std::uint32_t generation = 0;
    ShaderStage stage = ShaderStage::Vertex;
    GLuint program = 0;
};

// The vertex array object of one vertex layout, with the buffers last attached to it.
struct LayoutVao {
    VertexLayout layout;
    GLuint vao = 0;
    GLuint stream = 0, indices = 0;
};

// A texture that stands in, for one draw, for a texture that is also being rendered into.
struct FeedbackCopy {
    Format format = Format::BGRA8;
    int width = 0, height = 0;
    GLuint name = 0;
};

class FixedFunction;  // fixed_function.h
class Presenter;      // gl_present_thread.cpp
struct PresenterDeleter {
    void operator()(Presenter* presenter) const;
};

// Write masks and scissor as read back from OpenGL.
struct GlMasks {
    GLboolean color[4];
    GLboolean depth;
    GLboolean scissorTest;
    GLint scissor[4];
};

struct Device::Impl {
    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl();

    // --- context ---
    bool hasContext = false;
    SDL_Window* window = nullptr;  // null: headless or no context
    void* sdlContext = nullptr;    // SDL_GLContext on a window
    void* eglDisplay = nullptr;    // EGLDisplay when headless
    void* eglContext = nullptr;    // EGLContext when headless
    bool debugOutput = false;
    std::uint64_t glErrors = 0;  // errors reported through the debug output
    std::unique_ptr<Presenter, PresenterDeleter> presenter;  // shows frames from a thread of its own (window only)
    bool backBufferOwed = false;  // the back buffer's texture still lacks the last picture (see Presenter)
    int maxTextureSize = 16384;
    // Whether the driver hands out texture storage zero-filled (llvmpipe does); otherwise a texture's
    // levels are cleared when its storage is made.
    bool storageZeroed = false;
    // Whether large buffers can live in pages of our own (GL_AMD_pinned_memory): the driver then neither
    // allocates nor zero-fills them, and only the pages written are ever touched.
    bool pinnedBuffers = false;
    std::vector<RetiredPages> retiredPages;

    // --- tables (ids: MakeId) ---
    std::vector<TextureEntry> textures;
    std::vector<BufferEntry> buffers;
    TextureId backBuffer = kNoTexture;
    TextureId depthTexture = kNoTexture;

    GlApplied gl;
    std::uint32_t dirty = kDirtyAll;
    bool inScene = false;

    // Handed out for out-of-range indices; reset on every hand-out.
    SamplerState scratchSampler;
    StageState scratchStage;

    // FindTexture first pays what the back buffer owes (SettleBackBuffer), so that its pixels are there
    // for whoever reads or draws; PeekTexture does not. Both make the texture's storage if it has none
    // yet. EntryOf does neither, for sizes and bookkeeping.
    TextureEntry* FindTexture(TextureId id);
    const TextureEntry* FindTexture(TextureId id) const;
    TextureEntry* PeekTexture(TextureId id);
    const TextureEntry* PeekTexture(TextureId id) const;
    TextureEntry* EntryOf(TextureId id);
    const TextureEntry* EntryOf(TextureId id) const;
    TextureId AddTexture(const TextureEntry& entry);  // reuses a free id
    void DeleteTextureObjects(TextureEntry& entry);
    // The framebuffer of a render-target texture, made on first use; 0 when it cannot be made.
    // FramebufferOf leaves what the back buffer owes unpaid (for clears that overwrite or skip colour).
    GLuint TargetFramebuffer(TextureId id);
    GLuint FramebufferOf(TextureId id);

    // Buffer look-up and the retired pages of pinned buffers (gl_buffers.cpp).
    BufferEntry* FindBuffer(BufferId id);
    const BufferEntry* FindBuffer(BufferId id) const;
    // Unmaps the retired pages the renderer is done with; all of them, after waiting, when `wait`.
    void UnmapRetiredPages(bool wait);

    // State helpers that record what they set (context only).
    void BindDrawFramebuffer(GLuint framebuffer);
    void ApplyViewport(const Viewport& viewport);
    void SetScissor(bool on, GLint x, GLint y, GLint width, GLint height);
    void SetColorMask(std::uint32_t mask);
    void SetDepthMask(bool on);
    // Clears and blits ignore the write masks. SaveMasks reads what OpenGL has now (not the record),
    // OpenMasks opens every mask and sets the scissor, RestoreMasks puts back what was read and records it.
    GlMasks SaveMasks() const;
    void OpenMasks(bool scissorOn, GLint x, GLint y, GLint width, GLint height);
    void RestoreMasks(const GlMasks& saved);

    void ReleaseAll();  // every OpenGL object of the tables

    // --- shaders and drawing (gl_shaders.cpp, gl_draw.cpp) ---
    std::vector<ShaderEntry> shaders;  // id = index + 1
    RegisterFile vertexRegisters{};
    RegisterFile pixelRegisters{};
    // The register files as last written into their uniform buffers.
    RegisterFile uploadedVertex{};
    RegisterFile uploadedPixel{};
    VertexLayout layout;
    BufferId stream = kNoBuffer;
    BufferId indices = kNoBuffer;
    std::vector<LayoutVao> vaos;
    GLuint pipeline = 0;
    GLuint uboVertex = 0, uboPixel = 0, uboDraw = 0, uboFixedVertex = 0, uboFixedPixel = 0;
    GLuint samplerObjects[kPixelSamplers + kVertexSamplers] = {};
    SamplerState appliedSamplers[kPixelSamplers + kVertexSamplers];
    std::vector<FeedbackCopy> feedbackCopies;
    GlDrawApplied drawGl;
    std::unique_ptr<FixedFunction> fixedFunction;

    // --- copies (gl_textures.cpp): framebuffers that StretchRect attaches levels to, made on first use ---
    GLuint blitRead = 0, blitDraw = 0;

    // The scene's counters (from BeginScene or ResetCounters), the frame's (from the last present) and
    // those of the frame the last present ended. Count and Refuse add to the scene's and the frame's.
    DeviceCounters counters;
    DeviceCounters frameCounters;
    DeviceCounters lastFrameCounters;
    void Count(std::uint64_t DeviceCounters::*counter, std::uint64_t amount = 1) {
        counters.*counter += amount;
        frameCounters.*counter += amount;
    }
    // A call refused for its arguments; `what` names the call and the reason (a static text).
    void Refuse(const char* what) {
        Count(&DeviceCounters::refusedCalls);
        counters.lastRefusal = what;
        frameCounters.lastRefusal = what;
    }
    // The entry a release of `id` names: null for the empty id (nothing to release, no refusal) and,
    // refused as `what`, for an unknown or stale id.
    template <typename Entry, typename Id>
    Entry* EntryToRelease(std::vector<Entry>& table, Id id, const char* what) {
        if (id == Id{}) {
            return nullptr;
        }
        Entry* entry = FindEntry(table, id);
        if (entry == nullptr) {
            Refuse(what);
        }
        return entry;
    }
    // Counts everything that may write a texture (draws, clears, copies, uploads, fills, presents), and
    // the last copy made with the count after it: a StretchRect equal to it in everything is skipped.
    std::uint64_t writeEpoch = 0;
    struct CopyRecord {
        TextureId source = kNoTexture;
        int sourceLevel = 0;
        Rect sourceRect{};
        TextureId dest = kNoTexture;
        int destLevel = 0;
        Rect destRect{};
        Filter filter = Filter::None;
        std::uint64_t epoch = 0;
        bool operator==(const CopyRecord&) const = default;
    };
    CopyRecord lastCopy;

    ShaderEntry* FindShader(ShaderId id);
    // Drops what the draw path remembers of an OpenGL texture or buffer that is being deleted (its
    // name may come back for another object).
    void ForgetTexture(GLuint name);
    void ForgetBuffer(GLuint name);
    // Makes the pipeline, uniform buffers and sampler objects on first use (context only).
    void EnsureDrawObjects();
    void ReleaseDrawObjects();
};

// The 16-byte registers, from the first to the last, in which two blocks of `bytes` bytes (a multiple
// of 16) differ: [*first, *last) in bytes. False when they are the same.
inline bool ChangedRegisters(const void* now, const void* was, std::size_t bytes, std::size_t* first,
                             std::size_t* last) {
    const auto* a = static_cast<const unsigned char*>(now);
    const auto* b = static_cast<const unsigned char*>(was);
    auto same = [a, b](std::size_t at) {
        std::uint64_t a0, a1, b0, b1;
        std::memcpy(&a0, a + at, 8);
        std::memcpy(&a1, a + at + 8, 8);
        std::memcpy(&b0, b + at, 8);
        std::memcpy(&b1, b + at + 8, 8);
        return a0 == b0 && a1 == b1;
    };
    std::size_t begin = 0;
    while (begin < bytes && same(begin)) begin += 16;
    if (begin == bytes) {
        return false;
    }
    std::size_t end = bytes;
    while (end > begin && same(end - 16)) end -= 16;
    *first = begin;
    *last = end;
    return true;
}

// Context set-up (gl_context.cpp). CreateContext makes the context current and verifies OpenGL 4.5.
bool CreateContext(Device::Impl& impl, const DeviceConfig& config, std::string* error);
void DestroyContext(Device::Impl& impl);
void EnableDebugOutput(Device::Impl& impl);

// Presenting (gl_present_thread.cpp). Clears the current draw framebuffer 0 to black and blits a picture
// of width x height from `source` into it, scaled with its aspect kept; `topRowFirst` when the source's
// memory row 0 is the top of the picture. The caller opens the write masks and the scissor.
void ShowLetterboxed(GLuint source, int width, int height, bool topRowFirst, int drawableWidth,
                     int drawableHeight);
// Starts the presenting thread on a second context that shares this one's objects; false (frames are
// then shown on the calling thread) when it cannot be made.
bool StartPresenter(Device::Impl& impl);
// Waits until every frame handed over is shown, then ends the thread (main context current).
void StopPresenter(Device::Impl& impl);
// Hands the back buffer's picture to the presenting thread and returns at once; the back buffer becomes
// a free picture that owes the last one's content. A frame still waiting when the next one comes is
// dropped, not shown. False (nothing handed over) when the pictures cannot be made; the presenting
// thread is then gone.
bool SubmitToPresenter(Device::Impl& impl);
// Pays the back buffer's debt: the last picture is blitted in, after it in the renderer's queue (no wait).
void SettleBackBuffer(Device::Impl& impl);
// Cancels the debt: the whole back buffer is about to be overwritten.
void ForgiveBackBuffer(Device::Impl& impl);
// Waits until every frame handed over so far has been shown or dropped.
void WaitForPresenter(Device::Impl& impl);
std::uint64_t PresenterShownCount(const Device::Impl& impl);

// Makes the mip levels a texture owes (BuildMipChainLater), if any (gl_textures.cpp).
void SettleMipChain(Device& device, Device::Impl& impl, TextureId texture);
// A texture object of the entry's format, size and levels; 0 on failure (device.cpp).
GLuint CreateTextureObject(const TextureEntry& entry);

// The sized internal format that stands in for a device format.
GLenum InternalFormat(Format format);
// Full mip-chain length of a width x height texture.
int FullChainLevels(int width, int height);
// Empties the OpenGL error queue; returns the first error found, or GL_NO_ERROR.
GLenum TakeGlErrors();
// Compiles one stage, with the #version line and kShaderPrelude in front, as a separable program;
// 0 and the log on failure (gl_shaders.cpp).
GLuint CompileSeparable(ShaderStage stage, const std::string& glsl, std::string* log);

}  // namespace gpu
