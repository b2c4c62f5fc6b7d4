// The decoding process: a file that crashes a decoder, loops in it or runs past its limits fails like an
// unreadable file (the FBX command's "cannot import"), is not tried again in a fresh process (neither
// at once nor when it is read again unchanged), and the next file loads in a new one. Pictures too large
// to be a texture source are refused from their header.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/assets/decode_process.h"
#include "platform/assets/image_file.h"
#include "platform/assets/model_file.h"
#include "platform/regular_file.h"
#include "support/large_files.h"
#include "support/program.h"
#include "support/stb.h"

namespace {

namespace fs = std::filesystem;

const fs::path kDemoModels = fs::path("..") / ".." / "resources" / "demo" / "models";

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A Radiance picture cut right after its first scanline header: the run-length decoder would read
// empty runs past the end for ever.
std::string CutRadiance() {
    std::string text = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 64 +X 64\n";
    text += std::string{'\x02', '\x02', '\x00', '\x40'};
    return text;
}

// A small JPEG with its frame's size set to width x height.
std::string JpegOfFrame(int width, int height) {
    std::vector<std::uint8_t> rgb(16 * 8 * 3, 90);
    std::string jpeg;
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
        },
        &jpeg, 16, 8, 3, rgb.data(), 90);
    const std::size_t sof = jpeg.find("\xFF\xC0");
    EXPECT_NE(sof, std::string::npos);
    if (sof == std::string::npos) return jpeg;
    jpeg[sof + 5] = static_cast<char>(height >> 8);
    jpeg[sof + 6] = static_cast<char>(height & 0xFF);
    jpeg[sof + 7] = static_cast<char>(width >> 8);
    jpeg[sof + 8] = static_cast<char>(width & 0xFF);
    return jpeg;
}

bool LoadsX(const std::string& path) {
    platform::XModel model;
    return platform::ReadXFile(path.c_str(), 1 << 20, &model) && model.corners.size() == 18u;
}

// Why a file failed, from the list the decoding process keeps; null when it is not listed.
const platform::FailedFile* Failure(const std::string& path) {
    static std::vector<platform::FailedFile> failures;
    failures = platform::DecodeFailures();
    for (const platform::FailedFile& f : failures) {
        if (f.path == path) return &f;
    }
    return nullptr;
}

// Why the decoding process gave up on a file, for a failure's message.
std::string WhyFailed(const std::string& path) {
    const platform::FailedFile* failure = Failure(path);
    return failure == nullptr ? "no failure remembered" : platform::DecodeFailureText(failure->why);
}

