// Drawing: vertex layouts, streams, the draw-time application of the device state (depth, blend, cull,
// masks, viewport, samplers, textures, programs, constant blocks) and the draw calls.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/gpu/device.h"
#include "platform/gpu/fixed_function.h"
#include "platform/gpu/gl_device.h"

namespace gpu {
namespace {

// Pixel slots come first in every per-slot array, then the vertex slots.
constexpr int kSamplerSlots = kPixelSamplers + kVertexSamplers;
constexpr GLuint kVertexUnitBase = 16;  // vertex sampler 257 + k samples from unit 16 + k
constexpr GLsizeiptr kRegisterBytes = sizeof(RegisterFile);

// The block at binding 2 (see kShaderPrelude).
struct DrawBlock {
    // Three 16-byte rows, 48 bytes in all, matching GlDrawApplied::drawBlock; the static_assert in
    // PrepareDraw ties the two sizes.
    float viewportSize[4];
    std::int32_t alphaTest[4];
    std::int32_t primitive[4];
};

// Pixel slots map to units of the same number; vertex slots start at unit 16, e.g. slot
// kPixelSamplers + 2 samples from unit 18.
GLuint UnitOfSlot(int slot) {
    return slot < kPixelSamplers ? static_cast<GLuint>(slot)
                                 : kVertexUnitBase + static_cast<GLuint>(slot - kPixelSamplers);
}

// Values outside the enumerators fall through to the last return; the same holds for the blend and
// address mappings below.
GLenum CompareFunc(Cmp cmp) {
    switch (cmp) {
        case Cmp::Never: return GL_NEVER;
        case Cmp::Less: return GL_LESS;
        case Cmp::Equal: return GL_EQUAL;
        case Cmp::LessEqual: return GL_LEQUAL;
        case Cmp::Greater: return GL_GREATER;
        case Cmp::NotEqual: return GL_NOTEQUAL;
        case Cmp::GreaterEqual: return GL_GEQUAL;
        case Cmp::Always: return GL_ALWAYS;
    }
    return GL_LEQUAL;
}

GLenum BlendFactorOf(BlendFactor f) {
    switch (f) {
        case BlendFactor::Zero: return GL_ZERO;
        case BlendFactor::One: return GL_ONE;
        case BlendFactor::SrcColor: return GL_SRC_COLOR;
        case BlendFactor::InvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
        case BlendFactor::SrcAlpha: return GL_SRC_ALPHA;
        case BlendFactor::InvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::DestAlpha: return GL_DST_ALPHA;
        case BlendFactor::InvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
        case BlendFactor::DestColor: return GL_DST_COLOR;
        case BlendFactor::InvDestColor: return GL_ONE_MINUS_DST_COLOR;
    }
    return GL_ONE;
}

GLenum BlendEquationOf(BlendOp op) {
    switch (op) {
        case BlendOp::Add: return GL_FUNC_ADD;
        case BlendOp::Subtract: return GL_FUNC_SUBTRACT;
        case BlendOp::RevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
        case BlendOp::Min: return GL_MIN;
        case BlendOp::Max: return GL_MAX;
    }
    return GL_FUNC_ADD;
}

GLenum AddressOf(Address a) {
    switch (a) {
        case Address::Wrap: return GL_REPEAT;
        case Address::Mirror: return GL_MIRRORED_REPEAT;
        case Address::Clamp: return GL_CLAMP_TO_EDGE;
        case Address::Border: return GL_CLAMP_TO_BORDER;
    }
    return GL_REPEAT;
}

// Direct3D filter values: 0 none and 1 point read the nearest texel, anything else filters.
bool FiltersLinear(Filter f) { return static_cast<std::uint32_t>(f) >= 2; }

// The mip filter chooses between the three cases: 0 gives no mipmapping, 1 the nearest level,
// anything higher blends two levels; e.g. a linear min filter (2) with a point mip filter (1)
// gives GL_LINEAR_MIPMAP_NEAREST.
GLenum MinFilterOf(const SamplerState& s) {
    const bool linear = FiltersLinear(s.min);
    switch (static_cast<std::uint32_t>(s.mip)) {
        case 0: return linear ? GL_LINEAR : GL_NEAREST;
        case 1: return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
        default: return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    }
}

// Covers every field that WriteSampler turns into an OpenGL parameter, so equal states need no new
// parameters.
bool SameSampler(const SamplerState& a, const SamplerState& b) {
    return a.mag == b.mag && a.min == b.min && a.mip == b.mip && a.u == b.u && a.v == b.v &&
           a.border == b.border && a.maxAnisotropy == b.maxAnisotropy;
}

// Only values 1 to 4, the cases AddressOf names, are accepted.
bool ValidAddress(Address a) {
    const auto v = static_cast<std::uint32_t>(a);
    return v >= 1 && v <= 4;
}

void WriteSampler(GLuint sampler, const SamplerState& s) {
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, FiltersLinear(s.mag) ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(MinFilterOf(s)));
    // Address values the device does not know leave the mode as it was.
    if (ValidAddress(s.u)) {
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(AddressOf(s.u)));
    }
    if (ValidAddress(s.v)) {
        glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(AddressOf(s.v)));
    }
    // The border colour is packed as ARGB in bytes from high to low; e.g. 0x80FF0000 gives red 1,
    // green 0, blue 0 and alpha 128/255, about 0.502.
    const float border[4] = {static_cast<float>((s.border >> 16) & 0xFFu) / 255.f,
                             static_cast<float>((s.border >> 8) & 0xFFu) / 255.f,
                             static_cast<float>(s.border & 0xFFu) / 255.f,
                             static_cast<float>((s.border >> 24) & 0xFFu) / 255.f};
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    // Reset to 1 for non-anisotropic filters, so a sampler moved off anisotropic filtering drops
    // its former level; a maximum of 0 is raised to 1 and 40 lowered to 16.
    float anisotropy = 1.f;
    if (s.min == Filter::Anisotropic || s.mag == Filter::Anisotropic) {
        anisotropy = static_cast<float>(std::clamp<std::uint32_t>(s.maxAnisotropy, 1u, 16u));
    }
    // The anisotropy parameter exists only with the extension or in OpenGL 4.6, where it is core.
    if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") || epoxy_gl_version() >= 46) {
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
    }
}

