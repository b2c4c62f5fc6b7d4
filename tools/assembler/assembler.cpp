/*
 * Converts project text into the binary command program, one record per command line. The
 * constructor splits the text into lines, and Run walks them by calling AssembleLine, which
 * tokenizes each line and either builds a 256-byte record, hands off to AssembleShaderText, or
 * hands off to AssembleInclude. Errors are thrown as AssemblyError and caught only in Run, which
 * adds the file and line and drops any partial output. An Include runs a nested Assembler that
 * carries the chain of open files, then splices in its bytes, included paths and warnings.
 * ReadTextBlock moves lineIndex_ forward, so Run's loop resumes after the consumed block.
 */
#include "assembler/assembler.h"

#include <array>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

#include "common/printable.h"

namespace assembler {

namespace {

struct NamedOpcode {
    std::string_view name;  // with the "Op" prefix
    int opcode;
};

// Built from opcode_list.inc: each OPCODE entry turns its name argument into a string and pairs it
// with op, and OpcodeByName strips the two-character prefix when matching.
constexpr NamedOpcode kOpcodes[] = {
#define OPCODE(op, name, kind, folder, chain) {#name, op},
#include "runtime/opcode_list.inc"
#undef OPCODE
};

// These are resolved in OpcodeByName before the table is searched.
constexpr int kHeaderOpcode = 1;
constexpr int kEndOpcode = 0;

// Thrown inside the assembler only; Assemble turns it into Result::error.
struct AssemblyError {
    std::string message;
    // When set, Run reports message unchanged instead of prefixing this assembler's own file and
    // line.
    bool located = false;  // already "file:line: message" (an error inside an included file)
};

// Compared with openFiles_.size() before each nested Include.
constexpr int kMaxIncludeDepth = 16;

// Not located, so Run prefixes the message with fileName_ and errorLine_.
[[noreturn]] void Fail(std::string message) {
    throw AssemblyError{std::move(message)};
}

std::string Quote(std::string_view s) {
    return "'" + tools::Printable(s) + "'";
}

// LF is not included because the constructor already splits on it; CR counts as space, so CR LF
// lines tokenize like LF lines.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// quoted keeps a string apart from a word, so quoted text such as "Include" or "p1=3" is never
// taken as a command or a setting.
struct Token {
    std::string text;
    bool quoted = false;
};

// Splits a line into words and quoted strings, dropping a trailing comment.
std::vector<Token> Tokenize(std::string_view line) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (IsSpace(c)) {
            ++i;
            continue;
        }
        // A '#' outside quotes ends the line, so nothing after it is tokenized.
        if (c == '#') break;
        if (c == '"') {
            // There are no escapes: the string ends at the next quote, so it can never contain
            // '"'.
            std::size_t close = line.find('"', i + 1);
            if (close == std::string_view::npos) Fail("unterminated string");
            tokens.push_back({std::string(line.substr(i + 1, close - i - 1)), true});
            i = close + 1;
            // A string must be followed by a blank, a '#', or the end of the line, so "a"b is
            // refused.
            if (i < line.size() && !IsSpace(line[i]) && line[i] != '#') Fail("unexpected text after string");
            continue;
        }
        std::size_t end = i;
        while (end < line.size() && !IsSpace(line[end]) && line[end] != '#') {
            // A quote inside a word, as in ab"c, is an error rather than the start of a string.
            if (line[end] == '"') Fail("unexpected quote in " + Quote(line.substr(i, end - i + 1)));
            ++end;
        }
        tokens.push_back({std::string(line.substr(i, end - i)), false});
        i = end;
    }
    return tokens;
}

