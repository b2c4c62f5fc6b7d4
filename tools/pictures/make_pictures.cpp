// Writes the demo's pictures, computed from nothing but this file, so every build writes the same files:
//   checker.png  256 x 256 checker of 32-pixel squares over a diagonal colour ramp
//   rings.jpg    512 x 512 concentric rings, brighter towards the middle
//   glow.png     128 x 128 white spot whose alpha falls off from the centre
//
// Usage: make_pictures <output folder>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

using Pixels = std::vector<std::uint8_t>;  // red, green, blue, alpha, top row first

// Clamps to 0..1, scales by 255 and rounds to nearest, so 0.5 gives 127.5, which lround makes 128,
// and any negative value gives 0.
std::uint8_t Byte(double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

Pixels Checker(int edge) {
    // The size_t cast makes the byte count edge * edge * 4 be computed in size_t, not int.
    Pixels p(static_cast<std::size_t>(edge) * edge * 4);
    for (int y = 0; y < edge; ++y) {
        for (int x = 0; x < edge; ++x) {
            // The parity of the 32-pixel column and row picks dark squares: x = 40, y = 10 gives 1
            // + 0, which is odd, so dark.
            const bool dark = ((x / 32) + (y / 32)) % 2 != 0;
            // The ramp goes from 0 at the top-left to 1 at the bottom-right: with edge 256, (255 +
            // 255) / 510 = 1.
            const double t = (x + y) / (2.0 * (edge - 1));
            const double k = dark ? 0.35 : 1.0;
            std::uint8_t* q = &p[(static_cast<std::size_t>(y) * edge + x) * 4];
            q[0] = Byte(k * (1.0 - t));
            q[1] = Byte(k * 0.5);
            q[2] = Byte(k * t);
            q[3] = 255;
        }
    }
    return p;
}

Pixels Rings(int edge) {
    Pixels p(static_cast<std::size_t>(edge) * edge * 4);
    // For 512 pixels, c is 255.5, so r reaches 1 at the middle of each edge and exceeds 1 in the
    // corners, where fade is 0.
    const double c = (edge - 1) / 2.0;
    for (int y = 0; y < edge; ++y) {
        for (int x = 0; x < edge; ++x) {
            const double r = std::hypot(x - c, y - c) / c;
            // cos(r * 40) gives about 6.4 bright rings between the centre and r = 1.
            const double wave = 0.5 + 0.5 * std::cos(r * 40.0);
            const double fade = std::max(0.0, 1.0 - r);
            std::uint8_t* q = &p[(static_cast<std::size_t>(y) * edge + x) * 4];
            // The 0.1 offset keeps red at least Byte(0.1) = 26, so corners are dark red, not
            // black.
            q[0] = Byte(wave * fade + 0.1);
            q[1] = Byte(wave * fade * 0.7);
            q[2] = Byte(fade * 0.9);
            q[3] = 255;
        }
    }
    return p;
}

Pixels Glow(int edge) {
    Pixels p(static_cast<std::size_t>(edge) * edge * 4);
    const double c = (edge - 1) / 2.0;
    for (int y = 0; y < edge; ++y) {
        for (int x = 0; x < edge; ++x) {
            const double r = std::hypot(x - c, y - c) / c;
            std::uint8_t* q = &p[(static_cast<std::size_t>(y) * edge + x) * 4];
            q[0] = q[1] = q[2] = 255;
            // Alpha is 255 at the centre; at r = 0.5 it is exp(-1) * 0.5 ≈ 0.184, giving 47; at r
            // of 1 or more it is 0.
            q[3] = Byte(std::exp(-4.0 * r * r) * std::max(0.0, 1.0 - r));
        }
    }
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit code 2 means wrong arguments, and 1 means a failed write.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_pictures <output folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const Pixels checker = Checker(256), rings = Rings(512), glow = Glow(128);
    // The && chain stops at the first failed write, so later files are not attempted. The row
    // stride is width * 4 bytes, and 90 is the JPEG quality.
    const bool ok = stbi_write_png((folder + "/checker.png").c_str(), 256, 256, 4, checker.data(), 256 * 4) != 0 &&
                    stbi_write_jpg((folder + "/rings.jpg").c_str(), 512, 512, 4, rings.data(), 90) != 0 &&
                    stbi_write_png((folder + "/glow.png").c_str(), 128, 128, 4, glow.data(), 128 * 4) != 0;
    if (!ok) {
        std::fprintf(stderr, "make_pictures: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
