// Start-up, the main loop and the tear-down: the device, the engine buffers, the window and the audio
// are made here and put away here.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/assets/decode_process.h"
#include "platform/heap.h"
#include "platform/message_box.h"
#include "platform/quit.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "player/frame_log.h"
#include "player/player.h"
#include "render/builtin_shaders.h"
#include "render/materials_lights.h"
#include "render/mesh_slots.h"
#include "render/project_shaders.h"
#include "render/scratch_draw.h"
#include "render/scratch_mesh.h"
#include "render/stock_textures.h"
#include "render/texture_slots.h"
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/curves.h"
#include "runtime/demo_clock.h"
#include "runtime/display.h"
#include "runtime/engine_buffers.h"
#include "runtime/interpreter.h"
#include "runtime/opcodes.h"
#include "runtime/screen.h"
#include "sound/sound_state.h"

namespace {

std::unique_ptr<platform::Window> s_window;
std::unique_ptr<gpu::Device> s_device;
bool s_audioStarted = false;

constexpr std::int32_t kParticleVertices = 1572864;
constexpr std::size_t kParticleVertexBytes = 20;  // position and one texture-coordinate pair

// Creates the vertex and index buffers of one mesh slot; reports a failure with the slot's box.
bool CreateMeshSlotBuffers(int slot, std::size_t vertexBytes, std::size_t indexBytes) {
    g_meshSlotVB[slot] = g_device->CreateBuffer(vertexBytes);
    if (g_meshSlotVB[slot] == gpu::kNoBuffer) {
        ShowNumberBox(slot == 0 ? "vb 0 init error" : "vb init error", slot);
        return false;
    }
    g_meshSlotIB[slot] = g_device->CreateBuffer(indexBytes);
    if (g_meshSlotIB[slot] == gpu::kNoBuffer) {
        ShowNumberBox(slot == 0 ? "ib 0 init error" : "ib init error", slot);
        return false;
    }
    return true;
}

// The window's events, read while the main thread waits for a file: a quit among them is asked for at
// once (the other events mean nothing to the main loop).
void CheckWindowForQuit() {
    if (g_hwnd == nullptr) return;
    platform::WindowEvent event;
    while (g_hwnd->PollEvent(&event))
        if (event == platform::WindowEvent::Quit) platform::RequestQuit();
}

template <typename T>
bool Allocate(T*& pointer, std::size_t bytes, const char* what) {
    pointer = static_cast<T*>(AllocateEngineBuffer(bytes, what));
    return pointer != nullptr;
}

// Draws every shader the program has compiled, the built-in ones and the project's, once into a small
// off-screen target in the state a scene starts with, so that the driver's own compile of each happens
// now and not at its first draw in a shown frame. Everything the draws change is put back.
void WarmUpShaders() {
    gpu::Device& device = *g_device;
    const gpu::TextureId target = device.CreateTexture(64, 64, 1, gpu::Format::BGRA8, true);
    if (target == gpu::kNoTexture) return;
    const gpu::RenderState states = device.Rs();
    const gpu::Viewport viewport = device.GetViewport();
    const gpu::ShaderId vertexShader = device.VertexShader(), pixelShader = device.PixelShader();
    const gpu::VertexLayout layout = device.Layout();
    const gpu::BufferId stream = device.Stream(), indices = device.Indices();
    constexpr int kSampled = 3;  // the passes read stages 0..2
    // The target and the stages may hold a texture whose slot has been made anew since: the push keeps it
    // for them, where a rebind would free it.
    device.PushBindings();

    device.SetRenderTarget(target);
    gpu::RenderState& rs = device.Rs();
    rs.cull = gpu::Cull::None;
    rs.zEnable = true;
    rs.zWrite = false;
    rs.alphaBlend = false;
    rs.colorWrite = 0xF;
    rs.fill = gpu::FillMode::Solid;
    // A render-target texture, as the passes read screen copies.
    for (int s = 0; s < kSampled; ++s) device.SetTexture(s, g_textureSlots[0]);
    WriteShaderQuad(device, 1.f);
    device.SetLayout(gpu::VertexLayout::Engine());
    device.SetStream(g_quadVB);
    device.SetIndices(g_quadIB);
    const auto draw = [&device](gpu::ShaderId vs, gpu::ShaderId ps) {
        device.SetVertexShader(vs);
        device.SetPixelShader(ps);
        device.DrawIndexed(gpu::Prim::TriangleList, 0, 2);
    };
    for (const BuiltinShader& shader : g_builtinShaders)
        if (shader.stage == gpu::ShaderStage::Pixel && *shader.handle != gpu::kNoShader)
            draw(PassThroughVS, *shader.handle);
    for (const ShaderSlot& slot : g_shaderSlots)
        if (slot.vertexShader != gpu::kNoShader || slot.pixelShader != gpu::kNoShader)
            draw(slot.vertexShader, slot.pixelShader);
    if (DisplacedLitVS != gpu::kNoShader) {
        // The displaced grid's vertex shader draws the particle buffer.
        device.SetLayout(gpu::VertexLayout::Particle());
        device.SetStream(g_particleVB);
        device.SetVertexShader(DisplacedLitVS);
        device.SetPixelShader(VertexColorTexturePS);
        device.Draw(gpu::Prim::TriangleList, 0, 2);
    }

    device.Rs() = states;
    device.SetLayout(layout);
    device.SetStream(stream);
    device.SetIndices(indices);
    device.SetVertexShader(vertexShader);
    device.SetPixelShader(pixelShader);
    device.PopBindings();
    device.SetViewport(viewport);
    device.ReleaseTexture(target);
}

}  // namespace

