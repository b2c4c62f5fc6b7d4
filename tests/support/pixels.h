// Pixels read back from a device's render target or texture: four bytes a pixel, blue first; and the
// test picture put on one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

struct Bgra {
    int b, g, r, a;
    bool operator==(const Bgra&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Bgra& p) {
    return out << "BGRA(" << p.b << "," << p.g << "," << p.r << "," << p.a << ")";
}

// Within tolerance per channel.
inline bool Near(const Bgra& a, const Bgra& b, int tolerance) {
    auto close = [tolerance](int x, int y) { return x - y <= tolerance && y - x <= tolerance; };
    return close(a.b, b.b) && close(a.g, b.g) && close(a.r, b.r) && close(a.a, b.a);
}

// The pixel at (x, y) of a read-back picture `width` pixels wide.
inline Bgra PixelAt(const std::vector<std::uint8_t>& bgra, int width, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return {bgra[i], bgra[i + 1], bgra[i + 2], bgra[i + 3]};
}

// A pixel with its channels in the order shaders write them: red, green, blue, alpha.
struct RgbaPixel {
    int r, g, b, a;
    bool operator==(const RgbaPixel&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const RgbaPixel& p) {
    return out << "RGBA(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}

// Within tolerance per channel (one step by default, the rounding of a shader's output).
inline bool Near(const RgbaPixel& p, const RgbaPixel& q, int tolerance = 1) {
    auto close = [tolerance](int x, int y) { return x - y <= tolerance && y - x <= tolerance; };
    return close(p.r, q.r) && close(p.g, q.g) && close(p.b, q.b) && close(p.a, q.a);
}

// The pixel at (x, y) of a read-back picture `width` pixels wide, red first.
inline RgbaPixel RgbaAt(const std::vector<std::uint8_t>& bgra, int width, int x, int y) {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
    return {bgra[i + 2], bgra[i + 1], bgra[i], bgra[i + 3]};
}

// A test picture as 0xAARRGGBB values, top row first, whose every pixel differs from its neighbours in all
// four channels.
inline std::vector<std::uint32_t> PatternArgb(int width, int height) {
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t b = (x * 37 + y * 11) & 0xFF, g = (x * 13 + y * 71 + 40) & 0xFF;
            const std::uint32_t r = ((x ^ y) * 29 + 90) & 0xFF, a = (x * 53 + y * 97 + 7) & 0xFF;
            argb[static_cast<std::size_t>(y) * width + x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    return argb;
}
