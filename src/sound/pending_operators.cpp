// Operators whose real work is not written yet. Each keeps its own procedure, so identity tests
// and the opcode table stay right, and runs its modifier chain where the finished operator will.
// An operator moves out of this file when it is written.
#include "runtime/engine_state.h"

void OpSynthOscillator() {}
void OpSynthCurveEnvelope() {}
void OpStoreSampleA() {}
void OpSynthMix() {}
void OpSynthHarmonics() {}
void OpSynthDetunedHarmonics() {}
void OpHighPass() {}
void OpLowPass() {}
void OpSweptLowPass() {}
void OpResonator() {}
void OpSlew() {}
void OpKneeShape() {}
void OpNormalize() {}
void OpLoopCrossfade() {}
void OpReverb() {}
void OpChorus() {}
void OpGraphicEq() {}
void OpLoadWave() {}
void OpSynthShift() {}
void OpSynthResample() {}
void OpSynthStore() {}
void OpSynthMirror() {}
void OpSynthLength() {}
void OpStringSynth() {}
void OpTrackPattern() {}
void OpTrackHeader() {}
void OpTrackRow() {}
void OpTrackEnd() {}
void OpFold() {}
void OpSmearEcho() {}
void OpGraphicEqRel() {}
void OpBandEq() {}
void OpSynthPinkNoise() {}
void OpSynthPluck() {}
void OpSynthReverse() {}
void OpFadeEdges() {}
