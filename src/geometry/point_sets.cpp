// Point sets and the CPU image: a render target read back into system memory, point sets sampled
// from that image or taken from a mesh build's vertices, and the scratch mesh replicated once per
// point for instancing.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "geometry/point_sets.h"
#include "platform/crt_random.h"
#include "render/mesh_slots.h"
#include "render/scratch_draw.h"
#include "render/scratch_mesh.h"
#include "render/texture_slots.h"
#include "runtime/command.h"
#include "runtime/display.h"
#include "runtime/engine_buffers.h"

namespace {

// Edge lengths the read-back accepts: the levels of a 2048-pixel chain down to 32.
bool ReadbackEdge(std::int32_t edge) {
    for (std::int32_t e = 32; e <= kCpuImageMaxEdge; e *= 2) {
        if (edge == e) return true;
    }
    return false;
}

std::uint8_t ImageByte(std::int32_t x, std::int32_t y, std::int32_t channel) {
    const std::size_t pixel = static_cast<std::size_t>(y) * static_cast<std::size_t>(g_cpuImageEdge) + x;
    return g_cpuImage[pixel * 4 + static_cast<std::size_t>(channel)];
}

std::int32_t ClampPixel(std::int32_t v, std::int32_t edge) { return v < 0 ? 0 : (v > edge - 1 ? edge - 1 : v); }

}  // namespace

// p1 texture slot (a render target of 32..2048 pixels in 8-bit BGRA): reads it into the CPU image,
// bottom row first.
void OpTextureToImage() {
    const std::int32_t slot = ReadParam(g_pc, 1);
    if (slot < 0 || slot >= kTextureSlots || g_cpuImage == nullptr) return;
    const std::int32_t edge = g_textureSlotSize[slot];
    const gpu::TextureId texture = g_textureSlots[slot];
    gpu::Format format{};
    bool renderTarget = false;
    if (!ReadbackEdge(edge) || !g_device->TextureFormat(texture, &format, &renderTarget) ||
        format != gpu::Format::BGRA8 || !renderTarget || g_device->TextureWidth(texture) != edge ||
        g_device->TextureHeight(texture) != edge) {
        return;
    }
    std::vector<std::uint8_t> pixels;
    if (!g_device->ReadRenderTarget(texture, &pixels) ||
        pixels.size() != static_cast<std::size_t>(edge) * static_cast<std::size_t>(edge) * 4) {
        return;
    }
    const std::size_t row = static_cast<std::size_t>(edge) * 4;
    for (std::int32_t r = 0; r < edge; ++r) {
        std::memcpy(g_cpuImage + static_cast<std::size_t>(edge - 1 - r) * row, pixels.data() + r * row, row);
    }
    g_cpuImageEdge = edge;
}

// p1 tested channel (byte 0..3 of a pixel), p2 target value, p3 height channel, p4 point set, p5 grid
// spacing (pixels), p6 base tolerance, p7 tolerance factor, p8 jitter (hundredths of a pixel).
void OpImageToPoints() {
    const std::int32_t channel = ReadParam(g_pc, 1), target = ReadParam(g_pc, 2);
    const std::int32_t heightChannel = ReadParam(g_pc, 3), set = ReadParam(g_pc, 4);
    const std::int32_t spacing = ReadParam(g_pc, 5), base = ReadParam(g_pc, 6);
    const std::int32_t factor = ReadParam(g_pc, 7), jitter = ReadParam(g_pc, 8);
    if (!PointSetInRange(set) || channel < 0 || channel > 3 || heightChannel < 0 || heightChannel > 3) return;
    std::memset(g_pointPositions[set], 0, sizeof g_pointPositions[set]);
    if (spacing < 1) return;
    platform::CrtSrand(0);
    const std::int32_t edge = g_cpuImage != nullptr ? g_cpuImageEdge : 0;
    const std::int32_t half = spacing / 2;
    const std::int32_t j = std::abs(jitter) + 1, q = jitter / 2;
    std::int32_t count = 0;
    for (std::int32_t y = half; y < edge && count < kPointsPerSet; y += spacing) {
        for (std::int32_t x = half; x < edge && count < kPointsPerSet; x += spacing) {
            const std::int32_t c = ImageByte(x, y, channel);
            const std::int32_t t = std::abs((target - c) * factor);
            const std::int32_t tolerance = ToInt32Trunc((platform::CrtRand() % (t + 1) - t / 2) * 0.01 + base);
            if (c < target - tolerance || c > target + tolerance) continue;
            const std::int32_t px = ClampPixel(ToInt32Trunc((platform::CrtRand() % j - q) * 0.01 + x), edge);
            const std::int32_t py = ClampPixel(ToInt32Trunc((platform::CrtRand() % j - q) * 0.01 + y), edge);
            g_pointPositions[set][count] = {static_cast<std::int16_t>(px - edge / 2),
                                            static_cast<std::int16_t>(ImageByte(px, py, heightChannel)),
                                            static_cast<std::int16_t>(py - edge / 2)};
            ++count;
        }
    }
    g_pointCounts[set] = count;
}

