// Picture files: decoding (JPEG, PNG, BMP, TGA, the first frame of a GIF, PSD, HDR, PNM), a
// triangle-filtered resample to another size and the conversion into a texture format's texels.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gpu/types.h"

namespace platform {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // 8-bit red, green, blue, alpha per pixel, top row first
};

// Reads a picture file (the name relative to the working directory). Files without alpha read as
// opaque. False, and *picture untouched, when the file is missing, unreadable or of an unknown kind.
bool LoadPicture(const char* path, Picture* picture);

// The picture resampled to width x height with a triangle filter (as wide as the scale when shrinking),
// edges clamped, each channel on its own. An empty picture or size gives an empty picture.
Picture ResamplePicture(const Picture& picture, int width, int height);

// The picture's texels in a texture format, tightly packed, top row first, as Device::WriteTexture takes
// them: BGRA8 bytes, half floats, floats or 16-bit units (255 maps to 1.0 and to 65535). Empty for the
// depth format.
std::vector<std::uint8_t> PictureTexels(const Picture& picture, gpu::Format format);

// The nearest half float of a float (ties to even).
std::uint16_t HalfFromFloat(float value);

}  // namespace platform
