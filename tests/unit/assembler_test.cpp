// The project assembler: text lines to command records, and its error messages.
#include "assembler/assembler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/program.h"

namespace {

// A ShaderText record takes 65,792 bytes rather than the usual 256: the opcode and slot words,
// then up to 65,787 text characters from byte 4 and a NUL in the record's last byte.
constexpr int kShaderRecord = 65792;

// Reads word `index` of the record at `offset` as little-endian and casts it to a signed 16-bit
// value, so bytes 0xFF 0xFF read as -1 and 0x00 0x80 as -32768.
std::int16_t Word(const std::vector<std::uint8_t>& bytes, std::size_t offset, int index) {
    return static_cast<std::int16_t>(bytes[offset + 2 * index] | (bytes[offset + 2 * index + 1] << 8));
}

// Every word not listed is expected to be zero; the string's bytes start at byte 223, so 32
// characters end at byte 254 and their NUL lands at 255.
struct GoodCase {
    const char* text;
    std::vector<std::pair<int, std::uint16_t>> words;  // every other word is 0
    std::string string;                                // at byte 223, or none
};

// Besides plain cases, this table pins the parameter rules: a value after pN=v goes to pN+1 (p4=3
// then 4 fills p5), decimal -1 and hex 0xFFFF give the same word, a leading + and an uppercase 0X
// are accepted, and Raw writes its number as the opcode word.
TEST(Assembler, LinesBecomeRecords) {
    const std::string chars32(32, 'x');
    const std::string line32 = "TextLine 1 \"" + chars32 + "\"";
    const std::vector<GoodCase> cases = {
        {"End", {}, ""},
        {"Header \"the demo\"", {{0, 1}}, "the demo"},
        {"SceneCall 1 1 0 p5=4738", {{0, 31}, {1, 1}, {2, 1}, {5, 4738}}, ""},
        {"ClearColor -1 0xFFFF 300 -32768", {{0, 6}, {1, 0xFFFF}, {2, 0xFFFF}, {3, 300}, {4, 0x8000}}, ""},
        {"ClearColor +5 0X7f 0x0 32767", {{0, 6}, {1, 5}, {2, 0x7F}, {4, 0x7FFF}}, ""},
        {"AnimSpeed p3=7 8 9   # trailing comment", {{0, 34}, {3, 7}, {4, 8}, {5, 9}}, ""},
        {"AnimSpeed 1 p10=2 p4=3 4", {{0, 34}, {1, 1}, {10, 2}, {4, 3}, {5, 4}}, ""},
        {"\tTime\r", {{0, 127}}, ""},
        {"Nop p127=-2", {{0, 139}, {127, 0xFFFE}}, ""},
        {"Raw 9 1 2", {{0, 9}, {1, 1}, {2, 2}}, ""},
        {"Raw 300", {{0, 300}}, ""},
        {"Raw -1 p3=4", {{0, 0xFFFF}, {3, 4}}, ""},
        {"LoadImage 3 \"a # b.jpg\" 4", {{0, 89}, {1, 3}, {2, 4}}, "a # b.jpg"},
        {"TextLine \"abc\" p114=-1 p110=5", {{0, 40}, {110, 5}, {114, 0xFFFF}}, "abc"},
        {"TextLine \"\"", {{0, 40}}, ""},
        {line32.c_str(), {{0, 40}, {1, 1}}, chars32},
    };
    for (const GoodCase& c : cases) {
        SCOPED_TRACE(c.text);
        assembler::Result result = assembler::Assemble(c.text, "program", ".");
        ASSERT_TRUE(result.ok) << result.error;
        std::vector<std::uint8_t> expected(256, 0);
        // Each listed word is stored low byte first: 4738 is 0x1282, so the bytes are 0x82 then
        // 0x12.
        for (auto [index, value] : c.words) {
            expected[2 * index] = static_cast<std::uint8_t>(value & 0xFF);
            expected[2 * index + 1] = static_cast<std::uint8_t>(value >> 8);
        }
        // No NUL is written here because the expected record already starts as 256 zero bytes.
        for (std::size_t k = 0; k < c.string.size(); ++k)
            expected[223 + k] = static_cast<std::uint8_t>(c.string[k]);
        EXPECT_EQ(result.bytes, expected);
    }
}

// Two records give 512 bytes; the second starts at 256, so its 32-character string runs from byte
// 256 + 223 to 256 + 254.
TEST(Assembler, WordPatternsReadAsSignedAndLongestStringEndsTheRecord) {
    std::vector<std::uint8_t> bytes =
        AssembleOrDie("ClearColor 0xFFFF 0x8000\nTextLine \"" + std::string(32, 'q') + "\"");
    ASSERT_EQ(bytes.size(), 512u);
    EXPECT_EQ(Word(bytes, 0, 1), -1);
    EXPECT_EQ(Word(bytes, 0, 2), -32768);
    EXPECT_EQ(bytes[256 + 254], 'q');  // the 32nd character
    EXPECT_EQ(bytes[256 + 255], 0);    // its NUL is the record's last byte
}

// Comment lines, blank lines, indentation and trailing comments yield no records, so the four
// commands give exactly four 256-byte records in source order.
TEST(Assembler, ProgramIsTheRecordsInOrderAndNothingElse) {
    std::vector<std::uint8_t> bytes = AssembleOrDie(R"(
        # a comment line, then a blank one

        Header "t"
        MainStart 0 0 0   # comment
        Raw 9
        ProgramEnd
    )");
    ASSERT_EQ(bytes.size(), 4u * 256);
    EXPECT_EQ(Word(bytes, 0, 0), 1);
    EXPECT_EQ(Word(bytes, 256, 0), 83);
    EXPECT_EQ(Word(bytes, 512, 0), 9);
    EXPECT_EQ(Word(bytes, 768, 0), 33);
    // A text with no commands assembles to an empty program, not an error.
    EXPECT_TRUE(AssembleOrDie("# nothing but a comment\n\n").empty());
}

// Lines of a <<EOF block are kept verbatim up to the line holding only the closing word, so a
// leading # is text here; each line is stored ending in CR LF, whether it ended in LF or CR LF.
TEST(Assembler, ShaderTextInlineHasItsOwnStrideAndCrLfLines) {
    std::vector<std::uint8_t> bytes = AssembleOrDie(
        "ShaderText 3 <<EOF\n"
        "//vs:vs_main\n"
        "  # not a comment here\r\n"
        "EOF\n"
        "End\n");
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kShaderRecord + 256));
    EXPECT_EQ(Word(bytes, 0, 0), 225);
    EXPECT_EQ(Word(bytes, 0, 1), 3);
    // The block's text starts at byte 4, after the opcode word 225 and the slot word.
    const std::string text = "//vs:vs_main\r\n  # not a comment here\r\n";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 4), text);
    for (std::size_t k = 4 + text.size(); k < static_cast<std::size_t>(kShaderRecord); ++k)
        ASSERT_EQ(bytes[k], 0) << k;
    // The End after the block starts a normal record exactly one shader record later.
    EXPECT_EQ(Word(bytes, kShaderRecord, 0), 0);  // the next command starts 65,792 bytes on

    // A ShaderText with no file= or block, and a block closed at once, both store an empty text
    // followed by zeros.
    std::vector<std::uint8_t> empty = AssembleOrDie("ShaderText 4\nShaderText 5 <<END\nEND\n");
    ASSERT_EQ(empty.size(), static_cast<std::size_t>(2 * kShaderRecord));
    EXPECT_EQ(Word(empty, kShaderRecord, 0), 225);
    EXPECT_EQ(Word(empty, kShaderRecord, 1), 5);
    EXPECT_EQ(empty[kShaderRecord + 4], 0);
}

