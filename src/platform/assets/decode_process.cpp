// The decoding process: a forked child that reads requests (what to decode, the file's absolute name,
// a limit) from a socket and answers each with a header and the decoded bytes.
#include "platform/assets/decode_process.h"

#include "platform/child_process.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

namespace platform {

namespace {

// What one file may cost the decoding process: processor time, time on the clock (a process that is
// stopped or starved gets no further), and memory beyond what it had when it was made.
constexpr int kDecodeCpuMs = 2000;
constexpr int kDecodeWallMs = 4000;
constexpr rlim_t kDecodeMemoryBytes = rlim_t{768} << 20;
constexpr std::size_t kPathMaxBytes = 4096;

std::atomic<std::uint64_t> s_processesStarted{0};

struct Request {
    std::uint32_t kind = 0;
    std::uint32_t pathBytes = 0;
    std::uint64_t limit = 0;
};

DecodeOutput DecodeHere(DecodeKind kind, const char* path, std::uint64_t limit) {
    switch (kind) {
        case DecodeKind::Picture:
            return DecodePictureHere(path);
        case DecodeKind::XModel:
            return ReadXFileHere(path, limit);
        case DecodeKind::FbxModel:
            return ReadFbxFileHere(path, limit);
    }
    return DecodeOutput{};
}

// Limits of the decoding process for its life: no core files, no descriptors but its socket and the
// standard ones (so that it holds no other process's pipe open), and its memory: the address space it
// has now and kDecodeMemoryBytes more.
void LimitDecodingProcess(int socket) {
    platform::LimitChildMemory(kDecodeMemoryBytes);
    ::signal(SIGPROF, SIG_DFL);
    ::signal(SIGPIPE, SIG_IGN);
    if (socket > 3) ::close_range(3, static_cast<unsigned>(socket) - 1, 0);
    ::close_range(static_cast<unsigned>(socket) + 1, ~0u, 0);
}

// Gives the file being decoded kDecodeCpuMs of processor time from now, past which the process ends
// (SIGPROF); `milliseconds` 0 disarms it, so that an idle process lives on.
void LimitProcessorTime(int milliseconds) {
    itimerval timer{};
    timer.it_value.tv_sec = milliseconds / 1000;
    timer.it_value.tv_usec = (milliseconds % 1000) * 1000;
    ::setitimer(ITIMER_PROF, &timer, nullptr);
}

bool SendHeader(int fd, const DecodeOutput& out) {
    DecodeHeader header;
    header.status = out.status;
    header.width = out.width;
    header.height = out.height;
    header.size = out.data != nullptr ? out.size : 0;
    return SendAll(fd, &header, sizeof header);
}

// A file as it is on disk: the same name with the same size, time of change and inode is the same file.
using FileKey = std::tuple<std::uint32_t, std::string, std::int64_t, std::int64_t, std::int64_t, std::uint64_t>;

bool MakeFileKey(DecodeKind kind, const std::string& path, FileKey* key) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    *key = FileKey(static_cast<std::uint32_t>(kind), path, static_cast<std::int64_t>(info.st_size),
                   static_cast<std::int64_t>(info.st_mtim.tv_sec), static_cast<std::int64_t>(info.st_mtim.tv_nsec),
                   static_cast<std::uint64_t>(info.st_ino));
    return true;
}

struct DecodeServer {
    std::mutex mutex;
    ChildProcess child;
    // Files that ended a decoding process: read again unchanged (a command that runs every frame), they
    // fail at once instead of costing a process and its time limit each time.
    std::set<FileKey> fatal;

    [[noreturn]] static void Serve(int fd) {
        LimitDecodingProcess(fd);
        std::string path;
        for (;;) {
            Request request;
            if (!ReceiveAll(fd, &request, sizeof request, ChildClock::time_point::max())) ::_exit(0);
            if (request.pathBytes == 0 || request.pathBytes > kPathMaxBytes) ::_exit(1);
            path.assign(request.pathBytes, '\0');
            if (!ReceiveAll(fd, path.data(), path.size(), ChildClock::time_point::max())) ::_exit(0);
            LimitProcessorTime(kDecodeCpuMs);
            DecodeOutput out;
            try {
                out = DecodeHere(static_cast<DecodeKind>(request.kind), path.c_str(), request.limit);
            } catch (...) {
                // Out of memory (the process's limit) or any other throw: the process ends here, it
                // never returns into the caller's code.
                ::_exit(1);
            }
            LimitProcessorTime(0);
            if (!SendHeader(fd, out)) ::_exit(0);
            if (out.data != nullptr && out.size > 0 && !SendAll(fd, out.data, out.size)) ::_exit(0);
        }
    }

    bool Start() {
        if (!child.Start(&Serve)) return false;
        ++s_processesStarted;
        return true;
    }
};

DecodeServer& Server() {
    static DecodeServer server;
    return server;
}

bool DecodeInThisProcess(DecodeKind kind, const char* path, std::uint64_t limit, const DecodeRoom& room,
                         DecodeHeader* header) {
    const DecodeOutput out = DecodeHere(kind, path, limit);
    header->status = out.status;
    header->width = out.width;
    header->height = out.height;
    header->size = out.data != nullptr ? out.size : 0;
    if (header->size == 0) return true;
    void* target = room(*header);
    if (target == nullptr) return false;
    std::memcpy(target, out.data, header->size);
    return true;
}

}  // namespace

void StartDecodeProcess() {
    DecodeServer& server = Server();
    std::lock_guard<std::mutex> lock(server.mutex);
    if (server.child.pid < 0) server.Start();
}

std::uint64_t DecodeProcessesStarted() { return s_processesStarted; }

bool Decode(DecodeKind kind, const char* path, std::uint64_t limit, const DecodeRoom& room, DecodeHeader* header) {
    if (path == nullptr) return false;
    // The process may have been made in another working directory.
    std::error_code error;
    const std::string absolute = std::filesystem::absolute(path, error).string();
    if (error || absolute.empty() || absolute.size() > kPathMaxBytes) return false;

    DecodeServer& server = Server();
    std::lock_guard<std::mutex> lock(server.mutex);
    FileKey key;
    const bool known = MakeFileKey(kind, absolute, &key);
    if (known && server.fatal.count(key) != 0) return false;
    Request request;
    request.kind = static_cast<std::uint32_t>(kind);
    request.pathBytes = static_cast<std::uint32_t>(absolute.size());
    request.limit = limit;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (server.child.pid < 0 && !server.Start()) return DecodeInThisProcess(kind, path, limit, room, header);
        if (!SendAll(server.child.socket, &request, sizeof request) ||
            !SendAll(server.child.socket, absolute.data(), absolute.size())) {
            // The process had ended before it got this file (killed from outside): a fresh one gets it.
            server.child.Stop();
            continue;
        }
        const ChildClock::time_point deadline = ChildClock::now() + std::chrono::milliseconds(kDecodeWallMs);
        if (ReceiveAll(server.child.socket, header, sizeof *header, deadline)) {
            if (header->size == 0) return true;
            void* target = room(*header);
            if (target != nullptr && ReceiveAll(server.child.socket, target, header->size, deadline)) return true;
        }
        // This file crashed the process, ran past a limit or was answered with a reply out of bounds:
        // it is not tried again, and the next file gets a fresh process.
        server.child.Stop();
        if (known && server.fatal.size() < 4096) server.fatal.insert(key);
        break;
    }
    return false;
}

}  // namespace platform
