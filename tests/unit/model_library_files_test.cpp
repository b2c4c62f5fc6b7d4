// The files the model library reads in the decoding process: the model through the descriptor the
// process opened (its name may since lead to a pipe, or to nothing), and every file a model names
// under the regular-file rule, so a pipe, a device or a folder fails at once. Each case runs in a
// child on an alarm: a read that waited would end the child, not hang the test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/assets/decode_process.h"
#include "platform/assets/model_file.h"
#include "platform/regular_file.h"
#include "support/large_files.h"
#include "support/program.h"

namespace {

namespace fs = std::filesystem;

constexpr int kAlarmSeconds = 20;

// What `decode` returns, run in a child that an alarm ends; "ended by signal N" when it did not return.
std::string InAChild(const std::function<std::string()>& decode) {
    int ends[2];
    if (::pipe(ends) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        ::alarm(kAlarmSeconds);
        const std::string result = decode();
        const bool sent = ::write(ends[1], result.data(), result.size()) == static_cast<ssize_t>(result.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(ends[1]);
    std::string result;
    char buffer[256];
    for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(n));
    ::close(ends[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return "no child";
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return result;
}

// A model decoder's reply told as "<status> <corners>", the first corner's position after it.
std::string Told(const platform::DecodeOutput& out) {
    std::string told = std::to_string(out.status) + " " + std::to_string(out.size / sizeof(platform::ModelCorner));
    if (out.data != nullptr) {
        const auto* corner = static_cast<const platform::ModelCorner*>(out.data);
        char position[64];
        std::snprintf(position, sizeof position, " (%g %g %g)", corner->position[0], corner->position[1],
                      corner->position[2]);
        told += position;
    }
    return told;
}

const std::string kLoaded = std::to_string(static_cast<int>(platform::FbxStatus::Loaded));

// An OBJ model of one triangle given to the FBX command's decoder (the model library reads any format it
// knows), whose material library is each kind of file: it loads, with or without its materials, at once.
TEST(ModelLibraryFiles, AFileAModelNamesIsReadOnlyWhenItIsARegularFile) {
    const fs::path folder = TempDir() / "named";
    fs::remove_all(folder);
    fs::create_directories(folder / "folder.mtl");
    ASSERT_EQ(::mkfifo((folder / "pipe.mtl").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", folder / "zero.mtl");
    WriteTempFile("named/good.mtl", "newmtl Stone\nKd 1 0 0\n");
    for (const char* library : {"good.mtl", "pipe.mtl", "zero.mtl", "folder.mtl", "missing.mtl"}) {
        SCOPED_TRACE(library);
        const std::string path = (folder / "model.obj").string();
        WriteTempFile("named/model.obj",
                      std::string("mtllib ") + library + "\nusemtl Stone\nv 1 2 3\nv 4 5 6\nv 7 8 9\nf 1 2 3\n");
        const std::string told = InAChild([&] {
            const int fd = platform::OpenRegularFile(path.c_str());
            return Told(platform::ReadFbxFileHere(fd, path.c_str(), 1 << 20));
        });
        EXPECT_EQ(told, kLoaded + " 3 (0.001 0.002 0.003)");
    }
}

// The model is read on the descriptor opened for it: once opened, its name may be replaced by a named
// pipe or removed, and the file opened is what both model decoders read.
TEST(ModelLibraryFiles, TheModelIsReadOnItsDescriptorNotByItsName) {
    struct Case {
        const char* name;
        std::string contents;
        platform::DecodeOutput (*decode)(int, const char*, std::uint64_t);
        std::string loaded;
    };
    const Case cases[] = {
        {"swapped.fbx", ManyTrianglesFbx(2, FbxForm::ShortText), &platform::ReadFbxFileHere, kLoaded + " 6 (0 0 0)"},
        {"swapped.x", ManyTrianglesX(2), &platform::ReadXFileHere, "1 6 (0 0 0)"},
    };
    for (const Case& c : cases) {
        for (const bool toPipe : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (toPipe ? ", its name now a pipe" : ", its name removed"));
            const std::string path = WriteTempFile(c.name, c.contents).string();
            const std::string told = InAChild([&] {
                const int fd = platform::OpenRegularFile(path.c_str());
                const std::string pipe = path + ".pipe";
                ::unlink(path.c_str());
                if (toPipe && (::mkfifo(pipe.c_str(), 0600) != 0 || ::rename(pipe.c_str(), path.c_str()) != 0)) {
                    return std::string("no pipe");
                }
                return Told(c.decode(fd, path.c_str(), 1 << 20));
            });
            EXPECT_EQ(told, c.loaded);
            fs::remove(path);
        }
    }
}

}  // namespace
