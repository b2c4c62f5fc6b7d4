// The compiling process of the HLSL compiler: the child process that runs each compile under limits of
// processor time and memory, the request and reply it exchanges with this process, and CompileHlsl,
// which hands a text to it (or compiles here when no child can be made).
#include "platform/gpu/hlsl.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/child_process.h"

namespace gpu {
namespace {

// The result of a translation as bytes, for the way back from the compiling process.
class Packet {
public:
    std::string bytes;
    std::size_t at = 0;
    bool failed = false;

    void Put(std::uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), sizeof v); }
    void Put(const std::string& text) {
        Put(static_cast<std::uint32_t>(text.size()));
        bytes += text;
    }
    std::uint32_t Number() {
        std::uint32_t v = 0;
        if (bytes.size() - at < sizeof v) {
            failed = true;
            return 0;
        }
        std::memcpy(&v, bytes.data() + at, sizeof v);
        at += sizeof v;
        return v;
    }
    std::string Text() {
        const std::uint32_t size = Number();
        if (bytes.size() - at < size) {
            failed = true;
            return std::string();
        }
        std::string text = bytes.substr(at, size);
        at += size;
        return text;
    }
};

void PackResult(bool ok, const std::string& messages, const HlslShader& shader, Packet* p) {
    p->Put(ok ? 1u : 0u);
    p->Put(messages);
    p->Put(shader.glsl);
    p->Put(shader.constants.blockBytes);
    p->Put(static_cast<std::uint32_t>(shader.constants.constants.size()));
    for (const ShaderConstant& c : shader.constants.constants) {
        p->Put(c.name);
        p->Put(static_cast<std::uint32_t>(c.type));
        p->Put(static_cast<std::uint32_t>(c.rows));
        p->Put(static_cast<std::uint32_t>(c.columns));
        p->Put(c.matrix ? 1u : 0u);
        p->Put(static_cast<std::uint32_t>(c.arraySize));
        p->Put(c.offset);
        p->Put(c.rowStride);
        p->Put(c.elementStride);
    }
    p->Put(static_cast<std::uint32_t>(shader.samplers.size()));
    for (const auto& [reg, unit] : shader.samplers) {
        p->Put(static_cast<std::uint32_t>(reg));
        p->Put(static_cast<std::uint32_t>(unit));
    }
}

// False when the packet is cut short or malformed.
bool UnpackResult(Packet* p, bool* ok, std::string* messages, HlslShader* shader) {
    *ok = p->Number() == 1u;
    *messages = p->Text();
    shader->glsl = p->Text();
    shader->constants.blockBytes = p->Number();
    const std::uint32_t constants = p->Number();
    for (std::uint32_t i = 0; i < constants && !p->failed; ++i) {
        ShaderConstant c;
        c.name = p->Text();
        const std::uint32_t type = p->Number();
        c.type = type == 1u ? ShaderConstant::Type::Int
                 : type == 2u ? ShaderConstant::Type::Bool
                              : ShaderConstant::Type::Float;
        c.rows = static_cast<int>(std::min(p->Number(), 4u));
        c.columns = static_cast<int>(std::min(p->Number(), 4u));
        c.matrix = p->Number() == 1u;
        c.arraySize = static_cast<int>(std::min(p->Number(), 65536u));
        c.offset = p->Number();
        c.rowStride = p->Number();
        c.elementStride = p->Number();
        shader->constants.constants.push_back(std::move(c));
    }
    const std::uint32_t samplers = p->Number();
    for (std::uint32_t i = 0; i < samplers && !p->failed; ++i) {
        const int reg = static_cast<int>(std::min(p->Number(), 255u));
        const int unit = static_cast<int>(std::min(p->Number(), 255u));
        shader->samplers.emplace_back(reg, unit);
    }
    return !p->failed && p->at == p->bytes.size();
}

// Messages between this process and the compiling one: a 32-bit length, then the bytes.
bool SendMessage(int fd, const std::string& payload) {
    Packet framed;
    framed.Put(payload);
    return platform::SendAll(fd, framed.bytes.data(), framed.bytes.size());
}

// A message, within `timeoutMs` (negative: no limit).
bool ReceiveMessage(int fd, int timeoutMs, std::string* payload) {
    const platform::ChildClock::time_point deadline =
        timeoutMs < 0 ? platform::ChildClock::time_point::max()
                      : platform::ChildClock::now() + std::chrono::milliseconds(timeoutMs);
    std::uint32_t size = 0;
    if (!platform::ReceiveAll(fd, &size, sizeof size, deadline) || size > (1u << 30)) return false;
    payload->resize(size);
    return platform::ReceiveAll(fd, payload->data(), size, deadline);
}

// What one compile may cost the compiling process: processor time, and memory beyond what it had when
// it was made. A text whose macros expand without end runs into one of them in seconds.
constexpr rlim_t kCompileCpuSeconds = 10;
constexpr rlim_t kCompileMemoryBytes = rlim_t{1} << 30;
// A compile that gets no processor time at all (a stopped process) is given up after this.
constexpr int kCompileReplyTimeoutMs = 60000;

