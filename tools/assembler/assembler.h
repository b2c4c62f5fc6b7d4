// The project assembler: turns the readable project text into the binary command program.
//
// Text format, one command per line:
//
//   # a comment line; blank lines are ignored; a '#' outside a quoted string starts a trailing comment
//   Header "the demo"            opcode 1; its string is the window title
//   MainStart 0 0 0              an operator name without "Op" (case-sensitive), then parameters
//   SceneCall 1 1 0 p5=4738      positional values fill p1, p2, ...; pN=value sets parameter N (1..127),
//                                and positional values go on from N+1
//   ClearColor 0x7F 200 -1 255   values: decimal -32768..32767 (sign allowed) or hex 0x0..0xFFFF, stored
//                                as the 16-bit pattern (0xFFFF reads as -1)
//   LoadImage 3 "logo.jpg"       a quoted string (at most 32 characters, no escapes, no '"' inside)
//                                is stored NUL-terminated at byte 223
//   Raw 9 1 2                    a bare opcode number (-32768..32767), for opcodes without an operator
//                                (Nop is 139; its twin 192 is written Raw 192; Raw 225 is refused)
//   End                          opcode 0, the end of the program
//   Include "scenes/intro.txt"   the commands of another project text, in place (its path relative to
//                                the including file's folder; its own file= and Include paths relative
//                                to its folder). Errors inside it name its file and line, followed by
//                                "(included from file:line)"; a file that includes itself is an error.
//
//   ShaderText 3 file=water.hlsl  opcode 225, a 65,792-byte record: word 1 = the slot, then the text of
//                                 the file (relative to the project file's folder) from byte 4,
//                                 NUL-terminated
//   ShaderText 4 <<EOF            the same with the text written inline: every line up to a line that holds
//   //vs:vs_main                  just the closing word ("EOF" here, any word may be chosen; blanks around it
//   ...                           are allowed) is taken as it is (no comments are stripped)
//   EOF
//   ShaderText 5                  an empty text
//
// Shader texts are stored with CR LF line ends (lone LFs are widened; the shader parser expects CR LF),
// at most 65,787 characters, and must not contain a NUL byte. The player never compiles the last
// character of a shader text, so a text that does not end in a line break gets a warning.
//
// Every record is 256 bytes of little-endian words, zero where nothing was written; the shader-text
// record is 65,792 bytes. The output is the records in order and nothing else: the program's end
// (End or ProgramEnd) is written by the author, and no command is required first. Setting a parameter
// twice in one command, or a parameter whose bytes overlap the command's string (p111..p127), is an error.
//
// Errors read "file:line: message"; the first error stops the assembly. Input quoted in a message has its
// control bytes and its bytes of 0x80 and above written as \xNN (tools::Printable).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace assembler {

constexpr int kRecordBytes = 256;
constexpr int kShaderTextOpcode = 225;
constexpr int kShaderTextRecordBytes = 256 + 65536;
constexpr int kShaderTextOffset = 4;
constexpr int kShaderTextMaxChars = kShaderTextRecordBytes - kShaderTextOffset - 1;  // 65,787
constexpr int kStringOffset = 223;
constexpr int kStringMaxChars = 32;
constexpr int kMaxParam = 127;

struct Result {
    bool ok = false;
    std::vector<std::uint8_t> bytes;                   // the concatenated records
    std::string error;                                 // "file:line: message" when !ok
    std::vector<std::filesystem::path> includedFiles;  // files read for file= and Include (build dependencies)
    std::vector<std::string> warnings;                 // "file:line: warning: message"
};

// Assembles project text. fileName appears in error messages; baseDir resolves relative file= paths.
Result Assemble(std::string_view text, const std::string& fileName, const std::filesystem::path& baseDir);

// Reads and assembles a project file (file names in errors are as given; file= paths relative to its folder).
Result AssembleFile(const std::filesystem::path& path);

// The opcode of an operator name without "Op" ("SceneCall" -> 31), also "Header" (1) and "End" (0).
std::optional<int> OpcodeByName(std::string_view name);

// The stride of a record with this opcode: 65,792 for the shader text, 256 otherwise.
inline int RecordBytes(int opcode) {
    return opcode == kShaderTextOpcode ? kShaderTextRecordBytes : kRecordBytes;
}

}  // namespace assembler