bool SameLayout(const VertexLayout& a, const VertexLayout& b) {
    return a.stride == b.stride && a.position == b.position && a.normal == b.normal &&
           a.diffuse == b.diffuse && std::equal(a.texCoord, a.texCoord + 5, b.texCoord);
}

// A negative offset leaves an attribute disabled; every attribute reads from vertex buffer binding
// 0, which PrepareDraw points at the stream with the layout's stride.
GLuint MakeVao(const VertexLayout& layout) {
    GLuint vao = 0;
    glCreateVertexArrays(1, &vao);
    auto attribute = [vao](GLuint location, int offset, GLint size, GLenum type, GLboolean normalised) {
        if (offset < 0) {
            return;
        }
        glEnableVertexArrayAttrib(vao, location);
        glVertexArrayAttribFormat(vao, location, size, type, normalised, static_cast<GLuint>(offset));
        glVertexArrayAttribBinding(vao, location, 0);
    };
    attribute(0, layout.position, 3, GL_FLOAT, GL_FALSE);
    attribute(1, layout.normal, 3, GL_FLOAT, GL_FALSE);
    // Size GL_BGRA makes OpenGL read the four colour bytes in BGRA order, normalised to 0..1.
    attribute(2, layout.diffuse, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE);
    for (int i = 0; i < 5; ++i) {
        // Texture coordinates go to locations 4 to 8; location 3 is not fed by any layout.
        attribute(4 + static_cast<GLuint>(i), layout.texCoord[i], 2, GL_FLOAT, GL_FALSE);
    }
    return vao;
}

