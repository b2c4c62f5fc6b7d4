/*
 * Builds the quotable form of a text byte by byte: bytes 0x20 to 0x7E are copied, and every other
 * byte becomes \x followed by its high and low nibble in lower-case hex, so 0x1B is written as
 * \x1b.
 */
#include "common/printable.h"

namespace tools {

std::string Printable(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) {
            out += "\\x";
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace tools
