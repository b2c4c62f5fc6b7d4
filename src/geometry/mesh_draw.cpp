// Stored-mesh drawing: one placed draw of a mesh slot, and the scatter of many instances at random
// positions in a drifting box or at the points of a point set, with the per-instance visibility
// test, material gradient and project-shader constants.
#include <cmath>

#include "geometry/point_sets.h"
#include "geometry/scatter.h"
#include "platform/crt_random.h"
#include "platform/gpu/math.h"
#include "render/materials_lights.h"
#include "render/mesh_slots.h"
#include "render/presets.h"
#include "render/project_shaders.h"
#include "render/scratch_draw.h"
#include "render/scratch_mesh.h"
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/demo_clock.h"
#include "runtime/display.h"
#include "runtime/interpreter.h"
#include "runtime/numeric.h"

namespace {

// Applies g_cullOverride (0 none, 1 clockwise, 2 counter-clockwise) when it is set.
void ApplyCullOverride() {
    // Values 0..2 map to the gpu::Cull value one higher; any other value, such as -1, leaves the
    // culling as it was.
    if (g_cullOverride >= 0 && g_cullOverride <= 2) {
        g_device->Rs().cull = static_cast<gpu::Cull>(g_cullOverride + 1);
    }
}

}  // namespace

bool BeginMeshDraw(std::int32_t slot, std::int32_t texture, std::int32_t material, std::int32_t blend,
                   bool indices) {
    // Checked before any device state is touched.
    if (!MeshSlotInRange(slot)) return false;
    gpu::Device& device = *g_device;
    UnitViewIfCentredSquare();
    // Culling is CCW only while the states below are set. The function ends with culling none,
    // which ApplyCullOverride may then replace.
    device.Rs().cull = gpu::Cull::CCW;
    UseMaterialColours();
    BindTextureAndMaterial(texture, material);  // no material for -1
    SetBlendMode(blend);
    device.SetLayout(gpu::VertexLayout::Engine());
    device.SetStream(g_meshSlotVB[slot]);
    if (indices) device.SetIndices(g_meshSlotIB[slot]);
    // The slot's counts become the scratch counts, which the default item range and ClampItemRange
    // read.
    SetScratchCountsFromSlot(slot);
    device.Rs().cull = gpu::Cull::None;
    return true;
}

void ClampItemRange() {
    // A negative triangle count counts as zero. Example: with 40 triangles, first -3 and last 55
    // become 0 and 40.
    const std::int32_t triangles = g_scratchTriangleCount > 0 ? g_scratchTriangleCount : 0;
    g_itemFirst = g_itemFirst < 0 ? 0 : (g_itemFirst > triangles ? triangles : g_itemFirst);
    g_itemLast = g_itemLast < 0 ? 0 : (g_itemLast > triangles ? triangles : g_itemLast);
}

void DrawSlotItems(std::int32_t slot) {
    if (slot < 0 || slot >= kMeshSlotTable) return;
    // A chain that rebuilt the scratch mesh may have left counts beyond what the slot holds.
    std::int32_t last = g_itemLast;
    // Example: last 100 with 60 triangles and 150 indices (50 whole triangles) gives last 50.
    if (last > g_meshSlotTriangleCount[slot]) last = g_meshSlotTriangleCount[slot];
    if (last > g_meshSlotIndexCount[slot] / 3) last = g_meshSlotIndexCount[slot] / 3;
    const std::int32_t first = g_itemFirst < 0 ? 0 : g_itemFirst;
    if (last <= first) return;
    // Passes 3·first as the first index and last - first as the triangle count.
    g_device->DrawIndexed(gpu::Prim::TriangleList, static_cast<std::uint32_t>(3 * first),
                          static_cast<std::uint32_t>(last - first));
}