std::vector<std::int32_t> WarmUpFrames() {
    std::vector<std::int32_t> frames;
    for (std::int32_t offset = g_startMarkerSet == 1 ? g_startPc : 0; CommandFits(offset);) {
        const std::int32_t opcode = ReadWordAt(offset);
        if (opcode == kOpEnd || opcode == kOpProgramEnd) break;
        if (opcode == kOpSceneCall && ReadParam(offset, 2) == 1) {
            const std::int32_t start = ReadParam(offset, 3);
            if (start > 0 && start < kDemoLengthFrames &&
                std::find(frames.begin(), frames.end(), start) == frames.end())
                frames.push_back(start);
        }
        offset += LookupOpcode(opcode).stride;
    }
    frames.push_back(0);
    return frames;
}

// The driver builds a variant of a shader for each state it is drawn in (targets, blending, samplers,
// texture sizes), which the shader warm-up cannot foresee; a scene's first shown frame would otherwise
// pay for them, 10 to 45 ms, and the frames after it would be late. Each frame depends on its demo time
// only, so the frames shown afterwards are the same. The demo time is put back as the precalculation
// frame left it: the music's start position is read from it.
void WarmUpSceneFrames() {
    const double frameTime = g_frameTime, demoStartMs = g_demoStartMs;
    for (const std::int32_t frame : WarmUpFrames()) {
        if (platform::QuitRequested()) break;
        g_demoStartMs = TimeMs() - frame * kFramePeriodMs;
        RenderFrame();
    }
    g_frameTime = frameTime;
    g_demoStartMs = demoStartMs;
}

