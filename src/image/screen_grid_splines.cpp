// The screen grid (the picture redrawn through a grid its modifier chain deforms), the spot swarm, and the
// path spline through the points its chain collects.
#include <cmath>

#include "image/flat_drawing.h"
#include "image/image_state.h"
#include "image/screen_pass.h"
#include "render/presets.h"
#include "render/scratch_draw.h"
#include "render/scratch_mesh.h"
#include "render/stock_textures.h"
#include "render/texture_slots.h"
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/demo_clock.h"
#include "runtime/display.h"
#include "runtime/interpreter.h"
#include "runtime/numeric.h"

namespace {

// A grid whose vertices fit the scratch mesh has fewer than 6 indices per vertex.
static_assert(6 * std::int64_t{kScratchVertices} <= kScratchIndices);
constexpr std::int32_t kLastPathPoint = kPathPoints - 4;  // 1,020: room for the guards and the outer point

}  // namespace

// p1 columns, p2 rows, p3 blend preset.
void OpScreenGrid() {
    g_device->SetTransform(gpu::Transform::View, UnitViewMatrix);
    GrabScreen(0);
    g_device->SetTransform(gpu::Transform::View, UnitViewMatrix);
    const std::int32_t columns = ReadParam(g_pc, 1);
    const std::int32_t rows = ReadParam(g_pc, 2);
    const int preset = ReadParam(g_pc, 3);
    g_gridColumns = columns;
    g_gridRows = rows;
    // Every shape whose vertices fit the scratch mesh is drawn as asked (its 6RC indices then fit too);
    // a larger one keeps its shape in the grid globals and draws nothing, as an empty one.
    if (columns < 1 || rows < 1 || !CurrentGrid().valid) return;
    const float stepX = 4.f / static_cast<float>(columns);
    const float stepY = 4.f / static_cast<float>(rows);
    const float stepV = 1.f / static_cast<float>(rows);
    const std::int32_t rowLength = columns + 1;
    float y = 2.f, v = 0.f;
    for (std::int32_t r = 0; r <= rows; ++r) {
        float x = -2.f;
        for (std::int32_t c = 0; c <= columns; ++c) {
            EngineVertex& e = g_scratchVertices[r * rowLength + c];
            e.x = x;
            e.y = y;
            e.z = 0.f;
            e.diffuse = 0x00FFFFFF;
            e.uv[0][0] = (x + 2.f) * 0.25f;
            e.uv[0][1] = v;
            x += stepX;
        }
        y -= stepY;
        v += stepV;
    }
    std::uint32_t* index = g_scratchIndices;
    const std::uint32_t c1 = static_cast<std::uint32_t>(rowLength);
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c = 0; c < columns; ++c) {
            const std::uint32_t k = static_cast<std::uint32_t>(r * rowLength + c);
            const std::uint32_t tri[6] = {k, k + 1, k + c1, k + 1, k + c1 + 1, k + c1};
            for (std::uint32_t i : tri) *index++ = i;
        }
    }
    SetScratchCounts(
        {.vertices = rowLength * (rows + 1), .triangles = 2 * rows * columns, .indices = 6 * rows * columns});
    g_device->SetTexture(0, g_screenCopy[0]);
    SetBlendMode(preset);
    UseVertexColours();
    RunModifierChain();
    DrawScratchFromSlot0();
    ApplyViewTransform(kCurrentMatrix);
}

// p1 mode (0 white mask with rings, 1 black mask with spots), p2 spots, p3 spot size (thousandths),
// p4 swing amplitude (thousandths), p5 phase (hundredths of a degree).
void OpSpotSwarm() {
    g_device->SetTransform(gpu::Transform::View, UnitViewMatrix);
    const std::int32_t mode = ReadParam(g_pc, 1);
    const std::int32_t spots = ReadParam(g_pc, 2);
    const float h = ScaledParam(3, 1000.0) * 0.5f;
    const double amplitude = ReadParam(g_pc, 4);
    const double phase = ReadParam(g_pc, 5) / 100.0 * kPi / 180.0;
    if (mode == 0) {
        DrawMaskWhite();
        g_device->SetTexture(0, RingTexture);
        SetBlendMode(kBlendMin);
    } else if (mode == 1) {
        DrawMaskBlack();
        g_device->SetTexture(0, SpotTexture);
        SetBlendMode(kBlendMax);
    }
    g_device->SetTransform(gpu::Transform::View, UnitViewMatrix);
    if (spots < 1) return;
    for (std::int32_t i = 0; i < spots; ++i) {
        const double k = static_cast<float>(i);
        const float cx = static_cast<float>(std::sin(3.0 * k + phase) * amplitude / 1000.0);
        const float cy = static_cast<float>(std::sin(8.0 * k + phase) * amplitude / 1000.0);
        WriteFlatQuad(i, cx - h, cy - h, cx + h, cy + h, 0.f, 0x00FFFFFF);
        for (int c = 0; c < 4; ++c) {
            EngineVertex& v = g_scratchVertices[4 * i + c];
            v.nx = v.ny = v.nz = 0.f;
        }
    }
    UseVertexColours();
    SetScratchCounts(QuadListCounts(spots));
    RunModifierChain();
    DrawScratchFromSlot0();
    ApplyViewTransform(kCurrentMatrix);
}

