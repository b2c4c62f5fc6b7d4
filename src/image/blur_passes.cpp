// Passes that move or spread pixels: displacement by a map texture, the weighted directional blur and the
// operators built on it (sharpen, glow, emboss), and the blurs that read the mip chain of screen copy #0.
#include <cmath>

#include "image/screen_pass.h"
#include "render/builtin_shaders.h"
#include "render/presets.h"
#include "render/scratch_draw.h"
#include "render/texture_slots.h"
#include "runtime/command.h"
#include "runtime/demo_clock.h"
#include "runtime/display.h"
#include "runtime/numeric.h"
#include "runtime/opcodes.h"
#include "runtime/screen.h"

namespace {

// Image texture p1 on stage 0 and map texture p2 on stage 1, constants p3.. scaled into c0.., the pass.
void DisplacePass(gpu::ShaderId pixelShader, int count, double divisor) {
    BindTexture(0, ReadParam(g_pc, 1), 0);
    BindTexture(1, ReadParam(g_pc, 2), 1);
    for (int i = 0; i < count; ++i) SetPassConstant(i, ScaledParam(i + 3, divisor));
    RunPass(pixelShader);
}

// One draw of the directional blur: the tap count in c0 (the blur shaders' count register), the pixel
// scale in c1.
void DrawBlurPass(gpu::ShaderId pixelShader, float taps, float px) {
    g_device->SetPixelShader(pixelShader);
    SetPassConstant(0, taps);
    SetPassConstant(1, px);
    DrawScreenQuad();
}

// Sharpen and glow: the unblurred picture in copy #1 on stage 0, the blurred one in copy #0 on stage 1.
void BlendWithBlurred(gpu::ShaderId pixelShader, float amount) {
    GrabScreen(1);
    OpDirectionalBlur();
    GrabScreen(0);
    g_device->SetTexture(0, g_screenCopy[1]);
    g_device->SetTexture(1, g_screenCopy[0]);
    SetPassConstant(0, amount);
    RunPass(pixelShader);
}

// The demo time as the blurs' noise seed; a time that is not finite (the precalculation frame runs with
// an infinite one) or beyond the float range seeds with 0.
float NoiseSeed() { return std::fabs(g_frameTime) <= 3.0e38 ? static_cast<float>(g_frameTime) : 0.f; }

// The two level-of-detail blurs; `masked` adds the mask texture p6 and its curve p7..p9.
void LodBlur(bool masked) {
    BindScreenCopySource();
    g_grabBuildsMips = 1;
    const float edge = static_cast<float>(GetScreenCopyEdge());
    const float width = ScaledParam(1, 1.0);
    const float bias = ScaledParam(3, 255.0);
    const float gain = ScaledParam(4, 100.0, 1.0);
    const float noise = ScaledParam(5, 100.0);
    const float seed = NoiseSeed();
    if (!(width > 0.f)) {
        GrabScreen(0);
        return;
    }
    SetPassConstant(1, ScaledParam(1, 10.0, -0.1));  // (p1 - 1)/10
    SetBlendMode(ReadParam(g_pc, 2));
    if (masked) {
        BindTexture(1, ReadParam(g_pc, 6), 2);
        SetPassConstant(6, ScaledParam(7, 255.0));
        SetPassConstant(7, ScaledParam(8, 255.0));
        SetPassConstant(8, ScaledParam(9, 255.0, 1.0));
    }
    SetPassConstant(0, edge);
    SetPassConstant(2, bias);
    SetPassConstant(3, gain);
    SetPassConstant(4, noise);
    SetPassConstant(5, seed);
    g_device->Sampler(0).mip = gpu::Filter::Linear;
    g_grabFilter = 2;
    RunPassBlend(masked ? MaskedLodBlurPS : LodBlurPS);
    g_grabFilter = 0;
    g_device->Sampler(0).mip = gpu::Filter::None;
    SetBlendMode(kBlendOff);
    g_grabBuildsMips = 0;
}

}  // namespace

// p1 image texture, p2 map texture, p3..p5 zoom amounts of red, green and blue, 1/512.
void OpZoomDisplaceRGB() { DisplacePass(ZoomDisplaceRgbPS, 3, 512.0); }

// p1 image texture, p2 map texture, p3, p4 x and y amplitudes 1/512, p5, p6 map offsets 1/1000.
void OpDisplace() {
    BindTexture(0, ReadParam(g_pc, 1), 0);
    BindTexture(1, ReadParam(g_pc, 2), 1);
    SetPassConstant(0, ScaledParam(3, 512.0));
    SetPassConstant(1, ScaledParam(4, 512.0));
    SetPassConstant(2, ScaledParam(5, 1000.0));
    SetPassConstant(3, ScaledParam(6, 1000.0));
    RunPass(DisplacePS);
}

// p1 image texture, p2 map texture, p3 amount 1/512.
void OpSwirlDisplace() { DisplacePass(SwirlDisplacePS, 1, 512.0); }

