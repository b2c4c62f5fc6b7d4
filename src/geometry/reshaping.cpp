// Grid re-shaping modifiers of the generator chains: quadratic re-spacing, rows laid along a stored
// curve, displacement along the normals by an image channel or by fractal value noise, linear and cubic
// subdivision, and smoothing towards the grid neighbours. Where a neighbour crosses a border or a seam,
// or where the normals must be fresh, they follow the generator whose chain runs.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "geometry/grid.h"
#include "geometry/noise.h"
#include "geometry/point_sets.h"
#include "geometry/reshaping.h"
#include "geometry/selection_weights.h"
#include "render/scratch_mesh.h"
#include "runtime/command.h"
#include "runtime/curves.h"
#include "runtime/engine_buffers.h"
#include "runtime/interpreter.h"
#include "runtime/numeric.h"
#include "runtime/opcodes.h"

namespace {

// The neighbour and border rules of the generator whose chain runs.
enum class GridKind { Sphere, Tube, Sheet, Torus, Other };

GridKind CurrentGridKind() {
    const OperatorProc g = g_currentProcedure;
    if (g == &OpSphere) return GridKind::Sphere;
    if (g == &OpTube) return GridKind::Tube;
    if (g == &OpLitQuad || g == &OpPlane) return GridKind::Sheet;
    if (g == &OpTorus) return GridKind::Torus;
    return GridKind::Other;
}

// Fresh frames for the generators that have a frame rule; the box and anything else keep theirs.
void RecomputeFrames() {
    switch (CurrentGridKind()) {
        case GridKind::Sphere: ComputeFramesSphere(); break;
        case GridKind::Tube: ComputeFramesCylinder(); break;
        case GridKind::Sheet: ComputeFramesSheet(); break;
        case GridKind::Torus: ComputeFramesTorus(); break;
        case GridKind::Other: break;
    }
}

// Copies the records a pass reads into the work buffer: the whole grid, and the vertex list when it is
// longer, kept inside the scratch mesh.
void CopyToWorkBuffer(std::int64_t gridVertices) {
    std::int64_t n = g_scratchVertexCount;
    if (n < gridVertices) n = gridVertices;
    if (n > kScratchVertices) n = kScratchVertices;
    if (n > 0) std::memcpy(g_vertexWorkBuffer, g_scratchVertices, static_cast<std::size_t>(n) * sizeof(EngineVertex));
}

// The column half a turn away on a sphere's ring.
std::int32_t HalfTurn(std::int32_t c, std::int32_t columns) {
    const std::int32_t h = columns / 2;
    return c < h ? c + h : c - h;
}

void MoveAlongNormal(EngineVertex& v, float k) {
    v.x += k * v.nx;
    v.y += k * v.ny;
    v.z += k * v.nz;
}

void MidpointVertex(std::int64_t dst, std::int64_t a, std::int64_t b, const EngineVertex* src) {
    EngineVertex& d = g_scratchVertices[dst];
    const EngineVertex& p = src[a];
    const EngineVertex& q = src[b];
    d.x = (p.x + q.x) * 0.5f;
    d.y = (p.y + q.y) * 0.5f;
    d.z = (p.z + q.z) * 0.5f;
    d.nx = (p.nx + q.nx) * 0.5f;
    d.ny = (p.ny + q.ny) * 0.5f;
    d.nz = (p.nz + q.nz) * 0.5f;
    for (int s = 0; s < 2; ++s) {
        d.uv[s][0] = (p.uv[s][0] + q.uv[s][0]) * 0.5f;
        d.uv[s][1] = (p.uv[s][1] + q.uv[s][1]) * 0.5f;
    }
    d.diffuse = p.diffuse;
}

void CubicMidpointVertex(std::int64_t dst, std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t e,
                         const EngineVertex* src) {
    const EngineVertex& p0 = src[a];
    const EngineVertex& p3 = src[e];
    MidpointVertex(dst, b, c, src);
    EngineVertex& d = g_scratchVertices[dst];
    const EngineVertex& p1 = src[b];
    const EngineVertex& p2 = src[c];
    d.x = static_cast<float>(CatmullRom(p0.x, p1.x, p2.x, p3.x, 0.5));
    d.y = static_cast<float>(CatmullRom(p0.y, p1.y, p2.y, p3.y, 0.5));
    d.z = static_cast<float>(CatmullRom(p0.z, p1.z, p2.z, p3.z, 0.5));
}

// One doubling of the grid in both directions; `cubic` picks the Catmull-Rom midpoints.
void SubdivideOnce(bool cubic, GridKind kind) {
    const std::int32_t columns = g_gridColumns, rows = g_gridRows;
    const std::int64_t oldStride = std::int64_t{columns} + 1;
    CopyToWorkBuffer((std::int64_t{rows} + 1) * oldStride);
    const EngineVertex* b = g_vertexWorkBuffer;
    const std::int64_t w = 2 * std::int64_t{columns} + 1;
    const bool clampColumns = kind == GridKind::Sheet;

    for (std::int64_t r = 0; r <= rows; ++r) {
        const std::int64_t in = r * oldStride, out = 2 * r * w;
        for (std::int32_t c = 0; c < columns; ++c) {
            g_scratchVertices[out + 2 * c] = b[in + c];
            if (!cubic) {
                MidpointVertex(out + 2 * c + 1, in + c, in + c + 1, b);
                continue;
            }
            std::int32_t before = c == 0 ? columns - 1 : c - 1;
            std::int32_t after = c + 2 > columns ? 1 : c + 2;
            if (clampColumns && c == 0) before = c;
            if (clampColumns && c == columns - 1) after = c + 1;
            CubicMidpointVertex(out + 2 * c + 1, in + before, in + c, in + c + 1, in + after, b);
        }
        g_scratchVertices[out + 2 * std::int64_t{columns}] = b[in + columns];
    }
    const std::int32_t newColumns = 2 * columns;

    const EngineVertex* s = g_scratchVertices;
    for (std::int32_t r = 0; r < rows; ++r) {
        for (std::int32_t c = 0; c <= newColumns; ++c) {
            const std::int64_t dst = (2 * std::int64_t{r} + 1) * w + c;
            const std::int64_t top = 2 * std::int64_t{r} * w + c, bottom = (2 * std::int64_t{r} + 2) * w + c;
            if (!cubic) {
                MidpointVertex(dst, top, bottom, s);
                continue;
            }
            std::int64_t above = 0, below = 0;
            const std::int32_t rowAbove = r == 0 ? 2 * rows - 2 : 2 * r - 2;
            const std::int32_t rowBelow = r == rows - 1 ? 2 : 2 * r + 4;
            above = std::int64_t{rowAbove} * w + c;
            below = std::int64_t{rowBelow} * w + c;
            if (kind == GridKind::Sphere) {
                if (r == 0) above = 2 * w + HalfTurn(c, newColumns);
                if (r == rows - 1) below = (2 * std::int64_t{rows} - 2) * w + HalfTurn(c, newColumns);
            } else if (kind == GridKind::Tube || kind == GridKind::Sheet) {
                if (r == 0) above = top;
                if (r == rows - 1) below = bottom;
            }
            CubicMidpointVertex(dst, above, top, bottom, below, s);
        }
    }
    g_gridColumns = newColumns;
    g_gridRows = 2 * rows;
    SetGridCounts();
    BuildGridIndices();
}

// Smoothing passes one command runs at most: more would hold a frame for minutes on a large grid while
// the surface has long since flattened.
constexpr std::int32_t kSmoothPassLimit = 64;

// One relaxation pass of positions and normals towards the four grid neighbours.
void SmoothOnce(const GridView& grid, GridKind kind) {
    CopyToWorkBuffer(grid.vertices);
    const EngineVertex* b = g_vertexWorkBuffer;
    const std::int32_t columns = grid.columns, rows = grid.rows;
    const std::int64_t stride = std::int64_t{columns} + 1;
    const bool sheet = kind == GridKind::Sheet;
    const std::int32_t r0 = sheet ? 1 : 0, r1 = sheet ? rows - 1 : rows;
    const std::int32_t c0 = sheet ? 1 : 0, c1 = sheet ? columns - 1 : columns;
    auto at = [stride](std::int32_t r, std::int32_t c) { return std::int64_t{r} * stride + c; };
    for (std::int32_t r = r0; r <= r1; ++r) {
        for (std::int32_t c = c0; c <= c1; ++c) {
            const std::int64_t v = at(r, c);
            std::int64_t left = at(r, c - 1), right = at(r, c + 1), up = at(r - 1, c), down = at(r + 1, c);
            if (c == 0) left = at(r, columns - 1);
            if (c == columns) right = at(r, 1);
            if (r == 0) {
                up = at(rows - 1, c);
                if (kind == GridKind::Tube) up = v;
                if (kind == GridKind::Sphere) up = at(1, HalfTurn(c, columns));
            }
            if (r == rows) {
                down = at(1, c);
                if (kind == GridKind::Tube) down = at(rows - 1, c);
                if (kind == GridKind::Sphere) down = at(rows - 1, HalfTurn(c, columns));
            }
            EngineVertex& out = g_scratchVertices[v];
            const EngineVertex &p = b[v], &u = b[up], &d = b[down], &l = b[left], &rt = b[right];
            out.x = (4.f * p.x + u.x + d.x + l.x + rt.x) * 0.125f;
            out.y = (4.f * p.y + u.y + d.y + l.y + rt.y) * 0.125f;
            out.z = (4.f * p.z + u.z + d.z + l.z + rt.z) * 0.125f;
            out.nx = (4.f * p.nx + u.nx + d.nx + l.nx + rt.nx) * 0.125f;
            out.ny = (4.f * p.ny + u.ny + d.ny + l.ny + rt.ny) * 0.125f;
            out.nz = (4.f * p.nz + u.nz + d.nz + l.nz + rt.nz) * 0.125f;
        }
    }
}


// --- noise ---

// The smoothed value from the 3 x 3 lattice values around a point, n[x][y] with x and y from -1 to +1.
float SmoothFromBlock(const double n[3][3]) {
    const float corners = static_cast<float>((n[2][0] + n[0][0] + n[0][2] + n[2][2]) * 0.0625);
    const float sides = static_cast<float>((n[2][1] + n[0][1] + n[1][0] + n[1][2]) * 0.125);
    const float centre = static_cast<float>(n[1][1] * 0.25);
    return static_cast<float>(static_cast<double>(centre) + (static_cast<double>(sides) + corners));
}

float CosineWeight(float x) {
    const float t = x * kPiF;
    return static_cast<float>((1.0 - std::cos(static_cast<double>(t))) * 0.5);
}

float CosineBlend(float a, float b, float f) { return a * (1.f - f) + b * f; }

// Per-vertex sums and per-column cells and weights of the noise displacement.
float g_noiseSums[kScratchVertices];
float g_noiseColumnCell[kScratchVertices];
float g_noiseColumnWeight[kScratchVertices];

// Lattice coordinates up to this size are exact in single precision one step either way.
constexpr float kExactLattice = 8388608.f;

// The smoothed values at the four lattice corners (fx, fy), (fx+1, fy), (fx, fy+1), (fx+1, fy+1) of a
// cell, s[dx][dy]; the sixteen lattice values they share are hashed once.
void SmoothCorners(float fx, float fy, float s[2][2]) {
    if (!(std::fabs(fx) < kExactLattice && std::fabs(fy) < kExactLattice)) {
        for (int dx = 0; dx < 2; ++dx) {
            for (int dy = 0; dy < 2; ++dy) {
                s[dx][dy] = SmoothLatticeNoise(fx + static_cast<float>(dx), fy + static_cast<float>(dy));
            }
        }
        return;
    }
    const std::int32_t x0 = ToInt32Trunc(fx), y0 = ToInt32Trunc(fy);
    double n[4][4];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) n[i][j] = LatticeNoise(x0 - 1 + i, y0 - 1 + j);
    }
    for (int dx = 0; dx < 2; ++dx) {
        for (int dy = 0; dy < 2; ++dy) {
            const double block[3][3] = {
                {n[dx][dy], n[dx][dy + 1], n[dx][dy + 2]},
                {n[dx + 1][dy], n[dx + 1][dy + 1], n[dx + 1][dy + 2]},
                {n[dx + 2][dy], n[dx + 2][dy + 1], n[dx + 2][dy + 2]},
            };
            s[dx][dy] = SmoothFromBlock(block);
        }
    }
}

}  // namespace

