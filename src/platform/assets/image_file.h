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

// The largest picture read: 16,384 pixels a side and 64 megapixels in all (256 MB of pixels).
constexpr std::uint64_t kPictureMaxSide = 16384;
constexpr std::uint64_t kPictureMaxPixels = std::uint64_t{64} << 20;
bool PictureSizeAllowed(std::uint64_t width, std::uint64_t height);

// Reads a picture file (the name relative to the working directory), decoded in the decoding process.
// Files without alpha read as opaque. False, and *picture untouched, when the file is missing,
// unreadable, of an unknown kind, larger than the limits above (refused from its header, before it is
// decoded), or when decoding it crashed or ran past the decoding process's limits.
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
