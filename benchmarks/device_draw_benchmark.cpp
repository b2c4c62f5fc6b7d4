// The device's cost per draw and per frame on the headless device (the software rasteriser):
//   - fixed-function draws of a 12-triangle mesh whose only change between draws is the world matrix;
//   - project-shader draws of the same mesh whose only change is a few constant registers;
//   - an empty frame of the player (a scene that only clears) and a frame with one full-screen pass.
// Every iteration is one frame and ends by waiting for the renderer, so the real time is what a frame
// costs; the CPU time is the main thread's, which is what the draw path itself spends. The "per_draw"
// counter is the CPU time of one draw. The device's counters of the last iteration are reported beside it:
// draws, program changes, OpenGL state groups applied, bytes uploaded and refused calls.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/gpu/math.h"
#include "platform/message_box.h"
#include "platform/resources.h"
#include "player/player.h"
#include "render/materials_lights.h"
#include "render/scratch_mesh.h"
#include "render/texture_slots.h"
#include "runtime/demo_clock.h"
#include "runtime/display.h"
#include "support/headless_player.h"
#include "support/program.h"

namespace {

std::int64_t s_nowNs = 1;
std::int64_t Now() { return s_nowNs; }

// A scene that only clears, and a scene with one full-screen project-shader pass.
const char* const kProject = R"(Header "bench"
ShaderText 1 <<EOF
//vs:vs_quad
//ps:ps_tint
struct VO { float4 pos : POSITION; float2 uv : TEXCOORD0; };
VO vs_quad(float4 p : POSITION, float2 uv : TEXCOORD0) {
    VO o; o.pos = p; o.uv = uv; return o; }
float4 ps_tint(float2 uv : TEXCOORD0) : COLOR { return float4(uv, 0.5, 1); }

EOF
MainStart
FrameLoopStart
Time
SceneCall 1 1 0 p5=99
SceneCall 2 1 100 p5=100
ProgramEnd
SceneStart
ClearColor 0 0 0 255
SceneReturn
SceneStart
ClearColor 0 0 0 255
ShaderQuad 1
SceneReturn
End
)";

// Starts the player headless once for every benchmark of this program.
void StartEngine() {
    static bool started = false;
    if (started) return;
    started = true;
    static std::vector<std::uint8_t> program = AssembleOrDie(kProject);
    platform::RegisterResource(platform::kProjectResource, program);
    if (StartHeadlessPlayer(&Now) != 1) {
        std::fprintf(stderr, "device_draw_benchmark: start-up failed\n");
        std::exit(1);
    }
}

void ShowFrame(double frame) {
    s_nowNs = g_timerBase + static_cast<std::int64_t>(std::llround((frame * kFramePeriodMs + 1e-4) * 1e6));
}

// A unit cube: 24 vertices, 36 indices, 12 triangles.
struct Mesh {
    gpu::BufferId vertices = gpu::kNoBuffer, indices = gpu::kNoBuffer;
};