// A parameter value: decimal -32768..32767 or hex 0x0..0xFFFF; returns the 16-bit pattern.
std::uint16_t ParseValue(std::string_view s) {
    // The bare text "0x" has size 2, so it falls through to the decimal branch and fails there as
    // a bad number.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        std::string_view digits = s.substr(2);
        std::uint64_t v = 0;
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
        if (end != digits.data() + digits.size() ||
            (ec != std::errc() && ec != std::errc::result_out_of_range))
            Fail("bad number " + Quote(s));
        // For example, 0x10000 parses to 65536 and is refused; a digit run too long for 64 bits
        // reports result_out_of_range and is refused too.
        if (ec == std::errc::result_out_of_range || v > 0xFFFF)
            Fail("value " + tools::Printable(s) + " out of range 0x0..0xFFFF");
        return static_cast<std::uint16_t>(v);
    }
    std::string_view body = s;
    // std::from_chars does not accept '+', so it is removed; "+-5" keeps its '-' in digits and
    // fails the digit check.
    if (!body.empty() && body[0] == '+') body.remove_prefix(1);
    std::string_view digits = (!body.empty() && body[0] == '-' && s[0] != '+') ? body.substr(1) : body;
    bool digitsOnly = !digits.empty();
    for (char c : digits)
        if (c < '0' || c > '9') digitsOnly = false;
    if (!digitsOnly) Fail("bad number " + Quote(s));
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v, 10);
    // The range is checked before the trailing-text check, so a long run of digits reports out of
    // range rather than bad number.
    if (ec == std::errc::result_out_of_range || (ec == std::errc() && (v < -32768 || v > 32767)))
        Fail("value " + tools::Printable(s) + " out of range -32768..32767");
    if (ec != std::errc() || end != body.data() + body.size()) Fail("bad number " + Quote(s));
    // A negative value becomes its two's-complement pattern: -1 gives 0xFFFF and -32768 gives
    // 0x8000.
    return static_cast<std::uint16_t>(static_cast<std::int32_t>(v) & 0xFFFF);
}

// "pN=value": returns N, or 0 when the token has no such form.
int ParamIndex(std::string_view name) {
    // "p" alone, and any name with a non-digit after 'p' such as "p1x", return 0, and the caller
    // then reports an unknown setting.
    if (name.size() < 2 || name[0] != 'p') return 0;
    std::string_view digits = name.substr(1);
    for (char c : digits)
        if (c < '0' || c > '9') return 0;
    int n = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // This refuses p0 and p128, and also digit strings too long for int.
    if (ec != std::errc() || n < 1 || n > kMaxParam)
        Fail("parameter " + tools::Printable(name) + " out of range 1..127");
    return n;
}

// Lone LFs become CR LF; existing CR LF pairs stay.
std::string WidenLineEnds(std::string_view text) {
    std::string out;
    // The extra sixteenth is only a guess at the number of added CRs. For example, "a\nb\r\n"
    // becomes "a\r\nb\r\n".
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
        out.push_back(text[i]);
    }
    return out;
}

class Assembler {
public:
    // lines_ holds views into text, so text must outlive the Assembler. Only LF splits lines and
    // CRs stay in place; a final LF adds no empty line, while blank lines in the middle are kept
    // so that line numbers match the file.
    Assembler(std::string_view text, const std::string& fileName, const std::filesystem::path& baseDir,
              std::vector<std::filesystem::path> openFiles = {})
        : fileName_(fileName), baseDir_(baseDir), openFiles_(std::move(openFiles)) {
        std::size_t start = 0;
        while (start <= text.size()) {
            std::size_t nl = text.find('\n', start);
            if (nl == std::string_view::npos) {
                if (start < text.size()) lines_.push_back(text.substr(start));
                break;
            }
            lines_.push_back(text.substr(start, nl - start));
            start = nl + 1;
        }
    }

