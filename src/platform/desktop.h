// The desktop as it was at start-up, captured once before the dialog (Xlib). Without an X display the
// capture is empty and every pixel reads as invalid.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

struct DesktopCapture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0x00RRGGBB, top row first

    // The pixel as a GDI colour value 0x00BBGGRR; 0xFFFFFFFF outside the image.
    std::uint32_t Pixel(int x, int y) const;
};

DesktopCapture CaptureDesktop();

}  // namespace platform