// --- noise ---

float LatticeNoise(std::int32_t x, std::int32_t y) {
    std::uint32_t n = static_cast<std::uint32_t>(x) + 57u * static_cast<std::uint32_t>(y);
    n ^= n << 13;
    const std::uint32_t h = (n * (n * n * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu;
    return static_cast<float>(1.0 - static_cast<double>(h) * 9.313225746154785e-10);
}

float SmoothLatticeNoise(float x, float y) {
    const std::int32_t xm = ToInt32Trunc(x - 1.f), x0 = ToInt32Trunc(x), xp = ToInt32Trunc(x + 1.f);
    const std::int32_t ym = ToInt32Trunc(y - 1.f), y0 = ToInt32Trunc(y), yp = ToInt32Trunc(y + 1.f);
    const double n[3][3] = {
        {LatticeNoise(xm, ym), LatticeNoise(xm, y0), LatticeNoise(xm, yp)},
        {LatticeNoise(x0, ym), LatticeNoise(x0, y0), LatticeNoise(x0, yp)},
        {LatticeNoise(xp, ym), LatticeNoise(xp, y0), LatticeNoise(xp, yp)},
    };
    return SmoothFromBlock(n);
}

float CosineLerp(float a, float b, float x) { return CosineBlend(a, b, CosineWeight(x)); }

float ValueNoise2D(float x, float y) {
    const float fx = std::trunc(x), fy = std::trunc(y);
    const float tx = x - fx, ty = y - fy;
    float s[2][2];
    SmoothCorners(fx, fy, s);
    const float top = CosineLerp(s[0][0], s[1][0], tx);
    const float bottom = CosineLerp(s[0][1], s[1][1], tx);
    return CosineLerp(top, bottom, ty);
}

float FractalNoise(float a, float b, float scale) {
    const float e = static_cast<float>((static_cast<double>(a) - 0.5) * scale);
    const float f = static_cast<float>((static_cast<double>(b) - 0.5) * scale);
    float sum = 0.f, amplitude = 0.5f, frequency = 0.125f;
    for (int i = 0; i < 8; ++i) {
        sum += ValueNoise2D(frequency * e + g_noiseOctaveOffsets[i], frequency * f) * amplitude;
        amplitude *= 0.5f;
        frequency *= 2.f;
    }
    return std::fabs(sum);
}

// --- the modifiers ---

// p1 strength (tenths)
void OpGridRespace() {
    const GridView grid = CurrentGrid();
    if (!grid.valid) return;
    const float m = ScaledParam(1, 10.0);
    const std::int32_t columns = grid.columns, rows = grid.rows;
    const std::int64_t stride = std::int64_t{columns} + 1;
    const EngineVertex& first = g_scratchVertices[0];
    const EngineVertex& rowEnd = g_scratchVertices[columns];
    const EngineVertex& columnEnd = g_scratchVertices[rows * stride];
    const float cx = (rowEnd.x + first.x) * 0.5f;
    const float width = std::fabs(first.x - rowEnd.x);
    const float cy = (columnEnd.y + first.y) * 0.5f;
    const float height = std::fabs(first.y - columnEnd.y);
    CopyToWorkBuffer(grid.vertices);
    std::int64_t k = 0;
    for (std::int32_t r = 0; r <= rows; ++r) {
        for (std::int32_t c = 0; c <= columns; ++c, ++k) {
            const EngineVertex& old = g_vertexWorkBuffer[k];
            EngineVertex& v = g_scratchVertices[k];
            // An axis without extent (a closed ring) has no spacing to change.
            if (c > 0 && c < columns && width != 0.f) v.x = LerpF(old.x, cx, std::fabs(old.x - cx) / width * m);
            if (r > 0 && r < rows && height != 0.f) v.y = LerpF(old.y, cy, std::fabs(old.y - cy) / height * m);
        }
    }
}

// p1 curve number
void OpRowsAlongPath() {
    const std::int32_t curve = ReadParam(g_pc, 1);
    const GridView grid = CurrentGrid();
    if (!grid.valid || curve < 0 || curve >= kCurveCount) return;
    std::int64_t k = 0;
    for (std::int32_t r = 0; r <= grid.rows; ++r) {
        const bool onCurve = r < kCurvePoints;
        const float dx = onCurve ? g_curveX[curve][r] : 0.f;
        const float dy = onCurve ? g_curveY[curve][r] : 0.f;
        const float dz = onCurve ? g_curveZ[curve][r] : 0.f;
        for (std::int32_t c = 0; c <= grid.columns; ++c, ++k) {
            if (!onCurve) continue;
            g_scratchVertices[k].x += dx;
            g_scratchVertices[k].y += dy;
            g_scratchVertices[k].z += dz;
        }
    }
}

// p1 byte of the pixel (0..3), p2 amount (thousandths), p3 uniform flag (1: ignore the image)
void OpImageDisplace() {
    const std::int32_t channel = ReadParam(g_pc, 1);
    const float amount = ScaledParam(2, 1000.0);
    const bool uniform = ReadParam(g_pc, 3) == 1;
    const GridView grid = CurrentGrid();
    if (!grid.valid) return;
    if (!uniform && (channel < 0 || channel > 3)) return;
    std::int32_t edge = g_cpuImageEdge;
    if (edge < 0 || edge > kCpuImageMaxEdge || g_cpuImage == nullptr) edge = 0;
    const float e = static_cast<float>(edge);
    const float sx = grid.columns > 0 ? e / static_cast<float>(grid.columns) : 0.f;
    const float sy = grid.rows > 0 ? e / static_cast<float>(grid.rows) : 0.f;
    RecomputeFrames();
    std::int64_t k = 0;
    for (std::int32_t r = 0; r <= grid.rows; ++r) {
        // The last row and column sample the edge pixel.
        std::int32_t py = ToInt32Trunc(static_cast<float>(r) * sy);
        if (py > edge - 1) py = edge - 1;
        if (py < 0) py = 0;
        for (std::int32_t c = 0; c <= grid.columns; ++c, ++k) {
            float value = 1.f;
            if (!uniform) {
                std::int32_t px = ToInt32Trunc(static_cast<float>(c) * sx);
                if (px > edge - 1) px = edge - 1;
                if (px < 0) px = 0;
                const std::size_t offset =
                    (static_cast<std::size_t>(py) * static_cast<std::size_t>(edge) + static_cast<std::size_t>(px)) * 4 +
                    static_cast<std::size_t>(channel);
                value = edge > 0 ? static_cast<float>(g_cpuImage[offset]) : 0.f;
            }
            const float s = static_cast<float>(SelWeightAt(r, c)) / 256.f;
            MoveAlongNormal(g_scratchVertices[k], s * (value * amount));
        }
    }
}

// p1 row offset, p2 column offset (thousandths), p3 noise scale, p4 amount (hundredths),
// p5..p12 octave offsets (hundredths)
void OpNoiseDisplace() {
    const float rowOffset = ScaledParam(1, 1000.0);
    const float columnOffset = ScaledParam(2, 1000.0);
    const float scale = ScaledParam(3, 100.0);
    const float amount = ScaledParam(4, 100.0);
    for (int i = 0; i < 8; ++i) g_noiseOctaveOffsets[i] = ScaledParam(5 + i, 100.0);
    const GridView grid = CurrentGrid();
    if (!grid.valid) return;
    RecomputeFrames();
    // FractalNoise(r + ro, c + co, scale) for every vertex, octave by octave: a row shares its x
    // coordinate and a column its y coordinate, so their cells and weights are worked out once, and
    // neighbouring vertices in one cell share its corner values.
    const std::int32_t columns = grid.columns;
    float amplitude = 0.5f, frequency = 0.125f;
    for (std::int64_t k = 0; k < grid.vertices; ++k) g_noiseSums[k] = 0.f;
    for (int i = 0; i < 8; ++i) {
        for (std::int32_t c = 0; c <= columns; ++c) {
            const float b = static_cast<float>(c) + columnOffset;
            const float f = static_cast<float>((static_cast<double>(b) - 0.5) * scale);
            const float y = frequency * f;
            g_noiseColumnCell[c] = std::trunc(y);
            g_noiseColumnWeight[c] = CosineWeight(y - g_noiseColumnCell[c]);
        }
        std::int64_t k = 0;
        for (std::int32_t r = 0; r <= grid.rows; ++r) {
            const float a = static_cast<float>(r) + rowOffset;
            const float e = static_cast<float>((static_cast<double>(a) - 0.5) * scale);
            const float x = frequency * e + g_noiseOctaveOffsets[i];
            const float fx = std::trunc(x);
            const float wx = CosineWeight(x - fx);
            float s[2][2] = {};
            float lastCell = 0.f;
            bool haveCell = false;
            for (std::int32_t c = 0; c <= columns; ++c, ++k) {
                const float fy = g_noiseColumnCell[c];
                // The same cell (compared bit for bit, so -0 and 0 stay apart) has the same corners.
                if (!haveCell || std::memcmp(&fy, &lastCell, sizeof fy) != 0) {
                    SmoothCorners(fx, fy, s);
                    lastCell = fy;
                    haveCell = true;
                }
                const float top = CosineBlend(s[0][0], s[1][0], wx);
                const float bottom = CosineBlend(s[0][1], s[1][1], wx);
                g_noiseSums[k] += CosineBlend(top, bottom, g_noiseColumnWeight[c]) * amplitude;
            }
        }
        amplitude *= 0.5f;
        frequency *= 2.f;
    }
    for (std::int64_t k = 0; k < grid.vertices; ++k) MoveAlongNormal(g_scratchVertices[k], amount * std::fabs(g_noiseSums[k]));
}

// p1 number of doublings, p2 mode (0 linear, 1 cubic)
void OpSubdivide() {
    const std::int32_t n = ReadParam(g_pc, 1);
    const std::int32_t mode = ReadParam(g_pc, 2);
    if (n < 1 || (mode != 0 && mode != 1)) return;
    const GridView grid = CurrentGrid();
    if (!grid.valid) return;
    // The final size, checked before any write: doubling stops counting once it is too large.
    constexpr std::int64_t kLimit = 262144;
    std::int64_t columns = grid.columns, rows = grid.rows;
    for (std::int32_t i = 0; i < n; ++i) {
        columns *= 2;
        rows *= 2;
        if ((rows + 1) * (columns + 1) >= kLimit) return;
    }
    if ((rows + 1) * (columns + 1) >= kLimit) return;
    const GridKind kind = CurrentGridKind();
    for (std::int32_t i = 0; i < n; ++i) SubdivideOnce(mode == 1, kind);
}

// p1 number of passes
void OpSmooth() {
    const std::int32_t n = ReadParam(g_pc, 1);
    if (n < 1) return;
    const GridView grid = CurrentGrid();
    if (!grid.valid || grid.columns < 1 || grid.rows < 1) return;
    const GridKind kind = CurrentGridKind();
    for (std::int32_t i = 0; i < n && i < kSmoothPassLimit; ++i) SmoothOnce(grid, kind);
}
