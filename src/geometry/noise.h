// Lattice and value noise, and the octave offsets of the fractal noise.
#pragma once

#include <cstdint>

// The x offset of each octave of FractalNoise (written by the noise displacement before it samples).
extern float g_noiseOctaveOffsets[8];
// Value noise on the integer lattice (wrapping 32-bit arithmetic), in -1..1.
float LatticeNoise(std::int32_t x, std::int32_t y);
// Lattice noise smoothed over the 3 x 3 neighbourhood of the truncated coordinates.
float SmoothLatticeNoise(float x, float y);
// Smoothed lattice values between the four surrounding lattice points, cosine-interpolated.
float ValueNoise2D(float x, float y);
float CosineLerp(float a, float b, float x);
// Eight octaves of ValueNoise2D, the absolute value of their sum.
float FractalNoise(float a, float b, float scale);
