// The graphics device on a real OpenGL 4.5 context (headless EGL on llvmpipe): creation, clears,
// viewports, render targets, read-backs and buffers, checked by reading the pictures back.
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "platform/gpu/device.h"
#include "support/headless_device.h"
#include "support/pixels.h"
#include "support/viewport_rect.h"
#include "support/window_device.h"


namespace {

using gpu::Device;
using gpu::DeviceConfig;
using gpu::Viewport;

constexpr int kWidth = 1280;
constexpr int kHeight = 768;

// Page faults of the whole process so far: every page of memory it has touched for the first time.
long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The process's address space, in pages.
long MappedPages() {
    long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    return pages;
}

// Every case gets a fresh headless device with OpenGL errors counted; a case fails on any error.
class DeviceGl : public HeadlessDeviceTest {
protected:
    void SetUp() override { OpenDevice(kWidth, kHeight); }

    std::vector<std::uint8_t> ReadBack(gpu::TextureId target) {
        std::vector<std::uint8_t> bgra;
        EXPECT_TRUE(device_->ReadRenderTarget(target, &bgra));
        return bgra;
    }

    // Counts the pixels inside and outside a rectangle that have the given colour.
    void ExpectOnlyRectHas(const std::vector<std::uint8_t>& bgra, int width, int height, const Viewport& r,
                           Bgra inside, Bgra outside) {
        int wrongInside = 0, wrongOutside = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const bool in = Inside(r, x, y);
                const Bgra p = PixelAt(bgra, width, x, y);
                if (in && !(p == inside))
                    ++wrongInside;
                if (!in && !(p == outside))
                    ++wrongOutside;
            }
        }
        EXPECT_EQ(wrongInside, 0);
        EXPECT_EQ(wrongOutside, 0);
    }
};

