// Texture-coordinate modifiers: waves, bulge, twirl, rotation and scale over the grid, and offsets,
// factors, flips, copies and projections over the vertex list. They change texture sets 0 and 1 only.
#include <cmath>
#include <cstdint>

#include "render/scratch_mesh.h"
#include "runtime/command.h"
#include "runtime/numeric.h"

namespace {

// The texture set a selector parameter names (0 or 1); -1 for any other value.
std::int32_t SetParam(std::int32_t i) {
    const std::int32_t set = ReadParam(g_pc, i);
    return set == 0 || set == 1 ? set : -1;
}

template <typename Visit>
void ForEachGridVertex(Visit visit) {
    const GridView grid = CurrentGrid();
    if (!grid.valid) return;
    std::int64_t k = 0;
    for (std::int32_t r = 0; r <= grid.rows; ++r) {
        for (std::int32_t c = 0; c <= grid.columns; ++c, ++k) visit(g_scratchVertices[k], r, c);
    }
}

template <typename Visit>
void ForEachListVertex(Visit visit) {
    std::int32_t count = g_scratchVertexCount;
    if (count > kScratchVertices) count = kScratchVertices;
    for (std::int32_t k = 0; k < count; ++k) visit(g_scratchVertices[k]);
}

// Centre of the bulge and the twirl in grid cells, from the offsets p1 (columns) and p2 (rows); false
// when it lies outside the grid.
bool RadialCentre(const GridView& grid, float* cu, float* cv) {
    const std::int64_t columns = grid.columns, rows = grid.rows;
    *cu = static_cast<float>(static_cast<double>(ReadParam(g_pc, 1) * columns / 3000) + (columns + 1) * 0.5);
    *cv = static_cast<float>(static_cast<double>(ReadParam(g_pc, 2) * rows / -4000) + (rows + 1) * 0.5);
    return *cu >= 0.f && *cu < static_cast<float>(columns + 1) && *cv >= 0.f && *cv < static_cast<float>(rows + 1);
}

// Distance in grid cells from (cu, cv) to vertex (r, c).
float CellDistance(float cu, float cv, std::int32_t r, std::int32_t c) {
    const float dr = cv - static_cast<float>(r);
    const float dc = cu - static_cast<float>(c);
    const float sum = static_cast<float>(static_cast<double>(dr) * dr + dc * dc);
    return std::sqrt(sum);
}

}  // namespace

// p1 column-wave and p2 row-wave amplitude (thousandths), p3 column and p4 row phase (degrees),
// p5 direction flag, p6 texture set
void OpUvWave() {
    const float a1 = ScaledParam(1, 1000.0), a2 = ScaledParam(2, 1000.0);
    const float phaseC = static_cast<float>(ReadParam(g_pc, 3)) * kPiF / 180.f;
    const float phaseR = static_cast<float>(ReadParam(g_pc, 4)) * kPiF / 180.f;
    const bool across = ReadParam(g_pc, 5) != 0;
    const std::int32_t set = SetParam(6);
    if (set < 0) return;
    const double count = static_cast<double>(g_gridColumns) + 1.0;
    ForEachGridVertex([&](EngineVertex& v, std::int32_t r, std::int32_t c) {
        // Both waves advance by the column count's step, rows too.
        const double alpha = phaseC + 2.0 * kPi * c / count;
        const double beta = phaseR + 2.0 * kPi * r / count;
        float& u = v.uv[set][0];
        float& w = v.uv[set][1];
        if (across) {
            u = static_cast<float>(u + a1 * std::sin(alpha));
            w = static_cast<float>(w + a2 * std::sin(beta));
        } else {
            w = static_cast<float>(w + a1 * std::sin(alpha));
            u = static_cast<float>(u + a2 * std::sin(beta));
        }
    });
}

// p1 centre column and p2 centre row offsets, p3 radius (grid cells), p4 strength (32nds), p5 set
void OpUvBulge() {
    const std::int32_t set = SetParam(5);
    const GridView grid = CurrentGrid();
    if (set < 0 || !grid.valid) return;
    float cu = 0.f, cv = 0.f;
    const float radius = static_cast<float>(ReadParam(g_pc, 3));
    if (!RadialCentre(grid, &cu, &cv) || radius == 0.f) return;
    const float strength = static_cast<float>(ReadParam(g_pc, 4) * 4 * 0.0078125);
    const double pu = cu / (static_cast<double>(grid.columns) + 1.0);
    const double pv = cv / (static_cast<double>(grid.rows) + 1.0);
    ForEachGridVertex([&](EngineVertex& v, std::int32_t r, std::int32_t c) {
        const float d = CellDistance(cu, cv, r, c);
        if (d > std::fabs(radius)) return;
        const float k = (radius - d) * strength / radius + 1.f;
        v.uv[set][0] = static_cast<float>(pu + k * (v.uv[set][0] - pu));
        v.uv[set][1] = static_cast<float>(pv + k * (v.uv[set][1] - pv));
    });
}

