// Operators whose real work is not written yet. Each keeps its own procedure, so identity tests
// and the opcode table stay right, and runs its modifier chain where the finished operator will.
// An operator moves out of this file when it is written.
#include "runtime/engine_state.h"

void OpBlendMode() {}
void OpDepthOn() {}
void OpDepthOff() {}
void OpCaptureToTexture() {}
void OpMaterial() {}
void OpPointLight() {}
void OpDirectionalLight() {}
void OpTextureStage() {}
void OpCullMode() {}
void OpFogOn() {}
void OpCaptureScreen() {}
void OpViewportRect() {}
void OpColorWriteMode() {}
void OpStoreMesh() {}
void OpClearMeshSlot() {}
void OpMeshEnd() {}
void OpBindTextureMaterial() {}
void OpSelectGrabSize() {}
void OpMaterialShader() {}
void OpSamplerAddress() {}
void OpRenderTarget() {}
void OpProjection() {}
void OpDepthWrite() {}
void OpCompileEditedShader() {}
void OpRebuildTargetMips() {}
void OpSetItemMesh() {}
void OpShaderText() {}
void OpUseShader() {}
void OpMaterialConstants() {}
void OpFogParams() {}
void OpVertexTexture() {}
void OpShaderQuad() {}
void OpPixelShaderOverride() {}
void OpSetCullOverride() {}
void OpViewportFull() {}
void OpParticleQuads() {}
