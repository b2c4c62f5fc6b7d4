// Generator of resources/font.bin, the player's bitmap font (resource 139), from a TrueType font through
// FreeType's hinted monochrome rendering.
//
// Output format (32,774 bytes): a 5-byte header ("FONT" and the cell edge, 32; not read by the player),
// a 512 x 512 one-bit bitmap of 512 rows of 64 bytes, top row first, the most significant bit of each
// byte the leftmost of its 8 pixels, 1 = glyph pixel, and one trailing byte (0). The bitmap is a grid of
// 16 x 16 cells of 32 x 32 pixels; character code c (from 32) has cell k = c - 32, taken column by
// column: cell column k / 16, cell row k % 16. Codes 32..126 are ASCII, 128..255 Windows-1252; the other
// cells are empty.
//
// Placement, for the text operators. A glyph quad shows its cell's columns 6..37 and rows -1..30 and
// advances the pen by the rightmost lit column of the cell; a linear filter at the quad's edges also
// blends in the texel just outside, so the quad of cell (cx, cy) reads columns 32 cx + 5 .. 32 cx + 38
// and rows 32 cy - 2 .. 32 cy + 31 (wrapping round the atlas). A lit pixel is seen by its own quad only
// if it lies in columns 7..31 and rows 0..29 of its cell: columns 0..6 are read by the quad of the cell
// to the left, rows 30 and 31 by the quad of the cell below. Every glyph's leftmost ink is in column 7
// and its baseline lies under row 23. A glyph too wide for the cell is narrowed, one too tall is
// rendered smaller.
//
// Re-run (not part of the build; needs libfreetype-dev, libstb-dev and fonts-dejavu-core):
//   cmake -S resources/font_generator -B /tmp/font_generator && cmake --build /tmp/font_generator
//   /tmp/font_generator/make_font resources/font.bin [--preview font.png] [--font FILE.ttf] [--size PIXELS]
#include <ft2build.h>
#include FT_FREETYPE_H

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kEdge = 512;
constexpr int kCell = 32;
constexpr int kRowBytes = kEdge / 8;
constexpr int kHeaderBytes = 5;
constexpr int kFileBytes = kHeaderBytes + kRowBytes * kEdge + 1;  // 32,774

// The lit area of a cell that no other cell's quad reads, filtered or not (see above).
constexpr int kInkLeft = 7;       // column 6 is the last one the quad of the cell to the left blends in
constexpr int kInkRight = 31;     // last column of the cell
constexpr int kBaselineRow = 24;  // first row under the baseline
constexpr int kInkTop = 0;        // row 31 of the cell above is read, rows 30 and 31 of this one are
constexpr int kInkBottom = 29;    // read by the quad of the cell below

// Unicode code points of the Windows-1252 codes 128..159 (0: no character).
constexpr std::uint32_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 128..135
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 136..143
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 144..151
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 152..159
};

std::uint32_t CodePoint(int code) {
    if (code >= 33 && code <= 126) {
        return static_cast<std::uint32_t>(code);
    }
    if (code >= 128 && code <= 159) {
        return kCp1252High[code - 128];
    }
    if (code >= 161 && code <= 255) {  // 160, the no-break space, stays empty like the space
        return static_cast<std::uint32_t>(code);
    }
    return 0;
}

// A rendered glyph: lit pixels in a width x height box, and where the baseline lies in it.
struct Glyph {
    int width = 0, height = 0;
    int top = 0;  // rows of the box above the baseline
    std::vector<std::uint8_t> lit;
    bool At(int x, int y) const { return lit[static_cast<std::size_t>(y) * width + x] != 0; }
};