std::atomic<std::uint64_t> s_compileProcessesStarted{0};

// Limits of the compiling process for its life: no core files, and its memory: the address space it
// has now and kCompileMemoryBytes more. A text that exceeds it fails to allocate, and the process ends.
void LimitCompilingProcess() {
    platform::LimitChildMemory(kCompileMemoryBytes);
    ::signal(SIGXCPU, SIG_DFL);
}

// Gives the next compile kCompileCpuSeconds of processor time from now: past it the kernel ends the
// process (SIGXCPU).
void LimitNextCompile() {
    rusage used{};
    rlimit cpu{};
    if (::getrusage(RUSAGE_SELF, &used) != 0 || ::getrlimit(RLIMIT_CPU, &cpu) != 0) return;
    const rlim_t spent = static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + 1;
    const rlim_t wanted = spent + kCompileCpuSeconds;
    if (cpu.rlim_max == RLIM_INFINITY || wanted < cpu.rlim_max) {
        cpu.rlim_cur = wanted;
        ::setrlimit(RLIMIT_CPU, &cpu);
    }
}

// The compiling process: a child of this one that compiles what it is sent until its socket closes.
// glslang's HLSL front end crashes on some malformed texts, and some texts make it run for minutes or
// take gigabytes (macros that expand exponentially); in the child such a text costs only the child,
// which runs under processor-time and memory limits, and the text counts as not compiled. The child is
// made on first use (one fork, after the front end's built-in tables are made here, so that it starts
// with them) and again for the next text after one that ended it.
struct CompileServer {
    std::mutex mutex;
    platform::ChildProcess child;

    [[noreturn]] static void Serve(int fd) {
        LimitCompilingProcess();
        for (;;) {
            Packet request;
            if (!ReceiveMessage(fd, -1, &request.bytes)) ::_exit(0);
            LimitNextCompile();
            const auto stage = request.Number() == 1u ? ShaderStage::Pixel : ShaderStage::Vertex;
            const std::string entry = request.Text();
            const std::string source = request.Text();
            HlslShader shader;
            std::string log;
            bool ok = false;
            try {
                ok = !request.failed && CompileHlslInProcess(source, entry, stage, &shader, &log);
            } catch (...) {
                // Out of memory (the process's limit) or any other throw: this process never returns
                // into the caller's code, it ends.
                ::_exit(1);
            }
            Packet reply;
            PackResult(ok, log, shader, &reply);
            if (!SendMessage(fd, reply.bytes)) ::_exit(0);
        }
    }

    bool Start() {
        static const bool warm = [] {
            HlslShader scratch;
            std::string ignored;
            CompileHlslInProcess("float4 main() : POSITION { return 0; }", "main", ShaderStage::Vertex, &scratch,
                             &ignored);
            CompileHlslInProcess("float4 main() : COLOR { return 0; }", "main", ShaderStage::Pixel, &scratch,
                             &ignored);
            return true;
        }();
        (void)warm;
        if (!child.Start(&Serve)) return false;
        ++s_compileProcessesStarted;
        return true;
    }
};

// Compiles in the compiling process. False in *isolated when it cannot be made (the caller then
// compiles in this process).
bool CompileIsolated(std::string_view source, const std::string& entry, ShaderStage stage, HlslShader* result,
                     std::string* messages, bool* isolated) {
    static CompileServer server;
    std::lock_guard<std::mutex> lock(server.mutex);
    Packet request;
    request.Put(stage == ShaderStage::Pixel ? 1u : 0u);
    request.Put(entry);
    request.Put(std::string(source));
    *isolated = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (server.child.pid < 0 && !server.Start()) return false;
        *isolated = true;
        if (!SendMessage(server.child.socket, request.bytes)) {
            // The process had ended before it got this text (killed from outside): a fresh one gets it.
            server.child.Stop();
            continue;
        }
        Packet reply;
        bool ok = false;
        std::string log;
        if (ReceiveMessage(server.child.socket, kCompileReplyTimeoutMs, &reply.bytes) &&
            UnpackResult(&reply, &ok, &log, result)) {
            *messages += log;
            return ok;
        }
        // This text crashed the process or ran past its limits: it is not tried again.
        server.child.Stop();
        break;
    }
    *result = HlslShader{};
    result->stage = stage;
    *messages += "error: the HLSL compiler failed on this text\n";
    return false;
}

}  // namespace

std::uint64_t CompileProcessesStarted() { return s_compileProcessesStarted; }

bool CompileHlsl(std::string_view source, const std::string& entry, ShaderStage stage, HlslShader* out,
                 std::string* log) {
    std::string messages;
    HlslShader result;
    result.stage = stage;
    bool isolated = false;
    bool ok = CompileIsolated(source, entry, stage, &result, &messages, &isolated);
    if (!isolated) {
        result = HlslShader{};
        result.stage = stage;
        messages.clear();
        ok = CompileHlslInProcess(source, entry, stage, &result, &messages);
    }
    if (log != nullptr) {
        *log = messages;
    }
    if (ok) {
        *out = std::move(result);
    }
    return ok;
}

}  // namespace gpu
