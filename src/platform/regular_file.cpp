#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace platform {

int OpenRegularFile(const char* path) {
    if (path == nullptr || path[0] == '\0') return -1;
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::FILE* OpenRegularFileStream(const char* path) {
    const int fd = OpenRegularFile(path);
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "rb");
    if (file == nullptr) ::close(fd);
    return file;
}

bool CanOpenRegularFile(const char* path) {
    const int fd = OpenRegularFile(path);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::uint64_t StoredBytes(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size <= 0) return 0;
    // st_blocks counts 512-byte units whatever the file system's block size.
    const std::uint64_t allocated = static_cast<std::uint64_t>(info.st_blocks) * 512u;
    return std::min(static_cast<std::uint64_t>(info.st_size), allocated);
}

bool ReadOpenFile(int fd, std::size_t maxBytes, std::string* bytes) {
    bytes->clear();
    struct stat info {};
    bool good = ::fstat(fd, &info) == 0 && info.st_size >= 0 && static_cast<std::uint64_t>(info.st_size) <= maxBytes;
    // Sized from the file, then read to its end: a file that grows meanwhile is read on, as far as the
    // limit, in steps (a probe past the size first, so that the whole buffer is not moved for nothing).
    std::size_t got = 0;
    if (good) bytes->resize(static_cast<std::size_t>(info.st_size));
    while (good) {
        char probe[4096];
        const bool full = got == bytes->size();
        const ssize_t n = full ? ::read(fd, probe, sizeof probe) : ::read(fd, bytes->data() + got, bytes->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            good = n == 0;
            break;
        }
        if (full) bytes->append(probe, static_cast<std::size_t>(n));
        got += static_cast<std::size_t>(n);
        good = got <= maxBytes;
    }
    bytes->resize(good ? got : 0);
    return good;
}

bool ReadRegularFile(const char* path, std::size_t maxBytes, std::string* bytes) {
    bytes->clear();
    const int fd = OpenRegularFile(path);
    if (fd < 0) return false;
    const bool good = ReadOpenFile(fd, maxBytes, bytes);
    ::close(fd);
    return good;
}

}  // namespace platform