// file= is resolved against the project file's folder; line breaks become CR LF and a final
// character without a break is kept as it is.
TEST(Assembler, ShaderTextFromFileRelativeToTheProjectFolder) {
    WriteTempFile("project/shaders/glow.hlsl", "//vs:v\n//ps:p\r\n;");
    std::filesystem::path project =
        WriteTempFile("project/main.txt", "ShaderText 7 file=shaders/glow.hlsl\nEnd\n");
    assembler::Result result = assembler::AssembleFile(project);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(result.bytes.size(), static_cast<std::size_t>(kShaderRecord + 256));
    EXPECT_EQ(Word(result.bytes, 0, 1), 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(result.bytes.data()) + 4), "//vs:v\r\n//ps:p\r\n;");
    // includedFiles lists files read besides the project file itself, here the one shader file.
    ASSERT_EQ(result.includedFiles.size(), 1u);
    EXPECT_TRUE(
        std::filesystem::equivalent(result.includedFiles[0], TempDir() / "project/shaders/glow.hlsl"));
}

// An Include path is resolved against the including file's folder, and so is a file= inside an
// included file: s.hlsl is found under inc/scenes.
TEST(Assembler, IncludeAssemblesAnotherFileInPlace) {
    WriteTempFile("inc/scenes/shaders/s.hlsl", "x");
    WriteTempFile("inc/scenes/parts/inner.txt", "ClearColor 3\n");
    WriteTempFile("inc/scenes/scene.txt",
                  "Time\nInclude \"parts/inner.txt\"  # nested, relative to this file\nShaderText 2 file=shaders/s.hlsl\n");
    const std::filesystem::path project =
        WriteTempFile("inc/main.txt", "ClearColor 1\nInclude \"scenes/scene.txt\"\nClearColor 4\nEnd\n");
    assembler::Result result = assembler::AssembleFile(project);
    ASSERT_TRUE(result.ok) << result.error;
    // Five 256-byte records (ClearColor 1, Time, ClearColor 3, ClearColor 4, End) plus one shader
    // record; the ClearColor 4 after the shader record sits at 768 + kShaderRecord.
    ASSERT_EQ(result.bytes.size(), static_cast<std::size_t>(4 * 256 + kShaderRecord + 256));
    const int opcodes[] = {6, 127, 6};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Word(result.bytes, 256 * i, 0), opcodes[i]) << i;
    EXPECT_EQ(Word(result.bytes, 512, 1), 3);
    EXPECT_EQ(Word(result.bytes, 768, 0), 225);
    EXPECT_EQ(Word(result.bytes, 768 + kShaderRecord, 1), 4);
    // Every file read is a build dependency.
    std::vector<std::string> names;
    for (const auto& path : result.includedFiles) names.push_back(path.filename().string());
    // Files are listed in the order they are first read, depth first: the nested inner.txt comes
    // before the shader that follows it in scene.txt.
    EXPECT_EQ(names, (std::vector<std::string>{"scene.txt", "inner.txt", "s.hlsl"}));
}