// Vertices (or indices) a Direct3D primitive count stands for; 0 when nothing is to be drawn.
std::uint64_t ElementCount(Prim prim, std::uint32_t primCount, GLenum* mode) {
    // Computed in 64 bits so that 3 * n for a count up to 2^31 - 1 cannot overflow; e.g. a strip
    // of 10 triangles needs 12 vertices and a list of 10 needs 30; the mode is written only when
    // the count is not 0.
    const std::uint64_t n = primCount;
    if (n == 0 || primCount > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        return 0;  // a count that is negative as a signed value draws nothing
    }
    switch (prim) {
        case Prim::PointList: *mode = GL_POINTS; return n;
        case Prim::LineList: *mode = GL_LINES; return 2 * n;
        case Prim::LineStrip: *mode = GL_LINE_STRIP; return n + 1;
        case Prim::TriangleList: *mode = GL_TRIANGLES; return 3 * n;
        case Prim::TriangleStrip: *mode = GL_TRIANGLE_STRIP; return n + 2;
        case Prim::TriangleFan: *mode = GL_TRIANGLE_FAN; return n + 2;
    }
    return 0;
}

}  // namespace

// ------------------------------------------------------------------------------------------------------
// Draw objects

void Device::Impl::EnsureDrawObjects() {
    // A non-zero pipeline marks everything below as made, since all of it is created in one pass;
    // without a context nothing is made.
    if (!hasContext || pipeline != 0) {
        return;
    }
    glCreateProgramPipelines(1, &pipeline);
    GLuint ubos[5] = {};
    glCreateBuffers(5, ubos);
    uboVertex = ubos[0];
    uboPixel = ubos[1];
    uboDraw = ubos[2];
    uboFixedVertex = ubos[3];
    uboFixedPixel = ubos[4];
    // The register files are uploaded whole and their copies recorded, so later uploads need only
    // the registers that differ.
    glNamedBufferData(uboVertex, kRegisterBytes, &vertexRegisters, GL_DYNAMIC_DRAW);
    glNamedBufferData(uboPixel, kRegisterBytes, &pixelRegisters, GL_DYNAMIC_DRAW);
    uploadedVertex = vertexRegisters;
    uploadedPixel = pixelRegisters;
    glNamedBufferData(uboDraw, sizeof(DrawBlock), nullptr, GL_DYNAMIC_DRAW);
    glNamedBufferData(uboFixedVertex, static_cast<GLsizeiptr>(FixedFunction::VertexBlockSize()), nullptr,
                      GL_DYNAMIC_DRAW);
    glNamedBufferData(uboFixedPixel, static_cast<GLsizeiptr>(FixedFunction::PixelBlockSize()), nullptr,
                      GL_DYNAMIC_DRAW);
    glCreateSamplers(kSamplerSlots, samplerObjects);
    // Each sampler object is bound to its unit once here; draws later change only its parameters,
    // tracked in appliedSamplers.
    for (int i = 0; i < kSamplerSlots; ++i) {
        appliedSamplers[i] = SamplerState{};
        WriteSampler(samplerObjects[i], appliedSamplers[i]);
        glBindSampler(UnitOfSlot(i), samplerObjects[i]);
    }
    fixedFunction = std::make_unique<FixedFunction>();
    // Direct3D starts without dithering and never turns it on.
    glDisable(GL_DITHER);
    // Cleared so that the next PrepareDraw sets every piece of draw state afresh.
    drawGl = GlDrawApplied{};
}

// A zeroed unit differs from any live name, so the next draw that samples there binds its texture
// again.
void Device::Impl::ForgetTexture(GLuint name) {
    for (GLuint& unit : drawGl.units) {
        if (unit == name) {
            unit = 0;
        }
    }
}

// Zeroed so that a buffer created later under the same name is attached again rather than taken as
// already bound.
void Device::Impl::ForgetBuffer(GLuint name) {
    for (LayoutVao& v : vaos) {
        if (v.stream == name) {
            v.stream = 0;
        }
        if (v.indices == name) {
            v.indices = 0;
        }
    }
}