void SetBlendedMaterial(std::int32_t a, std::int32_t b, std::int32_t c, float g) {
    // The indices are not checked here; OpScatterMesh checks all three with MaterialInRange before
    // calling.
    const gpu::Material& ma = g_materialTable[a];
    const gpu::Material& mb = g_materialTable[b];
    const gpu::Material& mc = g_materialTable[c];
    gpu::Material& out = g_blendedMaterial;
    out.ambient.r = Blend3F(ma.ambient.r, mb.ambient.r, mc.ambient.r, g);
    out.ambient.g = Blend3F(ma.ambient.g, mb.ambient.g, mc.ambient.g, g);
    out.ambient.b = Blend3F(ma.ambient.b, mb.ambient.b, mc.ambient.b, g);
    out.diffuse.r = Blend3F(ma.diffuse.r, mb.diffuse.r, mc.diffuse.r, g);
    out.diffuse.g = Blend3F(ma.diffuse.g, mb.diffuse.g, mc.diffuse.g, g);
    out.diffuse.b = Blend3F(ma.diffuse.b, mb.diffuse.b, mc.diffuse.b, g);
    out.specular.r = Blend3F(ma.specular.r, mb.specular.r, mc.specular.r, g);
    out.specular.g = Blend3F(ma.specular.g, mb.specular.g, mc.specular.g, g);
    out.specular.b = Blend3F(ma.specular.b, mb.specular.b, mc.specular.b, g);
    out.power = Blend3F(ma.power, mb.power, mc.power, g);
    SetMaterialChecked(&g_blendedMaterial);
}

void EndScatterDraw() {
    CameraViewIfCentredSquare();
    // The loop leaves the last instance's world on the device, so g_world is put back.
    g_device->SetTransform(gpu::Transform::World, g_world);
    g_device->Rs().cull = gpu::Cull::None;
}

void ResetAccumulators() {
    for (gpu::Mat4& a : g_transformAccumulators) a = IdentityMatrix;
}

// p1 mesh slot, p2 texture index (-1 a fresh screen copy), p3 material, p4 blend preset.
void OpDrawMesh() {
    const std::int32_t slot = ReadParam(g_pc, 1), material = ReadParam(g_pc, 3);
    if (!MaterialInRange(material)) return;
    if (!BeginMeshDraw(slot, ReadParam(g_pc, 2), material, ReadParam(g_pc, 4), true)) return;
    // Saved before the chain runs: the chain may set accumulator 0 and the item range, and the
    // world below is accumulator 0 times this saved world.
    const gpu::Mat4 savedWorld = g_world;
    g_transformAccumulators[0] = IdentityMatrix;
    g_itemFirst = 0;
    g_itemLast = g_scratchTriangleCount;
    RunModifierChain();
    ClampItemRange();
    g_device->SetTransform(gpu::Transform::World, gpu::MatMultiply(g_transformAccumulators[0], savedWorld));
    DrawSlotItems(slot);
    CameraViewIfCentredSquare();
    g_device->SetTransform(gpu::Transform::World, UnitViewMatrix);
    g_device->Rs().cull = gpu::Cull::None;
    g_shaderDrawOn = 0;
}

namespace {

struct ScatterAxis {
    float factor;  // point-set scale
    float offset;  // box size (random) or offset (point set)
    float speed;
    float span, drift, half;  // wrap span, drift and half span of the point-set placement
};

// True when the instance's bounding sphere lies outside the test's limits; W is its world.
bool ScatterInstanceHidden(const MeshBoundsRecord& bounds, const gpu::Mat4& world, const gpu::Mat4& viewProjection,
                           float jitter, int r) {
    // Only the centre of the bounding sphere is transformed, without a divide by w; its z is the
    // depth every test below uses.
    const gpu::Mat4 m = gpu::MatMultiply(world, viewProjection);
    const float cx = bounds.centreX, cy = bounds.centreY, cz = bounds.centreZ;
    const float x = cx * m.m[0][0] + cy * m.m[1][0] + cz * m.m[2][0] + m.m[3][0];
    const float y = cx * m.m[0][1] + cy * m.m[1][1] + cz * m.m[2][1] + m.m[3][1];
    const float z = cx * m.m[0][2] + cy * m.m[1][2] + cz * m.m[2][2] + m.m[3][2];
    // The radius as a fraction of depth: the x/z and y/z tests allow one unit plus this reach.
    const float reach = std::fabs(bounds.radius / z);
    if (z < g_scatterNear) return true;
    if (z < -reach) return true;
    // The far limit grows with depth and with r in 0..99. Example: far 100, jitter 0.001, z 50 and
    // r 40 give a limit of 102, so z 50 is kept.
    if (g_scatterFar + jitter * z * static_cast<float>(r) < z) return true;
    if (std::fabs(x / z) > reach + 1.f) return true;
    if (std::fabs(y / z) > reach + 1.f) return true;
    return false;
}

}  // namespace

