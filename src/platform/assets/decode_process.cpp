// The decoding process: a forked child that reads numbered requests (what to decode, the file's absolute
// name, the reader's limits) from a socket and answers each with the budgets it gives the file, then a
// header and the decoded bytes, every message naming its request.
#include "platform/assets/decode_process.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <tuple>

#include "platform/assets/decode_messages.h"
#include "platform/child_process.h"
#include "platform/quit.h"
#include "platform/regular_file.h"

namespace platform {

namespace {

// A file that ran out of time on the clock (a stopped or starved process, a busy moment) is tried once
// more, with this much more time, never past the caps.
constexpr double kRetryScale = 2.0;
// The clock is only a backstop for a process that is stopped or starved: a file may take this many
// times its processor time on the clock, and this much more.
constexpr int kClockPerProcessorTime = 4;
constexpr std::chrono::milliseconds kClockMargin(30000);
// A request is granted time at most twice: for the file, then for a picture's pixels.
constexpr int kGrantsPerRequest = 2;
// The reply's bytes come on a clock of their own: the margin, and a second for every 16 MB.
constexpr std::uint64_t kReplyBytesPerSecond = std::uint64_t{16} << 20;
// A process that closed its socket has this long to end before it is killed.
constexpr std::chrono::milliseconds kEndingPatience(2000);
// A file refused for time is tried again after a pause: four times what the failed tries took on the
// clock, at least DecodeTestHooks::firstTimePause, and twice the last pause when it fails for time again.
constexpr int kPausePerTimeTaken = 4;
// Failed files remembered, and named in the list of failures, at most.
constexpr std::size_t kFailuresKept = 4096;
// A request is tried in at most this many processes: a process that ended before it took the request
// (killed from outside, or crashed after its last answer), then the retry for time.
constexpr int kAttemptsPerRequest = 4;
constexpr std::size_t kPathMaxBytes = 4096;
constexpr int kExitOutOfMemory = 3;

std::atomic<std::uint64_t> s_processesStarted{0};
DecodeTestHooks s_hooks;

using Request = DecodeRequest;
using Message = DecodeMessage;

// --- inside the decoding process ---

struct InProcess {
    bool serving = false;
    int socket = -1;
    std::uint32_t request = 0;
    double scale = 1.0;
    std::uint64_t storedBytes = 0;  // of the file being decoded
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

// The processor time of a budget for a request made with `scale`: never past the cap.
std::uint64_t GrantedCpuMs(const DecodeBudget& budget, double scale) {
    const double scaled = static_cast<double>(budget.cpuMilliseconds) * scale;
    return std::max<std::uint64_t>(
        1, scaled >= static_cast<double>(kDecodeMaxCpuMs) ? kDecodeMaxCpuMs : static_cast<std::uint64_t>(scaled));
}

// Arms the file's limits and tells the other side how long it may take.
void Arm(const DecodeBudget& budget) {
    if (!s_here.serving) return;
    const std::uint64_t cpu = GrantedCpuMs(budget, s_here.scale);
    platform::LimitChildMemory(std::min(budget.memoryBytes, kDecodeMaxMemoryBytes));
    LimitProcessorTime(cpu);
    Message grant;
    grant.tag = kDecodeGrant;
    grant.request = s_here.request;
    grant.size = cpu;
    if (!SendAll(s_here.socket, &grant, sizeof grant)) ::_exit(0);
}

bool SendResult(int fd, const DecodeOutput& out) {
    Message header;
    header.tag = kDecodeResult;
    header.request = s_here.request;
    header.status = out.status;
    header.width = out.width;
    header.height = out.height;
    header.size = out.data != nullptr ? out.size : 0;
    return SendAll(fd, &header, sizeof header) && (header.size == 0 || SendAll(fd, out.data, out.size));
}

[[noreturn]] void Serve(int fd) {
    platform::LimitChildMemory(kDecodeFloorMemoryBytes);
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
        s_here.request = request.number;
        s_here.scale = request.budgetScale;
        const auto kind = static_cast<DecodeKind>(request.kind);
        DecodeOutput out;
        out.status = kDecodeCannotOpen;
        // Opened once, without waiting, and checked on this descriptor: a name that is no longer a
        // regular file (or was swapped for a pipe) is never opened here, and the decoders read this file.
        const int file = OpenRegularFile(path.c_str());
        if (file >= 0) {
            s_here.storedBytes = StoredBytes(file);
            Arm(BudgetForFile(kind, s_here.storedBytes, request.limits.corners));
            try {
                out = DecodeFileHere(kind, file, path.c_str(), request.limits);
            } catch (const std::bad_alloc&) {
                ::_exit(kExitOutOfMemory);
            } catch (...) {
                // Any other throw: the process ends here, it never returns into the caller's code.
                ::_exit(1);
            }
            ::close(file);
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

bool IsForTime(DecodeFailure why) {
    return why == DecodeFailure::ProcessorTime || why == DecodeFailure::Clock || why == DecodeFailure::Killed;
}

// How one exchange with the process went: answered; the process ended before it took the request (its
// end is not the file's); or failed, for the file.
enum class Exchange { Answered, NotTaken, Failed };

// A file that failed: after a crash or the memory limit for the run, after a failure for time until
// `retryAt`.
struct Refusal {
    ChildClock::time_point retryAt = ChildClock::time_point::max();
    ChildClock::duration pause{};
};

struct DecodeServer {
    std::mutex mutex;
    ChildProcess child;
    std::uint32_t lastRequest = 0;
    // Files that ended a decoding process or ran past their time: read again unchanged (a command that
    // runs every frame), they fail at once instead of costing a process and their budget each time.
    std::map<FileKey, Refusal> refused;
    std::vector<FailedFile> failures;

    bool Start() {
        if (!child.Start(s_hooks.serve != nullptr ? s_hooks.serve : &Serve)) return false;
        ++s_processesStarted;
        return true;
    }

    void Note(const char* path, DecodeFailure why) {
        for (FailedFile& f : failures) {
            if (f.path == path) {
                f.why = why;
                return;
            }
        }
        if (failures.size() < kFailuresKept) failures.push_back({path, why});
    }

    // Why the process ended, after it closed its socket.
    DecodeFailure WhyEnded() {
        int code = 0;
        switch (child.Reap(kEndingPatience, &code)) {
            case ChildEnd::ProfilingTimer:
                return DecodeFailure::ProcessorTime;
            case ChildEnd::Killed:
                // From outside (the system, for want of memory, or a user): not the file's fault for sure.
                return DecodeFailure::Killed;
            case ChildEnd::Lingered:
                // It did not end in time once its socket was closed: as a process that got no further.
                return DecodeFailure::Clock;
            case ChildEnd::Exited:
                return code == kExitOutOfMemory ? DecodeFailure::Memory : DecodeFailure::Crash;
            case ChildEnd::NoChild:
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
            return Exchange::NotTaken;
        }
        const ChildClock::time_point asked = ChildClock::now();
        ChildClock::time_point deadline = asked + kClockMargin;
        bool taken = false;  // a message of this request came: the process has it
        int grants = 0;
        std::chrono::milliseconds granted(0);
        const auto ended = [&](ChildClock::time_point until) {
            if (QuitRequested()) {
                child.Abandon();
                *why = DecodeFailure::Quit;
            } else if (ChildClock::now() >= until) {
                child.Stop();
                *why = DecodeFailure::Clock;
            } else {
                *why = WhyEnded();
                // Ended before it said a word of this request (it answers every request before it reads
                // the file): it had ended after its last answer, and this file is not the cause.
                if (!taken) return Exchange::NotTaken;
            }
            return Exchange::Failed;
        };
        // An answer the protocol does not allow: whatever the process did with this file, it is not to
        // be trusted, and it ends.
        const auto untrusted = [&] {
            child.Stop();
            *why = DecodeFailure::Crash;
            return Exchange::Failed;
        };
        for (;;) {
            Message message;
            if (!ReceiveAll(child.socket, &message, sizeof message, deadline, true)) return ended(deadline);
            if (message.request != request.number) {
                // A message left over from an answered request (one too many) says nothing of this
                // file: the process is ended and a fresh one gets it. Any other is this request's fault.
                if (taken || message.request >= request.number) return untrusted();
                child.Stop();
                return Exchange::NotTaken;
            }
            taken = true;
            if (message.tag == kDecodeGrant) {
                if (++grants > kGrantsPerRequest || message.size > kDecodeMaxCpuMs) return untrusted();
                // Every grant counts from the request on: none moves the clock back.
                granted += std::chrono::milliseconds(static_cast<std::int64_t>(message.size));
                deadline = asked + kClockPerProcessorTime * granted + kClockMargin;
                continue;
            }
            if (message.tag != kDecodeResult) return untrusted();
            header->status = message.status;
            header->width = message.width;
            header->height = message.height;
            header->size = message.size;
            if (message.size == 0) return Exchange::Answered;
            void* target = room(*header);
            if (target == nullptr) return untrusted();
            const ChildClock::time_point bodyDeadline =
                ChildClock::now() + kClockMargin + std::chrono::seconds(message.size / kReplyBytesPerSecond);
            if (ReceiveAll(child.socket, target, message.size, bodyDeadline, true)) return Exchange::Answered;
            return ended(bodyDeadline);
        }
    }

    // Remembers a failed file: for the run, or for time until a pause has passed.
    void Refuse(const FileKey& key, const char* path, DecodeFailure why, ChildClock::duration took) {
        Note(path, why);
        Refusal refusal;
        if (IsForTime(why)) {
            const auto last = refused.find(key);
            ChildClock::duration pause =
                std::max<ChildClock::duration>(s_hooks.firstTimePause, kPausePerTimeTaken * took);
            if (last != refused.end()) pause = std::max(pause, 2 * last->second.pause);
            refusal.pause = pause;
            refusal.retryAt = ChildClock::now() + pause;
        }
        if (refused.size() < kFailuresKept || refused.count(key) != 0) refused[key] = refusal;
    }

    // A file that loads is no longer refused, nor listed as failed.
    void Loaded(const FileKey& key, const char* path) {
        if (refused.erase(key) == 0) return;
        failures.erase(
            std::remove_if(failures.begin(), failures.end(), [&](const FailedFile& f) { return f.path == path; }),
            failures.end());
    }

    // True when the file is refused now; a refusal for time whose pause has passed lets it be read again.
    bool Refused(const FileKey& key) const {
        const auto found = refused.find(key);
        return found != refused.end() && ChildClock::now() < found->second.retryAt;
    }
};

DecodeServer& Server() {
    static DecodeServer server;
    return server;
}

}  // namespace

DecodeOutput DecodeFileHere(DecodeKind kind, int fd, const char* path, const DecodeLimits& limits) {
    switch (kind) {
        case DecodeKind::Picture:
            return DecodePictureHere(fd);
        case DecodeKind::XModel:
            return ReadXFileHere(fd, path, limits.corners);
        case DecodeKind::FbxModel:
            return ReadFbxFileHere(fd, path, limits.corners);
        case DecodeKind::ObjModel:
            return ReadObjFileHere(fd, limits);
    }
    return DecodeOutput{};
}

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
        case DecodeFailure::Killed:
            return "killed from outside";
        case DecodeFailure::NoProcess:
            return "no decoding process";
        case DecodeFailure::Quit:
            return "the player was ending";
    }
    return "failed";
}

std::vector<FailedFile> DecodeFailures() {
    DecodeServer& server = Server();
    std::lock_guard<std::mutex> lock(server.mutex);
    return server.failures;
}

void GrantDecodePixels(std::uint64_t pixels) { Arm(BudgetForPicture(s_here.storedBytes, pixels)); }

void StartDecodeProcess() {
    DecodeServer& server = Server();
    std::lock_guard<std::mutex> lock(server.mutex);
    if (server.child.pid < 0) server.Start();
}

void StopDecodeProcess() {
    DecodeServer& server = Server();
    std::lock_guard<std::mutex> lock(server.mutex);
    server.child.Stop();
}

std::uint64_t DecodeProcessesStarted() { return s_processesStarted; }

void SetDecodeTestHooks(const DecodeTestHooks& hooks) {
    DecodeServer& server = Server();
    std::lock_guard<std::mutex> lock(server.mutex);
    s_hooks = hooks;
}

bool Decode(DecodeKind kind, const char* path, const DecodeLimits& limits, const DecodeRoom& room,
            DecodeHeader* header) {
    if (path == nullptr || QuitRequested()) return false;
    // The process may have been made in another working directory.
    std::error_code error;
    const std::string absolute = std::filesystem::absolute(path, error).string();
    if (error || absolute.empty() || absolute.size() > kPathMaxBytes) return false;
    // A pipe, a device or a folder is never handed on (the process checks again on what it opens).
    struct stat info {};
    if (::stat(absolute.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;

    DecodeServer& server = Server();
    std::lock_guard<std::mutex> lock(server.mutex);
    const FileKey key = MakeFileKey(kind, absolute, info);
    if (server.Refused(key)) return false;
    Request request;
    request.kind = static_cast<std::uint32_t>(kind);
    request.pathBytes = static_cast<std::uint32_t>(absolute.size());
    request.limits = limits;
    const ChildClock::time_point started = ChildClock::now();
    bool retried = false;
    for (int attempt = 0; attempt < kAttemptsPerRequest; ++attempt) {
        if (server.child.pid < 0 && !server.Start()) {
            server.Note(path, DecodeFailure::NoProcess);
            return false;
        }
        request.number = ++server.lastRequest;
        DecodeFailure why = DecodeFailure::Crash;
        switch (server.Ask(request, absolute, room, header, &why)) {
            case Exchange::Answered:
                server.Loaded(key, path);
                return true;
            case Exchange::NotTaken:
                // The process had ended before it took this file: a fresh one gets it.
                server.child.Stop();
                continue;
            case Exchange::Failed:
                break;
        }
        // The player is ending: nothing is the file's fault, and nothing is tried again.
        if (why == DecodeFailure::Quit) return false;
        // A file that got no further on the clock, or whose process was killed from outside, may have met
        // a busy moment: it gets one more try, with more time, in a fresh process. A crash, the memory
        // limit, its processor time (already far above what it needs) or a second failure is the file's.
        if ((why == DecodeFailure::Clock || why == DecodeFailure::Killed) && !retried) {
            retried = true;
            request.budgetScale = kRetryScale;
            continue;
        }
        server.Refuse(key, path, why, ChildClock::now() - started);
        return false;
    }
    return false;
}

}  // namespace platform
