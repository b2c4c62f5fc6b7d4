// Test programs written as project text (the assembler's format, tools/assembler/assembler.h), and the
// files tests write and read: temporary files, whole files, the committed font resource.
#pragma once

#include <cstdint>
#include <filesystem>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

// Assembles project text. On an assembler error the current test fails with the error, reported at the
// caller's line, and an exception ends the test body. file= paths are relative to baseDir.
std::vector<std::uint8_t> AssembleOrDie(
    std::string_view text, const std::filesystem::path& baseDir = std::filesystem::current_path(),
    std::source_location where = std::source_location::current());

// Writes a file under a fresh temporary folder of this process (made once, kept for the process) and
// returns its full path; name may contain subfolders.
std::filesystem::path WriteTempFile(std::string_view name, std::string_view contents);

// The temporary folder WriteTempFile writes into.
std::filesystem::path TempDir();

// Makes TempDir() the current folder (command strings hold 32 characters, so cases name the files they
// load relative to it) and returns the folder that was current before, for the case to go back to.
std::filesystem::path EnterTempDir();

// The whole file as bytes (empty where it cannot be read).
std::string ReadFile(const std::filesystem::path& path);

// The committed font resource (resources/font.bin), as the build embeds it in the player.
std::vector<std::uint8_t> CommittedFont();
