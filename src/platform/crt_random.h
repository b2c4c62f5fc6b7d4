// The program's one random generator: the C run-time's classic linear congruence with results
// 0..32767. Every operator that seeds or draws shares this state.
#pragma once

#include <cstdint>

namespace platform {

void CrtSrand(std::uint32_t seed);
int CrtRand();

}  // namespace platform
