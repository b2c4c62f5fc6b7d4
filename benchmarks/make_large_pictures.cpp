// Writes one large picture for the admitted-large-files benchmark: smooth colour gradients under random
// noise, so that it compresses about as badly as a photograph and its decoder does the full work.
//
//   make_large_pictures FILE WIDTH HEIGHT
//   make_large_pictures --decode FILE...    reads and decodes each file here as the decoding process does
//                                           (stb_image), and prints its size and the processor time taken
//
// FILE ends in .png (RGB, every row Paeth-filtered, zlib level 6, as a photograph's PNG is usually
// written; stb's own PNG writer codes noise at a byte a sample) or .jpg (RGB, stb's writer, quality 90).
// The noise has a fixed seed: the same arguments give the same file.
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/stb.h"

namespace {

bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// xorshift64*: fast, and the same bytes on every machine.
struct Noise {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint32_t Next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return static_cast<std::uint32_t>((state * 0x2545F4914F6CDD1Dull) >> 32);
    }
};

// Per channel, a gradient along x plus one along y (a few slow waves each), and noise of +-16 on each
// sample: about 5 bits of every 8 are noise, as in a photograph's grain.
std::vector<std::uint8_t> MakePixels(int width, int height) {
    std::vector<float> columns(static_cast<std::size_t>(width) * 3), rows(static_cast<std::size_t>(height) * 3);
    for (int c = 0; c < 3; ++c) {
        for (int x = 0; x < width; ++x) {
            const double t = static_cast<double>(x) / width;
            columns[static_cast<std::size_t>(x) * 3 + c] =
                static_cast<float>(70.0 * std::sin(6.2832 * (t * (1.3 + 0.4 * c) + 0.2 * c)) + 30.0 * t);
        }
        for (int y = 0; y < height; ++y) {
            const double t = static_cast<double>(y) / height;
            rows[static_cast<std::size_t>(y) * 3 + c] =
                static_cast<float>(128.0 + 40.0 * std::cos(6.2832 * (t * (2.1 - 0.5 * c) + 0.1 * c)) - 20.0 * t);
        }
    }
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 3);
    Noise noise;
    std::size_t i = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t bits = noise.Next();
            for (int c = 0; c < 3; ++c, ++i) {
                const int jitter = static_cast<int>((bits >> (c * 8)) & 0xFF) * 32 / 255 - 16;
                const int value = static_cast<int>(rows[static_cast<std::size_t>(y) * 3 + c] +
                                                   columns[static_cast<std::size_t>(x) * 3 + c]) +
                                  jitter;
                pixels[i] = static_cast<std::uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
            }
        }
    }
    return pixels;
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

bool WriteChunk(std::FILE* file, const char* kind, const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> head;
    PutU32(head, static_cast<std::uint32_t>(size));
    head.insert(head.end(), kind, kind + 4);
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(kind), 4);
    if (size > 0) crc = crc32(crc, data, static_cast<uInt>(size));
    std::vector<std::uint8_t> tail;
    PutU32(tail, static_cast<std::uint32_t>(crc));
    return std::fwrite(head.data(), 1, head.size(), file) == head.size() &&
           (size == 0 || std::fwrite(data, 1, size, file) == size) &&
           std::fwrite(tail.data(), 1, tail.size(), file) == tail.size();
}

int Paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// An 8-bit RGB PNG: the rows Paeth-filtered and deflated row by row into IDAT chunks of up to 1 MB.
bool WritePng(const std::string& name, int width, int height, const std::vector<std::uint8_t>& pixels) {
    std::FILE* file = std::fopen(name.c_str(), "wb");
    if (file == nullptr) return false;
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    bool ok = std::fwrite(kSignature, 1, 8, file) == 8;
    std::vector<std::uint8_t> header;
    PutU32(header, static_cast<std::uint32_t>(width));
    PutU32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, no interlace
    ok = ok && WriteChunk(file, "IHDR", header.data(), header.size());

    z_stream stream{};
    ok = ok && deflateInit(&stream, 6) == Z_OK;
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> row(stride + 1), out(1 << 20);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    for (int y = 0; ok && y <= height; ++y) {
        const bool last = y == height;
        if (!last) {
            const std::uint8_t* line = pixels.data() + stride * static_cast<std::size_t>(y);
            const std::uint8_t* above = y > 0 ? line - stride : nullptr;
            row[0] = 4;  // Paeth
            for (std::size_t i = 0; i < stride; ++i) {
                const int a = i >= 3 ? line[i - 3] : 0, b = above ? above[i] : 0;
                const int c = i >= 3 && above ? above[i - 3] : 0;
                row[i + 1] = static_cast<std::uint8_t>(line[i] - Paeth(a, b, c));
            }
            stream.next_in = row.data();
            stream.avail_in = static_cast<uInt>(row.size());
        }
        for (;;) {
            const int result = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            if (result == Z_STREAM_ERROR) ok = false;
            if (stream.avail_out == 0 || (last && result == Z_STREAM_END)) {
                ok = ok && WriteChunk(file, "IDAT", out.data(), out.size() - stream.avail_out);
                stream.next_out = out.data();
                stream.avail_out = static_cast<uInt>(out.size());
            }
            if (!ok || (last ? result == Z_STREAM_END : stream.avail_in == 0)) break;
        }
    }
    deflateEnd(&stream);
    ok = ok && WriteChunk(file, "IEND", nullptr, 0);
    return std::fclose(file) == 0 && ok;
}

double ProcessSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Reads each file into memory and decodes it to RGBA, as the player's decoding process does (the file
// through a stream buffer iterator, then stb_image from memory): a check that the file reads, and the
// read's and the decode's own cost beside the player's budgets.
int Decode(int count, char** files) {
    int status = 0;
    for (int i = 0; i < count; ++i) {
        const double start = ProcessSeconds();
        std::ifstream file(files[i], std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const double read = ProcessSeconds() - start;
        int width = 0, height = 0, channels = 0;
        stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                                static_cast<int>(bytes.size()), &width, &height, &channels, 4);
        const double decode = ProcessSeconds() - start - read;
        if (pixels == nullptr) {
            std::printf("%s: not decoded (%s)\n", files[i], stbi_failure_reason());
            status = 1;
            continue;
        }
        std::printf("%s: %d x %d, %d channels; processor time: read %.2f s, decoded to RGBA %.2f s\n", files[i], width,
                    height, channels, read, decode);
        stbi_image_free(pixels);
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--decode") return Decode(argc - 2, argv + 2);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s FILE.png|FILE.jpg WIDTH HEIGHT\n       %s --decode FILE...\n", argv[0],
                     argv[0]);
        return 2;
    }
    const std::string file = argv[1];
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535) {
        std::fprintf(stderr, "%s: a size of 1..65535 a side\n", argv[0]);
        return 2;
    }
    const std::vector<std::uint8_t> pixels = MakePixels(width, height);
    int written = 0;
    if (EndsWith(file, ".png")) {
        written = WritePng(file, width, height, pixels) ? 1 : 0;
    } else if (EndsWith(file, ".jpg")) {
        written = stbi_write_jpg(file.c_str(), width, height, 3, pixels.data(), 90);
    } else {
        std::fprintf(stderr, "%s: the file's name must end in .png or .jpg\n", argv[0]);
        return 2;
    }
    if (written == 0) {
        std::fprintf(stderr, "%s: could not write %s\n", argv[0], file.c_str());
        return 1;
    }
    return 0;
}