// p1 image texture, p2 map texture, p3..p5 red, green, blue x amplitudes, p6..p8 y amplitudes, 1/512.
void OpDisplaceRGB() { DisplacePass(DisplaceRgbPS, 6, 512.0); }

// p1 taps per pass, p2 direction (0 both axes, 1 horizontal, 2 vertical).
void OpDirectionalBlur() {
    // Vertical passes come first, each axis a plus and a minus pass that together make a symmetric
    // triangular kernel; every pass re-grabs the target. Taps lie 2 pixels of the screen width apart, or
    // of 512 when the viewport is the centred square. No taps only refreshes screen copy #0.
    const int taps = ReadParam(g_pc, 1);
    const int direction = ReadParam(g_pc, 2);
    const float px = CentredSquareViewport() ? 512.f : static_cast<float>(g_screenWidth);
    if (taps == 0) {
        GrabScreen(0);
        return;
    }
    g_grabFilter = 2;
    BindScreenCopySource();
    g_device->SetVertexShader(PassThroughVS);
    if (direction == 0 || direction == 2) {
        DrawBlurPass(VerticalBlurPlusPS, static_cast<float>(taps), px);
        DrawBlurPass(VerticalBlurMinusPS, static_cast<float>(taps), px);
    }
    if (direction == 0 || direction == 1) {
        DrawBlurPass(HorizontalBlurPlusPS, static_cast<float>(taps), px);
        DrawBlurPass(HorizontalBlurMinusPS, static_cast<float>(taps), px);
    }
    g_device->SetPixelShader(gpu::kNoShader);
    g_device->SetVertexShader(gpu::kNoShader);
    g_grabFilter = 0;
}

// p1, p2 as the directional blur, p3 strength 1/10: picture + (p3/10 + 1) x (picture - blurred).
void OpSharpen() { BlendWithBlurred(SharpenPS, ScaledParam(3, 10.0, 1.0)); }

// p1, p2 as the directional blur, p3 strength 1/10: picture + p3/10 x blurred.
void OpGlow() { BlendWithBlurred(AddScaledPS, ScaledParam(3, 10.0)); }

// p1, p2 as the directional blur, p3 light angle in degrees (3.14 taken for pi), p4 extra distance 1/512.
void OpEmboss() {
    GrabScreen(1);
    const double angle = ReadParam(g_pc, 3) * kPiRough / 180.0;
    const double distance = (ReadParam(g_pc, 1) + ReadParam(g_pc, 4) / 512.0) / 512.0;
    OpDirectionalBlur();
    g_device->SetTexture(0, g_screenCopy[1]);
    g_device->SetTexture(1, g_screenCopy[0]);
    SetPassConstant(0, static_cast<float>(std::sin(angle) * distance));
    SetPassConstant(1, static_cast<float>(std::cos(angle) * distance));
    RunPass(EmbossPS);
}

// p1 blur width (mip levels x 10), p2 blend preset, p3 bias 1/255, p4 gain 1/100 above 1, p5 noise 1/100.
void OpLodBlur() { LodBlur(false); }

// p1..p5 as OpLodBlur, p6 mask texture, p7, p8 mask curve amount and phase 1/255, p9 frequency 1/255 + 1.
void OpMaskedLodBlur() { LodBlur(true); }

// p1 mip level, p2 blend preset, p3 bias 1/255, p4 gain 1/100 + 1, p5 taps, p6..p8 centre x, y, step 1/1024.
void OpZoomBlur() {
    BindScreenCopySource();
    g_grabBuildsMips = 1;
    SetBlendMode(ReadParam(g_pc, 2));
    const float level = ScaledParam(1, 1.0);
    SetPassConstant(0, level);
    SetPassConstant(1, ScaledParam(3, 255.0));
    SetPassConstant(2, ScaledParam(4, 100.0, 1.0));
    SetPassConstant(3, ScaledParam(5, 1.0));
    SetPassConstant(4, ScaledParam(6, -1024.0));
    SetPassConstant(5, ScaledParam(7, 1024.0));
    SetPassConstant(6, ScaledParam(8, 1024.0));
    gpu::SamplerState& sampler = g_device->Sampler(0);
    sampler.u = gpu::Address::Border;
    sampler.v = gpu::Address::Border;
    sampler.border = 0;
    // Taps at level 0 read level 0 whatever the mip filter; without one the device leaves the mip levels
    // the grab owes unmade until something reads them.
    sampler.mip = level == 0.f ? gpu::Filter::None : gpu::Filter::Linear;
    g_grabFilter = 2;
    RunPassBlend(ZoomBlurPS);
    g_grabFilter = 0;
    sampler.mip = gpu::Filter::None;
    SetBlendMode(kBlendOff);
    sampler.u = gpu::Address::Wrap;
    sampler.v = gpu::Address::Wrap;
    g_grabBuildsMips = 0;
}
