// Scatter variants of the stored-mesh drawer: spinning instances tethered to an anchor by lines,
// spinning instances drawn filled and as wireframe strips, and groups of turned instances on the
// points of a point set with an optional item mesh for the last group.
#include <cmath>

#include "geometry/point_sets.h"
#include "geometry/scatter.h"
#include "platform/crt_random.h"
#include "platform/gpu/math.h"
#include "render/materials_lights.h"
#include "render/mesh_slots.h"
#include "render/project_shaders.h"
#include "render/scratch_draw.h"
#include "render/scratch_mesh.h"
#include "render/texture_slots.h"
#include "render/transforms.h"
#include "runtime/command.h"
#include "runtime/demo_clock.h"
#include "runtime/display.h"
#include "runtime/interpreter.h"
#include "runtime/numeric.h"

namespace {

constexpr std::uint32_t kTetherColour = 0x00FF0000;

// The random position of one spinning instance (four draws) in the drifting box.
gpu::Vec3 SpinPosition(const float box[3], const float speed[3]) {
    const int r1 = platform::CrtRand();
    const int r2 = platform::CrtRand();
    const int r3 = platform::CrtRand();
    const int r4 = platform::CrtRand();
    const double a = std::sin(r1 / 100.0) * 0.5 + 0.5;
    const double b = std::sin(r2 / 100.0) * 0.5;
    const double c = std::sin(r3 / 100.0) * b + 0.5;
    const double e = std::sin(r4 / 100.0) * 0.5 + 0.5;
    const double now = g_frameTime;
    return {(FracF(static_cast<float>(speed[0] * now / 10.0 + a)) - 0.5f) * box[0],
            (FracF(static_cast<float>(speed[1] * now / 10.0 + c)) - 0.5f) * box[1],
            (FracF(static_cast<float>(speed[2] * now / 10.0 + e)) - 0.5f) * box[2]};
}

// Instance i's spin: i x rate x T degrees (3.14 for pi) about each axis, T = time / 1000 + 10,000.
gpu::Mat4 SpinRotation(std::int32_t i, const float rate[3]) {
    const double t = g_frameTime / 1000.0 + 10000.0;
    const auto angle = [&](float r) { return static_cast<float>(i * static_cast<double>(r) * t * kPiRough / 180.0); };
    return gpu::MatRotationYawPitchRoll(angle(rate[0]), angle(rate[1]), angle(rate[2]));
}

// M x acc1 x rotation x translation x acc2 (the caller multiplies the saved world on the right).
gpu::Mat4 PlacedInstance(const gpu::Mat4& instance, const gpu::Mat4& rotation, const gpu::Vec3& position) {
    gpu::Mat4 m = gpu::MatMultiply(instance, g_transformAccumulators[1]);
    m = gpu::MatMultiply(m, rotation);
    m = gpu::MatMultiply(m, gpu::MatTranslation(position.x, position.y, position.z));
    return gpu::MatMultiply(m, g_transformAccumulators[2]);
}

// The parameters both spinning scatters share.
struct SpinScatter {
    std::int32_t slot, material, middle, end, count;
    float box[3], speed[3], rate[3];
};

bool ReadSpinScatter(SpinScatter* s) {
    s->slot = ReadParam(g_pc, 1);
    s->material = ReadParam(g_pc, 3);
    s->middle = ReadParam(g_pc, 15);
    s->end = ReadParam(g_pc, 16);
    s->count = ReadParam(g_pc, 5);
    for (int a = 0; a < 3; ++a) {
        s->box[a] = ScaledParam(6 + a, 1000.0);
        s->speed[a] = ScaledParam(9 + a, 1000.0);
        s->rate[a] = ScaledParam(12 + a, 1000.0);
    }
    return MaterialInRange(s->material) && MaterialInRange(s->middle) && MaterialInRange(s->end);
}

// Starts the drawer: common start, identity accumulators, the item range and the chain.
bool StartVariant(std::int32_t slot, bool indices, gpu::Mat4* savedWorld) {
    if (!BeginMeshDraw(slot, ReadParam(g_pc, 2), -1, ReadParam(g_pc, 4), indices)) return false;
    *savedWorld = g_world;
    ResetAccumulators();
    g_itemFirst = 0;
    g_itemLast = g_scratchTriangleCount;
    return true;
}

}  // namespace

