// Command records, the two project buffers and the parameter accessors.
//
// A command is 256 bytes of little-endian signed 16-bit words: word 0 the opcode, words 1..127 the
// parameters p1..p127, and an optional NUL-terminated string of at most 32 characters at byte 223
// (sharing bytes with words 111..127). The shader-text command is 65,792 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::int32_t kRecordSize = 256;
constexpr std::int32_t kProjectRecords = 20000;
constexpr std::int32_t kWorkingRecords = 10000;  // copied every frame; the walk and scene search stay inside
constexpr std::int32_t kProjectBytes = kProjectRecords * kRecordSize;
constexpr std::int32_t kWorkingBytes = kWorkingRecords * kRecordSize;
constexpr std::int32_t kStringOffset = 223;
constexpr std::int32_t kStringMaxChars = 32;
constexpr std::int32_t kShaderTextOffset = 4;

extern std::int32_t g_recordSize;     // 256
extern std::uint8_t* g_project;       // the accessors' buffer: the working copy during a frame
extern std::uint8_t* g_projectBase;   // during a frame: the stored project
extern std::int32_t g_pc;             // byte offset of the current command

std::int16_t ReadWordAt(std::int32_t offset);
std::int16_t ReadParam(std::int32_t pc, std::int32_t i);
void WriteParam(std::int32_t pc, std::int32_t i, std::int32_t value);  // stores the low 16 bits
std::int32_t ReadRecordInt(std::int32_t pc, std::int32_t w);
// A scaled parameter: the word converted to floating point, divided by `divisor` and moved by `offset`
// in double precision, and kept as a 32-bit float (p/255, p/1000, p/100 + 1, ...).
float ReadParamScaled(std::int32_t pc, std::int32_t i, double divisor, double offset = 0.0);
// The same for parameter i of the current command.
inline float ScaledParam(std::int32_t i, double divisor, double offset = 0.0) {
    return ReadParamScaled(g_pc, i, divisor, offset);
}

// The same word in the stored project (g_projectBase).
std::int16_t ReadStoredParam(std::int32_t pc, std::int32_t i);
void WriteStoredParam(std::int32_t pc, std::int32_t i, std::int32_t value);

// Copies the command's string (at most maxChars characters, stopping at the record's end) and
// terminates it. Returns its length.
std::size_t CopyCommandString(std::int32_t pc, char* out, std::size_t maxChars);

// Colour from three parameter words: the low 8 bits of each, packed 0x00RRGGBB.
std::uint32_t PackColor(std::int32_t r, std::int32_t g, std::int32_t b);

// Truncates toward zero and keeps the low 16 bits as a signed value; NaN, infinities and values beyond
// the 32-bit range give 0.
std::int16_t ToInt16Wrap(double v);
// Truncates toward zero; NaN, infinities and values beyond the 32-bit range give 0.
std::int32_t ToInt32Trunc(double v);

// Swaps g_project and g_projectBase.
void SwapProjectBuffers();