    // lineIndex_ may be advanced inside AssembleLine by ReadTextBlock. On an error, bytes,
    // includes and warnings are all discarded and ok stays false.
    Result Run() {
        Result result;
        try {
            for (lineIndex_ = 0; lineIndex_ < lines_.size(); ++lineIndex_) AssembleLine();
        } catch (const AssemblyError& e) {
            result.error = e.located ? e.message : fileName_ + ":" + std::to_string(errorLine_ + 1) + ": " + e.message;
            return result;
        }
        result.ok = true;
        result.bytes = std::move(bytes_);
        result.includedFiles = std::move(included_);
        result.warnings = std::move(warnings_);
        return result;
    }

private:
    void AssembleLine() {
        // This is saved before ReadTextBlock can move lineIndex_, so errors and warnings for a
        // text block name the ShaderText line.
        errorLine_ = lineIndex_;
        std::vector<Token> tokens = Tokenize(lines_[lineIndex_]);
        if (tokens.empty()) return;
        if (tokens[0].quoted) Fail("a command must start with an operator name, not a string");

        const std::string& name = tokens[0].text;
        if (name == "Include") {
            AssembleInclude(tokens);
            return;
        }
        std::size_t first = 1;
        int opcode = 0;
        if (name == "Raw") {
            if (tokens.size() < 2 || tokens[1].quoted) Fail("Raw needs an opcode number");
            // The value is sign-extended from 16 bits, so Raw 0xFFFF gives opcode -1, and both Raw
            // 225 and Raw 0xE1 hit the refusal below.
            opcode = static_cast<std::int16_t>(ParseValue(tokens[1].text));
            if (opcode == kShaderTextOpcode) Fail("opcode 225 is the shader text: write ShaderText");
            first = 2;
        } else {
            std::optional<int> found = OpcodeByName(name);
            if (!found) Fail("unknown operator " + Quote(name));
            opcode = *found;
        }
        // This is reached when an operator name resolves to 225, since Raw 225 was already
        // refused.
        if (opcode == kShaderTextOpcode) {
            AssembleShaderText(tokens);
            return;
        }

        // The zero-filled record supplies the string's NUL terminator and zeros for unset
        // parameters. Word 0 is the opcode, so set[0] is never used.
        std::array<std::uint8_t, kRecordBytes> record{};
        std::array<bool, kMaxParam + 1> set{};
        WriteWord(record.data(), 0, static_cast<std::uint16_t>(opcode));
        // A positional value goes to the slot after the last one written. For example, "1 2 p5=9
        // 7" fills p1, p2 and p5, then puts 7 in p6.
        int next = 1;
        bool haveString = false;
        std::size_t stringLength = 0;
        for (std::size_t t = first; t < tokens.size(); ++t) {
            const Token& token = tokens[t];
            if (token.quoted) {
                if (haveString) Fail("more than one string");
                if (token.text.size() > static_cast<std::size_t>(kStringMaxChars))
                    Fail("string of " + std::to_string(token.text.size()) + " characters is longer than 32");
                haveString = true;
                stringLength = token.text.size();
                // The longest string, 32 characters, ends at byte 254, which leaves byte 255 as
                // the zero terminator.
                std::memcpy(record.data() + kStringOffset, token.text.data(), token.text.size());
                continue;
            }
            int index = 0;
            std::string_view valueText = token.text;
            std::size_t eq = token.text.find('=');
            if (eq != std::string::npos) {
                std::string_view key = std::string_view(token.text).substr(0, eq);
                index = ParamIndex(key);
                if (index == 0) Fail("unknown setting " + Quote(key) + " (expected pN=value)");
                valueText = std::string_view(token.text).substr(eq + 1);
            } else {
                if (next > kMaxParam) Fail("too many parameters (past p127)");
                index = next;
            }
            // For example, "5 p1=6" sets p1 twice and is refused.
            if (set[index]) Fail("p" + std::to_string(index) + " set twice");
            set[index] = true;
            WriteWord(record.data(), index, ParseValue(valueText));
            next = index + 1;
        }
        if (haveString) {
            // The string and its NUL cover bytes 223 .. 223 + length; word k covers bytes 2k and 2k + 1.
            for (int k = 1; k <= kMaxParam; ++k) {
                // For example, a 5-character string with its NUL covers bytes 223..228. Then p111
                // (bytes 222-223) and p114 (bytes 228-229) overlap it, while p115 does not.
                // Without a string, p111..p127 are free to use.
                if (set[k] && 2 * k + 1 >= kStringOffset &&
                    2 * k <= kStringOffset + static_cast<int>(stringLength))
                    Fail("p" + std::to_string(k) + " overlaps the string at byte 223");
            }
        }
        bytes_.insert(bytes_.end(), record.begin(), record.end());
    }

