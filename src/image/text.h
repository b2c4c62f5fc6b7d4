// Bitmap-font text: the typewriter reveal shared by the text commands.
#pragma once

#include <cstdint>

constexpr std::int32_t kTextBufferBytes = 10000;

// Glyphs shown of a line of `glyphs` revealed from frame `start` at `speed` hundredths of a glyph per
// frame, at demo time `time`: 0 before the start, never more than the line, 0 for NaN or a negative speed.
std::int32_t TypewriterCount(std::int32_t glyphs, std::int32_t start, std::int32_t speed, double time);
