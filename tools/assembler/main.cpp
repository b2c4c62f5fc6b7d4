// assemble input.txt output.bin [--depfile output.d]
//
// Assembles a project text into the binary command program. With --depfile it also writes a make-style
// dependency file naming the project text and every shader and included file it read, so that the build
// reassembles when any of them changes. Exits with 1 and the error on stderr, writing nothing, when the text
// does not assemble or the program has no end.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "assembler/assembler.h"
#include "common/printable.h"

namespace {

// Spaces and other make-special characters in paths are escaped for the dependency file.
std::string DepfileEscape(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#') out.push_back('\\');
        if (c == '$') out.push_back('$');
        out.push_back(c);
    }
    return out;
}

bool WriteFile(const std::filesystem::path& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

// A program must end: an empty text, or one with no End or ProgramEnd, is refused, since the end is the
// author's to write and a program without one is a mistake. A first command that is not a Header, or a
// program longer than the 10,000 records the player walks, is only warned about: test programs may break
// either rule on purpose.
bool Check(const std::string& input, const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty()) {
        std::cerr << tools::Printable(input) << ": the project holds no command: a program needs at least an End\n";
        return false;
    }
    auto word = [&](std::size_t at) { return static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8)); };
    bool ended = false;
    std::size_t records = 0;
    for (std::size_t at = 0; at + 2 <= bytes.size(); at += static_cast<std::size_t>(assembler::RecordBytes(word(at)))) {
        if (word(at) == 0 || word(at) == 33) ended = true;
        ++records;
    }
    if (!ended) {
        std::cerr << tools::Printable(input) << ": the program has no End or ProgramEnd\n";
        return false;
    }
    if (word(0) != 1) std::cerr << tools::Printable(input) << ": warning: the first command is not a Header\n";
    if (records > 10000)
        std::cerr << tools::Printable(input)
                  << ": warning: the program is longer than the 10,000 records the player walks\n";
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string input, output, depfile;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--depfile" && i + 1 < argc) {
            depfile = argv[++i];
        } else if (input.empty()) {
            input = arg;
        } else if (output.empty()) {
            output = arg;
        } else {
            input.clear();
            break;
        }
    }
    if (input.empty() || output.empty()) {
        std::cerr << "usage: assemble input.txt output.bin [--depfile output.d]\n";
        return 1;
    }

    assembler::Result result = assembler::AssembleFile(input);
    if (!result.ok) {
        std::cerr << result.error << "\n";
        return 1;
    }
    for (const std::string& warning : result.warnings) std::cerr << warning << "\n";
    if (!Check(input, result.bytes)) return 1;
    if (!WriteFile(output, result.bytes.data(), result.bytes.size())) {
        std::cerr << tools::Printable(output) << ": cannot write the program\n";
        return 1;
    }
    if (!depfile.empty()) {
        std::string text = DepfileEscape(output) + ":";
        text += " " + DepfileEscape(std::filesystem::absolute(input).string());
        for (const auto& path : result.includedFiles)
            text += " \\\n  " + DepfileEscape(std::filesystem::absolute(path).lexically_normal().string());
        text += "\n";
        if (!WriteFile(depfile, text.data(), text.size())) {
            std::cerr << tools::Printable(depfile) << ": cannot write the dependency file\n";
            return 1;
        }
    }
    return 0;
}
