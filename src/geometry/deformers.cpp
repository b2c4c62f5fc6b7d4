// Deformers of the modifier chains: moves, scales, shears, tapers, rotations and box clamps weighted by
// the selection, and sine waves, row profiles, twist and quad spin that ignore it. They change vertex
// positions only; the generator recomputes the frames after its chain.
#include <cmath>
#include <cstdint>

#include "geometry/selection_weights.h"
#include "render/scratch_mesh.h"
#include "runtime/command.h"
#include "runtime/numeric.h"

namespace {

// Visits every grid vertex with its selection factor w / 256.
template <typename Visit>
void ForEachWeighted(Visit visit) {
    const GridView grid = CurrentGrid();
    if (!grid.valid) return;
    std::int64_t k = 0;
    for (std::int32_t r = 0; r <= grid.rows; ++r) {
        for (std::int32_t c = 0; c <= grid.columns; ++c, ++k) visit(g_scratchVertices[k], SelFactorAt(r, c));
    }
}

// The vertex list: records 0..count-1, kept inside the scratch mesh.
std::int32_t ListCount() {
    const std::int32_t n = g_scratchVertexCount;
    if (n < 0) return 0;
    return n > kScratchVertices ? kScratchVertices : n;
}

// A plane or axis parameter, taken as unsigned 16 bits; -1 when above 2.
std::int32_t PlaneParam(std::int32_t i) {
    const std::uint16_t plane = static_cast<std::uint16_t>(ReadParam(g_pc, i));
    return plane > 2 ? -1 : plane;
}

float SinF(float angle) { return static_cast<float>(std::sin(angle)); }
float AbsSinF(float angle) { return static_cast<float>(std::fabs(std::sin(angle))); }

// Turns (first, second) about (c1, c2) in the chosen plane: the twist and quad-spin rotation.
void Rotate(EngineVertex& v, std::int32_t plane, float co, float si, float cx, float cy, float cz) {
    const float dx = v.x - cx, dy = v.y - cy, dz = v.z - cz;
    if (plane == 0) {
        v.x = cx + (co * dx + si * dy);
        v.y = cy + (co * dy - si * dx);
    } else if (plane == 1) {
        v.x = cx + (co * dx + si * dz);
        v.z = cz + (co * dz - si * dx);
    } else {
        v.y = cy + (co * dy + si * dz);
        v.z = cz + (co * dz - si * dy);
    }
}

}  // namespace

// p1..p3 offset x, y, z (thousandths)
void OpSelMove() {
    const float mx = ScaledParam(1, 1000.0), my = ScaledParam(2, 1000.0), mz = ScaledParam(3, 1000.0);
    ForEachWeighted([&](EngineVertex& v, float s) {
        v.x += s * mx;
        v.y += s * my;
        v.z += s * mz;
    });
}

// p1..p3 scale terms x, y, z (thousandths; 0 keeps the size)
void OpSelScale() {
    const float a = ScaledParam(1, 1000.0), b = ScaledParam(2, 1000.0), c = ScaledParam(3, 1000.0);
    ForEachWeighted([&](EngineVertex& v, float s) {
        v.x *= 1.f + s * a;
        v.y *= 1.f + s * b;
        v.z *= 1.f + s * c;
    });
}

// p1..p3 shear terms (thousandths)
void OpSelShear() {
    const float a = ScaledParam(1, 1000.0), b = ScaledParam(2, 1000.0), c = ScaledParam(3, 1000.0);
    ForEachWeighted([&](EngineVertex& v, float s) {
        v.x = v.x + s * a * v.y;
        v.y = v.y + s * b * v.x;
        v.z = v.z + s * c * v.y;
    });
}

// p1..p3 taper terms (thousandths)
void OpSelTaper() {
    const float a = ScaledParam(1, 1000.0), b = ScaledParam(2, 1000.0), c = ScaledParam(3, 1000.0);
    ForEachWeighted([&](EngineVertex& v, float s) {
        v.x = v.x * (1.f + s * a * v.y);
        v.y = v.y * (1.f + s * b * v.x);
        v.z = v.z * (1.f + s * c * v.y);
    });
}