// Shader entries are retired, so shader ids handed out before name nothing; the pipeline, uniform
// buffers and samplers are deleted together, as EnsureDrawObjects made them.
void Device::Impl::ReleaseDrawObjects() {
    if (!hasContext) {
        return;
    }
    fixedFunction.reset();
    for (ShaderEntry& s : shaders) {
        if (s.program != 0) {
            glDeleteProgram(s.program);
        }
        RetireEntry(s);
    }
    for (LayoutVao& v : vaos) {
        glDeleteVertexArrays(1, &v.vao);
    }
    vaos.clear();
    for (FeedbackCopy& c : feedbackCopies) {
        glDeleteTextures(1, &c.name);
    }
    feedbackCopies.clear();
    if (pipeline != 0) {
        glBindProgramPipeline(0);
        glDeleteProgramPipelines(1, &pipeline);
        const GLuint ubos[5] = {uboVertex, uboPixel, uboDraw, uboFixedVertex, uboFixedPixel};
        glDeleteBuffers(5, ubos);
        glDeleteSamplers(kSamplerSlots, samplerObjects);
        pipeline = 0;
        uboVertex = uboPixel = uboDraw = uboFixedVertex = uboFixedPixel = 0;
        std::fill(samplerObjects, samplerObjects + kSamplerSlots, 0u);
    }
    drawGl = GlDrawApplied{};
}

// ------------------------------------------------------------------------------------------------------
// Geometry

void Device::SetLayout(const VertexLayout& layout) { impl_->layout = layout; }

const VertexLayout& Device::Layout() const { return impl_->layout; }

void Device::SetStream(BufferId vertices) { impl_->stream = vertices; }

void Device::SetIndices(BufferId indices) { impl_->indices = indices; }

