// Picture files through the stb decoders, in the decoding process; the resample is our own.
#include "platform/assets/image_file.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "platform/assets/decode_process.h"
#include "platform/regular_file.h"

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
#define STBI_MAX_DIMENSIONS 16384
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace platform {

namespace {

constexpr std::size_t kChannels = 4;
// The status of a reply that holds a decoded picture (any other holds none).
constexpr std::uint32_t kPictureDecoded = 1;

std::size_t PixelCount(int width, int height) {
    return width > 0 && height > 0 ? static_cast<std::size_t>(width) * static_cast<std::size_t>(height) : 0;
}

// 16-bit grey, grey and alpha, red-green-blue or red-green-blue-alpha samples as 8-bit red, green,
// blue and alpha (opaque where the picture has no alpha).
void ExpandToRgba(const stbi_us* in, int channels, bool swapped, std::size_t pixels, stbi_uc* out) {
    const auto byte = [swapped](stbi_us sample) {
        return static_cast<stbi_uc>(swapped ? sample & 0xFF : sample >> 8);
    };
    for (std::size_t i = 0; i < pixels; ++i, in += channels, out += kChannels) {
        const bool grey = channels < 3;
        out[0] = byte(in[0]);
        out[1] = byte(grey ? in[0] : in[1]);
        out[2] = byte(grey ? in[0] : in[2]);
        out[3] = channels == 2 ? byte(in[1]) : channels == 4 ? byte(in[3]) : 255;
    }
}

// stb's own words for an allocation that failed: in the decoding process that is the file's memory limit.
void ThrowIfOutOfMemory() {
    const char* reason = stbi_failure_reason();
    if (reason != nullptr && (std::strcmp(reason, "Out of memory") == 0 || std::strcmp(reason, "outofmem") == 0)) {
        throw std::bad_alloc();
    }
}

}  // namespace

bool PictureSizeAllowed(std::uint64_t width, std::uint64_t height) {
    return width > 0 && height > 0 && width <= kPictureMaxSide && height <= kPictureMaxSide &&
           width * height <= kPictureMaxPixels;
}

DecodeOutput DecodePictureHere(int fd) {
    DecodeOutput out;
    std::string bytes;
    if (!ReadOpenFile(fd, static_cast<std::size_t>(INT32_MAX), &bytes) || bytes.empty()) return out;
    const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int size = static_cast<int>(bytes.size());
    // The size first: a picture too large to be a texture source is not decoded at all.
    int width = 0, height = 0, channels = 0;
    if (stbi_info_from_memory(data, size, &width, &height, &channels) == 0 ||
        !PictureSizeAllowed(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))) {
        return out;
    }
    // The time and memory that the decoding of this many pixels may take.
    GrantDecodePixels(PixelCount(width, height));
    int decodedWidth = 0, decodedHeight = 0;
    stbi_uc* pixels = nullptr;
    if (stbi_is_16_bit_from_memory(data, size) != 0) {
        // 16-bit pictures are read as they are and made 8-bit here: stb converts a 16-bit picture's
        // channels as if they were 8-bit and then reads twice the bytes it converted.
        stbi_us* deep = stbi_load_16_from_memory(data, size, &decodedWidth, &decodedHeight, &channels, 0);
        if (deep == nullptr) {
            ThrowIfOutOfMemory();
            return out;
        }
        if (decodedWidth == width && decodedHeight == height && channels >= 1 &&
            channels <= static_cast<int>(kChannels)) {
            // stb hands a PNM file's samples over in the file's byte order, most significant first.
            const bool swapped = bytes[0] == 'P';
            pixels = static_cast<stbi_uc*>(std::malloc(PixelCount(width, height) * kChannels));
            if (pixels == nullptr) {
                stbi_image_free(deep);
                throw std::bad_alloc();
            }
            ExpandToRgba(deep, channels, swapped, PixelCount(width, height), pixels);
        }
        stbi_image_free(deep);
    } else {
        pixels = stbi_load_from_memory(data, size, &decodedWidth, &decodedHeight, &channels,
                                       static_cast<int>(kChannels));
        if (pixels == nullptr) ThrowIfOutOfMemory();
    }
    if (pixels == nullptr) return out;
    out.keep = std::shared_ptr<void>(pixels, [](void* p) { stbi_image_free(p); });
    if (decodedWidth != width || decodedHeight != height) return out;
    out.status = kPictureDecoded;
    out.width = static_cast<std::uint32_t>(width);
    out.height = static_cast<std::uint32_t>(height);
    out.data = pixels;
    out.size = PixelCount(width, height) * kChannels;
    return out;
}

