// Window tests under X: a device on a real window, for the cases that check what a present shows.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/gpu/device.h"
#include "support/device_screen_grab.h"

// Skips the case where there is no display (the headless runs); otherwise the case holds the display's
// turn (no other test's window covers its window) until its window and device are gone again.
class WindowDeviceTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens a width x height window at the top left of the display and a device on it that counts
    // OpenGL errors; presentThread as in DeviceConfig. The case stops where either fails.
    void OpenWindowAndDevice(const char* title, int width, int height, bool presentThread = false);

    SDL_Window* window_ = nullptr;
    std::unique_ptr<gpu::Device> device_;

private:
    bool video_ = false;
    std::optional<DisplayTurn> turn_;
};
