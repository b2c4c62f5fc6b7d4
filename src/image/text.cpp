// Bitmap-font text: one line from the command's string with an optional typewriter reveal, blocks of lines
// from the text buffer, and the text resource loaded into that buffer.
#include "image/text.h"

#include <algorithm>
#include <cstring>

#include "image/flat_drawing.h"
#include "platform/resources.h"
#include "render/presets.h"
#include "render/scratch_draw.h"
#include "render/scratch_mesh.h"
#include "render/stock_textures.h"
#include "render/texture_slots.h"
#include "runtime/command.h"
#include "runtime/demo_clock.h"
#include "runtime/display.h"
#include "runtime/engine_buffers.h"
#include "runtime/interpreter.h"

namespace {

constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kSpace = 32;
constexpr float kTextureTargetFactor = 1.3333334f;
constexpr float kCell = 0.0625f;  // a glyph cell: 32 of the font's 512 texels

// The frame every text command draws in: origin, glyph size and extra spacing.
struct TextFrame {
    double x0, y0, z, w, h, spacing;
    float savedFactorX;
};

// Steps shared by both commands: the unit view in the centred viewport, the 4/3 factor on a texture
// target, and the frame from p1..p5 and p10.
TextFrame BeginText() {
    TextFrame f{};
    UnitViewIfCentredSquare();
    f.savedFactorX = g_aspectFactorX;
    if (g_renderTargetSlot != -1) g_aspectFactorX = kTextureTargetFactor;
    const double fx = g_aspectFactorX, fy = g_aspectFactorY;
    f.x0 = ReadParam(g_pc, 1) * fx / 1000.0;
    f.y0 = ReadParam(g_pc, 2) * fy / 1000.0;
    f.z = ReadParam(g_pc, 3) / 1000.0;
    f.w = ReadParam(g_pc, 4) * fx / 1000.0;
    f.h = ReadParam(g_pc, 5) * fy / 1000.0;
    f.spacing = ReadParam(g_pc, 10) / 1000.0;
    return f;
}

void EndText(const TextFrame& f) {
    CameraViewIfCentredSquare();  // with the factor of the texture target, if one changed it
    g_aspectFactorX = f.savedFactorX;
}

// Pen advance of a character with a cell in the font.
double Advance(const TextFrame& f, std::uint8_t ch) {
    return g_glyphWidths[ch - kSpace] * f.w / 32.0 + f.spacing;
}

// Writes the k-th glyph quad: its left edge at x0 - w/2 + pen, its centre line at y0 - drop.
void WriteGlyph(std::int32_t k, const TextFrame& f, std::uint8_t ch, double pen, double drop,
                std::uint32_t colour) {
    const int cell = ch - kSpace;
    const float u0 = static_cast<float>(cell / 16) * 32.f / 512.f + 0.01171875f;
    const float v0 = static_cast<float>(cell % 16) * 32.f / 512.f - 1.f / 512.f;
    const float left = static_cast<float>(f.x0 - f.w / 2 + pen), right = static_cast<float>(f.x0 + f.w / 2 + pen);
    const float top = static_cast<float>(f.y0 + f.h / 2 - drop), bottom = static_cast<float>(f.y0 - f.h / 2 - drop);
    WriteScratchQuad(k, {.x0 = left, .y0 = top, .x1 = right, .y1 = bottom,
                         .u0 = u0, .v0 = v0, .u1 = u0 + kCell, .v1 = v0 + kCell,
                         .z = static_cast<float>(f.z), .colour = colour});
}

// The states every glyph sets (the same values each time, so once).
void SetGlyphStates(int texture, int preset) {
    BindTexture(0, texture, 0);
    UseVertexColours();
    SetBlendMode(preset);
}

// Counts for `glyphs` quads, the modifier chain, and the draw from slot 0 with alpha blending off after.
void DrawGlyphs(std::int32_t glyphs) {
    SetScratchCounts(QuadListCounts(glyphs));
    RunModifierChain();
    DrawScratchFromSlot0();
    g_device->Rs().alphaBlend = false;
}

// Byte `position` of the text buffer; positions past its end read as the end of the text.
std::uint8_t TextByte(std::int64_t position) {
    if (g_textBuffer == nullptr || position < 0 || position >= kTextBufferBytes) return 0;
    return static_cast<std::uint8_t>(g_textBuffer[position]);
}

// Minus half the advance sum of the line that starts at `position` (a space counts as width 24).
double CentringOffset(const TextFrame& f, std::int64_t position) {
    double sum = 0.0;
    for (std::int64_t i = 0; i < kTextBufferBytes; ++i) {
        const std::uint8_t ch = TextByte(position + i);
        if (ch == 0 || ch == kCarriageReturn) break;
        if (ch < kSpace) continue;
        sum += ch == kSpace ? 24.0 * f.w / 32.0 + f.spacing : Advance(f, ch);
    }
    return -0.5 * sum;
}

}  // namespace

