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
void OpDots() {}
void OpScreenGrid() { RunModifierChain(); }
void OpInvert() {}
void OpZoomBlur() {}
void OpTextLine() { RunModifierChain(); }
void OpDesaturate() {}
void OpAlphaFromLuma() {}
void OpLevels() {}
void OpDisplaceRGB() {}
void OpZoomDisplaceRGB() {}
void OpDirectionalBlur() {}
void OpFractal() {}
void OpSineColor() {}
void OpGradientMap() {}
void OpAdjustHSL() {}
void OpSharpen() {}
void OpEmboss() {}
void OpDrawImage() {}
void OpFillColorKeepAlpha() {}
void OpSetAlpha() {}
void OpColorStrip() { RunModifierChain(); }
void OpInvertAlpha() {}
void OpAlphaMask() {}
void OpSwirlDisplace() {}
void OpLayerBlend() {}
void OpCopyAlpha() {}
void OpGlow() {}
void OpDisplace() {}
void OpShowAlpha() {}
void OpColorMultiply() {}
void OpMirrorEdges() {}
void OpTextBlock() { RunModifierChain(); }
void OpLoadText() {}
void OpLodBlur() {}
void OpMaskedLodBlur() {}
void OpPathPoint() {}
void OpPathSpline() { RunModifierChain(); }
void OpFbmNoise() {}
void OpNormalMap() {}
void OpHalftone() {}
void OpPositionFromDepth() {}
void OpShadow() {}
void OpDepthView() {}
void OpPosterize() {}
