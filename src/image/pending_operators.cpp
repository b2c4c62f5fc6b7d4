// Operators whose real work is not written yet. Each keeps its own procedure, so identity tests
// and the opcode table stay right, and runs its modifier chain where the finished operator will.
// An operator moves out of this file when it is written.
#include "runtime/engine_state.h"

void OpSpotRect() { RunModifierChain(); }
void OpRect() { RunModifierChain(); }
void OpEllipse() { RunModifierChain(); }
void OpSpotSwarm() { RunModifierChain(); }
void OpPlasmaQuad() { RunModifierChain(); }
void OpGradientQuad() { RunModifierChain(); }
void OpChecker() { RunModifierChain(); }
void OpScreenGrid() { RunModifierChain(); }
void OpTextLine() { RunModifierChain(); }
void OpColorStrip() { RunModifierChain(); }
void OpLayerBlend() {}
void OpTextBlock() { RunModifierChain(); }
void OpLoadText() {}
void OpPathPoint() {}
void OpPathSpline() { RunModifierChain(); }
