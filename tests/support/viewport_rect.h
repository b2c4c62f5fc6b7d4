// Viewports written as rectangles, for the device tests that set them and check what they cover.
#pragma once

#include <cstdint>

#include "platform/gpu/types.h"

// The viewport of the w x h rectangle whose top left pixel is (x, y), over the full depth range.
inline gpu::Viewport Rect(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
    gpu::Viewport v;
    v.x = x;
    v.y = y;
    v.width = w;
    v.height = h;
    return v;
}

// Whether pixel (x, y) lies inside the viewport's rectangle.
inline bool Inside(const gpu::Viewport& r, int x, int y) {
    return x >= int(r.x) && x < int(r.x + r.width) && y >= int(r.y) && y < int(r.y + r.height);
}
