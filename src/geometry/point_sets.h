// The point sets: clouds of integer points that the point-set commands make and the scatter drawers
// read, and the CPU image they are made from.
#pragma once

#include <cstdint>

// Point sets: 15 clouds of up to 1,048,576 integer points (position and texture pair each).
constexpr int kPointSets = 15;
constexpr std::int32_t kPointsPerSet = 1048576;
struct PointRecord {
    std::int16_t x, y, z;
};
extern PointRecord g_pointPositions[kPointSets][kPointsPerSet];
extern PointRecord g_pointUvs[kPointSets][kPointsPerSet];  // u and v in thousandths; z unused
extern std::int32_t g_pointCounts[kPointSets];
// Edge of the square image in g_cpuImage (4-byte pixels in the render target's byte order, rows
// bottom-up); 0 until a read-back succeeds.
extern std::int32_t g_cpuImageEdge;
constexpr std::int32_t kCpuImageMaxEdge = 2048;
// Index check shared by the drawers and point-set commands.
inline bool PointSetInRange(std::int32_t set) { return set >= 0 && set < kPointSets; }