TEST_F(DeviceGl, CreatesCompleteBackBufferWithSharedDepthTexture) {
    EXPECT_TRUE(device_->HasContext());
    const gpu::TextureId back = device_->BackBuffer();
    const gpu::TextureId depth = device_->DepthTexture();
    EXPECT_NE(back, depth);
    EXPECT_EQ(device_->TextureWidth(back), kWidth);
    EXPECT_EQ(device_->TextureHeight(back), kHeight);
    EXPECT_EQ(device_->TextureWidth(depth), 2048);
    EXPECT_EQ(device_->TextureHeight(depth), 2048);
    EXPECT_EQ(device_->RenderTarget(), back);
    const Viewport& v = device_->GetViewport();
    EXPECT_EQ(v.width, 1280u);
    EXPECT_EQ(v.height, 768u);

    // What OpenGL has bound: a complete framebuffer, RGBA8 1280x768 colour, 2048² depth-stencil that reads
    // as depth in every channel without comparison; Direct3D's origin and depth range.
    EXPECT_EQ(glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    GLint colorName = 0, depthName = 0;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &colorName);
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &depthName);
    ASSERT_NE(colorName, 0);
    ASSERT_NE(depthName, 0);
    GLint w = 0, h = 0, format = 0;
    glGetTextureLevelParameteriv(colorName, 0, GL_TEXTURE_WIDTH, &w);
    glGetTextureLevelParameteriv(colorName, 0, GL_TEXTURE_HEIGHT, &h);
    glGetTextureLevelParameteriv(colorName, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    EXPECT_EQ(format, GL_RGBA8);
    glGetTextureLevelParameteriv(depthName, 0, GL_TEXTURE_WIDTH, &w);
    glGetTextureLevelParameteriv(depthName, 0, GL_TEXTURE_HEIGHT, &h);
    glGetTextureLevelParameteriv(depthName, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    EXPECT_EQ(w, 2048);
    EXPECT_EQ(h, 2048);
    EXPECT_EQ(format, GL_DEPTH24_STENCIL8);
    GLint mode = 0, compare = -1, swizzle[4] = {};
    glGetTextureParameteriv(depthName, GL_DEPTH_STENCIL_TEXTURE_MODE, &mode);
    glGetTextureParameteriv(depthName, GL_TEXTURE_COMPARE_MODE, &compare);
    glGetTextureParameteriv(depthName, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    EXPECT_EQ(mode, GL_DEPTH_COMPONENT);
    EXPECT_EQ(compare, GL_NONE);
    for (GLint s : swizzle)
        EXPECT_EQ(s, GL_RED);
    GLint origin = 0, depthMode = 0;
    glGetIntegerv(GL_CLIP_ORIGIN, &origin);
    glGetIntegerv(GL_CLIP_DEPTH_MODE, &depthMode);
    EXPECT_EQ(origin, GL_UPPER_LEFT);
    EXPECT_EQ(depthMode, GL_ZERO_TO_ONE);

    // Neither the depth texture nor an unknown id reads back as a colour target.
    std::vector<std::uint8_t> bgra;
    EXPECT_FALSE(device_->ReadRenderTarget(depth, &bgra));
    EXPECT_FALSE(device_->ReadRenderTarget(gpu::TextureId{999}, &bgra));
    EXPECT_EQ(device_->Counters().refusedCalls, 2u);
    device_->ResetCounters();
}

TEST_F(DeviceGl, ColorClearCoversTheViewportOnlyAndRowZeroIsTheTop) {
    device_->Clear(true, false, 0x00000000, 1.f);
    const Viewport top = Rect(10, 0, 20, 5);
    ASSERT_TRUE(device_->SetViewport(top));
    device_->Clear(true, false, 0x80FF4020, 1.f);  // ARGB: alpha 0x80, red 0xFF, green 0x40, blue 0x20

    const std::vector<std::uint8_t> bgra = ReadBack(device_->BackBuffer());
    ASSERT_EQ(bgra.size(), std::size_t{kWidth} * kHeight * 4);
    ExpectOnlyRectHas(bgra, kWidth, kHeight, top, Bgra{0x20, 0x40, 0xFF, 0x80}, Bgra{0, 0, 0, 0});
    EXPECT_EQ(PixelAt(bgra, kWidth, 10, 0), (Bgra{0x20, 0x40, 0xFF, 0x80}));
}

// Geometry at the top of clip space (y > 0) lands in the first rows of memory, as in Direct3D.
TEST_F(DeviceGl, DrawnTopHalfOfClipSpaceIsReadBackFirst) {
    device_->Clear(true, true, 0xFF000000, 1.f);
    const char* vs =
        "#version 450 core\n"
        "const vec2 p[6] = vec2[](vec2(-1,0), vec2(1,0), vec2(-1,1), vec2(1,0), vec2(1,1), vec2(-1,1));\n"
        "void main() { gl_Position = vec4(p[gl_VertexID], 0.5, 1.0); }\n";
    const char* fs =
        "#version 450 core\n"
        "out vec4 color;\n"
        "void main() { color = vec4(1.0, 0.0, 0.0, 1.0); }\n";
    GLuint program = glCreateShaderProgramv(GL_VERTEX_SHADER, 1, &vs);
    GLuint fragment = glCreateShaderProgramv(GL_FRAGMENT_SHADER, 1, &fs);
    GLuint pipeline = 0, vao = 0;
    glCreateProgramPipelines(1, &pipeline);
    glUseProgramStages(pipeline, GL_VERTEX_SHADER_BIT, program);
    glUseProgramStages(pipeline, GL_FRAGMENT_SHADER_BIT, fragment);
    glCreateVertexArrays(1, &vao);
    glBindProgramPipeline(pipeline);
    glBindVertexArray(vao);
    glDisable(GL_CULL_FACE);
    glDrawArrays(GL_TRIANGLES, 0, 6);

    const std::vector<std::uint8_t> bgra = ReadBack(device_->BackBuffer());
    ExpectOnlyRectHas(bgra, kWidth, kHeight, Rect(0, 0, kWidth, kHeight / 2), Bgra{0, 0, 255, 255},
                      Bgra{0, 0, 0, 255});
    glDeleteVertexArrays(1, &vao);
    glDeleteProgramPipelines(1, &pipeline);
    glDeleteProgram(program);
    glDeleteProgram(fragment);
}

TEST_F(DeviceGl, ViewportThatDoesNotFitIsRefusedAndTheOldOneStays) {
    const Viewport square = Rect(384, 128, 512, 512);
    ASSERT_TRUE(device_->SetViewport(square));
    const Viewport refused[] = {Rect(0, 0, 1280, 800), Rect(0, 0, 1024, 1024), Rect(1, 0, 1280, 768),
                                Rect(0, 0xFFFFFFFFu, 16, 2)};
    for (const Viewport& v : refused) {
        EXPECT_FALSE(device_->SetViewport(v)) << v.x << "," << v.y << " " << v.width << "x" << v.height;
    }
    EXPECT_EQ(device_->Counters().refusedCalls, 4u);
    device_->ResetCounters();
    EXPECT_EQ(device_->GetViewport().x, 384u);
    EXPECT_EQ(device_->GetViewport().height, 512u);
    GLint glViewportNow[4] = {};
    glGetIntegerv(GL_VIEWPORT, glViewportNow);
    EXPECT_EQ(glViewportNow[0], 384);
    EXPECT_EQ(glViewportNow[1], 128);
    EXPECT_EQ(glViewportNow[2], 512);
    EXPECT_EQ(glViewportNow[3], 512);

    // A clear after the refusal still covers the kept viewport.
    device_->Clear(true, false, 0xFFFFFFFF, 1.f);
    const std::vector<std::uint8_t> bgra = ReadBack(device_->BackBuffer());
    EXPECT_EQ(PixelAt(bgra, kWidth, 384, 128), (Bgra{255, 255, 255, 255}));
    EXPECT_EQ(PixelAt(bgra, kWidth, 895, 639), (Bgra{255, 255, 255, 255}));
    EXPECT_NE(PixelAt(bgra, kWidth, 896, 639), (Bgra{255, 255, 255, 255}));
    EXPECT_NE(PixelAt(bgra, kWidth, 383, 128), (Bgra{255, 255, 255, 255}));
}

TEST_F(DeviceGl, RenderTargetSwitchResetsTheViewportAndKeepsPicturesApart) {
    const gpu::TextureId target = device_->CreateTexture(512, 512, 0, gpu::Format::BGRA8, true);
    ASSERT_NE(target, gpu::kNoTexture);
    EXPECT_EQ(device_->TextureLevels(target), 10);
    device_->Clear(true, false, 0xFF0000FF, 1.f);  // back buffer blue
    ASSERT_TRUE(device_->SetViewport(Rect(0, 0, 100, 100)));

    device_->SetRenderTarget(target);
    EXPECT_EQ(device_->RenderTarget(), target);
    EXPECT_EQ(device_->GetViewport().width, 512u);
    EXPECT_EQ(device_->GetViewport().height, 512u);
    EXPECT_FALSE(device_->SetViewport(Rect(0, 0, 1280, 768)));  // fits the back buffer, not this target
    device_->Clear(true, true, 0xFFFF0000, 1.f);                // target red

    device_->SetRenderTarget(device_->BackBuffer());
    EXPECT_EQ(device_->GetViewport().width, 1280u);
    EXPECT_EQ(device_->GetViewport().height, 768u);

    const std::vector<std::uint8_t> targetPixels = ReadBack(target);
    ASSERT_EQ(targetPixels.size(), std::size_t{512} * 512 * 4);
    ExpectOnlyRectHas(targetPixels, 512, 512, Rect(0, 0, 512, 512), Bgra{0, 0, 255, 255}, Bgra{});
    const std::vector<std::uint8_t> backPixels = ReadBack(device_->BackBuffer());
    ExpectOnlyRectHas(backPixels, kWidth, kHeight, Rect(0, 0, kWidth, kHeight), Bgra{255, 0, 0, 255}, Bgra{});

    // Neither the depth texture nor a released texture can become the target.
    device_->SetRenderTarget(device_->DepthTexture());
    EXPECT_EQ(device_->RenderTarget(), device_->BackBuffer());
    device_->ReleaseTexture(target);
    device_->SetRenderTarget(target);
    EXPECT_EQ(device_->RenderTarget(), device_->BackBuffer());
    EXPECT_EQ(device_->Counters().refusedCalls, 3u);  // the viewport and the two targets
    device_->ResetCounters();
}

// Clears ignore the write masks (OpenGL would honour them) and restore them afterwards.
TEST_F(DeviceGl, ClearsIgnoreWriteMasksAndClampDepth) {
    device_->Clear(false, true, 0, 0.25f);
    std::vector<float> depth;
    ASSERT_TRUE(device_->ReadDepth(kWidth, kHeight, &depth));
    EXPECT_FLOAT_EQ(depth[0], 0.25f);

    // As the draw path leaves OpenGL with depth writes and every colour channel off.
    device_->Rs().zWrite = false;
    device_->Rs().colorWrite = 0;
    glDepthMask(GL_FALSE);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);

    device_->Clear(true, true, 0xFF123456, 8.0f);  // z beyond the range clears to 1
    ASSERT_TRUE(device_->ReadDepth(kWidth, kHeight, &depth));
    int notFar = 0;
    for (float d : depth)
        notFar += d != 1.0f;
    EXPECT_EQ(notFar, 0);
    const std::vector<std::uint8_t> bgra = ReadBack(device_->BackBuffer());
    ExpectOnlyRectHas(bgra, kWidth, kHeight, Rect(0, 0, kWidth, kHeight), Bgra{0x56, 0x34, 0x12, 0xFF},
                      Bgra{});

    GLboolean depthMask = GL_TRUE, colorMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    EXPECT_EQ(depthMask, GL_FALSE);
    for (GLboolean m : colorMask)
        EXPECT_EQ(m, GL_FALSE);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));

    device_->Clear(false, true, 0, -3.f);  // below the range clears to 0
    ASSERT_TRUE(device_->ReadDepth(4, 4, &depth));
    EXPECT_EQ(depth[15], 0.f);
}

