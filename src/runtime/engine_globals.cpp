// The engine globals every part reads: the screen settings, the window, the device and the engine
// buffers that live for the run. The start-up fills them.
#include <cstdlib>
#include <string>

#include "platform/message_box.h"
#include "runtime/display.h"
#include "runtime/engine_buffers.h"
#include "runtime/screen.h"

double g_screenWidth = 1280.0;
std::int32_t g_screenHeight = 720;
float g_aspect = 1280.0f / 720.0f;
std::uint8_t g_windowed = 1;

platform::Window* g_hwnd = nullptr;
platform::DesktopCapture g_desktopCapture;
const char* g_statusWindowText = nullptr;
gpu::Device* g_device = nullptr;

std::uint8_t* g_fontBitmap = nullptr;
char* g_textBuffer = nullptr;
char* g_shaderNameTable = nullptr;
std::uint8_t* g_cpuImage = nullptr;
gpu::BufferId g_quadVB = gpu::kNoBuffer, g_quadIB = gpu::kNoBuffer, g_particleVB = gpu::kNoBuffer;
gpu::TextureId g_backBuffer = gpu::kNoTexture, g_depthTexture = gpu::kNoTexture;

void* AllocateEngineBuffer(std::size_t bytes, const char* what) {
    // Zero-filled: pages that are never written cost no memory.
    void* p = std::calloc(bytes, 1);
    if (p == nullptr) platform::MessageBox(("out of memory: " + std::string(what)).c_str(), nullptr,
                                           platform::BoxIcon::Error);
    return p;
}

void ShowNumberBox(const char* caption, int value) {
    platform::MessageBox(std::to_string(value).c_str(), caption);
}
