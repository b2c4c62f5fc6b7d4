// The screen settings the start-up dialog chooses: the back buffer's size, its aspect and the window mode.
#pragma once

#include <cstdint>

extern double g_screenWidth;         // 1280.0
extern std::int32_t g_screenHeight;  // 768
extern float g_aspect;               // 1.6666666
extern std::uint8_t g_windowed;      // 1 windowed, 0 full screen