    // ShaderText <slot> [file=path | <<WORD]
    void AssembleShaderText(const std::vector<Token>& tokens) {
        // The slot may be written bare or as p1=, but it must come before the text.
        std::optional<std::uint16_t> slot;
        std::optional<std::string> text;
        std::string_view usage = "ShaderText takes a slot and then file=path or <<WORD";
        for (std::size_t t = 1; t < tokens.size(); ++t) {
            const Token& token = tokens[t];
            if (token.quoted) Fail(std::string(usage));
            if (token.text.rfind("file=", 0) == 0) {
                if (text) Fail(std::string(usage));
                text = ReadShaderFile(token.text.substr(5));
            } else if (token.text.rfind("<<", 0) == 0) {
                // The block consumes the following lines, so nothing may come after <<WORD on this
                // line.
                if (text || t + 1 != tokens.size()) Fail(std::string(usage));
                text = ReadTextBlock(token.text.substr(2));
            } else {
                std::string_view valueText = token.text;
                if (token.text.rfind("p1=", 0) == 0) valueText.remove_prefix(3);
                if (slot || text) Fail(std::string(usage));
                slot = ParseValue(valueText);
            }
        }
        if (!slot) Fail("ShaderText needs a slot");
        // With no file= and no block, the body is empty and a record holding only the slot is
        // still written.
        std::string body = text ? WidenLineEnds(*text) : std::string();
        if (body.find('\0') != std::string::npos) Fail("shader text contains a NUL byte");
        if (body.size() > static_cast<std::size_t>(kShaderTextMaxChars))
            Fail("shader text of " + std::to_string(body.size()) + " characters is longer than " +
                 std::to_string(kShaderTextMaxChars));
        if (!body.empty() && body.back() != '\n') {
            const char last = body.back();
            warnings_.push_back(fileName_ + ":" + std::to_string(errorLine_ + 1) +
                                ": warning: the shader text of slot " + std::to_string(static_cast<std::int16_t>(*slot)) +
                                " does not end in a line break: its last character " +
                                Quote(std::string(1, last)) + " is never compiled");
        }
        // The record is zero-filled, and the maximum of 65,787 characters ends at byte 65,790, so
        // at least byte 65,791 is left as the NUL terminator.
        std::size_t at = bytes_.size();
        bytes_.resize(at + kShaderTextRecordBytes, 0);
        WriteWord(bytes_.data() + at, 0, kShaderTextOpcode);
        // The slot is stored as its 16-bit pattern; the warning above prints it as signed.
        WriteWord(bytes_.data() + at, 1, *slot);
        std::memcpy(bytes_.data() + at + kShaderTextOffset, body.data(), body.size());
    }

