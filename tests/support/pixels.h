// Pixels read back from a device's render target or texture: four bytes a pixel, blue first.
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
