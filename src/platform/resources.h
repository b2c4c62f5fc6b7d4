// Resources built into the executable, found by their numeric id (type "RAW").
#pragma once

#include <cstdint>
#include <span>

namespace platform {

constexpr int kProjectResource = 136;
constexpr int kFontResource = 139;
constexpr int kTextResource = 140;

// The bytes of the resource, or an empty span when there is none.
std::span<const std::uint8_t> FindResource(int id);

// Registers (or replaces) a resource. The build's embedded resources register themselves at start;
// tests and tools use it to run a project of their own. The bytes must outlive their use.
void RegisterResource(int id, std::span<const std::uint8_t> bytes);

}  // namespace platform
