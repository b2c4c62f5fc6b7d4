// Small numeric helpers shared by every operator.
#include "runtime/numeric.h"

#include <cmath>

float SignF(float x) {
    if (x == 0.f) return 0.f;
    // An infinite x gives inf / inf, which is NaN.
    return x / std::fabs(x);
}

float ClampF(float value, float lo, float hi) {
    if (value > hi) return hi;
    if (value < lo) return lo;
    return value;
}

// trunc rounds toward zero, so -1.25 gives -0.25, not 0.75.
float FracF(float x) { return x - std::trunc(x); }

// t = 0 gives b and t = 1 gives a: LerpF(10, 20, 0.25) = 0.75 * 20 + 0.25 * 10 = 17.5.
float LerpF(float a, float b, float t) { return (1.f - t) * b + t * a; }

float Blend3F(float a, float b, float c, float t) {
    const float wa = ClampF(1.f - 2.f * t, 0.f, 1.f);
    // At t = 0.75: wa 0, wb 1 - 0.5 = 0.5, wc 0.5; the weights add up to 1 for t in 0..1.
    const float wb = ClampF(2.f * t, 0.f, 1.f) - 2.f * ClampF(t - 0.5f, 0.f, 1.f);
    const float wc = ClampF(2.f * t - 1.f, 0.f, 1.f);
    return a * wa + b * wb + c * wc;
}

double CatmullRom(double p0, double p1, double p2, double p3, double t) {
    return p1 + (t / 2.0) * ((p2 - p0) + t * (2.0 * p0 - 5.0 * p1 + 4.0 * p2 - p3 +
                                               t * (p3 + 3.0 * (p1 - p2) - p0)));
}

double CatmullRomRecord(const double p[4], double t) { return CatmullRom(p[0], p[1], p[2], p[3], t); }