bool LoadPicture(const char* path, Picture* picture) {
    if (path == nullptr || picture == nullptr) return false;
    // The pixels are read from the decoding process straight into the picture that is handed on.
    Picture decoded;
    DecodeHeader header;
    const auto room = [&](const DecodeHeader& h) -> void* {
        if (h.status != kPictureDecoded || !PictureSizeAllowed(h.width, h.height) ||
            h.size != static_cast<std::uint64_t>(h.width) * h.height * kChannels) {
            return nullptr;
        }
        decoded.rgba.resize(static_cast<std::size_t>(h.size));
        return decoded.rgba.data();
    };
    // The room checked the size of the pixels against the header; a reply without pixels is a failure.
    if (!Decode(DecodeKind::Picture, path, {}, room, &header) || header.status != kPictureDecoded ||
        decoded.rgba.empty()) {
        return false;
    }
    decoded.width = static_cast<int>(header.width);
    decoded.height = static_cast<int>(header.height);
    *picture = std::move(decoded);
    return true;
}

namespace {

// The weights of one axis: for each output pixel, the input pixels it reads (edges clamped) and their
// weights, summing to one.
struct AxisWeights {
    std::vector<std::uint32_t> first;  // per output pixel, its first entry in `pixel` and `weight`
    std::vector<int> pixel;
    std::vector<float> weight;
};

// A triangle of half-width one output pixel when shrinking (so as wide as the scale in input pixels) and
// one input pixel when enlarging. The weights of each output pixel are divided by their sum: a triangle
// sampled at the input pixels sums to one only when the scale is 1 or its inverse is a whole number
// (for shrinking by 0.64 to 0.86 the sum is off by more than 10%).
AxisWeights TriangleWeights(int inSize, int outSize) {
    AxisWeights w;
    const double scale = static_cast<double>(outSize) / inSize;
    const double narrow = std::min(scale, 1.0);
    const double reach = 1.0 / narrow;  // the triangle's half-width in input pixels
    w.first.reserve(static_cast<std::size_t>(outSize) + 1);
    for (int i = 0; i < outSize; ++i) {
        w.first.push_back(static_cast<std::uint32_t>(w.pixel.size()));
        const double center = (i + 0.5) / scale;  // in input pixels
        const int from = static_cast<int>(std::floor(center - reach));
        const int to = static_cast<int>(std::ceil(center + reach));
        const std::size_t start = w.weight.size();
        double total = 0.0;
        for (int j = from; j <= to; ++j) {
            const double t = 1.0 - std::fabs((j + 0.5 - center) * narrow);
            if (t <= 0.0) continue;
            w.pixel.push_back(std::clamp(j, 0, inSize - 1));
            w.weight.push_back(static_cast<float>(t));
            total += t;
        }
        for (std::size_t k = start; k < w.weight.size(); ++k) w.weight[k] = static_cast<float>(w.weight[k] / total);
    }
    w.first.push_back(static_cast<std::uint32_t>(w.pixel.size()));
    return w;
}

}  // namespace

Picture ResamplePicture(const Picture& picture, int width, int height) {
    Picture out;
    const std::size_t n = PixelCount(width, height);
    if (n == 0 || PixelCount(picture.width, picture.height) * kChannels != picture.rgba.size() ||
        picture.rgba.empty()) {
        return out;
    }
    out.width = width;
    out.height = height;
    if (width == picture.width && height == picture.height) {
        out.rgba = picture.rgba;
        return out;
    }
    // For each output row: the input rows it reads, weighted into one row of floats, then that row
    // resampled across; each channel on its own.
    const AxisWeights down = TriangleWeights(picture.height, height);
    const AxisWeights across = TriangleWeights(picture.width, width);
    const std::size_t inFloats = static_cast<std::size_t>(picture.width) * kChannels;
    std::vector<float> column(inFloats);
    out.rgba.resize(n * kChannels);
    for (int y = 0; y < height; ++y) {
        std::fill(column.begin(), column.end(), 0.f);
        for (std::uint32_t k = down.first[y]; k < down.first[y + 1]; ++k) {
            const std::uint8_t* row = picture.rgba.data() + static_cast<std::size_t>(down.pixel[k]) * inFloats;
            const float weight = down.weight[k];
            for (std::size_t i = 0; i < inFloats; ++i) column[i] += weight * row[i];
        }
        std::uint8_t* dst = out.rgba.data() + static_cast<std::size_t>(y) * width * kChannels;
        for (int x = 0; x < width; ++x) {
            float sum[kChannels] = {};
            for (std::uint32_t k = across.first[x]; k < across.first[x + 1]; ++k) {
                const float* p = column.data() + static_cast<std::size_t>(across.pixel[k]) * kChannels;
                for (std::size_t c = 0; c < kChannels; ++c) sum[c] += across.weight[k] * p[c];
            }
            for (std::size_t c = 0; c < kChannels; ++c) {
                dst[static_cast<std::size_t>(x) * kChannels + c] =
                    static_cast<std::uint8_t>(std::clamp(sum[c], 0.f, 255.f) + 0.5f);
            }
        }
    }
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
