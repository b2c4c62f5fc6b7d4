// The graphics device: our stand-in for the Direct3D 9 device on OpenGL 4.5 core.
//
// The device keeps a state machine with Direct3D 9's meaning and start values (not OpenGL's) and applies
// it to OpenGL lazily when it draws. Everything renders into textures with an upper-left origin, so
// memory row 0 is the top row as in Direct3D; the back buffer is an offscreen 1280x768 texture that is
// presented with one flipped, scaled blit. One 2048x2048 depth texture serves every render target.
//
// A device is created on an SDL window, headless (EGL surfaceless, for tests and tools), or without any
// graphics context at all (CreateNull: the state machine only, for CPU tests).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/types.h"

struct SDL_Window;

namespace gpu {

// Render states with Direct3D 9's start values. Fill and shade mode are kept but draw as solid/Gouraud.
struct RenderState {
    bool zEnable = true;
    bool zWrite = true;
    Cmp zFunc = Cmp::LessEqual;
    Cull cull = Cull::CCW;
    FillMode fill = FillMode::Solid;
    ShadeMode shade = ShadeMode::Gouraud;
    bool alphaBlend = false;
    BlendFactor srcBlend = BlendFactor::One;
    BlendFactor dstBlend = BlendFactor::Zero;
    BlendOp blendOp = BlendOp::Add;
    bool alphaTest = false;
    std::uint32_t alphaRef = 0;
    Cmp alphaFunc = Cmp::Always;
    std::uint32_t colorWrite = 0xF;  // bit 0 red, 1 green, 2 blue, 3 alpha
    bool lighting = true;
    bool specularEnable = false;
    bool colorVertex = true;
    bool normalizeNormals = false;
    Argb ambient = 0;
    MatSource diffuseSource = MatSource::Color1;
    MatSource ambientSource = MatSource::Material;
    MatSource specularSource = MatSource::Color2;
    MatSource emissiveSource = MatSource::Material;
    bool fogEnable = false;
    bool fogLinearTable = false;
    Argb fogColor = 0;
    float fogStart = 0.f;
    float fogEnd = 1.f;
    Argb textureFactor = 0xFFFFFFFF;
    bool antialiasedLines = false;  // smooth edges on line primitives
};

struct SamplerState {
    Filter mag = Filter::Point;
    Filter min = Filter::Point;
    Filter mip = Filter::None;
    Address u = Address::Wrap;
    Address v = Address::Wrap;
    Argb border = 0;
    std::uint32_t maxAnisotropy = 1;
};

// Stage 0 starts modulating (alpha select-argument-1); stages 1..7 start disabled.
struct StageState {
    TexOp colorOp = TexOp::Disable;
    TexArg colorArg1 = TexArg::Texture;
    TexArg colorArg2 = TexArg::Current;
    TexOp alphaOp = TexOp::Disable;
    TexArg alphaArg1 = TexArg::Texture;
    TexArg alphaArg2 = TexArg::Current;
    std::uint32_t texCoordIndex = 0;  // TexCoordIndex(generation, coordinate set)
    std::uint32_t textureTransformFlags = 0;
    float bumpMat[2][2] = {{0.f, 0.f}, {0.f, 0.f}};
};

constexpr int kPixelSamplers = 8;
constexpr int kVertexSamplerBase = 257;  // Direct3D's D3DVERTEXTEXTURESAMPLER0
constexpr int kVertexSamplers = 4;
constexpr int kStages = 8;
constexpr int kLights = 9;

enum class ShaderStage { Vertex, Pixel };

// Direct3D's constant registers of one stage: 256 float4 values.
struct RegisterFile {
    Vec4 c[256];
};

// Where each attribute of a vertex lies (byte offsets; -1 = absent).
struct VertexLayout {
    std::uint32_t stride = 68;
    int position = 0, normal = 12, diffuse = 24;
    int texCoord[5] = {28, 36, 44, 52, 60};
    static VertexLayout Engine() { return {}; }
    static VertexLayout Particle() { return {20, 0, -1, -1, {12, -1, -1, -1, -1}}; }
};

// GLSL text the device puts in front of every shader: gpu_PixelCentre (the shift of 63/64 pixel right
// and down that makes OpenGL sample where Direct3D 9 does), gpu_PixelInput (reads an interpolated pixel
// input where Direct3D 9 would, undoing the 1/128 pixel that the shift leaves) and gpu_AlphaTest (the
// alpha test, which applies to every draw).
extern const char* const kShaderPrelude;

// What one draw call saw: the call, the bound geometry and the state that shapes the picture. The device
// hands it to the draw observer for every draw with a primitive count of 1 or more, with or without a
// graphics context, before any check of the bound buffers.
struct DrawRecord {
    Prim prim = Prim::TriangleList;
    bool indexed = false;
    std::uint32_t start = 0;      // first index (indexed) or first vertex
    std::uint32_t primCount = 0;  // primitives, as passed
    BufferId stream = kNoBuffer;
    BufferId indices = kNoBuffer;
    std::uint32_t stride = 0;
    Mat4 world{}, view{}, projection{};
    Material material{};
    TextureId textures[3] = {};  // pixel samplers 0..2
    ShaderId vertexShader = kNoShader;
    ShaderId pixelShader = kNoShader;
    RenderState states;  // cull, blend, alpha test, colour write, lighting, depth, ...
    TextureId renderTarget = kNoTexture;
    Viewport viewport;
    std::vector<std::uint8_t> vertices;  // a draw from memory: a copy of its vertex bytes
};
using DrawObserver = std::function<void(const DrawRecord&)>;

// What the device did over a stretch of calls: a scene (Counters) or a frame (FrameCounters).
struct DeviceCounters {
    std::uint64_t draws = 0;              // draw calls that draw (a count of 0 draws nothing)
    std::uint64_t programChanges = 0;     // vertex or pixel program switched between draws
    std::uint64_t stateApplications = 0;  // OpenGL state groups applied by draws because they differed
    std::uint64_t bytesUploaded = 0;      // constant registers, state blocks and buffer contents sent
    // Calls refused for their arguments (an unknown handle, a sampler, stage, level or range that does
    // not exist, ...): nothing done, or an empty stand-in handed out. Queries that answer "unknown"
    // (TextureWidth, BufferSize, ...) and a shader text that does not compile are not refusals.
    std::uint64_t refusedCalls = 0;
    const char* lastRefusal = nullptr;  // the last refused call and why, e.g. "SetTexture: unknown texture"
};

struct DeviceConfig {
    int backBufferWidth = 1280;
    int backBufferHeight = 768;
    SDL_Window* window = nullptr;  // null: headless
    // Reports OpenGL errors on stderr and counts them (DebugErrorCount).
    bool debugOutput = false;
    // On a window: frames are shown from a thread of its own, so that Present returns without waiting
    // for the frame's rasterisation or the copy into the window. The frame appears once it is finished.
    bool presentThread = false;
};

class Device {
public:
    // Creates the OpenGL 4.5 core device on the window, or headless when config.window is null.
    // Returns null and describes the reason in *error on failure.
    static std::unique_ptr<Device> Create(const DeviceConfig& config, std::string* error);
    // A device with no graphics context: it keeps every state and draws nothing.
    static std::unique_ptr<Device> CreateNull(int backBufferWidth = 1280, int backBufferHeight = 768);
    ~Device();
    // Sets the SDL OpenGL attributes (4.5 core, no depth or stencil on the window); the window code calls
    // it before SDL_CreateWindow, since some drivers fix the pixel format when the window is made.
    static void PrepareWindowAttributes();

