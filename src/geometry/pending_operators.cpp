// Operators whose real work is not written yet. Each keeps its own procedure, so identity tests
// and the opcode table stay right, and runs its modifier chain where the finished operator will.
// An operator moves out of this file when it is written.
#include "runtime/engine_state.h"

void OpSelMove() {}
void OpSelScale() {}
void OpSelRotate() {}
void OpUvTwirl() {}
void OpUvBulge() {}
void OpUvWave() {}
void OpUvOffset() {}
void OpUvFlip() {}
void OpUvMultiply() {}
void OpQuadSpin() {}
void OpTwist() {}
void OpLitQuad() { RunModifierChain(); }
void OpSphere() { RunModifierChain(); }
void OpSineScale() {}
void OpTube() { RunModifierChain(); }
void OpDrawMesh() { RunModifierChain(); }
void OpSineSwarm() { RunModifierChain(); }
void OpRotate() {}
void OpScale() {}
void OpTranslate() {}
void OpScatterMesh() { RunModifierChain(); }
void OpPlane() { RunModifierChain(); }
void OpCameraKey() {}
void OpDualCurveCamera() {}
void OpCurveCamera() {}
void OpRestoreView() {}
void OpItemRange() {}
void OpSelClampBox() {}
void OpSelSphere() {}
void OpSelNone() {}
void OpSelInvert() {}
void OpSelAll() {}
void OpSelDeselectLattice() {}
void OpTorus() { RunModifierChain(); }
void OpSelTaper() {}
void OpSelShear() {}
void OpBox() { RunModifierChain(); }
void OpCaptureLight() {}
void OpMirrorView() {}
void OpSubdivide() {}
void OpSmooth() {}
void OpSelBox() {}
void OpCopyUv0To1() {}
void OpUvPlanar() {}
void OpUvSpherical() {}
void OpSineDeformY() {}
void OpNoiseDisplace() {}
void OpGridRespace() {}
void OpOrbitCamera() {}
void OpScatterOnPoints() { RunModifierChain(); }
void OpMeshToPoints() {}
void OpRowsAlongPath() {}
void OpTree() { RunModifierChain(); }
void OpRowScaleXZ() {}
void OpRowOffsetY() {}
void OpUvRotate() {}
void OpUvScale() {}
void OpDisplacedGrid() { RunModifierChain(); }
void OpLookFromLight() {}
void OpProjectionMode() {}
void OpTriangleMosaic() { RunModifierChain(); }
void OpScatterSpinWire() { RunModifierChain(); }
void OpScatterSpinTethered() { RunModifierChain(); }
void OpUnweldFaces() {}
void OpTextureToImage() {}
void OpImageToPoints() {}
void OpScatterSource() {}
void OpImageDisplace() {}
void OpMeshBounds() {}
void OpScatterCull() {}
void OpUvFromDepth() {}
void OpInstanceAtPoints() {}
