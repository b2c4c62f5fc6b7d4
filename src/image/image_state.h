// Image-side state that other parts of the engine read.
#pragma once

#include <cstdint>

// Control points collected by the path spline's modifiers; entries 1..next-1 are points, 0 and
// next, next+1 are guards.
constexpr int kPathPoints = 1024;
struct PathPointList {
    double x[kPathPoints];
    double y[kPathPoints];
    double z[kPathPoints];
    std::int32_t next;
};
extern PathPointList g_pathPoints;
extern std::int32_t g_splineSamplesPerSpan;  // samples per span of the last path spline
