// Text from the tools' input (project texts, programs, file names) as it may be quoted in a message.
#pragma once

#include <string>
#include <string_view>

namespace tools {

// The text with its control bytes (0x00..0x1F, 0x7F) and its bytes of 0x80 and above written as \xNN
// (two lower-case hex digits): a bell, an escape sequence, a carriage return or a stray 8-bit byte in
// the input must not reach the terminal as such. Every other byte is kept.
std::string Printable(std::string_view text);

}  // namespace tools