bool InitDirect3D(const StartupOptions& options) {
    std::string error;
    gpu::DeviceConfig config;
    config.backBufferWidth = static_cast<int>(g_screenWidth);
    config.backBufferHeight = g_screenHeight;
    config.window = g_hwnd != nullptr ? g_hwnd->Handle() : nullptr;
    // Frames are shown from the device's presenting thread: a present hands the frame over and returns,
    // without waiting for the frame just drawn to be rasterised and copied into the window.
    config.presentThread = true;
    s_device = gpu::Device::Create(config, &error);
    if (!s_device) {
        if (!error.empty()) std::fprintf(stderr, "graphics device: %s\n", error.c_str());
        return false;
    }
    g_device = s_device.get();
    g_depthTexture = g_device->DepthTexture();

    gpu::Material& material = g_materialTable[256];
    material = gpu::Material{};
    material.diffuse = {1.f, 1.f, 1.f, 1.f};
    material.ambient = {1.f, 1.f, 1.f, 1.f};
    gpu::Light& light = g_lightTable[8];
    light = gpu::Light{};
    light.type = gpu::LightType::Directional;
    light.ambient = {1.f, 1.f, 1.f, 1.f};

    g_device->Clear(true, false, 0x00000000, 1.f);
    g_view = IdentityMatrix;
    g_world = IdentityMatrix;

    if (!Allocate(g_project, kProjectBytes, "project") || !Allocate(g_projectBase, kProjectBytes, "project") ||
        !Allocate(g_fontBitmap, static_cast<std::size_t>(g_screenWidth) * static_cast<std::size_t>(g_screenWidth),
                  "font bitmap") ||
        !Allocate(g_textBuffer, 10000, "text") || !Allocate(g_shaderNameTable, 4096, "shader names"))
        return false;

    CompileBuiltinShaders();

    std::fill(std::begin(g_meshSlotVertexCount), std::end(g_meshSlotVertexCount), 0);
    if (!Allocate(g_buildVertices, sizeof(EngineVertex) * kSlot0Vertices, "mesh build") ||
        !Allocate(g_buildIndices, sizeof(std::uint32_t) * kSlot0Indices, "mesh build"))
        return false;

    // Slot 0 backs every full-screen pass and flat shape: without it nothing could be drawn.
    g_meshSlotIndexCount[0] = g_meshSlotTriangleCount[0] = g_meshSlotVertexCount[0] = 0;
    if (!CreateMeshSlotBuffers(0, sizeof(EngineVertex) * kSlot0Vertices, sizeof(std::uint32_t) * kSlot0Indices))
        return false;
    g_lastMeshSlot = 0;
    for (int slot = 1; slot < kMeshSlotsCreated; ++slot) {
        g_meshSlotCapacity[slot] = g_meshSlotVertexCount[slot] = 0;
        g_meshSlotTriangleCount[slot] = g_meshSlotIndexCount[slot] = 0;
        if (!CreateMeshSlotBuffers(slot, sizeof(EngineVertex), 6 * sizeof(std::uint32_t))) break;
        g_lastMeshSlot = slot;
    }

    g_quadVB = g_device->CreateBuffer(4 * sizeof(EngineVertex));
    g_quadIB = g_device->CreateBuffer(6 * sizeof(std::uint32_t));
    g_particleVB = g_device->CreateBuffer(kParticleVertices * kParticleVertexBytes);
    if (g_quadVB == gpu::kNoBuffer || g_quadIB == gpu::kNoBuffer || g_particleVB == gpu::kNoBuffer) return false;
    {
        // Each group of six vertices is one particle: u numbers the particle, v its corner. Written a
        // piece at a time, so that only the buffer's own pages hold the 31 MB.
        constexpr std::int32_t kPieceVertices = 6 * 8192;
        static_assert(kParticleVertices % kPieceVertices == 0);
        std::vector<float> piece(static_cast<std::size_t>(kPieceVertices) * 5, 0.f);
        for (std::int32_t first = 0; first < kParticleVertices; first += kPieceVertices) {
            for (std::int32_t i = 0; i < kPieceVertices; ++i) {
                const std::int32_t k = first + i;
                piece[static_cast<std::size_t>(i) * 5 + 3] = static_cast<float>(k / 6);
                piece[static_cast<std::size_t>(i) * 5 + 4] = static_cast<float>(k % 6);
            }
            g_device->WriteBuffer(g_particleVB, static_cast<std::size_t>(first) * kParticleVertexBytes, piece.data(),
                                  piece.size() * sizeof(float));
        }
    }

    CreateStockTextures();
    if (!Allocate(g_cpuImage, 16777216, "image")) return false;
    if (options.audio) {
        InitXAudio2();
        s_audioStarted = true;
    }
    g_backBuffer = g_device->BackBuffer();
    WriteParam(0, 0, kOpHeader);
    g_startPc = 0;
    g_world = UnitViewMatrix;
    return true;
}