// p1 angle (tenths of a degree), p2 plane 0 x-y, 1 x-z, 2 y-z, p3..p5 centre (thousandths)
void OpSelRotate() {
    const float theta = static_cast<float>(ReadParam(g_pc, 1) * kPi / 1800.0);
    const std::int32_t plane = PlaneParam(2);
    if (plane < 0) return;
    const float cx = ScaledParam(3, 1000.0), cy = ScaledParam(4, 1000.0), cz = ScaledParam(5, 1000.0);
    const float co = std::cos(theta), si = std::sin(theta);
    ForEachWeighted([&](EngineVertex& v, float s) {
        const float dx = v.x - cx, dy = v.y - cy, dz = v.z - cz;
        if (plane == 0) {
            v.x = LerpF(cx + co * dx + si * dy, v.x, s);
            v.y = LerpF(cy + co * dy - si * dx, v.y, s);
        } else if (plane == 1) {
            v.x = LerpF(cx + co * dx + si * dz, v.x, s);
            v.z = LerpF(cz + co * dz - si * dx, v.z, s);
        } else {
            v.y = LerpF(cy + co * dy + si * dz, v.y, s);
            v.z = LerpF(cz + co * dz - si * dy, v.z, s);
        }
    });
}

// p1..p3 centre, p4..p6 half-sizes x, y, z (thousandths)
void OpSelClampBox() {
    double lower[3], upper[3];
    for (int i = 0; i < 3; ++i) {
        const double centre = ScaledParam(1 + i, 1000.0);
        const double half = ScaledParam(4 + i, 1000.0);
        lower[i] = centre - half;
        upper[i] = centre + half;
    }
    ForEachWeighted([&](EngineVertex& v, float s) {
        float* coordinates[3] = {&v.x, &v.y, &v.z};
        for (int i = 0; i < 3; ++i) {
            float& value = *coordinates[i];
            if (value > upper[i]) value = LerpF(static_cast<float>(upper[i]), value, s);
            if (value < lower[i]) value = LerpF(static_cast<float>(lower[i]), value, s);
        }
    });
}

// p1 amplitude (thousandths), p2 frequency, p3 and p4 phases (degrees), p5 mode 0 grid or 1 radial,
// p6 radial phase (hundredths), p7 wave 0 sine, other absolute sine
void OpSineDeformY() {
    const float amplitude = ScaledParam(1, 1000.0);
    const float frequency = static_cast<float>(ReadParam(g_pc, 2));
    const float phase1 = static_cast<float>(ReadParam(g_pc, 3)) * kPiF / 180.f;
    const float phase2 = static_cast<float>(ReadParam(g_pc, 4)) * kPiF / 180.f;
    const std::int32_t mode = ReadParam(g_pc, 5);
    const float radialPhase = ScaledParam(6, 100.0);
    float (*wave)(float) = ReadParam(g_pc, 7) == 0 ? SinF : AbsSinF;
    const GridView grid = CurrentGrid();
    if (!grid.valid || (mode != 0 && mode != 1)) return;
    const float columns = static_cast<float>(grid.columns), rows = static_cast<float>(grid.rows);
    const std::int64_t stride = std::int64_t{grid.columns} + 1;
    // A grid of one column or one row has no span to divide: its ratio is 0.
    for (float b = 0.f; b <= rows; b += 1.f) {
        const float rowRatio = grid.rows != 0 ? b / rows : 0.f;
        const float k2 = 1.f + amplitude * wave(kPiF * frequency * rowRatio + phase2);
        for (float a = 0.f; a <= columns; a += 1.f) {
            EngineVertex& v = g_scratchVertices[stride * static_cast<std::int64_t>(b) + static_cast<std::int64_t>(a)];
            if (mode == 0) {
                const float columnRatio = grid.columns != 0 ? a / columns : 0.f;
                const float k1 = 1.f + amplitude * wave(kPiF * frequency * columnRatio + phase1);
                v.y = static_cast<float>(static_cast<double>(k1) * v.y * k2);
            } else {
                const float dx = v.x - phase1, dz = v.z - phase2;
                const float d = std::sqrt(dx * dx + dz * dz);
                const float k = 1.f + amplitude * wave(d * kPiF * frequency + radialPhase);
                v.y = k * v.y * k;
            }
        }
    }
}

