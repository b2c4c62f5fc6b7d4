// Placement modifiers of the stored-mesh drawers: the three transform accumulators, the scatter
// source and visibility test, the mesh bounds and the item range.
#include "geometry/scatter.h"
#include "platform/gpu/math.h"
#include "render/mesh_slots.h"
#include "render/scratch_mesh.h"
#include "runtime/command.h"
#include "runtime/numeric.h"

namespace {

// Multiplies accumulator p4 by the step matrix on the right; other p4 values change nothing.
void AccumulateStep() {
    const std::int32_t index = ReadParam(g_pc, 4);
    if (index < 0 || index >= kTransformAccumulators) return;
    g_transformAccumulators[index] = gpu::MatMultiply(g_transformAccumulators[index], g_transformStep);
}

// Tenths of degrees to radians with 3.14 for pi.
float TenthsOfDegrees(std::int32_t p) { return static_cast<float>(p * kPiRough / 180.0 / 10.0); }

}  // namespace

// p1 yaw, p2 pitch, p3 roll (tenths of degrees), p4 accumulator (0..2).
void OpRotate() {
    const float roll = TenthsOfDegrees(ReadParam(g_pc, 3));
    const float pitch = TenthsOfDegrees(ReadParam(g_pc, 2));
    const float yaw = TenthsOfDegrees(ReadParam(g_pc, 1));
    g_transformStep = gpu::MatRotationYawPitchRoll(yaw, pitch, roll);
    AccumulateStep();
}

// p1, p2, p3 scale x, y, z (thousandths), p4 accumulator (0..2).
void OpScale() {
    const float z = ScaledParam(3, 1000.0), y = ScaledParam(2, 1000.0), x = ScaledParam(1, 1000.0);
    g_transformStep = gpu::MatScaling(x, y, z);
    AccumulateStep();
}

// p1, p2, p3 offset x, y, z (thousandths), p4 accumulator (0..2).
void OpTranslate() {
    const float z = ScaledParam(3, 1000.0), y = ScaledParam(2, 1000.0), x = ScaledParam(1, 1000.0);
    g_transformStep = gpu::MatTranslation(x, y, z);
    AccumulateStep();
}

// p1 point set (-1 random placement), p2..p4 scales x, y, z (percent), p5 points skipped between two used.
void OpScatterSource() {
    g_scatterPointSet = ReadParam(g_pc, 1);
    g_scatterScale[0] = ReadParam(g_pc, 2);
    g_scatterScale[1] = ReadParam(g_pc, 3);
    g_scatterScale[2] = ReadParam(g_pc, 4);
    g_scatterStep = ReadParam(g_pc, 5) + 1;
}

// p1 far, p2 near, p3 far jitter (hundredths): turns the visibility test on for this drawing command.
void OpScatterCull() {
    g_scatterCullOn = 1;
    g_scatterFar = static_cast<float>(ReadParam(g_pc, 1) * 0.01);
    g_scatterNear = static_cast<float>(ReadParam(g_pc, 2) * 0.01);
    g_scatterFarJitter = static_cast<float>(ReadParam(g_pc, 3) * 0.01);
}

// No parameters: centre and radius (1.4 x the largest full extent) of the scratch mesh.
void OpMeshBounds() {
    const EngineVertex& first = g_scratchVertices[0];
    float minX = first.x, minY = first.y, minZ = first.z;
    float maxX = minX, maxY = minY, maxZ = minZ;
    const std::int32_t n = g_scratchVertexCount < kScratchVertices ? g_scratchVertexCount : kScratchVertices;
    for (std::int32_t i = 0; i < n; ++i) {
        const EngineVertex& v = g_scratchVertices[i];
        if (v.x < minX) minX = v.x;
        if (v.x > maxX) maxX = v.x;
        if (v.y < minY) minY = v.y;
        if (v.y > maxY) maxY = v.y;
        if (v.z < minZ) minZ = v.z;
        if (v.z > maxZ) maxZ = v.z;
    }
    float extent = maxX - minX;
    if (maxY - minY > extent) extent = maxY - minY;
    if (maxZ - minZ > extent) extent = maxZ - minZ;
    g_currentBounds = {(minX + maxX) * 0.5f, (minY + maxY) * 0.5f, (minZ + maxZ) * 0.5f,
                       static_cast<float>(1.4 * extent)};
}

// p1 first, p2 last triangle (the last not drawn).
void OpItemRange() {
    g_itemFirst = ReadParam(g_pc, 1);
    g_itemLast = ReadParam(g_pc, 2);
}
