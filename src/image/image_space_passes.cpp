// Single passes that restyle the whole picture: a normal map of its brightness, a rotated halftone raster,
// a gamma-aware posterisation and a mirror blend that makes the edges tile.
#include <algorithm>

#include "image/screen_pass.h"
#include "render/builtin_shaders.h"
#include "runtime/command.h"

namespace {

// A blend-zone size p/256; one not above 0 becomes 0.0001.
float BlendZone(int param) {
    const float zone = ScaledParam(param, 256.0);
    return zone > 0.f ? zone : 0.0001f;
}

}  // namespace

// No parameters. Sobel gradients with a step of 1/512 of the texture, written as a normal with alpha 1.
void OpNormalMap() {
    BindScreenCopySource();
    SetPassConstant(0, 512.f);
    RunPass(NormalMapPS);
}

// p1 raster frequency, p2 threshold 1/256 (+ 0.6), p3 raster angle in degrees, p4 colour amount 1/256.
void OpHalftone() {
    BindScreenCopySource();
    SetPassConstant(0, ScaledParam(1, 1.0));
    SetPassConstant(1, ScaledParam(2, 256.0));
    SetPassConstant(2, ScaledParam(3, 1.0));
    SetPassConstant(3, ScaledParam(4, 256.0));
    RunPass(HalftonePS);
}

// p1 number of levels (at least 1), p2 gamma 1/256 above 0.6 (at least 0.1).
void OpPosterize() {
    BindScreenCopySource();
    SetPassConstant(0, static_cast<float>(std::max<int>(ReadParam(g_pc, 1), 1)));
    float gamma = ScaledParam(2, 256.0, 0.6);
    if (static_cast<double>(gamma) < 0.1) gamma = 0.1f;
    SetPassConstant(1, gamma);
    RunPass(PosterizePS);
}

// p1 width of the left-right blend zone, p2 height of the top-bottom one, 1/256 of the picture.
void OpMirrorEdges() {
    BindScreenCopySource();
    SetPassConstant(0, BlendZone(1));
    SetPassConstant(1, BlendZone(2));
    RunPass(MirrorEdgesPS);
}