Mesh MakeCube() {
    static Mesh mesh;
    if (mesh.vertices != gpu::kNoBuffer) return mesh;
    std::vector<EngineVertex> v;
    std::vector<std::uint32_t> idx;
    // Per face: the normal and the two axes across it.
    const float faces[6][3][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
    for (const auto& face : faces) {
        const float* n = face[0];
        const float* a = face[1];
        const float* b = face[2];
        const auto base = static_cast<std::uint32_t>(v.size());
        for (int c = 0; c < 4; ++c) {
            const float s = (c & 1) ? 0.5f : -0.5f, t = (c & 2) ? 0.5f : -0.5f;
            EngineVertex e{};
            e.x = n[0] * 0.5f + a[0] * s + b[0] * t;
            e.y = n[1] * 0.5f + a[1] * s + b[1] * t;
            e.z = n[2] * 0.5f + a[2] * s + b[2] * t;
            e.nx = n[0];
            e.ny = n[1];
            e.nz = n[2];
            e.diffuse = 0xFFFFFFFF;
            e.uv[0][0] = s + 0.5f;
            e.uv[0][1] = t + 0.5f;
            v.push_back(e);
        }
        for (std::uint32_t i : {0u, 1u, 2u, 1u, 3u, 2u}) idx.push_back(base + i);
    }
    mesh.vertices = g_device->CreateBuffer(v.size() * sizeof(EngineVertex));
    mesh.indices = g_device->CreateBuffer(idx.size() * sizeof(std::uint32_t));
    g_device->WriteBuffer(mesh.vertices, 0, v.data(), v.size() * sizeof(EngineVertex));
    g_device->WriteBuffer(mesh.indices, 0, idx.data(), idx.size() * sizeof(std::uint32_t));
    return mesh;
}

gpu::Mat4 Perspective() {
    gpu::Mat4 m{};
    const float zn = 0.1f, zf = 100.f;
    m.m[0][0] = 0.6f;
    m.m[1][1] = 1.f;
    m.m[2][2] = zf / (zf - zn);
    m.m[2][3] = 1.f;
    m.m[3][2] = -zn * zf / (zf - zn);
    return m;
}

// World matrix of draw i: a small spinning cube somewhere on a grid in front of the eye.
gpu::Mat4 WorldOf(int i, int frame) {
    const float x = static_cast<float>(i % 40) * 0.5f - 10.f, y = static_cast<float>((i / 40) % 25) * 0.5f - 6.f;
    return gpu::MatMultiply(gpu::MatRotationYawPitchRoll(0.01f * static_cast<float>(i + frame), 0.3f, 0.f),
                            gpu::MatTranslation(x, y, 12.f));
}

// The state the draws share: a lit, textured mesh draw after a scene start.
void PrepareMeshState(const Mesh& mesh) {
    gpu::Device& d = *g_device;
    d.SetRenderTarget(d.BackBuffer());
    d.SetVertexShader(gpu::kNoShader);
    d.SetPixelShader(gpu::kNoShader);
    d.Rs().zEnable = true;
    d.Rs().zWrite = true;
    d.Rs().cull = gpu::Cull::CCW;
    d.Rs().alphaBlend = false;
    d.Rs().lighting = true;
    d.Rs().specularEnable = true;
    gpu::Light light{};
    light.type = gpu::LightType::Directional;
    light.diffuse = {1, 1, 1, 1};
    light.direction[0] = 0.3f;
    light.direction[1] = -1.f;
    light.direction[2] = 0.5f;
    d.SetLight(0, light);
    d.EnableLight(0, true);
    for (int i = 1; i < 8; ++i) d.EnableLight(i, false);
    d.SetMaterial(g_materialTable[kMaterialCount - 1]);
    d.SetTexture(0, g_textureSlots[0] != gpu::kNoTexture ? g_textureSlots[0] : d.BackBuffer());
    d.SetTransform(gpu::Transform::View, gpu::MatIdentity());
    d.SetTransform(gpu::Transform::Projection, Perspective());
    d.SetLayout(gpu::VertexLayout::Engine());
    d.SetStream(mesh.vertices);
    d.SetIndices(mesh.indices);
}

// The device's counters of one iteration (a scene, or a whole player frame), as benchmark counters.
void ReportDeviceCounters(benchmark::State& state, const gpu::DeviceCounters& c) {
    state.counters["draws"] = static_cast<double>(c.draws);
    state.counters["programs"] = static_cast<double>(c.programChanges);
    state.counters["states"] = static_cast<double>(c.stateApplications);
    state.counters["uploaded"] = benchmark::Counter(static_cast<double>(c.bytesUploaded),
                                                    benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    state.counters["refused"] = static_cast<double>(c.refusedCalls);
}

void SetPerDrawCounter(benchmark::State& state, int draws) {
    state.counters["per_draw"] = benchmark::Counter(static_cast<double>(draws),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void BM_FixedFunctionDraws(benchmark::State& state) {
    StartEngine();
    const int draws = static_cast<int>(state.range(0));
    const Mesh mesh = MakeCube();
    gpu::Device& d = *g_device;
    // A texture other than the target for stage 0.
    static gpu::TextureId texture = d.CreateTexture(64, 64, 1, gpu::Format::BGRA8, false);
    d.FillTexture(texture, 0xFF80C0FF);
    int frame = 0;
    for (auto _ : state) {
        d.ResetCounters();
        PrepareMeshState(mesh);
        d.SetTexture(0, texture);
        d.Clear(true, true, 0xFF000000, 1.f);
        for (int i = 0; i < draws; ++i) {
            d.SetTransform(gpu::Transform::World, WorldOf(i, frame));
            d.DrawIndexed(gpu::Prim::TriangleList, 0, 12);
        }
        glFinish();
        ++frame;
    }
    SetPerDrawCounter(state, draws);
    ReportDeviceCounters(state, d.Counters());
}

void BM_ShaderDraws(benchmark::State& state) {
    StartEngine();
    const int draws = static_cast<int>(state.range(0));
    const Mesh mesh = MakeCube();
    gpu::Device& d = *g_device;
    static gpu::ShaderId vs = gpu::kNoShader, ps = gpu::kNoShader;
    if (vs == gpu::kNoShader) {
        std::string log;
        vs = d.CreateShader(gpu::ShaderStage::Vertex, R"(
layout(std140, binding = 0) uniform Registers { vec4 c[256]; };
layout(location = 0) in vec3 inPosition;
layout(location = 4) in vec2 inUv;
layout(location = 0) out vec4 outUv;
void main() {
    vec4 p = vec4(inPosition, 1.0);
    gl_Position = gpu_PixelCentre(vec4(dot(p, c[0]), dot(p, c[1]), dot(p, c[2]), dot(p, c[3])));
    outUv = vec4(inUv, 0.0, 1.0);
}
)",
                            &log);
        ps = d.CreateShader(gpu::ShaderStage::Pixel, R"(
layout(std140, binding = 1) uniform Registers { vec4 c[256]; };
layout(location = 0) in vec4 inUv;
layout(location = 0) out vec4 outColour;
void main() { outColour = gpu_AlphaTest(gpu_PixelInput(inUv) * c[0]); }
)",
                            &log);
        if (vs == gpu::kNoShader || ps == gpu::kNoShader) {
            state.SkipWithError(("shader: " + log).c_str());
            return;
        }
    }
    const gpu::Mat4 projection = Perspective();
    int frame = 0;
    for (auto _ : state) {
        d.ResetCounters();
        PrepareMeshState(mesh);
        d.SetVertexShader(vs);
        d.SetPixelShader(ps);
        d.Clear(true, true, 0xFF000000, 1.f);
        for (int i = 0; i < draws; ++i) {
            // The transposed world-view-projection in c0..c3, a colour in pixel c0.
            const gpu::Mat4 m = gpu::MatTranspose(gpu::MatMultiply(WorldOf(i, frame), projection));
            d.SetVertexConstantF(0, reinterpret_cast<const gpu::Vec4*>(&m), 4);
            const gpu::Vec4 colour{static_cast<float>(i % 7) / 7.f, 0.5f, 1.f, 1.f};
            d.SetPixelConstantF(0, &colour, 1);
            d.DrawIndexed(gpu::Prim::TriangleList, 0, 12);
        }
        glFinish();
        ++frame;
    }
    SetPerDrawCounter(state, draws);
    ReportDeviceCounters(state, d.Counters());
}

// Whole player frames: the frame walk, the scene start, the clear, the frame-end reset.
void RunFrames(benchmark::State& state, double frame) {
    StartEngine();
    for (auto _ : state) {
        ShowFrame(frame);
        RenderFrame();
        glFinish();
    }
    ReportDeviceCounters(state, g_device->FrameCounters());
}

void BM_EmptyFrame(benchmark::State& state) { RunFrames(state, 10); }

// Where an empty frame's time goes: one clear of the back buffer's viewport (colour or depth), as the
// scene start and the frame end make them, waited for.
void BM_ViewportClear(benchmark::State& state) {
    StartEngine();
    gpu::Device& d = *g_device;
    d.SetRenderTarget(d.BackBuffer());
    const bool colour = state.range(0) == 1;
    for (auto _ : state) {
        d.Clear(colour, !colour, 0xFF000000, 1.f);
        glFinish();
    }
    state.SetLabel(colour ? "colour" : "depth");
}
void BM_FullScreenPass(benchmark::State& state) { RunFrames(state, 150); }

BENCHMARK(BM_FixedFunctionDraws)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShaderDraws)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewportClear)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullScreenPass)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