// p1 slot, p2 texture, p3 material (gradient start), p4 blend preset, p5 count, p6..p8 box size and
// p9..p11 drift speed (thousandths), p12..p14 spin rates (thousandths of a degree per frame and
// index), p15 and p16 gradient materials, p17..p19 anchor of the tether lines (thousandths).
void OpScatterSpinTethered() {
    SpinScatter s{};
    if (!ReadSpinScatter(&s)) return;
    const gpu::Vec3 anchor{ScaledParam(17, 1000.0), ScaledParam(18, 1000.0), ScaledParam(19, 1000.0)};
    gpu::Mat4 savedWorld{};
    if (!StartVariant(s.slot, true, &savedWorld)) return;
    RunModifierChain();
    ClampItemRange();
    gpu::Mat4 instance = IdentityMatrix;
    platform::CrtSrand(0);
    const std::int32_t count = s.count < kScratchVertices / 2 ? s.count : kScratchVertices / 2;
    for (std::int32_t i = 0; i < count; ++i) {
        const gpu::Vec3 position = SpinPosition(s.box, s.speed);
        const gpu::Mat4 rotation = SpinRotation(i, s.rate);
        instance = gpu::MatMultiply(instance, g_transformAccumulators[0]);
        const gpu::Mat4 world = gpu::MatMultiply(PlacedInstance(instance, rotation, position), savedWorld);
        g_device->SetTransform(gpu::Transform::World, world);

        EngineVertex& from = g_scratchVertices[2 * i];
        EngineVertex& to = g_scratchVertices[2 * i + 1];
        from.x = anchor.x;
        from.y = anchor.y;
        from.z = anchor.z;
        to.x = world.m[3][0];
        to.y = world.m[3][1];
        to.z = world.m[3][2] - 1.f;
        from.diffuse = to.diffuse = kTetherColour;

        SetBlendedMaterial(s.material, s.middle, s.end, FracF(static_cast<float>(i) / static_cast<float>(count)));
        if (g_shaderDrawOn == 1) {
            const gpu::Mat4 keptWorld = g_world;
            g_world = world;
            ApplyMaterialShader(g_materialShaderSlot);
            g_world = keptWorld;
        }
        DrawSlotItems(s.slot);
    }
    EndScatterDraw();
    SetMaterialChecked(&g_materialTable[s.material]);
    g_device->SetTexture(0, gpu::kNoTexture);
    g_device->Rs().antialiasedLines = true;
    if (count > 0) {
        g_device->DrawUser(gpu::Prim::LineList, g_scratchVertices, static_cast<std::uint32_t>(count),
                           sizeof(EngineVertex));
    }
}

// p1..p16 as the tethered scatter (p3 the gradient start), p17 gradient repeats; every instance is
// drawn as a triangle list and as a line strip through the same vertices (three per triangle).
void OpScatterSpinWire() {
    SpinScatter s{};
    if (!ReadSpinScatter(&s)) return;
    const std::int32_t repeats = ReadParam(g_pc, 17);
    gpu::Mat4 savedWorld{};
    if (!StartVariant(s.slot, false, &savedWorld)) return;
    RunModifierChain();
    ClampItemRange();
    gpu::Mat4 instance = IdentityMatrix;
    platform::CrtSrand(0);
    // Vertices are read three per triangle from the slot's buffer.
    std::int32_t last = g_itemLast;
    if (last > g_meshSlotVertexCount[s.slot] / 3) last = g_meshSlotVertexCount[s.slot] / 3;
    const std::int32_t first = g_itemFirst;
    for (std::int32_t i = 0; i < s.count; ++i) {
        const gpu::Vec3 position = SpinPosition(s.box, s.speed);
        const gpu::Mat4 rotation = SpinRotation(i, s.rate);
        instance = gpu::MatMultiply(instance, g_transformAccumulators[0]);
        const gpu::Mat4 world = gpu::MatMultiply(PlacedInstance(instance, rotation, position), savedWorld);
        g_device->SetTransform(gpu::Transform::World, world);
        const float g = FracF(static_cast<float>(i) * static_cast<float>(repeats + 1) / static_cast<float>(s.count));
        SetBlendedMaterial(s.material, s.middle, s.end, g);
        const gpu::Mat4 keptWorld = g_world;
        g_world = world;
        ApplyProjectShader(g_currentShaderSlot, g_shaderCommand, 0);
        g_world = keptWorld;
        if (last > first) {
            const auto start = static_cast<std::uint32_t>(3 * first);
            const auto primitives = static_cast<std::uint32_t>(last - first);
            g_device->Draw(gpu::Prim::TriangleList, start, primitives);
            g_device->Draw(gpu::Prim::LineStrip, start, primitives);
        }
    }
    EndScatterDraw();
}

