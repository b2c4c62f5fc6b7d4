/*
 * Assembles test programs and manages one temporary folder per process that the file helpers write
 * into. TempDir makes the folder on its first call through a function-local static, so
 * WriteTempFile and EnterTempDir share the same folder, named after the process id and removed at
 * normal exit. AssembleOrDie reports a failure at the caller's line and then throws, so the test
 * stops there.
 */
#include "support/program.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "assembler/assembler.h"

std::vector<std::uint8_t> AssembleOrDie(std::string_view text, const std::filesystem::path& baseDir,
                                        std::source_location where) {
    assembler::Result result = assembler::Assemble(text, "program", baseDir);
    if (!result.ok) {
        ADD_FAILURE_AT(where.file_name(), static_cast<int>(where.line())) << "assembler: " << result.error;
        // ADD_FAILURE_AT only records the failure and lets the body run on, so the throw is what
        // stops a case from using bytes that do not exist.
        throw std::runtime_error("the test program does not assemble: " + result.error);
    }
    return std::move(result.bytes);
}

namespace {

// The folder lives as long as the process and is removed when it ends normally.
struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        // The process id in the name keeps test processes running in parallel apart; removing the
        // folder first clears anything left by an earlier process that had the same id.
        path = std::filesystem::temp_directory_path() / ("player-test-" + std::to_string(::getpid()));
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload keeps the destructor, which runs at process exit, from throwing.
        std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

std::filesystem::path TempDir() {
    // Built on the first call only; every later call returns the same path.
    static const TempFolder folder;
    return folder.path;
}

std::filesystem::path EnterTempDir() {
    std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(TempDir());
    return previous;
}

std::filesystem::path WriteTempFile(std::string_view name, std::string_view contents) {
    std::filesystem::path path = TempDir() / std::filesystem::path(name);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // Checked after the write, so a failed open and a short write both throw.
    if (!out) throw std::runtime_error("cannot write " + path.string());
    return path;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened leaves the stream failed, its iterator equals the end one at
    // once, and the result is empty.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> CommittedFont() {
    // The path comes from the COMMITTED_FONT macro; an unreadable file gives an empty vector.
    std::ifstream in(COMMITTED_FONT, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