// Renders a code point at a pixel size, narrowed horizontally by `narrow` (1 = as designed). The box is
// cut to the lit pixels.
bool Render(FT_Face face, std::uint32_t codePoint, int pixels, double narrow, Glyph* glyph) {
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
    FT_Matrix matrix = {static_cast<FT_Fixed>(narrow * 65536.0 + 0.5), 0, 0, 0x10000};
    FT_Set_Transform(face, narrow < 1.0 ? &matrix : nullptr, nullptr);
    if (FT_Load_Char(face, codePoint, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0) {
        return false;
    }
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    int left = static_cast<int>(bitmap.width), right = -1, top = static_cast<int>(bitmap.rows), bottom = -1;
    auto lit = [&bitmap](int x, int y) {
        const unsigned char* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
        return (row[x / 8] & (0x80 >> (x % 8))) != 0;
    };
    for (int y = 0; y < static_cast<int>(bitmap.rows); ++y) {
        for (int x = 0; x < static_cast<int>(bitmap.width); ++x) {
            if (lit(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0) {
        *glyph = Glyph{};
        return true;  // no ink
    }
    glyph->width = right - left + 1;
    glyph->height = bottom - top + 1;
    glyph->top = face->glyph->bitmap_top - top;
    glyph->lit.assign(static_cast<std::size_t>(glyph->width) * glyph->height, 0);
    for (int y = 0; y < glyph->height; ++y) {
        for (int x = 0; x < glyph->width; ++x) {
            glyph->lit[static_cast<std::size_t>(y) * glyph->width + x] = lit(left + x, top + y) ? 1 : 0;
        }
    }
    return true;
}

bool Fits(const Glyph& g) {
    return g.width <= kInkRight - kInkLeft + 1 && kBaselineRow - g.top >= kInkTop &&
           kBaselineRow - g.top + g.height - 1 <= kInkBottom;
}

// The glyph of a code point as it goes into its cell: narrowed if too wide, then smaller if too tall.
// `usedPixels` and `usedNarrow` receive the pixel size and the narrowing it was rendered with.
bool CellGlyph(FT_Face face, std::uint32_t codePoint, int pixels, Glyph* glyph, int* usedPixels,
               double* usedNarrow) {
    const int maxWidth = kInkRight - kInkLeft + 1;
    for (int size = pixels; size >= pixels / 2; --size) {
        double narrow = 1.0;
        if (!Render(face, codePoint, size, narrow, glyph)) {
            return false;
        }
        while (glyph->width > maxWidth && narrow > 0.5) {
            narrow *= 0.97;
            if (!Render(face, codePoint, size, narrow, glyph)) {
                return false;
            }
        }
        *usedPixels = size;
        *usedNarrow = narrow;
        if (Fits(*glyph)) {
            return true;
        }
    }
    return false;
}

int Usage() {
    std::fprintf(stderr, "usage: make_font OUT.bin [--preview OUT.png] [--font FILE.ttf] [--size PIXELS]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Usage();
    }
    const std::string out = argv[1];
    std::string preview, fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    int pixels = 26;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--preview" && i + 1 < argc) {
            preview = argv[++i];
        } else if (arg == "--font" && i + 1 < argc) {
            fontPath = argv[++i];
        } else if (arg == "--size" && i + 1 < argc) {
            pixels = std::atoi(argv[++i]);
        } else {
            return Usage();
        }
    }

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, fontPath.c_str(), 0, &face) != 0) {
        std::fprintf(stderr, "cannot open %s\n", fontPath.c_str());
        return 1;
    }

    std::vector<std::uint8_t> bitmap(static_cast<std::size_t>(kEdge) * kEdge, 0);  // one byte per pixel
    for (int k = 0; k < 256; ++k) {
        const std::uint32_t codePoint = CodePoint(32 + k);
        if (codePoint == 0) {
            continue;
        }
        Glyph glyph;
        int usedPixels = pixels;
        double usedNarrow = 1.0;
        if (!CellGlyph(face, codePoint, pixels, &glyph, &usedPixels, &usedNarrow)) {
            std::fprintf(stderr, "code %d (U+%04X) does not fit its cell; left empty\n", 32 + k, codePoint);
            continue;
        }
        if (usedPixels != pixels || usedNarrow != 1.0) {
            std::printf("code %d (U+%04X): %d pixels, %.0f %% wide\n", 32 + k, codePoint, usedPixels,
                        100.0 * usedNarrow);
        }
        const int cellX = kCell * (k / 16), cellY = kCell * (k % 16);
        const int y0 = cellY + kBaselineRow - glyph.top;
        for (int y = 0; y < glyph.height; ++y) {
            for (int x = 0; x < glyph.width; ++x) {
                if (glyph.At(x, y)) {
                    bitmap[static_cast<std::size_t>(y0 + y) * kEdge + cellX + kInkLeft + x] = 1;
                }
            }
        }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    std::vector<std::uint8_t> file(kFileBytes, 0);
    const std::uint8_t header[kHeaderBytes] = {'F', 'O', 'N', 'T', kCell};
    std::memcpy(file.data(), header, kHeaderBytes);
    for (int y = 0; y < kEdge; ++y) {
        for (int x = 0; x < kEdge; ++x) {
            if (bitmap[static_cast<std::size_t>(y) * kEdge + x] != 0) {
                file[kHeaderBytes + static_cast<std::size_t>(y) * kRowBytes + x / 8] |=
                    static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    std::FILE* f = std::fopen(out.c_str(), "wb");
    if (f == nullptr || std::fwrite(file.data(), 1, file.size(), f) != file.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", out.c_str());
        return 1;
    }

    if (!preview.empty()) {
        // White glyphs on dark grey, cell borders in blue.
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kEdge) * kEdge * 3);
        for (int y = 0; y < kEdge; ++y) {
            for (int x = 0; x < kEdge; ++x) {
                std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * kEdge + x) * 3];
                const bool lit = bitmap[static_cast<std::size_t>(y) * kEdge + x] != 0;
                const bool border = x % kCell == 0 || y % kCell == 0;
                p[0] = lit ? 255 : (border ? 30 : 40);
                p[1] = lit ? 255 : (border ? 30 : 40);
                p[2] = lit ? 255 : (border ? 120 : 40);
            }
        }
        stbi_write_png(preview.c_str(), kEdge, kEdge, 3, rgb.data(), kEdge * 3);
    }
    return 0;
}
