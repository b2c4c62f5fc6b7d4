// Operators whose real work is not written yet. Each keeps its own procedure, so identity tests
// and the opcode table stay right, and runs its modifier chain where the finished operator will.
// An operator moves out of this file when it is written.
#include "runtime/engine_state.h"

void OpDrawMesh() { RunModifierChain(); }
void OpSineSwarm() { RunModifierChain(); }
void OpRotate() {}
void OpScale() {}
void OpTranslate() {}
void OpScatterMesh() { RunModifierChain(); }
void OpCameraKey() {}
void OpDualCurveCamera() {}
void OpCurveCamera() {}
void OpRestoreView() {}
void OpItemRange() {}
void OpCaptureLight() {}
void OpMirrorView() {}
void OpSubdivide() {}
void OpSmooth() {}
void OpNoiseDisplace() {}
void OpGridRespace() {}
void OpOrbitCamera() {}
void OpScatterOnPoints() { RunModifierChain(); }
void OpMeshToPoints() {}
void OpRowsAlongPath() {}
void OpTree() { RunModifierChain(); }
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
void OpInstanceAtPoints() {}