// An error inside an included file names that file's full path and line, then adds one "(included
// from file:line)" per enclosing level, innermost first; the top file keeps the name passed to
// Assemble.
TEST(Assembler, IncludeErrorsNameTheFileAndLine) {
    WriteTempFile("incerr/bad.txt", "Time\nBad 1\n");
    WriteTempFile("incerr/self.txt", "Include \"self.txt\"\n");
    WriteTempFile("incerr/outer.txt", "Include \"bad.txt\"\n");
    const std::filesystem::path dir = TempDir() / "incerr";
    struct Case {
        std::string text, error;
    };
    // A missing include is reported at the including line, and a file that includes itself is
    // refused instead of recursing.
    const std::vector<Case> cases = {
        {"Time\n\nInclude \"bad.txt\"",
         (dir / "bad.txt").string() + ":2: unknown operator 'Bad' (included from main.txt:3)"},
        {"Include \"outer.txt\"", (dir / "bad.txt").string() + ":2: unknown operator 'Bad' (included from " +
                                       (dir / "outer.txt").string() + ":1) (included from main.txt:1)"},
        {"Include \"missing.txt\"", "main.txt:1: included file not found: '" + (dir / "missing.txt").string() + "'"},
        {"Include \"self.txt\"", (dir / "self.txt").string() + ":1: file includes itself: '" +
                                      (dir / "self.txt").string() + "' (included from main.txt:1)"},
        {"Include bad.txt", "main.txt:1: Include takes one quoted file name"},
        {"Include", "main.txt:1: Include takes one quoted file name"},
    };
    for (const Case& c : cases) {
        assembler::Result result = assembler::Assemble(c.text, "main.txt", dir);
        EXPECT_FALSE(result.ok) << c.text;
        EXPECT_EQ(result.error, c.error) << c.text;
    }
}

