// The window, the desktop captured at start-up and the GPU device, and what the player shows besides the
// picture: the status text and message boxes.
#pragma once

#include "platform/desktop.h"
#include "platform/gpu/device.h"

namespace platform {
class Window;
}

extern platform::Window* g_hwnd;  // null when running headless
extern platform::DesktopCapture g_desktopCapture;
extern gpu::Device* g_device;
// What the status window would show (loaders and the music voice write it); the window never exists.
extern const char* g_statusWindowText;

// Shows `value` in a message box titled `caption`.
void ShowNumberBox(const char* caption, int value);