int InitDemo(const StartupOptions& options) {
    // The process that decodes pictures and models is forked now, while this one is small: later, with
    // the device and the engine buffers, the fork would cost more.
    platform::StartDecodeProcess();
    const platform::StartupChoice choice = options.showDialog ? platform::ShowStartupDialog() : options.choice;
    if (platform::QuitRequested()) return 0;
    if (choice == platform::StartupChoice::Windowed) {
        g_windowed = 1;
    } else if (choice == platform::StartupChoice::Fullscreen) {
        g_windowed = 0;
    } else if (choice == platform::StartupChoice::Unavailable) {
        return -1;  // no display to ask on: a failed start (the reason is on stderr), not a cancel
    } else {
        return 0;
    }
    LogDialogAnswered();
    g_screenHeight = 768;
    g_screenWidth = 1280.0;
    g_aspect = 1.6666666f;

    if (!options.headless) {
        s_window = platform::Window::CreateHidden("Brisca alpha", g_windowed != 0);
        if (!s_window) {
            platform::MessageBox("window creation error", nullptr, platform::BoxIcon::Error);
            return -1;
        }
        g_hwnd = s_window.get();
    }

    if (!InitDirect3D(options)) {
        platform::MessageBox("Direct3D9 init error", "TALVORIN", platform::BoxIcon::Error);
        return -1;
    }
    InitOpcodeTable();

    if (!Allocate(g_soundTempBuffer, kSoundBufferBytes, "sound") ||
        !Allocate(g_voiceScratchBuffer, kVoiceScratchBytes, "sound") ||
        !Allocate(g_musicBuffer, kMusicBufferBytes, "music") ||
        !Allocate(g_soundWorkBuffer, kSoundBufferBytes, "sound") ||
        !Allocate(g_sampleBankA, kSampleBankBytes, "samples") || !Allocate(g_sampleBankB, kSampleBankBytes, "samples"))
        return -1;

    const auto project = platform::FindResource(platform::kProjectResource);
    if (project.empty()) {
        platform::MessageBox("the embedded project is missing", nullptr, platform::BoxIcon::Error);
        return -1;
    }
    std::memcpy(g_project, project.data(), std::min<std::size_t>(project.size(), kProjectBytes));

    g_startMarkerSet = 0;
    g_startPc = 0;
    RenderFrame();
    // A quit asked for during the precalculation (its loads end at once then) ends the start-up here.
    if (platform::QuitRequested()) return 0;
    if (g_hwnd != nullptr) {
        // Shown frames must not wait for the driver's compiles. The window's first copy of a picture
        // costs one too: it is made with the precalculation frame, now, rather than beside the first
        // shown frames.
        WarmUpShaders();
        InitTimer();
        WarmUpSceneFrames();
        g_device->WaitUntilShown();
    }

    InitTimer();
    g_demoStartMs = TimeMs();
    LogClockStarted();

    if (g_hwnd != nullptr) {
        g_hwnd->PlaceAndShow(static_cast<int>(g_screenWidth), g_screenHeight);
        char title[kStringMaxChars + 1];
        CopyCommandString(0, title, kStringMaxChars);
        g_hwnd->SetTitle(title);
        g_hwnd->FlushKeyEvents();
        // From now on a key or the close box also ends a wait for a file that a scene loads.
        platform::SetQuitCheck(&CheckWindowForQuit);
    }
    if (platform::QuitRequested()) return 0;
    if (s_audioStarted) StartMusic();
    return 1;
}

IdleDecision IdleStep(double now) {
    if ((now - g_demoStartMs) / kFramePeriodMs > kDemoLengthFrames) return {true, false};
    if (now - g_lastFrameMs > kFramePeriodMs) {
        g_lastFrameMs = now;
        return {false, true};
    }
    return {false, false};
}