namespace {

// The texture a sampler should read for this draw: the texture itself, or, when it is also written by
// the draw (the render target, or the depth texture every target carries), a copy taken now. A draw
// that tests depth without writing it, or ignores depth, reads the depth texture itself after a texture
// barrier (`*barrier` set): a copy waits for the rasteriser and moves 16 MB on this thread.
GLuint SampledName(Device::Impl& impl, TextureId id, TextureId renderTarget, bool depthWritten, bool* barrier) {
    // FindTexture pays the back buffer's debt first, so the copy or the name returned holds the
    // last picture.
    const TextureEntry* entry = impl.FindTexture(id);
    if (entry == nullptr) {
        return 0;
    }
    if (id != renderTarget && id != impl.depthTexture) {
        return entry->name;
    }
    // The depth texture is read in place when this draw does not write depth; the barrier makes
    // earlier draws' depth visible to it.
    if (id == impl.depthTexture && !depthWritten) {
        *barrier = true;
        return entry->name;
    }
    FeedbackCopy* copy = nullptr;
    // One copy is kept for each format and size and reused by later draws; it is overwritten by
    // each copy taken.
    for (FeedbackCopy& c : impl.feedbackCopies) {
        if (c.format == entry->format && c.width == entry->width && c.height == entry->height) {
            copy = &c;
            break;
        }
    }
    if (copy == nullptr) {
        FeedbackCopy made;
        made.format = entry->format;
        made.width = entry->width;
        made.height = entry->height;
        glCreateTextures(GL_TEXTURE_2D, 1, &made.name);
        glTextureStorage2D(made.name, 1, InternalFormat(entry->format), entry->width, entry->height);
        // The depth copy is sampled as its depth value, without comparison, repeated in all four
        // channels.
        if (entry->format == Format::Depth24S8) {
            glTextureParameteri(made.name, GL_DEPTH_STENCIL_TEXTURE_MODE, GL_DEPTH_COMPONENT);
            glTextureParameteri(made.name, GL_TEXTURE_COMPARE_MODE, GL_NONE);
            const GLint swizzle[4] = {GL_RED, GL_RED, GL_RED, GL_RED};
            glTextureParameteriv(made.name, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
        }
        impl.feedbackCopies.push_back(made);
        copy = &impl.feedbackCopies.back();
    }
    // Only level 0 is copied, which is all the render target and depth attachments hold.
    glCopyImageSubData(entry->name, GL_TEXTURE_2D, 0, 0, 0, 0, copy->name, GL_TEXTURE_2D, 0, 0, 0, 0,
                       entry->width, entry->height, 1);
    return copy->name;
}

// Turns an OpenGL capability on or off unless `*applied` (1 on, 0 off, -1 not yet set) says it already
// is; true when it was set.
bool ApplyCapability(GLenum capability, bool on, int* applied) {
    // E.g. `*applied` of -1 and `on` true: the capability is enabled, `*applied` becomes 1 and
    // true is returned; a second call with true does nothing.
    const int want = on ? 1 : 0;
    if (*applied == want) {
        return false;
    }
    if (on) {
        glEnable(capability);
    } else {
        glDisable(capability);
    }
    *applied = want;
    return true;
}

void ApplyRenderState(Device::Impl& impl, const RenderState& rs) {
    GlDrawApplied& a = impl.drawGl;
    if (ApplyCapability(GL_DEPTH_TEST, rs.zEnable, &a.depthTest)) {
        impl.Count(&DeviceCounters::stateApplications);
    }
    const GLenum depthFunc = CompareFunc(rs.zFunc);
    if (a.depthFunc != depthFunc) {
        glDepthFunc(depthFunc);
        a.depthFunc = depthFunc;
        impl.Count(&DeviceCounters::stateApplications);
    }
    // These helpers skip calls that repeat their own record; draws always run with the scissor
    // test off.
    impl.SetDepthMask(rs.zWrite);
    impl.SetColorMask(rs.colorWrite);
    impl.SetScissor(false, 0, 0, 0, 0);

    if (ApplyCapability(GL_BLEND, rs.alphaBlend, &a.blend)) {
        impl.Count(&DeviceCounters::stateApplications);
    }
    // Factors and equation are compared only while blending is on; with it off they stay as they
    // were and are compared again when it comes back on.
    if (rs.alphaBlend) {
        const GLenum src = BlendFactorOf(rs.srcBlend), dst = BlendFactorOf(rs.dstBlend);
        const GLenum equation = BlendEquationOf(rs.blendOp);
        if (src != a.blendSrc || dst != a.blendDst) {
            glBlendFunc(src, dst);
            a.blendSrc = src;
            a.blendDst = dst;
            impl.Count(&DeviceCounters::stateApplications);
        }
        if (equation != a.blendEquation) {
            glBlendEquation(equation);
            a.blendEquation = equation;
            impl.Count(&DeviceCounters::stateApplications);
        }
    }

    // Line smoothing touches line primitives only, as the anti-aliased line state does.
    ApplyCapability(GL_LINE_SMOOTH, rs.antialiasedLines, &a.lineSmooth);

    // Upper-left clip origin: OpenGL judges facing as seen on the screen, as Direct3D does, and
    // Direct3D's front faces are the clockwise ones.
    const int cull = static_cast<int>(rs.cull);
    // The front face and culling are set together whenever the cull value changes; CCW culls the
    // counter-clockwise faces, the back faces under the clockwise front.
    if (a.cullMode != cull) {
        glFrontFace(GL_CW);  // also without culling: pixel shaders read the facing (VFACE)
        if (rs.cull == Cull::CW || rs.cull == Cull::CCW) {
            glEnable(GL_CULL_FACE);
            glCullFace(rs.cull == Cull::CCW ? GL_BACK : GL_FRONT);
        } else {
            glDisable(GL_CULL_FACE);
        }
        a.cullMode = cull;
        impl.Count(&DeviceCounters::stateApplications);
    }
}

// Writes into a uniform buffer the 16-byte registers, from the first to the last, in which `now`
// differs from `was` (what the buffer holds), and records them in `was`. Returns the bytes written.
std::size_t UploadChangedRegisters(GLuint buffer, const RegisterFile& now, RegisterFile& was) {
    // E.g. registers 3 and 7 changed: the bytes from 48 to 128 are written, registers 4 to 6
    // included, in one call, and 80 is returned.
    std::size_t first = 0, last = 0;
    if (!ChangedRegisters(&now, &was, sizeof now, &first, &last)) {
        return 0;
    }
    const auto* from = reinterpret_cast<const unsigned char*>(&now) + first;
    glNamedBufferSubData(buffer, static_cast<GLintptr>(first), static_cast<GLsizeiptr>(last - first), from);
    std::memcpy(reinterpret_cast<unsigned char*>(&was) + first, from, last - first);
    return last - first;
}

}  // namespace

// Applies everything a draw needs; false when the draw cannot happen. `points`: a draw of points. Every
// group of state is compared with what was applied last and set only when it differs.
static bool PrepareDraw(Device& device, Device::Impl& impl, const TextureId* textures,
                        const SamplerState* samplers, TextureId renderTarget, const Viewport& viewport,
                        bool points) {
    // Draw objects come first: the fixed-function programs, samplers and uniform buffers used
    // below belong to them.
    impl.EnsureDrawObjects();
    // Mip levels owed by a texture that this draw may read above level 0 are made first.
    for (int slot = 0; slot < kSamplerSlots; ++slot) {
        // Only slots whose sampler uses a mip filter can read above level 0, so only they settle
        // owed levels, before anything is bound.
        if (textures[slot] != kNoTexture && samplers[slot].mip != Filter::None) {
            SettleMipChain(device, impl, textures[slot]);
        }
    }
    // Raised before the checks below, so a draw that is dropped still counts as a write for the
    // copy skipping in StretchRect.
    ++impl.writeEpoch;  // the draw writes its target
    const GLuint framebuffer = impl.TargetFramebuffer(renderTarget);
    if (framebuffer == 0 || impl.pipeline == 0) {
        return false;
    }
    const BufferEntry* stream = impl.FindBuffer(impl.stream);
    // A stream without an OpenGL buffer, as on a device without a context, or a layout with stride
    // 0, cannot feed a draw.
    if (stream == nullptr || stream->name == 0 || impl.layout.stride == 0) {
        return false;
    }
    GlDrawApplied& applied = impl.drawGl;
    impl.BindDrawFramebuffer(framebuffer);
    impl.ApplyViewport(viewport);
    ApplyRenderState(impl, device.Rs());

    // Samplers and textures.
    bool bound[kStages] = {};
    // Depth counts as written only with both the test and writes on; with writes off the draw
    // reads the depth texture itself.
    const bool depthWritten = device.Rs().zEnable && device.Rs().zWrite;
    bool barrier = false;
    for (int slot = 0; slot < kSamplerSlots; ++slot) {
        if (!SameSampler(samplers[slot], impl.appliedSamplers[slot])) {
            WriteSampler(impl.samplerObjects[slot], samplers[slot]);
            impl.appliedSamplers[slot] = samplers[slot];
            impl.Count(&DeviceCounters::stateApplications);
        }
        GLuint name = 0;
        if (textures[slot] != kNoTexture) {
            name = SampledName(impl, textures[slot], renderTarget, depthWritten, &barrier);
        }
        if (applied.units[slot] != name) {
            glBindTextureUnit(UnitOfSlot(slot), name);
            applied.units[slot] = name;
            impl.Count(&DeviceCounters::stateApplications);
        }
        // The first kStages slots tell the fixed pixel program which stages have a texture.
        if (slot < kStages) {
            bound[slot] = name != 0;
        }
    }
    if (barrier) {
        glTextureBarrier();  // the depth written by earlier draws is what this one reads
    }

    // Programs: the caller's shaders, the fixed-function programs for a stage without one.
    const ShaderEntry* vs = impl.FindShader(device.VertexShader());
    const ShaderEntry* ps = impl.FindShader(device.PixelShader());
    GLuint vertexProgram = vs != nullptr ? vs->program : 0;
    GLuint pixelProgram = ps != nullptr ? ps->program : 0;
    // A missing or stale shader id counts as no shader, so that stage falls back to the
    // fixed-function program.
    const bool fixedVertex = vertexProgram == 0, fixedPixel = pixelProgram == 0;
    if (fixedVertex) {
        vertexProgram = impl.fixedFunction->VertexProgram(device, impl.layout);
    }
    if (fixedPixel) {
        pixelProgram = impl.fixedFunction->PixelProgram(device, bound, fixedVertex);
    }
    if (vertexProgram == 0 || pixelProgram == 0) {
        return false;
    }
    // Bound on the first draw after drawGl was reset; since only the device binds these, they then
    // stay.
    if (!applied.bound) {
        // Bound once: only the device binds pipelines and uniform blocks.
        glUseProgram(0);
        glBindProgramPipeline(impl.pipeline);
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, impl.uboVertex);
        glBindBufferBase(GL_UNIFORM_BUFFER, 1, impl.uboPixel);
        glBindBufferBase(GL_UNIFORM_BUFFER, 2, impl.uboDraw);
        glBindBufferBase(GL_UNIFORM_BUFFER, kFixedVertexBlockBinding, impl.uboFixedVertex);
        glBindBufferBase(GL_UNIFORM_BUFFER, kFixedPixelBlockBinding, impl.uboFixedPixel);
        applied.bound = true;
    }
    if (applied.vertexProgram != vertexProgram) {
        glUseProgramStages(impl.pipeline, GL_VERTEX_SHADER_BIT, vertexProgram);
        applied.vertexProgram = vertexProgram;
        impl.Count(&DeviceCounters::programChanges);
    }
    if (applied.pixelProgram != pixelProgram) {
        glUseProgramStages(impl.pipeline, GL_FRAGMENT_SHADER_BIT, pixelProgram);
        applied.pixelProgram = pixelProgram;
        impl.Count(&DeviceCounters::programChanges);
    }

