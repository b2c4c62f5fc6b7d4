// The texture-stage command: texture, coordinate source and operation of one fixed-function stage,
// with the two-stage bump-environment set-up.
#include "render/render_state.h"
#include "runtime/engine_state.h"

namespace {

constexpr std::uint32_t kTextureTransformCount2 = 2;

const gpu::TexOp kOperations[10] = {
    gpu::TexOp::Modulate,    gpu::TexOp::Modulate2x,  gpu::TexOp::Modulate4x, gpu::TexOp::Add,
    gpu::TexOp::AddSigned,   gpu::TexOp::AddSigned2x, gpu::TexOp::Subtract,   gpu::TexOp::AddSmooth,
    gpu::TexOp::ModulateAlphaAddColor, gpu::TexOp::DotProduct3,
};

}  // namespace

void OpTextureStage() {
    const std::int32_t stage = ReadParam(g_pc, 1);
    const std::int32_t source = ReadParam(g_pc, 3);
    const std::int32_t operation = ReadParam(g_pc, 4);
    const std::int32_t pair = ReadParam(g_pc, 5);
    if (stage < 0 || stage >= gpu::kStages) return;  // the device has stages 0..7 only
    BindTexture(stage, ReadParam(g_pc, 2), 2);

    gpu::StageState& s = g_device->Stage(stage);
    s.textureTransformFlags = kTextureTransformCount2;
    if (source == 0) s.texCoordIndex = gpu::TexCoordIndex(gpu::TexGen::PassThrough);
    else if (source == 1) s.texCoordIndex = gpu::TexCoordIndex(gpu::TexGen::Reflection);
    else if (source == 2) s.texCoordIndex = gpu::TexCoordIndex(gpu::TexGen::SphereMap);

    if (operation >= 0 && operation <= 9) {
        s.colorOp = s.alphaOp = kOperations[operation];
    } else if (operation == 10 && stage > 0) {
        gpu::StageState& before = g_device->Stage(stage - 1);
        before.colorOp = gpu::TexOp::Modulate;
        before.colorArg1 = gpu::TexArg::Texture;
        before.colorArg2 = gpu::TexArg::Diffuse;
        before.alphaOp = gpu::TexOp::SelectArg1;
        before.alphaArg1 = gpu::TexArg::Texture;
        s.colorOp = gpu::TexOp::BumpEnvMap;
        s.colorArg1 = gpu::TexArg::Texture;
        s.colorArg2 = gpu::TexArg::Current;
        s.bumpMat[0][0] = 1.f;
        s.bumpMat[0][1] = 0.f;
        s.bumpMat[1][0] = 0.f;
        s.bumpMat[1][1] = 1.f;
    } else if (operation == 11 && stage > 0) {
        s.colorOp = gpu::TexOp::Modulate;
        s.colorArg1 = gpu::TexArg::Texture;
        s.colorArg2 = gpu::TexArg::Diffuse;
    }
    // Pairs 0..4 exist in the engine vertex; another value keeps pair 0.
    if (source == 0 && pair >= 0 && pair <= 4) {
        s.texCoordIndex = gpu::TexCoordIndex(gpu::TexGen::PassThrough, static_cast<std::uint32_t>(pair));
    }
}