    bool HasContext() const;
    // OpenGL errors reported so far while debug output is on.
    std::uint64_t DebugErrorCount() const;

    // --- frame ---
    // Starts a frame; the counters start again from 0.
    void BeginScene();
    void EndScene();
    void Present();  // window: flipped, aspect-kept blit of the back buffer; headless: nothing to show
    std::uint64_t PresentCount() const;
    // Frames the window has shown so far (0 headless).
    std::uint64_t ShownCount() const;
    // Returns when every frame presented so far is on the window (or was dropped for a newer one).
    void WaitUntilShown();
    // For a program that ends right after: ends the presenting thread and leaves the context and every
    // object to the end of the process, which frees them all at once. Nothing may use the device after
    // this, and it is not to be destroyed.
    void LeaveToProcessEnd();
    // Milliseconds the last EndScene and the last Present took on the calling thread.
    double LastEndSceneMs() const;
    double LastPresentMs() const;

    // What the device did since the scene began (BeginScene) or since ResetCounters.
    const DeviceCounters& Counters() const;
    void ResetCounters();
    // What the device did in the last frame: from the present before it to its own present. Calls made
    // after a present count in the next frame.
    const DeviceCounters& FrameCounters() const;

    // --- render targets ---
    TextureId BackBuffer() const;
    TextureId DepthTexture() const;
    // Makes the texture (level 0) render target 0 and resets the viewport to the whole target.
    void SetRenderTarget(TextureId target);
    TextureId RenderTarget() const;
    int TextureWidth(TextureId texture) const;   // level 0; 0 for an unknown texture
    int TextureHeight(TextureId texture) const;
    int TextureLevels(TextureId texture) const;  // 0 for an unknown texture
    // The texture's format and whether it may be a render target; false for an unknown texture.
    bool TextureFormat(TextureId texture, Format* format, bool* renderTarget = nullptr) const;

