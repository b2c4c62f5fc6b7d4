// The selection weights of the grid vertices.
#include "geometry/selection_weights.h"

std::int32_t SelectionWeights[kSelectionWeights] = {};

namespace {

// Entry index of (r, c), or -1 beyond the table.
std::int64_t SelIndex(std::int32_t r, std::int32_t c) {
    if (r < 0 || c < 0) {
        return -1;
    }
    const std::int64_t index = std::int64_t{r} * kSelectionRowStride + c;
    return index < kSelectionWeights ? index : -1;
}

}  // namespace

std::int32_t SelWeightAt(std::int32_t r, std::int32_t c) {
    const std::int64_t index = SelIndex(r, c);
    return index < 0 ? 0 : SelectionWeights[index];
}

void SetSelWeight(std::int32_t r, std::int32_t c, std::int32_t weight) {
    const std::int64_t index = SelIndex(r, c);
    if (index >= 0) {
        SelectionWeights[index] = weight;
    }
}

float SelFactorAt(std::int32_t r, std::int32_t c) {
    return static_cast<float>(SelWeightAt(r, c)) * 0.00390625f;
}
