/*
 * Holds the path point list and spline sample count that other engine parts read.
 */
#include "image/image_state.h"

// Zero-initialised, so next starts at 0 until OpPathSpline resets it to 1.
PathPointList g_pathPoints{};
std::int32_t g_splineSamplesPerSpan = 0;