TEST(DecodeProcess, AFileThatEndsTheProcessFailsOnceAndTheNextFileLoads) {
    const std::string pyramid = ReadFile(kDemoModels / "pyramid.x");
    ASSERT_FALSE(pyramid.empty());
    const std::string good = WriteTempFile("good.x", pyramid).string();
    ASSERT_TRUE(LoadsX(good));

    enum class Reader { X, Fbx, Picture };
    struct Case {
        const char* what;
        Reader reader;
        std::string contents;
        platform::DecodeFailure why;
        int retries;  // fresh processes it was tried in again
    };
    const std::string undefinedMaterial = Replaced(pyramid, "Material Stone", "Matebial Stone");
    const Case cases[] = {
        {".x: a material list naming a material it never defines (a crash)", Reader::X, undefinedMaterial,
         platform::DecodeFailure::Crash, 0},
        {".x: a MeshNormals face index of 4294967295 (a crash)", Reader::X,
         Replaced(pyramid, "   3;0,0,0;,", "   3;4294967295,0,0;,"), platform::DecodeFailure::Crash, 0},
        {"the FBX command given that .x file", Reader::Fbx, undefinedMaterial, platform::DecodeFailure::Crash, 0},
        // Its processor time, far above what it needs, is the file's own: not tried again.
        {"a Radiance picture cut after its scanline header (an endless loop)", Reader::Picture, CutRadiance(),
         platform::DecodeFailure::ProcessorTime, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path =
            WriteTempFile(std::string("hostile") + std::to_string(&c - cases), c.contents).string();
        const std::uint64_t started = platform::DecodeProcessesStarted();
        // Read twice: the second time the file that ended the process fails at once, without a process.
        for (int time = 0; time < 2; ++time) {
            if (c.reader == Reader::X) {
                platform::XModel model;
                model.corners.resize(1);
                EXPECT_FALSE(platform::ReadXFile(path.c_str(), 1 << 20, &model));
                EXPECT_EQ(model.corners.size(), 1u);
            } else if (c.reader == Reader::Fbx) {
                platform::FbxModel model;
                EXPECT_EQ(platform::ReadFbxFile(path.c_str(), 1 << 20, &model), platform::FbxStatus::CannotImport);
            } else {
                platform::Picture picture;
                picture.width = 7;
                EXPECT_FALSE(platform::LoadPicture(path.c_str(), &picture));
                EXPECT_EQ(picture.width, 7);
            }
            EXPECT_EQ(platform::DecodeProcessesStarted(), started + static_cast<std::uint64_t>(c.retries))
                << "the file was tried again in a fresh process";
        }
        const platform::FailedFile* failure = Failure(path);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->why, c.why) << platform::DecodeFailureText(failure->why);
        EXPECT_TRUE(LoadsX(good));
        EXPECT_EQ(platform::DecodeProcessesStarted(), started + static_cast<std::uint64_t>(c.retries) + 1)
            << "the process had not ended";
    }
    EXPECT_EQ(Failure(good), nullptr);
}

// What a file may cost grows with what it declares: its pixels, its bytes. A small file that loops for
// ever still gets a small budget; the caps bound any file.
TEST(DecodeProcess, BudgetsGrowWithWhatTheFileDeclares) {
    using platform::BudgetForFile;
    using platform::BudgetForPicture;
    using platform::DecodeKind;
    const auto small = BudgetForPicture(117, 64 * 64);
    const auto photo = BudgetForPicture(40 << 20, 4096 * 4096);
    const auto largest = BudgetForPicture(200 << 20, std::uint64_t{64} << 20);
    EXPECT_LE(small.cpuMilliseconds, 1000u);
    EXPECT_GT(photo.cpuMilliseconds, 5 * small.cpuMilliseconds);
    EXPECT_GT(largest.cpuMilliseconds, photo.cpuMilliseconds);
    // 64 megapixels of 16 bits a channel are inflated, widened and narrowed: 512 MB twice and more.
    EXPECT_GE(largest.memoryBytes, std::uint64_t{1536} << 20);
    // A model's corners are known only once it is decoded: its bytes and the corners the command admits.
    constexpr std::uint64_t kCorners = 1 << 20;
    for (const DecodeKind kind : {DecodeKind::XModel, DecodeKind::FbxModel, DecodeKind::ObjModel}) {
        const auto tiny = BudgetForFile(kind, 1000, kCorners);
        EXPECT_LT(tiny.cpuMilliseconds, BudgetForFile(kind, 50 << 20, kCorners).cpuMilliseconds);
        EXPECT_LT(BudgetForFile(kind, 1000, 8).cpuMilliseconds, tiny.cpuMilliseconds);
        const auto huge = BudgetForFile(kind, ~std::uint64_t{0}, ~std::uint64_t{0});
        EXPECT_EQ(huge.cpuMilliseconds, BudgetForFile(kind, std::uint64_t{1} << 50, kCorners).cpuMilliseconds);
        EXPECT_LE(huge.cpuMilliseconds, 300000u);
        EXPECT_LE(huge.memoryBytes, std::uint64_t{4} << 30);
    }
}

