// Operators whose real work is not written yet. Each keeps its own procedure, so identity tests
// and the opcode table stay right, and runs its modifier chain where the finished operator will.
// An operator moves out of this file when it is written.
#include "runtime/engine_state.h"

void OpSineSwarm() { RunModifierChain(); }
void OpSubdivide() {}
void OpSmooth() {}
void OpNoiseDisplace() {}
void OpGridRespace() {}
void OpRowsAlongPath() {}
void OpTree() { RunModifierChain(); }
void OpDisplacedGrid() { RunModifierChain(); }
void OpTriangleMosaic() { RunModifierChain(); }
void OpUnweldFaces() {}
void OpImageDisplace() {}