// p1 column and p2 row amplitude (thousandths), p3 column and p4 row frequency, p5 column and p6 row
// phase (degrees), p7 mode 0 sine, 1 inverted absolute sine
void OpSineScale() {
    const double au = ScaledParam(1, 1000.0), av = ScaledParam(2, 1000.0);
    const double fu = ReadParam(g_pc, 3), fv = ReadParam(g_pc, 4);
    const double phaseU = ReadParam(g_pc, 5) * kPi / 180.0;
    const double phaseV = ReadParam(g_pc, 6) * kPi / 180.0;
    const std::int32_t mode = ReadParam(g_pc, 7);
    const GridView grid = CurrentGrid();
    if (!grid.valid || grid.rows <= 0 || (mode != 0 && mode != 1)) return;
    const double columns = grid.columns, rows = grid.rows;
    // Row stride C: the records touched are 0..C*R-1.
    for (std::int32_t b = 0; b < grid.rows; ++b) {
        const double sv = std::sin(kPi * b / rows * fv + phaseV);
        const double kv = mode == 0 ? 1.0 + av * sv : 1.0 - av * std::fabs(sv);
        for (std::int32_t a = 0; a < grid.columns; ++a) {
            const double su = std::sin(kPi * a / columns * fu + phaseU);
            const double ku = mode == 0 ? 1.0 + au * su : 1.0 - au * std::fabs(su);
            EngineVertex& v = g_scratchVertices[a + std::int64_t{grid.columns} * b];
            v.x = static_cast<float>(v.x * ku * kv);
            v.y = static_cast<float>(v.y * ku * kv);
            v.z = static_cast<float>(v.z * ku * kv);
        }
    }
}

namespace {

// Rows 0..min(R, 16) with their parameter p(r + 1).
template <typename Visit>
void ForEachProfileRow(Visit visit) {
    const GridView grid = CurrentGrid();
    if (!grid.valid) return;
    const std::int32_t last = grid.rows < 16 ? grid.rows : 16;
    const std::int64_t stride = std::int64_t{grid.columns} + 1;
    for (std::int32_t r = 0; r <= last; ++r) {
        for (std::int64_t c = 0; c < stride; ++c) visit(g_scratchVertices[r * stride + c], r + 1);
    }
}

}  // namespace

// p1..p17 scale of rows 0..16 in x and z (hundredths; 0 keeps the size)
void OpRowScaleXZ() {
    ForEachProfileRow([](EngineVertex& v, std::int32_t param) {
        const float k = 1.f + ScaledParam(param, 100.0);
        v.x *= k;
        v.z *= k;
    });
}

// p1..p17 y offset of rows 0..16 (thousandths)
void OpRowOffsetY() {
    ForEachProfileRow([](EngineVertex& v, std::int32_t param) { v.y += ScaledParam(param, 1000.0); });
}

// p1 base angle (degrees), p2 axis 0 z, 1 y, 2 x, p3..p5 centre (thousandths), p6 rate (thousandths
// of a radian per unit)
void OpTwist() {
    const float base = static_cast<float>(ReadParam(g_pc, 1)) * kPiF / 180.f;
    const std::int32_t axis = PlaneParam(2);
    if (axis < 0) return;
    const float cx = ScaledParam(3, 1000.0), cy = ScaledParam(4, 1000.0), cz = ScaledParam(5, 1000.0);
    const float rate = ScaledParam(6, 1000.0);
    const std::int32_t count = ListCount();
    for (std::int32_t k = 0; k < count; ++k) {
        EngineVertex& v = g_scratchVertices[k];
        const float along = axis == 0 ? v.z : axis == 1 ? v.y : v.x;
        const float angle = base + rate * along;
        Rotate(v, axis, std::cos(angle), std::sin(angle), cx, cy, cz);
    }
}

// p1 base angle (degrees), p2 plane 0 x-y, 1 x-z, 2 y-z, p3 swing amplitude (degrees)
void OpQuadSpin() {
    const float base = static_cast<float>(ReadParam(g_pc, 1)) * kPiF / 180.f;
    const std::int32_t plane = PlaneParam(2);
    if (plane < 0) return;
    const float swing = static_cast<float>(ReadParam(g_pc, 3));
    const std::int32_t count = ListCount();
    // A count that is not a multiple of four still takes its last group whole, inside the scratch mesh.
    for (std::int32_t k = 0; k < count && k + 3 < kScratchVertices; k += 4) {
        EngineVertex* q = &g_scratchVertices[k];
        const float cx = (q[0].x + q[1].x) / 2.f;
        const float cy = (q[0].y + q[3].y) / 2.f;
        const float cz = (q[0].z + q[2].z) / 2.f;
        const float angle = static_cast<float>(std::sin(k / 30.0) * swing * kPi / 180.0 + base);
        const float co = std::cos(angle), si = std::sin(angle);
        for (int i = 0; i < 4; ++i) Rotate(q[i], plane, co, si, cx, cy, cz);
    }
}
