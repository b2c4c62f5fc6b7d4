// Colour and alpha passes: each changes every pixel of the current viewport on its own, reading the
// target through screen copy #0 and, where named, a second texture on stage 1.
#include "image/screen_pass.h"
#include "render/builtin_shaders.h"
#include "render/presets.h"
#include "render/texture_slots.h"
#include "runtime/command.h"
#include "runtime/numeric.h"

namespace {

// Screen copy #0 on stage 0, constants p1..pn scaled by `divisor` into c0.., then the pass.
void ScaledPass(gpu::ShaderId pixelShader, int count, double divisor) {
    BindScreenCopySource();
    for (int i = 0; i < count; ++i) SetPassConstant(i, ScaledParam(i + 1, divisor));
    RunPass(pixelShader);
}

}  // namespace

// p1 amount toward grey, 1/256.
void OpDesaturate() { ScaledPass(DesaturatePS, 1, 256.0); }

// p1 hue shift in degrees (as radians of turns), p2 saturation 1/256 + 1, p3 contrast, p4 brightness 1/256.
void OpAdjustHSL() {
    BindScreenCopySource();
    SetPassConstant(0, ScaledParam(1, 180.0 / kPi));
    SetPassConstant(1, ScaledParam(2, 256.0, 1.0));
    SetPassConstant(2, ScaledParam(3, 256.0));
    SetPassConstant(3, ScaledParam(4, 256.0));
    SetPassConstant(4, 1.f);
    RunPass(AdjustHslPS);
}

// p1 gain 1/256, p2 bias 1/256.
void OpLevels() { ScaledPass(LevelsPS, 2, 256.0); }

// p1..p4 factors of red, green, blue and alpha, 1/256.
void OpColorMultiply() { ScaledPass(ColorMultiplyPS, 4, 256.0); }

// p1..p4 sine frequencies of red, green, blue and alpha, 1/100 (the red one also scales alpha).
void OpSineColor() { ScaledPass(SineColorPS, 4, 100.0); }

// p1 the gradient texture.
void OpGradientMap() {
    BindScreenCopySource();
    BindTexture(1, ReadParam(g_pc, 1), 1);
    RunPass(GradientMapPS);
}

// No parameters. Writes red, green and blue only: when alpha writes are on, the mode afterwards is 1.
void OpInvert() {
    const bool alphaOn = g_alphaWritesOn == 1;
    if (alphaOn) SetColorWriteMode(kWriteRgb);
    BindScreenCopySource();
    RunPass(InvertPS);
    if (alphaOn) SetColorWriteMode(kWriteRgba);
}

// No parameters.
void OpAlphaFromLuma() {
    BindScreenCopySource();
    RunAlphaPass(AlphaFromLumaPS);
}

// No parameters.
void OpShowAlpha() {
    BindScreenCopySource();
    RunAlphaPass(ShowAlphaPS);
}

// p1 mask texture, p2 0 alpha times the mask's alpha, 1 times its complement, others nothing.
void OpAlphaMask() {
    const int mode = ReadParam(g_pc, 2);
    if (mode != 0 && mode != 1) return;
    BindScreenCopySource();
    BindTexture(1, ReadParam(g_pc, 1), 1);
    RunAlphaPass(mode == 0 ? AlphaMaskPS : AlphaMaskInversePS);
}

// p1 the texture whose alpha replaces the target's.
void OpCopyAlpha() {
    BindScreenCopySource();
    BindTexture(1, ReadParam(g_pc, 1), 1);
    RunAlphaPass(CopyAlphaPS);
}

// No parameters.
void OpInvertAlpha() {
    BindScreenCopySource();
    RunAlphaPass(InvertAlphaPS);
}

// p1 alpha, 1/255.
void OpSetAlpha() {
    BindScreenCopySource();
    SetPassConstant(0, ScaledParam(1, 255.0));
    RunAlphaPass(SetAlphaPS);
}

// p1..p3 red, green and blue, 1/255.
void OpFillColorKeepAlpha() {
    BindScreenCopySource();
    for (int i = 0; i < 3; ++i) SetPassConstant(i, ScaledParam(i + 1, 255.0));
    RunAlphaPass(FillColorKeepAlphaPS);
}
