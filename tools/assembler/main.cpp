// assemble input.txt output.bin [--depfile output.d]
//
// Assembles a project text into the binary command program. With --depfile it also writes a make-style
// dependency file naming the project text and every shader and included file it read, so that the build
// reassembles when any of them changes. Exits with 1 and the error on stderr when the text does not assemble.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "assembler/assembler.h"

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

// Advice for the embedded project: the player expects a header first and an end within the first
// 10,000 records. These are warnings only; test programs may break either rule on purpose.
void Warn(const std::string& input, const std::vector<std::uint8_t>& bytes) {
    auto word = [&](std::size_t at) { return static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8)); };
    if (bytes.empty() || word(0) != 1) std::cerr << input << ": warning: the first command is not a Header\n";
    std::size_t at = 0;
    std::size_t records = 0;
    bool ended = false;
    while (at + 2 <= bytes.size()) {
        int opcode = word(at);
        if (opcode == 0 || opcode == 33) ended = true;
        at += static_cast<std::size_t>(assembler::RecordBytes(opcode));
        ++records;
    }
    if (!ended) std::cerr << input << ": warning: the program has no End or ProgramEnd\n";
    if (bytes.size() > 10000u * assembler::kRecordBytes)
        std::cerr << input << ": warning: the program is longer than the 10,000 records the player walks\n";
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
    Warn(input, result.bytes);
    if (!WriteFile(output, result.bytes.data(), result.bytes.size())) {
        std::cerr << output << ": cannot write the program\n";
        return 1;
    }
    if (!depfile.empty()) {
        std::string text = DepfileEscape(output) + ":";
        text += " " + DepfileEscape(std::filesystem::absolute(input).string());
        for (const auto& path : result.includedFiles)
            text += " \\\n  " + DepfileEscape(std::filesystem::absolute(path).lexically_normal().string());
        text += "\n";
        if (!WriteFile(depfile, text.data(), text.size())) {
            std::cerr << depfile << ": cannot write the dependency file\n";
            return 1;
        }
    }
    return 0;
}
