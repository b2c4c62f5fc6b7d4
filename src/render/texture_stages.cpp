// The texture-stage command: texture, coordinate source and operation of one fixed-function stage,
// with the two-stage bump-environment set-up.
#include "render/texture_stages.h"

#include "render/texture_slots.h"
#include "runtime/command.h"
#include "runtime/display.h"

const gpu::TexOp kStageOperations[kStageOperationCount] = {
    gpu::TexOp::Modulate,    gpu::TexOp::Modulate2x,  gpu::TexOp::Modulate4x, gpu::TexOp::Add,
    gpu::TexOp::AddSigned,   gpu::TexOp::AddSigned2x, gpu::TexOp::Subtract,   gpu::TexOp::AddSmooth,
    gpu::TexOp::ModulateAlphaAddColor, gpu::TexOp::DotProduct3,
};

void SetStageModulateDiffuse(gpu::StageState& stage) {
    stage.colorOp = gpu::TexOp::Modulate;
    stage.colorArg1 = gpu::TexArg::Texture;
    stage.colorArg2 = gpu::TexArg::Diffuse;
}

void SetBumpEnvironment(gpu::StageState& before, gpu::StageState& bump) {
    SetStageModulateDiffuse(before);
    before.alphaOp = gpu::TexOp::SelectArg1;
    before.alphaArg1 = gpu::TexArg::Texture;
    bump.colorOp = gpu::TexOp::BumpEnvMap;
    bump.colorArg1 = gpu::TexArg::Texture;
    bump.colorArg2 = gpu::TexArg::Current;
    bump.bumpMat[0][0] = 1.f;
    bump.bumpMat[0][1] = 0.f;
    bump.bumpMat[1][0] = 0.f;
    bump.bumpMat[1][1] = 1.f;
}

namespace {

// The coordinate sources of the command: the vertex's pairs, the camera-space reflection vector, the
// sphere map.
constexpr std::int32_t kSourcePairs = 0;
constexpr std::int32_t kSourceReflection = 1;
constexpr std::int32_t kSourceSphereMap = 2;
// The operations after the stage-operation table: the bump-environment pair with the stage before, and
// texture times diffuse.
constexpr std::int32_t kOperationBumpEnvironment = kStageOperationCount;
constexpr std::int32_t kOperationModulateDiffuse = kStageOperationCount + 1;

}  // namespace

// p1 stage 0..7, p2 texture (as BindTexture), p3 coordinate source (0 pairs, 1 reflection, 2 sphere map),
// p4 operation (0..9 the table, 10 bump environment, 11 texture x diffuse), p5 coordinate pair 0..4 for source 0.
void OpTextureStage() {
    const std::int32_t stage = ReadParam(g_pc, 1);
    const std::int32_t source = ReadParam(g_pc, 3);
    const std::int32_t operation = ReadParam(g_pc, 4);
    const std::int32_t pair = ReadParam(g_pc, 5);
    if (stage < 0 || stage >= gpu::kStages) return;  // the device has stages 0..7 only
    BindTexture(stage, ReadParam(g_pc, 2), 2);

    gpu::StageState& s = g_device->Stage(stage);
    s.textureTransformFlags = kTextureTransformCount2;
    if (source == kSourcePairs) s.texCoordIndex = gpu::TexCoordIndex(gpu::TexGen::PassThrough);
    else if (source == kSourceReflection) s.texCoordIndex = gpu::TexCoordIndex(gpu::TexGen::Reflection);
    else if (source == kSourceSphereMap) s.texCoordIndex = gpu::TexCoordIndex(gpu::TexGen::SphereMap);

    if (operation >= 0 && operation < kStageOperationCount) {
        s.colorOp = s.alphaOp = kStageOperations[operation];
    } else if (operation == kOperationBumpEnvironment && stage > 0) {
        SetBumpEnvironment(g_device->Stage(stage - 1), s);
    } else if (operation == kOperationModulateDiffuse && stage > 0) {
        SetStageModulateDiffuse(s);
    }
    // Pairs 0..4 exist in the engine vertex; another value keeps pair 0.
    if (source == kSourcePairs && pair >= 0 && pair <= 4) {
        s.texCoordIndex = gpu::TexCoordIndex(gpu::TexGen::PassThrough, static_cast<std::uint32_t>(pair));
    }
}