    // Include "file": the commands of another project text, its path relative to this file's folder.
    void AssembleInclude(const std::vector<Token>& tokens) {
        if (tokens.size() != 2 || !tokens[1].quoted || tokens[1].text.empty())
            Fail("Include takes one quoted file name");
        std::filesystem::path path = std::filesystem::path(tokens[1].text);
        // baseDir_ is the folder of the file being assembled, so nested includes resolve relative
        // to their own folder.
        if (path.is_relative()) path = baseDir_ / path;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec)) Fail("included file not found: " + Quote(path.string()));
        // Canonical form makes different spellings of one path compare equal. Only the current
        // chain is checked, so including the same file twice in a row is allowed.
        const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
        for (const std::filesystem::path& open : openFiles_) {
            if (open == canonical) Fail("file includes itself: " + Quote(path.string()));
        }
        if (static_cast<int>(openFiles_.size()) >= kMaxIncludeDepth)
            Fail("includes nested deeper than " + std::to_string(kMaxIncludeDepth));
        std::ifstream in(path, std::ios::binary);
        if (!in) Fail("cannot read included file " + Quote(path.string()));
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // This records the path as resolved, not its canonical form, and it comes before the
        // nested entries added below.
        included_.push_back(path);
        std::vector<std::filesystem::path> openFiles = openFiles_;
        openFiles.push_back(canonical);
        std::filesystem::path folder = path.parent_path();
        if (folder.empty()) folder = ".";
        // The nested error is already located, so it is rethrown with located set and the
        // including line appended. On failure, none of the nested output is kept.
        Result inner = Assembler(text, tools::Printable(path.string()), folder, std::move(openFiles)).Run();
        if (!inner.ok) {
            throw AssemblyError{inner.error + " (included from " + fileName_ + ":" + std::to_string(errorLine_ + 1) + ")",
                                true};
        }
        bytes_.insert(bytes_.end(), inner.bytes.begin(), inner.bytes.end());
        included_.insert(included_.end(), inner.includedFiles.begin(), inner.includedFiles.end());
        warnings_.insert(warnings_.end(), inner.warnings.begin(), inner.warnings.end());
    }

    std::string ReadShaderFile(const std::string& name) {
        if (name.empty()) Fail("file= needs a file name");
        std::filesystem::path path = std::filesystem::path(name);
        if (path.is_relative()) path = baseDir_ / path;
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec))
            Fail("shader file not found: " + Quote(path.string()));
        std::ifstream in(path, std::ios::binary);
        if (!in) Fail("cannot read shader file " + Quote(path.string()));
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // bad() is checked after reading, so a read that fails partway is not taken as shorter
        // content.
        if (in.bad()) Fail("cannot read shader file " + Quote(path.string()));
        included_.push_back(path);
        return content;
    }

    // The lines after the current one up to a line holding just the closing word; each gets an LF.
    std::string ReadTextBlock(const std::string& word) {
        if (word.empty()) Fail("<< needs a closing word, as in <<EOF");
        std::string text;
        for (std::size_t k = lineIndex_ + 1; k < lines_.size(); ++k) {
            std::string_view line = lines_[k];
            // Trim lets blanks and a trailing CR surround the closing word.
            if (Trim(line) == word) {
                // This points at the closing line, and Run's ++ then steps past it.
                lineIndex_ = k;
                return text;
            }
            // The CR is dropped so each line gets exactly one LF here; WidenLineEnds turns it into
            // CR LF later.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            text.append(line);
            text.push_back('\n');
        }
        // Reaching the end without the word fails, and errorLine_ still names the ShaderText line.
        Fail("text block has no closing line " + Quote(word));
    }

    // Words are little-endian: 0x1234 at index 1 puts 0x34 in byte 2 and 0x12 in byte 3.
    static void WriteWord(std::uint8_t* record, int index, std::uint16_t value) {
        record[2 * index] = static_cast<std::uint8_t>(value & 0xFF);
        record[2 * index + 1] = static_cast<std::uint8_t>(value >> 8);
    }

    std::string fileName_;
    std::filesystem::path baseDir_;
    std::vector<std::string_view> lines_;
    std::size_t lineIndex_ = 0;
    // The line that Run reports for a non-located error.
    std::size_t errorLine_ = 0;
    std::vector<std::uint8_t> bytes_;
    std::vector<std::filesystem::path> included_;
    std::vector<std::filesystem::path> openFiles_;  // the files being assembled, outermost first
    std::vector<std::string> warnings_;
};

}  // namespace

// The size test plus substr(2) match the name exactly after its two-character prefix, so "Scene"
// does not match "OpSceneCall". The first matching entry wins.
std::optional<int> OpcodeByName(std::string_view name) {
    if (name == "Header") return kHeaderOpcode;
    if (name == "End") return kEndOpcode;
    for (const NamedOpcode& entry : kOpcodes) {
        if (entry.name.size() == name.size() + 2 && entry.name.substr(2) == name) return entry.opcode;
    }
    return std::nullopt;
}

Result Assemble(std::string_view text, const std::string& fileName, const std::filesystem::path& baseDir) {
    // This starts with no open files, so the text itself is not part of the include chain.
    return Assembler(text, fileName, baseDir).Run();
}

Result AssembleFile(const std::filesystem::path& path) {
    std::error_code ec;
    // A folder gets its own message instead of failing at the open or read below.
    if (std::filesystem::is_directory(path, ec)) {
        Result result;
        result.error = tools::Printable(path.string()) + ": is a folder, not a project file";
        return result;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Result result;
        result.error = tools::Printable(path.string()) + ": cannot open the project file";
        return result;
    }
    std::string text;
    try {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        Result result;
        result.error = tools::Printable(path.string()) + ": cannot read the project file";
        return result;
    }
    std::filesystem::path baseDir = path.parent_path();
    if (baseDir.empty()) baseDir = ".";
    // The chain is seeded with the file's canonical path, so a file that includes itself is caught
    // at its first Include.
    return Assembler(text, tools::Printable(path.string()), baseDir, {std::filesystem::weakly_canonical(path, ec)})
        .Run();
}

}  // namespace assembler
