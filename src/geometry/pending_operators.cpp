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
void OpSineSwarm() { RunModifierChain(); }
void OpPlane() { RunModifierChain(); }
void OpLoadXMesh() {}
void OpDrawXMesh() { RunModifierChain(); }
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
void OpSubdivide() {}
void OpSmooth() {}
void OpSelBox() {}
void OpCopyUv0To1() {}
void OpUvPlanar() {}
void OpUvSpherical() {}
void OpSineDeformY() {}
void OpNoiseDisplace() {}
void OpGridRespace() {}
void OpRowsAlongPath() {}
void OpTree() { RunModifierChain(); }
void OpRowScaleXZ() {}
void OpRowOffsetY() {}
void OpUvRotate() {}
void OpUvScale() {}
void OpDisplacedGrid() { RunModifierChain(); }
void OpTriangleMosaic() { RunModifierChain(); }
void OpUnweldFaces() {}
void OpImageDisplace() {}
void OpUvFromDepth() {}
void OpLoadObj() {}
void OpImportFbx() {}