// A file earns budget for the bytes it stores: a sparse tail (a size that costs no disk) earns nothing.
TEST(DecodeProcess, ASparseTailEarnsNoBudget) {
    const std::string written(64 << 10, 'v');
    const fs::path small = WriteTempFile("stored.obj", written);
    const fs::path sparse = WriteTempFile("sparse.obj", written);
    fs::resize_file(sparse, std::uint64_t{1} << 30);
    struct Case {
        fs::path path;
        std::uint64_t size;
    };
    for (const Case& c : {Case{small, written.size()}, Case{sparse, std::uint64_t{1} << 30}}) {
        SCOPED_TRACE(c.path.string());
        ASSERT_EQ(fs::file_size(c.path), c.size);
        const int fd = platform::OpenRegularFile(c.path.c_str());
        ASSERT_GE(fd, 0);
        const std::uint64_t stored = platform::StoredBytes(fd);
        ::close(fd);
        // Whole blocks: what the file system allocates for the written part, never the hole.
        EXPECT_GE(stored, written.size());
        EXPECT_LT(stored, written.size() + (std::uint64_t{1} << 20));
        // So its budget is a small file's, far from what a gigabyte stored would earn.
        const auto budget = platform::BudgetForFile(platform::DecodeKind::FbxModel, stored, 1 << 20);
        const auto aMegabyteMore =
            platform::BudgetForFile(platform::DecodeKind::FbxModel, written.size() + (1 << 20), 1 << 20);
        EXPECT_LE(budget.cpuMilliseconds, aMegabyteMore.cpuMilliseconds);
        EXPECT_LE(budget.memoryBytes, aMegabyteMore.memoryBytes);
    }
}

// A noisy picture (it compresses badly, as a photograph does) of 2048 x 2048, and a .x model of
// 1,048,575 corners (349,525 triangles over a few vertices), load whole through the decoding process
// with the budgets their sizes give them. How far those budgets stand above what the files cost, for a
// slower machine, is measured by the file loaders' benchmark.
TEST(DecodeProcess, LargeAdmittedFilesLoadWhole) {
    constexpr int kSide = 2048;
    const std::vector<std::uint8_t> rgb = NoisyRgb(kSide);
    const fs::path picturePath = TempDir() / "noisy.png";
    ASSERT_NE(stbi_write_png(picturePath.c_str(), kSide, kSide, 3, rgb.data(), kSide * 3), 0);

    constexpr int kTriangles = kLargestXTriangles;
    const std::string modelPath = WriteTempFile("large.x", ManyTrianglesX(kTriangles)).string();

    platform::Picture picture;
    const bool pictureLoaded = platform::LoadPicture(picturePath.c_str(), &picture);
    platform::XModel model;
    const bool modelLoaded = platform::ReadXFile(modelPath.c_str(), 1 << 20, &model);

    ASSERT_TRUE(pictureLoaded) << WhyFailed(picturePath.string());
    ASSERT_EQ(picture.width, kSide);
    ASSERT_EQ(picture.height, kSide);
    for (const std::size_t pixel : {std::size_t{0}, std::size_t{kSide} * 1000 + 777, picture.rgba.size() / 4 - 1}) {
        for (std::size_t c = 0; c < 3; ++c) ASSERT_EQ(picture.rgba[pixel * 4 + c], rgb[pixel * 3 + c]) << pixel;
        ASSERT_EQ(picture.rgba[pixel * 4 + 3], 255);
    }
    ASSERT_TRUE(modelLoaded) << WhyFailed(modelPath);
    ASSERT_EQ(model.corners.size(), 3u * kTriangles);
    EXPECT_EQ(model.corners[4].position[0], 1.f);  // the second triangle's second corner: vertex 3
    EXPECT_EQ(model.corners[4].position[1], 1.f);
    EXPECT_EQ(Failure(picturePath.string()), nullptr);
    EXPECT_EQ(Failure(modelPath), nullptr);
}