// p1 point set, p2 first vertex, p3 vertices left out at the end, p4 vertices skipped between two
// taken, p5 offset along the normal (hundredths): points in hundredths from the open mesh build.
void OpMeshToPoints() {
    const std::int32_t set = ReadParam(g_pc, 1);
    if (!PointSetInRange(set)) return;
    std::int32_t count = 0;
    if (g_meshBuildSlot >= 0 && g_meshBuildSlot < kMeshSlotTable) {
        std::int64_t end = std::int64_t{g_meshSlotVertexCount[g_meshBuildSlot]} - ReadParam(g_pc, 3);
        if (end > kScratchVertices) end = kScratchVertices;
        const std::int32_t first = ReadParam(g_pc, 2) > 0 ? ReadParam(g_pc, 2) : 0;
        const std::int32_t step = ReadParam(g_pc, 4) + 1 >= 1 ? ReadParam(g_pc, 4) + 1 : 1;
        const double d = ScaledParam(5, 100.0);
        for (std::int64_t i = first; i < end && count < kPointsPerSet; i += step) {
            const EngineVertex& v = g_scratchVertices[i];
            g_pointPositions[set][count] = {ToInt16Wrap(100.0 * v.x + d * v.nx), ToInt16Wrap(100.0 * v.y + d * v.ny),
                                            ToInt16Wrap(100.0 * v.z + d * v.nz)};
            g_pointUvs[set][count].x = ToInt16Wrap(1000.0 * v.uv[0][0]);
            g_pointUvs[set][count].y = ToInt16Wrap(1000.0 * v.uv[0][1]);
            ++count;
        }
    }
    g_pointCounts[set] = count;
}

// p1 point set: the scratch mesh once per point; copy k carries the point in its normals and texture
// pair 0 and k in the u of pair 1.
void OpInstanceAtPoints() {
    const std::int32_t set = ReadParam(g_pc, 1);
    if (!PointSetInRange(set)) return;
    const std::int64_t vertices = g_scratchVertexCount, indices = g_scratchIndexCount;
    if (vertices < 0 || vertices > kScratchVertices || indices < 0 || indices > kScratchIndices) return;
    std::int64_t copies = std::max(g_pointCounts[set], 0);
    if (copies > kPointsPerSet) copies = kPointsPerSet;
    if (vertices > 0) copies = std::min(copies, kScratchVertices / vertices);
    if (indices > 0) copies = std::min(copies, kScratchIndices / indices);
    for (std::int64_t k = 1; k < copies; ++k) {
        const PointRecord& point = g_pointPositions[set][k];
        const PointRecord& uv = g_pointUvs[set][k];
        for (std::int64_t i = 0; i < vertices; ++i) {
            const EngineVertex& from = g_scratchVertices[i];
            EngineVertex& to = g_scratchVertices[k * vertices + i];
            to.x = from.x;
            to.y = from.y;
            to.z = from.z;
            to.nx = point.x;
            to.ny = point.y;
            to.nz = point.z;
            to.uv[0][0] = static_cast<float>(uv.x / 1000.0);
            to.uv[0][1] = static_cast<float>(uv.y / 1000.0);
            to.uv[1][0] = static_cast<float>(k);
        }
        const std::uint32_t shift = static_cast<std::uint32_t>(k * vertices);
        for (std::int64_t i = 0; i < indices; ++i) {
            g_scratchIndices[k * indices + i] = g_scratchIndices[i] + shift;
        }
    }
    SetScratchCounts({.vertices = static_cast<std::int32_t>(copies * vertices),
                      .triangles = static_cast<std::int32_t>(copies * indices / 3),
                      .indices = static_cast<std::int32_t>(copies * indices)});
}