    // Constants: only the registers that changed since they were last written.
    std::size_t uploaded = 0;
    // Only a stage run by the caller's shader reads the register files; their upload copies then
    // lag until that stage is used again.
    if (!fixedVertex) {
        uploaded += UploadChangedRegisters(impl.uboVertex, impl.vertexRegisters, impl.uploadedVertex);
    }
    if (!fixedPixel) {
        uploaded += UploadChangedRegisters(impl.uboPixel, impl.pixelRegisters, impl.uploadedPixel);
    }
    if (fixedVertex) {
        uploaded += impl.fixedFunction->UploadVertexBlock(device, impl.uboFixedVertex, impl.dirty);
        // The dirty bits are cleared only when the fixed vertex block was uploaded; under the
        // caller's vertex shaders they build up until the fixed path runs again.
        impl.dirty &= ~static_cast<std::uint32_t>(kDirtyTransforms | kDirtyView | kDirtyMaterial | kDirtyLights);
    }
    if (fixedPixel) {
        uploaded += impl.fixedFunction->UploadPixelBlock(device, impl.uboFixedPixel);
    }
    const RenderState& rs = device.Rs();
    DrawBlock block{};
    // A zero-sized viewport is given as 1, so the block never carries a size of 0.
    block.viewportSize[0] = static_cast<float>(std::max<std::uint32_t>(viewport.width, 1));
    block.viewportSize[1] = static_cast<float>(std::max<std::uint32_t>(viewport.height, 1));
    block.alphaTest[0] = rs.alphaTest ? 1 : 0;
    block.alphaTest[1] = static_cast<std::int32_t>(rs.alphaFunc);
    // Alpha references above 255 are lowered to 255.
    block.alphaTest[2] = static_cast<std::int32_t>(std::min<std::uint32_t>(rs.alphaRef, 255u));
    block.primitive[0] = points ? 1 : 0;
    static_assert(sizeof block == sizeof applied.drawBlock);
    // The block is written only when it differs from the last one written, or on the first draw
    // after a reset.
    if (!applied.drawBlockValid || std::memcmp(&block, applied.drawBlock, sizeof block) != 0) {
        glNamedBufferSubData(impl.uboDraw, 0, sizeof block, &block);
        std::memcpy(applied.drawBlock, &block, sizeof block);
        applied.drawBlockValid = true;
        uploaded += sizeof block;
    }
    impl.Count(&DeviceCounters::bytesUploaded, uploaded);