    // --- textures ---
    // Creates a 2-D texture (levels 0: the full chain). A render target can be made render target 0.
    // kNoTexture when the size or format is not possible or memory runs out.
    TextureId CreateTexture(int width, int height, int levels, Format format, bool renderTarget);
    // Releases a texture made by CreateTexture (the back buffer and the depth texture stay); its id names
    // nothing from then on. A texture that is render target 0 or bound on a sampler stays alive for them,
    // under an id of the device's own (RenderTarget(), Texture()), until the target and every such sampler
    // have changed; then it is freed.
    void ReleaseTexture(TextureId texture);
    // Work that sets render target 0 and the samplers' textures for a purpose of its own goes between
    // these two. PushBindings takes the device's hold on the target and on every sampler's texture,
    // released ones included, so that none is freed meanwhile; PopBindings puts them all back (and the
    // viewport to the whole target, as SetRenderTarget does) and lets go of what nothing holds any more.
    // Pairs nest.
    void PushBindings();
    void PopBindings();
    // Refuses (returns false, keeps the old one) a viewport that does not fit the render target.
    bool SetViewport(const Viewport& viewport);
    const Viewport& GetViewport() const;
    // Clears the viewport area of the render target and/or the depth buffer, whatever the write masks;
    // the depth value is clamped to 0..1.
    void Clear(bool color, bool depth, Argb colorValue, float z);
    // Reads a render target back as 8-bit BGRA, top row first. False when the texture is no target.
    bool ReadRenderTarget(TextureId target, std::vector<std::uint8_t>* bgra) const;
    // Reads the depth buffer (0..1) over the back buffer's area, top row first; for tests.
    bool ReadDepth(int width, int height, std::vector<float>* depth) const;