TEST_F(DeviceGl, DepthClearUnderASmallViewportClearsOnlyThatSquare) {
    device_->Clear(false, true, 0, 1.f);
    ASSERT_TRUE(device_->SetViewport(Rect(384, 128, 512, 512)));
    device_->Clear(false, true, 0, 0.f);
    std::vector<float> depth;
    ASSERT_TRUE(device_->ReadDepth(kWidth, kHeight, &depth));
    EXPECT_EQ(depth[128 * kWidth + 384], 0.f);
    EXPECT_EQ(depth[639 * kWidth + 895], 0.f);
    EXPECT_EQ(depth[127 * kWidth + 384], 1.f);
    EXPECT_EQ(depth[128 * kWidth + 383], 1.f);
    EXPECT_EQ(depth[640 * kWidth + 895], 1.f);
}

TEST_F(DeviceGl, BufferWritesAreBounded) {
    const gpu::BufferId buffer = device_->CreateBuffer(64);
    ASSERT_NE(buffer, gpu::kNoBuffer);
    EXPECT_EQ(device_->BufferSize(buffer), 64u);
    std::vector<std::uint8_t> ones(80, 1), zeros(64, 0);
    ASSERT_TRUE(device_->WriteBuffer(buffer, 0, zeros.data(), 64));

    struct Case {
        std::size_t offset, bytes;
        bool fits;
    };
    const Case cases[] = {{0, 64, true},  {60, 4, true},  {64, 0, true},        {60, 5, false},
                          {0, 65, false}, {65, 0, false}, {SIZE_MAX, 2, false}, {2, SIZE_MAX, false}};
    for (const Case& c : cases) {
        ASSERT_TRUE(device_->WriteBuffer(buffer, 0, zeros.data(), 64));
        // The huge counts must be refused before anything is read from the 80-byte source.
        const bool wrote = device_->WriteBuffer(buffer, c.offset, ones.data(), c.bytes);
        EXPECT_EQ(wrote, c.fits) << c.offset << "+" << c.bytes;
        std::vector<std::uint8_t> now(64, 7);
        ASSERT_TRUE(device_->ReadBuffer(buffer, 0, now.data(), 64));
        if (!c.fits) {
            EXPECT_EQ(now, zeros) << "a refused write changed the buffer";
        }
    }
    std::uint8_t out[8];
    EXPECT_FALSE(device_->ReadBuffer(buffer, 60, out, 8));
    device_->ReleaseBuffer(buffer);
    EXPECT_EQ(device_->BufferSize(buffer), 0u);
    EXPECT_FALSE(device_->WriteBuffer(buffer, 0, ones.data(), 1));
    EXPECT_EQ(device_->Counters().refusedCalls, 7u);  // five writes, one read, the released buffer
    device_->ResetCounters();
}

