// The C run-time's linear congruential generator, shared by the whole program.

#include "platform/crt_random.h"

namespace platform {

namespace {

std::uint32_t g_randomState = 1;

}  // namespace

void CrtSrand(std::uint32_t seed) { g_randomState = seed; }

int CrtRand() {
    g_randomState = g_randomState * 214013u + 2531011u;
    return static_cast<int>((g_randomState >> 16) & 0x7FFF);
}

}  // namespace platform