    // --- texture contents and copies (gl_textures.cpp) ---
    // Bytes of one texel as WriteTexture and ReadTexture pass it: BGRA8 4 (blue, green, red, alpha bytes),
    // RGBA16F 8 (half floats red, green, blue, alpha), RGBA32F 16 (floats), RGBA16 8 (unsigned 16-bit
    // red, green, blue, alpha); 0 for the depth format.
    static int TexelBytes(Format format);
    // Size of one level (halved per level, at least 1); 0 for an unknown texture or level.
    int LevelWidth(TextureId texture, int level) const;
    int LevelHeight(TextureId texture, int level) const;
    // Writes a whole level from rows `pitch` bytes apart, top row first, in the texture's own format.
    // False (nothing written) for an unknown texture or level, the depth format or a pitch shorter than a
    // row. A device without a context keeps the written level in host memory for ReadTexture.
    bool WriteTexture(TextureId texture, int level, const void* data, std::size_t pitch);
    // Reads a whole level, tightly packed, top row first, in the texture's own format.
    bool ReadTexture(TextureId texture, int level, std::vector<std::uint8_t>* data) const;
    // Sets every texel of every level to one colour (a device without a context keeps nothing of it).
    bool FillTexture(TextureId texture, Argb color);
    // Direct3D's StretchRect: copies a rectangle of one level onto a rectangle of another, stretching
    // with nearest-texel (Filter::None, Filter::Point) or bilinear (Filter::Linear) reads. A null
    // rectangle is the whole level. Write masks and scissor do not apply. False, and nothing copied,
    // when a texture or level is unknown, the depth texture takes part, a rectangle is empty or leaves
    // its level, the filter is another value, or source and destination are the same level.
    bool StretchRect(TextureId source, int sourceLevel, const Rect* sourceRect, TextureId dest, int destLevel,
                     const Rect* destRect, Filter filter);
    // Levels 1..levels made from level 0 as by successive bilinear StretchRects (level k from k - 1), but
    // only when first needed: before a draw samples the texture with a mip filter, before a level above 0
    // is read or copied from, and before any level is written. A frame whose passes read only level 0
    // never pays for them. False, and nothing owed, when the texture is unknown or has fewer levels.
    bool BuildMipChainLater(TextureId texture, int levels);

    // --- buffers (vertex data or 32-bit indices) ---
    BufferId CreateBuffer(std::size_t bytes);  // kNoBuffer on failure
    void ReleaseBuffer(BufferId buffer);
    std::size_t BufferSize(BufferId buffer) const;
    // Copies bytes into the buffer; false (nothing written) when the range does not fit.
    bool WriteBuffer(BufferId buffer, std::size_t offset, const void* data, std::size_t bytes);
    bool ReadBuffer(BufferId buffer, std::size_t offset, void* data, std::size_t bytes) const;

    // --- state ---
    RenderState& Rs() { return rs_; }
    SamplerState& Sampler(int index);  // 0..7 pixel samplers, 257..260 vertex samplers
    StageState& Stage(int stage);      // 0..7
    void SetTexture(int sampler, TextureId texture);
    TextureId Texture(int sampler) const;
    void SetTransform(Transform which, const Mat4& matrix);
    const Mat4& GetTransform(Transform which) const;
    void SetMaterial(const Material& material);
    const Material& GetMaterial() const { return material_; }
    void SetLight(int index, const Light& light);
    const Light& GetLight(int index) const;
    void EnableLight(int index, bool on);
    bool LightEnabled(int index) const;
    void SetVertexShader(ShaderId shader);
    void SetPixelShader(ShaderId shader);
    ShaderId VertexShader() const { return vertexShader_; }
    ShaderId PixelShader() const { return pixelShader_; }


    // --- shaders ---
    // Programs are separable, one stage each, written in GLSL 4.50. They meet by these conventions, the
    // same for the fixed-function programs, the built-in shaders and translated project shaders:
    //   vertex attributes by semantic: POSITION 0, NORMAL 1, COLOR0 2 (BGRA bytes, normalised), COLOR1 3,
    //     TEXCOORDn 4 + n;
    //   varyings by semantic: TEXCOORDn n (0..7), COLORn 8 + n, FOG 10, TANGENT 11, BINORMAL 12, NORMAL 13;
    //   pixel output: location 0;
    //   samplers: pixel sampler s at binding s (0..7), vertex sampler 257 + k at binding 16 + k;
    //   constants: the stage's register file (float4 c0..c255, Direct3D's layout, register n at byte
    //     16 n) as a std140 uniform block at binding 0 (vertex) or 1 (pixel);
    //   every vertex program ends with `gl_Position = gpu_PixelCentre(gl_Position);`, every pixel
    //     program reads each interpolated input as `gpu_PixelInput(input)` and passes its colour through
    //     `gpu_AlphaTest(colour)`, all three defined by kShaderPrelude,
    //     which the device puts in front of every shader text (after the #version line it adds and a
    //     `#define GPU_VERTEX_STAGE 1` or `#define GPU_PIXEL_STAGE 1`);
    //   uniform block binding 2 (`gpu_DrawBlock`, declared by the prelude) holds the viewport size, the
    //     alpha-test state and whether the draw is of points, filled by the device per draw; bindings 3
    //     and 4 are the fixed-function state. Shaders of callers use none of these bindings for anything
    //     else.
    // A texture bound for sampling that is also written by the draw (the render target, or the depth
    // texture every target carries) is sampled from a copy taken just before the draw.
    ShaderId CreateShader(ShaderStage stage, const std::string& glsl, std::string* log);
    void ReleaseShader(ShaderId shader);
    // The register files are device-global, as in Direct3D: a shader reads what is there when it draws.
    RegisterFile& Registers(ShaderStage stage);
    void SetVertexConstantF(int reg, const Vec4* values, int count = 1);
    void SetPixelConstantF(int reg, const Vec4* values, int count = 1);

