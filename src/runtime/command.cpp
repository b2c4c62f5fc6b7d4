/*
 * Reads and writes command records in the two project buffers by byte offset, plus the number
 * conversions operators use on parameter words. Parameter i lies at pc + 2 * i, so i = 0 is the
 * opcode word. The plain accessors use g_project and the Stored ones g_projectBase;
 * SwapProjectBuffers exchanges the two. Callers keep offsets inside the buffer.
 */
#include "runtime/command.h"

#include <cstring>
#include <utility>

std::int32_t g_recordSize = kRecordSize;
std::uint8_t* g_project = nullptr;
std::uint8_t* g_projectBase = nullptr;
std::int32_t g_pc = 0;

namespace {

// memcpy allows odd offsets and reads the bytes in host order.
std::int16_t LoadWord(const std::uint8_t* buffer, std::int32_t offset) {
    std::int16_t v;
    std::memcpy(&v, buffer + offset, sizeof v);
    return v;
}

void StoreWord(std::uint8_t* buffer, std::int32_t offset, std::int32_t value) {
    // Only the low 16 bits survive: 70000 is stored as 4464, and -1 as 0xFFFF, which reads back as
    // -1.
    const auto v = static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFu);
    std::memcpy(buffer + offset, &v, sizeof v);
}

}  // namespace

std::int16_t ReadWordAt(std::int32_t offset) { return LoadWord(g_project, offset); }

std::int16_t ReadParam(std::int32_t pc, std::int32_t i) { return LoadWord(g_project, pc + 2 * i); }

void WriteParam(std::int32_t pc, std::int32_t i, std::int32_t value) { StoreWord(g_project, pc + 2 * i, value); }

// w counts 4-byte units, so w = 1 reads bytes pc+4..pc+7, the words of parameters 2 and 3.
std::int32_t ReadRecordInt(std::int32_t pc, std::int32_t w) {
    std::int32_t v;
    std::memcpy(&v, g_project + pc + 4 * w, sizeof v);
    return v;
}

std::int16_t ReadStoredParam(std::int32_t pc, std::int32_t i) { return LoadWord(g_projectBase, pc + 2 * i); }

void WriteStoredParam(std::int32_t pc, std::int32_t i, std::int32_t value) {
    StoreWord(g_projectBase, pc + 2 * i, value);
}

float ReadParamScaled(std::int32_t pc, std::int32_t i, double divisor, double offset) {
    return static_cast<float>(static_cast<double>(ReadParam(pc, i)) / divisor + offset);
}

std::size_t CopyCommandString(std::int32_t pc, char* out, std::size_t maxChars) {
    // The string area is 33 bytes (256 - 223). `out` needs room for maxChars characters plus the
    // terminator.
    const std::size_t room = static_cast<std::size_t>(kRecordSize - kStringOffset);
    const char* s = reinterpret_cast<const char*>(g_project + pc + kStringOffset);
    std::size_t n = 0;
    while (n < maxChars && n < room && s[n] != '\0') {
        out[n] = s[n];
        ++n;
    }
    out[n] = '\0';
    return n;
}

// Each channel wraps: r = 300 keeps 300 & 0xFF = 44.
std::uint32_t PackColor(std::int32_t r, std::int32_t g, std::int32_t b) {
    return ((static_cast<std::uint32_t>(r) & 0xFFu) << 16) | ((static_cast<std::uint32_t>(g) & 0xFFu) << 8) |
           (static_cast<std::uint32_t>(b) & 0xFFu);
}

// Truncation toward zero: 3.9 gives 3 and -3.9 gives -3.
std::int32_t ToInt32Trunc(double v) {
    // Beyond the 32-bit range (and NaN) the conversion has no number to give: 0.
    if (!(v > -2147483649.0 && v < 2147483648.0)) return 0;
    return static_cast<std::int32_t>(v);
}

std::int16_t ToInt16Wrap(double v) {
    // 40000.7 gives 40000, whose low bits 0x9C40 read as -25536.
    const auto low = static_cast<std::uint16_t>(static_cast<std::uint32_t>(ToInt32Trunc(v)) & 0xFFFFu);
    return static_cast<std::int16_t>(low);
}

void SwapProjectBuffers() { std::swap(g_project, g_projectBase); }
