// The decoding process: a forked child that reads requests (what to decode, the file's absolute name,
// the reader's limits) from a socket and answers each with the budget it gives the file, then a header
// and the decoded bytes.
#include "platform/assets/decode_process.h"

#include "platform/child_process.h"
#include "platform/regular_file.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <tuple>

namespace platform {

namespace {

// What a file may cost the decoding process. Processor time: a floor for reading the file and its
// header, then a share per pixel the picture declares, or for a model a share per byte of the file and
// per corner the command admits (a model's own count is known only once it is decoded, and a compressed
// file holds many corners in few bytes): about five times what this machine needs, so that a machine
// three times slower still decodes every admitted file. Capped, so that a hostile file costs a bounded
// time, once.
constexpr std::uint64_t kFloorCpuMs = 500;
constexpr std::uint64_t kMaxCpuMs = 120000;
constexpr double kPictureNsPerByte = 10, kPictureNsPerPixel = 500;
constexpr double kXNsPerByte = 200, kFbxNsPerByte = 500, kObjNsPerByte = 200, kModelNsPerCorner = 3000;
// Memory beyond what the process had: a floor, the file's bytes (read whole) and a share per pixel (a
// 16-bit picture is inflated, widened and narrowed) or per byte of a model file; capped.
constexpr std::uint64_t kFloorMemoryBytes = std::uint64_t{768} << 20;
constexpr std::uint64_t kMaxMemoryBytes = std::uint64_t{3} << 30;
constexpr std::uint64_t kPictureBytesPerPixel = 32, kModelMemoryPerByte = 16, kObjMemoryPerByte = 4;
// A file that ran out of time is tried once more, with this much more time.
constexpr double kRetryScale = 2.0;
// The clock is only a backstop for a process that is stopped or starved: a file may take this many
// times its processor time on the clock, and this much more.
constexpr int kClockPerProcessorTime = 4;
constexpr std::chrono::milliseconds kClockMargin(30000);
// The reply's bytes come on a clock of their own: the margin, and a second for every 16 MB.
constexpr std::uint64_t kReplyBytesPerSecond = std::uint64_t{16} << 20;
constexpr std::size_t kPathMaxBytes = 4096;
constexpr int kExitOutOfMemory = 3;

std::atomic<std::uint64_t> s_processesStarted{0};

struct Request {
    std::uint32_t kind = 0;
    std::uint32_t pathBytes = 0;
    double budgetScale = 1.0;
    DecodeLimits limits;
};

// Every message of the decoding process: a grant of processor time (its milliseconds in `size`), then
// the result's header, followed by `size` bytes.
enum : std::uint32_t { kGrant = 1, kResult = 2 };
struct Message {
    std::uint32_t tag = 0, status = 0, width = 0, height = 0;
    std::uint64_t size = 0;
};

std::uint64_t Scaled(std::uint64_t value, double perUnit) {
    return static_cast<std::uint64_t>(static_cast<double>(value) * perUnit);
}

// --- inside the decoding process ---

struct InProcess {
    bool serving = false;
    int socket = -1;
    double scale = 1.0;
};
InProcess s_here;

// Gives the file being decoded `milliseconds` of processor time from now, past which the process ends
// (SIGPROF); 0 disarms it, so that an idle process lives on.
void LimitProcessorTime(std::uint64_t milliseconds) {
    itimerval timer{};
    timer.it_value.tv_sec = static_cast<time_t>(milliseconds / 1000);
    timer.it_value.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
    ::setitimer(ITIMER_PROF, &timer, nullptr);
}

// Arms the file's limits and tells the other side how long it may take.
void Arm(const DecodeBudget& budget) {
    if (!s_here.serving) return;
    const auto cpu = std::max<std::uint64_t>(1, Scaled(std::min(budget.cpuMilliseconds, kMaxCpuMs), s_here.scale));
    platform::LimitChildMemory(std::min(budget.memoryBytes, kMaxMemoryBytes));
    LimitProcessorTime(cpu);
    Message grant;
    grant.tag = kGrant;
    grant.size = cpu;
    if (!SendAll(s_here.socket, &grant, sizeof grant)) ::_exit(0);
}

DecodeOutput DecodeHere(DecodeKind kind, const char* path, const DecodeLimits& limits) {
    switch (kind) {
        case DecodeKind::Picture:
            return DecodePictureHere(path);
        case DecodeKind::XModel:
            return ReadXFileHere(path, limits.corners);
        case DecodeKind::FbxModel:
            return ReadFbxFileHere(path, limits.corners);
        case DecodeKind::ObjModel:
            return ReadObjFileHere(path, limits);
    }
    return DecodeOutput{};
}

bool SendResult(int fd, const DecodeOutput& out) {
    Message header;
    header.tag = kResult;
    header.status = out.status;
    header.width = out.width;
    header.height = out.height;
    header.size = out.data != nullptr ? out.size : 0;
    return SendAll(fd, &header, sizeof header) && (header.size == 0 || SendAll(fd, out.data, out.size));
}

[[noreturn]] void Serve(int fd) {
    platform::LimitChildMemory(kFloorMemoryBytes);
    ::signal(SIGPROF, SIG_DFL);
    ::signal(SIGPIPE, SIG_IGN);
    s_here.serving = true;
    s_here.socket = fd;
    std::string path;
    for (;;) {
        Request request;
        if (!ReceiveAll(fd, &request, sizeof request, ChildClock::time_point::max())) ::_exit(0);
        if (request.pathBytes == 0 || request.pathBytes > kPathMaxBytes || !(request.budgetScale > 0.0)) ::_exit(1);
        path.assign(request.pathBytes, '\0');
        if (!ReceiveAll(fd, path.data(), path.size(), ChildClock::time_point::max())) ::_exit(0);
        s_here.scale = request.budgetScale;
        const auto kind = static_cast<DecodeKind>(request.kind);
        struct stat info {};
        DecodeOutput out;
        out.status = kDecodeCannotOpen;
        // A name that is no longer a regular file is not opened here either.
        if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            Arm(BudgetForFile(kind, static_cast<std::uint64_t>(info.st_size), request.limits.corners));
            try {
                out = DecodeHere(kind, path.c_str(), request.limits);
            } catch (const std::bad_alloc&) {
                ::_exit(kExitOutOfMemory);
            } catch (...) {
                // Any other throw: the process ends here, it never returns into the caller's code.
                ::_exit(1);
            }
        }
        LimitProcessorTime(0);
        if (!SendResult(fd, out)) ::_exit(0);
    }
}

// --- in the player ---

// A file as it is on disk: the same name with the same size, time of change and inode is the same file.
using FileKey = std::tuple<std::uint32_t, std::string, std::int64_t, std::int64_t, std::int64_t, std::uint64_t>;

FileKey MakeFileKey(DecodeKind kind, const std::string& path, const struct stat& info) {
    return FileKey(static_cast<std::uint32_t>(kind), path, static_cast<std::int64_t>(info.st_size),
                   static_cast<std::int64_t>(info.st_mtim.tv_sec), static_cast<std::int64_t>(info.st_mtim.tv_nsec),
                   static_cast<std::uint64_t>(info.st_ino));
}

// How one exchange with the process went.
enum class Exchange { Answered, Unsent, Failed };

struct DecodeServer {
    std::mutex mutex;
    ChildProcess child;
    // Files that ended a decoding process (or ran out of time twice): read again unchanged (a command
    // that runs every frame), they fail at once instead of costing a process and their budget each time.
    std::map<FileKey, DecodeFailure> fatal;
    std::vector<FailedFile> failures;