TEST(DecodeProcess, PicturesWiderOrTallerThan16384PixelsAreRefused) {
    struct Case {
        int width, height;
        bool loads;
    };
    for (const Case c :
         {Case{16384, 8, true}, Case{16385, 8, false}, Case{8, 16385, false}, Case{65535, 65535, false}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::string path = WriteTempFile("frame.jpg", JpegOfFrame(c.width, c.height)).string();
        platform::Picture picture;
        EXPECT_EQ(platform::LoadPicture(path.c_str(), &picture), c.loads);
        if (c.loads) {
            EXPECT_EQ(picture.width, c.width);
            EXPECT_EQ(picture.height, c.height);
            EXPECT_EQ(picture.rgba.size(), static_cast<std::size_t>(c.width) * c.height * 4);
        }
    }
    EXPECT_TRUE(platform::PictureSizeAllowed(8192, 8192));
    EXPECT_FALSE(platform::PictureSizeAllowed(8192, 8193));
}

TEST(DecodeProcess, SixteenBitPicturesComeOutAsTheirEightBitValues) {
    // 2 x 1 pixels of 16 bits a channel, grey (P5) and red, green and blue (P6); each sample's high
    // byte is its 8-bit value.
    struct Case {
        const char* what;
        std::string header;
        std::vector<std::uint8_t> samples;
        std::vector<std::uint8_t> rgba;
    };
    const Case cases[] = {
        {"grey", "P5\n2 1\n65535\n", {0x12, 0x00, 0xF0, 0xFF}, {0x12, 0x12, 0x12, 255, 0xF0, 0xF0, 0xF0, 255}},
        {"colour", "P6\n2 1\n65535\n",
         {0x10, 0, 0x20, 0, 0x30, 0, 0x40, 0, 0x50, 0, 0x60, 0},
         {0x10, 0x20, 0x30, 255, 0x40, 0x50, 0x60, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path =
            WriteTempFile("deep.pnm", c.header + std::string(c.samples.begin(), c.samples.end())).string();
        platform::Picture picture;
        ASSERT_TRUE(platform::LoadPicture(path.c_str(), &picture));
        EXPECT_EQ(picture.width, 2);
        EXPECT_EQ(picture.height, 1);
        EXPECT_EQ(std::vector<std::uint8_t>(picture.rgba.begin(), picture.rgba.end()), c.rgba);
    }
}

}  // namespace

// The FBX that needs the most of the model library for its bytes: text of single-digit numbers, a
// normal, tangent and texture pair for each of 1,048,575 corners (about 20 MB), loads whole through the
// decoding process with its own budget.
TEST(DecodeProcess, ACompactTextFbxAtTheCornerLimitLoadsWhole) {
    const std::string path =
        WriteTempFile("compact.fbx", ManyTrianglesFbx(kLargestXTriangles, FbxForm::ShortText)).string();
    platform::FbxModel model;
    ASSERT_EQ(platform::ReadFbxFile(path.c_str(), platform::kModelListLimit, &model), platform::FbxStatus::Loaded)
        << WhyFailed(path);
    ASSERT_EQ(model.corners.size(), 3u * kLargestXTriangles);
    // Triangles alternate over the square's corners 0, 1, 2 and 1, 3, 2; positions in thousandths, the
    // texture pair (x, 1 - y) of each corner.
    struct Expected {
        std::size_t corner;
        float x, y;
    };
    for (const Expected e :
         {Expected{0, 0.f, 0.f}, Expected{4, 1.f, 1.f}, Expected{model.corners.size() - 2, 1.f, 0.f}}) {
        SCOPED_TRACE(e.corner);
        const platform::ModelCorner& c = model.corners[e.corner];
        EXPECT_EQ(c.position[0], e.x);
        EXPECT_EQ(c.position[1], e.y);
        EXPECT_EQ(c.position[2], 0.f);
        EXPECT_EQ(c.normal[2], 1.f);
        EXPECT_EQ(c.tangent[0], 1.f);
        EXPECT_EQ(c.uv[0], e.x);
        EXPECT_EQ(c.uv[1], 1.f - e.y);
    }
    EXPECT_EQ(Failure(path), nullptr);
}
