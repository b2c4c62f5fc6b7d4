// Selections: the weights of the grid vertices that the weighted deformers read, set for the whole
// grid, on a lattice, or inside a sphere or a box with a falloff.
#include <cmath>
#include <cstdint>

#include "geometry/selection_weights.h"
#include "render/scratch_mesh.h"
#include "runtime/command.h"
#include "runtime/numeric.h"

namespace {

constexpr double kHalfPi = kPi / 2.0;

template <typename Visit>
void ForEachGridEntry(Visit visit) {
    const GridView grid = CurrentGrid();
    if (!grid.valid) return;
    for (std::int32_t r = 0; r <= grid.rows; ++r) {
        for (std::int32_t c = 0; c <= grid.columns; ++c) visit(r, c);
    }
}

// The falloff value for q = 1 - d / D and W = 255 + strength; false for an unlisted falloff (the
// weight stays as it is).
bool Falloff(std::int32_t kind, float q, float w, std::int32_t* weight) {
    float value = 0.f;
    float high = 255.f;
    switch (kind) {
        case 0:
            value = q * w;
            break;
        case 1:
            value = static_cast<float>((std::sin(static_cast<double>(q) * kPi - kHalfPi) * 0.5 + 0.5) * w);
            break;
        case 2: {
            const float exponent = q * 5.f - 4.f;
            const float e = static_cast<float>(std::exp(exponent));
            value = e * w;
            high = 1255.f;
            break;
        }
        case 3:
            *weight = 255;
            return true;
        default:
            return false;
    }
    if (value > high) value = high;
    if (value < 0.f) value = 0.f;
    *weight = ToInt32Trunc(value);
    return true;
}

// Applies mode 0 (replace), 1 (add) or 2 (remove) to one vertex.
void ApplySelectionMode(std::int32_t mode, std::int32_t r, std::int32_t c, bool inside, std::int32_t falloff,
                        float q, float w) {
    if (inside) {
        if (mode == 2) {
            SetSelWeight(r, c, 0);
            return;
        }
        std::int32_t weight = 0;
        if (Falloff(falloff, q, w, &weight)) SetSelWeight(r, c, weight);
    } else if (mode == 0) {
        SetSelWeight(r, c, 0);
    }
}

const EngineVertex& VertexAt(std::int32_t r, std::int32_t c) {
    return g_scratchVertices[static_cast<std::int64_t>(r) * (std::int64_t{g_gridColumns} + 1) + c];
}

}  // namespace

// No parameters.
void OpSelAll() {
    ForEachGridEntry([](std::int32_t r, std::int32_t c) { SetSelWeight(r, c, 255); });
}

// No parameters.
void OpSelNone() {
    ForEachGridEntry([](std::int32_t r, std::int32_t c) { SetSelWeight(r, c, 0); });
}

// No parameters.
void OpSelInvert() {
    ForEachGridEntry([](std::int32_t r, std::int32_t c) {
        SetSelWeight(r, c, static_cast<std::int32_t>(255u - static_cast<std::uint32_t>(SelWeightAt(r, c))));
    });
}

// p1 column step, p2 row step, p3 first column, p4 first row (grid cells)
void OpSelDeselectLattice() {
    const std::int32_t stepC = ReadParam(g_pc, 1);
    const std::int32_t stepR = ReadParam(g_pc, 2);
    const std::int32_t firstC = ReadParam(g_pc, 3) < 0 ? 0 : ReadParam(g_pc, 3);
    const std::int32_t firstR = ReadParam(g_pc, 4) < 0 ? 0 : ReadParam(g_pc, 4);
    const GridView grid = CurrentGrid();
    // A step of zero or below never walks the lattice to its end.
    if (!grid.valid || stepC <= 0 || stepR <= 0 || firstR > grid.rows) return;
    for (std::int32_t r = firstR; r <= grid.rows; r += stepR) {
        if (firstC > grid.columns) continue;
        for (std::int32_t c = firstC; c <= grid.columns; c += stepC) SetSelWeight(r, c, 0);
    }
}

// p1 mode, p2..p4 centre (thousandths), p5 diameter (thousandths), p6 strength, p7 falloff
void OpSelSphere() {
    const std::int32_t mode = ReadParam(g_pc, 1);
    if (mode < 0 || mode > 2) return;
    const float cx = ScaledParam(2, 1000.0), cy = ScaledParam(3, 1000.0), cz = ScaledParam(4, 1000.0);
    const float radius = ScaledParam(5, 1000.0) * 0.5f;
    const float w = 255.f + static_cast<float>(ReadParam(g_pc, 6));
    const std::int32_t falloff = ReadParam(g_pc, 7);
    ForEachGridEntry([&](std::int32_t r, std::int32_t c) {
        const EngineVertex& v = VertexAt(r, c);
        const float dx = v.x - cx, dy = v.y - cy, dz = v.z - cz;
        const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
        const bool inside = d < radius;
        ApplySelectionMode(mode, r, c, inside, falloff, inside ? 1.f - d / radius : 0.f, w);
    });
}

// p1 mode, p2..p4 centre, p5..p7 edge lengths x, y, z (thousandths), p8 strength, p9 falloff
void OpSelBox() {
    const std::int32_t mode = ReadParam(g_pc, 1);
    if (mode < 0 || mode > 2) return;
    const float cx = ScaledParam(2, 1000.0), cy = ScaledParam(3, 1000.0), cz = ScaledParam(4, 1000.0);
    const float hx = ScaledParam(5, 1000.0) * 0.5f;
    const float hy = ScaledParam(6, 1000.0) * 0.5f;
    const float hz = ScaledParam(7, 1000.0) * 0.5f;
    const float mean = (hy + hx + hz) / 3.f;
    const float w = 255.f + static_cast<float>(ReadParam(g_pc, 8));
    const std::int32_t falloff = ReadParam(g_pc, 9);
    ForEachGridEntry([&](std::int32_t r, std::int32_t c) {
        const EngineVertex& v = VertexAt(r, c);
        const float ax = std::fabs(v.x - cx), ay = std::fabs(v.y - cy), az = std::fabs(v.z - cz);
        const float d = std::sqrt(ax * ax + ay * ay + az * az);
        const bool inside = ax < hx && ay < hy && az < hz;
        ApplySelectionMode(mode, r, c, inside, falloff, inside ? 1.f - d / mean : 0.f, w);
    });
}
