/*
 * Opens an SDL window and a GPU device on it for display tests, and skips a case when there is no
 * X display or video subsystem. SetUp takes the display turn before any window exists, and
 * TearDown releases the device, the window, video and then the turn.
 */
#include "support/window_device.h"

#include <cstdlib>
#include <string>

void WindowDeviceTest::SetUp() {
    if (std::getenv("DISPLAY") == nullptr || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        GTEST_SKIP() << "no display";
    }
    // video_ records the init, so TearDown quits only a subsystem it started.
    video_ = true;
    turn_.emplace();
    gpu::Device::PrepareWindowAttributes();
}

void WindowDeviceTest::TearDown() {
    // The device goes before the window it draws into.
    device_.reset();
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    video_ = false;
    turn_.reset();
}

void WindowDeviceTest::OpenWindowAndDevice(const char* title, int width, int height, bool presentThread) {
    window_ = SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_OPENGL);
    ASSERT_NE(window_, nullptr) << SDL_GetError();
    gpu::DeviceConfig config;
    config.window = window_;
    config.debugOutput = true;
    config.presentThread = presentThread;
    std::string error;
    device_ = gpu::Device::Create(config, &error);
    ASSERT_NE(device_, nullptr) << error;
}