// p1 centre column and p2 centre row offsets, p3 radius (grid cells), p4 amplitude (tenths),
// p5 ripple count, p6 set
void OpUvTwirl() {
    const std::int32_t set = SetParam(6);
    const GridView grid = CurrentGrid();
    if (set < 0 || !grid.valid) return;
    float cu = 0.f, cv = 0.f;
    const float radius = static_cast<float>(ReadParam(g_pc, 3));
    if (!RadialCentre(grid, &cu, &cv) || radius == 0.f) return;
    const float amplitude = static_cast<float>(ReadParam(g_pc, 4)) / 10.f;
    const float ripples = static_cast<float>(ReadParam(g_pc, 5));
    const double pu = cu / (static_cast<double>(grid.columns) + 1.0);
    const double pv = cv / (static_cast<double>(grid.rows) + 1.0);
    ForEachGridVertex([&](EngineVertex& v, std::int32_t r, std::int32_t c) {
        const float d = CellDistance(cu, cv, r, c);
        if (!(d <= radius)) return;
        const float inner = (radius - d) / radius * kPiF;
        const float angle = std::sin(inner * ripples) * amplitude / 100.f;
        const float co = std::cos(angle), si = std::sin(angle);
        const double du = v.uv[set][0] - pu, dv = v.uv[set][1] - pv;
        v.uv[set][0] = static_cast<float>(pu + (co * du + si * dv));
        v.uv[set][1] = static_cast<float>(pv + (co * dv - si * du));
    });
}

// p1 angle (tenths of a degree), p2 set
void OpUvRotate() {
    const std::int32_t set = SetParam(2);
    if (set < 0) return;
    const float theta = static_cast<float>(ReadParam(g_pc, 1) / 10.0 * kPiRough / 180.0);
    const float co = std::cos(theta), si = std::sin(theta);
    ForEachGridVertex([&](EngineVertex& v, std::int32_t, std::int32_t) {
        const float u = v.uv[set][0], w = v.uv[set][1];
        v.uv[set][0] = co * u + si * w;
        v.uv[set][1] = co * w - si * u;
    });
}

// p1 u and p2 v scale terms (hundredths; 0 keeps the scale), p3 set
void OpUvScale() {
    const std::int32_t set = SetParam(3);
    if (set < 0) return;
    const float ku = 1.f + ScaledParam(1, 100.0), kv = 1.f + ScaledParam(2, 100.0);
    ForEachGridVertex([&](EngineVertex& v, std::int32_t, std::int32_t) {
        v.uv[set][0] *= ku;
        v.uv[set][1] *= kv;
    });
}

// p1 u and p2 v offsets (thousandths), p3 set
void OpUvOffset() {
    const std::int32_t set = SetParam(3);
    if (set < 0) return;
    const float du = ScaledParam(1, 1000.0), dv = ScaledParam(2, 1000.0);
    ForEachListVertex([&](EngineVertex& v) {
        v.uv[set][0] += du;
        v.uv[set][1] += dv;
    });
}

// p1 u and p2 v factors (whole numbers), p3 set
void OpUvMultiply() {
    const std::int32_t set = SetParam(3);
    if (set < 0) return;
    const float ku = static_cast<float>(ReadParam(g_pc, 1)), kv = static_cast<float>(ReadParam(g_pc, 2));
    ForEachListVertex([&](EngineVertex& v) {
        v.uv[set][0] *= ku;
        v.uv[set][1] *= kv;
    });
}

// p1 component 0 u, other v; p2 set
void OpUvFlip() {
    const std::int32_t set = SetParam(2);
    if (set < 0) return;
    const int component = ReadParam(g_pc, 1) == 0 ? 0 : 1;
    ForEachListVertex([&](EngineVertex& v) { v.uv[set][component] = -v.uv[set][component]; });
}

// No parameters.
void OpCopyUv0To1() {
    ForEachListVertex([](EngineVertex& v) {
        v.uv[1][0] = v.uv[0][0];
        v.uv[1][1] = v.uv[0][1];
    });
}

// No parameters.
void OpUvFromDepth() {
    ForEachListVertex([](EngineVertex& v) { v.uv[0][0] = std::fabs(10.f * v.z); });
}

// p1 mode 0 from positions into set 0, 1 from normals into set 1, p2 u and p3 v shrink (thousandths),
// p4 must be 0
void OpUvSpherical() {
    if (ReadParam(g_pc, 4) != 0) return;
    const std::int32_t mode = ReadParam(g_pc, 1);
    const float su = 1.f - ScaledParam(2, 1000.0), sv = 1.f - ScaledParam(3, 1000.0);
    if (mode == 0) {
        // Positions outside -1..1 map as the nearest pole.
        auto asinClamped = [](float x) { return std::asin(x > 1.f ? 1.f : x < -1.f ? -1.f : x); };
        ForEachListVertex([&](EngineVertex& v) {
            v.uv[0][0] = asinClamped(v.x) / kPiF * su + 0.5f;
            v.uv[0][1] = asinClamped(v.y) / kPiF * sv + 0.5f;
        });
    } else if (mode == 1) {
        ForEachListVertex([&](EngineVertex& v) {
            v.uv[1][0] = v.nx * su;
            v.uv[1][1] = v.ny * sv;
        });
    }
}

// p1 set, p2 u and p3 v shrink (thousandths), p4 plane 0 x-y, 1 x-z, 2 y-z
void OpUvPlanar() {
    const std::int32_t set = SetParam(1);
    const std::int32_t plane = ReadParam(g_pc, 4);
    if (set < 0 || plane < 0 || plane > 2) return;
    const float su = 1.f - ScaledParam(2, 1000.0), sv = 1.f - ScaledParam(3, 1000.0);
    ForEachListVertex([&](EngineVertex& v) {
        const float first = plane == 2 ? v.y : v.x;
        const float second = plane == 0 ? v.y : v.z;
        v.uv[set][0] = su * first;
        v.uv[set][1] = sv * second;
    });
}