// The player never compiles a shader text's last character: a text that does not end in a line break
// loses its last character (often the closing brace), and the assembler says so.
TEST(Assembler, ShaderTextWithoutAFinalLineBreakIsWarnedAbout) {
    WriteTempFile("warn/ends_in_brace.hlsl", "//vs:v\n//ps:p\nfloat4 p() : COLOR { return 1; }");
    WriteTempFile("warn/ends_in_line_break.hlsl", "//vs:v\n//ps:p\nfloat4 p() : COLOR { return 1; }\n");
    const std::filesystem::path project = WriteTempFile(
        "warn/main.txt",
        "ShaderText 2 file=ends_in_brace.hlsl\nShaderText 3 file=ends_in_line_break.hlsl\n"
        "ShaderText 4 <<EOF\n}\nEOF\nShaderText 5\nEnd\n");
    // This file is written after the project is assembled below and is used only by the separate
    // Assemble call, so it adds no warning to the first result.
    WriteTempFile("warn/ends_in_bell.hlsl", "//vs:v\n//ps:p\nfloat4 p() : COLOR { return 1; }\x07");
    const assembler::Result result = assembler::AssembleFile(project);
    ASSERT_TRUE(result.ok) << result.error;
    // Only slot 2 warns: block text always ends in a line break, an empty text has no last
    // character, and slot 3's file ends in one.
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_EQ(result.warnings[0], project.string() +
                                      ":1: warning: the shader text of slot 2 does not end in a line break: "
                                      "its last character '}' is never compiled");
    // A control character the text ends in is named, not sent to the terminal.
    const assembler::Result bell = assembler::Assemble("ShaderText 7 file=ends_in_bell.hlsl", "bell.txt",
                                                       project.parent_path());
    ASSERT_TRUE(bell.ok) << bell.error;
    ASSERT_EQ(bell.warnings.size(), 1u);
    EXPECT_EQ(bell.warnings[0], "bell.txt:1: warning: the shader text of slot 7 does not end in a line break: "
                                "its last character '\\x07' is never compiled");
}

// A folder given as the project file is an error, not a crash.
TEST(Assembler, AFolderIsNotAProjectFile) {
    // The folder is created on purpose so AssembleFile meets an existing path that is not a file.
    const std::filesystem::path folder = TempDir() / "a_folder";
    std::filesystem::create_directories(folder);
    const assembler::Result result = assembler::AssembleFile(folder);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, folder.string() + ": is a folder, not a project file");
}

TEST(Assembler, ShaderTextLengthLimit) {
    // 65,787 characters is the most a record holds: 4 header bytes plus the text plus its NUL make
    // exactly kShaderRecord.
    const std::string longest(65787, 'a');
    std::vector<std::uint8_t> bytes =
        AssembleOrDie("ShaderText 1 file=longest.hlsl", WriteTempFile("longest.hlsl", longest).parent_path());
    // The project has no End, so the output is this single full record.
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(kShaderRecord));
    EXPECT_EQ(bytes[kShaderRecord - 2], 'a');
    EXPECT_EQ(bytes[kShaderRecord - 1], 0);

    WriteTempFile("too_long.hlsl", longest + "a");
    assembler::Result result = assembler::Assemble("\nShaderText 1 file=too_long.hlsl", "p.txt", TempDir());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "p.txt:2: shader text of 65788 characters is longer than 65787");
}

struct BadCase {
    std::string text;
    std::string error;  // the whole message expected
};