// p1 mesh slot, p2 texture index, p3 material (gradient start), p4 blend preset, p5 instance count,
// p6..p8 box size (random) or offset (point set) (thousandths), p9..p11 drift speed (thousandths per
// tenth of a frame), p15 gradient middle and p16 gradient end material, p17 gradient repeats.
void OpScatterMesh() {
    // Reset on each draw, so the visibility test is off unless set to 1 again before the loop.
    g_scatterCullOn = 0;
    const std::int32_t slot = ReadParam(g_pc, 1), material = ReadParam(g_pc, 3);
    const std::int32_t middle = ReadParam(g_pc, 15), end = ReadParam(g_pc, 16);
    if (!MaterialInRange(material) || !MaterialInRange(middle) || !MaterialInRange(end)) return;
    if (!BeginMeshDraw(slot, ReadParam(g_pc, 2), material, ReadParam(g_pc, 4), true)) return;
    // With all three materials the same, the per-instance blend is skipped.
    const bool gradient = middle != material || end != material;
    const gpu::Mat4 savedWorld = g_world;
    ResetAccumulators();

    std::int32_t count = ReadParam(g_pc, 5);
    ScatterAxis axes[3]{};
    for (int a = 0; a < 3; ++a) {
        axes[a].offset = ScaledParam(6 + a, 1000.0);
        axes[a].speed = ScaledParam(9 + a, 1000.0);
    }
    const std::int32_t repeats = ReadParam(g_pc, 17);
    // -1 means random placement. A point set named during the chain replaces p5's count with its
    // point count, capped at kPointsPerSet, and steps through the points by g_scatterStep, at
    // least 1.
    g_scatterPointSet = -1;
    g_itemFirst = 0;
    g_itemLast = g_scratchTriangleCount;
    RunModifierChain();

    std::int32_t step = 1;
    const std::int32_t set = g_scatterPointSet;
    if (set >= 0) {
        count = PointSetInRange(set) ? g_pointCounts[set] : 0;
        if (count > kPointsPerSet) count = kPointsPerSet;
        step = g_scatterStep >= 1 ? g_scatterStep : 1;
    }
    ClampItemRange();
    gpu::Mat4 instance = IdentityMatrix;
    // Seeding with 0 on each draw makes the random positions and r values repeat from frame to
    // frame, so the instances move only through t.
    platform::CrtSrand(0);
    if (g_shaderDrawOn == 1) {
        g_instanceNumber = 0;
        // The shader is applied once with argument 0 before the loop, then once per drawn instance
        // with argument 1.
        ApplyProjectShader(g_currentShaderSlot, g_shaderCommand, 0);
    }
    ApplyCullOverride();

    const float t = static_cast<float>(g_frameTime * 0.1);
    for (int a = 0; a < 3; ++a) {
        ScatterAxis& x = axes[a];
        // factor is 1% of the point coordinates, grown by g_scatterScale percent: scale 50 gives
        // (1 + 0.5) × 0.01 = 0.015.
        x.factor = static_cast<float>((1.0 + g_scatterScale[a] / 100.0) * 0.01);
        x.span = SignF(x.speed) * 512.f * x.factor;
        x.drift = FracF(t * x.speed) * 512.f * x.factor;
        x.half = std::fabs(256.f * x.factor);
    }
    const gpu::Mat4 viewProjection = gpu::MatMultiply(g_view, g_projection);
    const float jitter = static_cast<float>(g_scatterFarJitter * 0.001);
    const MeshBoundsRecord bounds = g_slotBounds[slot];

    for (std::int32_t i = 0; i < count; i += step) {
        float p[3];
        if (set >= 0) {
            const PointRecord& point = g_pointPositions[set][i];
            const std::int16_t xyz[3] = {point.x, point.y, point.z};
            for (int a = 0; a < 3; ++a) {
                const ScatterAxis& x = axes[a];
                p[a] = static_cast<float>(xyz[a]) * x.factor + x.offset;
                if (x.speed != 0.f) {
                    p[a] += x.drift;
                    // Example: factor 0.01, offset 0, drift 2.0 and point 100 give 1.0 + 2.0 =
                    // 3.0, which is past half (2.56), so it becomes 3.0 - 5.12 = -2.12.
                    if (p[a] > x.half) p[a] -= x.span;
                }
            }
        } else {
            const int r1 = platform::CrtRand();
            const int r2 = platform::CrtRand();
            const int r3 = platform::CrtRand();
            const float u = static_cast<float>(std::sin(r1 * 0.01) * 0.5 + 0.5);
            // u lies in 0..1. v scales r3's sine by half of r2's, so it also lies in 0..1 but
            // gathers near 0.5. Each coordinate then drifts by t × speed, goes through FracF, is
            // moved down by 0.5 and is scaled by the box size.
            const float v = static_cast<float>(std::sin(r3 * 0.01) * (std::sin(r2 * 0.01) * 0.5) + 0.5);
            p[0] = (FracF(u + t * axes[0].speed) - 0.5f) * axes[0].offset;
            p[1] = (FracF(v + t * axes[1].speed) - 0.5f) * axes[1].offset;
            const int r4 = platform::CrtRand();
            const float q = static_cast<float>(std::sin(r4 * 0.01) * 0.5 + 0.5);
            p[2] = (FracF(q + t * axes[2].speed) - 0.5f) * axes[2].offset;
        }
        // instance takes accumulator 0 once per loop pass, hidden instances included. Accumulator
        // 1 applies before the placement and accumulator 2 after it, then the saved world.
        instance = gpu::MatMultiply(instance, g_transformAccumulators[0]);
        gpu::Mat4 world = gpu::MatMultiply(instance, g_transformAccumulators[1]);
        world.m[3][0] += p[0];
        world.m[3][1] += p[1];
        world.m[3][2] += p[2];
        world = gpu::MatMultiply(gpu::MatMultiply(world, g_transformAccumulators[2]), savedWorld);
        // r is drawn for every instance before the test, so the random sequence, and with it the
        // positions, does not depend on which instances are hidden.
        const int r = platform::CrtRand() % 100;
        if (g_scatterCullOn == 1 && ScatterInstanceHidden(bounds, world, viewProjection, jitter, r)) continue;

        g_device->SetTransform(gpu::Transform::World, world);
        if (gradient) {
            // g runs from 0 up to 1 repeats + 1 times across the instances: with count 100 and
            // repeats 1, instance 25 gets 0.5 and instance 50 starts again at 0.
            const float g = FracF(static_cast<float>(i) * static_cast<float>(repeats + 1) / static_cast<float>(count));
            SetBlendedMaterial(material, middle, end, g);
        }
        if (g_shaderDrawOn == 1) {
            g_instanceNumber = i;
            // g_world holds the instance world only while the shader is applied, and is restored
            // before the draw.
            const gpu::Mat4 keptWorld = g_world;
            g_world = world;
            ApplyProjectShader(g_currentShaderSlot, g_shaderCommand, 1);
            g_world = keptWorld;
        }
        DrawSlotItems(slot);
    }
    EndScatterDraw();
}