TEST_F(DeviceGl, SlotZeroSizedBuffersCanBeCreatedAndFilledAtTheirEnds) {
    const std::size_t vertexBytes = std::size_t{2097152} * 68;  // 142,606,336
    const std::size_t indexBytes = std::size_t{6291456} * 4;
    const gpu::BufferId vb = device_->CreateBuffer(vertexBytes);
    const gpu::BufferId ib = device_->CreateBuffer(indexBytes);
    ASSERT_NE(vb, gpu::kNoBuffer);
    ASSERT_NE(ib, gpu::kNoBuffer);
    EXPECT_EQ(device_->BufferSize(vb), 142606336u);
    std::uint8_t vertex[68];
    for (int i = 0; i < 68; ++i)
        vertex[i] = static_cast<std::uint8_t>(i + 1);
    ASSERT_TRUE(device_->WriteBuffer(vb, vertexBytes - 68, vertex, 68));
    EXPECT_FALSE(device_->WriteBuffer(vb, vertexBytes - 67, vertex, 68));
    EXPECT_EQ(device_->Counters().refusedCalls, 1u);
    device_->ResetCounters();
    std::uint8_t back[68] = {};
    ASSERT_TRUE(device_->ReadBuffer(vb, vertexBytes - 68, back, 68));
    EXPECT_EQ(std::memcmp(back, vertex, 68), 0);
}

