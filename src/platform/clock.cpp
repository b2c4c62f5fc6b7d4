// The high-resolution counter: the steady clock in nanoseconds, or a source set by tests.

#include "platform/clock.h"

#include <chrono>

namespace platform {

namespace {

std::int64_t SteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr std::int64_t kSteadyFrequency = 1'000'000'000;

std::int64_t (*g_counterNow)() = SteadyNanoseconds;
std::int64_t g_counterFrequency = kSteadyFrequency;

}  // namespace

std::int64_t CounterFrequency() { return g_counterFrequency; }

std::int64_t CounterNow() { return g_counterNow(); }

void SetCounterSource(std::int64_t (*now)(), std::int64_t frequency) {
    if (now == nullptr) {
        g_counterNow = SteadyNanoseconds;
        g_counterFrequency = kSteadyFrequency;
    } else {
        g_counterNow = now;
        g_counterFrequency = frequency;
    }
}

}  // namespace platform