std::int32_t TypewriterCount(std::int32_t glyphs, std::int32_t start, std::int32_t speed, double time) {
    if (!(time >= start)) return 0;
    const double shown = speed * (time - start) * 0.01;
    if (!(shown > 0.0)) return 0;  // NaN and negative counts show nothing
    return shown >= glyphs ? glyphs : ToInt32Trunc(shown);
}

// p1, p2 centre of the first glyph, p3 z, p4, p5 glyph width and height (thousandths), p6..p8 colour,
// p9 blend preset, p10 extra spacing (thousandths), p11 texture, p12 typewriter on (1), p13 its start frame,
// p14 its speed (hundredths of a glyph per frame); the text is the command's string.
void OpTextLine() {
    const TextFrame f = BeginText();
    char text[kStringMaxChars + 1];
    const std::size_t length = CopyCommandString(g_pc, text, kStringMaxChars);
    const std::uint32_t colour = ParamColour(6);
    std::int32_t glyphs = 0;
    double pen = 0.0;
    for (std::size_t i = 0; i < length; ++i) {
        const auto ch = static_cast<std::uint8_t>(text[i]);
        if (ch < kSpace) continue;  // control codes have no cell
        WriteGlyph(glyphs++, f, ch, pen, 0.0, colour);
        pen += Advance(f, ch);
    }
    if (glyphs > 0) SetGlyphStates(ReadParam(g_pc, 11), ReadParam(g_pc, 9));
    const std::int32_t shown = ReadParam(g_pc, 12) == 1
                                   ? TypewriterCount(glyphs, ReadParam(g_pc, 13), ReadParam(g_pc, 14), g_frameTime)
                                   : glyphs;
    DrawGlyphs(shown);
    EndText(f);
}

// p1..p10 as OpTextLine, p11 line spacing (thousandths), p12 start offset in the text buffer, p13 most
// characters drawn, p14 0: CR starts a line, else CR is a space, p15 texture, p16 1: centred lines.
void OpTextBlock() {
    const TextFrame f = BeginText();
    const std::int32_t start = ReadParam(g_pc, 12);
    if (start < 0) return;
    const double lineSpacing = ReadParam(g_pc, 11) / 1000.0;
    const std::int32_t limit = ReadParam(g_pc, 13);
    const bool breakLines = ReadParam(g_pc, 14) == 0;
    const int texture = ReadParam(g_pc, 15);
    const bool centred = ReadParam(g_pc, 16) == 1;
    const std::uint32_t colour = ParamColour(6);
    double drop = 0.0, pen = 0.0;
    double centre = centred ? CentringOffset(f, start) : 0.0;
    std::int32_t drawn = 0;
    for (std::int32_t j = 0; j < kTextBufferBytes;) {
        std::uint8_t ch = TextByte(static_cast<std::int64_t>(start) + j);
        if (ch == 0) break;
        if (ch == kCarriageReturn) {
            if (breakLines) {
                j += 2;
                drop += lineSpacing;
                pen = 0.0;
                if (centred) centre = CentringOffset(f, static_cast<std::int64_t>(start) + j);
                continue;
            }
            ch = kSpace;
        }
        if (ch < kSpace) {  // control codes have no cell
            ++j;
            continue;
        }
        if (drawn >= limit) break;
        WriteGlyph(drawn, f, ch, pen + centre, drop, colour);
        pen += Advance(f, ch);
        ++drawn;
        ++j;
    }
    if (drawn > 0) SetGlyphStates(texture, ReadParam(g_pc, 9));
    g_gridColumns = 1;
    g_gridRows = 2 * drawn;
    DrawGlyphs(drawn);
    EndText(f);
}

// No parameters.
void OpLoadText() {
    const std::span<const std::uint8_t> text = platform::FindResource(platform::kTextResource);
    if (g_textBuffer == nullptr || text.empty()) return;
    const std::size_t bytes = std::min<std::size_t>(text.size(), kTextBufferBytes);
    std::memcpy(g_textBuffer, text.data(), bytes);
}
