// Small numeric helpers and constants shared by the render, geometry, image, sound and runtime code, in
// single or double precision as each caller computes.
#pragma once

// Pi, and the float nearest to it for the code that computes in single precision.
constexpr double kPi = 3.141592653589793;
constexpr float kPiF = static_cast<float>(kPi);
// The 3.14 that some operators take for pi when they turn degrees into radians (the cameras, placement,
// spins, the tree, the texture rotation and the emboss light): their pictures are made with it.
constexpr double kPiRough = 3.14;
constexpr float kPiRoughF = static_cast<float>(kPiRough);

float SignF(float x);                             // 0 for 0 and -0, else +-1; NaN stays NaN
float ClampF(float value, float lo, float hi);    // hi tested first
float FracF(float x);
float LerpF(float a, float b, float t);  // (1 - t) * b + t * a
float Blend3F(float a, float b, float c, float t);  // through a (t 0), b (t 0.5) and c (t 1)
double CatmullRomRecord(const double p[4], double t);  // uniform Catmull-Rom from p1 (t 0) to p2 (t 1)
double CatmullRom(double p0, double p1, double p2, double p3, double t);
