// The selection weights of the grid vertices, which the selection modifiers write and the
// re-shaping modifiers read.
#pragma once

#include <cstdint>

// Weight of grid vertex (r, c) at entry r * 512 + c, read as w / 256
constexpr std::int32_t kSelectionRowStride = 512;
// Covers every index a legal grid reaches (1,023 rows by 1,023 columns, or one row of 2^20 columns).
constexpr std::int32_t kSelectionWeights = 1048576 + 1024;
extern std::int32_t SelectionWeights[kSelectionWeights];
// Entry r * 512 + c; reads give 0 and writes are dropped beyond the table.
std::int32_t SelWeightAt(std::int32_t r, std::int32_t c);
void SetSelWeight(std::int32_t r, std::int32_t c, std::int32_t weight);
// The weight as a factor: w * 0.00390625 in single precision.
float SelFactorAt(std::int32_t r, std::int32_t c);
