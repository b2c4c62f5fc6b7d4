// Flat 2-D drawing: rectangles, the ellipse, the plasma quad, the colour strip, the gradient and the
// checkerboard, built in the scratch mesh in a fixed 2-D frame, deformed by their modifier chains and drawn
// from mesh slot 0 with vertex colours.
#include "image/flat_drawing.h"

#include <cmath>

#include "render/presets.h"
#include "render/scratch_draw.h"
#include "render/scratch_mesh.h"
#include "render/stock_textures.h"
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/display.h"
#include "runtime/interpreter.h"
#include "runtime/numeric.h"

namespace {

constexpr int kStripColumnsInRecord = 62;           // colours of columns 0..61 lie in the record
constexpr std::int64_t kMostCheckerCells = 262144;  // 4 vertices a cell fill the scratch mesh

// States of the flat pattern: the blend preset, the texture on stage 0 and the vertex colours.
void SetFlatStates(int preset, gpu::TextureId texture) {
    SetBlendMode(preset);
    g_device->SetTexture(0, texture);
    UseVertexColours();
}

// The pattern's counts and states, its modifier chain, and the draw from slot 0.
void DrawFlatPattern(ScratchCounts counts, int preset, gpu::TextureId texture) {
    SetScratchCounts(counts);
    SetFlatStates(preset, texture);
    RunModifierChain();
    DrawScratchFromSlot0();
}

// The two rectangles: the quad around the scaled centre, drawn with the texture.
void DrawRectangle(gpu::TextureId texture) {
    UnitViewIfCentredSquare();
    const float cx = static_cast<float>(ReadParam(g_pc, 1) * static_cast<double>(g_aspectFactorX) / 1000.0);
    const float cy = static_cast<float>(ReadParam(g_pc, 2) * static_cast<double>(g_aspectFactorY) / 1000.0);
    const float z = ScaledParam(3, 1000.0);
    const float w = ScaledParam(4, 1000.0);
    const float h = ScaledParam(5, 1000.0);
    WriteFlatQuad(0, cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2, z, ParamColour(6));
    DrawFlatPattern(QuadListCounts(1), ReadParam(g_pc, 9), texture);
    CameraViewIfCentredSquare();
}

}  // namespace

void WriteFlatQuad(std::int32_t k, float x0, float y0, float x1, float y1, float z, std::uint32_t colour,
                   float t) {
    WriteScratchQuad(k, {.x0 = x0, .y0 = y0, .x1 = x1, .y1 = y1, .u0 = 0.f, .v0 = 0.f, .u1 = t, .v1 = t,
                         .z = z, .colour = colour});
}

std::uint32_t ParamColour(int first) {
    return PackColor(ReadParam(g_pc, first), ReadParam(g_pc, first + 1), ReadParam(g_pc, first + 2));
}

// p1, p2 centre x, y (thousandths, times the aspect factors), p3 z, p4 width, p5 height (thousandths),
// p6..p8 colour, p9 blend preset.
void OpSpotRect() {
    DrawRectangle(SpotTexture);
    g_device->Rs().alphaBlend = false;
}

// p1..p9 as OpSpotRect, without the texture.
void OpRect() { DrawRectangle(gpu::kNoTexture); }

// p1, p2 centre x, y (thousandths, times the aspect factors), p3 width, p4 height (thousandths), p5 rim
// points, p6..p8 colour, p9 blend preset.
void OpEllipse() {
    UnitViewIfCentredSquare();
    const std::int32_t n = ReadParam(g_pc, 5);
    if (n < 2) return;
    const float cx = static_cast<float>(ReadParam(g_pc, 1) * static_cast<double>(g_aspectFactorX) / 1000.0);
    const float cy = static_cast<float>(ReadParam(g_pc, 2) * static_cast<double>(g_aspectFactorY) / 1000.0);
    const float rx = ScaledParam(3, 1000.0) * 0.5f;
    const float ry = ScaledParam(4, 1000.0) * 0.5f;
    const std::uint32_t colour = ParamColour(6);
    const float step = 360.f / static_cast<float>(n);
    auto put = [colour](std::int32_t i, float x, float y) {
        EngineVertex& v = g_scratchVertices[i];
        v.x = x;
        v.y = y;
        v.z = 0.f;
        v.diffuse = colour;
    };
    put(0, cx, cy);
    for (std::int32_t k = 1; k <= n; ++k) {
        const double angle = (k - 1) * static_cast<double>(step) * kPi / 180.0;
        put(k, static_cast<float>(cx + rx * std::sin(angle)), static_cast<float>(cy + ry * std::cos(angle)));
    }
    g_scratchVertices[n + 1] = g_scratchVertices[1];
    g_scratchVertexCount = n + 2;
    SetFlatStates(ReadParam(g_pc, 9), gpu::kNoTexture);
    RunModifierChain();
    CopyScratchVerticesToSlot0(static_cast<std::int64_t>(n) + 2);
    g_device->Draw(gpu::Prim::TriangleFan, 0, static_cast<std::uint32_t>(n));
    CameraViewIfCentredSquare();
}