    // The vertex array of the layout, fed from the current stream.
    LayoutVao* vao = nullptr;
    // One vertex array is kept for each distinct layout and found by comparing layouts, so
    // switching back to a layout reuses its array.
    for (LayoutVao& v : impl.vaos) {
        if (SameLayout(v.layout, impl.layout)) {
            vao = &v;
            break;
        }
    }
    if (vao == nullptr) {
        impl.vaos.push_back({impl.layout, MakeVao(impl.layout)});
        vao = &impl.vaos.back();
    }
    if (vao->stream != stream->name) {
        glVertexArrayVertexBuffer(vao->vao, 0, stream->name, 0, static_cast<GLsizei>(impl.layout.stride));
        vao->stream = stream->name;
        impl.Count(&DeviceCounters::stateApplications);
    }
    if (applied.vao != vao->vao) {
        glBindVertexArray(vao->vao);
        applied.vao = vao->vao;
        impl.Count(&DeviceCounters::stateApplications);
    }
    return true;
}

// The vertex array object bound by the last PrepareDraw.
static LayoutVao* CurrentVao(Device::Impl& impl) {
    // Finds the entry whose array PrepareDraw bound last, so that index buffers can be attached to
    // it.
    for (LayoutVao& v : impl.vaos) {
        if (v.vao == impl.drawGl.vao) {
            return &v;
        }
    }
    return nullptr;
}

