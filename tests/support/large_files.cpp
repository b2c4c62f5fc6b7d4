#include "support/large_files.h"

std::vector<std::uint8_t> NoisyRgb(int side) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(side) * side * 3);
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < rgb.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        rgb[i] = static_cast<std::uint8_t>((i / 3 % static_cast<std::size_t>(side)) / 8 + (state >> 27));
    }
    return rgb;
}

std::string ManyTrianglesX(int triangles) {
    std::string x = "xof 0303txt 0032\nMesh {\n 4;\n 0;0;0;,\n 1;0;0;,\n 0;1;0;,\n 1;1;0;;\n";
    x += " " + std::to_string(triangles) + ";\n";
    for (int t = 0; t < triangles; ++t) x += t % 2 == 0 ? " 3;0,1,2;,\n" : " 3;1,3,2;,\n";
    x.replace(x.size() - 2, 2, ";\n}\n");
    return x;
}