// p1, p2, p3 point x, y, z (thousandths).
void OpPathPoint() {
    // A path keeps at most 1,020 points; later ones are ignored.
    const std::int32_t next = g_pathPoints.next;
    if (next < 0 || next > kLastPathPoint) return;
    g_pathPoints.x[next] = ReadParam(g_pc, 1) / 1000.0;
    g_pathPoints.y[next] = ReadParam(g_pc, 2) / 1000.0;
    g_pathPoints.z[next] = ReadParam(g_pc, 3) / 1000.0;
    g_pathPoints.next = next + 1;
}

// p1 samples per span minus 1, p2 blend preset, p3 closed flag (0 line, 1 filled), p4..p6 colour R, G, B.
void OpPathSpline() {
    if (g_viewScrollOn == 1) {
        g_device->SetTransform(gpu::Transform::View, g_scrollView);
        g_device->SetTransform(gpu::Transform::World, g_world);
    }
    g_pathPoints.next = 1;
    const std::int32_t samples = ReadParam(g_pc, 1) + 1;
    SetBlendMode(ReadParam(g_pc, 2));
    const std::int32_t closed = ReadParam(g_pc, 3);
    // The colour words are not masked: values outside 0..255 spill into the neighbouring bytes.
    const std::uint32_t colour = static_cast<std::uint32_t>(ReadParam(g_pc, 4)) * 65536u |
                                 static_cast<std::uint32_t>(ReadParam(g_pc, 5)) * 256u |
                                 static_cast<std::uint32_t>(static_cast<std::int32_t>(ReadParam(g_pc, 6)));
    RunModifierChain();
    const std::int32_t m = g_pathPoints.next;
    if (m < 2) return;
    // The samples must fit the scratch mesh.
    if (samples < 1 || static_cast<std::int64_t>(m) * samples > kScratchVertices) return;
    double* axes[3] = {g_pathPoints.x, g_pathPoints.y, g_pathPoints.z};
    for (double* p : axes) {
        if (closed == 0) {
            p[0] = p[1];
            p[m] = p[m - 1];
            p[m + 1] = p[m - 1];
        } else {
            p[0] = p[m - 1];
            p[m] = p[1];
            p[m + 1] = p[2];
        }
    }
    for (std::int32_t g = 0; g < m; ++g) {
        for (std::int32_t s = 0; s < samples; ++s) {
            const double t = static_cast<double>(s) / samples;
            EngineVertex& v = g_scratchVertices[g * samples + s];
            v.x = static_cast<float>(CatmullRomRecord(&g_pathPoints.x[g], t));
            v.y = static_cast<float>(CatmullRomRecord(&g_pathPoints.y[g], t));
            v.z = static_cast<float>(CatmullRomRecord(&g_pathPoints.z[g], t));
            v.diffuse = colour;
        }
    }
    g_splineSamplesPerSpan = samples;
    UseVertexColours();
    g_device->SetTexture(0, gpu::kNoTexture);
    const std::int64_t count = static_cast<std::int64_t>(m - 1) * samples - 1;
    CopyScratchVerticesToSlot0(static_cast<std::int64_t>(m - 1) * samples);
    if (closed == 0 && count - 1 >= 1) {
        g_device->Draw(gpu::Prim::LineStrip, 0, static_cast<std::uint32_t>(count - 1));
    } else if (closed == 1 && count - 2 >= 1) {
        g_device->Draw(gpu::Prim::TriangleFan, 0, static_cast<std::uint32_t>(count - 2));
    }
}