    // --- geometry ---
    // The vertex layout of the current stream: the 68-byte engine vertex, the 20-byte particle vertex
    // (position and one texture pair), or a layout of the caller's.
    void SetLayout(const VertexLayout& layout);
    const VertexLayout& Layout() const;
    void SetStream(BufferId vertices);
    void SetIndices(BufferId indices);  // 32-bit indices
    BufferId Stream() const;
    BufferId Indices() const;
    // Draw calls count primitives as Direct3D does; a count of 0 or less draws nothing. With no vertex
    // or pixel shader set, the fixed-function state (transforms, lighting, material, texture stages,
    // fog) drives the draw.
    void DrawIndexed(Prim prim, std::uint32_t startIndex, std::uint32_t primCount);
    void Draw(Prim prim, std::uint32_t startVertex, std::uint32_t primCount);
    // Draws primitives whose vertices (`stride` bytes apart, in the current layout) are read from
    // memory, through a streaming buffer of the device's own. Stream 0 is left unbound afterwards.
    void DrawUser(Prim prim, const void* vertices, std::uint32_t primCount, std::uint32_t stride);
    // Calls `observer` with a DrawRecord for every draw from now on (an empty function stops it).
    void SetDrawObserver(DrawObserver observer);

    // The resource tables and the OpenGL side. Without a context (CreateNull) the tables are kept for
    // bookkeeping and hold no OpenGL objects.
    struct Impl;

private:
    Device();
    // Hands the draw to the observer, if any (count 0 is no draw).
    void NotifyDraw(Prim prim, bool indexed, std::uint32_t start, std::uint32_t primCount,
                    const void* vertices = nullptr, std::size_t vertexBytes = 0) const;

    void PresentNow();
    // Render target 0, a sampler or a binding pushed by PushBindings holds the texture.
    bool HoldsTexture(TextureId texture) const;
    // Frees a texture its owner has released once nothing holds it.
    void LetGoOfTexture(TextureId texture);
    std::unique_ptr<Impl> impl_;
    DrawObserver drawObserver_;
    BufferId userStream_ = kNoBuffer;  // the streaming buffer of DrawUser, grown on demand
    RenderState rs_;
    SamplerState samplers_[kPixelSamplers + kVertexSamplers];
    StageState stages_[kStages];
    TextureId textures_[kPixelSamplers + kVertexSamplers] = {};
    struct Bindings {
        TextureId renderTarget;
        TextureId textures[kPixelSamplers + kVertexSamplers];
    };
    std::vector<Bindings> pushedBindings_;
    Mat4 transforms_[3];
    Material material_{};
    Light lights_[kLights]{};
    bool lightOn_[kLights] = {};
    ShaderId vertexShader_ = kNoShader;
    ShaderId pixelShader_ = kNoShader;
    Viewport viewport_;
    TextureId renderTarget_ = kNoTexture;
    std::uint64_t presents_ = 0;
    std::uint64_t shown_ = 0;
    double lastPresentMs_ = 0.0;
    double lastEndSceneMs_ = 0.0;
    int backWidth_ = 1280, backHeight_ = 768;
};

}  // namespace gpu