    bool Start() {
        if (!child.Start(&Serve)) return false;
        ++s_processesStarted;
        return true;
    }

    void Note(const char* path, DecodeFailure why) {
        for (const FailedFile& f : failures) {
            if (f.path == path) return;
        }
        if (failures.size() < 4096) failures.push_back({path, why});
    }

    // Why the process ended, after it closed its socket.
    DecodeFailure WhyEnded() {
        int code = 0;
        switch (child.Reap(std::chrono::milliseconds(2000), &code)) {
            case ChildEnd::ProfilingTimer:
                return DecodeFailure::ProcessorTime;
            case ChildEnd::Killed:
                // Killed from outside, or by the system for want of memory: not the file's fault for sure.
                return DecodeFailure::Clock;
            case ChildEnd::Exited:
                return code == kExitOutOfMemory ? DecodeFailure::Memory : DecodeFailure::Crash;
            case ChildEnd::Running:
            case ChildEnd::Crashed:
                break;
        }
        return DecodeFailure::Crash;
    }

    // Sends the request and takes the answer; on Failed, *why says why (and the process is gone).
    Exchange Ask(const Request& request, const std::string& absolute, const DecodeRoom& room, DecodeHeader* header,
                 DecodeFailure* why) {
        if (!SendAll(child.socket, &request, sizeof request) ||
            !SendAll(child.socket, absolute.data(), absolute.size())) {
            return Exchange::Unsent;
        }
        ChildClock::time_point deadline = ChildClock::now() + kClockMargin;
        const auto ended = [&](ChildClock::time_point until) {
            if (ChildClock::now() >= until) {
                child.Stop();
                *why = DecodeFailure::Clock;
            } else {
                *why = WhyEnded();
            }
            return Exchange::Failed;
        };
        for (;;) {
            Message message;
            if (!ReceiveAll(child.socket, &message, sizeof message, deadline)) return ended(deadline);
            if (message.tag == kGrant) {
                // The process grants no more than its cap, scaled; anything else is held to a bound here.
                const auto allowed = std::chrono::milliseconds(
                    static_cast<std::int64_t>(std::min<std::uint64_t>(message.size, 16 * kMaxCpuMs)));
                deadline = ChildClock::now() + kClockPerProcessorTime * allowed + kClockMargin;
                continue;
            }
            void* target = nullptr;
            if (message.tag == kResult) {
                header->status = message.status;
                header->width = message.width;
                header->height = message.height;
                header->size = message.size;
                if (message.size == 0) return Exchange::Answered;
                target = room(*header);
            }
            if (target == nullptr) {
                // An answer out of bounds: whatever the process did with this file, it is not to be trusted.
                child.Stop();
                *why = DecodeFailure::Crash;
                return Exchange::Failed;
            }
            const ChildClock::time_point bodyDeadline =
                ChildClock::now() + kClockMargin + std::chrono::seconds(message.size / kReplyBytesPerSecond);
            if (ReceiveAll(child.socket, target, message.size, bodyDeadline)) return Exchange::Answered;
            return ended(bodyDeadline);
        }
    }
};

DecodeServer& Server() {
    static DecodeServer server;
    return server;
}

}  // namespace

