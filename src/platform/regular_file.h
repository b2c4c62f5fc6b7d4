// Files named by a program's commands are read only when they are regular files: a named pipe, a device
// or a folder under such a name could make an open or a read wait for ever, or never end.
#pragma once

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

// The whole regular file in *bytes; false when it cannot be opened as one or a read fails part-way
// (*bytes is then empty). Reads at most `maxBytes`: a longer file fails as well.
bool ReadRegularFile(const char* path, std::size_t maxBytes, std::string* bytes);

}  // namespace platform