// p1 tiling, p2..p4 colour, p5 blend preset.
void OpPlasmaQuad() {
    g_device->SetTransform(gpu::Transform::View, UnitViewMatrix);
    const float t = static_cast<float>(ReadParam(g_pc, 1));
    const float h = 1.5f * g_aspectFactorX;
    WriteFlatQuad(0, -2.f, -h, 2.f, h, 0.f, ParamColour(2), t);
    DrawFlatPattern(QuadListCounts(1), ReadParam(g_pc, 5), PlasmaTexture);
    ApplyViewTransform(kCurrentMatrix);
}

// p1 columns; the colour of column j is the command's 32-bit word j + 2 (p(2j+4) low, p(2j+5) high half).
void OpColorStrip() {
    g_device->SetTransform(gpu::Transform::View, UnitViewMatrix);
    const std::int32_t columns = ReadParam(g_pc, 1);
    g_gridColumns = columns;
    g_gridRows = 1;
    // A negative count is no strip; columns past the record's last colour word are black.
    if (columns < 1) return;
    const float step = 4.f / static_cast<float>(columns);
    const std::int32_t rowLength = columns + 1;
    for (int r = 0; r < 2; ++r) {
        float x = -2.f;
        for (std::int32_t j = 0; j <= columns; ++j) {
            EngineVertex& v = g_scratchVertices[r * rowLength + j];
            v.x = x;
            v.y = r == 0 ? 2.f : -2.f;
            v.z = 0.f;
            v.uv[0][0] = (x + 2.f) * 0.25f;
            v.uv[0][1] = static_cast<float>(r);
            v.diffuse = j < kStripColumnsInRecord ? static_cast<std::uint32_t>(ReadRecordInt(g_pc, j + 2)) : 0u;
            x += step;
        }
    }
    std::uint32_t* index = g_scratchIndices;
    const std::uint32_t c1 = static_cast<std::uint32_t>(rowLength);
    for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(columns); ++j) {
        const std::uint32_t tri[6] = {j, j + 1, c1 + j, j + 1, c1 + 1 + j, c1 + j};
        for (std::uint32_t i : tri) *index++ = i;
    }
    DrawFlatPattern({.vertices = 2 * rowLength, .triangles = 2 * columns, .indices = 6 * columns}, 0, WhiteTexture);
    ApplyViewTransform(kCurrentMatrix);
}

// p1..p3 colour of the lower edge, p4..p6 colour of the upper edge, p7 blend preset.
void OpGradientQuad() {
    g_device->SetTransform(gpu::Transform::View, UnitViewMatrix);
    WriteFlatQuad(0, -2.f, -2.f, 2.f, 2.f, 0.f, ParamColour(1));
    g_scratchVertices[2].diffuse = g_scratchVertices[3].diffuse = ParamColour(4);
    DrawFlatPattern(QuadListCounts(1), ReadParam(g_pc, 7), WhiteTexture);
    ApplyViewTransform(kCurrentMatrix);
}

// p1 columns, p2 rows, p3..p5 colour A, p6..p8 colour B, p9 blend preset.
void OpChecker() {
    g_device->SetTransform(gpu::Transform::View, UnitViewMatrix);
    const std::int32_t columns = ReadParam(g_pc, 1);
    const std::int32_t rows = ReadParam(g_pc, 2);
    if (columns < 1 || rows < 1) return;
    // More cells than the scratch mesh holds draw nothing.
    if (static_cast<std::int64_t>(columns) * rows > kMostCheckerCells) return;
    const double fw = 4.0 / columns, fh = 4.0 / rows;
    const std::uint32_t colourA = ParamColour(3), colourB = ParamColour(6);
    double y = -2.0;
    for (std::int32_t i = 0; i < rows; ++i) {
        double x = -2.0;
        for (std::int32_t j = 0; j < columns; ++j) {
            const std::uint32_t colour = (i % 2) == (j % 2) ? colourA : colourB;
            WriteFlatQuad(i * columns + j, static_cast<float>(x), static_cast<float>(y), static_cast<float>(x + fw),
                          static_cast<float>(y + fh), 0.f, colour);
            x += fw;
        }
        y += fh;
    }
    const std::int32_t cells = columns * rows;
    DrawFlatPattern(QuadListCounts(cells), ReadParam(g_pc, 9), gpu::kNoTexture);
    ApplyViewTransform(kCurrentMatrix);
}