const char* DecodeFailureText(DecodeFailure why) {
    switch (why) {
        case DecodeFailure::Crash:
            return "the decoder crashed";
        case DecodeFailure::Memory:
            return "out of memory";
        case DecodeFailure::ProcessorTime:
            return "out of processor time";
        case DecodeFailure::Clock:
            return "out of time on the clock";
        case DecodeFailure::NoProcess:
            return "no decoding process";
    }
    return "failed";
}

std::vector<FailedFile> DecodeFailures() {
    DecodeServer& server = Server();
    std::lock_guard<std::mutex> lock(server.mutex);
    return server.failures;
}

DecodeBudget BudgetForFile(DecodeKind kind, std::uint64_t fileBytes, std::uint64_t cornerLimit) {
    // Sizes past any real file stay finite and fall to the caps.
    fileBytes = std::min<std::uint64_t>(fileBytes, std::uint64_t{1} << 40);
    cornerLimit = std::min<std::uint64_t>(cornerLimit, std::uint64_t{1} << 32);
    double nsPerByte = kPictureNsPerByte;
    std::uint64_t memoryPerByte = 1;
    switch (kind) {
        case DecodeKind::Picture:
            cornerLimit = 0;
            break;
        case DecodeKind::XModel:
            nsPerByte = kXNsPerByte;
            memoryPerByte = kModelMemoryPerByte;
            break;
        case DecodeKind::FbxModel:
            nsPerByte = kFbxNsPerByte;
            memoryPerByte = kModelMemoryPerByte;
            break;
        case DecodeKind::ObjModel:
            nsPerByte = kObjNsPerByte;
            memoryPerByte = kObjMemoryPerByte;
            break;
    }
    const std::uint64_t cpu = kFloorCpuMs + Scaled(fileBytes, nsPerByte / 1e6) + Scaled(cornerLimit, kModelNsPerCorner / 1e6);
    return {std::min(kMaxCpuMs, cpu), std::min(kMaxMemoryBytes, kFloorMemoryBytes + fileBytes * memoryPerByte)};
}