// Textures and large buffers take memory only where they are used or written: made and asked about,
// they cost no pages (the driver would zero-fill a texture's whole chain and a buffer's whole size at
// once). Untouched, every texture level and every byte of a buffer reads as zero.
TEST_F(DeviceGl, NewTexturesAndLargeBuffersTakeNoMemoryUntilUsedAndReadAsZero) {
    const long before = MinorFaults();
    gpu::TextureId targets[4];
    for (gpu::TextureId& t : targets) {
        t = device_->CreateTexture(2048, 2048, 0, gpu::Format::BGRA8, true);  // 22 MB with the chain
        ASSERT_NE(t, gpu::kNoTexture);
        EXPECT_EQ(device_->TextureLevels(t), 12);
        EXPECT_EQ(device_->TextureWidth(t), 2048);
        gpu::Format format{};
        bool renderTarget = false;
        EXPECT_TRUE(device_->TextureFormat(t, &format, &renderTarget));
        EXPECT_TRUE(renderTarget);
    }
    const gpu::TextureId dynamic = device_->CreateTexture(1024, 1024, 0, gpu::Format::BGRA8, false);
    const std::size_t bufferBytes = std::size_t{2097152} * 68;
    const gpu::BufferId buffer = device_->CreateBuffer(bufferBytes);
    ASSERT_NE(buffer, gpu::kNoBuffer);
    device_->SetTexture(0, targets[0]);
    device_->SetTexture(0, gpu::kNoTexture);
    device_->ReleaseTexture(targets[3]);
    // 110 MB of textures and 142 MB of buffer are 60,000 pages.
    EXPECT_LT(MinorFaults() - before, 2000);

    std::vector<std::uint8_t> bytes;
    for (const int level : {0, 5, 11}) {
        ASSERT_TRUE(device_->ReadTexture(targets[0], level, &bytes));
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), static_cast<long>(bytes.size())) << level;
    }
    ASSERT_TRUE(device_->ReadTexture(dynamic, 3, &bytes));
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), static_cast<long>(bytes.size()));
    // A target drawn into first: all that is not cleared stays zero.
    device_->SetRenderTarget(targets[1]);
    device_->SetViewport(Rect(0, 0, 16, 16));
    device_->Clear(true, false, 0xFF336699, 1.f);
    const std::vector<std::uint8_t> picture = ReadBack(targets[1]);
    EXPECT_EQ(PixelAt(picture, 2048, 15, 15), (Bgra{0x99, 0x66, 0x33, 0xFF}));
    EXPECT_EQ(PixelAt(picture, 2048, 16, 0), (Bgra{0, 0, 0, 0}));
    EXPECT_EQ(PixelAt(picture, 2048, 2047, 2047), (Bgra{0, 0, 0, 0}));

    std::vector<std::uint8_t> far(4096, 7);
    ASSERT_TRUE(device_->ReadBuffer(buffer, bufferBytes - far.size(), far.data(), far.size()));
    EXPECT_EQ(std::count(far.begin(), far.end(), 0), 4096);
    ASSERT_TRUE(device_->ReadBuffer(buffer, 77777777, far.data(), far.size()));
    EXPECT_EQ(std::count(far.begin(), far.end(), 0), 4096);
    // Released and made again many times over (a mesh slot that grows): the pages of each are given
    // back, not only its OpenGL buffer (40 x 64 MB of address space otherwise).
    device_->ReleaseBuffer(buffer);
    const long mappedBefore = MappedPages();
    for (int i = 0; i < 40; ++i) {
        const gpu::BufferId again = device_->CreateBuffer(std::size_t{64} << 20);
        ASSERT_NE(again, gpu::kNoBuffer);
        const std::uint8_t one = 1;
        ASSERT_TRUE(device_->WriteBuffer(again, (std::size_t{64} << 20) - 1, &one, 1));
        device_->ReleaseBuffer(again);
    }
    device_->EndScene();  // the renderer passes the draws that could have read them
    const gpu::BufferId last = device_->CreateBuffer(std::size_t{1} << 20);
    EXPECT_LT(MappedPages() - mappedBefore, 256 * 1024) << "64 MB buffers stay mapped after their release";
    device_->ReleaseBuffer(last);
}

