// Picture files through the stb decoders and resampler.
#include "platform/assets/image_file.h"

#include <cstring>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_FAILURE_USERMSG
#include <stb_image.h>
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb_image_resize.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace platform {

namespace {

constexpr std::size_t kChannels = 4;

std::size_t PixelCount(int width, int height) {
    return width > 0 && height > 0 ? static_cast<std::size_t>(width) * static_cast<std::size_t>(height) : 0;
}

}  // namespace

bool LoadPicture(const char* path, Picture* picture) {
    if (path == nullptr || picture == nullptr) return false;
    int width = 0, height = 0, channels = 0;
    stbi_uc* pixels = stbi_load(path, &width, &height, &channels, static_cast<int>(kChannels));
    if (pixels == nullptr) return false;
    const std::size_t n = PixelCount(width, height);
    if (n == 0) {
        stbi_image_free(pixels);
        return false;
    }
    picture->width = width;
    picture->height = height;
    picture->rgba.assign(pixels, pixels + n * kChannels);
    stbi_image_free(pixels);
    return true;
}

Picture ResamplePicture(const Picture& picture, int width, int height) {
    Picture out;
    const std::size_t n = PixelCount(width, height);
    if (n == 0 || PixelCount(picture.width, picture.height) * kChannels != picture.rgba.size() ||
        picture.rgba.empty()) {
        return out;
    }
    out.width = width;
    out.height = height;
    out.rgba.resize(n * kChannels);
    if (width == picture.width && height == picture.height) {
        out.rgba = picture.rgba;
        return out;
    }
    const int ok = stbir_resize_uint8_generic(
        picture.rgba.data(), picture.width, picture.height, picture.width * static_cast<int>(kChannels),
        out.rgba.data(), width, height, width * static_cast<int>(kChannels), static_cast<int>(kChannels),
        STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR, nullptr);
    if (ok == 0) return Picture{};
    return out;
}

std::uint16_t HalfFromFloat(float value) {
    std::uint32_t x;
    std::memcpy(&x, &value, sizeof x);
    const std::uint32_t sign = (x >> 16) & 0x8000u;
    const std::uint32_t exponent = (x >> 23) & 0xFFu;
    std::uint32_t mantissa = x & 0x7FFFFFu;
    if (exponent == 0xFFu) return static_cast<std::uint16_t>(sign | 0x7C00u | (mantissa != 0 ? 0x200u : 0u));
    const int e = static_cast<int>(exponent) - 127 + 15;
    if (e >= 31) return static_cast<std::uint16_t>(sign | 0x7C00u);
    if (e <= 0) {
        if (e < -10) return static_cast<std::uint16_t>(sign);
        mantissa |= 0x800000u;
        const int shift = 14 - e;
        std::uint32_t h = mantissa >> shift;
        const std::uint32_t rest = mantissa & ((1u << shift) - 1u);
        const std::uint32_t halfway = 1u << (shift - 1);
        if (rest > halfway || (rest == halfway && (h & 1u) != 0)) ++h;
        return static_cast<std::uint16_t>(sign | h);
    }
    std::uint32_t h = (static_cast<std::uint32_t>(e) << 10) | (mantissa >> 13);
    const std::uint32_t rest = mantissa & 0x1FFFu;
    if (rest > 0x1000u || (rest == 0x1000u && (h & 1u) != 0)) ++h;  // a carry into the exponent is right
    return static_cast<std::uint16_t>(sign | h);
}

std::vector<std::uint8_t> PictureTexels(const Picture& picture, gpu::Format format) {
    const std::size_t n = PixelCount(picture.width, picture.height);
    std::vector<std::uint8_t> out;
    if (n * kChannels != picture.rgba.size()) return out;
    const std::uint8_t* in = picture.rgba.data();
    switch (format) {
        case gpu::Format::BGRA8:
            out.resize(n * 4);
            for (std::size_t i = 0; i < n; ++i) {
                out[4 * i + 0] = in[4 * i + 2];
                out[4 * i + 1] = in[4 * i + 1];
                out[4 * i + 2] = in[4 * i + 0];
                out[4 * i + 3] = in[4 * i + 3];
            }
            break;
        case gpu::Format::RGBA16F:
            out.resize(n * 8);
            for (std::size_t i = 0; i < n * kChannels; ++i) {
                const std::uint16_t h = HalfFromFloat(static_cast<float>(in[i]) / 255.f);
                std::memcpy(out.data() + 2 * i, &h, sizeof h);
            }
            break;
        case gpu::Format::RGBA32F:
            out.resize(n * 16);
            for (std::size_t i = 0; i < n * kChannels; ++i) {
                const float f = static_cast<float>(in[i]) / 255.f;
                std::memcpy(out.data() + 4 * i, &f, sizeof f);
            }
            break;
        case gpu::Format::RGBA16:
            out.resize(n * 8);
            for (std::size_t i = 0; i < n * kChannels; ++i) {
                const std::uint16_t u = static_cast<std::uint16_t>(in[i] * 257u);
                std::memcpy(out.data() + 2 * i, &u, sizeof u);
            }
            break;
        case gpu::Format::Depth24S8:
            break;
    }
    return out;
}

}  // namespace platform