DecodeBudget BudgetForPicture(std::uint64_t fileBytes, std::uint64_t pixels) {
    DecodeBudget budget = BudgetForFile(DecodeKind::Picture, fileBytes, 0);
    pixels = std::min<std::uint64_t>(pixels, std::uint64_t{1} << 40);
    budget.cpuMilliseconds = std::min(kMaxCpuMs, budget.cpuMilliseconds + Scaled(pixels, kPictureNsPerPixel / 1e6));
    budget.memoryBytes = std::min(kMaxMemoryBytes, budget.memoryBytes + pixels * kPictureBytesPerPixel);
    return budget;
}

void GrantDecodePixels(std::uint64_t fileBytes, std::uint64_t pixels) { Arm(BudgetForPicture(fileBytes, pixels)); }

void StartDecodeProcess() {
    DecodeServer& server = Server();
    std::lock_guard<std::mutex> lock(server.mutex);
    if (server.child.pid < 0) server.Start();
}

std::uint64_t DecodeProcessesStarted() { return s_processesStarted; }

bool Decode(DecodeKind kind, const char* path, const DecodeLimits& limits, const DecodeRoom& room,
            DecodeHeader* header) {
    if (path == nullptr) return false;
    // The process may have been made in another working directory.
    std::error_code error;
    const std::string absolute = std::filesystem::absolute(path, error).string();
    if (error || absolute.empty() || absolute.size() > kPathMaxBytes) return false;
    // A pipe, a device or a folder is never handed on: the process would wait on it.
    struct stat info {};
    if (::stat(absolute.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;

    DecodeServer& server = Server();
    std::lock_guard<std::mutex> lock(server.mutex);
    const FileKey key = MakeFileKey(kind, absolute, info);
    if (server.fatal.count(key) != 0) return false;
    Request request;
    request.kind = static_cast<std::uint32_t>(kind);
    request.pathBytes = static_cast<std::uint32_t>(absolute.size());
    request.limits = limits;
    bool retried = false;
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (server.child.pid < 0 && !server.Start()) {
            server.Note(path, DecodeFailure::NoProcess);
            return false;
        }
        DecodeFailure why = DecodeFailure::Crash;
        switch (server.Ask(request, absolute, room, header, &why)) {
            case Exchange::Answered:
                return true;
            case Exchange::Unsent:
                // The process had ended before it got this file (killed from outside): a fresh one gets it.
                server.child.Stop();
                continue;
            case Exchange::Failed:
                break;
        }
        // A file that ran out of time may have met a busy moment: it gets one more try, with more time,
        // in a fresh process. A crash, the memory limit or a second time-out is the file's own.
        const bool outOfTime = why == DecodeFailure::ProcessorTime || why == DecodeFailure::Clock;
        if (outOfTime && !retried) {
            retried = true;
            request.budgetScale = kRetryScale;
            continue;
        }
        if (server.fatal.size() < 4096) server.fatal.emplace(key, why);
        server.Note(path, why);
        return false;
    }
    return false;
}

}  // namespace platform
