// Fixed-function texture-stage settings shared by the texture-stage command and the layer blend.
#pragma once

#include <cstdint>

#include "platform/gpu/device.h"

// Texture-transform flags of a stage that reads two-component coordinates.
constexpr std::uint32_t kTextureTransformCount2 = 2;

// The ten stage operations, in the order the commands number them.
constexpr int kStageOperationCount = 10;
extern const gpu::TexOp kStageOperations[kStageOperationCount];

// The stage's texture times the diffuse colour.
void SetStageModulateDiffuse(gpu::StageState& stage);
// The bump-environment pair: `before` modulates its texture by the diffuse colour and takes alpha
// from its texture, and `bump` offsets the next stage's coordinates by its texture with the identity
// bump matrix.
void SetBumpEnvironment(gpu::StageState& before, gpu::StageState& bump);
