// Files named by a program's commands are read only when they are regular files: a named pipe, a device
// or a folder under such a name could make an open or a read wait for ever, or never end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// Opens `path` for reading when it names a regular file, without ever waiting (a pipe without a writer
// is seen for what it is before anything waits on it); -1 otherwise. Closed on exec.
int OpenRegularFile(const char* path);

// The same as a stdio stream, or null.
std::FILE* OpenRegularFileStream(const char* path);

// True when `path` names a regular file that can be opened for reading.
bool CanOpenRegularFile(const char* path);

// The bytes the open file `fd` stores on disk: its size, less what a sparse file leaves unstored
// (holes read as zeros but cost nothing to make). 0 when it cannot be told.
std::uint64_t StoredBytes(int fd);

// The open file `fd`, just opened, read to its end into *bytes; false when a read fails part-way or the
// file holds more than `maxBytes` (*bytes is then empty). The descriptor stays open.
bool ReadOpenFile(int fd, std::size_t maxBytes, std::string* bytes);

// The whole regular file in *bytes; false when it cannot be opened as one or a read fails part-way
// (*bytes is then empty). Reads at most `maxBytes`: a longer file fails as well.
bool ReadRegularFile(const char* path, std::size_t maxBytes, std::string* bytes);

}  // namespace platform