TEST(Assembler, ErrorsNameFileLineAndReason) {
    // Worth noting among these: operator names are case-sensitive, decimal and hex values have
    // separate ranges, a huge decimal is reported as out of range rather than as a bad number, a
    // positional value that lands on an explicitly set pN is "set twice", and any byte below 0x20,
    // DEL or 0x80 and above is quoted as \x with two lowercase hex digits.
    const std::vector<BadCase> cases = {
        {"Time\nFoo 1", "program:2: unknown operator 'Foo'"},
        {"clearColor 1", "program:1: unknown operator 'clearColor'"},
        {"OpClearColor 1", "program:1: unknown operator 'OpClearColor'"},
        {"ClearColor p128=1", "program:1: parameter p128 out of range 1..127"},
        {"ClearColor p0=1", "program:1: parameter p0 out of range 1..127"},
        {"ClearColor 40000", "program:1: value 40000 out of range -32768..32767"},
        {"ClearColor -32769", "program:1: value -32769 out of range -32768..32767"},
        {"ClearColor 99999999999999999999",
         "program:1: value 99999999999999999999 out of range -32768..32767"},
        {"ClearColor 0x10000", "program:1: value 0x10000 out of range 0x0..0xFFFF"},
        {"ClearColor 12a", "program:1: bad number '12a'"},
        {"ClearColor 1.5", "program:1: bad number '1.5'"},
        {"ClearColor p2=", "program:1: bad number ''"},
        {"ClearColor x=1", "program:1: unknown setting 'x' (expected pN=value)"},
        {"ClearColor 1 p1=2", "program:1: p1 set twice"},
        {"ClearColor p127=1 2", "program:1: too many parameters (past p127)"},
        {"TextLine \"" + std::string(33, 'x') + "\"", "program:1: string of 33 characters is longer than 32"},
        {"TextLine \"a\" \"b\"", "program:1: more than one string"},
        {"TextLine \"abc", "program:1: unterminated string"},
        {"TextLine \"abc\" p113=1", "program:1: p113 overlaps the string at byte 223"},
        {"\n\nShaderText 1 file=missing.hlsl",
         "program:3: shader file not found: '" + (TempDir() / "missing.hlsl").string() + "'"},
        {"ShaderText 1 <<EOF\nabc\n", "program:1: text block has no closing line 'EOF'"},
        {"ShaderText 1 <<EOF\na\n#b\nEOF\nBad", "program:5: unknown operator 'Bad'"},
        {"ShaderText", "program:1: ShaderText needs a slot"},
        {"ShaderText 1 2", "program:1: ShaderText takes a slot and then file=path or <<WORD"},
        {"Raw", "program:1: Raw needs an opcode number"},
        {"Raw 225", "program:1: opcode 225 is the shader text: write ShaderText"},
        {"Raw 40000", "program:1: value 40000 out of range -32768..32767"},
        // Quoted input keeps control bytes out of the terminal: a bell, an escape sequence, a DEL, a NUL.
        {"Time\x07", "program:1: unknown operator 'Time\\x07'"},
        {"ClearColor 1\x1b[2J", "program:1: bad number '1\\x1b[2J'"},
        {"ClearColor 0x1\x7f", "program:1: bad number '0x1\\x7f'"},
        {std::string("Foo\0bar", 7), "program:1: unknown operator 'Foo\\x00bar'"},
        {"ClearColor p1=\x01", "program:1: bad number '\\x01'"},
        {"Include \"\x07nowhere.txt\"",
         "program:1: included file not found: '" + (TempDir() / "\\x07nowhere.txt").string() + "'"},
        {"ShaderText 1 <<E\x07\nabc\n", "program:1: text block has no closing line 'E\\x07'"},
        // Bytes of 0x80 and above too, UTF-8 or not: some terminals take 0x80..0x9F as control codes.
        {"Caf\xc3\xa9", "program:1: unknown operator 'Caf\\xc3\\xa9'"},
        {"Time\2332J\377", "program:1: unknown operator 'Time\\x9b2J\\xff'"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.text);
        assembler::Result result = assembler::Assemble(c.text, "program", TempDir());
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
        // A failed assembly returns no bytes at all, not the records before the bad line.
        EXPECT_TRUE(result.bytes.empty());
    }
}

// OpcodeByName gives the opcode number of a name, 0 for End included, and std::nullopt for an
// unknown name.
TEST(Assembler, OperatorNamesFollowTheOpcodeList) {
    EXPECT_EQ(assembler::OpcodeByName("Header"), 1);
    EXPECT_EQ(assembler::OpcodeByName("End"), 0);
    EXPECT_EQ(assembler::OpcodeByName("SceneStart"), 2);
    EXPECT_EQ(assembler::OpcodeByName("ShaderText"), 225);
    EXPECT_EQ(assembler::OpcodeByName("Nop"), 139);  // 192 shares the procedure: write Raw 192
    EXPECT_EQ(assembler::OpcodeByName("FadeEdges"), 256);
    EXPECT_EQ(assembler::OpcodeByName("Op"), std::nullopt);
}

// DEMO_PROJECT_TEXT comes from the build as the project text's path.
TEST(Assembler, EmbeddedProjectAssemblesWithItsTitle) {
    // The build names the text: __FILE__ is relative where the compiler ran from another folder.
    assembler::Result result = assembler::AssembleFile(DEMO_PROJECT_TEXT);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_GE(result.bytes.size(), 256u);
    EXPECT_EQ(Word(result.bytes, 0, 0), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(result.bytes.data()) + 223), "the demo");
    bool ended = false;
    // Walks record by record using each opcode's record size, stopping at End (0) or ProgramEnd
    // (33); the 10,000-record byte bound keeps a wrong size from scanning past a sane program.
    for (std::size_t at = 0; at < result.bytes.size() && at < 10000u * 256 && !ended;) {
        int opcode = Word(result.bytes, at, 0);
        ended = opcode == 0 || opcode == 33;
        at += static_cast<std::size_t>(assembler::RecordBytes(opcode));
    }
    EXPECT_TRUE(ended);
}

}  // namespace
