// The registry of resources built into the executable.

#include "platform/resources.h"

#include <map>

namespace platform {

namespace {

// Function-local, so that the embedded resources' static initialisers can register in any order.
std::map<int, std::span<const std::uint8_t>>& Registry() {
    static std::map<int, std::span<const std::uint8_t>> resources;
    return resources;
}

}  // namespace

std::span<const std::uint8_t> FindResource(int id) {
    const auto& registry = Registry();
    const auto found = registry.find(id);
    return found != registry.end() ? found->second : std::span<const std::uint8_t>{};
}

void RegisterResource(int id, std::span<const std::uint8_t> bytes) { Registry()[id] = bytes; }

}  // namespace platform