// p1 slot, p2 texture, p3 material, p4 blend preset, p5 points n, p6..p8 point scale (thousandths),
// p9..p11 turn per item index (thousandths of a degree), p12..p14 jitter (thousandths of a thousandth
// per random unit), p15, p16 gradient materials, p17 gradient repeats, p18 items per point, p19 point set.
void OpScatterOnPoints() {
    const std::int32_t slot = ReadParam(g_pc, 1), material = ReadParam(g_pc, 3);
    const std::int32_t middle = ReadParam(g_pc, 15), end = ReadParam(g_pc, 16);
    const std::int32_t set = ReadParam(g_pc, 19);
    if (!MaterialInRange(material) || !MaterialInRange(middle) || !MaterialInRange(end) || !PointSetInRange(set)) {
        return;
    }
    const std::int32_t count = ReadParam(g_pc, 5), items = ReadParam(g_pc, 18), repeats = ReadParam(g_pc, 17);
    float scale[3], turn[3], jitter[3];
    for (int a = 0; a < 3; ++a) {
        scale[a] = ScaledParam(6 + a, 1000.0);
        turn[a] = ScaledParam(9 + a, 1000.0);
        jitter[a] = ScaledParam(12 + a, 1000.0);
    }
    gpu::Mat4 savedWorld{};
    if (!StartVariant(slot, true, &savedWorld)) return;
    g_itemMesh.enabled = 0;
    RunModifierChain();
    ClampItemRange();
    gpu::Mat4 instance = IdentityMatrix;
    platform::CrtSrand(0);
    const ItemMeshSettings item = g_itemMesh;
    const bool itemMeshOn = item.enabled == 1 && MeshSlotInRange(item.meshSlot) && MaterialInRange(item.material);
    for (std::int32_t i = 0; i < count; ++i) {
        for (int k = 0; k < 4; ++k) platform::CrtRand();
        if (items <= 0) continue;
        const PointRecord& point = g_pointPositions[set][i];
        const float g = FracF(static_cast<float>(i) * static_cast<float>(repeats + 1) / static_cast<float>(count));
        for (std::int32_t m = 0; m < items; ++m) {
            const std::int32_t j = i + m;
            const int r1 = platform::CrtRand();
            const int r2 = platform::CrtRand();
            const int r3 = platform::CrtRand();
            const gpu::Vec3 position{
                static_cast<float>(point.x * scale[0] + r1 * static_cast<double>(jitter[0]) / 1000.0),
                static_cast<float>(point.y * scale[1] + r2 * static_cast<double>(jitter[1]) / 1000.0),
                static_cast<float>(point.z * scale[2] + r3 * static_cast<double>(jitter[2]) / 1000.0)};
            const auto angle = [&](float t) {
                return static_cast<float>(j * static_cast<double>(t) * kPiRough / 180.0);
            };
            const gpu::Mat4 rotation = gpu::MatRotationYawPitchRoll(angle(turn[0]), angle(turn[1]), angle(turn[2]));
            instance = gpu::MatMultiply(instance, g_transformAccumulators[0]);
            const gpu::Mat4 placed = PlacedInstance(instance, rotation, position);
            gpu::Mat4 world = gpu::MatMultiply(placed, savedWorld);
            g_device->SetTransform(gpu::Transform::World, world);
            SetBlendedMaterial(material, middle, end, g);
            if (g_shaderDrawOn == 1) {
                const gpu::Mat4 keptWorld = g_world;
                g_world = world;
                ApplyMaterialShader(g_materialShaderSlot);
                g_world = keptWorld;
            }
            std::int32_t drawSlot = slot;
            if (i == count - 1 && itemMeshOn) {
                drawSlot = item.meshSlot;
                g_device->SetStream(g_meshSlotVB[drawSlot]);
                g_device->SetIndices(g_meshSlotIB[drawSlot]);
                SetScratchCountsFromSlot(drawSlot);
                g_itemFirst = 0;
                g_itemLast = g_meshSlotTriangleCount[drawSlot];
                BindTexture(0, item.texture, 0);
                SetMaterialChecked(&g_materialTable[item.material]);
                if (item.matrixMode == 1) {
                    world = gpu::MatMultiply(
                        gpu::MatTranslation(placed.m[3][0], placed.m[3][1], placed.m[3][2]), savedWorld);
                    g_device->SetTransform(gpu::Transform::World, world);
                }
            }
            DrawSlotItems(drawSlot);
        }
    }
    EndScatterDraw();
}