// The notification comes before any check, so it happens even for draws that are refused or draw
// nothing.
void Device::DrawIndexed(Prim prim, std::uint32_t startIndex, std::uint32_t primCount) {
    NotifyDraw(prim, true, startIndex, primCount);
    Impl& impl = *impl_;
    GLenum mode = GL_TRIANGLES;
    const std::uint64_t count = ElementCount(prim, primCount, &mode);
    if (count == 0) {
        return;
    }
    const BufferEntry* indices = impl.FindBuffer(impl.indices);
    const BufferEntry* stream = impl.FindBuffer(impl.stream);
    // Indices are 32 bits wide; e.g. a start of 10 and 10 listed triangles (30 indices) need (10 +
    // 30) * 4 = 160 bytes of index buffer.
    if (indices == nullptr || stream == nullptr || (std::uint64_t{startIndex} + count) * 4 > indices->size) {
        impl.Refuse("DrawIndexed: no buffers bound, or indices beyond the index buffer");
        return;
    }
    // Counted once the arguments pass, also on a device without a context, where nothing further
    // happens.
    impl.Count(&DeviceCounters::draws);
    if (!impl.hasContext || !PrepareDraw(*this, impl, textures_, samplers_, renderTarget_, viewport_, prim == Prim::PointList)) {
        return;
    }
    LayoutVao* vao = CurrentVao(impl);
    // The element buffer is part of the vertex array's state, so it is attached only when the
    // array holds another buffer.
    if (vao != nullptr && vao->indices != indices->name) {
        glVertexArrayElementBuffer(vao->vao, indices->name);
        vao->indices = indices->name;
    }
    // The start index is passed as a byte offset into the element buffer, 4 bytes per index.
    glDrawElements(mode, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(static_cast<std::uintptr_t>(startIndex) * 4));
}

void Device::Draw(Prim prim, std::uint32_t startVertex, std::uint32_t primCount) {
    NotifyDraw(prim, false, startVertex, primCount);
    Impl& impl = *impl_;
    GLenum mode = GL_TRIANGLES;
    const std::uint64_t count = ElementCount(prim, primCount, &mode);
    if (count == 0) {
        return;
    }
    const BufferEntry* stream = impl.FindBuffer(impl.stream);
    // E.g. a start of 4 and a strip of 2 triangles (4 vertices) with stride 32 need (4 + 4) * 32 =
    // 256 bytes of stream.
    if (stream == nullptr || (std::uint64_t{startVertex} + count) * impl.layout.stride > stream->size) {
        impl.Refuse("Draw: no stream bound, or vertices beyond it");
        return;
    }
    impl.Count(&DeviceCounters::draws);
    if (!impl.hasContext || !PrepareDraw(*this, impl, textures_, samplers_, renderTarget_, viewport_, prim == Prim::PointList)) {
        return;
    }
    // The count fits a GLsizei because ElementCount allows at most 2^31 - 1 primitives, each
    // adding at most 3 vertices.
    glDrawArrays(mode, static_cast<GLint>(startVertex), static_cast<GLsizei>(count));
}

}  // namespace gpu