namespace {

// How long before a frame is due the main loop stops reading the display connection. The presenting
// thread shares that connection and holds it while it puts a frame into the window; a read caught
// behind it returned up to 5 ms late, and a frame started late stays late, as the next one is timed
// from it.
constexpr double kQuietBeforeFrameMs = 3.0;

// Waits until the next frame is due, or, until kQuietBeforeFrameMs before that, an event arrives.
void WaitForNextFrame(double now) {
    const double due = g_lastFrameMs + kFramePeriodMs;
    const double reading = due - now - kQuietBeforeFrameMs;
    if (reading >= 1.0) {
        g_hwnd->WaitEvent(static_cast<int>(reading));
        return;
    }
    // The last stretch on the clock alone: sleeps while it is long, then spins.
    for (double left = due - TimeMs(); left > 0.0; left = due - TimeMs()) {
        if (left > 0.3) {
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(left - 0.2));
        } else {
            std::this_thread::yield();
        }
    }
}

}  // namespace

void RunMainLoop() {
    bool readDisplay = true;  // right after a frame; the waits read it too
    for (;;) {
        bool quit = platform::QuitRequested();
        platform::WindowEvent event;
        while (readDisplay ? g_hwnd->PollEvent(&event) : g_hwnd->TakeQueuedEvent(&event))
            if (event == platform::WindowEvent::Quit) quit = true;
        if (quit) return;

        const double now = TimeMs();
        const IdleDecision decision = IdleStep(now);
        if (decision.exit) return;
        if (g_windowed == 0) g_hwnd->HideCursor();
        readDisplay = decision.runFrame;
        if (decision.runFrame) {
            const double started = FrameLogNow();
            RenderFrame();
            LogFrame(started);
        } else {
            // Sleep until the next frame is due or an event arrives, instead of spinning.
            WaitForNextFrame(now);
        }
    }
}

void HideMainWindow() {
    if (g_hwnd != nullptr) g_hwnd->Hide();
}

void ShutdownAudioAndDevice(bool processEnds) {
    HideMainWindow();
    // The audio thread reads the music buffer: it stops before anything else goes away.
    if (s_audioStarted) ShutdownAudio();
    s_audioStarted = false;
    if (g_device != nullptr) {
        for (int slot = 0; slot <= g_lastMeshSlot; ++slot) {
            g_device->ReleaseBuffer(g_meshSlotVB[slot]);
            g_device->ReleaseBuffer(g_meshSlotIB[slot]);
            g_meshSlotVB[slot] = g_meshSlotIB[slot] = gpu::kNoBuffer;
        }
    }
    if (processEnds) {
        // Freeing the textures, shaders, buffers and compiled drawing states one by one took 1 to 2 s
        // (more under load); the end of the process frees them at once.
        if (s_device) s_device->LeaveToProcessEnd();
        (void)s_device.release();
        (void)s_window.release();
    }
    s_device.reset();
    g_device = nullptr;
    s_window.reset();
    g_hwnd = nullptr;
}

int PlayerMain() {
    platform::KeepFreedMemory();
    // Ctrl-C and SIGTERM end the player as a key does, at the dialog and during the start-up too.
    platform::WatchQuitRequests();
    std::fill(g_curveLength, g_curveLength + 200, 0);
    g_desktopCapture = platform::CaptureDesktop();
    OpenFrameLog();

    const int started = InitDemo(StartupOptions{});
    if (started < 0) {
        platform::StopDecodeProcess();
        ShutdownAudioAndDevice();
        return 1;
    }
    if (started > 0) {
        InitTimer();
        RunMainLoop();
        LogLoopEnded();
    }
    // The program ends here for whoever watches: the last picture goes at once, whatever the tear-down
    // takes.
    HideMainWindow();
    LogWindowHidden();
    CloseFrameLog();
    platform::StopDecodeProcess();
    ShutdownAudioAndDevice(true);
    return 0;
}