// A driver that offers less than OpenGL 4.5 gives no device, with the reason; the next try works again.
TEST(DeviceCreate, WithoutOpenGL45FailsWithAReason) {
    setenv("MESA_GL_VERSION_OVERRIDE", "4.1", 1);
    std::string error;
    std::unique_ptr<Device> device = Device::Create(DeviceConfig{}, &error);
    unsetenv("MESA_GL_VERSION_OVERRIDE");
    EXPECT_EQ(device, nullptr);
    EXPECT_NE(error.find("4.5"), std::string::npos) << error;

    DeviceConfig empty;
    empty.backBufferWidth = 0;
    EXPECT_EQ(Device::Create(empty, &error), nullptr);

    device = Device::Create(DeviceConfig{}, &error);
    ASSERT_NE(device, nullptr) << error;
    EXPECT_TRUE(device->HasContext());
}

using DeviceWindow = WindowDeviceTest;

// A window under X: the back buffer is shown upright, scaled with its aspect kept, with black bars.
// Skipped where there is no display (the headless runs).
TEST_F(DeviceWindow, PresentShowsTheBackBufferUprightAndLetterboxed) {
    ASSERT_NO_FATAL_FAILURE(OpenWindowAndDevice("device test", 640, 600));
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    ASSERT_EQ(dw, 640);
    ASSERT_EQ(dh, 600);
    device_->Clear(true, false, 0xFF0000FF, 1.f);  // bottom half blue
    ASSERT_TRUE(device_->SetViewport(Rect(0, 0, kWidth, kHeight / 2)));
    device_->Clear(true, false, 0xFFFF0000, 1.f);  // top half red
    // Let the window be mapped before showing, as the player's loop would; then present.
    ASSERT_TRUE(WaitWindowViewable(window_, 5000));
    device_->Present();
    EXPECT_EQ(device_->PresentCount(), 1u);

    // What the X server shows, top row first: the 640x384 picture centred, rows 108..299 red (the top
    // of the back buffer), 300..491 blue, black bars above and below.
    std::vector<std::uint32_t> screen;
    // The X server may drop the first pictures of a new window: show the back buffer again until it stays.
    ASSERT_TRUE(GrabWindowWhen(window_, 640, 600, &screen,
                               [&](const std::vector<std::uint32_t>& s) {
                                   if (s[200 * 640] == 0xFF0000u) return true;
                                   device_->Present();
                                   return false;
                               },
                               3000));
    auto shown = [&](int x, int y) { return screen[static_cast<std::size_t>(y) * 640 + x]; };
    EXPECT_EQ(shown(320, 50), 0x000000u);
    EXPECT_EQ(shown(320, 107), 0x000000u);
    EXPECT_EQ(shown(320, 110), 0xFF0000u);
    EXPECT_EQ(shown(0, 200), 0xFF0000u);
    EXPECT_EQ(shown(639, 297), 0xFF0000u);
    EXPECT_EQ(shown(320, 302), 0x0000FFu);
    EXPECT_EQ(shown(320, 489), 0x0000FFu);
    EXPECT_EQ(shown(320, 493), 0x000000u);
    EXPECT_EQ(shown(320, 599), 0x000000u);
    EXPECT_EQ(device_->DebugErrorCount(), 0u);
}

}  // namespace
